#include "Script.h"

#include <charconv>
#include <cmath>

namespace nagar::sim {

const std::vector<VerbSpec>& DefaultVerbs() {
    static const std::vector<VerbSpec> verbs = {
        {"hold", "hold BUTTON", 1, 1, ""},
        {"release", "release BUTTON", 1, 1, ""},
        {"press", "press BUTTON", 1, 1, ""},
        {"axis", "axis NAME VALUE", 2, 2, ""},
        {"key", "key KEY down|up", 2, 2, ""},
        {"touch", "touch ID X Y down|move|up", 4, 4, ""},
        {"click", "click UI/OBJECT/PATH", 1, 1, "the UI layer"},
        {"dial", "dial NUMBER", 1, 1, "the phone"},
        {"teleport", "teleport player X Y Z [YAW]", 4, 5, ""},
        {"spawn", "spawn TEMPLATE X Y Z [YAW]", 4, 5, ""},
        {"timescale", "timescale V", 1, 1, ""},
        {"report", "report", 0, 0, ""},
    };
    return verbs;
}

static bool ParseNumber(const std::string& s, double& out) {
    const char* b = s.data();
    const char* e = b + s.size();
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e && std::isfinite(out);
}

static std::string CheckArgs(const VerbSpec& v, const std::vector<std::string>& args) {
    auto numberAt = [&](size_t i) {
        double d;
        return i >= args.size() || ParseNumber(args[i], d);
    };
    const std::string n(v.name);
    if (n == "dial") {
        for (char c : args[0])
            if (!(c >= '0' && c <= '9') && c != '*' && c != '#') return "a number to dial has only 0-9, * and #";
    }
    if (n == "teleport") {
        if (args[0] != "player") return "only the player can be teleported";
        for (size_t i = 1; i < args.size(); ++i)
            if (!numberAt(i)) return "X, Y, Z and YAW must be numbers";
    }
    if (n == "spawn")
        for (size_t i = 1; i < args.size(); ++i)
            if (!numberAt(i)) return "X, Y, Z and YAW must be numbers";
    if (n == "timescale") {
        double d;
        if (!ParseNumber(args[0], d) || d < 0.0 || d > 100.0) return "the time scale must be a number in 0..100";
    }
    return {};
}

static bool IsInputVerb(std::string_view v) {
    return v == "hold" || v == "release" || v == "press" || v == "axis" || v == "key" || v == "touch";
}

// The input layer parses its verbs; the names must also be in the runner's bindings.
static std::string ParseInputStep(std::string_view line, const BindingTable& bindings, nagar::ScriptStep& out) {
    std::string error;
    if (ParseScriptLine(line, out, error) != nagar::ScriptParse::Ok) return error;
    using Verb = nagar::ScriptStep::Verb;
    if ((out.verb == Verb::Hold || out.verb == Verb::Release || out.verb == Verb::Press) &&
        !bindings.FindButton(out.name))
        return "no button named '" + out.name + "'";
    if (out.verb == Verb::Axis && !bindings.FindAxis(out.name)) return "no axis named '" + out.name + "'";
    return {};
}

ScriptParse ParseScript(std::string_view text, const std::vector<VerbSpec>& verbs, const BindingTable& bindings) {
    ScriptParse out;
    int lineNo = 0;
    double lastTime = 0.0;
    std::vector<std::string> words;
    while (!text.empty()) {
        ++lineNo;
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        auto fail = [&](const std::string& why) {
            out.steps.clear();
            out.error = "line " + std::to_string(lineNo) + ": " + why;
            return out;
        };
        std::string splitError;
        if (!SplitScriptLine(line, words, splitError)) return fail("a double quote is not closed");
        if (words.empty()) continue;
        ScriptStep step;
        step.line = lineNo;
        if (!ParseNumber(words[0], step.time) || step.time < 0.0)
            return fail("a step starts with its time in seconds, not '" + words[0] + "'");
        if (step.time < lastTime) return fail("steps must be in time order");
        if (words.size() < 2) return fail("a verb is missing after the time");
        step.verb = words[1];
        step.args.assign(words.begin() + 2, words.end());
        const VerbSpec* verb = nullptr;
        for (const auto& v : verbs)
            if (v.name == step.verb) verb = &v;
        if (!verb) return fail("unknown verb '" + step.verb + "'");
        if (int(step.args.size()) < verb->minArgs || int(step.args.size()) > verb->maxArgs)
            return fail("'" + step.verb + "' is written: " + std::string(verb->usage));
        if (!verb->missing.empty())
            return fail("'" + step.verb + "' needs " + std::string(verb->missing) +
                        ", which this build does not have yet");
        if (std::string why = CheckArgs(*verb, step.args); !why.empty()) return fail(why);
        if (IsInputVerb(step.verb)) {
            nagar::ScriptStep input;
            if (std::string why = ParseInputStep(line, bindings, input); !why.empty()) return fail(why);
            step.input = input;
        }
        lastTime = step.time;
        out.steps.push_back(std::move(step));
    }
    return out;
}

} // namespace nagar::sim
