#pragma once
// The player's death: whether it has happened. The death sequence (slow motion, the screen,
// the reload) grows here; for now being killed only marks it, so everything that reacts to a
// dead player (the dropped gun, the cameras) can already read it.

#include "engine/scene/Component.h"

namespace nagar {

class PlayerDeath : public Component {
public:
    bool died = false;

    // Called every step the character is dead; acts once.
    void GetKilled() { died = true; }
};

} // namespace nagar
