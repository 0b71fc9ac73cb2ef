#pragma once
// Base of everything the UI draws (images, texts). A graphic with raycastTarget is what a
// pointer hits; its object and the objects above it receive the pointer's events.

#include "UiTypes.h"
#include "engine/scene/Component.h"

namespace nagar::ui {

class Graphic : public Component {
public:
    Color color = kWhite;
    bool raycastTarget = true;

    // Colour drawn this frame: color × the tint a button puts on it × the groups' alpha.
    Color DrawColor() const { return Multiply(Multiply(color, tint_), Color{1, 1, 1, groupAlpha_}); }
    // Where it is on screen (window pixels, y down), as of the last layout pass.
    const Rect& screenRect() const { return screenRect_; }

private:
    friend class UiSystem;
    friend class Selectable;
    Color tint_ = kWhite;
    float groupAlpha_ = 1.0f;
    Rect screenRect_;
    Vec2 layoutScale_{1, 1}; // screen pixels per reference unit on this object (x, y > 0)
};

} // namespace nagar::ui
