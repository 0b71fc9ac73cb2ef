#pragma once
// nagar-sim scripts: one step a line, `TIME VERB ARGS`, `#` starts a comment, a name with a
// space is written in double quotes ("Mouse X"). TIME is seconds of play from the start.
// The whole script is checked before the run; the first bad line is reported with its number.
// Input verbs are the input layer's own script language; the rest are set-up verbs.

#include "engine/input/ScriptedInput.h"
#include "game/core/Controls.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nagar::sim {

struct ScriptStep {
    int line = 0;
    double time = 0.0;
    std::string verb;
    std::vector<std::string> args;
    std::optional<nagar::ScriptStep> input; // set for the input verbs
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

} // namespace nagar::sim
