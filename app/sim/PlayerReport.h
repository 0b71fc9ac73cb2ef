#pragma once
// What a report says about the player and the camera that shows them.

#include "engine/base/Vec.h"

#include <nlohmann/json.hpp>

namespace nagar {
class Scene;
}

namespace nagar::sim {

// Adds "player" (null when the scene has none).
void AddPlayerReport(Scene& scene, nlohmann::ordered_json& report);
// Adds "camera": where the live camera is and its object's name (null with no camera on).
void AddCameraReport(Scene& scene, nlohmann::ordered_json& report);

// Moves the player (the object tagged "Player") to `position` facing `yawDeg`. False when the
// scene has no player.
bool TeleportPlayer(Scene& scene, const Vec3& position, float yawDeg);

} // namespace nagar::sim
