/*
 * Goes through the scene's RiduvoNPC objects twice, first counting the pedestrians of the whole
 * scene and then listing the ones near the player, so the count and the length of the list need
 * not agree.
 */
#include "NpcReport.h"

#include "engine/scene/Scene.h"
#include "game/core/Tags.h"
#include "game/npc/RiduvoNPC.h"
#include "game/player/RagdollHelper.h"

#include <cmath>

namespace nagar::sim {

namespace {
// Gives the nearest multiple of unit: 1.23456 with 1e-3 becomes 1.235.
double Round(double v, double unit) { return std::round(v / unit) * unit; }
} // namespace

void AddNpcReport(Scene& scene, nlohmann::ordered_json& report) {
    using Json = nlohmann::ordered_json;
    const std::vector<RiduvoNPC*> all = scene.FindObjectsOfType<RiduvoNPC>();
    int pedestrians = 0;
    for (RiduvoNPC* npc : all) pedestrians += npc->kind() == "pedestrian";
    report["counts"]["pedestrians"] = pedestrians;

    SceneObject* player = scene.FindWithTag(tags::Player);
    Json npcs = Json::array();
    for (RiduvoNPC* npc : all) {
        const Vec3 p = npc->transform().position();
        // The distance is in three dimensions, so height counts too, and someone at exactly the
        // radius is still listed.
        if (player && (p - player->transform().position()).Magnitude() > kNpcReportRadius) continue;
        npcs.push_back(
            {{"id", npc->gameObject().creationSerial()},
             {"kind", std::string(npc->kind())},
             {"position", {Round(p.x, 1e-3), Round(p.y, 1e-3), Round(p.z, 1e-3)}},
             {"health", npc->health},
             {"state", std::string(npc->LifecycleState())},
             {"ragdoll", npc->ragdoll ? std::string(RagdollStateName(npc->ragdoll->state)) : "animated"}});
    }
    report["npcs"] = npcs;
}

} // namespace nagar::sim
