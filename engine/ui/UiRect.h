#pragma once
// A rectangle of the UI tree, placed inside its parent's rectangle the way layouts are
// authored at the 1920×1080 reference resolution. Units are reference pixels, y up, so the
// offsets written in layouts (a phone sliding from −191 to 17) read the same on any screen.
// The object's transform local scale (x, y) scales the rectangle and its children about the
// pivot; rotation is ignored.

#include "UiTypes.h"
#include "engine/scene/Component.h"

namespace nagar::ui {

class UiRect : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};  // fraction of the parent rectangle, (0, 0) bottom left
    Vec2 anchorMax{0.5f, 0.5f};  // anchorMin == anchorMax: fixed size; apart: stretches
    Vec2 pivot{0.5f, 0.5f};      // fraction of this rectangle that anchoredPosition places
    Vec2 sizeDelta{100, 100};    // size minus the distance between the anchors
    Vec2 anchoredPosition{0, 0}; // pivot offset from the anchors' reference point

    // Stretch over the whole parent.
    void SetStretch() {
        anchorMin = {0, 0};
        anchorMax = {1, 1};
        sizeDelta = {0, 0};
        anchoredPosition = {0, 0};
    }

    // Written by the UI system's layout pass (each frame, before pointer events and drawing).
    // In this rectangle's own space (origin at the pivot, reference units, y up).
    const Rect& rect() const { return rect_; }
    // On screen, in window pixels (origin top left, y down), scale and canvas scaling included.
    const Rect& screenRect() const { return screenRect_; }
    // A screen point in this rectangle's own space (inverse of the layout mapping).
    Vec2 ScreenToLocal(Vec2 screen) const {
        return {(screen.x - offset_.x) / scale_.x, (screen.y - offset_.y) / scale_.y};
    }
    Vec2 LocalToScreen(Vec2 local) const {
        return {local.x * scale_.x + offset_.x, local.y * scale_.y + offset_.y};
    }

private:
    friend class UiSystem;
    Rect rect_;
    Rect screenRect_;
    // screen = local * scale_ + offset_ (scale_.y is negative: y flips).
    Vec2 scale_{1, -1};
    Vec2 offset_{0, 0};
};

} // namespace nagar::ui
