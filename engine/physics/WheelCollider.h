#pragma once
// A wheel on the nearest RigidBody above it: a sphere-cast suspension and a tyre with slip
// curves, integrated by the world each physics step (see WheelCollider.cpp for the model).
// Everything is writable at run time; torques and the steer angle persist until changed.

#include "PhysicsTypes.h"
#include "engine/base/Quat.h"
#include "engine/scene/Component.h"

namespace nagar {

namespace physics {
struct WorldImpl;
}

// Tyre force per unit load as a function of slip: rises to the extremum, eases to the
// asymptote, then stays there. The result is multiplied by the stiffness.
struct WheelFrictionCurve {
    float extremumSlip = 0.4f;
    float extremumValue = 1.0f;
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.5f;
    float stiffness = 1.0f;
    // Signed: the sign of the slip.
    float Evaluate(float slip) const;
};

struct JointSpring {
    float spring = 35000.0f;     // N/m
    float damper = 4500.0f;      // N·s/m
    float targetPosition = 0.5f; // rest point along the travel: 0 fully extended, 1 fully compressed
};

struct WheelHit {
    Vec3 point;
    Vec3 normal;
    Vec3 forwardDir;
    Vec3 sidewaysDir;
    float force = 0; // suspension force, N
    // (wheel surface speed − ground speed along forward) / max(|ground speed along forward|, 1 m/s)
    float forwardSlip = 0;
    // ground speed across the wheel (positive to its right) / max(|ground speed along forward|, 1 m/s)
    float sidewaysSlip = 0;
    Collider* collider = nullptr;
};

class WheelCollider final : public Component {
public:
    // Metres, kilograms, newton-metres, degrees.
    float radius = 0.5f; // clamped to 1 cm when used
    float mass = 20.0f;
    float wheelDampingRate = 0.25f; // N·m·s: spin damping
    float suspensionDistance = 0.3f;
    float forceAppPointDistance = 0.0f; // above the contact, where the tyre forces push the body
    Vec3 center;                        // suspension top (fully compressed wheel centre), local
    JointSpring suspensionSpring;
    WheelFrictionCurve forwardFriction{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
    WheelFrictionCurve sidewaysFriction{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
    float motorTorque = 0.0f;
    float brakeTorque = 0.0f;
    float steerAngle = 0.0f;

    float rpm() const { return rpm_; }
    bool isGrounded() const { return grounded_; }
    // False (and the hit left alone) when the wheel touches nothing.
    bool GetGroundHit(WheelHit& hit) const;
    // Where the wheel is drawn: centre and rotation with steer and spin.
    void GetWorldPose(Vec3& position, Quat& rotation) const;
    RigidBody* attachedRigidbody() const;
    float sprungMass() const { return sprungMass_; }

    void OnEnable() override;
    void OnDisable() override;

    // Internal to the world: one phase (0 load, 1 spring, 2 tyre, 3 a pass of the body's
    // sideways solve, 4 its push on a dynamic ground) of this wheel's step.
    static constexpr int kSidePhase = 3;
    static constexpr int kStepPhases = 5;
    // Returns the largest change a sideways pass made to a total impulse (N·s), else 0.
    float StepWheel(physics::WorldImpl& world, float dt, int wheelsOnBody, int phase);

private:
    void Prepare(physics::WorldImpl& world, float dt, int wheelsOnBody);
    void PushSuspension(float dt);
    void Grip(physics::WorldImpl& world, float dt, int wheelsOnBody);
    float HoldSideways();
    void PassSidewaysOn();
    void SpinFree(float dt);
    void BrakeAndDamp(float dt);
    void FinishSpin(float dt);

    struct StepState {
        bool active = false;
        void* rbHandle = nullptr;
        float load = 0;
        Vec3 up;
        RaycastHit ground;
        Quat steer;
        // The body's joint solve: the sideways row, and the forward one of a held wheel.
        Vec3 contact, apply;
        RigidBody* other = nullptr; // a dynamic ground, which takes the opposite push
        struct TyreRow {
            Vec3 dir;
            float ahead = 0;   // speed this step's gathered forces add at the contact
            float ground = 0;  // the ground's own speed there
            float mass = 0;    // effective mass at the contact
            float limit = 0;   // the curve force (and for a held wheel the brake) bounds the total
            float impulse = 0; // the total so far
        };
        TyreRow rows[2];
        int rowCount = 0;
    };
    using TyreRow = StepState::TyreRow;
    StepState step_;
    Quat drawnSteer_;
    bool grounded_ = false;
    WheelHit hit_;
    float rpm_ = 0;
    float omega_ = 0;       // rad/s
    float spinAngle_ = 0;   // degrees
    float compression_ = 0; // m
    bool hadContact_ = false;
    float sprungMass_ = 0;
    Vec3 drawnCentre_;
    Quat drawnRotation_;
    bool posed_ = false;
};

} // namespace nagar
