/*
 * Keeps lists of the components that take part in drawing and answers which camera draws next,
 * which light is the sun and which renderers are in view. Components register through Add and
 * Remove, which store each one's list index in its own slot so removal needs no search. The
 * visibility pass tests registered renderers against the cameras once per frame number. Removal
 * reorders the lists, so ordered results are sorted or break ties by creation serial.
 */
#include "RenderWorld.h"

#include "Camera.h"
#include "Decal.h"
#include "Light.h"
#include "MeshRenderer.h"
#include "ParticleSystem.h"
#include "QualitySettings.h"

#include "engine/base/MathUtil.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <algorithm>

namespace nagar {

Vec3 RenderSettings::AmbientFor(const Vec3& normal) const {
    if (ambientMode == AmbientMode::Flat) return ambientLight.Xyz() * ambientIntensity;
    // Blends from the sides towards sky or ground. A normal with y 0.5 gets halfway from equator
    // to sky, so default red is 0.45; y -0.5 gives 0.30.
    float up = Clamp(normal.y, -1.0f, 1.0f);
    Vec3 c = up >= 0 ? Vec3::LerpUnclamped(ambientEquatorColor.Xyz(), ambientSkyColor.Xyz(), up)
                     : Vec3::LerpUnclamped(ambientEquatorColor.Xyz(), ambientGroundColor.Xyz(), -up);
    return c * ambientIntensity;
}

RenderWorld::RenderWorld(Scene& scene) : scene_(&scene) {}

RenderWorld& RenderWorld::Of(Scene& scene) { return scene.Service<RenderWorld>(); }

void RenderWorld::Render(float) { UpdateVisibility(); }

void RenderWorld::UpdateVisibility() {
    int64_t frame = int64_t(scene_->time().frameCount);
    // The stored frame starts at -1, so frame 0 still gets its pass.
    if (frame == visibilityFrame_) return;
    visibilityFrame_ = frame;
    for (MeshRenderer* r : renderers_) r->visible_ = false;
    const QualitySettings* q = scene_->runtime().FindService<QualitySettings>();
    float farScale = q ? q->drawDistance : 1.0f;
    for (Camera* cam : CamerasInDrawOrder()) {
        Frustum f = cam->frustum(farScale);
        for (MeshRenderer* r : renderers_) {
            // One camera seeing the renderer is enough, so later cameras skip it.
            if (r->visible_ || !r->mesh) continue;
            // Masking the layer to 0..31 keeps the shift defined.
            if (!((cam->cullingMask >> (r->gameObject().layer() & 31)) & 1u)) continue;
            if (f.Intersects(r->bounds())) r->visible_ = true;
        }
    }
}

std::vector<Camera*> RenderWorld::CamerasInDrawOrder() const {
    std::vector<Camera*> out = cameras_;
    std::sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) {
        // The serial makes equal depths a fixed order, which std::sort alone would not.
        if (a->depth != b->depth) return a->depth < b->depth;
        return a->creationSerial() < b->creationSerial();
    });
    return out;
}

Light* RenderWorld::Sun() const {
    // A chosen sun that is disabled or not directional falls through to the search.
    if (Light* s = settings.sun.Get(); s && s->isActiveAndEnabled() && s->type == LightType::Directional)
        return s;
    Light* best = nullptr;
    for (Light* l : lights_) {
        if (l->type != LightType::Directional) continue;
        if (!best || l->intensity > best->intensity ||
            (l->intensity == best->intensity && l->creationSerial() < best->creationSerial()))
            best = l;
    }
    return best;
}

template <class T> void RenderWorld::AddTo(std::vector<T*>& list, T& item, int& slot) {
    // Adding an item twice leaves one entry.
    if (slot >= 0 && slot < int(list.size()) && list[size_t(slot)] == &item) return;
    slot = int(list.size());
    list.push_back(&item);
}

template <class T> void RenderWorld::RemoveFrom(std::vector<T*>& list, T& item, int& slot) {
    // An item that is not registered only gets its slot reset.
    if (slot < 0 || slot >= int(list.size()) || list[size_t(slot)] != &item) {
        slot = -1;
        return;
    }
    // Swap with the last entry; order does not matter, drawing sorts what it needs.
    T* last = list.back();
    list[size_t(slot)] = last;
    // Removing A from [A, B, C] gives [C, B] with C at slot 0. The item's own slot is reset last,
    // which also covers an item that is itself the last entry.
    last->slot_ = slot;
    list.pop_back();
    slot = -1;
}

void RenderWorld::Add(MeshRenderer& r) { AddTo(renderers_, r, r.slot_); }
void RenderWorld::Remove(MeshRenderer& r) { RemoveFrom(renderers_, r, r.slot_); }
void RenderWorld::Add(Camera& c) { AddTo(cameras_, c, c.slot_); }
void RenderWorld::Remove(Camera& c) { RemoveFrom(cameras_, c, c.slot_); }
void RenderWorld::Add(Light& l) { AddTo(lights_, l, l.slot_); }
void RenderWorld::Remove(Light& l) { RemoveFrom(lights_, l, l.slot_); }
void RenderWorld::Add(ParticleSystem& p) { AddTo(particles_, p, p.slot_); }
void RenderWorld::Remove(ParticleSystem& p) { RemoveFrom(particles_, p, p.slot_); }
void RenderWorld::Add(Decal& d) { AddTo(decals_, d, d.slot_); }
void RenderWorld::Remove(Decal& d) { RemoveFrom(decals_, d, d.slot_); }

} // namespace nagar
