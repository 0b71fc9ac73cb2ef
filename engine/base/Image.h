#pragma once
// A CPU-side RGBA8 image: procedural textures, glyph atlases, screenshots. The renderer
// uploads it again whenever `version` changes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nagar {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // width * height * 4, rows top to bottom
    uint64_t version = 0;

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
    bool empty() const { return width <= 0 || height <= 0; }
    uint8_t* Pixel(int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    const uint8_t* Pixel(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

} // namespace nagar
