// Cost of the scene runtime itself: ticking, waiting sequences, spawning and destroying.
#include "engine/scene/Runtime.h"

#include <benchmark/benchmark.h>

namespace nagar {
namespace {

struct Ticker : Component {
    float accumulated = 0.0f;
    void Tick() override { accumulated += time().delta; }
};

struct Sleeper : Component {
    Sequence Sleep() { co_await Wait(1e9); }
    void Start() override { StartSequence("Sleep", Sleep()); }
};

// One frame of a scene with N components ticking and N sequences waiting.
void BM_Frame(benchmark::State& state) {
    const int n = int(state.range(0));
    Runtime rt;
    Scene& scene = rt.CreateScene("Bench");
    for (int i = 0; i < n; ++i) {
        SceneObject& o = scene.CreateObject("o");
        o.AddComponent<Ticker>();
        o.AddComponent<Sleeper>();
    }
    scene.Step(1.0f / 60.0f); // Starts run once, outside the timing
    for (auto _ : state) scene.Step(1.0f / 60.0f);
    state.counters["components"] = double(2 * n);
    state.counters["sequences"] = double(scene.sequenceCount());
}
BENCHMARK(BM_Frame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Spawn and Destroy of a 30-object template, including the frame that frees it.
void BM_SpawnDestroy30(benchmark::State& state) {
    Runtime rt;
    rt.templates().Register("Thirty", [](SceneObject& root) {
        SceneObject* parent = &root;
        for (int i = 0; i < 29; ++i) {
            SceneObject& child = parent->AddChild("part" + std::to_string(i));
            child.AddComponent<Ticker>();
            if (i % 5 == 4) parent = &child; // a few levels deep, like a character rig
        }
    });
    Scene& scene = rt.CreateScene("Bench");
    for (auto _ : state) {
        SceneObject* o = scene.Spawn("Thirty", {1, 2, 3}, Quat::Identity());
        scene.Destroy(*o);
        scene.Step(1.0f / 60.0f);
    }
}
BENCHMARK(BM_SpawnDestroy30)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace nagar
