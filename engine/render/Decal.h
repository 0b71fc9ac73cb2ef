#pragma once
// A textured quad laid on a surface: blood, scorch marks, tyre marks. The object's +Z points
// into the surface; the quad lies in its XY plane, `size` metres across, drawn over the
// surface behind it without fighting it for depth.

#include "Material.h"

#include "engine/scene/Component.h"

namespace nagar {

class Decal : public Component {
public:
    std::shared_ptr<Material> material;
    Vec2 size{1, 1};

    Decal() = default;
    Decal(std::shared_ptr<Material> m, const Vec2& s) : material(std::move(m)), size(s) {}

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderWorld;
    int slot_ = -1;
};

} // namespace nagar
