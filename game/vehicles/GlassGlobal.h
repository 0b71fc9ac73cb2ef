#pragma once
// A breakable pane: a box collider named "GlassCollider" whose mesh is swapped for a cracked one.

#include "engine/scene/SceneObject.h"

#include <memory>

namespace nagar {

class Mesh;
class MeshRenderer;

class GlassGlobal : public Component {
public:
    Ref<MeshRenderer> meshFilter;
    std::shared_ptr<Mesh> replacedGlass;

    // Later shots and contacts pass through a broken pane; breaking it again changes nothing.
    void BreakGlass();
    bool broken() const { return broken_; }

private:
    bool broken_ = false;
};

} // namespace nagar
