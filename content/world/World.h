#pragma once
// The world scene ("World", build index 2): the city, its look, and the player on the market
// plaza with the follow camera and the HUD; the walkways' navigation mesh and the pedestrians on it.

namespace nagar {

// The walkways' navigation mesh cells (m) and tiles (cells a side).
inline constexpr float kWalkwayCellSize = 0.6f;
inline constexpr int kWalkwayTileCells = 64;

class Runtime;
class SceneBuild;

void PlanWorld(SceneBuild& build);
void RegisterWorld(Runtime& runtime);

} // namespace nagar
