/*
 * Builds the game's default input table in one pass: first the axes, then the buttons, each entry
 * pairing a control name with its physical sources and two descriptive texts. Two local helpers
 * append to the same table, which is returned by value, so a call starts from a fresh one and
 * shares no state. Nothing here rejects a source used twice, and several keys deliberately feed
 * both an axis and a button, so changing a key means looking through both halves.
 */
#include "Controls.h"

#include <string>
#include <utility>
#include <vector>

namespace nagar {

BindingTable GameControls() {
    namespace c = controls;
    using S = InputSource;
    // Keys feel like a stick: full deflection in a third of a second, back as fast.
    // Pointer motion reads 0.1 per pixel and the wheel 0.1 per notch, which the camera
    // tunings of the game assume.
    constexpr float kPerPixel = 0.1f;
    BindingTable t;
    // Appends the entry first and hands back a reference to it, so the caller fills in sources in
    // place. Finish with that reference before calling the helper again: the next push_back may
    // move the stored entries and leave it dangling.
    auto axis = [&](std::string_view name, std::string what, std::string onScreen) -> AxisBinding& {
        // Fields not set here or by the caller keep the defaults of AxisBinding.
        AxisBinding a;
        a.name = std::string(name);
        a.what = std::move(what);
        a.onScreen = std::move(onScreen);
        t.axes.push_back(std::move(a));
        return t.axes.back();
    };
    {
        AxisBinding& a = axis(c::Horizontal, "Move and steer left / right", "joystick");
        a.negative = {S::Of(Key::A), S::Of(Key::LeftArrow)};
        a.positive = {S::Of(Key::D), S::Of(Key::RightArrow)};
        a.analog = {S::Of(PadAxis::LeftX)};
    }
    {
        AxisBinding& a = axis(c::Vertical, "Move forward / back", "joystick");
        a.negative = {S::Of(Key::S), S::Of(Key::DownArrow)};
        a.positive = {S::Of(Key::W), S::Of(Key::UpArrow)};
        // The factor flips the sign: a stick pushed fully forward reports -1, and -1 * -1 = +1,
        // the same direction as W.
        a.analog = {S::Of(PadAxis::LeftY, -1.0f)}; // the pad reads +Y down; forward is +1
    }
    axis(c::LookX, "Look left / right", "drag on the right half").analog = {
        S::Motion(SourceKind::MouseX, kPerPixel)};
    axis(c::LookY, "Look up / down", "drag on the right half").analog = {
        S::Motion(SourceKind::MouseY, kPerPixel)};
    axis(c::Zoom, "Zoom the orbit camera", "").analog = {S::Motion(SourceKind::MouseWheel, 0.1f)};
    {
        // Triggers rest at 0; a small dead zone, and full pull reads exactly 1.
        AxisBinding& a = axis(c::RightTrigger, "Fire; throttle (analogue)", "");
        a.analog = {S::Of(PadAxis::RightTrigger)};
        a.deadZone = 0.05f;
        // Taken only after the last write through `a`, because this call may move the entry `a`
        // refers to.
        AxisBinding& b = axis(c::LeftTrigger, "Brake / reverse (analogue)", "");
        b.analog = {S::Of(PadAxis::LeftTrigger)};
        b.deadZone = 0.05f;
    }
    axis(c::PadLookX, "Look left / right", "").analog = {S::Of(PadAxis::RightX)};
    // As the pad reports it: pushing up reads -1.
    axis(c::PadLookY, "Look up / down", "").analog = {S::Of(PadAxis::RightY)};
    {
        AxisBinding& a = axis(c::DPadHorizontal, "Headlight (left)", "");
        a.negative = {S::Of(PadButton::DpadLeft)};
        // D-pad right is also a source of Detonate below, so one press feeds this axis and that
        // button.
        a.positive = {S::Of(PadButton::DpadRight)};
        a.smooth = false;
    }
    {
        AxisBinding& a = axis(c::OrbitX, "Vehicle camera orbit left / right", "drag outside the controls");
        a.analog = {S::Motion(SourceKind::MouseX, kPerPixel), S::Of(PadAxis::RightX)};
        AxisBinding& b = axis(c::OrbitY, "Vehicle camera orbit up / down", "drag outside the controls");
        // The stick is negated here but not in PadLookY: pushed fully up it gives +1 on this axis
        // and -1 on that one. Code moved from one axis to the other must flip its sign.
        b.analog = {S::Motion(SourceKind::MouseY, kPerPixel), S::Of(PadAxis::RightY, -1.0f)};
    }

    // Sources, name and texts are taken by value and moved into the table, so the entry owns its
    // strings and outlives the arguments.
    auto button = [&](std::string_view name, std::vector<InputSource> sources, std::string what,
                      std::string onScreen) {
        t.buttons.push_back({std::string(name), std::move(sources), std::move(what), std::move(onScreen)});
    };
    button(c::Jump, {S::Of(Key::Space), S::Of(PadButton::South)}, "Jump; handbrake",
           "Jump button, Handbrake button");
    button(c::Run, {S::Of(Key::LeftShift), S::Of(PadButton::East)}, "Run (tap twice to jump)", "Run button");
    button(c::Enter, {S::Of(Key::F), S::Of(PadButton::North)}, "Get in / out of a vehicle", "Enter button");
    button(c::Aim, {S::Of(Key::E), S::Mouse(1), S::Of(PadButton::DpadUp)}, "Aim", "Aim button");
    // The pad's right trigger is not a source here; it is bound as the RightTrigger axis, which
    // has to be read separately.
    button(c::Fire, {S::Of(Key::Q), S::Mouse(0), S::Of(PadButton::West)}, "Punch / fire", "Fire button");
    button(c::Detonate, {S::Of(Key::X), S::Of(PadButton::DpadRight)}, "Detonate sticky bombs",
           "Detonate button");
    button(c::Ability, {S::Of(Key::T), S::Of(PadButton::DpadDown)},
           "Special ability; slow motion in vehicles", "Ability button");
    button(c::View, {S::Of(Key::V), S::Of(PadButton::Back)}, "Switch first / third person view",
           "View button");
    // Same keys as the positive side of Vertical: holding W drives both, and rebinding one leaves
    // the other unchanged.
    button(c::Gas, {S::Of(Key::W), S::Of(Key::UpArrow)}, "Throttle (vehicles)", "Gas pedal");
    button(c::Brake, {S::Of(Key::S), S::Of(Key::DownArrow)}, "Brake / reverse (vehicles)", "Brake pedal");
    button(c::SteerLeft, {S::Of(Key::A), S::Of(Key::LeftArrow)}, "Steer left (vehicles)", "Left arrow");
    button(c::SteerRight, {S::Of(Key::D), S::Of(Key::RightArrow)}, "Steer right (vehicles)", "Right arrow");
    button(c::Light, {S::Of(Key::L)}, "Headlight", "Light button");
    button(c::Horn, {S::Of(Key::H)}, "Horn (train)", "Horn button");
    // Space is a source of Jump too, so both names respond to the same press.
    button(c::TrainBrake, {S::Of(Key::Space)}, "Train brake", "");
    button(c::WeaponWheel, {S::Of(Key::Tab)}, "Weapon wheel; slow motion in vehicles", "Weapon button");
    button(c::PhoneDelete, {S::Of(Key::Backspace)}, "Phone: delete a digit", "Phone delete key");
    button(c::PadWeaponWheel, {S::Of(PadButton::LeftShoulder)},
           "Weapon wheel (hold, point with the right stick)", "");
    button(c::RearBrake, {S::Of(PadButton::RightShoulder)}, "Rear brake (motorbikes)", "");
    // Each stick click is its own button; the table holds no combinations, so whoever reads them
    // must test both.
    button(c::LeftStickClick, {S::Of(PadButton::LeftStick)}, "Special ability (with R3)", "");
    button(c::RightStickClick, {S::Of(PadButton::RightStick)}, "Special ability (with L3)", "");
    return t;
}

} // namespace nagar
