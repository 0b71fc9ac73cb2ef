#pragma once
// The slow-motion ability: whether it is running. The meter, its sound and its own time scale
// come with the voice lines; what is here is what the weapon wheel reads (an open wheel leaves
// the ability's time scale alone).

#include "engine/scene/Component.h"

namespace nagar {

class PlayerSpecialAbility : public Component {
public:
    bool active = false;
};

} // namespace nagar
