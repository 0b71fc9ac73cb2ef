/*
 * Hands one Runtime to six content modules in turn, each adding its own entries; the animation
 * demo, for one, goes into runtime.scenes().
 */
#include "Content.h"

#include "content/characters/AnimDemo.h"
#include "content/city/City.h"
#include "content/fixtures/PhysicsFixtures.h"
#include "content/scenes/TestWorld.h"
#include "content/ui/UiDemo.h"
#include "content/world/World.h"
#include "engine/scene/Runtime.h"

namespace nagar {

void RegisterContent(Runtime& runtime) {
    RegisterTestWorld(runtime);
    RegisterPhysicsDemo(runtime);
    RegisterCity(runtime);
    RegisterUiDemo(runtime);
    RegisterWorld(runtime);
    RegisterAnimDemo(runtime);
}

} // namespace nagar
