/*
 * Turns per-collider trigger events into one knockdown per scene root: entering raises the root's
 * count, leaving lowers it, and a rise from zero sets loseControl on a tagged person.
 */
#include "KillOnTrigger.h"

#include "RiduvoNPC.h"

#include "engine/physics/Collider.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "game/core/Tags.h"
#include "game/player/PlayerControl.h"

namespace nagar {

void KillOnTrigger::OnTriggerEnter(Collider& other) {
    SceneObject& root = other.gameObject().transform().root().gameObject();
    // The test sees the count before the increment, and a new entry starts at 0: three bodies read
    // 0, 1, 2, so one knockdown.
    if (inside_[root.creationSerial()]++ == 0) KnockDown(root);
}

void KillOnTrigger::OnTriggerExit(Collider& other) {
    SceneObject& root = other.gameObject().transform().root().gameObject();
    auto it = inside_.find(root.creationSerial());
    if (it == inside_.end()) return;
    // Erasing at zero keeps departed roots from piling up in the map.
    if (--it->second <= 0) inside_.erase(it);
}

int KillOnTrigger::BodiesInside(const SceneObject& root) const {
    auto it = inside_.find(root.creationSerial());
    return it == inside_.end() ? 0 : it->second;
}

void KillOnTrigger::KnockDown(SceneObject& root) {
    if (!onlyNpc && root.CompareTag(tags::Player))
        if (PlayerControl* p = root.GetComponent<PlayerControl>()) {
            p->loseControl = true;
            player = Ref<PlayerControl>(*p);
        }
    if (root.CompareTag(tags::NPC))
        if (RiduvoNPC* npc = root.GetComponent<RiduvoNPC>()) npc->loseControl = true;
}

} // namespace nagar
