#pragma once
// Draws a mesh with one material per sub-mesh. `isVisible()` says whether any enabled
// camera's view took it in during the last frame's render pass; it is worked out on the
// CPU, so headless runs (no window, no GPU) report the same visibility.

#include "Material.h"
#include "Mesh.h"

#include "engine/scene/Component.h"

#include <memory>
#include <vector>

namespace nagar {

class MeshRenderer : public Component {
public:
    std::shared_ptr<Mesh> mesh;
    // One per sub-mesh; missing entries draw with the last one, none with a plain grey.
    std::vector<std::shared_ptr<Material>> sharedMaterials;
    bool castShadows = true;
    bool receiveShadows = true;

    MeshRenderer() = default;
    MeshRenderer(std::shared_ptr<Mesh> m, std::shared_ptr<Material> material);
    // A copy (spawned from a template) shares the materials but owns none of them, so
    // editing material() on the copy never changes the original's look.
    MeshRenderer(const MeshRenderer& other);

    void OnEnable() override;
    void OnDisable() override;

    std::shared_ptr<Material> sharedMaterial() const;
    void SetSharedMaterial(std::shared_ptr<Material> material);
    // This renderer's own copy of material `index`, made on first use; nullptr when the
    // index has no material.
    Material* material(int index = 0);
    void SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials);

    bool isVisible() const { return visible_; }
    // World-space box around the mesh; empty box at the object's position without a mesh.
    Bounds bounds() const;

private:
    friend class RenderWorld;
    int slot_ = -1;
    bool visible_ = false;
    // Copies made by material(); slot i is owned while sharedMaterials[i] is instances_[i]
    // (held here so a replaced copy's address can never be reused by another material).
    std::vector<std::shared_ptr<Material>> instances_;
};

} // namespace nagar
