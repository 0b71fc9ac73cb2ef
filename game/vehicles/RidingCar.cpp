#include "RidingCar.h"

#include "CarControl.h"
#include "RidingButtons.h"

#include "engine/audio/AudioSource.h"
#include "engine/base/Log.h"
#include "engine/scene/Scene.h"
#include "game/core/Tags.h"
#include "game/player/PlayerControl.h"

namespace nagar {

void RidingCar::Start() {
    FindRidingButtons(scene(), Abutton, Dbutton, Joybutton);
    ShowIfSet(Killtrigger, false);
    CarBoarding::Start();
}

// The hips are the player's own, found under them rather than by a name any body may carry.
void RidingCar::OnAttach() {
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
    ShowIfSet(Joybutton, false);
    ShowIfSet(Abutton, true);
    ShowIfSet(Dbutton, true);
    ShowIfSet(Hips, false);
    ShowIfSet(Killtrigger, true);
}

void RidingCar::OnRideEnd() {
    if (StartAudio) StartAudio->Play();
    ShowIfSet(enginesound, true);
}

void RidingCar::OnExitStart() {
    isOncar = false;
    ShowIfSet(Joybutton, true);
    ShowIfSet(Abutton, false);
    ShowIfSet(Dbutton, false);
    ShowIfSet(Hips, true);
    ShowIfSet(Killtrigger, false);
}

void RidingCar::OnLoseControl() {
    if (playerControl) playerControl->iships = true;
    isOncar = false;
    ShowIfSet(Abutton, true);
    ShowIfSet(Dbutton, true);
    ShowIfSet(Joybutton, true);
    ShowIfSet(Hips, true);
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
    const float forward = _car ? std::fabs(_car->rpm / 15.0f) : 0.0f;
    return transform().up() * 1199.0f + transform().forward() * forward;
}

} // namespace nagar
