// The weight follows the distance measured in the previous IK pass; the IK pass applies it
// while the character faces the fire's side of the world and measures again.

#include "HandIK.h"

#include "engine/anim/Animator.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "game/core/Tags.h"

#include <algorithm>

namespace nagar {

void HandIK::Start() {
    if (!anim) anim = GetComponent<Animator>();
    if (!leftHandBonePos && anim) leftHandBonePos = anim->GetBoneTransform(HumanBodyBones::LeftShoulder);
    SceneObject* fire = scene().FindWithTag(tags::Fire);
    target = fire ? &fire->transform() : nullptr;
    // Measured now, so the first frame does not reach for a fire across the map.
    if (target && leftHandBonePos)
        leftHitDist = Vec3::Distance(leftHandBonePos->position(), target->position());
}

void HandIK::Tick() {
    const float step = kRate * time().delta;
    // No fire (none in the scene, or it went out) counts as far away: the hand comes down.
    if (!target || leftHitDist > kReach)
        leftHandWeight -= step;
    else if (leftHitDist < kReach)
        leftHandWeight += step;
    leftHandWeight = std::clamp(leftHandWeight, 0.0f, kMaxWeight);
}

void HandIK::OnAnimatorIK(int) {
    if (!target || !anim) return;
    // World yaw, as the character's own heading: it reaches only while facing +Z's half.
    const float yaw = transform().eulerAngles().y;
    if (yaw < 90.0f || yaw > 270.0f) {
        anim->SetIKPositionWeight(AvatarIKGoal::LeftHand, leftHandWeight);
        anim->SetIKPosition(AvatarIKGoal::LeftHand, target->position());
    }
    if (leftHandBonePos) leftHitDist = Vec3::Distance(leftHandBonePos->position(), target->position());
}

} // namespace nagar
