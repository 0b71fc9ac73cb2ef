/*
 * Turns script text into a list of timed steps and loads such text from disk. Each line passes a
 * chain of checks: plain characters, splitting into words, the time, the verb and its word count
 * from a table, then the values. Input verbs are parsed once more by the input layer, and that
 * result travels in the step beside the words. The first failure ends the parse with a line number
 * and no steps, so a caller never gets half a script.
 */
#include "Script.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nagar::sim {

// Each row holds the verb, its usage text for error messages, the least and most words after it,
// and what it still lacks. A non-empty last field makes ParseScript refuse the verb, as it does
// for dial here; a caller can pass another table. The list is built once, so the reference stays
// valid.
const std::vector<VerbSpec>& DefaultVerbs() {
    static const std::vector<VerbSpec> verbs = {
        {"hold", "hold BUTTON", 1, 1, ""},
        {"release", "release BUTTON", 1, 1, ""},
        {"press", "press BUTTON", 1, 1, ""},
        {"axis", "axis NAME VALUE", 2, 2, ""},
        {"key", "key KEY down|up", 2, 2, ""},
        {"touch", "touch ID X Y down|move|up", 4, 4, ""},
        {"click", "click UI/OBJECT/PATH", 1, 1, ""},
        {"dial", "dial NUMBER", 1, 1, "the phone"},
        {"teleport", "teleport player X Y Z [YAW]", 4, 5, ""},
        {"spawn", "spawn TEMPLATE X Y Z [YAW]", 4, 5, ""},
        {"timescale", "timescale V", 1, 1, ""},
        {"report", "report", 0, 0, ""},
    };
    return verbs;
}

namespace {

// X Y Z [YAW] at args[first]: a place in the world and a heading.
std::string Placement(const std::vector<std::string>& args, size_t first, ScriptStep& step) {
    static const char* const names[] = {"X", "Y", "Z", "YAW"};
    // Slots not given stay 0, so a missing YAW means heading 0. There are four slots, so a table
    // may allow these verbs at most five words: the first one and then X Y Z YAW.
    double v[4] = {0, 0, 0, 0};
    for (size_t i = first; i < args.size(); ++i) {
        std::string why;
        if (!ParseScriptNumber(args[i], v[i - first], &why))
            return "X, Y, Z and YAW must be numbers: " + std::string(names[i - first]) + " " + why;
    }
    const float w = kWorldHalfWidth;
    // The limits themselves are allowed. The check comes before the narrowing to float, and step
    // is written only once everything has passed.
    if (std::fabs(v[0]) > w || std::fabs(v[2]) > w || v[1] < kWorldLowest || v[1] > kWorldHighest)
        return "the position is beyond the world's bounds (|X| and |Z| up to " + std::to_string(int(w)) +
               " m, Y from " + std::to_string(int(kWorldLowest)) + " to " +
               std::to_string(int(kWorldHighest)) + " m)";
    if (std::fabs(v[3]) > 360.0) return "YAW is in degrees, -360..360";
    step.position = {float(v[0]), float(v[1]), float(v[2])};
    step.yaw = float(v[3]);
    return {};
}

// Returns an empty string when the values are fine, else the reason. It reads args[0] without
// looking at the size, so the word count must have been checked against the table first. Verbs not
// named here pass unchanged.
std::string ParseArgs(const VerbSpec& v, ScriptStep& step) {
    const std::vector<std::string>& args = step.args;
    const std::string_view n = v.name;
    if (n == "dial") {
        for (char c : args[0])
            if (!(c >= '0' && c <= '9') && c != '*' && c != '#')
                return "a number to dial has only 0-9, * and #";
    }
    if (n == "teleport") {
        if (args[0] != "player") return "only the player can be teleported";
        return Placement(args, 1, step);
    }
    if (n == "spawn") return Placement(args, 1, step);
    if (n == "timescale") {
        double d;
        std::string why;
        if (!ParseScriptNumber(args[0], d, &why)) return "the time scale must be a number in 0..100: " + why;
        if (d < 0.0 || d > 100.0) return "the time scale must be a number in 0..100";
        step.value = float(d);
    }
    return {};
}

// Script lines are plain text; a control byte is a corrupt or binary file, shown escaped so the
// message itself stays plain. Tabs and the CR of CRLF endings are whitespace.
std::string ControlByte(std::string_view line) {
    for (size_t i = 0; i < line.size(); ++i) {
        // Unsigned, because with a signed char the bytes from 0x80 up would be negative and count
        // as control bytes, and UTF-8 text would be refused.
        const auto c = static_cast<unsigned char>(line[i]);
        if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            return "a control byte " + std::string(hex) + " at column " + std::to_string(i + 1) +
                   " (scripts are plain text)";
        }
    }
    return {};
}

} // namespace

static bool IsInputVerb(std::string_view v) {
    return v == "hold" || v == "release" || v == "press" || v == "axis" || v == "key" || v == "touch";
}

// The input layer parses its verbs; the names must also be in the runner's bindings.
static std::string ParseInputStep(std::string_view line, const BindingTable& bindings,
                                  nagar::ScriptStep& out) {
    std::string error;
    if (ParseScriptLine(line, out, error) != nagar::ScriptParse::Ok) return error;
    using Verb = nagar::ScriptStep::Verb;
    // Only hold, release and press name a button, so key and touch pass without a lookup.
    if ((out.verb == Verb::Hold || out.verb == Verb::Release || out.verb == Verb::Press) &&
        !bindings.FindButton(out.name))
        return "no button named '" + out.name + "'";
    if (out.verb == Verb::Axis && !bindings.FindAxis(out.name)) return "no axis named '" + out.name + "'";
    return {};
}

// Steps must come in time order, but equal times are fine and keep their order in the text: 1.0,
// 1.0, 2.5 passes, while 2.0 followed by 1.5 fails.
ScriptParse ParseScript(std::string_view text, const std::vector<VerbSpec>& verbs,
                        const BindingTable& bindings) {
    ScriptParse out;
    int lineNo = 0;
    double lastTime = 0.0;
    std::vector<std::string> words;
    while (!text.empty()) {
        ++lineNo;
        size_t nl = text.find('\n');
        // Without a newline this takes all the rest and the next line empties text, which ends the
        // loop. A newline at the very end adds no extra line.
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        // Clears the steps gathered so far, so a result with an error has none.
        auto fail = [&](const std::string& why) {
            out.steps.clear();
            out.error = "line " + std::to_string(lineNo) + ": " + why;
            return out;
        };
        if (std::string why = ControlByte(line); !why.empty()) return fail(why);
        std::string splitError;
        if (!SplitScriptLine(line, words, splitError)) return fail("a double quote is not closed");
        // Lines without words are skipped but already counted, so error messages match the line
        // numbers an editor shows.
        if (words.empty()) continue;
        ScriptStep step;
        step.line = lineNo;
        if (!ParseScriptNumber(words[0], step.time) || step.time < 0.0)
            return fail("a step starts with its time in seconds, not '" + words[0] + "'");
        if (step.time < lastTime) return fail("steps must be in time order");
        if (words.size() < 2) return fail("a verb is missing after the time");
        step.verb = words[1];
        step.args.assign(words.begin() + 2, words.end());
        const VerbSpec* verb = nullptr;
        // The loop runs to the end, so if a table names a verb twice the later row counts.
        for (const auto& v : verbs)
            if (v.name == step.verb) verb = &v;
        if (!verb) return fail("unknown verb '" + step.verb + "'");
        if (int(step.args.size()) < verb->minArgs || int(step.args.size()) > verb->maxArgs)
            return fail("'" + step.verb + "' is written: " + std::string(verb->usage));
        if (!verb->missing.empty())
            return fail("'" + step.verb + "' needs " + std::string(verb->missing) +
                        ", which this build does not have yet");
        if (std::string why = ParseArgs(*verb, step); !why.empty()) return fail(why);
        if (IsInputVerb(step.verb)) {
            nagar::ScriptStep input;
            if (std::string why = ParseInputStep(line, bindings, input); !why.empty()) return fail(why);
            // Edges are allowed. The test is written as "not inside" so that a NaN coordinate,
            // which fails every comparison, is refused as well.
            if (input.verb == nagar::ScriptStep::Verb::Touch &&
                !(input.position.x >= 0 && input.position.x <= kSimScreen.x && input.position.y >= 0 &&
                  input.position.y <= kSimScreen.y))
                return fail("a touch is on the " + std::to_string(int(kSimScreen.x)) + "x" +
                            std::to_string(int(kSimScreen.y)) + " screen: X 0.." +
                            std::to_string(int(kSimScreen.x)) + ", Y 0.." +
                            std::to_string(int(kSimScreen.y)));
            step.input = input;
        }
        lastTime = step.time;
        out.steps.push_back(std::move(step));
    }
    return out;
}

// On failure text is empty and error starts with the path; on success error is left as it was.
bool ReadScriptFile(const std::filesystem::path& path, std::string& text, std::string& error) {
    auto fail = [&](const std::string& why) {
        error = path.string() + ": " + why;
        text.clear();
        return false;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("cannot open the script (" + std::generic_category().message(errno) + ")");
    // Closes the descriptor on every way out below, the early failures included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Opening a folder for reading succeeds, so without this the failure would only show at the
    // first read, with a less helpful message.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) return fail("is a folder, not a script file");
    text.clear();
    char buffer[1 << 16];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the read before any data came; trying again loses nothing.
            if (errno == EINTR) continue;
            return fail("cannot read the script (" + std::generic_category().message(errno) + ")");
        }
        // Checked before appending, so text never grows past the limit even when the size isn't
        // known ahead, as with a pipe. A file of exactly the limit is accepted.
        if (text.size() + size_t(n) > kMaxScriptBytes)
            return fail("is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB: not a script");
        text.append(buffer, size_t(n));
    }
    return true;
}

} // namespace nagar::sim
