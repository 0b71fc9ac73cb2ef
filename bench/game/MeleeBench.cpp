// What the player's fists cost a physics step with 50 pedestrians within 10 m: the search that
// picks an opponent when the punch button is pressed, and a step of the combat stage mid-swing
// (stance, the pull toward the opponent, the hit ray).
#include "content/Content.h"
#include "content/fixtures/PhysicsFixtures.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/nav/NavMesh.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "game/core/Controls.h"
#include "game/npc/RiduvoNPC.h"
#include "game/player/PlayerControl.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace nagar {
namespace {

struct Crowd {
    Runtime rt{1};
    Input& input = rt.AddService<Input>(&rt, GameControls());
    ScriptedInput& script = input.AddDevice<ScriptedInput>(input);
    Scene& scene = rt.CreateScene("Bench");
    PlayerControl* player = nullptr;

    Crowd() {
        RegisterContent(rt);
        MakeFlatGround(scene);
        NavMesh& nav = scene.Service<NavMesh>();
        nav.AddBox({0, -0.05f, 0}, {60, 0.1f, 60}, Quat::Identity(), true);
        nav.Build();
        player = scene.Spawn("Player", Vec3{}, Quat{})->GetComponent<PlayerControl>();
        // Fifty in rings from 2 to 10 m; the nearest one straight ahead.
        for (int i = 0; i < 50; ++i) {
            const float r = 2.5f + 7.5f * float(i) / 49.0f, a = float(i) * 2.4f;
            scene.Spawn("Pedestrian", {r * std::sin(a), 0, r * std::cos(a)}, Quat::Euler(0, 180, 0));
        }
        for (int i = 0; i < 30; ++i) rt.Step(1.0f / 50.0f);
    }
};

void BM_MeleeSearch(benchmark::State& state) {
    Crowd c;
    for (auto _ : state) {
        c.player->GetNearByNPCs();
        benchmark::DoNotOptimize(c.player->targetToFight.Get());
    }
    state.counters["found"] = bool(c.player->targetToFight);
}
BENCHMARK(BM_MeleeSearch)->Unit(benchmark::kMicrosecond);

void BM_MeleeStepMidSwing(benchmark::State& state) {
    Crowd c;
    c.script.Press(controls::Fire);
    // Into the swing far enough for the stance's layer to weigh in, not yet near the blow.
    for (int i = 0; i < 5; ++i) c.rt.Step(1.0f / 50.0f);
    for (auto _ : state) c.player->Combat();
    state.counters["punching"] = c.player->isPunching;
    state.counters["target"] = bool(c.player->targetToFight);
    state.counters["actionWeight"] = c.player->actionWeight;
}
BENCHMARK(BM_MeleeStepMidSwing)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace nagar
