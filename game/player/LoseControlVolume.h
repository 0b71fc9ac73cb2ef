#pragma once
// A trigger volume that knocks the player over when it walks or runs in: the way to try a fall
// while playing. Its object carries the "LoseControl" tag.

#include "engine/scene/Component.h"

namespace nagar {

class LoseControlVolume : public Component {
public:
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

private:
    // The player's bodies inside (capsule and ragdoll bones each count once). A body getting up
    // inside the volume never left it, so its capsule coming back is no new entry.
    int playerBodiesInside_ = 0;
};

} // namespace nagar
