// A headless frame of the world scene while the player stands still, and while it holds the
// assault rifle's trigger for ten seconds of play aimed down the street; with the effect
// objects still alive at the end (shells, impact bursts, holes).
#include "content/Content.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/Decal.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/Runtime.h"
#include "game/cameras/SmoothFollowClip.h"
#include "game/core/Controls.h"
#include "game/core/Tags.h"
#include "game/weapons/PlayerGun.h"

#include <benchmark/benchmark.h>

namespace nagar {
namespace {

constexpr int kTenSeconds = 600; // frames at 60 a second

void WorldFrame(benchmark::State& state, bool firing) {
    Runtime rt(1);
    Input& input = rt.AddService<Input>(&rt, GameControls());
    ScriptedInput& script = input.AddDevice<ScriptedInput>(input);
    RegisterContent(rt);
    rt.StartScene("World");
    Scene& scene = *rt.activeScene();
    SceneObject* player = scene.FindWithTag(tags::Player);
    PlayerGun* gun = player ? player->GetComponent<PlayerGun>() : nullptr;
    if (!gun) {
        state.SkipWithError("the world has no player with a gun");
        return;
    }
    rt.Step(1.0f / 60.0f); // the gun's start-up picks the fists
    if (firing) {
        gun->SwitchWeapon(PlayerGun::kAssaultRifle);
        script.Press(controls::Aim);
    }
    for (int i = 0; i < 60; ++i) rt.Step(1.0f / 60.0f);
    if (firing && !gun->smoothFollowClip->aiming) {
        state.SkipWithError("the player is not aiming");
        return;
    }
    if (firing) script.Hold(controls::Fire);
    rt.events().SetEnabled(true);
    int shots = 0;
    for (auto _ : state) {
        rt.Step(1.0f / 60.0f);
        for (const GameEvent& e : rt.events().Take()) shots += e.kind == "shot";
    }
    int shells = 0;
    for (SceneObject* root : scene.RootObjects()) shells += root->spawnedFrom() == "BulletShell";
    state.counters["shells"] = shells;
    state.counters["shots"] = double(firing ? shots : 0);
    state.counters["impact bursts"] = double(scene.FindObjectsOfType<ParticleSystem>().size());
    state.counters["holes"] = double(scene.FindObjectsOfType<Decal>().size());
    state.counters["objects"] = double(scene.objectCount());
}

void BM_WorldFrameIdle(benchmark::State& state) { WorldFrame(state, false); }
void BM_WorldFrameRifleFiring(benchmark::State& state) { WorldFrame(state, true); }
BENCHMARK(BM_WorldFrameIdle)->Unit(benchmark::kMillisecond)->Iterations(kTenSeconds);
BENCHMARK(BM_WorldFrameRifleFiring)->Unit(benchmark::kMillisecond)->Iterations(kTenSeconds);

} // namespace
} // namespace nagar
