#pragma once
// The humanoid's clip library, authored as keyframe tables over the T pose (see Humanoid.h).
// Positive X turns a leg or a lowered arm backward; arms are lowered by Z (+ left, − right).

#include "Humanoid.h"
#include "engine/anim/AnimationClip.h"

#include <memory>

namespace nagar {

struct HumanoidClips {
    std::shared_ptr<const AnimationClip> idle; // 3 s breathing loop, arms relaxed
    std::shared_ptr<const AnimationClip> walk; // 1 s gait cycle (two steps), root motion 1.2 m
};

// Hips heights in the clips follow the body, so the feet stay on the ground for any build.
HumanoidClips MakeHumanoidClips(const HumanoidBody& body = {});

} // namespace nagar
