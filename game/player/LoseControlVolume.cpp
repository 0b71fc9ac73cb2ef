#include "LoseControlVolume.h"

#include "PlayerControl.h"
#include "engine/physics/Collider.h"
#include "engine/scene/SceneObject.h"

namespace nagar {

void LoseControlVolume::OnTriggerEnter(Collider& other) {
    PlayerControl* player = other.gameObject().GetComponentInParent<PlayerControl>();
    // Only a player on its feet: a body getting up inside the volume must not be thrown again
    // when its capsule comes back.
    if (!player || !player->controlable || player->loseControl || player->died) return;
    player->loseControl = true;
}

} // namespace nagar
