// Animator evaluation cost for crowds of humanoids on an eleven-layer controller shaped like the
// player's (base walk blend, masked upper-body layers, one IK layer).
#include "content/characters/Humanoid.h"
#include "content/characters/HumanoidClips.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <benchmark/benchmark.h>

namespace nagar {
namespace {

std::shared_ptr<const AnimatorController> ElevenLayers() {
    HumanoidClips clips = MakeHumanoidClips();
    AnimatorController c;
    c.parameters = {{"moveX"}, {"moveY"}};
    for (int l = 0; l < 11; ++l) {
        AnimatorLayer layer;
        layer.name = "Layer" + std::to_string(l);
        layer.defaultWeight = 0.5f;
        // Layers 1, 3, 5, 7 and 9 get the mask; layer 0 and the other even ones have none.
        if (l > 0 && l % 2 == 1) layer.mask = {"mixamorig:Spine1"};
        layer.ikPass = l == 0;
        // Layer 3 gets the states "S3a" and "S3b". The transitions below refer to states by these
        // strings, so both places must build them alike.
        std::string n = "S" + std::to_string(l);
        layer.states = {
            {n + "a",
             Motion::Blend2D("moveX", "moveY",
                             {{clips.idle, 0, {0, 0}}, {clips.walk, 0, {0, 1}}, {clips.walk, 0, {1, 0}}})},
            {n + "b", Motion::Of(clips.idle)}};
        // The pair leads from a to b and back again, so neither state is a dead end.
        layer.transitions = {{n + "a", n + "b", {}, true, 0.9f, 0.2f},
                             {n + "b", n + "a", {}, true, 0.9f, 0.2f}};
        c.layers.push_back(layer);
    }
    return MakeController(c);
}

void AnimatorEvaluation(benchmark::State& state) {
    Runtime runtime;
    Scene& scene = runtime.CreateScene("Bench");
    // One controller is built up front and shared by the whole crowd.
    auto controller = ElevenLayers();
    for (int i = 0; i < state.range(0); ++i) {
        SceneObject& root = scene.CreateObject("Humanoid");
        BuildHumanoidSkeleton(root);
        auto& animator = root.AddComponent<Animator>(controller);
        // The point (0.3, 0.6) lies inside the triangle of the blend's three positions and on none
        // of its corners, so the pose is a real mix and not a single clip.
        animator.SetFloat("moveX", 0.3f);
        animator.SetFloat("moveY", 0.6f);
    }
    AnimationSystem& system = scene.Service<AnimationSystem>();
    // Only this loop is timed, which leaves skeleton building out of the figure; it calls the
    // animation system directly, without a whole runtime step.
    for (auto _ : state) system.Animate(1.0f / 60.0f);
    // An item is one character animated once: 100 iterations with 50 characters count as 5000,
    // which makes the rates of different crowd sizes comparable.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(AnimatorEvaluation)->Arg(1)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace nagar
