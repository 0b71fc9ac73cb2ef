#pragma once
// The player's cameras: the follow rig (its root takes the follow and vehicle camera components,
// its first child renders and listens) and the first-person camera on the character, off until
// the view button turns it on.

#include "engine/scene/Ref.h"

namespace nagar {

class AudioListener;
class Camera;
class Scene;
class SceneObject;

struct CameraRig {
    Ref<SceneObject> root;       // "CameraRig"
    Ref<SceneObject> mainCamera; // child 0, "Main Camera", tagged "MainCamera"
    Ref<Camera> camera;
    Ref<AudioListener> listener;
};

struct FirstPersonCamera {
    Ref<SceneObject> object; // inactive at start
    Ref<Camera> camera;
    Ref<AudioListener> listener; // disabled: the rig's listener hears until the view changes
};

CameraRig BuildCameraRig(Scene& scene);

// At the eyes of a character of the default build, as a child of `characterRoot`.
FirstPersonCamera BuildFirstPersonCamera(SceneObject& characterRoot);

} // namespace nagar
