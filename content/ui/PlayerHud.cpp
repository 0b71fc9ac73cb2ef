/*
 * Lays out the HUD canvas and hands back references to the parts that other code later shows,
 * hides or updates. BuildPlayerHud paints three disc textures, creates the controls in a set child
 * order, then marks the thumb controls so that the touch rule applies to them. The round buttons
 * share one path, RoundButton, which gives each its place, disc, tint, input name and label.
 * Creation order matters throughout: a control added in the middle would shift the index of each
 * sibling after it. Parts that belong to a later state are created at once but start inactive or
 * transparent.
 */
#include "PlayerHud.h"

#include "HudLayout.h"

#include "engine/base/Image.h"
#include "engine/input/Input.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/OnScreenControls.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/TouchControl.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/UiSystem.h"
#include "game/core/Controls.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>

namespace nagar {

namespace {

using ui::Color;

// Round controls: a translucent disc with a bright rim, white so the tint gives the colour.
std::shared_ptr<const nagar::Image> Disc(int size, float rimWidth, float innerAlpha, float innerShade) {
    auto img = std::make_shared<nagar::Image>(size, size);
    // Pixel centres are whole numbers, so the middle of a 128-pixel disc is 63.5. The radius is
    // 63, one pixel short of half the size, which leaves room for the soft outline inside the
    // image.
    float c = (size - 1) * 0.5f, r = size * 0.5f - 1.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float d = std::hypot(x - c, y - c);
            float edge = std::clamp(r - d + 0.5f, 0.0f, 1.0f); // anti-aliased outline
            // Rises from 0 to 1 across one pixel at the rim's inner edge. For the button disc
            // (size 128, rim 5) that edge is at 58: d = 57.5 gives 0 and d = 58.5 gives 1.
            float rim = std::clamp((d - (r - rimWidth)) + 0.5f, 0.0f, 1.0f);
            float shade = innerShade + (1.0f - innerShade) * rim;
            // The edge factor multiplies last, so alpha falls to 0 outside the circle even though
            // rim is 1 there. The button's middle gets 0.45, stored as 115, and its rim 1, stored
            // as 255.
            float alpha = (innerAlpha + (1.0f - innerAlpha) * rim) * edge;
            uint8_t* p = img->Pixel(x, y);
            p[0] = p[1] = p[2] = uint8_t(std::lround(shade * 255));
            p[3] = uint8_t(std::lround(alpha * 255));
        }
    return img;
}

// The member initialisers paint the discs whenever a Look is constructed, so one is made for the
// whole build and passed on; one for each button would repaint all three.
struct Look {
    std::shared_ptr<const nagar::Image> button = Disc(128, 5, 0.45f, 0.25f);
    std::shared_ptr<const nagar::Image> stickBase = Disc(256, 6, 0.25f, 0.3f);
    std::shared_ptr<const nagar::Image> knob = Disc(128, 10, 0.8f, 0.75f);
};

constexpr Color kWhiteText{1, 1, 1, 0.95f};
constexpr Color kNeutral{0.85f, 0.88f, 0.92f, 1};
constexpr Color kAction{1.0f, 0.55f, 0.25f, 1}; // fire and punch
constexpr Color kMove{0.45f, 0.8f, 1.0f, 1};    // jump, run
constexpr Color kVehicleTint{0.55f, 0.95f, 0.6f, 1};

using hud::Holder;
using hud::Place;

void Label(Scene& scene, SceneObject& parent, const char* text, int fontSize) {
    hud::Label(scene, parent, text, fontSize, kWhiteText);
}

// A round button that holds `button` while pressed; anchored to a screen corner so it stays
// within thumb reach on any aspect ratio.
SceneObject& RoundButton(Scene& scene, const Look& look, SceneObject& parent, const char* name,
                         std::string_view button, const char* label, Vec2 anchor, Vec2 position, float size,
                         Color tint) {
    SceneObject& o = scene.CreateObject(name, &parent);
    Place(o, anchor, position, {size, size});
    ui::Image& img = o.AddComponent<ui::Image>();
    img.texture = look.button;
    img.color = tint;
    ui::OnScreenButton& b = o.AddComponent<ui::OnScreenButton>();
    // The button keeps its name in a string of its own, so it does not depend on the caller's text
    // staying alive.
    b.buttonName = std::string(button);
    b.colors.pressedColor = {0.6f, 0.6f, 0.6f, 1};
    // A fifth of the diameter, held to 20..34: a 110 button gets 22, while a 200 button would get
    // 40 and is cut to 34.
    Label(scene, o, label, int(std::clamp(size * 0.2f, 20.0f, 34.0f)));
    return o;
}

} // namespace

bool TouchControlsWanted(const Input* input) {
    return input == nullptr || input->touchMode() || input->touchSeen();
}

// Checks first, so marking the same control twice still leaves one component.
void MarkTouchControl(SceneObject& control) {
    if (!control.GetComponent<ui::TouchControl>()) control.AddComponent<ui::TouchControl>();
}

// The touch rule captures the runtime by reference and looks Input up at each call, so an input
// layer that arrives later is still found. The runtime has to outlive the rule.
PlayerHud BuildPlayerHud(Scene& scene) {
    const Look look;
    PlayerHud hud;
    // Asked at every layout, so the first touch already lands on the control it reveals.
    scene.Service<ui::UiSystem>().SetTouchControlsRule(
        [&runtime = scene.runtime()] { return TouchControlsWanted(runtime.FindService<Input>()); });
    SceneObject& canvas = scene.CreateObject("Canvas");
    canvas.SetLayer(5); // "UI"
    canvas.AddComponent<ui::Canvas>();
    hud.canvas = Ref<SceneObject>(canvas);
    hud.canvasGroup = Ref<ui::CanvasGroup>(canvas.AddComponent<ui::CanvasGroup>());

    // Anchors are fractions of the parent with y up, so offsets from the right or top edge are
    // negative: at the reference width of 1920, an x of -440 from the right is 1480.
    const Vec2 bottomRight{1, 0}, bottomLeft{0, 0}, topRight{1, 1}, topLeft{0, 1};

    // 0: the view button, kept while riding (it switches the car's interior view too).
    hud.butts.emplace_back(RoundButton(scene, look, canvas, "ViewButton", controls::View, "VIEW", topRight,
                                       {-100, -100}, 110, kNeutral));
    // 1: jump and run, on foot only.
    SceneObject& foot = Holder(scene, "FootButtons", canvas);
    RoundButton(scene, look, foot, "JumpButton", controls::Jump, "JUMP", bottomRight, {-440, 150}, 140,
                kMove);
    RoundButton(scene, look, foot, "RunButton", controls::Run, "RUN", bottomRight, {-200, 440}, 130, kMove);
    hud.butts.emplace_back(foot);
    // 2..4: weapon controls; fire and punch share the big thumb spot and are never shown together.
    hud.controlButts.emplace_back(RoundButton(scene, look, canvas, "AimButton", controls::Aim, "AIM",
                                              bottomRight, {-420, 370}, 120, kNeutral));
    // Both this button and PUNCH send controls::Fire. While inactive it still holds its index
    // among the canvas's children and in controlButts, so switching weapons is a matter of
    // toggling the two.
    SceneObject& fire = RoundButton(scene, look, canvas, "FireButton", controls::Fire, "FIRE", bottomRight,
                                    {-210, 200}, 200, kAction);
    fire.SetActive(false); // bare fists at start
    hud.controlButts.emplace_back(fire);
    hud.controlButts.emplace_back(RoundButton(scene, look, canvas, "PunchButton", controls::Fire, "PUNCH",
                                              bottomRight, {-210, 200}, 200, kAction));

    // 5: the health bar, top left: a slider over 0..100 that shows, never takes, a value.
    {
        SceneObject& bar = scene.CreateObject("HealthBar", &canvas);
        ui::UiRect& r = Place(bar, topLeft, {60, -60}, {360, 30});
        // With the pivot in its top-left corner, the offset places that corner: the bar covers
        // 60..420 across and 60..90 down from the top.
        r.pivot = {0, 1};
        ui::Image& back = bar.AddComponent<ui::Image>();
        back.color = {0.05f, 0.2f, 0.07f, 0.6f};
        back.raycastTarget = false;
        SceneObject& fill = scene.CreateObject("Fill", &bar);
        ui::UiRect& fr = fill.AddComponent<ui::UiRect>();
        fr.SetStretch();
        fr.sizeDelta = {-8, -8}; // a 4-unit border of the background shows round the fill
        ui::Image& f = fill.AddComponent<ui::Image>();
        f.color = {0.3f, 0.85f, 0.35f, 0.95f};
        f.raycastTarget = false;
        ui::Slider& slider = bar.AddComponent<ui::Slider>();
        slider.fillRect = Ref<ui::UiRect>(fr);
        slider.minValue = 0;
        slider.maxValue = 100;
        slider.wholeNumbers = true;
        slider.interactable = false;
        slider.colors.disabledColor = ui::kWhite; // its colours are the health's, untinted
        // Starts full without raising a change event.
        slider.SetValueWithoutNotify(100);
        hud.healthBar = Ref<ui::Slider>(slider);
        hud.healthBarFill = Ref<ui::Image>(f);
        hud.healthBarBG = Ref<ui::Image>(back);
    }

    // 6: the on-foot joystick, bottom left.
    {
        SceneObject& stick = scene.CreateObject("Joystick", &canvas);
        Place(stick, bottomLeft, {270, 270}, {320, 320});
        ui::Image& base = stick.AddComponent<ui::Image>();
        base.texture = look.stickBase;
        base.color = kNeutral;
        SceneObject& knob = scene.CreateObject("Handle", &stick);
        ui::UiRect& kr = Place(knob, {0.5f, 0.5f}, {0, 0}, {130, 130});
        ui::Image& k = knob.AddComponent<ui::Image>();
        k.texture = look.knob;
        k.color = kNeutral;
        // The knob lets touches through to the base below, where the joystick component sits; as a
        // raycast target it would catch presses at the stick's centre itself.
        k.raycastTarget = false;
        ui::OnScreenJoystick& js = stick.AddComponent<ui::OnScreenJoystick>();
        js.handle = Ref<ui::UiRect>(kr);
        js.horizontalAxis = std::string(controls::Horizontal);
        js.verticalAxis = std::string(controls::Vertical);
        js.movementRange = 110;
        hud.joystick = Ref<SceneObject>(stick);
        hud.stick = Ref<ui::OnScreenJoystick>(js);
    }

    // 7: enter buttons, one per kind of vehicle, shown by a vehicle the player stands by.
    {
        SceneObject& entering = Holder(scene, "EnteringVehicle", canvas);
        // The row order is the index order of enterButtons and of the holder's children, so a new
        // kind goes at the end. All five sit on one spot and send controls::Enter, so they rely on
        // being shown one at a time.
        const char* kinds[][2] = {{"EnterBike", "RIDE"},
                                  {"EnterCar", "ENTER"},
                                  {"EnterJet", "FLY"},
                                  {"EnterTrain", "BOARD"},
                                  {"EnterHeli", "FLY"}};
        for (const auto& k : kinds) {
            SceneObject& b = RoundButton(scene, look, entering, k[0], controls::Enter, k[1], {1, 0.5f},
                                         {-200, 80}, 150, kVehicleTint);
            b.SetActive(false);
            hud.enterButtons.emplace_back(b);
        }
        hud.enteringVehicle = Ref<SceneObject>(entering);
    }

    // 8: riding controls, faded in by the player while riding.
    {
        SceneObject& vehicle = Holder(scene, "Vehicle", canvas);
        ui::CanvasGroup& group = vehicle.AddComponent<ui::CanvasGroup>();
        // Transparency alone would not be enough: these buttons lie over the on-foot ones (GAS on
        // FIRE, BRAKE on JUMP), so while hidden they must also refuse input and let touches
        // through. Showing them means setting all three values.
        group.alpha = 0;
        group.interactable = false;
        group.blocksRaycasts = false;
        RoundButton(scene, look, vehicle, "Gas", controls::Gas, "GAS", bottomRight, {-210, 200}, 200,
                    kVehicleTint);
        RoundButton(scene, look, vehicle, "Brake", controls::Brake, "BRAKE", bottomRight, {-440, 150}, 140,
                    kAction);
        // Sends the jump input, so one binding serves as jump on foot and handbrake while riding.
        RoundButton(scene, look, vehicle, "Handbrake", controls::Jump, "HAND\nBRAKE", bottomRight,
                    {-420, 370}, 120, kNeutral);
        RoundButton(scene, look, vehicle, "Horn", controls::Horn, "HORN", bottomRight, {-200, 440}, 110,
                    kNeutral);
        RoundButton(scene, look, vehicle, "SlowMotion", controls::Ability, "SLOW", topRight, {-240, -100},
                    100, kNeutral);
        hud.bikeSteerButts.emplace_back(RoundButton(scene, look, vehicle, "SteerLeft", controls::SteerLeft,
                                                    "\xE2\x97\x80", bottomLeft, {170, 190}, 170,
                                                    kVehicleTint));
        hud.bikeSteerButts.emplace_back(RoundButton(scene, look, vehicle, "SteerRight", controls::SteerRight,
                                                    "\xE2\x96\xB6", bottomLeft, {390, 190}, 170,
                                                    kVehicleTint));
        hud.vehicle = Ref<SceneObject>(vehicle);
        hud.bikeCanvas = Ref<ui::CanvasGroup>(group);
    }

    // Marking comes last because it takes pointers into butts, which a further emplace_back could
    // move. A marked holder covers its children; the health bar is left out, so it shows without
    // touch too.
    for (Ref<SceneObject>* control :
         {&hud.butts[0], &hud.butts[1], &hud.joystick, &hud.enteringVehicle, &hud.vehicle})
        MarkTouchControl(**control);
    for (Ref<SceneObject>& control : hud.controlButts) MarkTouchControl(*control);
    return hud;
}

} // namespace nagar
