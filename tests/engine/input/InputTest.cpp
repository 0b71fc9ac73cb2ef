// The input layer: edges on both clocks, axis easing, pads, pointer, touches, on-screen controls.
#include "engine/input/Input.h"
#include "engine/base/Log.h"
#include "engine/input/ScriptedInput.h"
#include "engine/scene/Runtime.h"
#include "game/core/Controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace nagar {
namespace {

struct EdgeCounter : Component {
    Input* input = nullptr;
    int downInTick = 0, upInTick = 0, downInStep = 0, upInStep = 0, heldTicks = 0;
    int keyDownInStep = 0, keyDownInTick = 0;
    void Tick() override {
        downInTick += input->GetButtonDown("Jump");
        upInTick += input->GetButtonUp("Jump");
        heldTicks += input->GetButton("Jump");
        keyDownInTick += input->GetKeyDown(Key::G);
    }
    void PhysicsStep() override {
        downInStep += input->GetButtonDown("Jump");
        upInStep += input->GetButtonUp("Jump");
        keyDownInStep += input->GetKeyDown("g");
    }
};

// Presses come from a script (taps, at game times) and from a key that goes down and up
// inside one poll; each must be seen exactly once by the frame tick and once by the physics
// step, whether frames have no step (fast frames, slow motion) or several.
TEST(InputEdges, EachPressSeenOnceByFrameAndStepAtAnyRateAndScale) {
    struct Case {
        float fps, scale;
    };
    for (Case c : {Case{20, 1}, Case{60, 1}, Case{144, 1}, Case{300, 1}, Case{60, 0.1f}, Case{144, 0.1f},
                   Case{30, 3}}) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps, scale " << c.scale);
        Runtime rt;
        rt.SetTimeScale(c.scale);
        Input& input = rt.AddService<Input>(&rt, GameControls());
        ScriptedInput& script = input.AddDevice<ScriptedInput>(input);
        Scene& scene = rt.CreateScene("Fixture");
        EdgeCounter& counter = scene.CreateObject("counter").AddComponent<EdgeCounter>();
        counter.input = &input;
        const int kPresses = 6;
        for (int i = 0; i < kPresses; ++i) {
            ScriptStep tap;
            tap.time = (0.2 + 0.5 * i) * c.scale; // game seconds; far enough apart for a step between
            tap.verb = ScriptStep::Verb::Press;
            tap.name = "Jump";
            ASSERT_TRUE(script.Queue(tap));
        }
        int frames = int(std::ceil((0.5 + 0.5 * kPresses) * c.fps)) + 2;
        for (int f = 0; f < frames; ++f) {
            if (f % 40 == 10) { // a key tap between two polls
                input.OnKey(Key::G, true);
                input.OnKey(Key::G, false);
            }
            scene.Step(1.0f / c.fps);
        }
        int keyTaps = (frames + 29) / 40;
        // Long enough for a physics step after the last tap.
        for (int f = 0; f < int(std::ceil(0.05f * c.fps / c.scale)) + 2; ++f) scene.Step(1.0f / c.fps);
        EXPECT_EQ(script.pendingSteps(), 0u);
        EXPECT_EQ(counter.downInTick, kPresses);
        EXPECT_EQ(counter.upInTick, kPresses);
        EXPECT_EQ(counter.downInStep, kPresses);
        EXPECT_EQ(counter.upInStep, kPresses);
        // A scripted press is down for exactly one frame.
        EXPECT_EQ(counter.heldTicks, kPresses);
        EXPECT_EQ(counter.keyDownInTick, keyTaps);
        if (1.0f / c.fps * c.scale * 40 > 0.02f) {
            EXPECT_EQ(counter.keyDownInStep, keyTaps);
        }
    }
}

TEST(InputEdges, HoldReadsHeldUntilReleasedWithOneEdgeEach) {
    Input input(nullptr, GameControls());
    ScriptedInput script(input);
    script.Hold("LeftShift");
    input.Poll(0.016f);
    EXPECT_TRUE(input.GetButtonDown("LeftShift"));
    EXPECT_TRUE(input.GetButton("LeftShift"));
    input.Poll(0.016f);
    EXPECT_FALSE(input.GetButtonDown("LeftShift"));
    EXPECT_TRUE(input.GetButton("LeftShift"));
    // The keyboard joins in and lets go while the script still holds: no new edges.
    input.OnKey(Key::LeftShift, true);
    input.OnKey(Key::LeftShift, false);
    input.Poll(0.016f);
    EXPECT_FALSE(input.GetButtonDown("LeftShift"));
    EXPECT_FALSE(input.GetButtonUp("LeftShift"));
    script.Release("LeftShift");
    script.Release("LeftShift"); // releasing twice does not steal another holder's press
    input.Poll(0.016f);
    EXPECT_TRUE(input.GetButtonUp("LeftShift"));
    EXPECT_FALSE(input.GetButton("LeftShift"));
}

TEST(InputEdges, OnScreenButtonsSharingANameReleaseWhenBothAreUp) {
    Input input(nullptr, GameControls());
    input.PressVirtualButton("F");
    input.PressVirtualButton("F");
    input.Poll(0.016f);
    EXPECT_TRUE(input.GetButtonDown("F"));
    input.ReleaseVirtualButton("F");
    input.Poll(0.016f);
    EXPECT_TRUE(input.GetButton("F"));
    input.ReleaseVirtualButton("F");
    input.ReleaseVirtualButton("F"); // one too many: stays at zero
    input.Poll(0.016f);
    EXPECT_TRUE(input.GetButtonUp("F"));
    input.PressVirtualButton("F");
    input.Poll(0.016f);
    EXPECT_TRUE(input.GetButtonDown("F"));
}

TEST(InputEdges, TapFromTheUiMidFrameIsDownOneFrameAndUpTheNext) {
    Input input(nullptr, GameControls());
    input.Poll(0.016f);
    input.TapVirtualButton("E"); // after the poll, as a UI click would
    input.Poll(0.016f);
    EXPECT_TRUE(input.GetButtonDown("E"));
    EXPECT_TRUE(input.GetButton("E"));
    input.Poll(0.016f);
    EXPECT_TRUE(input.GetButtonUp("E"));
    EXPECT_FALSE(input.GetButton("E"));
}

// Keys ease the way a stick would, on real time: the same at every frame rate and in slow motion.
TEST(InputAxes, KeyEasingFollowsRealTimeAtAnyFrameRateAndTimeScale) {
    struct Case {
        float fps, scale;
    };
    for (Case c : {Case{30, 1}, Case{60, 1}, Case{144, 1}, Case{60, 0.1f}}) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps, scale " << c.scale);
        Runtime rt;
        rt.SetTimeScale(c.scale);
        Input& input = rt.AddService<Input>(&rt, GameControls());
        Scene& scene = rt.CreateScene("Fixture");
        auto stepFor = [&](float seconds) {
            int frames = int(std::lround(seconds * c.fps));
            for (int i = 0; i < frames; ++i) scene.Step(1.0f / c.fps);
        };
        input.OnKey(Key::D, true);
        stepFor(1.0f / 6.0f); // half-way at 3 units per second
        EXPECT_NEAR(input.GetAxis("Horizontal"), 0.5f, 0.03f);
        EXPECT_EQ(input.GetAxisRaw("Horizontal"), 1.0f);
        stepFor(0.25f);
        EXPECT_EQ(input.GetAxis("Horizontal"), 1.0f);
        input.OnKey(Key::D, false);
        stepFor(1.0f / 6.0f);
        EXPECT_NEAR(input.GetAxis("Horizontal"), 0.5f, 0.03f);
        EXPECT_EQ(input.GetAxisRaw("Horizontal"), 0.0f);
        // Turning the other way jumps through zero at once.
        input.OnKey(Key::A, true);
        scene.Step(1.0f / c.fps);
        EXPECT_NEAR(input.GetAxis("Horizontal"), -3.0f / c.fps, 1e-4f);
        // Both directions held cancel out.
        input.OnKey(Key::D, true);
        stepFor(0.5f);
        EXPECT_EQ(input.GetAxis("Horizontal"), 0.0f);
    }
}

TEST(InputAxes, PadSticksTriggersAndDpadMapWithTheirSignConventions) {
    struct Case {
        PadAxis axis;
        float reading;
        const char* name;
        float expected;
    };
    const Case cases[] = {
        {PadAxis::LeftY, -1.0f, "Vertical", 1.0f}, // stick up is forward
        {PadAxis::LeftY, 1.0f, "Vertical", -1.0f},
        {PadAxis::LeftX, 0.1f, "Horizontal", 0.0f},     // inside the dead zone
        {PadAxis::LeftX, -0.995f, "Horizontal", -1.0f}, // worn pads still reach full
        {PadAxis::LeftX, 0.595f, "Horizontal", 0.5f},   // rescaled past the dead zone
        {PadAxis::RightY, -1.0f, "Ps4_RV", -1.0f},      // pushing up reads -1, as the pad does
        {PadAxis::RightY, -1.0f, "MouseA", 1.0f},       // camera orbit: up is +1 like the mouse
        {PadAxis::RightX, 1.0f, "Ps4_RH", 1.0f},
        {PadAxis::RightTrigger, 0.99f, "PS4_R2", 1.0f}, // exactly 1 fires
        {PadAxis::RightTrigger, 0.03f, "PS4_R2", 0.0f},
        {PadAxis::LeftTrigger, 0.525f, "PS4_L2", 0.5f},
        {PadAxis::LeftTrigger, 2.0f, "PS4_L2", 1.0f}, // out-of-range readings are clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " from " << PadAxisName(c.axis) << " = " << c.reading);
        Input input(nullptr, GameControls());
        input.OnPadAxis(0, c.axis, c.reading);
        input.Poll(0.016f);
        EXPECT_NEAR(input.GetAxis(c.name), c.expected, 1e-5f);
        EXPECT_EQ(input.GetAxis(c.name), input.GetAxisRaw(c.name)); // sticks are not eased
        if (c.expected == 1.0f || c.expected == -1.0f) {
            EXPECT_EQ(input.GetAxis(c.name), c.expected);
        }
    }

    // The weapon wheel takes the heading of (RH, 0, -RV): stick up points at 0 degrees,
    // right at 90.
    Input input(nullptr, GameControls());
    input.OnPadAxis(0, PadAxis::RightX, 1.0f);
    input.OnPadAxis(0, PadAxis::RightY, -1.0f);
    input.Poll(0.016f);
    float heading = std::atan2(input.GetAxis("Ps4_RH"), -input.GetAxis("Ps4_RV")) * 57.29578f;
    EXPECT_NEAR(heading, 45.0f, 1e-3f);

    // The d-pad reads exactly -1 in the frame it is pressed; buttons follow the pad.
    input.OnPadButton(0, PadButton::DpadLeft, true);
    input.OnPadButton(0, PadButton::LeftShoulder, true);
    input.Poll(0.016f);
    EXPECT_EQ(input.GetAxis("D-PadHorizontal"), -1.0f);
    EXPECT_TRUE(input.GetButtonDown("PS4_L1"));
    // Unplugging lets go of everything the pad held.
    input.OnPadRemoved(0);
    input.Poll(0.016f);
    EXPECT_TRUE(input.GetButtonUp("PS4_L1"));
    EXPECT_EQ(input.GetAxis("D-PadHorizontal"), 0.0f);
    EXPECT_EQ(input.GetAxis("Ps4_RH"), 0.0f);
}

TEST(InputAxes, TwoPadsTheStrongestReadingWins) {
    Input input(nullptr, GameControls());
    input.OnPadAxis(0, PadAxis::LeftX, 0.6f);
    input.OnPadAxis(1, PadAxis::LeftX, -0.9f);
    input.OnKey(Key::D, true);
    input.Poll(0.05f); // key eased to 0.15 only
    EXPECT_NEAR(input.GetAxis("Horizontal"), (-0.9f + 0.19f) / 0.81f, 1e-5f);
}

TEST(InputPointer, MouseMotionAndWheelArePerFrameAmounts) {
    Input input(nullptr, GameControls());
    input.OnMouseMotion({100, 50}, {4, -2});
    input.OnMouseMotion({110, 60}, {10, 10}); // two events in one frame add up
    input.OnMouseWheel(1.0f);
    input.Poll(0.016f);
    EXPECT_FLOAT_EQ(input.GetAxis("Mouse X"), 1.4f); // 0.1 per pixel, not clamped
    EXPECT_FLOAT_EQ(input.GetAxis("Mouse Y"), 0.8f);
    EXPECT_FLOAT_EQ(input.GetAxis("MouseD"), 1.4f);
    EXPECT_FLOAT_EQ(input.GetAxis("Mouse ScrollWheel"), 0.1f);
    EXPECT_EQ(input.mousePosition(), (Vec2{110, 60}));
    input.Poll(0.016f);
    EXPECT_EQ(input.GetAxis("Mouse X"), 0.0f);
    EXPECT_EQ(input.GetAxis("Mouse ScrollWheel"), 0.0f);
    EXPECT_EQ(input.mousePosition(), (Vec2{110, 60}));
}

// The weapon wheel wants the pointer: it shows (look mode off) and moving it looks nowhere, while
// the wheel and clicks still get its position.
TEST(InputPointer, APointerWantedForTheUiStopsMouseLook) {
    struct Case {
        bool relative, touch, wanted, looking;
    } cases[] = {
        {true, false, false, true},  {true, false, true, false}, {false, false, false, false},
        {false, false, true, false}, {true, true, false, false},
    };
    for (const Case& c : cases) {
        Input input(nullptr, GameControls());
        input.SetRelativeMouseMode(c.relative);
        input.SetTouchMode(c.touch);
        input.SetPointerWanted(c.wanted);
        input.OnMouseMotion({200, 100}, {10, 5});
        input.Poll(0.016f);
        const std::string what = std::string("relative ") + (c.relative ? "on" : "off") + ", touch " +
                                 (c.touch ? "on" : "off") + ", wanted " + (c.wanted ? "yes" : "no");
        EXPECT_EQ(input.mouseLooking(), c.looking) << what;
        EXPECT_FLOAT_EQ(input.GetAxis("Mouse X"), c.wanted ? 0.0f : 1.0f) << what;
        EXPECT_EQ(input.mousePosition(), (Vec2{200, 100})) << what;
    }
}

TEST(InputPointer, AClickThatLandsOnTheUiDoesNotFire) {
    Input input(nullptr, GameControls());
    input.SetUiHitTest([](Vec2 p) { return p.x < 100; }); // a HUD strip on the left
    input.OnMouseMotion({50, 50}, {});
    input.OnMouseButton(0, true);
    input.Poll(0.016f);
    EXPECT_TRUE(input.IsPointerOverUi());
    EXPECT_TRUE(input.GetMouseButtonDown(0));
    EXPECT_FALSE(input.GetButton("Q"));
    // Dragging off the UI while held does not start firing either.
    input.OnMouseMotion({500, 50}, {450, 0});
    input.Poll(0.016f);
    EXPECT_FALSE(input.IsPointerOverUi());
    EXPECT_FALSE(input.GetButton("Q"));
    input.OnMouseButton(0, false);
    input.OnMouseButton(0, true);
    input.Poll(0.016f);
    EXPECT_TRUE(input.GetButtonDown("Q"));
}

TEST(InputTouches, PhasesDeltasAndThePrimaryFingerAsMouse) {
    Input input(nullptr, GameControls());
    input.OnTouch(3, {100, 100}, TouchPhase::Began);
    input.Poll(0.016f);
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).fingerId, 3);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
    EXPECT_TRUE(input.GetMouseButtonDown(0));

    input.OnTouch(3, {110, 95}, TouchPhase::Moved);
    input.OnTouch(3, {120, 90}, TouchPhase::Moved);
    input.OnTouch(5, {1500, 500}, TouchPhase::Began); // a second finger is not the mouse
    input.Poll(0.016f);
    ASSERT_EQ(input.touchCount(), 2);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(input.GetTouch(0).deltaPosition, (Vec2{20, -10}));
    EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Began);
    EXPECT_EQ(input.mousePosition(), (Vec2{120, 90}));

    input.Poll(0.016f);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(input.GetTouch(0).deltaPosition, (Vec2{}));

    input.OnTouch(3, {125, 90}, TouchPhase::Ended);
    input.Poll(0.016f);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(input.GetTouch(0).deltaPosition, (Vec2{5, 0}));
    EXPECT_TRUE(input.GetMouseButtonUp(0));
    input.Poll(0.016f);
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).fingerId, 5);
    EXPECT_FALSE(input.GetMouseButton(0)); // the second finger did not take over the mouse

    // A tap inside one poll: Began this frame, Ended the next.
    input.OnTouch(7, {10, 10}, TouchPhase::Began);
    input.OnTouch(7, {10, 10}, TouchPhase::Ended);
    input.Poll(0.016f);
    EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Began);
    input.Poll(0.016f);
    EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Ended);
    input.Poll(0.016f);
    EXPECT_EQ(input.touchCount(), 1);
}

TEST(InputTouches, AFingerStandsInForTheMouseButNeverFiresItsBinding) {
    Input input(nullptr, GameControls());
    // Off the UI, where a click fires: a finger looks, it does not punch or shoot.
    input.OnTouch(1, {900, 400}, TouchPhase::Began);
    input.Poll(0.016f);
    EXPECT_TRUE(input.GetMouseButtonDown(0));
    EXPECT_FALSE(input.GetButtonDown("Q"));
    EXPECT_FALSE(input.GetButton("Q"));
    input.OnTouch(1, {900, 400}, TouchPhase::Ended);
    input.Poll(0.016f);
    EXPECT_FALSE(input.GetButtonUp("Q"));
    // The real mouse still clicks "Fire" afterwards.
    input.OnMouseMotion({900, 400}, {});
    input.OnMouseButton(0, true);
    input.Poll(0.016f);
    EXPECT_TRUE(input.GetButtonDown("Q"));
}

TEST(InputTouches, OverUiPerFingerAndSafeOutOfRangeReads) {
    Input input(nullptr, GameControls());
    input.OnTouch(0, {10, 10}, TouchPhase::Began);
    input.OnTouch(1, {900, 10}, TouchPhase::Began);
    input.SetTouchOverUi(0, true);
    input.Poll(0.016f);
    EXPECT_TRUE(input.IsPointerOverUi(0));
    EXPECT_FALSE(input.IsPointerOverUi(1));
    EXPECT_FALSE(input.IsPointerOverUi(42));
    LogCapture log;
    EXPECT_EQ(input.GetTouch(2).phase, TouchPhase::Canceled);
    EXPECT_EQ(input.GetTouch(-1).fingerId, -1);
    EXPECT_EQ(log.Lines().size(), 1u);
    // Losing focus cancels every finger and lets go of the mouse.
    input.OnFocusLost();
    input.Poll(0.016f);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Canceled);
    EXPECT_FALSE(input.GetMouseButton(0));
}

TEST(InputVirtual, JoystickAxisHoldsItsValueAndBeatsWeakerSources) {
    Input input(nullptr, GameControls());
    input.SetVirtualAxis("Horizontal", 0.4f);
    input.OnPadAxis(0, PadAxis::LeftX, 0.3f);
    input.Poll(0.016f);
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0.4f);
    input.Poll(0.016f);
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0.4f);
    input.SetVirtualAxis("Vertical", -7.0f); // clamped
    EXPECT_EQ(input.GetAxis("Vertical"), -1.0f);
    input.SetVirtualAxis("Horizontal", 0.0f);
    input.Poll(0.016f);
    EXPECT_NEAR(input.GetAxis("Horizontal"), (0.3f - 0.19f) / 0.81f, 1e-5f);
}

TEST(InputNames, UnknownNamesReadNothingAndLogOnce) {
    Input input(nullptr, GameControls());
    LogCapture log;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(input.GetAxis("Sideways"), 0.0f);
        EXPECT_FALSE(input.GetButtonDown("Jumpp"));
        EXPECT_FALSE(input.GetKey("hyper"));
        input.PressVirtualButton("Jumpp");
    }
    EXPECT_EQ(log.Lines().size(), 3u);
    EXPECT_TRUE(log.Contains("Sideways"));
    EXPECT_TRUE(log.Contains("hyper"));
    EXPECT_TRUE(input.GetKey("page up") == false);
    EXPECT_EQ(KeyFromName("Page Up"), Key::PageUp);
    EXPECT_EQ(KeyFromName("LeftShift"), Key::LeftShift);
}

TEST(InputBindings, RebindingTakesEffectAndKeepsWhatIsHeld) {
    Input input(nullptr, GameControls());
    input.PressVirtualButton("Jump");
    input.Poll(0.016f);
    ASSERT_TRUE(input.GetButton("Jump"));
    BindingTable table = input.bindings();
    for (ButtonBinding& b : table.buttons)
        if (b.name == "Jump") b.sources = {InputSource::Of(Key::J)};
    input.SetBindings(table);
    input.Poll(0.016f);
    EXPECT_TRUE(input.GetButton("Jump"));
    EXPECT_FALSE(input.GetButtonDown("Jump")); // no second press from the rebind
    input.ReleaseVirtualButton("Jump");
    input.OnKey(Key::Space, true);
    input.Poll(0.016f);
    EXPECT_FALSE(input.GetButton("Jump"));
    input.OnKey(Key::J, true);
    input.Poll(0.016f);
    EXPECT_TRUE(input.GetButtonDown("Jump"));
}

struct BoundCase {
    const char* name;
    std::function<void(Input&)> feed;
    const char* axis;
    float reads;
};

TEST(InputBounds, NoSourceFeedsTheGameANonNumberOrAnAbsurdValue) {
    const float most = Input::kMaxMotionAxis;
    const BoundCase cases[] = {
        {"a huge mouse step",
         [](Input& in) {
             in.OnMouseMotion({10, 10}, {3e38f, -3e38f});
         },
         "Mouse X", most},
        {"two of them in one frame",
         [](Input& in) {
             in.OnMouseMotion({10, 10}, {3e38f, 0});
             in.OnMouseMotion({10, 10}, {3e38f, 0});
         },
         "Mouse X", most},
        {"an infinite step",
         [](Input& in) {
             in.OnMouseMotion({10, 10}, {-INFINITY, 1});
         },
         "Mouse X", 0},
        {"a step that is not a number",
         [](Input& in) {
             in.OnMouseMotion({10, 10}, {NAN, 1});
         },
         "Mouse Y", 0},
        {"a wheel spun for ever", [](Input& in) { in.OnMouseWheel(INFINITY); }, "Mouse ScrollWheel", 0},
        {"a huge wheel turn", [](Input& in) { in.OnMouseWheel(-3e38f); }, "Mouse ScrollWheel",
         -Input::kMaxNotches * 0.1f},
        {"a script's huge held look", [](Input& in) { in.SetVirtualAxis("Mouse X", 3e38f); }, "Mouse X",
         most},
        {"a script's look that is not a number", [](Input& in) { in.SetVirtualAxis("Mouse X", NAN); },
         "Mouse X", 0},
        {"a huge held look plus a huge step",
         [](Input& in) {
             in.SetVirtualAxis("Mouse X", -3e38f);
             in.OnMouseMotion({10, 10}, {-3e38f, 0});
         },
         "Mouse X", -most},
        {"a stick pushed past the end", [](Input& in) { in.SetVirtualAxis("Horizontal", 3e38f); },
         "Horizontal", 1},
        {"a pad axis that is not a number", [](Input& in) { in.OnPadAxis(0, PadAxis::LeftX, NAN); },
         "Horizontal", 0},
    };
    for (const BoundCase& c : cases) {
        Input input(nullptr, GameControls());
        c.feed(input);
        input.Poll(1.0f / 60.0f);
        EXPECT_FLOAT_EQ(input.GetAxis(c.axis), c.reads) << c.name;
        EXPECT_FLOAT_EQ(input.GetAxisRaw(c.axis), c.reads) << c.name;
        EXPECT_TRUE(std::isfinite(input.mouseDelta().x) && std::isfinite(input.mouseDelta().y)) << c.name;
        EXPECT_LE(std::fabs(input.mouseDelta().x), Input::kMaxPixels) << c.name;
        EXPECT_TRUE(std::isfinite(input.mouseScrollDelta())) << c.name;
    }
}

TEST(InputBounds, PositionsAndTheScreenSizeStayNumbersOnTheScreensScale) {
    Input input(nullptr, GameControls());
    input.OnMouseMotion({100, 50}, {});
    input.OnMouseMotion({NAN, 3}, {});
    EXPECT_EQ(input.mousePosition(), (Vec2{100, 50})) << "a position that is not a number is dropped";
    input.OnMouseMotion({3e38f, -INFINITY}, {});
    EXPECT_EQ(input.mousePosition(), (Vec2{100, 50}));
    input.OnMouseMotion({3e38f, -3e38f}, {});
    EXPECT_EQ(input.mousePosition(), (Vec2{Input::kMaxPixels, -Input::kMaxPixels}));

    // A finger flung from one end of the float range to the other: its drag stays a number.
    input.OnTouch(3, {-3e38f, 10}, TouchPhase::Began);
    input.Poll(0.016f);
    input.OnTouch(3, {3e38f, 10}, TouchPhase::Moved);
    input.Poll(0.016f);
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_FLOAT_EQ(input.GetTouch(0).position.x, Input::kMaxPixels);
    EXPECT_FLOAT_EQ(input.GetTouch(0).deltaPosition.x, 2 * Input::kMaxPixels);

    input.SetScreenSize({1280, 720});
    for (Vec2 bad : {Vec2{NAN, 720}, Vec2{0, 720}, Vec2{1280, -1}, Vec2{INFINITY, 720}, Vec2{3e38f, 720}}) {
        input.SetScreenSize(bad);
        EXPECT_EQ(input.screenSize(), (Vec2{1280, 720})) << bad.x << " x " << bad.y;
    }
}

} // namespace
} // namespace nagar
