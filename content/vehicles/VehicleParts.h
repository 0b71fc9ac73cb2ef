#pragma once
// Small helpers every vehicle builder shares.

#include "engine/base/Vec.h"

#include <cstdint>
#include <memory>

namespace nagar {

class Material;
class Mesh;
class SceneObject;

namespace vehicles {

// A named child at a local position, drawn with `mesh` in `material` when one is given.
SceneObject& Part(SceneObject& parent, const char* name, const Vec3& at, std::shared_ptr<Mesh> mesh = {},
                  std::shared_ptr<Material> material = {});

// A step of a small repeatable noise in -1..1 for synthesized sounds; `state` is the seed.
float Noise(uint32_t& state);

} // namespace vehicles
} // namespace nagar
