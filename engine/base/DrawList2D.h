#pragma once
// Screen-space quads, filled by the UI each frame and drawn by the renderer over the last
// camera. Coordinates are pixels of the window, origin top left, y down.

#include "Image.h"
#include "Vec.h"

#include <vector>

namespace nagar {

struct Quad2D {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0; // pixel rectangle
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1; // texture rectangle, 0..1
    Vec4 color{1, 1, 1, 1};               // multiplies the texture; alpha included
    const Image* image = nullptr;         // nullptr: a plain colour
    // Clip rectangle in pixels; x1 < x0 means no clipping.
    float clipX0 = 0, clipY0 = 0, clipX1 = -1, clipY1 = -1;
};

struct DrawList2D {
    std::vector<Quad2D> quads; // drawn in order, later over earlier
    void Clear() { quads.clear(); }
};

} // namespace nagar
