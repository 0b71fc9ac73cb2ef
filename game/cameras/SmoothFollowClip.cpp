/*
 * Tick refreshes the player references and the aim toggle; LateTick then places the camera, and
 * TuningUpdate eases the distances, angles and weights that the next placement uses. cameraWeight
 * scales both following and turning, so the camera lets go gradually when the player loses
 * control. Rise and Orientation are sequences that move or turn the camera over several frames,
 * each guarded by a flag against a second start. While Rise runs, its flag also suspends aiming
 * input and LateTick.
 */
#include "SmoothFollowClip.h"

#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/scene/Runtime.h"
#include "game/core/Controls.h"
#include "game/core/Easing.h"
#include "game/core/Tags.h"
#include "game/player/PlayerControl.h"

namespace nagar {

namespace {

// Normalised linear blend of rotations, the factor clamped to 0..1.
Quat Nlerp(const Quat& a, const Quat& b, float t) { return Quat::Lerp(a, b, Clamp01(t)); }

// When the two points nearly coincide there is no direction to look in, so the caller's rotation
// is kept.
Quat LookFrom(const Vec3& from, const Vec3& at, const Quat& fallback) {
    const Vec3 d = at - from;
    return d.SqrMagnitude() < 1e-10f ? fallback : Quat::LookRotation(d);
}

} // namespace

void SmoothFollowClip::Tick() {
    SceneObject* player = scene().FindWithTag(tags::Player);
    Player = Ref<SceneObject>(player);
    playerControl = Ref<PlayerControl>(player ? player->GetComponent<PlayerControl>() : nullptr);
    playerDeath = playerControl ? playerControl->playerDeath : Ref<PlayerDeath>();
    // Taken before the early returns, so it stays current during a rise too; Orientation builds
    // its final pose from it.
    initialRotation = transform().rotation();
    if (isCameraMovingUp) return;
    if (!playerControl) return;
    if (playerControl->loseControl || !playerControl->controlable || playerControl->takeOffHelmet) {
        aiming = false;
    } else if (Input* input = scene().runtime().FindService<Input>();
               input && input->GetButtonDown(controls::Aim)) {
        aiming = !aiming;
    }
}

void SmoothFollowClip::LateTick() {
    if (isCameraMovingUp || !target) return;
    // Placement with the values the previous tick's tuning left.
    const Vec3 p = target->position();
    const Quat r = Quat::Euler(cameraHeight, rotateAround, cameraPan);
    // This vector is about 1.73 long, so a DistanceAway of 2 puts the camera about 3.46 from the
    // raised target point.
    const Vec3 v = r * Vec3::One();
    camPosition = Vec3{p.x, p.y + 2.0f, p.z} + Vec3{0, DistanceUp, 0} - v * DistanceAway;
    camMask = camPosition;
    Smoothing();
    TuningUpdate();
}

void SmoothFollowClip::Smoothing() {
    const float dt = time().delta;
    Transform& t = transform();
    if (playerControl && playerControl->loseControl && playerControl->hips) {
        // Chase the tumbling body: hold back when close, follow when it gets away.
        const Vec3 hipsAt = playerControl->hips->position();
        const float d = Vec3::Distance(t.position(), hipsAt);
        // speed is a rate for the blend below, not a velocity: at 2 with a dt of 0.02, the camera
        // covers 4% of the gap in a frame. Within 7 units it eases to 0 and the camera comes to
        // rest.
        speed = EaseToward(speed, d < 7.0f ? 0.0f : 2.0f, 5.0f * dt);
        t.SetPosition(Vec3::Lerp(t.position(), hipsAt, speed * dt));
        const bool dead = playerControl->died;
        t.SetRotation(
            Nlerp(t.rotation(), LookFrom(t.position(), hipsAt, t.rotation()), (dead ? 5.0f : 2.0f) * dt));
        return;
    }
    // At a cameraWeight of 0 the factor is 0 and the camera stays where it is.
    t.SetPosition(Vec3::Lerp(t.position(), camPosition, dt * smooth * cameraWeight));
    if (!faceTo) return;
    if (direct) {
        t.LookAt(faceTo->position());
        StopAllSequences();
        return;
    }
    // A factor per frame at 60 fps, the same per second at any rate: with `smooth` of 0.5 or more
    // it snaps onto the aim point.
    t.SetRotation(Nlerp(t.rotation(), LookFrom(t.position(), faceTo->position(), t.rotation()),
                        PerFrameEase(2.0f * smooth * cameraWeight, FramesAt60(time().unscaledDelta))));
}

void SmoothFollowClip::TuningUpdate() {
    const float dt = time().delta;
    const bool scoped = aiming && Sniperhai;
    if (SniperAimIMG) SniperAimIMG->SetActive(scoped);
    if (cam) cam->fieldOfView = Lerp(cam->fieldOfView, scoped ? sniperFOV : defaultFOV, 5.0f * dt);

    const float s = Lerp(smooth, Mysmoothy, Mysmoothx * dt);
    if (aiming) {
        smooth = s;
        distAway = Lerp(distAway, 1.0f, 5.0f * dt);
        offsetAngle = Lerp(offsetAngle, 60.0f, 15.0f * dt);
        if (cam) cam->fieldOfView = Lerp(cam->fieldOfView, 45.0f, 5.0f * dt);
    } else {
        // At full weight this leaves s unchanged; below it, smooth shrinks again on every tick, so
        // following fades faster than the weight alone would make it.
        smooth = s * cameraWeight;
        distAway = Lerp(distAway, 2.0f, 2.5f * dt);
        const bool dead = playerControl && playerControl->died;
        if (cam) cam->fieldOfView = Lerp(cam->fieldOfView, dead ? 75.0f : 55.0f, 2.0f * dt);
        offsetAngle = Lerp(offsetAngle, 30.0f, 15.0f * dt);
    }
    const bool controllable = playerControl && playerControl->controlable;
    // Control returns at twice the rate it fades: from 0.5 with a dt of 0.02, the weight rises to
    // 0.52 or falls to 0.49.
    cameraWeight = controllable ? Lerp(cameraWeight, 1.0f, 2.0f * dt) : Lerp(cameraWeight, 0.0f, dt);
    // A slideY of -90 gives 3 - 2.1 = 0.9, on top of the fixed 2 units that LateTick adds.
    if (playerControl) DistanceUp = playerControl->slideY / -30.0f - 2.1f;
    DistanceAway = distAway;
    if (target) rotateAround = target->eulerAngles().y - offsetAngle;
}

void SmoothFollowClip::MoveCameraUpward() {
    if (isCameraMovingUp) return;
    StartSequence("MoveCameraUpward", Rise());
}

Sequence SmoothFollowClip::Rise() {
    isCameraMovingUp = true;
    const double start = time().time;
    const Vec3 from = transform().position();
    const Vec3 to = from + Vec3{0, upwardDistance, 0};
    // A speed of zero or less gives no duration, so the loop is skipped and the camera goes
    // straight to the top. A zero distance skips it too, which keeps the division below from
    // dividing by zero.
    const double duration = upwardMovementSpeed > 0.0f ? upwardDistance / upwardMovementSpeed : 0.0;
    while (time().time < start + duration) {
        // With a distance of 10 and a speed of 5 the rise takes 2 seconds, and k is 0.25 after
        // half a second.
        const float k = float((time().time - start) * upwardMovementSpeed / upwardDistance);
        transform().SetPosition(Vec3::Lerp(from, to, k));
        co_await NextFrame();
    }
    // The last frame in the loop usually falls short of k = 1, so the end point is set exactly.
    transform().SetPosition(to);
    isCameraMovingUp = false;
}

void SmoothFollowClip::SwitchCameraOrientation() {
    if (isSwitchingPlayers) return;
    StartSequence("SwitchCameraOrientation", Orientation());
}

Sequence SmoothFollowClip::Orientation() {
    isSwitchingPlayers = true;
    const double start = time().time;
    const Quat from = transform().rotation();
    const Quat to = initialRotation * Quat::AngleAxis(90.0f, Vec3::Right()); // then look straight down
    while (time().time < start + 1.0) {
        // Nlerp clamps the factor: a rotationSpeed of 2 arrives after half a second and holds,
        // while 0.5 gets only halfway before the line after the loop sets the final pose.
        transform().SetRotation(Nlerp(from, to, float(time().time - start) * rotationSpeed));
        co_await NextFrame();
    }
    transform().SetRotation(to);
    isSwitchingPlayers = false;
}

} // namespace nagar
