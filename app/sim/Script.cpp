#include "Script.h"

#include <charconv>
#include <cmath>

namespace nagar::sim {

const std::vector<VerbSpec>& DefaultVerbs() {
    static const std::vector<VerbSpec> verbs = {
        {"hold", "hold BUTTON", 1, 1, "the input layer"},
        {"release", "release BUTTON", 1, 1, "the input layer"},
        {"press", "press BUTTON", 1, 1, "the input layer"},
        {"axis", "axis NAME VALUE", 2, 2, "the input layer"},
        {"key", "key KEY down|up", 2, 2, "the input layer"},
        {"touch", "touch ID X Y down|move|up", 4, 4, "the input layer"},
        {"click", "click UI/OBJECT/PATH", 1, 1, "the UI layer"},
        {"dial", "dial NUMBER", 1, 1, "the phone"},
        {"teleport", "teleport player X Y Z [YAW]", 4, 5, "the player"},
        {"spawn", "spawn TEMPLATE X Y Z [YAW]", 4, 5, ""},
        {"timescale", "timescale V", 1, 1, ""},
        {"report", "report", 0, 0, ""},
    };
    return verbs;
}

bool SplitWords(std::string_view line, std::vector<std::string>& words) {
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string word;
        if (line[i] == '"') {
            size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) return false;
            word.assign(line.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
            word.assign(line.substr(i, end - i));
            i = end;
        }
        words.push_back(std::move(word));
    }
    return true;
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
    if (n == "axis" && !numberAt(1)) return "the axis value must be a number";
    if (n == "key" && args[1] != "down" && args[1] != "up") return "a key goes 'down' or 'up'";
    if (n == "touch") {
        if (!numberAt(0) || !numberAt(1) || !numberAt(2)) return "touch ID, X and Y must be numbers";
        if (args[3] != "down" && args[3] != "move" && args[3] != "up") return "a touch goes 'down', 'move' or 'up'";
    }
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

ScriptParse ParseScript(std::string_view text, const std::vector<VerbSpec>& verbs) {
    ScriptParse out;
    int lineNo = 0;
    double lastTime = 0.0;
    std::vector<std::string> words;
    while (!text.empty()) {
        ++lineNo;
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A '#' outside quotes starts a comment.
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '"') quoted = !quoted;
            if (line[i] == '#' && !quoted) {
                line = line.substr(0, i);
                break;
            }
        }
        auto fail = [&](const std::string& why) {
            out.steps.clear();
            out.error = "line " + std::to_string(lineNo) + ": " + why;
            return out;
        };
        if (!SplitWords(line, words)) return fail("a double quote is not closed");
        if (words.empty()) continue;
        ScriptStep step;
        step.line = lineNo;
        if (!ParseNumber(words[0], step.time) || step.time < 0.0)
            return fail("a step starts with its time in seconds, not '" + words[0] + "'");
        if (step.time < lastTime) return fail("steps must be in time order");
        if (words.size() < 2) return fail("a verb is missing after the time");
        step.verb = words[1];
        step.args.assign(words.begin() + 2, words.end());
        const VerbSpec* spec = nullptr;
        for (const auto& v : verbs)
            if (v.name == step.verb) spec = &v;
        if (!spec) return fail("unknown verb '" + step.verb + "'");
        if (int(step.args.size()) < spec->minArgs || int(step.args.size()) > spec->maxArgs)
            return fail("'" + step.verb + "' is written: " + std::string(spec->usage));
        if (!spec->missing.empty())
            return fail("'" + step.verb + "' needs " + std::string(spec->missing) +
                        ", which this build does not have yet");
        if (std::string why = CheckArgs(*spec, step.args); !why.empty()) return fail(why);
        lastTime = step.time;
        out.steps.push_back(std::move(step));
    }
    return out;
}

} // namespace nagar::sim
