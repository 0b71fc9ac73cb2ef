/*
 * Clears and refills the collider list from the object's hierarchy at start-up.
 */
#include "RagdollStability.h"

#include "engine/scene/SceneObject.h"

namespace nagar {

void RagdollStability::Start() {
    colliders.clear();
    for (Collider* c : gameObject().GetComponentsInChildren<Collider>(true)) colliders.emplace_back(c);
}

} // namespace nagar
