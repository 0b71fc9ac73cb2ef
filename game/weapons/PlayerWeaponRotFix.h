#pragma once
// On the weapon holder in the player's hand: while the player is down or not in control, the
// holder and everything under it keep the local rotations they started with, so a tumbling
// body does not twist the gun out of the hand. The first-person camera riding along is left
// to its own pose.

#include "engine/scene/SceneObject.h"

#include <vector>

namespace nagar {

class PlayerControl;

class PlayerWeaponRotFix : public Component {
public:
    static constexpr const char* kLeftAlone = "FPSCamera";

    Ref<PlayerControl> player;
    std::vector<Quat> rots;
    std::vector<Ref<Transform>> obj;

    void Start() override;
    void PhysicsStep() override;
};

} // namespace nagar
