#include "World.h"

#include "content/city/City.h"
#include "content/player/Player.h"
#include "engine/scene/Runtime.h"

#include <memory>

namespace nagar {

void PlanWorld(SceneBuild& build) {
    auto city = std::make_shared<CityInfo>();
    AddCitySlices(build, city);
    build.Add("look", [](Scene& scene) { SetupCityLook(scene); });
    build.Add("player", [city](Scene& scene) { PlacePlayer(scene, city->playerStart, city->playerStartYaw); });
}

void RegisterWorld(Runtime& runtime) {
    RegisterPlayer(runtime);
    runtime.scenes().Register({"World", 2, PlanWorld});
}

} // namespace nagar
