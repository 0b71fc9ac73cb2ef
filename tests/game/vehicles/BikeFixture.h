#pragma once
// A built street bike upright on flat ground with the game's controls fed by a scripted device,
// and optionally the settings store in a fresh folder.

#include "content/fixtures/PhysicsFixtures.h"
#include "content/vehicles/Bikes.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/platform/Settings.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "game/core/Controls.h"
#include "game/vehicles/BikeControl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace nagar::testing {

// A settings folder of its own for each use, removed afterwards.
class BikeSettingsDir {
public:
    BikeSettingsDir() {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("nagar-bike-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
    }
    ~BikeSettingsDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct BikeWorld {
    // Set before the bike starts: the value of "useSteerArrows" in the store, or no store at all.
    struct Options {
        const char* kind = biketemplates::BikeStreet;
        bool withSettings = false;
        std::optional<int> useSteerArrows;
        float settle = 1.0f;
    };

    BikeSettingsDir settingsDir;
    Runtime rt;
    Input& input = rt.AddService<Input>(&rt, GameControls());
    ScriptedInput& script = input.AddDevice<ScriptedInput>(input);
    Scene& scene;
    SceneObject* root = nullptr;
    BikeControl* bike = nullptr;

    BikeWorld() : BikeWorld(Options{}) {}
    explicit BikeWorld(const Options& o) : scene(Prepare(o)) {
        MakeFlatGround(scene, 2000.0f);
        root = &scene.CreateObject(o.kind);
        bike = BuildBike(*root, *FindBikeKind(o.kind));
        Seconds(o.settle); // settle on the springs
    }
    BikeWorld(const BikeWorld&) = delete;
    BikeWorld& operator=(const BikeWorld&) = delete;

    RigidBody& body() const { return *root->GetComponent<RigidBody>(); }
    WheelCollider& wheel(size_t i) const { return *bike->Wheel(i); }
    float ForwardSpeedKmh() const { return Vec3::Dot(body().velocity(), root->transform().forward()) * 3.6f; }

    void Frames(int frames, float dt = 0.02f) {
        for (int i = 0; i < frames; ++i) scene.Step(dt);
    }
    void Seconds(float seconds, float dt = 0.02f) { Frames(int(seconds / dt + 0.5f), dt); }

private:
    Scene& Prepare(const Options& o) {
        if (o.withSettings) {
            Settings& settings = rt.AddService<Settings>(settingsDir.path());
            if (o.useSteerArrows) settings.store.SetInt("useSteerArrows", *o.useSteerArrows);
        }
        return rt.CreateScene("BikeFixture");
    }
};

} // namespace nagar::testing
