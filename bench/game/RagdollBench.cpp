// What ragdolls cost per physics step while they tumble, with the fast-body sweeps that keep a
// long fall out of the floor (the default) and without them, so the sweeps' share shows.
#include "content/characters/HumanoidModel.h"
#include "content/characters/PlayerAnimations.h"
#include "content/fixtures/PhysicsFixtures.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "game/player/RagdollHelper.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace nagar {
namespace {

constexpr float kDt = 0.02f;
constexpr int kSteps = 100; // two seconds of a tumble, from the throw to the ground

// Eight humanoids thrown along the ground at a run, a few metres up. Arg 0: sweeps off.
void BM_RagdollTumble(benchmark::State& state) {
    const bool sweeps = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto rt = std::make_unique<Runtime>(1);
        Scene& scene = rt->CreateScene("Bench");
        MakeFlatGround(scene);
        std::vector<BuiltHumanoid> bodies;
        for (int i = 0; i < 8; ++i) {
            SceneObject& root = scene.CreateObject("Doll");
            root.transform().SetPosition({float(i) * 3.0f, 3.0f, 0});
            bodies.push_back(BuildHumanoid(root, {}, MakePlayerController()));
            root.AddComponent<RagdollHelper>();
        }
        scene.Step(kDt);
        for (BuiltHumanoid& b : bodies) {
            b.root->GetComponent<RagdollHelper>()->SetRagdolled(true);
            for (const Ref<RigidBody>& part : b.bodyParts) {
                if (!sweeps) part->SetContinuousCollision(0, 0);
                part->SetVelocity({0, 2, 8});
            }
        }
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i) scene.Step(kDt);
        state.PauseTiming();
        bodies.clear();
        rt.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_RagdollTumble)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace nagar
