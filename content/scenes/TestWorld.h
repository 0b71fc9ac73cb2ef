#pragma once
// A small world registered by name as "TestWorld": ground,
// teleport points, a turning carousel and pedestrians-to-be that wander, come and go. It runs
// every part of the frame (ticks, sequences, delayed calls, spawns, timed removal, the scene's
// random stream), so the headless runner and the benchmarks have something real to run.

namespace nagar {
class Runtime;
class SceneBuild;

// Registers the scene and the "Wanderer" template.
void RegisterTestWorld(Runtime& runtime);
void PlanTestWorld(SceneBuild& build);

} // namespace nagar
