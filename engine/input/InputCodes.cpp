/*
 * Turns key codes into names and back, and controller buttons and axes into labels for display. An
 * enum value is used directly as the index into its name table, so the tables and the enums must
 * keep the same order and change together. The way back, from text to key, lower-cases the text
 * and searches the key table first, then the aliases. The returned views point at string literals,
 * so they stay valid for the whole run.
 */
#include "InputCodes.h"

#include <array>
#include <cctype>
#include <string>

namespace nagar {
namespace {

// Too many entries fail to compile, but a short table compiles and leaves empty names at its end,
// which an empty search string would then match.
constexpr std::array<std::string_view, size_t(Key::Count)> kKeyNames = {
    "none",      "a",         "b",      "c",      "d",          "e",           "f",         "g",
    "h",         "i",         "j",      "k",      "l",          "m",           "n",         "o",
    "p",         "q",         "r",      "s",      "t",          "u",           "v",         "w",
    "x",         "y",         "z",      "0",      "1",          "2",           "3",         "4",
    "5",         "6",         "7",      "8",      "9",          "space",       "return",    "escape",
    "backspace", "tab",       "delete", "insert", "home",       "end",         "page up",   "page down",
    "up",        "down",      "left",   "right",  "left shift", "right shift", "left ctrl", "right ctrl",
    "left alt",  "right alt", "menu",   "f1",     "f2",         "f3",          "f4",        "f5",
    "f6",        "f7",        "f8",     "f9",     "f10",        "f11",         "f12",       "-",
    "=",         ",",         ".",      "/",      ";",          "'",           "[",         "]",
    "\\",        "`",
};

constexpr std::array<std::string_view, size_t(PadButton::Count)> kPadButtonNames = {
    "Cross / A",
    "Circle / B",
    "Square / X",
    "Triangle / Y",
    "Share / Back",
    "PS / Guide",
    "Options / Start",
    "L3 (left stick click)",
    "R3 (right stick click)",
    "L1 / LB",
    "R1 / RB",
    "D-pad up",
    "D-pad down",
    "D-pad left",
    "D-pad right",
};

constexpr std::array<std::string_view, size_t(PadAxis::Count)> kPadAxisNames = {
    "left stick X", "left stick Y", "right stick X", "right stick Y", "L2 / LT", "R2 / RT",
};

struct Alias {
    std::string_view name;
    Key key;
};
// Keys here must be in lower case, because they are compared with lowered text. A bare "shift" or
// "ctrl" means the left key only.
constexpr Alias kAliases[] = {
    {"leftshift", Key::LeftShift},
    {"rightshift", Key::RightShift},
    {"shift", Key::LeftShift},
    {"leftcontrol", Key::LeftControl},
    {"left control", Key::LeftControl},
    {"ctrl", Key::LeftControl},
    {"esc", Key::Escape},
    {"enter", Key::Return},
    {"pageup", Key::PageUp},
    {"pagedown", Key::PageDown},
    {"up arrow", Key::UpArrow},
    {"down arrow", Key::DownArrow},
    {"left arrow", Key::LeftArrow},
    {"right arrow", Key::RightArrow},
    {"uparrow", Key::UpArrow},
    {"downarrow", Key::DownArrow},
    {"leftarrow", Key::LeftArrow},
    {"rightarrow", Key::RightArrow},
};

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast matters: tolower is undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

std::string_view KeyName(Key key) {
    size_t i = size_t(key);
    return i < kKeyNames.size() ? kKeyNames[i] : "none";
}

std::optional<Key> KeyFromName(std::string_view name) {
    std::string lower = Lower(name);
    // Starts at 1 so that "none" is not accepted as a key.
    for (size_t i = 1; i < kKeyNames.size(); ++i)
        if (kKeyNames[i] == lower) return Key(i);
    for (const Alias& a : kAliases)
        if (a.name == lower) return a.key;
    return std::nullopt;
}

std::string_view PadButtonName(PadButton button) {
    size_t i = size_t(button);
    return i < kPadButtonNames.size() ? kPadButtonNames[i] : "?";
}

std::string_view PadAxisName(PadAxis axis) {
    size_t i = size_t(axis);
    return i < kPadAxisNames.size() ? kPadAxisNames[i] : "?";
}

} // namespace nagar
