#include "CarControl.h"

// Each frame: parking brake, slow motion, then the driver's inputs (Control) and the engine
// (CarEngine). After the physics of the frame, the late tick measures the car's speed on wheel
// 0 and places the wheel meshes, the front steer and the steering wheel.

#include "CarJointControl.h"
#include "WheelMeshes.h"

#include "engine/audio/AudioSource.h"
#include "engine/base/Log.h"
#include "engine/base/MathUtil.h"
#include "engine/input/Input.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/Light.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "game/core/Controls.h"
#include "game/core/Easing.h"

#include <cmath>

namespace nagar {

namespace {

float Hash(int x, int y) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFFu) / 65535.0f;
}

// Smooth value noise in 0..1: the needle's tremble at the top of the rev counter.
float PerlinNoise(float x, float y) {
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const float fx = Smoothstep(x - float(ix)), fy = Smoothstep(y - float(iy));
    const float a = Lerp(Hash(ix, iy), Hash(ix + 1, iy), fx);
    const float b = Lerp(Hash(ix, iy + 1), Hash(ix + 1, iy + 1), fx);
    return Lerp(a, b, fy);
}

bool Held(const Input* input, std::string_view button) { return input && input->GetButton(button); }
bool Pressed(const Input* input, std::string_view button) { return input && input->GetButtonDown(button); }
float AxisOf(const Input* input, std::string_view axis) { return input ? input->GetAxis(axis) : 0.0f; }

} // namespace

WheelCollider* CarControl::Wheel(size_t i) const {
    return i < wheelColliders.size() ? wheelColliders[i].Get() : nullptr;
}

std::string CarControlProblems(const CarControl& car) {
    for (size_t i = 0; i < 4; ++i)
        if (!car.Wheel(i)) return "wheel " + std::to_string(i) + " is missing";
    if (!car.m_rigidBody && !car.GetComponent<RigidBody>()) return "no rigid body";
    if (car.gears.empty()) return "no gears";
    for (size_t i = 1; i < car.gears.size(); ++i)
        if (car.gears[i] <= car.gears[i - 1]) return "gears do not ascend";
    return {};
}

void CarControl::Start() {
    for (CarJointControl* part : gameObject().GetComponentsInChildren<CarJointControl>(true)) {
        part->LockJoint();
        if (part->_rigidbody) part->_rigidbody->interpolation = bodyInterpolation;
    }
    m_rigidBody = Ref<RigidBody>(GetComponent<RigidBody>());
    if (m_rigidBody && centerOfMass) m_rigidBody->SetCenterOfMass(centerOfMass->localPosition());
    if (WheelCollider* rear = Wheel(2)) {
        mySideFriction = rear->sidewaysFriction.stiffness;
        myForwardFriction = rear->forwardFriction.stiffness;
    }
    steerAngle = float(RandomWhole(scene().random(), -40, 39)); // parked cars show turned wheels
    useSteerArrows = true;
    if (std::string problem = CarControlProblems(*this); !problem.empty())
        LogWarning(gameObject().name() + ": cannot drive, " + problem);
}

// A switched-off car is parked: its frame tick no longer builds the parking brake, so it is set.
void CarControl::OnDisable() {
    ReleaseDrive();
    tempBrakeTorque = kParkingBrake;
    for (size_t i = 2; i < 4; ++i)
        if (WheelCollider* w = Wheel(i)) w->brakeTorque = tempBrakeTorque;
}

// Nobody at the wheel: no throttle, no front brakes, the rear grip as built, so a car left
// rolling neither runs away nor keeps sliding on a handbrake nobody holds.
void CarControl::ReleaseDrive() {
    accelerate = 0.0f;
    for (size_t i = 0; i < 4; ++i) {
        WheelCollider* w = Wheel(i);
        if (!w) continue;
        w->motorTorque = 0.0f;
        if (i < 2) w->brakeTorque = 0.0f;
        if (i >= 2 && started()) {
            w->sidewaysFriction.stiffness = mySideFriction;
            w->forwardFriction.stiffness = myForwardFriction;
        }
    }
}

void CarControl::Tick() {
    const float dt = time().delta;
    if (headLights) {
        if (Transform* holder = headLights->transform().parent()) holder->gameObject().SetActive(false);
    }
    if (!exhaustSmokes.empty() && exhaustSmokes[0]) {
        const bool moving = currentSpeed > 5.0f || accelerate > 0.5f;
        const bool playing = exhaustSmokes[0]->isPlaying();
        for (Ref<ParticleSystem>& smoke : exhaustSmokes) {
            if (!smoke) continue;
            if (moving && playing) smoke->Stop();
            if (!moving && !playing) smoke->Play();
        }
    }
    if (m_rigidBody) currentSpeed = std::min(topSpeed, m_rigidBody->velocity().Magnitude() * 3.6f);
    tempBrakeTorque = MoveTowards(tempBrakeTorque, controlable ? 0.0f : kParkingBrake, 5000.0f * dt);
    for (size_t i = 2; i < 4; ++i)
        if (WheelCollider* w = Wheel(i)) w->brakeTorque = tempBrakeTorque;
    ToggleSlowMotion();
    if (controlable) {
        Control();
        CarLights();
    } else {
        ReleaseDrive();
    }
    CarEngine();
}

// Every car hears the same key; the first one in the scene acts, so one press is one toggle.
void CarControl::ToggleSlowMotion() {
    const Input* input = scene().runtime().FindService<Input>();
    const bool pressed = Pressed(input, controls::Ability) ||
                         (scene().name() == "Vehicle" && Pressed(input, controls::WeaponWheel));
    if (!pressed) return;
    for (CarControl* other : scene().FindObjectsOfType<CarControl>())
        if (other != this && other->isActiveAndEnabled() && other->creationSerial() < creationSerial())
            return;
    Runtime& runtime = scene().runtime();
    runtime.SetTimeScale(runtime.timeScale() == 1.0f ? 0.2f : 1.0f);
}

void CarControl::Control() {
    const float dt = time().delta;
    const Input* input = scene().runtime().FindService<Input>();
    // 1. Throttle.
    if (Held(input, controls::Gas)) {
        gasAndBrake = Held(input, controls::Brake);
        accelerate = MoveTowards(accelerate, 1.0f, 5.0f * dt);
    } else if (Held(input, controls::Brake)) {
        gasAndBrake = false;
        accelerate = MoveTowards(accelerate, -1.0f, 5.0f * dt);
    } else if (float r2 = AxisOf(input, controls::RightTrigger); r2 > 0.0f) {
        accelerate = r2;
    } else if (float l2 = AxisOf(input, controls::LeftTrigger); l2 > 0.0f) {
        accelerate = -l2;
    } else {
        accelerate = MoveTowards(accelerate, 0.0f, 5.0f * dt);
    }
    WheelCollider* w[4] = {Wheel(0), Wheel(1), Wheel(2), Wheel(3)};
    // 2-3. Motor on the rear pair, cut above the top speed or the reverse limit.
    const bool cut = rpm > topSpeed || (rpm < 0.0f && accelerate < 0.0f && currentSpeed > reverseSpeed);
    float torque = cut ? accelerate * 3.0f : accelerate * maxTorque;
    if (accelerate == 0.0f) {
        if (rpm > 0.0f) torque = -kEngineBraking;
        if (rpm < 0.0f) torque = kEngineBraking;
    }
    // 4. Handbrake: lock the rear pair and let it slide.
    const bool handbrake = Held(input, controls::Jump);
    for (int i = 2; i < 4; ++i) {
        if (!w[i]) continue;
        w[i]->motorTorque = torque;
        w[i]->brakeTorque = handbrake ? kHandbrake : 0.0f;
        w[i]->sidewaysFriction.stiffness = handbrake ? 0.1f : mySideFriction;
    }
    // 5. Front brakes; the left one bites harder when braking from forward motion.
    float front[2] = {0.0f, 0.0f};
    float rearGrip = myForwardFriction;
    bool setRearGrip = true;
    if (accelerate < 0.0f && rpm > 0.0f) {
        front[0] = -accelerate * 15000.0f;
        front[1] = -accelerate * 10000.0f;
        setRearGrip = false;
    } else if (accelerate > 0.0f && rpm < 0.0f) {
        front[0] = front[1] = accelerate * 15000.0f;
        setRearGrip = false;
    } else if (gasAndBrake) {
        front[0] = front[1] = accelerate * 15000.0f;
        rearGrip = 0.3f;
    }
    for (int i = 0; i < 2; ++i)
        if (w[i]) w[i]->brakeTorque = front[i];
    if (setRearGrip)
        for (int i = 2; i < 4; ++i)
            if (w[i]) w[i]->forwardFriction.stiffness = rearGrip;
    // 6. Steering: the buttons while one is held, the analogue axis otherwise.
    const bool left = Held(input, controls::SteerLeft), right = Held(input, controls::SteerRight);
    useSteerArrows = left || right;
    if (!useSteerArrows)
        steer = MoveTowards(steer, AxisOf(input, controls::Horizontal), 6.0f * dt);
    else
        steer = MoveTowards(steer, left ? -1.0f : 1.0f, 5.0f * dt);
    // 7. Less lock the faster the car goes.
    steerAngle = Clamp(-steer * (35.0f * currentSpeed / (topSpeed + 200.0f) - 35.0f), -60.0f, 60.0f);
    // 8. A car on its front wheels, or flying, turns freely; one on two wheels is damped.
    if (m_rigidBody && w[0] && w[1] && w[2]) {
        const bool frontDown = w[0]->isGrounded() && w[1]->isGrounded();
        const bool airborne = !w[0]->isGrounded() && !w[1]->isGrounded() && !w[2]->isGrounded();
        m_rigidBody->angularDrag = frontDown || airborne ? 0.1f : 4.0f;
    }
}

void CarControl::CarLights() {
    const Input* input = scene().runtime().FindService<Input>();
    const float pad = AxisOf(input, controls::DPadHorizontal);
    const bool asked = Pressed(input, controls::Light) || pad < 0.0f;
    if (asked && !_AxisInUse) {
        _AxisInUse = true;
        headLightToggle = !headLightToggle;
        if (headLights) headLights->enabled = headLightToggle;
        const size_t sound = headLightToggle ? 1 : 0;
        if (headlightAudio && sound < headlightSounds.size() && headlightSounds[sound])
            headlightAudio->PlayOneShot(headlightSounds[sound]);
    }
    if (!Pressed(input, controls::Light) && pad == 0.0f) _AxisInUse = false;
}

void CarControl::CarEngine() {
    const float dt = time().delta;
    const float timeScale = scene().runtime().timeScale();
    if (engineLoop && !engineLoop->isPlaying()) engineLoop->Play();
    // 2. Gear from the speed; a speed above the last gear keeps the current one.
    for (size_t i = 0; i < gears.size(); ++i)
        if (currentSpeed < float(gears[i])) {
            gear = int(i);
            break;
        }
    float low = 0.0f, high = 1.0f;
    if (!gears.empty()) {
        gear = std::clamp(gear, 0, int(gears.size()) - 1);
        low = gear > 0 ? float(gears[size_t(gear - 1)]) : 0.0f;
        high = float(gears[size_t(gear)]);
    }
    const float span = std::max(high - low, 1.0f);
    const WheelCollider* rear = Wheel(2);
    const bool handbraking = rear && rear->brakeTorque == kHandbrake;
    float volumeTarget = 0.0f;
    // The pitch eases unscaled and is scaled on output, so slow motion lowers it without
    // feeding the lowered value back into the next frame's ease.
    if (!handbraking && rpm != 0.0f && rpm != 1.0f) {
        const float x = (currentSpeed + 20.0f * float(gear) - low) / span + 1.0f;
        float needle;
        if (accelerate > 0.0f) {
            static constexpr float kGearFactor[] = {1.0f, 0.8f, 0.8f, 0.7f, 0.6f};
            const float factor = gear >= 0 && gear < 5 ? kGearFactor[gear] : 0.0f;
            needle = factor * (x - 1.0f) * accelerate;
        } else if (accelerate < 0.0f) {
            needle = std::fabs(accelerate) / 6.0f;
        } else {
            needle = currentSpeed / topSpeed * 0.125f;
        }
        engineRpmPointer = MoveTowards(engineRpmPointer, needle, dt);
        enginePitch_ = MoveTowards(enginePitch_, x / 2.5f + std::fabs(accelerate) / 5.0f, 2.0f * dt);
        volumeTarget = (std::fabs(accelerate) + 0.7f) * 0.5f;
    } else {
        const float needle = engineRpmPointer > 0.9f ? std::fabs(accelerate / 1.8f) +
                                                           PerlinNoise(float(time().time) * 20.0f, 0.001f)
                                                     : std::fabs(accelerate);
        engineRpmPointer = MoveTowards(engineRpmPointer, needle, dt);
        // Revving at a standstill rocks the body; with the brake held too the nose squats.
        const WheelCollider* rr = Wheel(3);
        const bool revving = (accelerate == 1.0f && rear && rear->isGrounded()) || (rr && rr->isGrounded());
        if (revving && m_rigidBody && accelerate != 0.0f) {
            if (gasAndBrake)
                m_rigidBody->AddTorque(transform().right() * (5000.0f * -accelerate));
            else
                m_rigidBody->AddTorque(transform().forward() * (5000.0f * std::fabs(accelerate)));
        }
        enginePitch_ = MoveTowards(enginePitch_, std::fabs(accelerate) + 0.4f, dt);
        volumeTarget = (std::fabs(accelerate) + 0.7f) / 3.0f;
    }
    if (engineLoop) {
        engineLoop->pitch = enginePitch_ * timeScale;
        engineLoop->volume = MoveTowards(engineLoop->volume, volumeTarget, dt);
    }
    if (engineLoad) {
        engineLoad->pitch = engineLoop ? engineLoop->pitch : enginePitch_ * timeScale;
        engineLoad->volume =
            MoveTowards(engineLoad->volume, currentSpeed / topSpeed * std::fabs(accelerate), dt);
    }
    // 6. Needles turn about their local z.
    if (rpmSpeedometer) {
        const float x = rpmSpeedometer->localEulerAngles().x;
        rpmSpeedometer->SetLocalEulerAngles({x, 0.0f, -215.0f * engineRpmPointer});
    }
    if (speedSpeedometer) {
        const float x = speedSpeedometer->localEulerAngles().x;
        speedSpeedometer->SetLocalEulerAngles({x, 0.0f, -215.0f * currentSpeed / topSpeed});
    }
}

void CarControl::LateTick() {
    if (const WheelCollider* front = Wheel(0)) {
        const float kmh = front->radius * 2.0f * kPi * front->rpm() * 60.0f / 1000.0f;
        rpm = static_cast<float>(RoundHalfToEven(kmh));
    }
    UpdateMeshesPositions();
}

void CarControl::UpdateMeshesPositions() {
    for (size_t i = 0; i < 2; ++i)
        if (WheelCollider* w = Wheel(i)) w->steerAngle = steerAngle;
    if (handel) {
        const float x = handel->localEulerAngles().x;
        const float turn = -steerAngle * (currentSpeed / (topSpeed + 200.0f) - 2.0f);
        handel->SetLocalRotation(Quat::AngleAxis(turn, Vec3::Forward()) * Quat::AngleAxis(x, Vec3::Right()));
    }
    PlaceTireMeshes(wheelColliders, tireMeshes);
}

} // namespace nagar
