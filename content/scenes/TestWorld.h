#pragma once
// A small stand-in world registered as "World" (build index 2) until the city exists: ground,
// teleport points, a turning carousel and pedestrians-to-be that wander, come and go. It runs
// every part of the frame (ticks, sequences, delayed calls, spawns, timed removal, the scene's
// random stream), so the headless runner and the benchmarks have something real to run.

namespace nagar {
class Runtime;

void RegisterTestWorld(Runtime& runtime);

} // namespace nagar
