#pragma once
// A horizontal or vertical slider: a value in minValue..maxValue set by pressing or dragging
// along the slider's rectangle, shown by a fill rectangle and a handle.

#include "Selectable.h"
#include "UiRect.h"

namespace nagar::ui {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Selectable, public IPointerDown, public IPointerUp, public IDrag {
public:
    Ref<UiRect> fillRect;   // its anchorMax (or anchorMin when reversed) follows the value
    Ref<UiRect> handleRect; // its anchors sit at the value
    SliderDirection direction = SliderDirection::LeftToRight;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    UiEvent<float> onValueChanged;

    float value() const { return value_; }
    // Clamped to the range (and rounded with wholeNumbers); handlers run when it changes.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    void SetNormalizedValue(float t) { SetValue(LerpUnclamped(minValue, maxValue, Clamp01(t))); }

    void Start() override;
    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;

private:
    bool Apply(float v); // true when the value changed
    void FollowPointer(Vec2 screen);
    void UpdateVisuals();
    float value_ = 0.0f;
};

} // namespace nagar::ui
