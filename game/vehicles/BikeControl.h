#pragma once
// The drive model of the player's motorbikes: a body on two wheel colliders, [0] the front
// (steers, brakes) and [1] the rear (driven, brakes). A two-wheeler does not stand by itself,
// so most of this is hand-made torque: a roll torque that rights the bike and leans it into
// turns, a yaw torque that turns it, a pitch torque for wheelies and stoppies, an upward push
// when it tips over and a stronger righting torque while it is lifted. A rear wheel sliding
// sideways crashes it (`loseControl`). The riding component sets `controlable`, `hasRider` and
// `loseControl` and starts the "GetUp" sequence for a bike lying down.

#include "engine/physics/WheelCollider.h"
#include "engine/scene/SceneObject.h"

#include <memory>
#include <string>
#include <vector>

namespace nagar {

class AudioClip;
class AudioSource;
class ParticleSystem;
class RigidBody;

class BikeControl : public Component {
public:
    bool isAI = false;
    float rpm = 0.0f;          // rear wheel's ground speed, km/h, whole, negative backwards
    float currentSpeed = 0.0f; // body speed, km/h, capped at topSpeed
    float maxTorque = 250.0f;  // N·m on the rear wheel at full throttle
    float topSpeed = 150.0f;   // km/h
    float reverseSpeed = 30.0f;
    float tempBrakeTorque = 0.0f;   // N·m on the rear wheel while crashed or riderless
    float pcAxis = 0.0f;            // pitch from the Up / Down arrow keys
    float accelerate = 0.0f;        // −1..1
    float steer = 0.0f;             // −1..1
    float sideDrag = 0.0f;          // lean input, offsets the righting torque
    bool useSteerArrows = false;    // steer with "A" / "D"
    float stability = 0.0f;         // 0..1 strength of the lifting torque
    float mySideFriction = 0.0f;    // rear sideways stiffness as built
    float steerAngle = 0.0f;        // front wheel, degrees
    float playerWeightShift = 0.0f; // 1 stopped, 0 moving
    std::vector<Ref<ParticleSystem>> exhaustSmokes;
    Ref<RigidBody> m_rigidBody;
    Ref<Transform> centerOfMass;
    float handleXoffset = 0.0f;         // handlebar rake, degrees
    std::vector<Ref<Transform>> handel; // the two handlebar halves
    Ref<AudioSource> bikeAudio;
    Ref<AudioSource> secEngine;
    Ref<AudioSource> thirdEngine;
    std::vector<std::shared_ptr<AudioClip>> bikeClips;
    float enginePitch = 0.0f;
    float enginePitch2 = 0.0f;
    int gear = 0;
    std::vector<int> gearRatio; // each gear's upper speed, km/h, ascending
    Ref<Transform> rpmSpeedometer;
    Ref<Transform> speedSpeedometer;
    WheelHit wheelHit; // the rear wheel's contact this frame; all zero off the ground
    std::vector<Ref<WheelCollider>> wheelColliders{Ref<WheelCollider>(), Ref<WheelCollider>()};
    std::vector<Ref<Transform>> tireMeshes{Ref<Transform>(), Ref<Transform>()};
    bool controlable = false;
    bool loseControl = false;
    bool gettingUp = false;
    // Someone sits on the bike: a lift that ends without one leaves the bike riderless.
    bool hasRider = false;

    static constexpr float kCrashSlip = 2.0f;
    static constexpr float kParkingBrake = 10000.0f; // N·m
    static constexpr float kRearHandbrake = 100000.0f;
    static constexpr float kHandbrakeSideStiffness = 0.05f;
    static constexpr float kEngineBraking = 1000.0f;
    static constexpr float kTipOverAngle = 70.0f; // degrees from upright
    static constexpr float kTipOverPush = 22.0f;  // N per degree of tilt

    void Start() override;
    void Tick() override;
    void PhysicsStep() override;

    void Control();
    void BikeEngine();
    void UpdateMeshesPositions();
    // Lifts a fallen bike: 0.5 s, then 2 s of the lifting torque, then control to the rider.
    Sequence GetUp();
    void StartGetUp() { StartSequence("GetUp", GetUp()); }

    WheelCollider* Wheel(size_t i) const;
    // Degrees between the bike's up and world up.
    float Tilt() const;

private:
    void ApplyTorques();
};

// What keeps a bike from running: no body, fewer than two wheels, fewer than two handlebar
// halves, no or unordered gears, no exhaust, a missing sound. Empty when it can be ridden.
std::string BikeControlProblems(const BikeControl& bike);

} // namespace nagar
