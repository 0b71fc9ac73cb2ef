#pragma once
// The playable character's animation controller: eleven layers, each with the states the
// player's components cross-fade to, and the clips behind them as keyframe tables over the
// humanoid's rest pose (see HumanoidClips.h for the angle conventions).
//
// Layers: 0 base (walking blend, combat stance), 1 run, 2 get-up, 3 aim, 4 gun, 5 action
// (punches, kicks, head hits), 6 vehicles, 7 gestures (helmet off), 8 jump, 9 hold gun,
// 10 phone. The layers other components fill later start with an empty default state.

#include "Humanoid.h"
#include "engine/anim/AnimatorController.h"

#include <memory>

namespace nagar {

class AssetCache;

// Layer numbers, as the player's components address them.
namespace playerlayers {
inline constexpr int Base = 0;
inline constexpr int Run = 1;
inline constexpr int Stand = 2;
inline constexpr int Aim = 3;
inline constexpr int Gun = 4;
inline constexpr int Action = 5;
inline constexpr int Vehicle = 6;
inline constexpr int Gesture = 7;
inline constexpr int Jump = 8;
inline constexpr int HoldGun = 9;
inline constexpr int Phone = 10;
inline constexpr int kCount = 11;
} // namespace playerlayers

// Lengths the player's timing depends on, seconds.
inline constexpr float kNoActionLength = 0.9f; // sets the swing of a punch
// Control comes back 4 s after the get-up starts: the rise fills most of it, then a breath.
inline constexpr float kGetUpLength = 3.6f;
inline constexpr float kHelmetOffLength = 2.0f;
inline constexpr float kJumpLength = 1.0f;

// Builds (and compiles) the controller; hips heights in the clips follow `body`.
std::shared_ptr<const AnimatorController> MakePlayerController(const HumanoidBody& body = {});
// The same, built once per body build and shared by every character of that build.
std::shared_ptr<const AnimatorController> SharedPlayerController(AssetCache& assets,
                                                                 const HumanoidBody& body = {});

// The pedestrians' controller, from the same motions: one base layer with the walking, running
// and fighting blends, the blows given and taken, getting up and talking; layer 1 holds the limp
// pose of the dead.
std::shared_ptr<const AnimatorController> MakePedestrianController(const HumanoidBody& body = {});
std::shared_ptr<const AnimatorController> SharedPedestrianController(AssetCache& assets,
                                                                     const HumanoidBody& body = {});

} // namespace nagar
