#pragma once
// What the player's blows and jumps reach on someone it can fight. The player owns the melee
// contract both ways; the pedestrians implement this side of it, so the player needs none of
// their code (they need the player's).

#include "engine/base/Vec.h"
#include "engine/scene/Component.h"

namespace nagar {

class NavAgent;
class PlayerControl;
class Transform;

class Opponent : public Component {
public:
    // A landed blow: `forceDir` is the opponent's head minus the origin of the blow (not unit
    // length); `attackID` 1..6 names the blow.
    virtual void GetPunchMessage(const Vec3& forceDir, int attackID) = 0;
    // The player ran and jumped into it: it falls, loses `damage` health and turns on `by`.
    virtual void JumpedInto(PlayerControl& by, int damage) = 0;

    // What the player's own fists read and steer.
    // Whether the player's melee search may pick it: pedestrians only, whatever else shares
    // their code.
    virtual bool MeleeTarget() const = 0;
    // Dead, or playing its death: no blow lands any more.
    virtual bool OutOfTheFight() const = 0;
    // Its head and chest bones; nullptr when the rig has none.
    virtual Transform* HeadBone() const = 0;
    virtual Transform* ChestBone() const = 0;
    // Its navigation agent while that is active, else nullptr.
    virtual NavAgent* ActiveAgent() const = 0;
    // The player it fights from now on.
    virtual void FightBack(PlayerControl& player) = 0;
};

} // namespace nagar
