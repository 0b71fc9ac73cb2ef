#pragma once
// Root of a UI tree. The tree is laid out at the reference resolution and scaled to the
// screen: the scale blends the width and height ratios (in log space, so 0.5 is their
// geometric mean). Canvases draw in ascending sortingOrder, then creation order; a canvas
// below another canvas is part of that canvas's tree.

#include "engine/base/Vec.h"
#include "engine/scene/Component.h"

namespace nagar::ui {

class Canvas : public Component {
public:
    Vec2 referenceResolution{1920, 1080};
    float matchWidthOrHeight = 0.5f; // 0: follow the width ratio, 1: the height ratio
    int sortingOrder = 0;

    // Screen pixels per reference unit for a screen of this size.
    float ScaleFor(Vec2 screenSize) const;
    // As of the last layout pass.
    float scaleFactor() const { return scaleFactor_; }

    void Awake() override; // makes sure the scene runs a UI system

private:
    friend class UiSystem;
    float scaleFactor_ = 1.0f;
};

} // namespace nagar::ui
