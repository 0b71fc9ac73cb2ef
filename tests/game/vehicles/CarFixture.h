/*
 * Builds a runtime, a flat ground and one sedan, then steps the scene for a simulated second so
 * that tests start from a car at rest on its springs. Control input goes through the scripted
 * device into the input service, and the car takes it up as the scene steps. The accessors read
 * the first car built.
 */
#pragma once
// A built sedan on flat ground with the game's controls fed by a scripted device.

#include "content/fixtures/PhysicsFixtures.h"
#include "content/vehicles/Cars.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "game/core/Controls.h"
#include "game/vehicles/CarControl.h"

#include <gtest/gtest.h>

#include <string>

namespace nagar::testing {

struct CarWorld {
    // Declared first because the initialisers of input, script and scene below use it, in that
    // order.
    Runtime rt;
    Input& input = rt.AddService<Input>(&rt, GameControls());
    ScriptedInput& script = input.AddDevice<ScriptedInput>(input);
    Scene& scene;
    SceneObject* root = nullptr;
    CarControl* car = nullptr;

    explicit CarWorld(const std::string& sceneName = "CarFixture") : scene(rt.CreateScene(sceneName)) {
        MakeFlatGround(scene, 2000.0f);
        car = AddCar(cartemplates::CarSedan, {0, 0, 0});
        Seconds(1.0f); // settle on the springs
    }
    CarWorld(const CarWorld&) = delete;
    CarWorld& operator=(const CarWorld&) = delete;

    CarControl* AddCar(const char* kind, const Vec3& at) {
        SceneObject& r = scene.CreateObject(kind);
        r.transform().SetPosition(at);
        // The first car becomes the root; a later AddCar changes neither root nor car.
        if (!root) root = &r;
        return BuildCar(r, *FindCarKind(kind));
    }
    RigidBody& body() const { return *root->GetComponent<RigidBody>(); }
    WheelCollider& wheel(size_t i) const { return *car->Wheel(i); }
    float ForwardSpeedKmh() const { return Vec3::Dot(body().velocity(), root->transform().forward()) * 3.6f; }

    void Frames(int frames, float dt = 0.02f) {
        for (int i = 0; i < frames; ++i) scene.Step(dt);
    }
    // Adding 0.5 rounds to the nearest frame: 1.0 / 0.02 gives 50, even if the division lands just
    // under.
    void Seconds(float seconds, float dt = 0.02f) { Frames(int(seconds / dt + 0.5f), dt); }
};

} // namespace nagar::testing
