#pragma once
// Small companions of the player: the riding helmet shown while seated, and the outfit cycle.

#include "engine/scene/SceneObject.h"

#include <vector>

namespace nagar {

class PlayerControl;

// Shows `helemet` while the player sits in or on a vehicle.
class HelmetPlayer : public Component {
public:
    Ref<SceneObject> helemet;
    Ref<PlayerControl> player; // the PlayerControl on this object when empty

    void Start() override;
    void PhysicsStep() override;
};

// Cycles the character's outfits; only the current one is shown.
class Clothes : public Component {
public:
    std::vector<Ref<SceneObject>> objectsToChange;
    int currentIndex = 0;

    void Start() override;
    void Change();
};

} // namespace nagar
