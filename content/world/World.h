#pragma once
// The world scene ("World", build index 2): the city, its look, and the player on the market
// plaza with the follow camera and the HUD; the walkways' navigation mesh and the pedestrians on it.

#include <cstdint>

namespace nagar {

// The walkways' navigation mesh cells (m) and tiles (cells a side).
inline constexpr float kWalkwayCellSize = 0.6f;
inline constexpr int kWalkwayTileCells = 64;

class Runtime;
class SceneBuild;

// The city is drawn from the first load's random stream and kept by the runtime: every reload
// (the respawn) restarts the same city, and builds its walkways' mesh no more.
void PlanWorld(SceneBuild& build);
// The same world on the city of `citySeed`.
void PlanWorld(SceneBuild& build, uint64_t citySeed);
void RegisterWorld(Runtime& runtime);

} // namespace nagar
