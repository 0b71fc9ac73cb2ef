// What a ridden motorbike's own components cost: a street bike under full throttle with its drive
// model, engine sound layers, needles and exhaust, against the same body on its two wheels with
// nothing but a fixed motor torque (its roll held, since nothing else keeps it up). Both scenes
// step one 60 fps frame per iteration; the counters give each frame's time and their ratio.
#include "content/fixtures/PhysicsFixtures.h"
#include "content/vehicles/Bikes.h"
#include "engine/audio/AudioSource.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "game/core/Controls.h"
#include "game/vehicles/BikeControl.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace nagar {
namespace {

struct BikeScene {
    Runtime rt{1};
    Input& input = rt.AddService<Input>(&rt, GameControls());
    ScriptedInput& script = input.AddDevice<ScriptedInput>(input);
    Scene& scene = rt.CreateScene("BikeBench");
    BikeControl* bike = nullptr;

    // Back to the start of the ground, speed kept, before it runs off the far edge.
    void Rewind() const {
        Transform& t = bike->transform();
        if (std::fabs(t.position().z) > 1000.0f) t.SetPosition({0, t.position().y, 0});
    }

    explicit BikeScene(bool bare) {
        MakeFlatGround(scene, 4000.0f);
        SceneObject& root = scene.CreateObject("BikeStreet");
        bike = BuildBike(root, *FindBikeKind(biketemplates::BikeStreet));
        if (bare) {
            for (AudioSource* s : root.GetComponentsInChildren<AudioSource>(true)) s->enabled = false;
            for (ParticleSystem* p : root.GetComponentsInChildren<ParticleSystem>(true)) p->enabled = false;
            bike->enabled = false;
            RigidBody& body = *root.GetComponent<RigidBody>();
            body.SetConstraints(kFreezeRotationZ);
            bike->Wheel(1)->motorTorque = 400.0f;
        } else {
            bike->controlable = true;
            bike->hasRider = true;
            script.Hold(controls::Gas);
        }
        for (int i = 0; i < 60; ++i) rt.Step(1.0f / 60.0f);
    }
};

void BM_ThrottleBikeAgainstBareTwoWheelBody(benchmark::State& state) {
    BikeScene ridden(false), bare(true);
    using Clock = std::chrono::steady_clock;
    Clock::duration riddenTime{}, bareTime{};
    int64_t frames = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ridden.rt.Step(1.0f / 60.0f);
        auto t1 = Clock::now();
        bare.rt.Step(1.0f / 60.0f);
        auto t2 = Clock::now();
        riddenTime += t1 - t0;
        bareTime += t2 - t1;
        ++frames;
        if (frames % 600 == 0) {
            state.PauseTiming();
            ridden.Rewind();
            bare.Rewind();
            state.ResumeTiming();
        }
    }
    const double riddenUs = std::chrono::duration<double, std::micro>(riddenTime).count() / double(frames);
    const double bareUs = std::chrono::duration<double, std::micro>(bareTime).count() / double(frames);
    state.counters["ridden_us"] = riddenUs;
    state.counters["bare_us"] = bareUs;
    state.counters["ratio"] = bareUs > 0 ? riddenUs / bareUs : 0.0;
}
BENCHMARK(BM_ThrottleBikeAgainstBareTwoWheelBody)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace nagar
