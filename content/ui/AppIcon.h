#pragma once
// The game's icon: an evening skyline with lit windows under a low sun, on a rounded square.
// Drawn the same at every size (the desktop's icons and the window's), nothing is read from disk.

#include "engine/base/Image.h"

namespace nagar {

// A square RGBA image `size` pixels wide, transparent outside the rounded square. size >= 16.
Image DrawAppIcon(int size);

} // namespace nagar
