#pragma once
// The scene's animation service: evaluates every enabled animator, then every clip player, in the
// frame's animation slot, in the order they woke.

#include "engine/scene/FrameSystem.h"
#include "engine/scene/Ref.h"

#include <vector>

namespace nagar {

class Animator;
class ClipPlayer;
class Scene;

class AnimationSystem : public FrameSystem {
public:
    explicit AnimationSystem(Scene&) {}
    void Animate(float delta) override;

    void Add(Animator& animator);
    void Add(ClipPlayer& player);
    size_t animatorCount() const { return animators_.size(); }

private:
    std::vector<Ref<Animator>> animators_;
    std::vector<Ref<ClipPlayer>> players_;
};

} // namespace nagar
