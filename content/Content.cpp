#include "Content.h"

#include "content/city/City.h"
#include "content/fixtures/PhysicsFixtures.h"
#include "content/scenes/TestWorld.h"
#include "engine/scene/Runtime.h"

namespace nagar {

void RegisterContent(Runtime& runtime) {
    RegisterTestWorld(runtime);
    RegisterPhysicsDemo(runtime);
    RegisterCity(runtime);
    // The world scene, until the city generator takes its place.
    runtime.scenes().Register({"World", 2, PlanTestWorld});
}

} // namespace nagar
