#pragma once
// A small lit scene for render tests: a red box on a wide plane under a gradient sky, a sun
// with soft shadows, and a camera looking down at the box from the front.

#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderWorld.h"
#include "engine/scene/Runtime.h"

namespace nagar::testing {

struct LitBoxScene {
    Camera* camera = nullptr;
    Light* sun = nullptr;
    MeshRenderer* box = nullptr;
    MeshRenderer* ground = nullptr;
    std::shared_ptr<Material> boxMaterial, groundMaterial;
};

inline LitBoxScene BuildLitBoxScene(Scene& scene) {
    LitBoxScene s;
    SceneObject& cam = scene.CreateObject("Camera");
    cam.SetTag("MainCamera");
    cam.transform().SetPosition({0, 3, -7});
    cam.transform().LookAt({0, 0.5f, 0});
    s.camera = &cam.AddComponent<Camera>();
    s.camera->farClipPlane = 200;

    SceneObject& sun = scene.CreateObject("Sun");
    sun.transform().SetEulerAngles({40, 60, 0});
    s.sun = &sun.AddComponent<Light>(LightType::Directional);
    s.sun->color = {1.0f, 0.96f, 0.88f, 1};
    s.sun->intensity = 0.9f;
    s.sun->shadows = LightShadows::Soft;

    s.groundMaterial = std::make_shared<Material>("Ground", Vec4{0.55f, 0.6f, 0.5f, 1});
    s.groundMaterial->specular = 0;
    SceneObject& ground = scene.CreateObject("Ground");
    s.ground = &ground.AddComponent<MeshRenderer>(Mesh::Plane(60, 60, 4, 4), s.groundMaterial);

    s.boxMaterial = std::make_shared<Material>("Box", Vec4{0.8f, 0.2f, 0.15f, 1});
    s.boxMaterial->specular = 0;
    SceneObject& box = scene.CreateObject("Box");
    box.transform().SetPosition({0, 0.5f, 0});
    s.box = &box.AddComponent<MeshRenderer>(Mesh::Box(), s.boxMaterial);
    return s;
}

} // namespace nagar::testing
