#include "RidingCar.h"

#include "CarControl.h"
#include "RidingButtons.h"

#include "engine/audio/AudioSource.h"
#include "engine/base/Log.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Scene.h"
#include "game/core/Tags.h"
#include "game/player/CleanIK.h"
#include "game/player/PlayerControl.h"

namespace nagar {

void RidingCar::Start() {
    FindRidingButtons(scene(), Abutton, Dbutton, Joybutton);
    ShowIfSet(Killtrigger, false);
    CarBoarding::Start();
}

void RidingCar::Tick() {
    CarBoarding::Tick();
    // A fall or a death while seated that did not come through here (the car's own damage
    // puts the player out without telling us) gets the body's physical parts back.
    if (hipsHidden() && (!isOncar || !playerControl || playerControl->loseControl || playerControl->died))
        ShowHips(true);
}

void RidingCar::OnDestroy() { ShowHips(true); }

// The hips are the player's own, found under them rather than by a name any body may carry.
void RidingCar::OnAttach() {
    if (!playerControl) return;
    playerControl->iships = true;
    if (hipsHidden()) return; // still the seated player's
    Transform* hips = playerControl->transform().FindDeep("mixamorig:Hips");
    Hips = Ref<SceneObject>(hips ? &hips->gameObject() : nullptr);
}

// The character's drawn parts hang on its bones along with its ragdoll, so hiding the hips while
// seated takes out the ragdoll's colliders, not the body the player sees: those that were on go
// off, and exactly those come back on. The feet go with them: the probe that stands feet on the
// ground would stand a seated driver's on the car's roof.
void RidingCar::ShowHips(bool on) {
    if (on) {
        for (Ref<Collider>& c : hiddenHips_)
            if (c) c->enabled = true;
        hiddenHips_.clear();
        if (feet_) feet_->ikenabled = true;
        feet_ = {};
        hipsHidden_ = false;
        return;
    }
    if (!Hips || hipsHidden_) return;
    hipsHidden_ = true;
    for (Collider* c : Hips->GetComponentsInChildren<Collider>(true))
        if (c->enabled) {
            c->enabled = false;
            hiddenHips_.emplace_back(*c);
        }
    if (CleanIK* ik = playerControl ? playerControl->GetComponent<CleanIK>() : nullptr; ik && ik->ikenabled) {
        ik->ikenabled = false;
        feet_ = Ref<CleanIK>(*ik);
    }
}

void RidingCar::OnRideStart() {
    if (playerControl) playerControl->iships = false;
    isOncar = true;
    ShowIfSet(Joybutton, false);
    ShowIfSet(Abutton, true);
    ShowIfSet(Dbutton, true);
    ShowHips(false);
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
    ShowHips(true);
    ShowIfSet(Killtrigger, false);
}

void RidingCar::OnLoseControl() {
    if (playerControl) playerControl->iships = true;
    isOncar = false;
    ShowIfSet(Abutton, true);
    ShowIfSet(Dbutton, true);
    ShowIfSet(Joybutton, true);
    ShowHips(true);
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
