#pragma once
// A trigger volume that knocks down whoever comes in: the player (unless `onlyNpc`) and the
// pedestrians. It hurts nobody; the falls do the rest.
//
// A person is several bodies (the capsule and each ragdoll bone), and the trigger hears of each
// body apart. Someone counts as coming in when the first of their bodies does and as gone when
// the last leaves, so a body that falls and gets up inside the volume (its capsule off and back
// on) is never knocked down again until it has left.

#include "engine/scene/Component.h"

#include <cstdint>
#include <unordered_map>

namespace nagar {

class PlayerControl;
class RiduvoNPC;

class KillOnTrigger : public Component {
public:
    bool onlyNpc = false;
    Ref<PlayerControl> player; // the last player knocked down
    Ref<RiduvoNPC> riduvo;     // kept with the component's data; nothing reads it

    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    // How many of the bodies of the person whose root is `root` are inside (0 when none).
    int BodiesInside(const SceneObject& root) const;

private:
    void KnockDown(SceneObject& root);

    // By the root's creation serial: bodies inside.
    std::unordered_map<uint64_t, int> inside_;
};

} // namespace nagar
