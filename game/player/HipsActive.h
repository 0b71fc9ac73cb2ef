#pragma once
// Marks the object under the hips that the gun code shows and hides with the holstered weapon.

#include "engine/scene/Component.h"

namespace nagar {

class HipsActive : public Component {};

} // namespace nagar
