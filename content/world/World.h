#pragma once
// The world scene ("World", build index 2): the city, its look, and the player on the market
// plaza with the follow camera and the HUD.

namespace nagar {

class Runtime;
class SceneBuild;

void PlanWorld(SceneBuild& build);
void RegisterWorld(Runtime& runtime);

} // namespace nagar
