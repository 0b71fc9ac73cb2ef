// Driving: one headless world frame with the player at the wheel of the parked car, split by
// part of the frame; and a frame of one driven car with all its parts against the bare test
// car on the same flat ground (the ratio is what the drive model, doors, panes and boarding
// add to four wheels on a box).
#include "content/Content.h"
#include "content/fixtures/PhysicsFixtures.h"
#include "content/vehicles/Cars.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "game/core/Controls.h"
#include "game/vehicles/CarControl.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace nagar {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

void BM_WorldFrameDriving(benchmark::State& state) {
    Runtime rt(1);
    Input& input = rt.AddService<Input>(&rt, GameControls());
    ScriptedInput& script = input.AddDevice<ScriptedInput>(input);
    RegisterContent(rt);
    rt.StartScene("World");
    // Walk to the car, get in, and hold the throttle with a little steer.
    script.Axis("Vertical", 1.0f);
    for (int i = 0; i < 180; ++i) rt.Step(kFrame);
    script.Axis("Vertical", 0.0f);
    script.Press(controls::Enter);
    for (int i = 0; i < 240; ++i) rt.Step(kFrame);
    script.Hold(controls::Gas);
    for (int i = 0; i < 60; ++i) rt.Step(kFrame);
    Scene& scene = *rt.activeScene();
    FrameProfile& profile = scene.profile();
    profile = {};
    profile.enabled = true;
    for (auto _ : state) {
        // Weave so the car stays on the street for a long run.
        if (profile.frames % 120 == 0) script.Axis("Horizontal", profile.frames % 240 ? 0.3f : -0.3f);
        rt.Step(kFrame);
    }
    const double frames = double(std::max<uint64_t>(profile.frames, 1));
    for (int p = 0; p < FrameProfile::kPhases; ++p)
        state.counters[std::string(FrameProfile::kNames[p]) + " us"] = profile.seconds[p] / frames * 1e6;
    CarControl* car = scene.FindObjectOfType<CarControl>();
    state.counters["driving"] = car && car->controlable ? 1 : 0;
}
BENCHMARK(BM_WorldFrameDriving)->Unit(benchmark::kMicrosecond);

// Microseconds per frame of `frames` frames after a settle.
template <class Setup> double FrameCost(Setup setup, int frames) {
    Runtime rt(1);
    Input& input = rt.AddService<Input>(&rt, GameControls());
    ScriptedInput& script = input.AddDevice<ScriptedInput>(input);
    Scene& scene = rt.CreateScene("Cars");
    MakeFlatGround(scene, 4000);
    setup(scene, script);
    for (int i = 0; i < 60; ++i) scene.Step(kFrame);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) scene.Step(kFrame);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(end - start).count() / frames;
}

void BM_DrivenCarAgainstTestCar(benchmark::State& state) {
    double built = 0, bare = 0;
    for (auto _ : state) {
        built = FrameCost(
            [](Scene& s, ScriptedInput& script) {
                SceneObject& root = s.CreateObject("Sedan");
                CarControl* car = BuildCar(root, *FindCarKind(cartemplates::CarSedan));
                car->controlable = true;
                script.Hold(controls::Gas);
            },
            600);
        bare = FrameCost(
            [](Scene& s, ScriptedInput&) { MakeTestCar(s, {0, 0, 0}).Drive(400, 0, 0); }, 600);
    }
    state.counters["driven car us"] = built;
    state.counters["test car us"] = bare;
    state.counters["ratio"] = bare > 0 ? built / bare : 0;
}
BENCHMARK(BM_DrivenCarAgainstTestCar)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace nagar
