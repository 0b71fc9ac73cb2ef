#include "CameraRig.h"

#include "engine/audio/AudioSource.h"
#include "engine/render/Camera.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace nagar {

CameraRig BuildCameraRig(Scene& scene) {
    CameraRig rig;
    SceneObject& root = scene.CreateObject("CameraRig");
    // Starts behind and above the world origin; the follow camera glides to the player.
    root.transform().SetPosition({0, 3, -5});
    SceneObject& main = root.AddChild("Main Camera");
    main.SetTag("MainCamera");
    Camera& camera = main.AddComponent<Camera>();
    camera.fieldOfView = 60;
    camera.nearClipPlane = 0.3f;
    camera.farClipPlane = 600; // the fog hides the city's far edge before this
    rig.root = Ref<SceneObject>(root);
    rig.mainCamera = Ref<SceneObject>(main);
    rig.camera = Ref<Camera>(camera);
    rig.listener = Ref<AudioListener>(main.AddComponent<AudioListener>());
    return rig;
}

FirstPersonCamera BuildFirstPersonCamera(SceneObject& characterRoot) {
    FirstPersonCamera fps;
    SceneObject& o = characterRoot.AddChild("FirstPersonCamera");
    o.transform().SetLocalPosition({0, 1.62f, 0.16f}); // just ahead of the eyes, past the face
    Camera& camera = o.AddComponent<Camera>();
    camera.fieldOfView = 60;
    camera.nearClipPlane = 0.3f;
    camera.farClipPlane = 600;
    camera.depth = 1; // over the rig's camera while both are on during the hand-over
    AudioListener& listener = o.AddComponent<AudioListener>();
    listener.enabled = false;
    o.SetActive(false);
    fps.object = Ref<SceneObject>(o);
    fps.camera = Ref<Camera>(camera);
    fps.listener = Ref<AudioListener>(listener);
    return fps;
}

} // namespace nagar
