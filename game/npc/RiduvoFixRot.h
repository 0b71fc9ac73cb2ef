#pragma once
// Holds the pose of a pedestrian's loose bones (hands, feet, neck: the rig's bones without a body
// of their own) while it lies down, so they do not flop. Bones with bodies are left to the physics,
// or the ragdoll would stiffen.

#include "engine/base/Quat.h"
#include "engine/scene/Component.h"

#include <vector>

namespace nagar {

class RiduvoNPC;
class Transform;

class RiduvoFixRot : public Component {
public:
    Ref<RiduvoNPC> player;
    std::vector<Quat> rots;
    std::vector<Ref<Transform>> obj;

    void Start() override;
    void LateTick() override;
};

} // namespace nagar
