#pragma once
// Which view shows and which listener hears: the follow camera's rig, the first-person camera
// on the player's head, or the ridden vehicle's interior camera (the player's `carCam`).
// Exactly one listener is on. Lives on the rig's root beside the follow camera; the rendering
// camera and the listener are on the rig's first child. The view button switches: on foot
// the first-person camera, while riding the interior camera.

#include "engine/scene/SceneObject.h"

namespace nagar {

class AudioListener;

class CameraSwitch : public Component {
public:
    void Tick() override;

    // The rig's camera and listener on or off; `firstPerson`, the first-person camera's own
    // listener, the other way so the world never goes silent.
    void ThirdPersonOn(bool on, AudioListener* firstPerson);
};

} // namespace nagar
