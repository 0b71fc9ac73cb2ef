// The input layer and the UI together: mouse and touches press UI buttons, on-screen controls
// feed the virtual axes and buttons, and the input knows when the pointer is over the UI.
#include "UiFixture.h"

#include "engine/input/Input.h"
#include "engine/ui/InputBridge.h"
#include "engine/ui/OnScreenControls.h"
#include "game/core/Controls.h"

namespace nagar::ui::test {
namespace {

struct Bridge : UiFixture {
    Input& input = rt.AddService<Input>(&rt, GameControls());
    UiInputBridge& bridge = ConnectUiToInput(rt, input);
    // The input counts pixels up from the bottom-left, as reference units do on a 1920×1080 screen.
    static Vec2 Up(float x, float y) { return {x, y}; }
};

TEST_F(Bridge, MouseClicksButtonsAndReportsOverUi) {
    int clicks = 0;
    MakeButton("Play", 960, 540, 300, 100, &clicks);
    input.OnMouseMotion(Up(100, 100), {});
    rt.Step(0.02f);
    EXPECT_FALSE(input.IsPointerOverUi());
    input.OnMouseMotion(Up(960, 540), {});
    rt.Step(0.02f);
    EXPECT_TRUE(input.IsPointerOverUi());
    input.OnMouseButton(0, true);
    rt.Step(0.02f);
    EXPECT_EQ(clicks, 0);
    input.OnMouseButton(0, false);
    rt.Step(0.02f);
    EXPECT_EQ(clicks, 1);
    // Down and up between two frames is still a click.
    input.OnMouseButton(0, true);
    input.OnMouseButton(0, false);
    rt.Step(0.02f);
    EXPECT_EQ(clicks, 2);
}

TEST_F(Bridge, TouchesDriveOnScreenControlsIntoVirtualInput) {
    SceneObject& j = scene.CreateObject("Joystick", &canvasObject);
    Place(j, 300, 300, 300, 300);
    j.AddComponent<Image>();
    j.AddComponent<OnScreenJoystick>().movementRange = 100;
    SceneObject& jb = scene.CreateObject("Jump", &canvasObject);
    Place(jb, 1700, 200, 150, 150);
    jb.AddComponent<Image>();
    jb.AddComponent<OnScreenButton>().buttonName = "Jump";
    rt.Step(0.02f);

    input.OnTouch(0, Up(300, 300), TouchPhase::Began);
    input.OnTouch(1, Up(1700, 200), TouchPhase::Began);
    rt.Step(0.02f);
    EXPECT_TRUE(input.IsPointerOverUi(0));
    input.OnTouch(0, Up(300, 400), TouchPhase::Moved); // thumb pushed up
    rt.Step(0.02f);
    rt.Step(0.02f);
    EXPECT_NEAR(input.virtualAxis("Vertical"), 1.0f, 1e-4f);
    EXPECT_NEAR(input.virtualAxis("Horizontal"), 0.0f, 1e-4f);
    EXPECT_TRUE(input.GetButton("Jump"));

    input.OnTouch(0, Up(300, 400), TouchPhase::Ended);
    input.OnTouch(1, Up(1700, 200), TouchPhase::Ended);
    rt.Step(0.02f);
    rt.Step(0.02f);
    EXPECT_FLOAT_EQ(input.virtualAxis("Vertical"), 0.0f);
    EXPECT_FALSE(input.GetButton("Jump"));
}

TEST_F(Bridge, ScreenSizeFollowsTheInputAndTheBridgeUnplugsCleanly) {
    input.SetScreenSize({3840, 2160});
    rt.Step(0.02f);
    EXPECT_EQ(ui.screenSize(), (Vec2{3840, 2160}));
    EXPECT_FLOAT_EQ(canvas.scaleFactor(), 2.0f);
    EXPECT_EQ(&ConnectUiToInput(rt, input), &bridge); // once only
}

} // namespace
} // namespace nagar::ui::test
