/*
 * Records the local rotations of a pedestrian's bodiless bones at start and writes them back every
 * late tick while it is down but alive. The two lists run in parallel: entry i of one belongs to
 * entry i of the other.
 */
#include "RiduvoFixRot.h"

#include "RiduvoNPC.h"

#include "engine/physics/RigidBody.h"
#include "engine/scene/SceneObject.h"

#include <functional>

namespace nagar {

void RiduvoFixRot::Start() {
    rots.clear();
    obj.clear();
    std::function<void(Transform&)> collect = [&](Transform& t) {
        for (Transform* child : t.children()) {
            // Bones only: a hat or a sound holder below them keeps its own pose.
            const SceneObject& o = child->gameObject();
            if (o.name().rfind("mixamorig:", 0) == 0 && !o.GetComponent<RigidBody>()) {
                obj.emplace_back(*child);
                rots.push_back(child->localRotation());
            }
            // The walk goes on below skipped objects too, since a bone with a body can have
            // bodiless bones under it.
            collect(*child);
        }
    };
    collect(transform());
}

void RiduvoFixRot::LateTick() {
    if (!player || !player->loseControl || player->died) return;
    for (size_t i = 0; i < obj.size(); ++i)
        if (obj[i]) obj[i]->SetLocalRotation(rots[i]);
}

} // namespace nagar
