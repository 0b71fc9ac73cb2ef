#pragma once
// The generated city: a street grid of avenues and streets with pavements, kerbs, crossings
// and lane markings; blocks of downtown towers, market shops and homes; a park with a pond;
// street lamps; water on the west and south. Same seed, same city, object for object.
//
// Static geometry is merged per chunk of 3 x 3 blocks and per material (a few hundred draw
// calls for the whole district); colliders are boxes: one ground box, one raised box per
// block (its edge is the 0.15 m kerb the capsule mover steps up), one per building, trunk
// and lamp post. Walkable ground is on layer 0; water is tagged "Water" on layer 4.

#include "CityLayout.h"
#include "CityPalette.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace nagar {

class Runtime;
class Scene;
class SceneBuild;

// What the world scene needs to know about the city, filled in as the build slices run.
struct CityInfo {
    uint64_t seed = 0;
    bool complete = false; // every slice has run

    // The plan the city is built from, set by the first slice: the game's opening (the player's
    // start facing a parked car's kerb spot, a motorbike near by; yaw in degrees, 0 along +Z),
    // the streets and the land, the road network's stretches and junctions (see RoadPlan for
    // where the lane centre lines run), the blocks and the water's edge.
    std::shared_ptr<const CityLayout> layout;

    // Places later content is added to.
    Vec3 marketPlaza, parkCentre, fairgroundPlaza, downtownCentre, overviewPoint;
    CityPalette palette;

    // Filled by the slices, for reports and benchmarks.
    int objects = 0, renderers = 0, subMeshes = 0, colliders = 0, triangles = 0;
};

// Lane centre of road `r`: `forward` picks the direction start -> end, `lane` 0 is next to
// the centre line; `t` runs 0..1 from the lane's own start to its end.
Vec3 LaneCentre(const RoadPlan& r, bool forward, int lane, float t);

// Adds the city's build slices (ground and water, then the blocks row by row) to `build`.
void AddCitySlices(SceneBuild& build, std::shared_ptr<CityInfo> info, uint64_t seed,
                   const CityParams& params = {});
// The same with the seed drawn from the scene's random stream when the first slice runs.
void AddCitySlices(SceneBuild& build, std::shared_ptr<CityInfo> info);
// The same with the seed `seedOf` gives when the first slice runs.
void AddCitySlices(SceneBuild& build, std::shared_ptr<CityInfo> info, std::function<uint64_t(Scene&)> seedOf);
// A city seed drawn from the scene's random stream, as the scene-seeded slices draw it.
uint64_t DrawCitySeed(Scene& scene);

// The sunny-day look: gradient sky, three-colour ambient light, light fog toward the draw
// distance, and a "Sun" directional light with soft shadows.
void SetupCityLook(Scene& scene);
// Day or night for the city's own lights (windows and street lamps).
void SetCityNight(const CityInfo& info, bool night);

// The "City" scene (by name only): the city, its look and an overview camera.
void PlanCityScene(SceneBuild& build);
void RegisterCity(Runtime& runtime);

} // namespace nagar
