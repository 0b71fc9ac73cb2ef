#include "Content.h"

#include "content/scenes/TestWorld.h"

namespace nagar {

void RegisterContent(Runtime& runtime) { RegisterTestWorld(runtime); }

} // namespace nagar
