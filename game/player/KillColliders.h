#pragma once
// Switches the colliders under its object on or off at start-up (a template whose child shapes
// must start quiet). A capsule mover's object keeps its colliders on: the character stands on it.

#include "engine/scene/Component.h"

#include <vector>

namespace nagar {

class KillColliders : public Component {
public:
    std::vector<Ref<Collider>> colliders; // found at start-up
    bool enable = true;

    void Start() override;
};

} // namespace nagar
