/*
 * Snapshots local rotations under the holder at start, then writes them back on physics steps
 * while a living player lacks control. A dead or absent player leaves the pose alone.
 */
#include "PlayerWeaponRotFix.h"

#include "engine/scene/Scene.h"
#include "game/core/Tags.h"
#include "game/player/PlayerControl.h"

namespace nagar {

namespace {

// The name test leaves out that one transform; its children are still walked. Both lists grow
// together, so one index pairs them.
void Collect(Transform& t, std::vector<Ref<Transform>>& obj, std::vector<Quat>& rots) {
    if (t.gameObject().name() != PlayerWeaponRotFix::kLeftAlone) {
        obj.emplace_back(t);
        rots.push_back(t.localRotation());
    }
    for (Transform* child : t.children()) Collect(*child, obj, rots);
}

} // namespace

void PlayerWeaponRotFix::Start() {
    obj.clear();
    rots.clear();
    Collect(transform(), obj, rots);
}

void PlayerWeaponRotFix::PhysicsStep() {
    SceneObject* found = scene().FindWithTag(tags::Player);
    player = Ref<PlayerControl>(found ? found->GetComponent<PlayerControl>() : nullptr);
    if (!player || player->died) return;
    if (player->controlable && !player->loseControl) return;
    for (size_t i = 0; i < obj.size() && i < rots.size(); ++i)
        if (obj[i]) obj[i]->SetLocalRotation(rots[i]);
}

} // namespace nagar
