/*
 * Registers each light with its scene's RenderWorld while enabled; disabling tolerates a missing
 * world.
 */
#include "Light.h"

#include "RenderWorld.h"

#include "engine/scene/Scene.h"

namespace nagar {

void Light::OnEnable() { RenderWorld::Of(scene()).Add(*this); }

void Light::OnDisable() {
    if (auto* w = scene().FindService<RenderWorld>()) w->Remove(*this);
}

} // namespace nagar
