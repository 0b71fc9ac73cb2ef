/*
 * Paints simple textures texel by texel and moves RGBA8 images to and from PNG files through
 * libpng. The painters start from Blank, which guarantees at least one texel, and write through
 * Put, which turns float colours into bytes. Images made or loaded as textures start at version 1,
 * and later edits count up from there. The PNG functions report failure by returning false, with
 * text in `error` when the caller passed one.
 */
#include "Texture.h"

#include "engine/base/MathUtil.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace nagar {

// Rounds to nearest: 0.5 gives 127.5, which lround takes to 128.
uint8_t ToByte(float channel) { return uint8_t(std::lround(Clamp01(channel) * 255.0f)); }

namespace {

void Put(Image& img, int x, int y, const Vec4& c) {
    uint8_t* p = img.Pixel(x, y);
    p[0] = ToByte(c.x);
    p[1] = ToByte(c.y);
    p[2] = ToByte(c.z);
    p[3] = ToByte(c.w);
}

std::shared_ptr<Texture> Blank(const char* name, int w, int h) {
    auto t = std::make_shared<Texture>();
    t->name = name;
    t->image = Image(std::max(1, w), std::max(1, h));
    t->image.version = 1;
    return t;
}

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

} // namespace

std::shared_ptr<Texture> Texture::Solid(const Vec4& color, int size) {
    auto t = Blank("Solid", size, size);
    for (int y = 0; y < t->image.height; ++y)
        for (int x = 0; x < t->image.width; ++x) Put(t->image, x, y, color);
    return t;
}

std::shared_ptr<Texture> Texture::Checker(int size, int cells, const Vec4& a, const Vec4& b) {
    auto t = Blank("Checker", size, size);
    cells = std::max(1, cells);
    // 64 texels over 8 cells gives squares of 8: texel (8, 0) sums to 1 and takes `b`, (8, 8) sums
    // to 2 and takes `a`. The lower bound of 1 prevents division by zero when there are more cells
    // than texels.
    int cell = std::max(1, t->image.width / cells);
    for (int y = 0; y < t->image.height; ++y)
        for (int x = 0; x < t->image.width; ++x) Put(t->image, x, y, ((x / cell + y / cell) % 2) ? b : a);
    return t;
}

std::shared_ptr<Texture> Texture::VerticalGradient(int width, int height, const Vec4& top,
                                                   const Vec4& bottom) {
    auto t = Blank("Gradient", width, height);
    // Repeating would let filtering blend the top row into the bottom one at the edges.
    t->wrapMode = WrapMode::Clamp;
    int h = t->image.height;
    for (int y = 0; y < h; ++y) {
        // Dividing by h - 1 makes the last row exactly `bottom`; a single row takes `top`.
        Vec4 c = Vec4::Lerp(top, bottom, h > 1 ? float(y) / float(h - 1) : 0.0f);
        for (int x = 0; x < t->image.width; ++x) Put(t->image, x, y, c);
    }
    return t;
}

std::shared_ptr<Texture> Texture::RadialSpot(int size, const Vec4& color) {
    auto t = Blank("Spot", size, size);
    t->wrapMode = WrapMode::Clamp;
    float r = float(t->image.width) * 0.5f;
    for (int y = 0; y < t->image.height; ++y)
        for (int x = 0; x < t->image.width; ++x) {
            // Measured from texel centres, so the spot is symmetric: at size 4 the outer columns
            // sit at -0.75 and 0.75.
            float dx = (float(x) + 0.5f - r) / r, dy = (float(y) + 0.5f - r) / r;
            float d = std::sqrt(dx * dx + dy * dy);
            // Corners lie beyond distance 1 and clamp to clear. The smoothstep below eases both
            // ends, and halfway out alpha is 0.5.
            float a = Clamp01(1.0f - d);
            Put(t->image, x, y, {color.x, color.y, color.z, color.w * a * a * (3.0f - 2.0f * a)});
        }
    return t;
}

std::shared_ptr<Texture> Texture::LoadPng(const std::string& path, std::string* error) {
    auto t = std::make_shared<Texture>();
    t->name = path;
    if (!ReadPng(path, t->image, error)) return nullptr;
    t->image.version = 1;
    return t;
}

bool ReadPng(const std::string& path, Image& out, std::string* error) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
        SetError(error, "cannot read PNG '" + path + "': " + img.message);
        return false;
    }
    // Makes libpng convert any source, such as grey or palette, to the four bytes per pixel that
    // `result` is sized for.
    img.format = PNG_FORMAT_RGBA;
    Image result(int(img.width), int(img.height));
    if (!png_image_finish_read(&img, nullptr, result.rgba.data(), 0, nullptr)) {
        SetError(error, "cannot decode PNG '" + path + "': " + img.message);
        png_image_free(&img);
        return false;
    }
    // Counting on from the replaced image makes a reload look changed to the uploader. `out` stays
    // untouched on the failures above.
    result.version = out.version + 1;
    out = std::move(result);
    return true;
}

bool WritePng(const std::string& path, const Image& image, std::string* error) {
    // libpng reads width x height x 4 bytes from the buffer, so a shorter one would be overrun.
    if (image.empty() || image.rgba.size() != size_t(image.width) * size_t(image.height) * 4) {
        SetError(error, "cannot write PNG '" + path + "': the image is empty");
        return false;
    }
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = png_uint_32(image.width);
    img.height = png_uint_32(image.height);
    img.format = PNG_FORMAT_RGBA;
    // Write beside the target and rename, so a failed write never leaves half a file.
    std::string tmp = path + ".tmp";
    if (!png_image_write_to_file(&img, tmp.c_str(), 0, image.rgba.data(), 0, nullptr)) {
        SetError(error, "cannot write PNG '" + path + "': " + img.message);
        std::remove(tmp.c_str());
        return false;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        SetError(error, "cannot write PNG '" + path + "': rename failed");
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace nagar
