/*
 * A press of the view button toggles one camera object, chosen by whether the player is riding,
 * and while riding also moves the listener and the gun's camera to the view now shown. On foot
 * those follow through ThirdPersonOn, which FollowPlayerHead calls when it is enabled or disabled.
 */
#include "CameraSwitch.h"

#include "engine/audio/AudioSource.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/scene/Runtime.h"
#include "game/core/Controls.h"
#include "game/core/Tags.h"
#include "game/player/CarriedGun.h"
#include "game/player/PlayerControl.h"

namespace nagar {

namespace {

// The listener on a rig's first child.
void ListenerOn(Transform& rig, bool on) {
    if (Transform* first = rig.GetChild(0))
        if (auto* l = first->gameObject().GetComponent<AudioListener>()) l->enabled = on;
}

} // namespace

void CameraSwitch::Tick() {
    Input* input = scene().runtime().FindService<Input>();
    if (!input || !input->GetButtonDown(controls::View)) return;
    SceneObject* tagged = scene().FindWithTag(tags::Player);
    PlayerControl* player = tagged ? tagged->GetComponent<PlayerControl>() : nullptr;
    if (!player || player->died) return;
    SceneObject* fps = player->fpsCamera.Get();
    if (!player->ridingCar) {
        if (fps) fps->SetActive(!fps->activeSelf());
        return;
    }
    // This comes before the listeners are set: FollowPlayerHead's disable hook turns the rig's
    // listener on, which would leave two on if it ran last.
    if (fps) fps->SetActive(false);
    SceneObject* carCam = player->carCam.Get();
    if (!carCam) return;
    carCam->SetActive(!carCam->activeSelf());
    // Both calls read the state after the toggle, so the two listeners get opposite values.
    ListenerOn(transform(), !carCam->activeSelf());
    ListenerOn(carCam->transform(), carCam->activeSelf());
    // Shots leave from whichever view is shown.
    Transform* first = (carCam->activeSelf() ? carCam->transform() : transform()).GetChild(0);
    Camera* shown = first ? first->gameObject().GetComponent<Camera>() : nullptr;
    if (player->playerGun && shown) player->playerGun->SetWeaponCamera(shown);
}

void CameraSwitch::ThirdPersonOn(bool on, AudioListener* firstPerson) {
    Transform* first = transform().GetChild(0);
    // Without a first child nothing changes, so firstPerson is not muted with no listener to
    // replace it.
    if (!first) return;
    if (auto* cam = first->gameObject().GetComponent<Camera>()) cam->enabled = on;
    if (auto* listener = first->gameObject().GetComponent<AudioListener>()) listener->enabled = on;
    if (firstPerson) firstPerson->enabled = !on;
}

} // namespace nagar
