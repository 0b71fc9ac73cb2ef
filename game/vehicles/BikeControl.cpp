/*
 * Simulates a motorbike from two callbacks that share state. Tick measures the speeds, eases
 * sideDrag, tempBrakeTorque and stability, and finishes with sound and meshes; PhysicsStep turns
 * those values into torques and, while controlable is set, lets Control read throttle and steering
 * and drive the wheels. A sideways slide clears controlable and sets loseControl, which ends both
 * riding and self-righting. GetUp is the way back: it runs a timed lift and restores the two flags
 * only if a rider is still on.
 */
#include "BikeControl.h"

// The frame tick eases the lean input, the brakes and the lifting strength, watches the rear
// wheel for a slide and runs the engine sound, the needles and the wheel meshes. The torques
// and the tip-over push are added once per physics step from the values the tick left: added
// from the frame tick they would pile up between steps, so the bike would right itself harder
// the higher the frame rate.

#include "WheelMeshes.h"

#include "engine/audio/AudioSource.h"
#include "engine/base/Log.h"
#include "engine/base/MathUtil.h"
#include "engine/input/Input.h"
#include "engine/physics/RigidBody.h"
#include "engine/platform/Settings.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "game/core/Controls.h"
#include "game/core/Easing.h"

#include <algorithm>
#include <cmath>

namespace nagar {

namespace {

// With no input service these report nothing held and a centred axis, so callers need no null
// check of their own.
bool Held(const Input* input, std::string_view button) { return input && input->GetButton(button); }
float AxisOf(const Input* input, std::string_view axis) { return input ? input->GetAxis(axis) : 0.0f; }

// -1 with "A" held, 1 with "D" held, else 0.
float SteerButtons(const Input* input) {
    // Left is tested first and wins when both are held.
    if (Held(input, controls::SteerLeft)) return -1.0f;
    if (Held(input, controls::SteerRight)) return 1.0f;
    return 0.0f;
}

} // namespace

// Index 0 is the front wheel and 1 the rear. An index past the list gives null, as an empty slot
// does, so callers test the pointer.
WheelCollider* BikeControl::Wheel(size_t i) const {
    return i < wheelColliders.size() ? wheelColliders[i].Get() : nullptr;
}

// Degrees away from upright: 0 standing, 90 flat on its side, 180 upside down.
float BikeControl::Tilt() const { return Vec3::Angle(transform().up(), Vec3::Up()); }

// Returns the first problem found, or an empty string for a bike that can be ridden.
std::string BikeControlProblems(const BikeControl& bike) {
    // The second lookup lets the check work before Start has filled m_rigidBody.
    if (!bike.m_rigidBody && !bike.GetComponent<RigidBody>()) return "no rigid body";
    for (size_t i = 0; i < 2; ++i)
        if (!bike.Wheel(i)) return "wheel " + std::to_string(i) + " is missing";
    if (bike.tireMeshes.size() < 2) return "fewer than two tyre meshes";
    if (bike.handel.size() < 2) return "fewer than two handlebar halves";
    for (const Ref<Transform>& half : bike.handel)
        if (!half) return "a handlebar half is missing";
    if (bike.gearRatio.empty()) return "no gears";
    // A first gear above zero and strictly rising limits keep the span that BikeEngine divides by
    // positive in every gear.
    if (bike.gearRatio[0] <= 0) return "the first gear does not reach above 0 km/h";
    for (size_t i = 1; i < bike.gearRatio.size(); ++i)
        if (bike.gearRatio[i] <= bike.gearRatio[i - 1]) return "gears do not ascend";
    if (bike.exhaustSmokes.empty()) return "no exhaust";
    for (const Ref<ParticleSystem>& smoke : bike.exhaustSmokes)
        if (!smoke) return "an exhaust is missing";
    if (!bike.secEngine || !bike.thirdEngine) return "an engine sound layer is missing";
    return {};
}

void BikeControl::Start() {
    bikeAudio = Ref<AudioSource>(GetComponent<AudioSource>());
    m_rigidBody = Ref<RigidBody>(GetComponent<RigidBody>());
    if (m_rigidBody && centerOfMass) m_rigidBody->SetCenterOfMass(centerOfMass->localPosition());
    // Remembered as the normal grip, which Control puts back after the handbrake has changed it.
    if (WheelCollider* rear = Wheel(1)) mySideFriction = rear->sidewaysFriction.stiffness;
    // The bars rest at a random angle until Control first writes steerAngle.
    steerAngle = float(RandomWhole(scene().random(), -20, 19));
    if (const Settings* settings = scene().runtime().FindService<Settings>())
        if (settings->store.HasKey("useSteerArrows") && settings->store.GetInt("useSteerArrows") > 0)
            useSteerArrows = true;
    // A problem is only reported; the bike keeps ticking, which is why the methods below still
    // test their references.
    if (std::string problem = BikeControlProblems(*this); !problem.empty())
        LogWarning(gameObject().name() + ": cannot ride, " + problem);
}

void BikeControl::Tick() {
    const float dt = time().delta;
    const Input* input = scene().runtime().FindService<Input>();
    WheelCollider* rear = Wheel(1);
    // 1. Exhaust while standing.
    if (!exhaustSmokes.empty() && exhaustSmokes[0]) {
        const bool standing = currentSpeed < 5.0f;
        // The first exhaust speaks for all of them. Its state is read before the loop, because
        // starting or stopping it inside would change the answer for the rest.
        const bool playing = exhaustSmokes[0]->isPlaying();
        for (Ref<ParticleSystem>& smoke : exhaustSmokes) {
            if (!smoke) continue;
            if (standing && !playing) smoke->Play();
            if (!standing && playing) smoke->Stop();
        }
    }
    // 2-4. Speeds.
    playerWeightShift = EaseToward(playerWeightShift, currentSpeed < 5.0f ? 1.0f : 0.0f, 4.0f * dt);
    // Despite its name, rpm holds the wheel's rolling speed in km/h, negative when rolling
    // backwards: a radius of 0.3 m at 500 turns a minute gives 56.5, rounded to 57.
    if (rear) rpm = float(RoundHalfToEven(rear->radius * 2.0f * kPi * rear->rpm() * 60.0f / 1000.0f));
    // From m/s to km/h, so 20 m/s reads 72. The cap keeps currentSpeed / topSpeed from exceeding 1
    // in the sound and needle sums.
    if (m_rigidBody) currentSpeed = std::min(topSpeed, m_rigidBody->velocity().Magnitude() * 3.6f);
    const float angularSpeed = m_rigidBody ? m_rigidBody->angularVelocity().Magnitude() : 0.0f;
    // 5-6. Drag, lean input and the rear brake.
    if (loseControl) {
        if (m_rigidBody) m_rigidBody->angularDrag = 0.05f;
        tempBrakeTorque = MoveTowards(tempBrakeTorque, kParkingBrake, 5000.0f * dt);
        if (rear) rear->brakeTorque = tempBrakeTorque;
    } else {
        // Damping grows with the spin, from 4 at rest through 10 at 0.5 rad/s to 16 at 1 rad/s and
        // beyond.
        if (m_rigidBody) m_rigidBody->angularDrag = std::min(angularSpeed * 12.0f, 12.0f) + 4.0f;
        if (controlable) {
            float h, divisor;
            if (useSteerArrows) {
                h = MoveTowards(sideDrag, SteerButtons(input), 5.0f * dt);
                divisor = 50.0f;
            } else {
                h = AxisOf(input, controls::Horizontal);
                divisor = 100.0f;
            }
            // With the axis, full right at 20 km/h gives 1 * 20 / 100 = 0.2, and from 40 km/h
            // upwards it stays at 0.4. At a standstill there is no lean at all.
            sideDrag = h * Clamp(currentSpeed, 0.0f, 40.0f) / divisor;
            pcAxis = 0.0f;
            if (input && !input->touchMode()) {
                if (input->GetKey(Key::UpArrow))
                    pcAxis = 1.0f;
                else if (input->GetKey(Key::DownArrow))
                    pcAxis = -1.0f;
            }
            tempBrakeTorque = MoveTowards(tempBrakeTorque, 0.0f, 5000.0f * dt);
            if (WheelCollider* front = Wheel(0)) front->brakeTorque = 0.0f;
        } else {
            tempBrakeTorque = MoveTowards(tempBrakeTorque, kParkingBrake, 5000.0f * dt);
        }
        // While controlable is set, Control overwrites this rear brake on the next physics step.
        if (rear) rear->brakeTorque = tempBrakeTorque;
    }
    // 7. Lifting strength.
    if (gettingUp) {
        stability = EaseToward(stability, 1.0f, 0.5f * dt);
        // Replaces the drag chosen above with a lighter one, 2 to 12, so the lift has less damping
        // to work against.
        if (m_rigidBody) m_rigidBody->angularDrag = std::min(angularSpeed * 10.0f, 10.0f) + 2.0f;
    } else {
        stability = EaseToward(stability, 0.0f, dt);
    }
    // 8. A rear wheel sliding sideways throws the bike down. Off the ground there is no slip:
    // a contact remembered from before a jump or a fall would crash a bike that just landed.
    if (!rear || !rear->GetGroundHit(wheelHit)) wheelHit = WheelHit{};
    if (std::fabs(wheelHit.sidewaysSlip) > kCrashSlip) {
        // Both flags are needed: clearing controlable stops Control, and setting loseControl stops
        // the balancing torques that would hold the bike up.
        controlable = false;
        loseControl = true;
    }
    // 9.
    BikeEngine();
    UpdateMeshesPositions();
}

void BikeControl::ApplyTorques() {
    RigidBody* body = m_rigidBody.Get();
    if (!body) return;
    const Transform& t = transform();
    const Vec3 forward = t.forward(), up = t.up(), right = t.right();
    // The sine of the sideways lean: 0 upright, positive with the right side raised, 1 when lying
    // flat on the left.
    const float roll = Vec3::Dot(right, Vec3::Up());
    if (!loseControl) {
        // This torque vanishes where roll equals -sideDrag, so the lean input sets the balance
        // angle: 0.4 balances at about 24 degrees to the right.
        body->AddTorque(forward * (50000.0f * (-roll - sideDrag)));
        // At a standstill the full shift moves the balance to roll = 10000 / 50000 = 0.2, a lean
        // of about 12 degrees to the left.
        body->AddTorque(forward * (10000.0f * playerWeightShift));
        if (controlable) {
            const float tilt = Tilt();
            if (tilt > kTipOverAngle) body->AddForce(Vec3::Up() * (kTipOverPush * tilt));
            const WheelCollider* rear = Wheel(1);
            // Off the ground the steering torque is four times as strong.
            const float turn = rear && rear->isGrounded() ? 10.0f : 40.0f;
            body->AddTorque(up * (currentSpeed * turn * steer));
            if (currentSpeed > 50.0f) {
                // At half the top speed this is 10000. It pitches the bike about its right axis;
                // touch input acts only below -0.8 on the vertical axis, while the arrow keys work
                // in both directions.
                const float magnitude = Clamp(currentSpeed / topSpeed, 0.0f, 10.0f) * 20000.0f;
                const Input* input = scene().runtime().FindService<Input>();
                if (input && input->touchMode()) {
                    const float vertical = input->GetAxis(controls::Vertical);
                    if (vertical < -0.8f) body->AddTorque(right * (vertical * magnitude));
                } else {
                    body->AddTorque(right * (pcAxis * magnitude));
                }
            }
        }
    }
    // Kept outside the loseControl test because a crashed bike still has that flag set during the
    // lift, when the balancing torque above is off.
    if (gettingUp) body->AddTorque(forward * (stability * 80000.0f * -roll));
}

void BikeControl::PhysicsStep() {
    ApplyTorques();
    if (controlable) {
        Control();
    } else {
        // Zero throttle also takes the engine layers in BikeEngine off their full-throttle volume.
        accelerate = 0.0f;
        if (WheelCollider* rear = Wheel(1)) {
            rear->motorTorque = 0.0f;
            rear->brakeTorque = tempBrakeTorque;
        }
    }
}

// Buttons take priority over the analogue triggers, and gas over brake. With nothing pressed the
// throttle falls back to zero at 5 a second, so full throttle fades in 0.2 s.
void BikeControl::Control() {
    const float step = time().delta;
    const Input* input = scene().runtime().FindService<Input>();
    // 1. Throttle.
    if (Held(input, controls::Gas))
        accelerate = 1.0f;
    else if (Held(input, controls::Brake))
        accelerate = -1.0f;
    else if (float r2 = AxisOf(input, controls::RightTrigger); r2 > 0.0f)
        accelerate = r2;
    else if (float l2 = AxisOf(input, controls::LeftTrigger); l2 > 0.0f)
        accelerate = -l2;
    else
        accelerate = MoveTowards(accelerate, 0.0f, 5.0f * step);
    // 2-3. Motor, cut above the top speed and when reversing too fast; engine braking.
    float torque;
    // The branches compare the wheel's signed speed. Above the top speed a token torque of 3
    // remains at full throttle. The reverse limit applies only at full reverse with the wheel
    // already rolling backwards.
    if (rpm > topSpeed)
        torque = accelerate * 3.0f;
    else if (rpm < 0.0f && accelerate == -1.0f)
        torque = currentSpeed > reverseSpeed ? -3.0f : -maxTorque;
    else
        torque = accelerate * maxTorque;
    // Engine braking opposes the rolling direction. At rpm 0 neither line applies and the torque
    // stays zero, so a resting bike is not pushed.
    if (accelerate == 0.0f) {
        if (rpm > 0.0f) torque = -kEngineBraking;
        if (rpm < 0.0f) torque = kEngineBraking;
    }
    WheelCollider* front = Wheel(0);
    WheelCollider* rear = Wheel(1);
    // 4. Rear brake and the handbrake's slide.
    if (rear) {
        rear->motorTorque = torque;
        if (Held(input, controls::Jump) || Held(input, controls::RearBrake)) {
            rear->brakeTorque = kRearHandbrake;
            rear->sidewaysFriction.stiffness = kHandbrakeSideStiffness;
        } else {
            rear->brakeTorque = 0.0f;
            rear->sidewaysFriction.stiffness = loseControl ? kHandbrakeSideStiffness : mySideFriction;
        }
    }
    // 5. Front brake against the way the bike rolls.
    if (front) {
        // Throttle against the rolling direction acts as a brake: -0.5 while rolling forwards
        // gives 2500. With the wheel at rest or turning the same way the front brake is released.
        if (accelerate < 0.0f && rpm > 0.0f)
            front->brakeTorque = -accelerate * 5000.0f;
        else if (accelerate > 0.0f && rpm < 0.0f)
            front->brakeTorque = accelerate * 5000.0f;
        else
            front->brakeTorque = 0.0f;
    }
    // 6-7. Steering, with less lock the faster the bike goes.
    if (!useSteerArrows)
        steer = AxisOf(input, controls::Horizontal);
    else
        steer = MoveTowards(steer, SteerButtons(input), 5.0f * step);
    // With a top speed of 200, full steer gives 35 degrees at rest, 26.25 at 100 km/h and 17.5 at
    // 200.
    steerAngle = Clamp(-steer * (35.0f * currentSpeed / (topSpeed + 200.0f) - 35.0f), -60.0f, 60.0f);
}

void BikeControl::BikeEngine() {
    const float dt = time().delta;
    const float timeScale = scene().runtime().timeScale();
    // 1. Layers.
    float thirdTarget = 0.0f;
    if (secEngine) {
        // Only an exact 1 counts as full throttle; a partly pulled trigger falls through to the
        // speed tests.
        if (accelerate == 1.0f) {
            secEngine->volume = MoveTowards(secEngine->volume, 0.2f, 4.0f * dt);
        } else if (currentSpeed > 1.0f) {
            secEngine->volume = MoveTowards(secEngine->volume, 0.1f, 4.0f * dt);
        } else {
            secEngine->volume = MoveTowards(secEngine->volume, 0.05f, dt);
        }
    }
    if (accelerate == 1.0f) thirdTarget = 0.3f;
    if (thirdEngine) thirdEngine->volume = MoveTowards(thirdEngine->volume, thirdTarget, 2.0f * dt);
    // 2. Gear; a speed past the last gear keeps the current one.
    enginePitch = 1.0f;
    if (!gearRatio.empty()) {
        // Picks the first gear whose limit lies above the speed. With limits 40 and 80, 60 km/h
        // selects index 1 and a pitch of (60 - 40) / 40 + 1 = 1.5.
        for (size_t i = 0; i < gearRatio.size(); ++i)
            if (currentSpeed < float(gearRatio[i])) {
                gear = int(i);
                break;
            }
        // Guards the indexing below when no gear matched and the kept value lies outside the list.
        gear = std::clamp(gear, 0, int(gearRatio.size()) - 1);
        const float low = gear > 0 ? float(gearRatio[size_t(gear - 1)]) : 0.0f;
        const float span = float(gearRatio[size_t(gear)]) - low;
        if (span > 0.0f) enginePitch = (currentSpeed - low) / span + 1.0f;
    }
    // 3. Pitches.
    const float speedRatio = topSpeed > 0.0f ? currentSpeed / topSpeed : 0.0f;
    if (bikeAudio) bikeAudio->pitch = timeScale * (speedRatio + 1.0f);
    if (secEngine) secEngine->pitch = (enginePitch - 0.5f) * timeScale;
    if (thirdEngine) thirdEngine->pitch = speedRatio + 1.0f;
    // 4. Needles turn about their local z.
    if (rpmSpeedometer) {
        const Vec3 e = rpmSpeedometer->localEulerAngles();
        // A pitch of 1 rests the needle at 0 and 1.5 turns it to -107.5 degrees. It eases there,
        // so a gear change does not make it jump.
        const Quat target = Quat::Euler({e.x, 0.0f, (1.0f - enginePitch) * 215.0f});
        rpmSpeedometer->SetLocalRotation(EaseRotation(rpmSpeedometer->localRotation(), target, 2.0f * dt));
    }
    if (speedSpeedometer) {
        const float x = speedSpeedometer->localEulerAngles().x;
        speedSpeedometer->SetLocalEulerAngles({x, 0.0f, -215.0f * speedRatio});
    }
}

void BikeControl::UpdateMeshesPositions() {
    if (WheelCollider* front = Wheel(0)) front->steerAngle = steerAngle;
    // The fixed tilt about the right axis is applied first and the steering turn second, so the
    // bars turn about their parent's upright axis.
    const Quat bars = Quat::AngleAxis(steerAngle, Vec3::Up()) * Quat::AngleAxis(handleXoffset, Vec3::Right());
    for (Ref<Transform>& half : handel)
        if (half) half->SetLocalRotation(bars);
    PlaceTireMeshes(wheelColliders, tireMeshes);
}

// The lift lasts two seconds after a half-second pause. The flags change only afterwards, so the
// rider gets no control while the bike is still being raised.
Sequence BikeControl::GetUp() {
    co_await Wait(0.5);
    gettingUp = true;
    co_await Wait(2.0);
    gettingUp = false;
    // A rider thrown off during the lift leaves a riderless bike: it stays down and unridden.
    if (!hasRider) co_return;
    controlable = true;
    loseControl = false;
    // Clears the brakes at once, without waiting for tempBrakeTorque to ease down.
    for (size_t i = 0; i < 2; ++i)
        if (WheelCollider* w = Wheel(i)) w->brakeTorque = 0.0f;
}

} // namespace nagar
