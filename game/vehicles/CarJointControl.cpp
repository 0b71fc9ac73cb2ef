#include "CarJointControl.h"

#include "engine/audio/AudioSource.h"
#include "engine/base/Log.h"
#include "engine/base/MathUtil.h"
#include "engine/physics/Joints.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Scene.h"

namespace nagar {

void CarJointControl::Start() { SaveLimits(); }

// The car locks its parts in its own start-up, which may run before this part's: whichever
// comes first records the limits as authored.
void CarJointControl::SaveLimits() {
    if (limitsSaved_ || !hingJoint) return;
    limitsSaved_ = true;
    maxLimit = hingJoint->limits.max;
    minLimit = hingJoint->limits.min;
}

float& CarJointControl::LockingLimit() const {
    return maxLock ? hingJoint->limits.max : hingJoint->limits.min;
}

bool CarJointControl::locked() const { return hingJoint && LockingLimit() == 0.0f; }

void CarJointControl::PlayDoorSound(size_t index) {
    if (doorAudio && index < doorSounds.size() && doorSounds[index])
        doorAudio->PlayOneShot(doorSounds[index]);
}

void CarJointControl::LockJoint() {
    if (!hingJoint) return;
    SaveLimits();
    float& limit = LockingLimit();
    if (limit == 0.0f) return;
    limit = 0.0f;
    PlayDoorSound(0);
}

void CarJointControl::UnLockJoint() {
    if (!hingJoint) {
        LogInfo(gameObject().name() + " Returned");
        return;
    }
    SaveLimits();
    float& limit = LockingLimit();
    if (limit != 0.0f) return;
    limit = maxLock ? maxLimit : minLimit;
    PlayDoorSound(1);
}

float CarJointControl::SwingAngle() const {
    const Vec3 e = transform().localEulerAngles();
    const float angle = DeltaAngle(0.0f, swingOnX ? e.x : swingOnZ ? e.z : e.y);
    // Read along the hinge's own axis, so the sign agrees with its limits.
    const Vec3 swingAxis = swingOnX ? Vec3::Right() : swingOnZ ? Vec3::Forward() : Vec3::Up();
    return hingJoint && Vec3::Dot(hingJoint->axis, swingAxis) < 0.0f ? -angle : angle;
}

void CarJointControl::PhysicsStep() {
    if (!isDoor || !hingJoint || !_rigidbody || dropped_) return;
    const float spin = _rigidbody->angularVelocity().Magnitude();
    if (spin > kDropAngularSpeed) DropThisPiece();
    if (hingJoint) {
        // Signed, so a part swinging back reads as closed whichever side it comes from; and
        // within a few degrees of closed, where the hinge's stop already slows it to a crawl
        // (its body's spin below 1 rad/s) before it reaches the closed pose. Only while it
        // swings shut, or a part just starting to open would latch again.
        const float swing = maxLock ? -hingJoint->velocity() : hingJoint->velocity();
        const float angle = SwingAngle();
        const bool atClosed = maxLock ? angle < kLatchAngle : angle > -kLatchAngle;
        if (atClosed && swing > kLatchSwing) LockJoint();
    }
    CheckCaput();
}

void CarJointControl::CheckCaput() {
    if (gameObject().name() != "Caput" || !hingJoint || !_rigidbody || dropped_) return;
    hingJoint->useMotor = true;
    const float speed = _rigidbody->velocity().Magnitude();
    hingJoint->motor.force = speed * 10.0f;
    if (hingJoint->limits.max > 0.0f && speed > kCaputFlySpeed) {
        _rigidbody->SetVelocity(_rigidbody->velocity() + Vec3{0, 10, 0});
        _rigidbody->SetAngularVelocity(_rigidbody->angularVelocity() + transform().right() * 10.0f);
        DropThisPiece();
    }
}

void CarJointControl::OnCollisionEnter(const Collision& collision) {
    if (dropped_) return;
    const float speed = collision.relativeVelocity.Magnitude();
    health -= int(speed);
    if (speed > kDropHitSpeed) DropThisPiece();
}

void CarJointControl::DropThisPiece() {
    if (dropped_) return;
    dropped_ = true;
    if (hingJoint) {
        hingJoint->enabled = false; // the constraint goes now, the component at the frame's end
        scene().Destroy(*hingJoint);
    }
    hingJoint = {};
    if (!_rigidbody) {
        RigidBody& body = gameObject().AddComponent<RigidBody>();
        body.SetMass(5.0f);
        _rigidbody = Ref<RigidBody>(body);
    }
    transform().SetParent(nullptr, true);
    enabled = false;
}

} // namespace nagar
