// One headless frame of the world scene with the player walking, split by part of the frame,
// and the world scene's build time.
#include "content/Content.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/scene/Runtime.h"
#include "game/core/Controls.h"

#include <benchmark/benchmark.h>

namespace nagar {
namespace {

void BM_WorldBuild(benchmark::State& state) {
    for (auto _ : state) {
        Runtime rt(1);
        RegisterContent(rt);
        rt.StartScene("World");
        benchmark::DoNotOptimize(rt.activeScene()->objectCount());
    }
}
BENCHMARK(BM_WorldBuild)->Unit(benchmark::kMillisecond);

void BM_WorldFrameWalking(benchmark::State& state) {
    Runtime rt(1);
    Input& input = rt.AddService<Input>(&rt, GameControls());
    ScriptedInput& script = input.AddDevice<ScriptedInput>(input);
    RegisterContent(rt);
    rt.StartScene("World");
    script.Axis("Vertical", 1.0f);
    for (int i = 0; i < 60; ++i) rt.Step(1.0f / 60.0f);
    Scene& scene = *rt.activeScene();
    FrameProfile& profile = scene.profile();
    profile = {};
    profile.enabled = true;
    for (auto _ : state) {
        // Walk a square so the player never ends up pressed against one wall.
        if (profile.frames % 240 == 0) script.Axis("Horizontal", profile.frames % 480 ? 1.0f : 0.0f);
        rt.Step(1.0f / 60.0f);
    }
    const double frames = double(std::max<uint64_t>(profile.frames, 1));
    for (int p = 0; p < FrameProfile::kPhases; ++p)
        state.counters[std::string(FrameProfile::kNames[p]) + " us"] = profile.seconds[p] / frames * 1e6;
    state.counters["objects"] = double(scene.objectCount());
}
BENCHMARK(BM_WorldFrameWalking)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace nagar
