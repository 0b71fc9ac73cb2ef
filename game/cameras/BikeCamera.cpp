/*
 * Tick turns axis and touch input into target angles and records when input last came; LateTick
 * eases the shown angles toward those targets and places the camera from them. The two share
 * targetRotationVector, hasInput and lastInputTime. Once inputTimeout has passed, the vehicle's
 * yaw replaces the targets, and isResetting selects the resetSmoothTime easing until the view is
 * within one degree.
 */
#include "BikeCamera.h"

#include "CamPos.h"
#include "engine/input/Input.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Runtime.h"
#include "engine/ui/Text.h"
#include "game/core/Controls.h"

#include <cstdio>

namespace nagar {

namespace {

// Critically damped smoothing of an angle in degrees, the short way round.
float SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float dt) {
    // The target is rebuilt as current plus the signed difference: from 350 to 10 it becomes 370,
    // so the view turns 20 degrees on and not 340 back.
    return SmoothDamp(current, current + DeltaAngle(current, target), velocity, smoothTime, dt);
}

std::string OneDecimal(const char* label, float value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%.1f", label, double(value));
    return buf;
}

} // namespace

void BikeCamera::OnEnable() {
    bikeRigid = Ref<RigidBody>(bike ? bike->gameObject().GetComponentInParent<RigidBody>() : nullptr);
}

void BikeCamera::OnDisable() { bikeRigid = {}; }

void BikeCamera::Tick() {
    // Looked up on every tick, so a newly assigned bike brings its own multipliers at once.
    campos = Ref<CamPos>(bike ? bike->gameObject().GetComponent<CamPos>() : nullptr);
    Input* input = scene().runtime().FindService<Input>();
    if (!input) return;
    float x = input->GetAxis(controls::OrbitX);
    float y = input->GetAxis(controls::OrbitY);
    if (input->touchMode())
        for (const Touch& t : input->touches()) {
            // A finger on a UI element must not turn the view as well.
            if (input->IsPointerOverUi(t.fingerId)) continue;
            // A drag of 20 units adds 2 to x, which the default RotationSpeed of 2 makes 4 degrees
            // of yaw.
            x += t.deltaPosition.x * 0.1f;
            y += t.deltaPosition.y * 0.1f;
        }
    hasInput = std::fabs(x) > 0.01f || std::fabs(y) > 0.01f;
    if (!hasInput) return;
    lastInputTime = float(time().time);
    targetRotationVector.y += x * RotationSpeed;
    targetRotationVector.x -= y * RotationSpeed;
    targetRotationVector.x = std::max(targetRotationVector.x, -25.0f);
}

void BikeCamera::LateTick() {
    if (!bike) return;
    const float dt = time().delta;
    const float now = float(time().time);
    // lastInputTime moves only on input, so after one reset ends the next late tick starts
    // another, and the yaw keeps up with a turning vehicle until the player looks around again.
    if (now - lastInputTime > inputTimeout && !isResetting) {
        isResetting = true;
        // A yaw of 350 with no offset becomes -10.
        float yaw = DeltaAngle(0.0f, bike->eulerAngles().y + resetOffset); // into -180..180
        targetRotationVector = {0, yaw, 0};
    }
    if (isResetting) {
        rotationVector.x = SmoothDampAngle(rotationVector.x, targetRotationVector.x,
                                           currentRotationVelocity.x, resetSmoothTime, dt);
        rotationVector.y = SmoothDampAngle(rotationVector.y, targetRotationVector.y,
                                           currentRotationVelocity.y, resetSmoothTime, dt);
        const Quat current = Quat::Euler(rotationVector.x, rotationVector.y, 0);
        const Quat wanted = Quat::Euler(targetRotationVector.x, targetRotationVector.y, 0);
        if (Quat::Angle(current, wanted) < 1.0f) isResetting = false;
    } else if (hasInput) {
        // With neither a reset nor input, no branch runs and rotationVector keeps its value.
        rotationVector.x = SmoothDampAngle(rotationVector.x, targetRotationVector.x,
                                           currentRotationVelocity.x, rotationSmoothTime, dt);
        rotationVector.y = SmoothDampAngle(rotationVector.y, targetRotationVector.y,
                                           currentRotationVelocity.y, rotationSmoothTime, dt);
    }
    // Vehicles are meant to carry a CamPos; without one the camera uses its plain values.
    const float distanceMulti = campos ? campos->distanceMulti : 1.0f;
    const float heightMulti = campos ? campos->HeightMulti : 2.0f;
    const Quat r = Quat::Euler(rotationVector.x, rotationVector.y, 0);
    // The height is added after the rotation, so pitch does not tilt it. With zero angles, the
    // default distance and height and no CamPos, the offset is (0, 10, -10).
    transform().SetPosition(bike->position() + r * Vec3{0, 0, -1} * (distance * distanceMulti) +
                            Vec3{0, height * heightMulti, 0});
    transform().LookAt(bike->position(), Vec3::Up());
}

void BikeCamera::ChangeRotationSpeed(float value) {
    RotationSpeed = value;
    if (rotationSpeedText) rotationSpeedText->text = OneDecimal("Rotation Speed: ", value);
}

void BikeCamera::ChangeSmoothtime(float value) {
    rotationSmoothTime = value;
    if (rotationSmoothtimeText) rotationSmoothtimeText->text = OneDecimal("Smooth Time: ", value);
}

} // namespace nagar
