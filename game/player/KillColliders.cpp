/*
 * One pass at start-up rebuilds the list and sets each collider's switch.
 */
#include "KillColliders.h"

#include "engine/physics/CharacterMover.h"
#include "engine/physics/Collider.h"
#include "engine/scene/SceneObject.h"

namespace nagar {

void KillColliders::Start() {
    colliders.clear();
    for (Collider* c : gameObject().GetComponentsInChildren<Collider>(true)) {
        colliders.emplace_back(c);
        // Written both ways: `enable` true also turns on a collider that was off.
        c->enabled = enable || c->gameObject().GetComponent<CharacterMover>() != nullptr;
    }
}

} // namespace nagar
