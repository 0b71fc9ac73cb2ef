#pragma once
// Joints between the body on this object and a connected body (or the world when none).
// Settings are plain fields read every physics step, so they can change at run time.
// A joint whose force or torque exceeds its break value in a step breaks: the constraint goes
// and the component is destroyed.

#include "WheelCollider.h" // JointSpring
#include "engine/base/Quat.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

#include <cmath>

namespace nagar {

class RigidBody;
namespace physics {
struct WorldImpl;
}

struct JointLimits {
    float min = 0.0f;        // degrees
    float max = 0.0f;        // degrees
    float bounciness = 0.0f; // 0..1
};

struct SoftJointLimit {
    float limit = 0.0f;      // degrees
    float bounciness = 0.0f; // 0..1
};

struct JointMotor {
    float targetVelocity = 0.0f; // degrees per second
    float force = 0.0f;          // N·m at most
    bool freeSpin = false;
};

class Joint : public Component {
public:
    Joint() = default;
    Joint(const Joint& o);
    ~Joint() override;

    Ref<RigidBody> connectedBody; // empty: fixed to the world
    Vec3 anchor;                  // in this object's frame
    Vec3 axis{1, 0, 0};           // in this object's frame
    float breakForce = INFINITY;  // N
    float breakTorque = INFINITY; // N·m
    bool enableCollision = false; // between the two jointed bodies

    bool broken() const { return broken_; }

    void OnEnable() override;
    void OnDisable() override;

    // Internal to the world.
    void StepJoint(physics::WorldImpl& world, float dt);
    void Drop(physics::WorldImpl& world);
    bool Uses(const void* bulletBody) const;
    bool BrokeThisStep(physics::WorldImpl& world);

protected:
    virtual void Configure(void* constraint, float dt) = 0;
    // The joint frame: X along the main axis, Y along the second.
    virtual Quat FrameRotation() const;
    void* constraint_ = nullptr; // owned btGeneric6DofSpring2Constraint
    const void* bodyA_ = nullptr;
    const void* bodyB_ = nullptr;
    bool broken_ = false;
    float lastDt_ = 0.02f;
};

class HingeJoint final : public Joint {
public:
    bool useLimits = false;
    JointLimits limits;
    bool useMotor = false;
    JointMotor motor;
    bool useSpring = false;
    JointSpring spring{0.0f, 0.0f, 0.0f}; // targetPosition is the target angle in degrees

    // Degrees, from the pose the joint was made in; degrees per second about the axis.
    float angle() const;
    float velocity() const;

protected:
    void Configure(void* constraint, float dt) override;
};

// Ragdoll joint: twist about `axis`, two swings about `swingAxis` and the third axis.
class CharacterJoint final : public Joint {
public:
    Vec3 swingAxis{0, 1, 0};
    // A low limit above the high one is read as the same range the other way round.
    SoftJointLimit lowTwistLimit{-20.0f, 0};
    SoftJointLimit highTwistLimit{70.0f, 0};
    SoftJointLimit swing1Limit{40.0f, 0}; // about swingAxis, symmetric
    SoftJointLimit swing2Limit{40.0f, 0}; // about the third axis, symmetric

protected:
    void Configure(void* constraint, float dt) override;
    Quat FrameRotation() const override;
};

} // namespace nagar
