#pragma once
// A hinged part of a car (a door, the bonnet "Caput", a boot lid): latches shut when it swings
// back to its closed angle, unlocks on demand, tears off when hit or spun too hard, and throws
// an unlatched bonnet off at speed.

#include "engine/scene/SceneObject.h"

#include <memory>
#include <vector>

namespace nagar {

class AudioClip;
class AudioSource;
class HingeJoint;
class RigidBody;

class CarJointControl : public Component {
public:
    Ref<HingeJoint> hingJoint;
    Ref<RigidBody> _rigidbody;
    bool isDoor = false;                                // run the physics-step checks
    std::vector<std::shared_ptr<AudioClip>> doorSounds; // [0] latch, [1] unlatch
    Ref<AudioSource> doorAudio;
    bool swingOnX = false;
    bool swingOnZ = false; // neither: the part swings about its local y
    bool maxLock = false;  // locking closes the upper limit (else the lower one)
    float maxLimit = 0.0f; // degrees, the authored hinge limits
    float minLimit = 0.0f;
    int health = 200;

    static constexpr float kDropAngularSpeed = 50.0f; // rad/s
    static constexpr float kDropHitSpeed = 70.0f;     // m/s of relative contact speed
    static constexpr float kCaputFlySpeed = 30.0f;    // m/s
    static constexpr float kLatchAngle = 5.0f;        // degrees from closed where a swinging part latches
    static constexpr float kLatchSwing = 10.0f;       // degrees per second toward closed, at least

    void Start() override;
    void PhysicsStep() override;
    void OnCollisionEnter(const Collision& collision) override;

    void LockJoint();
    void UnLockJoint();
    void DropThisPiece();
    void CheckCaput();

    // Signed degrees about the swing axis (the sign of the hinge's limits), 0 at the closed pose.
    float SwingAngle() const;
    bool locked() const;
    bool dropped() const { return dropped_; }

private:
    float& LockingLimit() const;
    void SaveLimits();
    bool limitsSaved_ = false;
    void PlayDoorSound(size_t index);
    bool dropped_ = false;
};

} // namespace nagar
