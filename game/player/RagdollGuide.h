#pragma once
// Drives a ragdoll's parts from a second, animated skeleton: every frame each joint is locked
// tight and its part takes the local rotation of the matching target part.

#include "engine/base/Quat.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

#include <vector>

namespace nagar {

class CharacterJoint;
class Transform;

class RagdollGuide : public Component {
public:
    float spring = 5000.0f; // written by the characters that use it; the guide itself holds rigidly
    std::vector<Ref<CharacterJoint>> playerParts;
    std::vector<Ref<Transform>> targetParts; // same order as playerParts
    std::vector<Quat> startRots;             // target parts' local rotations at start-up

    void Start() override;
    void Tick() override;
};

} // namespace nagar
