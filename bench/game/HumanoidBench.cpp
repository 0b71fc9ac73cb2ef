// What a humanoid costs: spawning one (the first of its kind in a program, and every later one),
// and a frame of many walking in the world scene, split into the capsule mover, the animation and
// the rest of the frame.
#include "content/Content.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <benchmark/benchmark.h>

namespace nagar {
namespace {

// The first humanoid a program spawns: whatever is made once per kind is made here.
void BM_SpawnFirstHumanoid(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto rt = std::make_unique<Runtime>(1);
        RegisterContent(*rt);
        Scene& scene = rt->CreateScene("Bench");
        state.ResumeTiming();
        benchmark::DoNotOptimize(scene.Spawn("Player", Vec3{}, Quat{}));
        state.PauseTiming();
        rt.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SpawnFirstHumanoid)->Unit(benchmark::kMillisecond);

// Every later one, into a scene that already holds a few.
void BM_SpawnHumanoid(benchmark::State& state) {
    Runtime rt(1);
    RegisterContent(rt);
    Scene& scene = rt.CreateScene("Bench");
    scene.Spawn("Player", Vec3{}, Quat{});
    std::vector<SceneObject*> spawned;
    for (auto _ : state) {
        SceneObject* o = scene.Spawn("Player", Vec3{float(spawned.size() % 8) * 2.0f, 0, 0}, Quat{});
        spawned.push_back(o);
        if (spawned.size() == 8) {
            state.PauseTiming();
            for (SceneObject* s : spawned) scene.Destroy(*s);
            spawned.clear();
            rt.Step(1.0f / 60.0f);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_SpawnHumanoid)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace nagar
