#pragma once
// The city's pedestrians and the park's animals as templates, and where the world places them.
//
// "Pedestrian": a humanoid of one of a few builds (1.65 to 1.90 m tall) in varied clothes and
// skin, with a cap that start-up removes half the time, its ragdoll on "OtherRagdoll", a melee
// box, a navigation agent, the ragdoll switch and balance components, a voice and footsteps.
// Clips, meshes and sounds are made once per build and shared. Also "MoneyPickup", "MeleeSounds",
// "BloodDecal", "BloodParticle", "Dog" and "Bird".

#include "engine/base/Vec.h"

#include <vector>

namespace nagar {

class Runtime;
class Scene;
struct CityInfo;
struct HumanoidBody;

void RegisterPedestrians(Runtime& runtime);

// Proportions of a body `height` metres tall, from the standard build.
HumanoidBody BodyOfHeight(float height);
// The builds pedestrians come in, tallest last.
inline constexpr float kPedestrianHeights[] = {1.65f, 1.73f, 1.81f, 1.90f};

// No pedestrian is placed this close (m) to the player's start.
inline constexpr float kClearOfStart = 30.0f;

// Where the world's pedestrians stand at the start: about 20 on the park's paths and 12 on the
// pavements nearest the start, none within kClearOfStart of it.
std::vector<Vec3> PedestrianSpots(const CityInfo& city, int parkCount = 20, int streetCount = 12);

// Spawns the pedestrians at `spots`, wandering, and a dog and some birds in the park.
void PlacePedestrians(Scene& scene, const CityInfo& city, const std::vector<Vec3>& spots);

} // namespace nagar
