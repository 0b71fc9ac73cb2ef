#pragma once
// The on-screen controls the riding components switch: the steering pair of the riding controls
// (children 5 and 6 of "Vehicle", holding "A" and "D") and the on-foot joystick (child 6 of
// "Canvas"). A rider gets the pair and loses the stick; on foot it is the other way round. The
// riding controls' holder itself fades in and out with the player's hands on the handle.

#include "engine/scene/SceneObject.h"

namespace nagar {

class Scene;

inline constexpr int kSteerLeftChild = 5;  // of "Vehicle": holds "A"
inline constexpr int kSteerRightChild = 6; // of "Vehicle": holds "D"
inline constexpr int kJoystickChild = 6;   // of "Canvas"

// Child `index` of the scene object named `holder`; none when either is missing (a scene
// without the HUD, such as a test fixture, rides without on-screen controls).
SceneObject* HudChild(Scene& scene, const char* holder, int index);

// Looks the three up; each is left empty when the HUD lacks it.
void FindRidingButtons(Scene& scene, Ref<SceneObject>& Abutton, Ref<SceneObject>& Dbutton,
                       Ref<SceneObject>& Joybutton);

// Shows or hides an optional object.
void ShowIfSet(const Ref<SceneObject>& object, bool on);

} // namespace nagar
