#pragma once
// Registers every scene and template the game ships with.

namespace nagar {
class Runtime;

void RegisterContent(Runtime& runtime);

} // namespace nagar
