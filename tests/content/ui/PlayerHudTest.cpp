// The player's HUD: the holders and child orders components rely on, the virtual buttons each
// on-screen control sends, and how it looks over a scene.

#include "content/ui/PlayerHud.h"

#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/GlContext.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Transform.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/OnScreenControls.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/UiSystem.h"
#include "game/core/Controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace nagar {
namespace {

struct HudFixture : ::testing::Test {
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    PlayerHud hud = BuildPlayerHud(scene);
    ui::UiSystem& uiSystem = scene.Service<ui::UiSystem>();

    SceneObject& Child(const char* holder, int index) {
        SceneObject* h = scene.Find(holder);
        EXPECT_TRUE(h) << holder;
        Transform* c = h ? h->transform().GetChild(index) : nullptr;
        EXPECT_TRUE(c) << holder << " child " << index;
        return c ? c->gameObject() : *h;
    }
    // Taps the centre of an object's rectangle as laid out last frame.
    uint64_t TapPresses(SceneObject& o, const char* button) {
        ui::OnScreenControls& controls = ui::OnScreenControlsOf(scene);
        uint64_t before = controls.Button(button).presses;
        ui::UiRect* r = o.GetComponent<ui::UiRect>();
        if (!r) return 0;
        uiSystem.QueuePointer({0, r->screenRect().center(), ui::PointerPhase::Down});
        scene.Step(0.02f);
        uiSystem.QueuePointer({0, r->screenRect().center(), ui::PointerPhase::Up});
        scene.Step(0.02f);
        return controls.Button(button).presses - before;
    }
};

TEST_F(HudFixture, HoldersKeepTheChildOrderComponentsReachByIndex) {
    // Components find the holders by name.
    EXPECT_EQ(scene.Find("Canvas"), hud.canvas.Get());
    EXPECT_EQ(scene.Find("Vehicle"), hud.vehicle.Get());
    EXPECT_EQ(scene.Find("EnteringVehicle"), hud.enteringVehicle.Get());
    EXPECT_TRUE(Child("Canvas", 6).GetComponent<ui::OnScreenJoystick>()) << "the on-foot joystick";
    EXPECT_EQ(&Child("Canvas", 6), hud.joystick.Get());
    struct IndexCase {
        const char* holder;
        int index;
        const char* button;
    };
    const IndexCase cases[] = {{"Vehicle", 5, "A"},
                               {"Vehicle", 6, "D"},
                               {"EnteringVehicle", 0, "F"},
                               {"EnteringVehicle", 1, "F"},
                               {"EnteringVehicle", 4, "F"}};
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(std::string(c.holder) + " " + std::to_string(c.index));
        auto* b = Child(c.holder, c.index).GetComponent<ui::OnScreenButton>();
        ASSERT_TRUE(b);
        EXPECT_EQ(b->buttonName, c.button);
    }
    EXPECT_EQ(hud.bikeSteerButts[0].Get(), &Child("Vehicle", 5));
    EXPECT_EQ(hud.bikeSteerButts[1].Get(), &Child("Vehicle", 6));
    for (const Ref<SceneObject>& b : hud.enterButtons)
        EXPECT_FALSE(b->activeSelf()) << "enter buttons wait for a vehicle";

    ASSERT_GE(hud.butts.size(), 2u);
    EXPECT_EQ(hud.butts[0]->transform().parent()->gameObject().GetComponent<ui::CanvasGroup>(),
              hud.canvasGroup.Get())
        << "the HUD canvas is found from butts[0]";
    EXPECT_NE(hud.butts[0].Get(), hud.butts[1].Get());
    ASSERT_EQ(hud.controlButts.size(), 3u);
    ASSERT_TRUE(hud.bikeCanvas.Get());
    EXPECT_FLOAT_EQ(hud.bikeCanvas->alpha, 0.0f);
    EXPECT_FALSE(hud.bikeCanvas->interactable);
    EXPECT_FALSE(hud.bikeCanvas->blocksRaycasts);
}

TEST_F(HudFixture, OnFootButtonsSendTheirVirtualButtons) {
    scene.Step(0.02f); // lays the HUD out
    struct Case {
        const char* object;
        const char* button;
    };
    const Case cases[] = {{"ViewButton", "V"},
                          {"JumpButton", "Jump"},
                          {"RunButton", "LeftShift"},
                          {"AimButton", "E"},
                          {"PunchButton", "Q"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        SceneObject* o = scene.Find(c.object);
        ASSERT_TRUE(o);
        EXPECT_EQ(TapPresses(*o, c.button), 1u);
        ui::Text* label = o->GetComponentInChildren<ui::Text>();
        ASSERT_TRUE(label);
        EXPECT_GE(label->fontSize, 20) << "readable on a phone";
    }
    // The riding controls under the punch button neither show nor catch taps while on foot.
    SceneObject* gas = scene.Find("Gas");
    ASSERT_TRUE(gas);
    EXPECT_EQ(TapPresses(*gas, "W"), 0u);
    // A vehicle shows the car's enter button; it then sends "F".
    SceneObject& enterCar = Child("EnteringVehicle", 1);
    enterCar.SetActive(true);
    scene.Step(0.02f);
    EXPECT_EQ(TapPresses(enterCar, "F"), 1u);
}

// Riding, the vehicle canvas shows its controls; the handbrake shares "Jump" with the keyboard's
// space and the pad's bottom button, which is what the cars read.
TEST_F(HudFixture, RidingButtonsSendTheDriveModelsButtons) {
    hud.bikeCanvas->alpha = 1;
    hud.bikeCanvas->interactable = true;
    hud.bikeCanvas->blocksRaycasts = true;
    scene.Step(0.02f);
    struct Case {
        const char* object;
        const char* button;
    };
    const Case cases[] = {{"Gas", "W"},        {"Brake", "S"},     {"Handbrake", "Jump"}, {"Horn", "H"},
                          {"SlowMotion", "T"}, {"SteerLeft", "A"}, {"SteerRight", "D"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        SceneObject* o = scene.Find(c.object);
        ASSERT_TRUE(o);
        EXPECT_EQ(TapPresses(*o, c.button), 1u);
    }
}

TEST_F(HudFixture, JoystickDragPushesTheStickAxes) {
    scene.Step(0.02f);
    ui::UiRect* r = hud.joystick->GetComponent<ui::UiRect>();
    Vec2 centre = r->screenRect().center();
    uiSystem.QueuePointer({3, centre, ui::PointerPhase::Down});
    scene.Step(0.02f);
    uiSystem.QueuePointer({3, centre + Vec2{0, -300}, ui::PointerPhase::Move}); // up the screen
    scene.Step(0.02f);
    EXPECT_NEAR(ui::OnScreenControlsOf(scene).GetAxis("Vertical"), 1.0f, 1e-3f);
    EXPECT_NEAR(ui::OnScreenControlsOf(scene).GetAxis("Horizontal"), 0.0f, 1e-3f);
}

// Touch controls show for touch play only; the health bar always; hiding the whole HUD (the
// view-button hold) still hides everything.
TEST(HudTouchControls, ShowOnlyWhenPlayedByTouch) {
    struct Case {
        const char* name;
        bool input;     // an input layer (the game, nagar-sim) or none (a bare UI scene)
        bool touchMode; // --touch
        bool touch;     // a finger comes down on the joystick after the first frame
        bool hudHidden; // the view-button hold hid the HUD canvas
        bool shown;     // the joystick and the buttons
    };
    const Case cases[] = {
        {"keyboard, mouse or gamepad", true, false, false, false, false},
        {"a touch", true, false, true, false, true},
        {"--touch from the start", true, true, false, false, true},
        {"no input layer", false, false, false, false, true},
        {"--touch with the HUD hidden", true, true, false, true, false},
        {"keyboard with the HUD hidden", true, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Runtime rt;
        Scene& scene = rt.CreateScene("Fixture");
        PlayerHud hud = BuildPlayerHud(scene);
        ui::UiSystem& ui = scene.Service<ui::UiSystem>();
        // Where the controls sit, from a layout that has them.
        scene.Step(0.02f);
        const ui::Rect stick = hud.joystick->GetComponent<ui::UiRect>()->screenRect();
        const ui::Rect jump = scene.Find("JumpButton")->GetComponent<ui::UiRect>()->screenRect();
        const ui::Rect health = hud.healthBar->GetComponent<ui::UiRect>()->screenRect();

        if (c.input) rt.AddService<Input>(&rt, GameControls()).SetTouchMode(c.touchMode);
        if (c.hudHidden) hud.canvas->SetActive(false);
        scene.Step(0.02f);
        if (c.touch) {
            // The first finger already lands on the control it reveals.
            rt.FindService<Input>()->OnTouch(0, {stick.center().x, 1080 - stick.center().y},
                                             TouchPhase::Began);
            ui.QueuePointer({1, stick.center(), ui::PointerPhase::Down});
            scene.Step(0.02f);
            ui.QueuePointer({1, stick.center() + Vec2{0, -300}, ui::PointerPhase::Move});
            scene.Step(0.02f);
            EXPECT_NEAR(ui::OnScreenControlsOf(scene).GetAxis("Vertical"), 1.0f, 1e-3f);
        }
        ui.UpdateLayout();
        ui.BuildDrawList();
        auto drawnAt = [&](const ui::Rect& r) {
            for (const Quad2D& q : ui.drawList().quads)
                if (std::abs(q.x0 - r.xMin) < 0.5f && std::abs(q.y0 - r.yMin) < 0.5f &&
                    std::abs(q.x1 - r.xMax) < 0.5f && std::abs(q.y1 - r.yMax) < 0.5f)
                    return true;
            return false;
        };
        EXPECT_EQ(drawnAt(stick), c.shown) << "the joystick";
        EXPECT_EQ(drawnAt(jump), c.shown) << "the jump button";
        EXPECT_EQ(ui.IsPointOverUi(stick.center()), c.shown) << "a hidden control catches no pointer";
        EXPECT_EQ(ui.IsPointOverUi(jump.center()), c.shown);
        EXPECT_EQ(drawnAt(health), !c.hudHidden) << "the health bar";
    }
}

// The HUD drawn over a plain scene; NAGAR_SHOT_DIR keeps the picture to look at.
TEST_F(HudFixture, DrawsOverTheScene) {
    SceneObject& cam = scene.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    Camera& camera = cam.AddComponent<Camera>();
    camera.clearFlags = CameraClearFlags::SolidColor;
    camera.backgroundColor = {0.45f, 0.55f, 0.6f, 1};
    // NAGAR_SHOT_RIDING draws the riding controls instead of the on-foot ones.
    bool riding = std::getenv("NAGAR_SHOT_RIDING") != nullptr;
    if (riding) {
        hud.bikeCanvas->alpha = 1;
        hud.butts[1]->SetActive(false);
        hud.joystick->SetActive(false);
        for (const Ref<SceneObject>& b : hud.controlButts) b->SetActive(false);
    }
    hud.enterButtons[1]->SetActive(!riding);
    scene.Step(0.02f);
    uiSystem.SetScreenSize({1920, 1080});
    uiSystem.UpdateLayout();
    uiSystem.BuildDrawList();

    std::string error;
    auto context = OffscreenContext::Create(&error);
    if (!context) GTEST_SKIP() << error;
    Renderer renderer(rt);
    ASSERT_TRUE(renderer.Init(&error)) << error;
    renderer.SetOutputSize(1920, 1080);
    renderer.SetOverlay(&uiSystem.drawList());
    renderer.DrawFrame(scene);
    Image img;
    ASSERT_TRUE(renderer.ReadPixels(img));
    if (const char* dir = std::getenv("NAGAR_SHOT_DIR"))
        WritePng(std::string(dir) + (riding ? "/hud-riding.png" : "/hud.png"), img);

    auto brightness = [&](Vec2 p) {
        const uint8_t* px = img.Pixel(int(p.x), int(p.y));
        return int(px[0]) + int(px[1]) + int(px[2]);
    };
    const int background = brightness({960, 540});
    // The joystick's rim and the jump button's rim stand out from the scene behind them.
    ui::UiRect* stick = hud.joystick->GetComponent<ui::UiRect>();
    ui::Rect s = stick->screenRect();
    if (!riding) {
        EXPECT_GT(brightness({s.xMin + 3, s.center().y}), background + 60);
    }
    ui::UiRect* jump = scene.Find(riding ? "Brake" : "JumpButton")->GetComponent<ui::UiRect>();
    int brightest = 0;
    for (float x = jump->screenRect().xMin; x < jump->screenRect().xMax; x += 1)
        brightest = std::max(brightest, brightness({x, jump->screenRect().center().y}));
    EXPECT_GT(brightest, 600) << "the label is white";
}

} // namespace
} // namespace nagar
