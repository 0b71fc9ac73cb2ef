#pragma once
// A UI image: a plain colour, or a texture tinted by the colour. A filled image shows only
// fillAmount of itself (health bars, loading circles).

#include "Graphic.h"
#include <cstddef> // before Image.h, which uses size_t without including it

#include "engine/base/Image.h"

#include <memory>

namespace nagar::ui {

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

class Image : public Graphic {
public:
    std::shared_ptr<const nagar::Image> texture; // empty: a plain colour
    Rect uvRect{0, 0, 1, 1};                     // part of the texture shown, 0..1, v down
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    // Horizontal: 0 fills from the left, 1 from the right. Vertical: 0 from the bottom, 1
    // from the top. Radial360: the start angle, 0 bottom, 1 right, 2 top, 3 left.
    int fillOrigin = 0;
    bool fillClockwise = true;
    UnitFloat fillAmount = 1.0f;
};

} // namespace nagar::ui
