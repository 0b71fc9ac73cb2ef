#pragma once
// Marks an object's colliders (and, with includeChildren, its children's) as navigation
// geometry: walkable surfaces (pavements, plazas, paths) or obstacles that cut holes in them
// (buildings, benches, walls). Read when the scene's NavMesh is built; later changes need a
// rebuild.

#include "engine/scene/Component.h"

namespace nagar {

class NavMeshSource final : public Component {
public:
    bool walkable = true;
    bool includeChildren = true;

    NavMeshSource() = default;
    explicit NavMeshSource(bool walkable_, bool includeChildren_ = true)
        : walkable(walkable_), includeChildren(includeChildren_) {}
};

} // namespace nagar
