/*
 * Turns a press or drag into a slider value and moves the fill and handle to show it. A pointer
 * position becomes a fraction of the slider's rectangle, SetNormalizedValue maps that onto the
 * range, and Apply limits, stores and draws it; only SetValue then notifies. The rectangle comes
 * from the last layout pass.
 */
#include "Slider.h"

#include "engine/scene/SceneObject.h"

#include <cmath>

namespace nagar::ui {

namespace {
bool Horizontal(SliderDirection d) {
    return d == SliderDirection::LeftToRight || d == SliderDirection::RightToLeft;
}
bool Reversed(SliderDirection d) {
    return d == SliderDirection::RightToLeft || d == SliderDirection::TopToBottom;
}
} // namespace

float Slider::normalizedValue() const {
    if (maxValue == minValue) return 0.0f;
    // Also holds for a reversed range: with minValue 10, maxValue 0 and a value of 7.5, −2.5 / −10
    // gives 0.25.
    return Clamp01((value_ - minValue) / (maxValue - minValue));
}

bool Slider::Apply(float v) {
    if (!std::isfinite(v)) return false; // keep the last good value rather than spread a NaN
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = Clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    const bool changed = v != value_;
    value_ = v;
    UpdateVisuals();
    return changed;
}

void Slider::SetValue(float v) {
    if (Apply(v)) onValueChanged.Invoke(value_);
}

void Slider::SetValueWithoutNotify(float v) { Apply(v); }

// Brings a start value into the configured range and places the fill and handle, without calling
// handlers.
void Slider::Start() { Apply(value_); }

void Slider::UpdateVisuals() {
    float t = normalizedValue();
    const bool horizontal = Horizontal(direction), reversed = Reversed(direction);
    auto axis = [&](Vec2& v) -> float& { return horizontal ? v.x : v.y; };
    if (UiRect* fill = fillRect.Get()) {
        // Reversed, the fill hangs from the far end: t = 0.25 spans anchors 0.75 to 1.
        axis(fill->anchorMin) = reversed ? 1.0f - t : 0.0f;
        axis(fill->anchorMax) = reversed ? 1.0f : t;
    }
    if (UiRect* handle = handleRect.Get()) {
        float at = reversed ? 1.0f - t : t;
        axis(handle->anchorMin) = at;
        axis(handle->anchorMax) = at;
    }
}

void Slider::FollowPointer(Vec2 screen) {
    const UiRect* area = GetComponent<UiRect>();
    if (!area) return;
    const Vec2 local = area->ScreenToLocal(screen);
    const Rect& r = area->rect();
    const bool horizontal = Horizontal(direction);
    const float length = horizontal ? r.width() : r.height();
    // A rectangle without length has no position to read, and dividing by it would spoil t.
    if (length <= 0.0f) return;
    float t = horizontal ? (local.x - r.xMin) / length : (local.y - r.yMin) / length;
    if (Reversed(direction)) t = 1.0f - t;
    SetNormalizedValue(t);
}

void Slider::OnPointerDown(const PointerEventData& e) {
    if (!IsInteractable()) return;
    PressBegan(e.pointerId);
    FollowPointer(e.position);
}

void Slider::OnDrag(const PointerEventData& e) {
    if (IsPressed() && IsInteractable()) FollowPointer(e.position);
}

void Slider::OnPointerUp(const PointerEventData& e) { PressEnded(e.pointerId); }

} // namespace nagar::ui
