// What a humanoid costs: spawning one (the first of its kind in a program, and every later one),
// and a frame of many walking in the world scene, split into the capsule mover, the animation and
// the rest of the frame.
#include "content/Content.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "game/core/Controls.h"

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

// N humanoids walking in the world scene: the player and N - 1 copies of it on open ground around
// its start, all obeying the same scripted walk, so each does what a walking player does (move,
// ground probe, animation, ragdoll bones following the pose). Counters are per frame, and the
// whole frame (city included) over the number of humanoids.
void BM_WalkingHumanoids(benchmark::State& state) {
    const int count = int(state.range(0));
    Runtime rt(1);
    Input& input = rt.AddService<Input>(&rt, GameControls());
    ScriptedInput& script = input.AddDevice<ScriptedInput>(input);
    RegisterContent(rt);
    rt.StartScene("World");
    Scene& scene = *rt.activeScene();
    SceneObject* player = scene.FindWithTag("Player");
    if (!player) {
        state.SkipWithError("no player in the world scene");
        return;
    }
    const Vec3 start = player->transform().position();
    const Quat facing = player->transform().rotation();
    PhysicsWorld& physics = scene.Service<PhysicsWorld>();
    // Open ground only: a ray from above that lands at street level, not on a roof or a prop.
    int placed = 1;
    for (int ring = 1; placed < count && ring < 40; ++ring)
        for (int i = -ring; i <= ring && placed < count; ++i)
            for (int j = -ring; j <= ring && placed < count; ++j) {
                if (std::max(std::abs(i), std::abs(j)) != ring) continue;
                Vec3 at = start + Vec3{float(i) * 2.5f, 0, float(j) * 2.5f};
                RaycastHit hit;
                if (!physics.Raycast(at + Vec3{0, 60, 0}, Vec3::Down(), &hit, 80.0f)) continue;
                if (std::fabs(hit.point.y - start.y) > 0.3f) continue;
                if (physics.CheckSphere(hit.point + Vec3{0, 1.0f, 0}, 0.8f)) continue;
                scene.Spawn("Player", hit.point, facing);
                ++placed;
            }
    std::vector<SceneObject*> walkers = scene.FindGameObjectsWithTag("Player");
    std::vector<std::pair<Vec3, Quat>> starts;
    for (SceneObject* w : walkers) starts.emplace_back(w->transform().position(), w->transform().rotation());
    script.Axis("Vertical", 1.0f);
    for (int i = 0; i < 30; ++i) rt.Step(1.0f / 60.0f);
    FrameProfile& profile = scene.profile();
    profile = {};
    profile.enabled = true;
    uint64_t frame = 0;
    for (auto _ : state) {
        // Every 4 s everyone goes back to the start, so the figures do not drift with the run's
        // length as more walkers reach a wall; on the way each walks forward, then turns.
        if (frame % 240 == 0) {
            state.PauseTiming();
            for (size_t i = 0; i < walkers.size(); ++i)
                walkers[i]->transform().SetPositionAndRotation(starts[i].first, starts[i].second);
            state.ResumeTiming();
        }
        if (frame % 120 == 0) script.Axis("Horizontal", frame % 240 ? 1.0f : 0.0f);
        ++frame;
        rt.Step(1.0f / 60.0f);
    }
    const double frames = double(std::max<uint64_t>(profile.frames, 1));
    double total = 0;
    for (int p = 0; p < FrameProfile::kPhases; ++p) total += profile.seconds[p];
    const double mover = profile.moverSeconds, animation = profile.seconds[FrameProfile::Animation];
    state.counters["humanoids"] = double(placed);
    state.counters["frame us"] = total / frames * 1e6;
    state.counters["mover us"] = mover / frames * 1e6;
    state.counters["animation us"] = animation / frames * 1e6;
    state.counters["rest us"] = (total - mover - animation) / frames * 1e6;
    state.counters["moves/frame"] = double(profile.moves) / frames;
    state.counters["us/humanoid"] = total / frames * 1e6 / placed;
}
BENCHMARK(BM_WalkingHumanoids)->Arg(1)->Arg(8)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace nagar
