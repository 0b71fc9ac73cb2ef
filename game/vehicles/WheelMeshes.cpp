/*
 * Copies each wheel's pose to its mesh, pairing them by index; when the lists differ in length,
 * the extra entries of the longer one stay untouched.
 */
#include "WheelMeshes.h"

#include "engine/physics/WheelCollider.h"

namespace nagar {

void PlaceTireMeshes(const std::vector<Ref<WheelCollider>>& wheels,
                     const std::vector<Ref<Transform>>& meshes) {
    for (size_t i = 0; i < meshes.size() && i < wheels.size(); ++i) {
        if (!meshes[i] || !wheels[i]) continue;
        Vec3 position;
        Quat rotation;
        wheels[i]->GetWorldPose(position, rotation);
        meshes[i]->SetPositionAndRotation(position, rotation);
    }
}

} // namespace nagar
