/*
 * Reads text scripts into timed steps and plays them into the input layer through its
 * virtual-button, axis, key and touch calls. Parsing settles the form of a line, while Check
 * settles whether its names exist in the current bindings; a step passes Check when queued and
 * again when applied. The queue is kept in time order behind a cursor: steps before next_ have
 * run, and Poll moves the cursor forward as the game clock reaches them. Hold and Release share a
 * record of what the script is holding.
 */
#include "ScriptedInput.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace nagar {

// The whole word must be used up, so "1.5s" fails, and so does "+1", since from_chars takes no
// leading plus. On failure `out` is left as it was.
bool ParseScriptNumber(std::string_view word, double& out, std::string* why) {
    const char* begin = word.data();
    const char* end = begin + word.size();
    double v = 0.0;
    auto [ptr, ec] = std::from_chars(begin, end, v);
    const char* problem = nullptr;
    constexpr double kFloatMax = std::numeric_limits<float>::max();
    constexpr double kFloatMin = std::numeric_limits<float>::min(); // the smallest normal float
    // An out-of-range result is let through to the next branch for its own message. It must be
    // caught there, because from_chars then leaves v at 0, which would pass as a good number. 1e39
    // fits a double but fails the float maximum; 1e-40 fails the minimum.
    if (word.empty() || ptr != end || (ec != std::errc() && ec != std::errc::result_out_of_range))
        problem = "is not a number";
    else if (ec == std::errc::result_out_of_range)
        problem = "is beyond what a float can hold";
    else if (!std::isfinite(v))
        problem = "is not a number"; // "nan", "inf"
    else if (std::fabs(v) > kFloatMax)
        problem = "is too large for a float";
    else if (v != 0.0 && std::fabs(v) < kFloatMin)
        // A denormal: it loses precision, is slow, and some conversions refuse it. Nothing a
        // script means.
        problem = "is too close to 0 for a float (write 0)";
    if (problem) {
        if (why) *why = "'" + std::string(word) + "' " + problem;
        return false;
    }
    out = v;
    return true;
}

// Quotes may open in the middle of a word, so ab"c d"e is the one word "abc de"; there is no
// escape for a quote inside quotes. A # ends the line even inside an unquoted word. When this
// returns false, `words` may hold the words found so far.
bool SplitScriptLine(std::string_view line, std::vector<std::string>& words, std::string& error) {
    words.clear();
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : line) {
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else {
                word += c;
            }
            continue;
        }
        if (c == '#') break;
        if (c == '"') {
            quoted = true;
            // Set at the quote itself, so that "" counts as an empty word instead of vanishing.
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted) {
        error = "unclosed quote";
        return false;
    }
    if (inWord) words.push_back(std::move(word));
    return true;
}

// On Empty the step is untouched. On OtherVerb only its time is meaningful: the verb still reads
// Hold from the reset, and `error` is not written.
ScriptParse ParseScriptLine(std::string_view line, ScriptStep& step, std::string& error) {
    std::vector<std::string> w;
    if (!SplitScriptLine(line, w, error)) return ScriptParse::Error;
    if (w.empty()) return ScriptParse::Empty;
    step = ScriptStep{};
    if (!ParseScriptNumber(w[0], step.time) || step.time < 0) {
        error = "a line starts with a time in seconds, not '" + w[0] + "'";
        return ScriptParse::Error;
    }
    if (w.size() < 2) {
        error = "a time with no step";
        return ScriptParse::Error;
    }
    const std::string& verb = w[1];
    // The count is exact, time and verb included. `1 press Left Fire` has four words where three
    // are wanted, so a name with a space fails here unless quoted.
    auto want = [&](size_t args, const char* usage) {
        if (w.size() == args + 2) return true;
        error = std::string("usage: TIME ") + usage;
        return false;
    };
    if (verb == "hold" || verb == "release" || verb == "press") {
        if (!want(1, (verb + " BUTTON").c_str())) return ScriptParse::Error;
        step.verb = verb == "hold"      ? ScriptStep::Verb::Hold
                    : verb == "release" ? ScriptStep::Verb::Release
                                        : ScriptStep::Verb::Press;
        step.name = w[2];
        return ScriptParse::Ok;
    }
    if (verb == "axis") {
        if (!want(2, "axis NAME VALUE")) return ScriptParse::Error;
        double v;
        std::string why;
        if (!ParseScriptNumber(w[3], v, &why)) {
            error = "axis value " + why;
            return ScriptParse::Error;
        }
        step.verb = ScriptStep::Verb::Axis;
        step.name = w[2];
        step.value = float(v);
        return ScriptParse::Ok;
    }
    if (verb == "key") {
        if (!want(2, "key KEY down|up")) return ScriptParse::Error;
        auto key = KeyFromName(w[2]);
        if (!key) {
            error = "no key named '" + w[2] + "'";
            return ScriptParse::Error;
        }
        if (w[3] != "down" && w[3] != "up") {
            error = "key state is down or up, not '" + w[3] + "'";
            return ScriptParse::Error;
        }
        step.verb = ScriptStep::Verb::Key;
        step.key = *key;
        step.down = w[3] == "down";
        return ScriptParse::Ok;
    }
    if (verb == "touch") {
        if (!want(4, "touch ID X Y down|move|up")) return ScriptParse::Error;
        double id, x, y;
        // The range is tested before the cast to int below, so the conversion is exact.
        if (!ParseScriptNumber(w[2], id) || id < 0 || id > 1000 || id != std::floor(id)) {
            error = "touch id '" + w[2] + "' is not a whole number 0..1000";
            return ScriptParse::Error;
        }
        std::string why;
        // Stops at the first bad coordinate, so `why` speaks of x when both are wrong.
        if (!ParseScriptNumber(w[3], x, &why) || !ParseScriptNumber(w[4], y, &why)) {
            error = "touch position '" + w[3] + " " + w[4] + "' is not two numbers: " + why;
            return ScriptParse::Error;
        }
        const std::string& p = w[5];
        if (p != "down" && p != "move" && p != "up") {
            error = "touch phase is down, move or up, not '" + p + "'";
            return ScriptParse::Error;
        }
        step.verb = ScriptStep::Verb::Touch;
        step.fingerId = int(id);
        step.position = {float(x), float(y)};
        step.phase = p == "down" ? TouchPhase::Began : p == "move" ? TouchPhase::Moved : TouchPhase::Ended;
        return ScriptParse::Ok;
    }
    return ScriptParse::OtherVerb;
}

// Holding the same button twice stores two entries and presses twice, so it takes two releases to
// let go.
void ScriptedInput::Hold(std::string_view button) {
    held_.emplace(button);
    input_->PressVirtualButton(button);
}

void ScriptedInput::Release(std::string_view button) {
    auto it = held_.find(button);
    if (it == held_.end()) return;
    // Erases by iterator to drop a single entry; erasing by name would drop all the holds of that
    // button while releasing it once.
    held_.erase(it);
    input_->ReleaseVirtualButton(button);
}

// A tap is not recorded in held_, since the input lets it go by itself.
void ScriptedInput::Press(std::string_view button) { input_->TapVirtualButton(button); }
void ScriptedInput::Axis(std::string_view axis, float value) { input_->SetVirtualAxis(axis, value); }
void ScriptedInput::SetKey(Key key, bool down) { input_->OnKey(key, down); }
void ScriptedInput::TouchAt(int fingerId, Vec2 position, TouchPhase phase) {
    input_->OnTouch(fingerId, position, phase);
}

bool ScriptedInput::Check(const ScriptStep& step, std::string* error) const {
    const BindingTable& b = input_->bindings();
    bool ok = true;
    std::string what;
    switch (step.verb) {
    case ScriptStep::Verb::Hold:
    case ScriptStep::Verb::Release:
    case ScriptStep::Verb::Press:
        ok = b.FindButton(step.name) != nullptr;
        what = "no button named '" + step.name + "'";
        break;
    case ScriptStep::Verb::Axis:
        ok = b.FindAxis(step.name) != nullptr;
        what = "no axis named '" + step.name + "'";
        break;
    case ScriptStep::Verb::Key:
        ok = step.key != Key::None && step.key < Key::Count;
        what = "no such key";
        break;
    case ScriptStep::Verb::Touch:
        // The line parser already refuses such numbers, but steps can also be built in code and
        // passed to Apply or Queue.
        ok = std::isfinite(step.position.x) && std::isfinite(step.position.y);
        what = "touch position is not finite";
        break;
    }
    if (!ok && error) *error = what;
    return ok;
}

bool ScriptedInput::Apply(const ScriptStep& step, std::string* error) {
    // Checked again although queued steps have passed once, because the bindings may have been
    // replaced in between.
    if (!Check(step, error)) return false;
    switch (step.verb) {
    case ScriptStep::Verb::Hold:
        Hold(step.name);
        break;
    case ScriptStep::Verb::Release:
        Release(step.name);
        break;
    case ScriptStep::Verb::Press:
        Press(step.name);
        break;
    case ScriptStep::Verb::Axis:
        Axis(step.name, step.value);
        break;
    case ScriptStep::Verb::Key:
        SetKey(step.key, step.down);
        break;
    case ScriptStep::Verb::Touch:
        TouchAt(step.fingerId, step.position, step.phase);
        break;
    }
    return true;
}

bool ScriptedInput::Queue(ScriptStep step, std::string* error) {
    if (!Check(step, error)) return false;
    // The search starts at next_, so a step whose time has passed goes to the front of the waiting
    // ones and runs at the next poll. upper_bound places a new step at 2 s after those already
    // waiting at 2 s.
    auto at = std::upper_bound(queue_.begin() + std::ptrdiff_t(next_), queue_.end(), step.time,
                               [](double t, const ScriptStep& s) { return t < s.time; });
    queue_.insert(at, std::move(step));
    return true;
}

// Lines need not be in time order, since Queue sorts them in. Blank and comment lines still count
// towards the line number in an error.
bool ScriptedInput::Load(std::string_view script, std::string& error) {
    std::vector<ScriptStep> steps;
    int lineNumber = 0;
    while (!script.empty()) {
        size_t end = script.find('\n');
        std::string_view line = script.substr(0, end);
        script = end == std::string_view::npos ? std::string_view{} : script.substr(end + 1);
        ++lineNumber;
        ScriptStep step;
        std::string why;
        ScriptParse r = ParseScriptLine(line, step, why);
        if (r == ScriptParse::Empty) continue;
        if (r == ScriptParse::OtherVerb) why = "unknown step '" + std::string(line) + "'";
        if (r == ScriptParse::Ok && !Check(step, &why)) r = ScriptParse::Error;
        if (r != ScriptParse::Ok) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        }
        steps.push_back(std::move(step));
    }
    // The results can be ignored: these steps passed the same Check above.
    for (ScriptStep& s : steps) Queue(std::move(s));
    return true;
}

// Several steps may fall due in one frame and run in queue order. Without a runtime the clock
// stays at 0, so only steps at time 0 run. A step that no longer passes Check is skipped silently.
void ScriptedInput::Poll(Input& input) {
    // A step is due in the first frame whose clock has reached it; the small allowance absorbs
    // the rounding of summed frame times (60 frames of 1/60 s read 0.99999...).
    const double now = input.frameTime() + 1e-6;
    while (next_ < queue_.size() && queue_[next_].time <= now) Apply(queue_[next_++]);
    // Storage is dropped only once the last step has run; until then finished steps stay in front
    // of the cursor.
    if (next_ == queue_.size()) {
        queue_.clear();
        next_ = 0;
    }
}

} // namespace nagar
