#pragma once
// The binding table: which keys, mouse controls and gamepad controls feed each virtual axis and
// button. It is plain data that the program hands to the input layer, so that a settings screen
// can rebind controls and a controls table for players is generated from the same entries.

#include "InputCodes.h"

#include <string>
#include <string_view>
#include <vector>

namespace nagar {

enum class SourceKind : uint8_t {
    Key,         // code = Key
    MouseButton, // code = button number (0 left, 1 right, 2 middle)
    PadButton,   // code = PadButton
    PadAxis,     // code = PadAxis
    MouseX,      // pointer motion in pixels this frame, +X right
    MouseY,      // pointer motion in pixels this frame, +Y up
    MouseWheel,  // wheel notches this frame, + away from the player
};

struct InputSource {
    SourceKind kind = SourceKind::Key;
    int code = 0;
    float scale = 1.0f; // analog sources only: multiplier, negative to invert

    static InputSource Of(Key key) { return {SourceKind::Key, int(key), 1.0f}; }
    static InputSource Of(PadButton b) { return {SourceKind::PadButton, int(b), 1.0f}; }
    static InputSource Of(PadAxis a, float scale = 1.0f) { return {SourceKind::PadAxis, int(a), scale}; }
    static InputSource Mouse(int button) { return {SourceKind::MouseButton, button, 1.0f}; }
    static InputSource Motion(SourceKind kind, float scale) { return {kind, 0, scale}; }
    bool operator==(const InputSource&) const = default;
};

// A virtual axis. Digital sources (keys, buttons) push toward -1 or +1 and ease the way a stick
// would; sticks and triggers are read through a dead zone; pointer motion and the wheel add
// their per-frame amounts. The value is the strongest of the digital, stick and on-screen
// values, plus the motion.
struct AxisBinding {
    std::string name;
    std::vector<InputSource> negative; // digital
    std::vector<InputSource> positive; // digital
    std::vector<InputSource> analog;   // pad axes, mouse motion, wheel
    float sensitivity = 3.0f;          // units per second toward a pressed direction
    float gravity = 3.0f;              // units per second back to 0 once released
    bool snap = true;                  // pressing the opposite way jumps through 0 at once
    bool smooth = true;                // false: digital sources read -1/0/1 at once (d-pad)
    float deadZone = 0.19f;            // sticks and triggers: readings below this are 0
    std::string what;                  // for players: what it does
    std::string onScreen;              // for players: the touch control that feeds it
};

struct ButtonBinding {
    std::string name;
    std::vector<InputSource> sources;
    std::string what;
    std::string onScreen;
};

struct BindingTable {
    std::vector<AxisBinding> axes;
    std::vector<ButtonBinding> buttons;

    const AxisBinding* FindAxis(std::string_view name) const;
    const ButtonBinding* FindButton(std::string_view name) const;
};

// A markdown table a player can read, generated from the bindings.
std::string BindingsMarkdown(const BindingTable& table);
// "left shift", "mouse left button", "R2 / RT", ...
std::string DescribeSource(const InputSource& source);

} // namespace nagar
