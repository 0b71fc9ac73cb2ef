#pragma once
// Finding the on-screen controls from outside, as a finger would: where a tap on one lands.

#include "engine/base/Vec.h"

#include <string>
#include <string_view>
#include <vector>

namespace nagar {
class Scene;
class SceneObject;
} // namespace nagar

namespace nagar::sim {

// Where a tap on the UI element at `path` (a '/'-separated path of object names from a root,
// "Canvas/FootButtons/JumpButton") lands: its centre, in touch coordinates (pixels of the UI's
// screen, origin bottom left, +y up). False, with why, when there is no such element, it is
// hidden, off the screen, or something else would take the tap there.
bool UiTapPoint(Scene& scene, std::string_view path, Vec2& point, std::string& why);

// The object's path from its root, as UiTapPoint takes it.
std::string UiPath(const SceneObject& object);

// The paths of the on-screen buttons a tap reaches now.
std::vector<std::string> PressableHudButtons(Scene& scene);

} // namespace nagar::sim
