#pragma once
// The game's controls: the named axes and buttons the game reads, and which keys, mouse
// controls and gamepad controls feed each. The program hands this table to the input layer;
// the README's controls table is generated from it (CONTROLS.md beside this file).

#include "engine/input/Bindings.h"

#include <string_view>

namespace nagar::controls {

// Axes.
inline constexpr std::string_view Horizontal = "Horizontal";  // move and steer left / right
inline constexpr std::string_view Vertical = "Vertical";      // move forward / back
inline constexpr std::string_view LookX = "Mouse X";          // look left / right
inline constexpr std::string_view LookY = "Mouse Y";          // look up / down
inline constexpr std::string_view Zoom = "Mouse ScrollWheel"; // the orbit camera's distance
inline constexpr std::string_view RightTrigger = "PS4_R2";    // fire; throttle
inline constexpr std::string_view LeftTrigger = "PS4_L2";     // brake / reverse
inline constexpr std::string_view PadLookX = "Ps4_RH";        // right stick X
inline constexpr std::string_view PadLookY = "Ps4_RV";        // right stick Y, up reads -1
inline constexpr std::string_view DPadHorizontal = "D-PadHorizontal";
inline constexpr std::string_view OrbitX = "MouseD"; // vehicle camera orbit left / right
inline constexpr std::string_view OrbitY = "MouseA"; // vehicle camera orbit up / down

// Buttons.
inline constexpr std::string_view Jump = "Jump"; // also the handbrake
inline constexpr std::string_view Run = "LeftShift";
inline constexpr std::string_view Enter = "F"; // get in / out of a vehicle
inline constexpr std::string_view Aim = "E";
inline constexpr std::string_view Fire = "Q"; // punch or fire
inline constexpr std::string_view Detonate = "QQ";
inline constexpr std::string_view Ability = "T"; // slow motion in vehicles
inline constexpr std::string_view View = "V";    // first / third person; a long hold hides the HUD
inline constexpr std::string_view Gas = "W";
inline constexpr std::string_view Brake = "S";
inline constexpr std::string_view SteerLeft = "A";
inline constexpr std::string_view SteerRight = "D";
inline constexpr std::string_view Light = "L";
inline constexpr std::string_view Horn = "H";
inline constexpr std::string_view TrainBrake = "Space";
inline constexpr std::string_view WeaponWheel = "Tab";
inline constexpr std::string_view PhoneDelete = "Backspace";
inline constexpr std::string_view PadWeaponWheel = "PS4_L1";
inline constexpr std::string_view RearBrake = "PS4_R1";
inline constexpr std::string_view LeftStickClick = "PS4_LS";
inline constexpr std::string_view RightStickClick = "PS4_RS";

} // namespace nagar::controls

namespace nagar {

// Every control above with its sources and its description for players.
BindingTable GameControls();

} // namespace nagar
