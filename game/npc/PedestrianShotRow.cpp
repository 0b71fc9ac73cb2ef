/*
 * Supplies the row that settles what a gun's shot does to a pedestrian. The handler only changes
 * the pedestrian's fields; the fall, the fight and the death follow when its own update reads
 * them.
 */
#include "PedestrianShotRow.h"

#include "RiduvoNPC.h"

#include "engine/scene/Scene.h"
#include "game/core/Easing.h"
#include "game/core/Tags.h"
#include "game/player/PlayerControl.h"
#include "game/weapons/PlayerGun.h"
#include "game/weapons/ShotHits.h"

namespace nagar {

namespace {

// The tag and the component are both checked on the root, so a hit on any limb counts for the
// whole body. Next passes the shot on to later rows.
RowEnd PedestrianHit(PlayerGun& gun, const ShotHit& hit) {
    if (!hit.root.CompareTag(tags::NPC)) return RowEnd::Next;
    RiduvoNPC* npc = hit.root.GetComponent<RiduvoNPC>();
    if (!npc) return RowEnd::Next;
    if (npc->died) return RowEnd::EndShot;
    Random& random = gun.scene().random();
    npc->targetToFight = Ref<PlayerControl>(gun.GetComponent<PlayerControl>());
    npc->loseControl = true;
    npc->health -= hit.sniper ? RandomWhole(random, 5, 17) : RandomWhole(random, 10, 79);
    gun.lastHit = Ref<Transform>(hit.object.transform());
    gun.StartSequence("BulletForce", gun.BulletForce());
    // This comes after the ordinary damage, so a sniper's head shot costs 15 to 27 in all.
    if (hit.object.name() == "mixamorig:Head") {
        if (hit.sniper)
            npc->health -= 10;
        else
            npc->health = 0;
    }
    npc->combatMode = true;
    return RowEnd::Next;
}

} // namespace

void AddPedestrianShotRow(ShotHitRows& rows) {
    rows.Add({shotrows::Pedestrians, "pedestrians", PedestrianHit});
}

} // namespace nagar
