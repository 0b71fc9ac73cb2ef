/*
 * Keeps a decal registered with its scene's RenderWorld for as long as it is enabled.
 */
#include "Decal.h"

#include "RenderWorld.h"

#include "engine/scene/Scene.h"

namespace nagar {

void Decal::OnEnable() { RenderWorld::Of(scene()).Add(*this); }

void Decal::OnDisable() {
    if (auto* w = scene().FindService<RenderWorld>()) w->Remove(*this);
}

} // namespace nagar
