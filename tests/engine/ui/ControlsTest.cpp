// Sliders, the on-screen joystick and on-screen buttons driven by pointers, headless.
#include "UiFixture.h"

#include "engine/ui/OnScreenControls.h"
#include "engine/ui/Slider.h"

namespace nagar::ui::test {
namespace {

// Drives sliders, a joystick and on-screen buttons with queued pointer events and checks what they
// report. The usual cycle is to place a control on the canvas, queue events with a pointer id,
// position and phase, step the scene so that they are delivered, then read the result. Sliders
// hold their own value, while the joystick and buttons write to a controls object looked up by
// scene, where axes and virtual buttons are read by name. Hiding a held control releases it at
// once, without a step.
struct Controls : UiFixture {
    Slider& MakeSlider(float x, float y, float w, float h) {
        SceneObject& o = scene.CreateObject("Slider", &canvasObject);
        Place(o, x, y, w, h);
        o.AddComponent<Image>();
        SceneObject& fill = scene.CreateObject("Fill", &o);
        UiRect& fr = fill.AddComponent<UiRect>();
        fr.SetStretch();
        // The fill lies over the slider's own image; taking it out of raycasts lets a press reach
        // the slider underneath.
        fill.AddComponent<Image>().raycastTarget = false;
        Slider& s = o.AddComponent<Slider>();
        s.fillRect = Ref<UiRect>(fr);
        return s;
    }
    OnScreenControls& controls() { return OnScreenControlsOf(scene); }
};

TEST_F(Controls, SliderValueIsClampedRoundedAndNotifiesOnChange) {
    Slider& s = MakeSlider(960, 540, 400, 40);
    s.minValue = 0;
    s.maxValue = 100;
    std::vector<float> seen;
    s.onValueChanged.AddListener([&](float v) { seen.push_back(v); });
    struct Step {
        float set;
        bool wholeNumbers;
        float expect;
        bool notified;
    };
    // Each row starts from the value the previous one left: NaN keeps the 0 that -5 was clamped
    // to, and 33.6 rounds to 34. Four of the six rows notify.
    const Step steps[] = {
        {40, false, 40, true},   {40, false, 40, false}, // no change, no call
        {150, false, 100, true}, {-5, false, 0, true},   {std::nanf(""), false, 0, false}, // NaN is ignored
        {33.6f, true, 34, true},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.set);
        size_t before = seen.size();
        // Set before SetValue, because rounding is applied to the value as it comes in.
        s.wholeNumbers = st.wholeNumbers;
        s.SetValue(st.set);
        EXPECT_FLOAT_EQ(s.value(), st.expect);
        EXPECT_EQ(seen.size(), before + (st.notified ? 1 : 0));
    }
    s.SetValueWithoutNotify(50);
    EXPECT_FLOAT_EQ(s.value(), 50);
    EXPECT_FLOAT_EQ(s.normalizedValue(), 0.5f);
    // The fill shows the value through its right anchor: 50 out of 0..100 puts it at half the
    // width. The silent setter must move it too.
    EXPECT_FLOAT_EQ(s.fillRect->anchorMax.x, 0.5f);
    // Still the four calls from the table; SetValueWithoutNotify added none.
    EXPECT_EQ(seen.size(), 4u);
}

TEST_F(Controls, SliderFollowsPressAndDragAlongItsLength) {
    Slider& s = MakeSlider(960, 540, 400, 40); // 760..1160 on screen
    s.minValue = 10;
    s.maxValue = 20;
    scene.Step(0.02f);
    ui.QueuePointer({0, At(860, 540), PointerPhase::Down}); // a quarter along
    scene.Step(0.02f);
    // (860 - 760) / 400 = 0.25 of the way, so 10 + 0.25 * 10 = 12.5.
    EXPECT_NEAR(s.value(), 12.5f, 1e-4f);
    ui.QueuePointer({0, At(1300, 900), PointerPhase::Move}); // dragged past the end, off the slider
    scene.Step(0.02f);
    // The pressed pointer keeps the slider even off its rectangle. (1300 - 760) / 400 = 1.35 is
    // clamped to 1, giving the maximum.
    EXPECT_FLOAT_EQ(s.value(), 20.0f);
    ui.QueuePointer({0, At(1300, 900), PointerPhase::Up});
    ui.QueuePointer({0, At(1060, 540), PointerPhase::Move}); // hovering after release moves nothing
    scene.Step(0.02f);
    EXPECT_FLOAT_EQ(s.value(), 20.0f);

    s.direction = SliderDirection::RightToLeft;
    ui.QueueTap(At(860, 540));
    scene.Step(0.02f);
    // Measured from the right edge, the same point is 0.75 along, so 10 + 0.75 * 10 = 17.5.
    EXPECT_NEAR(s.value(), 17.5f, 1e-4f);
    s.interactable = false;
    // Would give 12.5 if the slider still reacted, so an ignored tap can be told from one that
    // lands on the old value.
    ui.QueueTap(At(1060, 540));
    scene.Step(0.02f);
    EXPECT_NEAR(s.value(), 17.5f, 1e-4f);
}

TEST_F(Controls, JoystickWritesAxesInsideTheUnitCircleAndRecentres) {
    SceneObject& o = scene.CreateObject("Joystick", &canvasObject);
    Place(o, 300, 300, 300, 300);
    o.AddComponent<Image>();
    SceneObject& knob = scene.CreateObject("Handle", &o);
    UiRect& handle = knob.AddComponent<UiRect>();
    // Keeps the knob out of raycasts, since it sits over the image that has to receive the press.
    knob.AddComponent<Image>().raycastTarget = false;
    OnScreenJoystick& stick = o.AddComponent<OnScreenJoystick>();
    stick.handle = Ref<UiRect>(handle);
    // A drag of this many reference units gives full deflection, so 50 units up read as 0.5.
    stick.movementRange = 100;
    scene.Step(0.02f);

    struct Case {
        Vec2 at; // reference units, y up
        Vec2 expect;
    };
    // Up on the screen is +Vertical, right is +Horizontal; beyond the range clamps to length 1.
    const Case cases[] = {
        {{300, 350}, {0, 0.5f}},
        {{250, 300}, {-0.5f, 0}},
        {{440, 300}, {1, 0}},
        {{400, 400}, {0.7071f, 0.7071f}},
    };
    ui.QueuePointer({0, At(300, 300), PointerPhase::Down});
    scene.Step(0.02f);
    EXPECT_FLOAT_EQ(controls().GetAxis("Horizontal"), 0.0f);
    // One finger stays down through all the cases. An offset of (100, 100) has length 141.4 and is
    // scaled back to length 1, hence 0.7071 on both axes; 140 to the right becomes 1.
    for (const Case& c : cases) {
        ui.QueuePointer({0, At(c.at.x, c.at.y), PointerPhase::Move});
        scene.Step(0.02f);
        EXPECT_NEAR(controls().GetAxis("Horizontal"), c.expect.x, 1e-3f);
        EXPECT_NEAR(controls().GetAxis("Vertical"), c.expect.y, 1e-3f);
        // The knob follows the clamped axes and not the finger: at 140 units out it stops at 100.
        EXPECT_NEAR(handle.anchoredPosition.x, c.expect.x * 100, 0.1f);
    }
    // A second finger does not steal the stick.
    ui.QueuePointer({1, At(300, 300), PointerPhase::Down});
    scene.Step(0.02f);
    // Had the second finger taken over, its position at the centre would have brought the axis to
    // 0.
    EXPECT_NEAR(controls().GetAxis("Horizontal"), 0.7071f, 1e-3f);
    ui.QueuePointer({0, At(400, 400), PointerPhase::Up});
    scene.Step(0.02f);
    EXPECT_FLOAT_EQ(controls().GetAxis("Horizontal"), 0.0f);
    EXPECT_FLOAT_EQ(controls().GetAxis("Vertical"), 0.0f);
    EXPECT_FLOAT_EQ(handle.anchoredPosition.y, 0.0f);

    // Hiding the stick while a thumb is on it lets go, so the player stops.
    ui.QueuePointer({2, At(300, 400), PointerPhase::Down});
    scene.Step(0.02f);
    // Pressing 100 units above the centre deflects the stick fully without a move. The second
    // finger, never lifted, does not block this new grip.
    EXPECT_NEAR(controls().GetAxis("Vertical"), 1.0f, 1e-4f);
    o.SetActive(false);
    // Read without a step in between: the release happens inside SetActive, not on the next frame.
    EXPECT_FLOAT_EQ(controls().GetAxis("Vertical"), 0.0f);
}

TEST_F(Controls, OnScreenButtonsHoldTheirVirtualButton) {
    auto make = [&](const char* name, float x) -> OnScreenButton& {
        SceneObject& o = scene.CreateObject(name, &canvasObject);
        Place(o, x, 200, 150, 150);
        o.AddComponent<Image>();
        OnScreenButton& b = o.AddComponent<OnScreenButton>();
        // The objects have different names but feed the same virtual button, which is what the
        // shared hold below relies on.
        b.buttonName = "Jump";
        return b;
    };
    OnScreenButton& a = make("Jump A", 1500);
    make("Jump B", 1700);
    std::vector<std::pair<std::string, bool>> told;
    controls().onButton = [&](std::string_view n, bool down) { told.emplace_back(std::string(n), down); };

    // A tap inside one frame is still one press and one release.
    ui.QueueTap(At(1500, 200));
    scene.Step(0.02f);
    // GetButton is already false again after this frame, so a tap this short shows up only in the
    // counters.
    EXPECT_EQ(controls().Button("Jump").presses, 1u);
    EXPECT_EQ(controls().Button("Jump").releases, 1u);
    EXPECT_FALSE(controls().GetButton("Jump"));

    // Two buttons feeding one name: held until both are up.
    ui.QueuePointer({1, At(1500, 200), PointerPhase::Down});
    ui.QueuePointer({2, At(1700, 200), PointerPhase::Down});
    scene.Step(0.02f);
    EXPECT_TRUE(controls().GetButton("Jump"));
    ui.QueuePointer({1, At(1500, 200), PointerPhase::Up});
    scene.Step(0.02f);
    // The first button is up but the second still holds the name.
    EXPECT_TRUE(controls().GetButton("Jump"));
    ui.QueuePointer({2, At(900, 900), PointerPhase::Up}); // released off the button still lets go
    scene.Step(0.02f);
    EXPECT_FALSE(controls().GetButton("Jump"));
    // The tap was one press and the overlapping hold another; the second button going down while
    // the name was already held added none.
    EXPECT_EQ(controls().Button("Jump").presses, 2u);
    // The callback is told about each on-screen button separately: two calls for the tap and four
    // for the two held buttons.
    EXPECT_EQ(told.size(), 6u);

    // A non-interactable button presses nothing; a hidden held one lets go.
    a.interactable = false;
    ui.QueuePointer({3, At(1500, 200), PointerPhase::Down});
    scene.Step(0.02f);
    EXPECT_FALSE(controls().GetButton("Jump"));
    a.interactable = true;
    // Finger 3 was turned away while the button was disabled, so it is lifted first and a fresh
    // finger makes the press. Both events go through in queue order within one step.
    ui.QueuePointer({3, At(1500, 200), PointerPhase::Up});
    ui.QueuePointer({4, At(1500, 200), PointerPhase::Down});
    scene.Step(0.02f);
    EXPECT_TRUE(controls().GetButton("Jump"));
    a.gameObject().SetActive(false);
    EXPECT_FALSE(controls().GetButton("Jump"));
    // The callback writes to told, a local that is destroyed before the fixture and its scene.
    // Clearing it keeps a release during teardown from reaching a dead vector.
    controls().onButton = nullptr;
}

} // namespace
} // namespace nagar::ui::test
