#pragma once
// What a report says about the people of the scene.

#include <nlohmann/json.hpp>

namespace nagar {
class Scene;
}

namespace nagar::sim {

// Only people this close (m) to the player are listed one by one.
inline constexpr float kNpcReportRadius = 100.0f;

// Adds "counts.pedestrians" (active pedestrians) and "npcs": every pedestrian within
// kNpcReportRadius of the player (all of them without a player), in creation order, with `id`,
// `kind`, `position`, `health`, `state` and `ragdoll`.
void AddNpcReport(Scene& scene, nlohmann::ordered_json& report);

} // namespace nagar::sim
