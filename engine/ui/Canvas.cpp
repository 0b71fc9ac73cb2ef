/*
 * Turns a screen size into one canvas scale: 3840×1080 against 1920×1080 has log ratios 1 and 0,
 * which blend at 0.5 to 2^0.5, about 1.41.
 */
#include "Canvas.h"

#include "UiSystem.h"
#include "engine/scene/Scene.h"

#include <cmath>

namespace nagar::ui {

float Canvas::ScaleFor(Vec2 screenSize) const {
    // Written as negations so that NaN also ends here.
    if (!(referenceResolution.x > 0) || !(referenceResolution.y > 0)) return 1.0f;
    if (!(screenSize.x > 0) || !(screenSize.y > 0)) return 1.0f;
    // Blending in log space keeps 2× wider and 2× taller symmetric.
    float lw = std::log2(screenSize.x / referenceResolution.x);
    float lh = std::log2(screenSize.y / referenceResolution.y);
    float s = std::exp2(LerpUnclamped(lw, lh, Clamp01(matchWidthOrHeight)));
    return std::isfinite(s) && s > 0 ? s : 1.0f;
}

void Canvas::Awake() { scene().Service<UiSystem>(); }

} // namespace nagar::ui
