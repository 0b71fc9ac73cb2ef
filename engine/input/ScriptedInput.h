#pragma once
// Input driven from tests and from nagar-sim scripts, through the same layer the devices feed.
// Script lines read `TIME VERB ARGS`, a name with a space in double quotes, `#` starting a
// comment:
//   hold BUTTON | release BUTTON | press BUTTON (down this frame, up the next)
//   axis NAME VALUE | key KEY down|up | touch ID X Y down|move|up
// TIME is seconds of game (scaled) time; a step runs in the first poll at or after it.

#include "Input.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace nagar {

struct ScriptStep {
    enum class Verb : uint8_t { Hold, Release, Press, Axis, Key, Touch };
    double time = 0.0;
    Verb verb = Verb::Hold;
    std::string name;   // button or axis
    float value = 0.0f; // axis
    Key key = Key::None;
    bool down = true; // key
    int fingerId = 0;
    Vec2 position; // touch, pixels from the bottom-left
    TouchPhase phase = TouchPhase::Began;
};

// The one number parser of scripts: true when all of `word` is a decimal number that a float
// holds (zero or a normal value: no nan, inf, overflow or denormal). Otherwise false, with
// `why` ("'1e-310' is too close to 0 for a float (write 0)") if given.
bool ParseScriptNumber(std::string_view word, double& out, std::string* why = nullptr);

// Splits a line into words; double quotes group words, `#` outside quotes ends the line.
// False, with a message, on an unclosed quote.
bool SplitScriptLine(std::string_view line, std::vector<std::string>& words, std::string& error);

enum class ScriptParse : uint8_t { Ok, Empty, OtherVerb, Error };
// Parses one line. OtherVerb leaves the line to the caller (nagar-sim has set-up verbs of its
// own); Error fills `error` with what is wrong.
ScriptParse ParseScriptLine(std::string_view line, ScriptStep& step, std::string& error);

class ScriptedInput : public InputDevice {
public:
    explicit ScriptedInput(Input& input) : input_(&input) {}

    // At once.
    void Hold(std::string_view button);
    void Release(std::string_view button); // only what this script holds
    void Press(std::string_view button);
    void Axis(std::string_view axis, float value);
    void SetKey(Key key, bool down);
    void TouchAt(int fingerId, Vec2 position, TouchPhase phase);
    // False, with a message, for a button or axis the bindings do not have.
    bool Apply(const ScriptStep& step, std::string* error = nullptr);

    // Later: steps run in time order (queue order among equal times).
    bool Queue(ScriptStep step, std::string* error = nullptr);
    // A whole script of input verbs. Nothing is queued unless every line is good; the error
    // names the first bad line ("line 3: ...").
    bool Load(std::string_view script, std::string& error);
    size_t pendingSteps() const { return queue_.size() - next_; }

    void Poll(Input& input) override;

private:
    bool Check(const ScriptStep& step, std::string* error) const;

    Input* input_;
    std::vector<ScriptStep> queue_;
    size_t next_ = 0;
    std::multiset<std::string, std::less<>> held_;
};

} // namespace nagar
