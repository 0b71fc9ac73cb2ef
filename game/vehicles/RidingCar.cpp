/*
 * Switches the scene between walking and driving as the hooks of CarBoarding report the stages of
 * a ride. Attaching looks up the player's hips, the start of the ride trades the joystick for the
 * steering buttons, and exit or loss of control brings joystick and hips back. RidingCarP has no
 * such switching: it retags its car after a delay and sets its own throw velocity.
 */
#include "RidingCar.h"

#include "CarControl.h"

#include "engine/audio/AudioSource.h"
#include "engine/base/Log.h"
#include "engine/scene/Scene.h"
#include "game/core/Tags.h"
#include "game/player/PlayerControl.h"

namespace nagar {

namespace {

// Goes by child position, so reordering the children of "Vehicle" or "Canvas" changes which button
// is found; a missing parent gives null, which Show skips.
SceneObject* ChildOf(Scene& scene, const char* name, int index) {
    SceneObject* parent = scene.Find(name);
    Transform* child = parent ? parent->transform().GetChild(index) : nullptr;
    return child ? &child->gameObject() : nullptr;
}

void Show(const Ref<SceneObject>& o, bool on) {
    if (o) o->SetActive(on);
}

} // namespace

void RidingCar::Start() {
    Abutton = Ref<SceneObject>(ChildOf(scene(), "Vehicle", 5));
    Dbutton = Ref<SceneObject>(ChildOf(scene(), "Vehicle", 6));
    Joybutton = Ref<SceneObject>(ChildOf(scene(), "Canvas", 6));
    Show(Killtrigger, false);
    CarBoarding::Start();
}

// The hips are the player's own, found under them rather than by a name any body may carry.
void RidingCar::OnAttach() {
    // Cleared first, so a ride without a player cannot act on the hips of an earlier one.
    Hips = {};
    if (!playerControl) return;
    playerControl->iships = true;
    for (Transform* t : playerControl->gameObject().GetComponentsInChildren<Transform>(true))
        if (t->gameObject().name() == "mixamorig:Hips") {
            Hips = Ref<SceneObject>(t->gameObject());
            break;
        }
}

void RidingCar::OnRideStart() {
    if (playerControl) playerControl->iships = false;
    isOncar = true;
    Show(Joybutton, false);
    Show(Abutton, true);
    Show(Dbutton, true);
    Show(Hips, false);
    Show(Killtrigger, true);
}

void RidingCar::OnRideEnd() {
    if (StartAudio) StartAudio->Play();
    Show(enginesound, true);
}

void RidingCar::OnExitStart() {
    isOncar = false;
    Show(Joybutton, true);
    Show(Abutton, false);
    Show(Dbutton, false);
    Show(Hips, true);
    Show(Killtrigger, false);
}

void RidingCar::OnLoseControl() {
    if (playerControl) playerControl->iships = true;
    isOncar = false;
    Show(Abutton, true);
    Show(Dbutton, true);
    Show(Joybutton, true);
    Show(Hips, true);
}

Sequence RetagAsVehicle(SceneObject& car) {
    co_await Wait(7.0);
    car.SetTag(std::string(tags::Vehicle));
}

void RidingCarP::Start() {
    CarBoarding::Start();
    StartSequence("Retag", RetagAsVehicle(gameObject()));
}

void RidingCarP::OnLoseControl() { LogInfo("LostControl"); }

// Mostly up, with the car's own pace forward; capped on the way out by the shared rule.
Vec3 RidingCarP::ThrowVelocity() const {
    // A speed of 60 km/h gives 4, and so does -60 in reverse.
    const float forward = _car ? std::fabs(_car->rpm / 15.0f) : 0.0f;
    return transform().up() * 1199.0f + transform().forward() * forward;
}

} // namespace nagar
