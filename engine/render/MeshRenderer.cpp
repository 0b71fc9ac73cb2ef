/*
 * Ties a mesh and its materials to the scene's RenderWorld while the component is enabled.
 * Materials are shared until material() is asked for one; the copy then replaces the shared entry,
 * so later reads and edits see it.
 */
#include "MeshRenderer.h"

#include "RenderWorld.h"

#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

namespace nagar {

MeshRenderer::MeshRenderer(std::shared_ptr<Mesh> m, std::shared_ptr<Material> material) : mesh(std::move(m)) {
    if (material) sharedMaterials.push_back(std::move(material));
}

// Registration slot, visibility and instances_ keep their defaults. With instances_ empty, the
// first material() call on the new renderer makes a fresh copy.
MeshRenderer::MeshRenderer(const MeshRenderer& other)
    : Component(other), mesh(other.mesh), sharedMaterials(other.sharedMaterials),
      castShadows(other.castShadows), receiveShadows(other.receiveShadows) {}

void MeshRenderer::OnEnable() { RenderWorld::Of(scene()).Add(*this); }

void MeshRenderer::OnDisable() {
    // Cleared here so that a disabled renderer does not go on reporting its last visibility.
    visible_ = false;
    if (auto* w = scene().FindService<RenderWorld>()) w->Remove(*this);
}

std::shared_ptr<Material> MeshRenderer::sharedMaterial() const {
    return sharedMaterials.empty() ? nullptr : sharedMaterials.front();
}

void MeshRenderer::SetSharedMaterial(std::shared_ptr<Material> material) {
    if (sharedMaterials.empty())
        sharedMaterials.push_back(std::move(material));
    else
        sharedMaterials.front() = std::move(material);
}

void MeshRenderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
    sharedMaterials = std::move(materials);
}

Material* MeshRenderer::material(int index) {
    if (index < 0 || index >= int(sharedMaterials.size()) || !sharedMaterials[size_t(index)]) return nullptr;
    size_t i = size_t(index);
    if (instances_.size() < sharedMaterials.size()) instances_.resize(sharedMaterials.size());
    // Pointers differ on first use, or after a shared material was assigned over the copy; either
    // way a new copy is made. Otherwise the existing one is returned, with its edits.
    if (sharedMaterials[i] != instances_[i]) {
        auto copy = std::make_shared<Material>(*sharedMaterials[i]);
        copy->name += " (Instance)";
        sharedMaterials[i] = copy;
        instances_[i] = std::move(copy);
    }
    return sharedMaterials[i].get();
}

Bounds MeshRenderer::bounds() const {
    const Transform& t = transform();
    if (!mesh) return {t.position(), {}};
    return mesh->bounds().Transformed(t.localToWorldMatrix());
}

} // namespace nagar
