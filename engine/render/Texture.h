#pragma once
// Textures: a CPU image plus how it is sampled. Made procedurally in memory or read from PNG;
// the renderer uploads the image again whenever its `version` changes.

#include <cstddef> // before Image.h, which uses size_t without including it

#include "engine/base/Image.h"
#include "engine/base/Vec.h"

#include <memory>
#include <string>

namespace nagar {

// Bilinear blends texels both ways (trilinear between mip levels). Crisp blends them when the
// texture is seen from afar but takes the nearest texel close up, so shapes painted on the texel
// grid (windows, doors, slab joints) keep hard edges when the camera is a metre from them.
// Mipmapped textures are also filtered anisotropically where the GL can, for surfaces seen at a
// glancing angle (streets, walls alongside).
enum class FilterMode { Point, Bilinear, Crisp };
enum class WrapMode { Repeat, Clamp };

struct Texture {
    std::string name;
    Image image;
    FilterMode filterMode = FilterMode::Bilinear;
    WrapMode wrapMode = WrapMode::Repeat;
    bool mipmaps = true;

    int width() const { return image.width; }
    int height() const { return image.height; }
    // Marks the pixels as edited so the GPU copy is refreshed.
    void Apply() { ++image.version; }

    static std::shared_ptr<Texture> Solid(const Vec4& color, int size = 4);
    // `cells` squares along each side, alternating `a` and `b`.
    static std::shared_ptr<Texture> Checker(int size, int cells, const Vec4& a, const Vec4& b);
    // Top row `top`, bottom row `bottom`.
    static std::shared_ptr<Texture> VerticalGradient(int width, int height, const Vec4& top,
                                                     const Vec4& bottom);
    // Soft round spot, opaque in the middle and clear at the rim: particles, blobs.
    static std::shared_ptr<Texture> RadialSpot(int size, const Vec4& color);
    // Reads a PNG file; nullptr with `error` set when it cannot be read.
    static std::shared_ptr<Texture> LoadPng(const std::string& path, std::string* error = nullptr);
};

// PNG files as RGBA8, rows top to bottom. False with `error` set on failure.
bool ReadPng(const std::string& path, Image& out, std::string* error = nullptr);
bool WritePng(const std::string& path, const Image& image, std::string* error = nullptr);

// Colour helpers: channel 0..1 to 0..255, rounded and clamped.
uint8_t ToByte(float channel);

} // namespace nagar
