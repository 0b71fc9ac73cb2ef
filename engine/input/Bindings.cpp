#include "Bindings.h"

#include <algorithm>

namespace nagar {

const AxisBinding* BindingTable::FindAxis(std::string_view name) const {
    for (const AxisBinding& a : axes)
        if (a.name == name) return &a;
    return nullptr;
}

const ButtonBinding* BindingTable::FindButton(std::string_view name) const {
    for (const ButtonBinding& b : buttons)
        if (b.name == name) return &b;
    return nullptr;
}

BindingTable DefaultBindings() {
    using S = InputSource;
    // Unity-like feel for keys: full deflection in a third of a second, back as fast.
    // Pointer motion reads 0.1 per pixel and the wheel 0.1 per notch, which the camera
    // tunings of the game assume.
    constexpr float kPerPixel = 0.1f;
    BindingTable t;
    auto axis = [&](std::string name, std::string what, std::string onScreen) -> AxisBinding& {
        AxisBinding a;
        a.name = std::move(name);
        a.what = std::move(what);
        a.onScreen = std::move(onScreen);
        t.axes.push_back(std::move(a));
        return t.axes.back();
    };
    {
        AxisBinding& a = axis("Horizontal", "Move and steer left / right", "joystick");
        a.negative = {S::Of(Key::A), S::Of(Key::LeftArrow)};
        a.positive = {S::Of(Key::D), S::Of(Key::RightArrow)};
        a.analog = {S::Of(PadAxis::LeftX)};
    }
    {
        AxisBinding& a = axis("Vertical", "Move forward / back", "joystick");
        a.negative = {S::Of(Key::S), S::Of(Key::DownArrow)};
        a.positive = {S::Of(Key::W), S::Of(Key::UpArrow)};
        a.analog = {S::Of(PadAxis::LeftY, -1.0f)}; // the pad reads +Y down; forward is +1
    }
    axis("Mouse X", "Look left / right", "drag on the right half").analog = {
        S::Motion(SourceKind::MouseX, kPerPixel)};
    axis("Mouse Y", "Look up / down", "drag on the right half").analog = {
        S::Motion(SourceKind::MouseY, kPerPixel)};
    axis("Mouse ScrollWheel", "Zoom the orbit camera", "").analog = {S::Motion(SourceKind::MouseWheel, 0.1f)};
    {
        // Triggers rest at 0; a small dead zone, and full pull reads exactly 1.
        AxisBinding& a = axis("PS4_R2", "Fire; throttle (analogue)", "");
        a.analog = {S::Of(PadAxis::RightTrigger)};
        a.deadZone = 0.05f;
        AxisBinding& b = axis("PS4_L2", "Brake / reverse (analogue)", "");
        b.analog = {S::Of(PadAxis::LeftTrigger)};
        b.deadZone = 0.05f;
    }
    axis("Ps4_RH", "Look left / right", "").analog = {S::Of(PadAxis::RightX)};
    // As the pad reports it: pushing up reads -1.
    axis("Ps4_RV", "Look up / down", "").analog = {S::Of(PadAxis::RightY)};
    {
        AxisBinding& a = axis("D-PadHorizontal", "Headlight (left)", "");
        a.negative = {S::Of(PadButton::DpadLeft)};
        a.positive = {S::Of(PadButton::DpadRight)};
        a.smooth = false;
    }
    {
        AxisBinding& a = axis("MouseD", "Vehicle camera orbit left / right", "drag outside the controls");
        a.analog = {S::Motion(SourceKind::MouseX, kPerPixel), S::Of(PadAxis::RightX)};
        AxisBinding& b = axis("MouseA", "Vehicle camera orbit up / down", "drag outside the controls");
        b.analog = {S::Motion(SourceKind::MouseY, kPerPixel), S::Of(PadAxis::RightY, -1.0f)};
    }

    auto button = [&](std::string name, std::vector<InputSource> sources, std::string what,
                      std::string onScreen) {
        t.buttons.push_back({std::move(name), std::move(sources), std::move(what), std::move(onScreen)});
    };
    button("Jump", {S::Of(Key::Space), S::Of(PadButton::South)}, "Jump; handbrake", "Jump button");
    button("LeftShift", {S::Of(Key::LeftShift), S::Of(PadButton::East)}, "Run (tap twice to jump)",
           "Run button");
    button("F", {S::Of(Key::F), S::Of(PadButton::North)}, "Get in / out of a vehicle", "Enter button");
    button("E", {S::Of(Key::E), S::Mouse(1), S::Of(PadButton::DpadUp)}, "Aim", "Aim button");
    button("Q", {S::Of(Key::Q), S::Mouse(0), S::Of(PadButton::West)}, "Punch / fire", "Fire button");
    button("QQ", {S::Of(Key::X), S::Of(PadButton::DpadRight)}, "Detonate sticky bombs", "Detonate button");
    button("T", {S::Of(Key::T), S::Of(PadButton::DpadDown)}, "Special ability; slow motion in vehicles",
           "Ability button");
    button("V", {S::Of(Key::V), S::Of(PadButton::Back)}, "Switch first / third person view", "View button");
    button("W", {S::Of(Key::W), S::Of(Key::UpArrow)}, "Throttle (vehicles)", "Gas pedal");
    button("S", {S::Of(Key::S), S::Of(Key::DownArrow)}, "Brake / reverse (vehicles)", "Brake pedal");
    button("A", {S::Of(Key::A), S::Of(Key::LeftArrow)}, "Steer left (vehicles)", "Left arrow");
    button("D", {S::Of(Key::D), S::Of(Key::RightArrow)}, "Steer right (vehicles)", "Right arrow");
    button("L", {S::Of(Key::L)}, "Headlight", "Light button");
    button("H", {S::Of(Key::H)}, "Horn (train)", "Horn button");
    button("Space", {S::Of(Key::Space)}, "Train brake", "Brake button");
    button("Tab", {S::Of(Key::Tab)}, "Weapon wheel; slow motion in vehicles", "Weapon button");
    button("Backspace", {S::Of(Key::Backspace)}, "Phone: delete a digit", "Phone delete key");
    button("PS4_L1", {S::Of(PadButton::LeftShoulder)}, "Weapon wheel (hold, point with the right stick)", "");
    button("PS4_R1", {S::Of(PadButton::RightShoulder)}, "Rear brake (motorbikes)", "");
    button("PS4_LS", {S::Of(PadButton::LeftStick)}, "Special ability (with R3)", "");
    button("PS4_RS", {S::Of(PadButton::RightStick)}, "Special ability (with L3)", "");
    return t;
}

std::string DescribeSource(const InputSource& s) {
    static constexpr const char* kMouseNames[] = {"left mouse button", "right mouse button",
                                                  "middle mouse button", "mouse button 4", "mouse button 5"};
    switch (s.kind) {
    case SourceKind::Key: {
        Key k = Key(s.code);
        bool arrow = k == Key::UpArrow || k == Key::DownArrow || k == Key::LeftArrow || k == Key::RightArrow;
        return std::string(KeyName(k)) + (arrow ? " arrow" : "");
    }
    case SourceKind::MouseButton:
        return s.code >= 0 && s.code < kMouseButtonCount ? kMouseNames[s.code] : "mouse button ?";
    case SourceKind::PadButton:
        return std::string(PadButtonName(PadButton(s.code)));
    case SourceKind::PadAxis:
        return std::string(PadAxisName(PadAxis(s.code))) + (s.scale < 0 ? " (inverted)" : "");
    case SourceKind::MouseX:
        return "mouse left / right";
    case SourceKind::MouseY:
        return "mouse up / down";
    case SourceKind::MouseWheel:
        return "mouse wheel";
    }
    return "?";
}

namespace {

bool IsPad(const InputSource& s) { return s.kind == SourceKind::PadButton || s.kind == SourceKind::PadAxis; }

std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += ", ";
        out += p;
    }
    return out.empty() ? "–" : out;
}

// Keys of a two-way axis read as pairs ("a / d").
std::vector<std::string> Describe(const AxisBinding& a, bool pad) {
    std::vector<std::string> out;
    size_t pairs = std::max(a.negative.size(), a.positive.size());
    for (size_t i = 0; i < pairs; ++i) {
        const InputSource* neg = i < a.negative.size() ? &a.negative[i] : nullptr;
        const InputSource* pos = i < a.positive.size() ? &a.positive[i] : nullptr;
        if ((neg && IsPad(*neg) != pad) || (pos && IsPad(*pos) != pad)) continue;
        out.push_back((neg ? DescribeSource(*neg) : "–") + " / " + (pos ? DescribeSource(*pos) : "–"));
    }
    for (const InputSource& s : a.analog)
        if (IsPad(s) == pad) out.push_back(DescribeSource(s));
    return out;
}

std::vector<std::string> Describe(const ButtonBinding& b, bool pad) {
    std::vector<std::string> out;
    for (const InputSource& s : b.sources)
        if (IsPad(s) == pad) out.push_back(DescribeSource(s));
    return out;
}

} // namespace

std::string BindingsMarkdown(const BindingTable& table) {
    std::string md = "| Action | Input name | Keyboard and mouse | Gamepad | Touch (`--touch`) |\n"
                     "|---|---|---|---|---|\n";
    for (const AxisBinding& a : table.axes)
        md += "| " + a.what + " | `" + a.name + "` (axis) | " + Join(Describe(a, false)) + " | " +
              Join(Describe(a, true)) + " | " + (a.onScreen.empty() ? "–" : a.onScreen) + " |\n";
    for (const ButtonBinding& b : table.buttons)
        md += "| " + b.what + " | `" + b.name + "` | " + Join(Describe(b, false)) + " | " +
              Join(Describe(b, true)) + " | " + (b.onScreen.empty() ? "–" : b.onScreen) + " |\n";
    return md;
}

} // namespace nagar
