/*
 * Swaps in the cracked mesh, if one is set, and switches off the pane's box collider.
 */
#include "GlassGlobal.h"

#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"

namespace nagar {

void GlassGlobal::BreakGlass() {
    if (meshFilter && replacedGlass) meshFilter->mesh = replacedGlass;
    if (BoxCollider* box = GetComponent<BoxCollider>()) box->enabled = false;
    broken_ = true;
}

} // namespace nagar
