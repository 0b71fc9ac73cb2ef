/*
 * Counts the player's colliders in and out; only a rise from zero can set `loseControl`, which
 * PlayerControl's physics step turns into the fall.
 */
#include "LoseControlVolume.h"

#include "PlayerControl.h"
#include "engine/physics/Collider.h"
#include "engine/scene/SceneObject.h"

namespace nagar {

void LoseControlVolume::OnTriggerEnter(Collider& other) {
    PlayerControl* player = other.gameObject().GetComponentInParent<PlayerControl>();
    if (!player) return;
    const bool stepsIn = playerBodiesInside_++ == 0;
    if (stepsIn && player->controlable && !player->loseControl && !player->died) player->loseControl = true;
}

void LoseControlVolume::OnTriggerExit(Collider& other) {
    if (!other.gameObject().GetComponentInParent<PlayerControl>()) return;
    // Kept from going negative, or the next entry would fail the zero test.
    if (playerBodiesInside_ > 0) --playerBodiesInside_;
}

} // namespace nagar
