#pragma once
// What a report says about the player's vehicles: the seated one, the hands on its grips, the
// boardable ones nearby and which camera controller is showing them.

#include <nlohmann/json.hpp>

namespace nagar {
class PlayerControl;
class RidingBike;
class Scene;
} // namespace nagar

namespace nagar::sim {

// The bike the player is on (from getting on to having got off), or null.
const RidingBike* RiddenBike(Scene& scene, const PlayerControl& player);
// The vehicle the player sits in and drives (a car) or is on (a bike), or null.
nlohmann::ordered_json SeatedVehicle(Scene& scene, const PlayerControl& player);
// Metres from each hand to its grip and each foot to its peg (null without one) and the
// hand and leg IK weights.
nlohmann::ordered_json HandIK(const PlayerControl& player);
// Adds "vehicles": the boardable vehicles within 60 m of the player.
void AddVehiclesReport(Scene& scene, nlohmann::ordered_json& report);
// "BikeCamera" or "SmoothFollowClip", whichever is enabled (null for neither).
nlohmann::ordered_json CameraController(Scene& scene);

} // namespace nagar::sim
