/*
 * Keeps axis and button state by name in a service of the Runtime and passes each change on
 * through onAxis and onButton. The joystick and button components turn pointer events into calls
 * on it. Each component follows one pointer at a time: a press stores its id in pointer_, and the
 * matching release or OnDisable sets it back to -1, which marks the control as free.
 */
#include "OnScreenControls.h"

#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"

#include <cmath>

namespace nagar::ui {

void OnScreenControls::SetAxis(std::string_view name, float value) {
    if (!std::isfinite(value)) value = 0.0f;
    auto it = axes_.find(name);
    if (it == axes_.end()) it = axes_.emplace(std::string(name), 0.0f).first;
    // The callback gets the clamped value too: 1.7 is stored and sent as 1.
    it->second = Clamp(value, -1.0f, 1.0f);
    if (onAxis) onAxis(name, it->second);
}

float OnScreenControls::GetAxis(std::string_view name) const {
    auto it = axes_.find(name);
    return it == axes_.end() ? 0.0f : it->second;
}

void OnScreenControls::Press(std::string_view name) {
    auto it = buttons_.find(name);
    if (it == buttons_.end()) it = buttons_.emplace(std::string(name), ButtonState{}).first;
    // Counts holds so that controls can share a name. Two presses give holds 2 but presses 1; the
    // button stays held until the second release, which makes releases 1. onButton still runs for
    // every press and every matched release.
    if (++it->second.holds == 1) {
        it->second.held = true;
        ++it->second.presses;
    }
    if (onButton) onButton(name, true);
}

void OnScreenControls::Release(std::string_view name) {
    auto it = buttons_.find(name);
    if (it == buttons_.end() || it->second.holds == 0) return; // a release nobody pressed
    if (--it->second.holds == 0) {
        it->second.held = false;
        ++it->second.releases;
    }
    if (onButton) onButton(name, false);
}

bool OnScreenControls::GetButton(std::string_view name) const { return Button(name).held; }

OnScreenControls::ButtonState OnScreenControls::Button(std::string_view name) const {
    auto it = buttons_.find(name);
    // An unknown name reads as a default state, and no entry is added.
    return it == buttons_.end() ? ButtonState{} : it->second;
}

OnScreenControls& OnScreenControlsOf(Scene& scene) {
    Runtime& rt = scene.runtime();
    if (OnScreenControls* c = rt.FindService<OnScreenControls>()) return *c;
    return rt.AddService<OnScreenControls>();
}

// --- joystick -----------------------------------------------------------------------------

void OnScreenJoystick::OnPointerDown(const PointerEventData& e) {
    if (!IsInteractable() || pointer_ >= 0) return; // one thumb at a time
    pointer_ = e.pointerId;
    PressBegan(e.pointerId);
    // The stick reacts to the touch itself, before any drag.
    Follow(e.position);
}

void OnScreenJoystick::OnDrag(const PointerEventData& e) {
    if (e.pointerId == pointer_) Follow(e.position);
}

void OnScreenJoystick::OnPointerUp(const PointerEventData& e) {
    if (e.pointerId != pointer_) return;
    pointer_ = -1;
    PressEnded(e.pointerId);
    Write({0, 0});
}

void OnScreenJoystick::OnDisable() {
    if (pointer_ < 0) return;
    PressEnded(pointer_);
    // Once this is -1, a late pointer-up for the same press is ignored.
    pointer_ = -1;
    Write({0, 0}); // a hidden stick must not keep the player walking
}

void OnScreenJoystick::Follow(Vec2 screen) {
    const UiRect* area = GetComponent<UiRect>();
    if (!area) return;
    const Rect& r = area->rect();
    const float range = movementRange > 0.0f ? movementRange : std::max(r.width(), r.height()) * 0.5f;
    if (!(range > 0.0f)) return;
    // Offset from the centre as a share of the range. With movementRange 0 and an area 200 wide
    // and high, the range is 100, so 50 to the right gives (0.5, 0). An offset of (100, 100) is
    // cut to length 1, about (0.71, 0.71).
    Vec2 v = (area->ScreenToLocal(screen) - r.center()) / range;
    // A position that maps to no finite point leaves the last value in place.
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return;
    Write(Vec2::ClampMagnitude(v, 1.0f));
}

void OnScreenJoystick::Write(Vec2 v) {
    value_ = v;
    OnScreenControls& controls = OnScreenControlsOf(scene());
    controls.SetAxis(horizontalAxis, v.x);
    controls.SetAxis(verticalAxis, v.y);
    const float range = movementRange > 0.0f ? movementRange : 0.0f;
    // The handle is optional; the axes are already written without it.
    if (UiRect* h = handle.Get()) h->anchoredPosition = v * range;
}

// --- buttons ------------------------------------------------------------------------------

void OnScreenButton::OnPointerDown(const PointerEventData& e) {
    if (!IsInteractable() || pointer_ >= 0 || buttonName.empty()) return;
    pointer_ = e.pointerId;
    PressBegan(e.pointerId);
    OnScreenControlsOf(scene()).Press(buttonName);
}

void OnScreenButton::OnPointerUp(const PointerEventData& e) {
    if (e.pointerId != pointer_) return;
    pointer_ = -1;
    PressEnded(e.pointerId);
    OnScreenControlsOf(scene()).Release(buttonName);
}

void OnScreenButton::OnDisable() {
    if (pointer_ < 0) return;
    PressEnded(pointer_);
    pointer_ = -1;
    // Gives back this control's hold, or the shared count would never return to zero.
    OnScreenControlsOf(scene()).Release(buttonName);
}

} // namespace nagar::ui
