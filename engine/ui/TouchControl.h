#pragma once
// Marks a subtree of the UI as an on-screen control for touch play (a joystick, a button for the
// thumb). The scene's UiSystem leaves marked subtrees out of layout, drawing and hit tests while
// its touch-controls rule says they are not wanted, independently of whatever else shows or hides
// them (active flags, canvas groups).

#include "engine/scene/Component.h"

namespace nagar::ui {

class TouchControl : public Component {};

} // namespace nagar::ui
