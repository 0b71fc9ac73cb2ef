#pragma once
// The aim mode. The follow camera carries it and toggles it with the aim button; the player
// refuses to run while it is set and the guns fire only while it is set. It is declared on the
// player's side so that the player reads it without knowing the cameras.

#include "engine/scene/SceneObject.h"

namespace nagar {

class AimMode : public Component {
public:
    bool aiming = false;
};

} // namespace nagar
