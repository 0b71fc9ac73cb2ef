#pragma once
// nagar-sim scripts: one step a line, `TIME VERB ARGS`, `#` starts a comment, a name with a
// space is written in double quotes ("Mouse X"). TIME is seconds of play from the start.
// The whole script is checked before the run; the first bad line is reported with its number.
// Input verbs are the input layer's own script language; the rest are set-up verbs.

#include "engine/base/Vec.h"
#include "engine/input/ScriptedInput.h"
#include "game/core/Controls.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nagar::sim {

// How far from the origin a script may place things: the city (about 1.2 km across) and the
// airfield beyond it fit with room to spare, and a float still has centimetres out there.
inline constexpr float kWorldHalfWidth = 10000.0f; // |x| and |z|, metres
inline constexpr float kWorldLowest = -1000.0f;    // y, metres
inline constexpr float kWorldHighest = 10000.0f;

// The screen nagar-sim's UI is laid out for, in pixels; touches are on it (origin bottom left,
// +y up) and screenshots have its size.
inline constexpr Vec2 kSimScreen{1280.0f, 720.0f};

struct ScriptStep {
    int line = 0;
    double time = 0.0;
    std::string verb;
    std::vector<std::string> args;
    std::optional<nagar::ScriptStep> input; // set for the input verbs
    // The numbers, parsed once by the check: where and facing (teleport, spawn) and the time
    // scale (timescale).
    Vec3 position;
    float yaw = 0.0f;
    float value = 0.0f;
};

// What a verb takes, and whether this build can run it.
struct VerbSpec {
    std::string_view name;
    std::string_view usage; // "hold BUTTON"
    int minArgs = 0;
    int maxArgs = 0;
    // Empty when the verb can run; otherwise which part of the game it is waiting for.
    std::string_view missing;
};

struct ScriptParse {
    std::vector<ScriptStep> steps;
    std::string error; // "line 3: ..." or empty
    bool Ok() const { return error.empty(); }
};

// The verbs of the script language, with availability as given.
const std::vector<VerbSpec>& DefaultVerbs();

// Checks buttons and axes against `bindings` (the runner's input bindings).
ScriptParse ParseScript(std::string_view text, const std::vector<VerbSpec>& verbs,
                        const BindingTable& bindings = GameControls());

// Scripts are small text files; anything past this is not one (a device, a mistaken path).
inline constexpr size_t kMaxScriptBytes = 16u << 20;

// Reads a script file whole. False, with one line for the user, for a folder, a file that cannot
// be opened or read, or one larger than kMaxScriptBytes. Pipes and devices read until their end.
bool ReadScriptFile(const std::filesystem::path& path, std::string& text, std::string& error);

} // namespace nagar::sim
