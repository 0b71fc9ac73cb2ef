#pragma once
// A simulated body. Its colliders are those on its object and on children that have no nearer
// body of their own. Forces added at any time accumulate and apply in the next physics step.

#include "Collider.h"
#include "engine/base/NonFinite.h"
#include "engine/base/Quat.h"

namespace nagar {

namespace physics {
struct BodySlot;
struct WorldImpl;
} // namespace physics

// Freeze flags, as bits (world axes).
enum RigidbodyConstraints : uint32_t {
    kFreezeNone = 0,
    kFreezePositionX = 1u << 1,
    kFreezePositionY = 1u << 2,
    kFreezePositionZ = 1u << 3,
    kFreezeRotationX = 1u << 4,
    kFreezeRotationY = 1u << 5,
    kFreezeRotationZ = 1u << 6,
    kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
    kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
    kFreezeAll = kFreezePosition | kFreezeRotation,
};

enum class RigidbodyInterpolation { None, Interpolate };

class RigidBody final : public Component {
public:
    RigidBody() = default;
    RigidBody(const RigidBody& o);
    ~RigidBody() override;

    // Our own damping, each step: v ← v·max(0, 1 − drag·dt) (per second).
    float drag = 0.0f;
    float angularDrag = 0.05f;
    // rad/s; angular speed is clamped to this every step.
    float maxAngularVelocity = 7.0f;
    // Below both speeds (m/s, rad/s) for two seconds, a body and everything it touches or is
    // jointed to may sleep. Read when the body joins the world and when it turns dynamic.
    float sleepLinearThreshold = 0.1f;
    float sleepAngularThreshold = 0.1f;
    // Drawn poses lag one step and blend between the last two (transform only, not position()).
    RigidbodyInterpolation interpolation = RigidbodyInterpolation::None;

    // Continuous collision for fast bodies: a step that moves the body's centre of mass farther
    // than `motionThreshold` metres sweeps a sphere of `sweptSphereRadius` metres along the
    // motion, and a body that would have crossed a static surface (or a kinematic body's) stops
    // where the sphere touched it, so a thin floor cannot be stepped through at any speed.
    // Both 0 (the default): off. Give a radius a little inside the body's narrowest part.
    float ccdMotionThreshold() const { return ccdMotionThreshold_; }
    float ccdSweptSphereRadius() const { return ccdSweptSphereRadius_; }
    void SetContinuousCollision(float motionThreshold, float sweptSphereRadius);

    float mass() const { return mass_; }
    void SetMass(float kg);
    bool isKinematic() const { return isKinematic_; }
    void SetKinematic(bool kinematic);
    // A kinematic body is a wall to dynamic ones and shoves whatever it moves into with
    // unlimited force. Off: while kinematic it only reports its contacts and bodies pass
    // through it (a character's animated limbs: the character's capsule is what the world
    // bumps into, and a swinging arm must not throw a parked car about). No effect once dynamic.
    bool pushesWhileKinematic() const { return pushesWhileKinematic_; }
    void SetPushesWhileKinematic(bool pushes);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool gravity);
    uint32_t constraints() const { return constraints_; }
    void SetConstraints(uint32_t freezeBits);

    // Sleeping bodies read zero. A kinematic body reads the velocity of its last motion, or
    // the velocity written to it, which it keeps when it turns dynamic.
    Vec3 velocity() const;
    void SetVelocity(const Vec3& v);
    Vec3 angularVelocity() const; // rad/s, world space
    void SetAngularVelocity(const Vec3& w);

    // Local space of the body's object. Until set, the volume-weighted centre of its colliders.
    Vec3 centerOfMass() const;
    void SetCenterOfMass(const Vec3& local);
    void ResetCenterOfMass();
    Vec3 worldCenterOfMass() const;

    // Physics pose (not the interpolated drawn pose).
    Vec3 position() const;
    Quat rotation() const;

    void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const Vec3& localForce, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(const Vec3& localTorque, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vec3& force, const Vec3& worldPoint, ForceMode mode = ForceMode::Force);
    // Falls off linearly from full at the centre to zero at `radius`; the upwards modifier
    // lowers the explosion's centre, which lifts the push.
    void AddExplosionForce(float force, const Vec3& centre, float radius, float upwardsModifier = 0.0f,
                           ForceMode mode = ForceMode::Force);
    // Kinematic: moves to the pose over the next step (others see the motion's velocity).
    // Dynamic: teleports at the next step.
    void MovePosition(const Vec3& p);
    void MoveRotation(const Quat& q);
    Vec3 GetPointVelocity(const Vec3& worldPoint) const;

    bool IsSleeping() const;
    void Sleep();
    void WakeUp();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    physics::Link<physics::BodySlot> slot; // internal to the world

private:
    friend class PhysicsWorld;
    friend struct physics::WorldImpl;
    // Written by the world; plain state the slot rebuilds from.
    struct Pending {
        Vec3 force, torque;          // N, N·m
        Vec3 deltaV, deltaW;         // m/s, rad/s
        Vec3 impulse, torqueImpulse; // N·s, N·m·s
        bool hasMove = false, hasTurn = false;
        Vec3 movePosition;
        Quat moveRotation;
    };
    Pending pending_;
    Vec3 storedVelocity_, storedAngularVelocity_;
    NonFiniteLog nonFinite_;
    void Refuse(std::string_view site, const std::string& what);

    float mass_ = 1.0f;
    bool isKinematic_ = false;
    bool pushesWhileKinematic_ = true;
    bool useGravity_ = true;
    uint32_t constraints_ = kFreezeNone;
    float ccdMotionThreshold_ = 0.0f, ccdSweptSphereRadius_ = 0.0f;
    bool customCenterOfMass_ = false;
    Vec3 centerOfMass_;
};

} // namespace nagar
