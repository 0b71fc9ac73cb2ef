// What a ridden motorbike's own components cost: a street bike under full throttle with its drive
// model, its riding component holding a rider, engine sound layers, needles and exhaust, against
// the same body on its two wheels with nothing but a fixed motor torque (its roll held, since
// nothing else keeps it up). Both scenes step one 60 fps frame per iteration; the counters give
// each frame's time and their ratio. And one headless world frame with the player riding the
// street bike by the start, split by part of the frame.
#include "content/Content.h"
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
#include "game/player/PlayerControl.h"
#include "game/core/Tags.h"
#include "game/vehicles/BikeControl.h"
#include "game/vehicles/RidingBike.h"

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
        RidingBike& riding = *root.GetComponent<RidingBike>();
        if (bare) {
            riding.enabled = false;
            for (AudioSource* s : root.GetComponentsInChildren<AudioSource>(true)) s->enabled = false;
            for (ParticleSystem* p : root.GetComponentsInChildren<ParticleSystem>(true)) p->enabled = false;
            bike->enabled = false;
            RigidBody& body = *root.GetComponent<RigidBody>();
            body.SetConstraints(kFreezeRotationZ);
            bike->Wheel(1)->motorTorque = 400.0f;
        } else {
            // A rider sitting on the saddle: the riding component's per-frame work with no body
            // of a character to animate (that is the player's cost, not the bike's).
            SceneObject& rider = root.AddChild("Rider");
            rider.transform().SetPosition(riding.sitPos->position());
            PlayerControl& player = rider.AddComponent<PlayerControl>();
            player.enabled = false;
            player.controlable = false;
            player.handsOnHandle = true;
            riding.playerControl = Ref<PlayerControl>(player);
            riding.onTheBike = true;
            riding.ridingWeight = 1.0f;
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

void BM_WorldFrameRiding(benchmark::State& state) {
    constexpr float kFrame = 1.0f / 60.0f;
    Runtime rt(1);
    Input& input = rt.AddService<Input>(&rt, GameControls());
    ScriptedInput& script = input.AddDevice<ScriptedInput>(input);
    RegisterContent(rt);
    rt.StartScene("World");
    Scene& scene = *rt.activeScene();
    for (int i = 0; i < 30; ++i) rt.Step(kFrame);
    // Beside the street bike on its left, facing it; on, then off down the street.
    SceneObject* bikeRoot = scene.Find(biketemplates::BikeStreet);
    SceneObject* playerRoot = scene.FindWithTag(tags::Player);
    if (!bikeRoot || !playerRoot) {
        state.SkipWithError("no bike or no player in the world");
        return;
    }
    PlayerControl& player = *playerRoot->GetComponent<PlayerControl>();
    const Transform& t = bikeRoot->transform();
    Vec3 left = t.right() * -1.5f;
    left.y = 0;
    player.transform().SetPositionAndRotation(t.position() + left + Vec3{0, 0.15f, 0},
                                              Quat::LookRotation(left * -1.0f));
    player.slideX = player.transform().eulerAngles().y;
    for (int i = 0; i < 30; ++i) rt.Step(kFrame);
    script.Press(controls::Enter);
    for (int i = 0; i < 150; ++i) rt.Step(kFrame);
    script.Hold(controls::Gas);
    for (int i = 0; i < 60; ++i) rt.Step(kFrame);
    RidingBike* riding = bikeRoot->GetComponent<RidingBike>();
    BikeControl* bike = bikeRoot->GetComponent<BikeControl>();
    FrameProfile& profile = scene.profile();
    profile = {};
    profile.enabled = true;
    for (auto _ : state) {
        // A gentle weave, and off the throttle now and then, so the bike stays on the street.
        const uint64_t f = profile.frames;
        if (f % 90 == 0) script.Axis("Horizontal", f % 180 ? 0.15f : -0.15f);
        if (f % 600 == 300) script.Release(controls::Gas);
        if (f % 600 == 0) script.Hold(controls::Gas);
        rt.Step(kFrame);
    }
    const double frames = double(std::max<uint64_t>(profile.frames, 1));
    for (int p = 0; p < FrameProfile::kPhases; ++p)
        state.counters[std::string(FrameProfile::kNames[p]) + " us"] = profile.seconds[p] / frames * 1e6;
    state.counters["riding"] = riding && riding->onTheBike && bike && bike->controlable ? 1 : 0;
}
BENCHMARK(BM_WorldFrameRiding)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace nagar
