#pragma once
// The drive model of the player's cars: reads the throttle, brake, steering, handbrake and light
// inputs while `controlable`, and turns them into motor, brake and steer values for four wheel
// colliders (front pair steers, rear pair drives). The body moves only through its wheels.
// Also runs the engine sound, the exhaust, the headlight switch, the steering wheel, the
// needles and the slow-motion toggle.

#include "engine/physics/RigidBody.h"
#include "engine/scene/SceneObject.h"

#include <memory>
#include <vector>

namespace nagar {

class AudioClip;
class AudioSource;
class Light;
class ParticleSystem;
class WheelCollider;

class CarControl : public Component {
public:
    float rpm = 0.0f;             // wheel 0's ground speed, km/h, whole, negative backwards
    float currentSpeed = 0.0f;    // body speed, km/h, capped at topSpeed
    float maxTorque = 250.0f;     // N·m per driven wheel at full throttle
    float topSpeed = 150.0f;      // km/h
    float reverseSpeed = 30.0f;   // km/h
    float tempBrakeTorque = 0.0f; // N·m, the parking brake on the rear pair
    float steer = 0.0f;           // −1..1
    float steerAngle = 0.0f;      // degrees of the front wheels
    float accelerate = 0.0f;      // −1..1, negative brakes or reverses
    float mySideFriction = 0.0f;  // rear sideways stiffness as built
    float myForwardFriction = 0.0f;
    bool useSteerArrows = false; // "A"/"D" steer; refreshed every frame from what is held
    Ref<Transform> handel;       // the steering wheel
    Ref<RigidBody> m_rigidBody;
    Ref<Transform> centerOfMass;
    std::vector<Ref<WheelCollider>> wheelColliders; // FL, FR, RL, RR
    std::vector<Ref<Transform>> tireMeshes;         // same order
    bool controlable = false;
    bool gasAndBrake = false; // throttle and brake held together: the burnout
    RigidbodyInterpolation bodyInterpolation = RigidbodyInterpolation::None;
    Ref<AudioSource> engineLoop;
    Ref<AudioSource> engineLoad;
    int gear = 0;
    std::vector<int> gears; // each gear's upper speed, km/h, ascending
    float engineRpmPointer = 0.0f;
    Ref<Transform> rpmSpeedometer;
    Ref<Transform> speedSpeedometer;
    std::vector<Ref<ParticleSystem>> exhaustSmokes;
    Ref<Light> headLights;
    Ref<AudioSource> headlightAudio;
    std::vector<std::shared_ptr<AudioClip>> headlightSounds; // [0] off, [1] on
    bool headLightToggle = false;
    bool _AxisInUse = false;

    static constexpr float kParkingBrake = 10000.0f; // N·m
    static constexpr float kHandbrake = 100000.0f;   // N·m
    static constexpr float kEngineBraking = 1500.0f; // N·m

    void Start() override;
    void Tick() override;
    void LateTick() override;
    void OnDisable() override;

    void Control();
    void CarLights();
    void CarEngine();
    void UpdateMeshesPositions();

    WheelCollider* Wheel(size_t i) const;
    // The engine pitch before the time scale is applied.
    float enginePitch() const { return enginePitch_; }

private:
    void ToggleSlowMotion();
    void ReleaseDrive();
    float enginePitch_ = 1.0f;
};

// What keeps a car from running: fewer than four wheels, no body, no or unordered gears.
// Empty when the car can be driven.
std::string CarControlProblems(const CarControl& car);

} // namespace nagar
