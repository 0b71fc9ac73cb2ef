#pragma once
// Holds a ragdoll's stiffness settings. Pedestrians and officers write `spring` as they fall and
// recover; the colliders under it are gathered at start-up for them.

#include "engine/physics/RigidBody.h"
#include "engine/scene/Ref.h"

#include <vector>

namespace nagar {

class RagdollStability : public Component {
public:
    float spring = 1000.0f;
    Ref<RigidBody> targetBody;
    std::vector<Ref<RigidBody>> bodyParts;
    std::vector<Ref<Collider>> colliders;
    bool overrideRig = true;
    RigidbodyInterpolation interpolation = RigidbodyInterpolation::Interpolate;
    bool isKinematic = false;
    bool isTrigger = false;

    void Start() override;
};

} // namespace nagar
