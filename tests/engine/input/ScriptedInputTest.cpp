// Scripts: parsing of the input verbs and timed steps on the game clock.
#include "engine/input/ScriptedInput.h"
#include "engine/scene/Runtime.h"
#include "game/core/Controls.h"

#include <gtest/gtest.h>

namespace nagar {
namespace {

// Checks timed input scripts at three levels. Single lines go to ParseScriptLine, which returns a
// status and fills a ScriptStep or an error text. Whole scripts go to ScriptedInput::Load, which
// also checks names against the bindings in GameControls. The last two tests add the device to an
// Input inside a Runtime, step a Scene frame by frame and read the outcome through Input's
// queries, so steps are seen to follow the game clock.
TEST(ScriptParse, GoodLines) {
    struct Case {
        const char* line;
        ScriptStep::Verb verb;
        const char* name;
    };
    const Case cases[] = {
        {"1.5 hold Jump", ScriptStep::Verb::Hold, "Jump"},
        {"2 release Jump  # let go", ScriptStep::Verb::Release, "Jump"},
        {"0 press LeftShift", ScriptStep::Verb::Press, "LeftShift"},
        {"3 axis \"Mouse X\" -0.5", ScriptStep::Verb::Axis, "Mouse X"},
        {"4 key \"page up\" down", ScriptStep::Verb::Key, ""},
        {"5 touch 2 100 200.5 move", ScriptStep::Verb::Touch, ""},
        // The smallest and largest floats still read.
        {"6 axis Horizontal -1.2e-38", ScriptStep::Verb::Axis, "Horizontal"},
        {"7 axis Horizontal 3.4e38", ScriptStep::Verb::Axis, "Horizontal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScriptStep s;
        std::string error;
        ASSERT_EQ(ParseScriptLine(c.line, s, error), ScriptParse::Ok) << error;
        EXPECT_EQ(s.verb, c.verb);
        EXPECT_EQ(s.name, c.name);
    }
    ScriptStep s;
    std::string error;
    // These lines already had to parse as Ok in the loop above, so only the fields it left out are
    // checked here.
    ParseScriptLine("3 axis \"Mouse X\" -0.5", s, error);
    EXPECT_EQ(s.time, 3.0);
    EXPECT_FLOAT_EQ(s.value, -0.5f);
    ParseScriptLine("4 key \"page up\" down", s, error);
    EXPECT_EQ(s.key, Key::PageUp);
    EXPECT_TRUE(s.down);
    ParseScriptLine("5 touch 2 100 200.5 move", s, error);
    EXPECT_EQ(s.fingerId, 2);
    EXPECT_EQ(s.position, (Vec2{100, 200.5f}));
    EXPECT_EQ(s.phase, TouchPhase::Moved);
    EXPECT_EQ(ParseScriptLine("   # only a comment", s, error), ScriptParse::Empty);
    // A verb the parser does not handle has its own result, so a caller can tell a foreign step
    // from a malformed one.
    EXPECT_EQ(ParseScriptLine("1 teleport player 0 0 0", s, error), ScriptParse::OtherVerb);
}

TEST(ScriptParse, BadLinesSayWhatIsWrong) {
    struct Case {
        const char* line;
        const char* message;
    };
    // Numbers must fit a normal float: 1e-39 is refused because the smallest normal float is about
    // 1.18e-38, and 3.5e38 because the largest is about 3.40e38. -1e400 overflows even a double
    // and gets a different message.
    const Case cases[] = {
        {"soon hold Jump", "time"},
        {"-1 hold Jump", "time"},
        {"1", "no step"},
        {"1 hold", "usage"},
        {"1 hold Jump now", "usage"},
        {"1 axis Horizontal fast", "not a number"},
        {"1 axis Horizontal nan", "not a number"},
        {"1 axis Horizontal 1e-310", "'1e-310' is too close to 0 for a float"},
        {"1 axis Horizontal 3.5e38", "'3.5e38' is too large for a float"},
        {"1 axis Horizontal -1e400", "'-1e400' is beyond what a float can hold"},
        {"1 touch 1 0 1e-39 down", "'1e-39' is too close to 0 for a float"},
        {"1e-320 hold Jump", "time"},
        {"1 key hyper down", "no key"},
        {"1 key e sideways", "down or up"},
        {"1 touch 1.5 0 0 down", "whole number"},
        {"1 touch 1 x 0 down", "two numbers"},
        {"1 touch 1 0 0 tap", "down, move or up"},
        {"1 axis \"Mouse X 0.5", "unclosed quote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScriptStep s;
        std::string error;
        EXPECT_EQ(ParseScriptLine(c.line, s, error), ScriptParse::Error);
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(ScriptedInput, LoadRefusesTheWholeScriptAtTheFirstBadLine) {
    // No Runtime is needed here, because loading only looks names up in the controls and no step
    // is run.
    Input input(nullptr, GameControls());
    ScriptedInput script(input);
    std::string error;
    EXPECT_FALSE(script.Load("0 hold Jump\n\n1 hold Jupm\n2 release Jump\n", error));
    EXPECT_EQ(error, "line 3: no button named 'Jupm'");
    EXPECT_FALSE(script.Load("0 axis Sideways 1\n", error));
    EXPECT_EQ(error, "line 1: no axis named 'Sideways'");
    EXPECT_FALSE(script.Load("0 hold Jump\n0.5 dial 123\n", error));
    EXPECT_EQ(error, "line 2: unknown step '0.5 dial 123'");
    // Two of the refused scripts began with a valid hold step, so this shows that nothing before
    // the bad line is kept.
    EXPECT_EQ(script.pendingSteps(), 0u);
}

TEST(ScriptedInput, StepsRunInTheFirstFrameThatReachesTheirTime) {
    Runtime rt;
    Input& input = rt.AddService<Input>(&rt, GameControls());
    ScriptedInput& script = input.AddDevice<ScriptedInput>(input);
    std::string error;
    ASSERT_TRUE(script.Load("1 hold Jump\n"
                            "0.5 axis Horizontal 0.75\n" // out of order on purpose
                            "1 key e down\n"
                            "1.5 touch 0 300 400 down\n"
                            "2 release Jump\n"
                            "2 press F\n",
                            error))
        << error;
    Scene& scene = rt.CreateScene("Fixture");
    // The 1e-9 slack keeps rounding in the summed 1/60 s steps from costing an extra frame, which
    // would miss the Down and Up states that last one frame.
    auto runTo = [&](double t) {
        while (scene.time().frameTime + 1e-9 < t) scene.Step(1.0f / 60.0f);
    };
    // Frames fall on multiples of 1/60 s, so this stops at 29/60 = 0.483, the last frame before
    // 0.5.
    runTo(0.48);
    EXPECT_EQ(input.GetAxis("Horizontal"), 0.0f);
    runTo(0.5);
    EXPECT_EQ(input.GetAxis("Horizontal"), 0.75f);
    runTo(0.98);
    EXPECT_FALSE(input.GetButton("Jump"));
    runTo(1.0);
    EXPECT_TRUE(input.GetButtonDown("Jump"));
    EXPECT_TRUE(input.GetKeyDown(Key::E));
    runTo(1.5);
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).position, (Vec2{300, 400}));
    runTo(2.0);
    EXPECT_TRUE(input.GetButtonUp("Jump"));
    EXPECT_TRUE(input.GetButtonDown("F"));
    // A press needs no release line: F goes down in the frame that reaches 2 s and comes up in the
    // next.
    scene.Step(1.0f / 60.0f);
    EXPECT_TRUE(input.GetButtonUp("F"));
    EXPECT_EQ(script.pendingSteps(), 0u);
}

TEST(ScriptedInput, ScriptTimesAreGameTimeInSlowMotion) {
    Runtime rt;
    rt.SetTimeScale(0.1f);
    Input& input = rt.AddService<Input>(&rt, GameControls());
    ScriptedInput& script = input.AddDevice<ScriptedInput>(input);
    std::string error;
    ASSERT_TRUE(script.Load("0.1 hold Q\n", error));
    Scene& scene = rt.CreateScene("Fixture");
    // 59 frames make 0.983 s of real time but only 0.0983 s of game time, just short of the step.
    // On real time the hold would have started after about 6 frames.
    for (int i = 0; i < 59; ++i) scene.Step(1.0f / 60.0f);
    EXPECT_FALSE(input.GetButton("Q"));
    scene.Step(1.0f / 60.0f); // one real second: 0.1 s of game time
    EXPECT_TRUE(input.GetButton("Q"));
}

} // namespace
} // namespace nagar
