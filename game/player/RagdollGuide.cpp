/*
 * Poses a ragdoll by index: Start snapshots the targets' rotations, and Tick squeezes the joint
 * limits to almost nothing before copying each target's current local rotation to its partner.
 */
#include "RagdollGuide.h"

#include "engine/physics/Joints.h"
#include "engine/scene/Transform.h"

#include <algorithm>

namespace nagar {

void RagdollGuide::Start() {
    startRots.clear();
    // A missing target stores identity, so startRots keeps the same indices as targetParts.
    for (const Ref<Transform>& t : targetParts)
        startRots.push_back(t ? t->localRotation() : Quat::Identity());
}

void RagdollGuide::Tick() {
    for (const Ref<CharacterJoint>& j : playerParts) {
        if (!j) continue;
        j->lowTwistLimit.limit = 1;
        j->highTwistLimit.limit = 0;
        j->swing1Limit.limit = 0;
        j->swing2Limit.limit = 0;
    }
    // Lists of different lengths pair up as far as the shorter goes.
    const size_t pairs = std::min(playerParts.size(), targetParts.size());
    for (size_t i = 0; i < pairs; ++i)
        if (playerParts[i] && targetParts[i])
            playerParts[i]->transform().SetLocalRotation(targetParts[i]->localRotation());
}

} // namespace nagar
