/*
 * Creates the child objects that vehicle builders hang meshes on, and steps a seeded pseudo-random
 * sequence for their synthesized sounds.
 */
#include "VehicleParts.h"

#include "engine/render/MeshRenderer.h"
#include "engine/scene/SceneObject.h"

namespace nagar::vehicles {

SceneObject& Part(SceneObject& parent, const char* name, const Vec3& at, std::shared_ptr<Mesh> mesh,
                  std::shared_ptr<Material> material) {
    SceneObject& o = parent.AddChild(name);
    o.transform().SetLocalPosition(at);
    if (mesh) {
        MeshRenderer& r = o.AddComponent<MeshRenderer>();
        r.mesh = std::move(mesh);
        if (material) r.sharedMaterials = {std::move(material)};
    }
    return o;
}

float Noise(uint32_t& state) {
    // Unsigned wrap-around serves as the modulus. Bits 9 to 23 give 0..32767, so 0 maps to -1 and
    // 32767 to +1.
    state = state * 1664525u + 1013904223u;
    return float((state >> 9) & 0x7FFF) / 16383.5f - 1.0f;
}

} // namespace nagar::vehicles
