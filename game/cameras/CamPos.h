#pragma once
// On each vehicle's camera target point: how far back and how high the vehicle camera sits,
// as multipliers of the camera's own distance and height.

#include "engine/scene/SceneObject.h"

namespace nagar {

class CamPos : public Component {
public:
    float distanceMulti = 1.0f;
    float HeightMulti = 2.0f;
};

} // namespace nagar
