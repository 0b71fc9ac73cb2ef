#pragma once
// A trigger volume that knocks the player over when it walks or runs in: the way to try a fall
// while playing. Its object carries the "LoseControl" tag.

#include "engine/scene/Component.h"

namespace nagar {

class LoseControlVolume : public Component {
public:
    void OnTriggerEnter(Collider& other) override;
};

} // namespace nagar
