#pragma once
// Every vehicle draws its tyres where its wheel colliders are: each mesh takes the world pose
// (position, steer and spin) of the wheel at the same index. Missing entries are skipped.

#include "engine/scene/SceneObject.h"

#include <vector>

namespace nagar {

class WheelCollider;

void PlaceTireMeshes(const std::vector<Ref<WheelCollider>>& wheels,
                     const std::vector<Ref<Transform>>& meshes);

} // namespace nagar
