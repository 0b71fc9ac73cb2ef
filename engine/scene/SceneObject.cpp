/*
 * Keeps an object's own state and passes each change that matters to others on to the owning
 * scene. Tag, active flag and component fields are written first and the scene is called last, so
 * it sees the finished state. Children are created through the scene as well.
 */
#include "SceneObject.h"

#include "Scene.h"
#include "engine/base/Log.h"

#include <algorithm>

namespace nagar {

SceneObject::SceneObject(Scene& scene, std::string name, uint64_t serial)
    : scene_(&scene), name_(std::move(name)), serial_(serial), transform_(*this) {}

SceneObject::~SceneObject() = default;

void SceneObject::SetTag(std::string tag) {
    if (tag == tag_) return;
    std::string old = std::move(tag_);
    tag_ = std::move(tag);
    scene_->TagChanged(*this, old);
}

void SceneObject::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        LogWarning("layer " + std::to_string(layer) + " of " + name_ + " is outside 0..31");
        layer = std::clamp(layer, 0, 31);
    }
    // Compared after clamping: asking for 40 on layer 31 logs but counts no change.
    if (layer_ != layer) ++scene_->layerChanges_;
    layer_ = layer;
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    scene_->ActiveChanged(*this);
}

void SceneObject::ParentChanged() { scene_->ActiveChanged(*this); }

// A non-root object gets 0, the same as the first root.
int SceneObject::RootIndex() const {
    int i = 0;
    for (SceneObject* r : scene_->RootObjects()) {
        if (r == this) return i;
        ++i;
    }
    return 0;
}

SceneObject& SceneObject::AddChild(std::string name) { return scene_->CreateObject(std::move(name), this); }

Component& SceneObject::Attach(std::unique_ptr<Component> c, uint32_t callbacks, const Component::TypeOps* ops) {
    Component& ref = *c;
    // Set before Attached, which may run Awake at once.
    c->object_ = this;
    c->callbacks_ = callbacks;
    c->ops_ = ops;
    components_.push_back(std::move(c));
    scene_->Attached(ref);
    return ref;
}

} // namespace nagar
