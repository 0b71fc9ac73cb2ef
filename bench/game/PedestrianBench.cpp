// What pedestrians cost: the world scene's load split into the city, its navigation mesh and the
// rest; spawning one; and frames of 16, 64 and 256 wandering about a plaza around the player, with
// the crowd's own update measured apart from the frame.
#include "content/Content.h"
#include "content/fixtures/PhysicsFixtures.h"
#include "content/world/World.h"
#include "engine/nav/NavMesh.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "game/npc/RiduvoNPC.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace nagar {
namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_WorldLoadSplit(benchmark::State& state) {
    double city = 0, nav = 0, rest = 0;
    int runs = 0;
    for (auto _ : state) {
        Runtime rt(1);
        RegisterContent(rt);
        Scene& scene = rt.CreateScene("World");
        SceneBuild build;
        PlanWorld(build);
        for (const SceneBuild::Slice& slice : build.slices()) {
            const double t0 = Now();
            scene.BeginDeferredWake();
            slice.run(scene);
            scene.EndDeferredWake();
            const double spent = Now() - t0;
            if (slice.label.rfind("city", 0) == 0)
                city += spent;
            else if (slice.label.rfind("navigation", 0) == 0 || slice.label == "walkways")
                nav += spent;
            else
                rest += spent;
        }
        ++runs;
    }
    state.counters["city ms"] = city / runs * 1e3;
    state.counters["navigation ms"] = nav / runs * 1e3;
    state.counters["rest ms"] = rest / runs * 1e3;
    state.counters["total ms"] = (city + nav + rest) / runs * 1e3;
}
BENCHMARK(BM_WorldLoadSplit)->Unit(benchmark::kMillisecond)->Iterations(3);

// A pedestrian into a scene that holds a few: the first of each build made what the rest share.
void BM_SpawnPedestrian(benchmark::State& state) {
    Runtime rt(1);
    RegisterContent(rt);
    Scene& scene = rt.CreateScene("Bench");
    for (int i = 0; i < 8; ++i) scene.Spawn("Pedestrian", Vec3{float(i) * 2.0f, 0, 4}, Quat{});
    std::vector<SceneObject*> spawned;
    for (auto _ : state) {
        spawned.push_back(scene.Spawn("Pedestrian", Vec3{float(spawned.size()) * 2.0f, 0, 0}, Quat{}));
        if (spawned.size() == 8) {
            state.PauseTiming();
            for (SceneObject* s : spawned) scene.Destroy(*s);
            spawned.clear();
            rt.Step(1.0f / 60.0f);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_SpawnPedestrian)->Unit(benchmark::kMillisecond);

// `n` wanderers spread over a 120 m plaza, the player in the middle.
void BM_WanderingPedestrians(benchmark::State& state) {
    const int n = int(state.range(0));
    Runtime rt(1);
    RegisterContent(rt);
    Scene& scene = rt.CreateScene("Bench");
    MakeFlatGround(scene);
    NavMesh& nav = scene.Service<NavMesh>();
    nav.AddBox({0, -0.05f, 0}, {120, 0.1f, 120}, Quat::Identity(), true);
    for (int k = 0; k < 12; ++k) // kiosks to walk round
        nav.AddBox({float(k % 4) * 25 - 37, 1, float(k / 4) * 30 - 30}, {4, 2, 3}, Quat::Identity(), false);
    nav.Build();
    SceneObject* player = scene.Spawn("Player", Vec3{}, Quat{});
    nav.SetFocus(player);
    const int side = int(std::ceil(std::sqrt(float(n))));
    for (int i = 0; i < n; ++i) {
        const Vec3 at{float(i % side) * 100.0f / side - 50, 0, float(i / side) * 100.0f / side - 50};
        SceneObject* p = scene.Spawn("Pedestrian", at, Quat::Euler(0, float(i * 37 % 360), 0));
        p->GetComponent<RiduvoNPC>()->idleAround = true;
    }
    for (int i = 0; i < 300; ++i) rt.Step(1.0f / 60.0f); // everyone under way
    FrameProfile& profile = scene.profile();
    profile = {};
    profile.enabled = true;
    for (auto _ : state) rt.Step(1.0f / 60.0f);
    const double frames = double(std::max<uint64_t>(profile.frames, 1));
    double total = 0;
    for (double s : profile.seconds) total += s;
    state.counters["frame ms"] = total / frames * 1e3;
    state.counters["late ticks ms"] = profile.seconds[FrameProfile::LateTicks] / frames * 1e3;
    state.counters["animation ms"] = profile.seconds[FrameProfile::Animation] / frames * 1e3;
    state.counters["physics ms"] =
        (profile.seconds[FrameProfile::PhysicsWorld] + profile.seconds[FrameProfile::PhysicsComponents]) /
        frames * 1e3;
    // The crowd runs inside the animation slot at 20 Hz: its share of a 60 Hz frame.
    const int updates = 30;
    const double t0 = Now();
    for (int i = 0; i < updates; ++i) nav.UpdateCrowd(0.05f);
    state.counters["navigation ms"] = (Now() - t0) / updates / 3.0 * 1e3;
    state.counters["in crowd"] = nav.activeAgentCount();
}
BENCHMARK(BM_WanderingPedestrians)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace nagar
