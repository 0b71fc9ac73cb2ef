#include "AppIcon.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace nagar {

namespace {

struct Rgba {
    float r, g, b, a;
};

Rgba Mix(Rgba a, Rgba b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Paints `top` over `under`.
Rgba Over(Rgba top, Rgba under) {
    const float a = top.a + under.a * (1 - top.a);
    if (a <= 0) return {0, 0, 0, 0};
    auto ch = [&](float t, float u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
    return {ch(top.r, under.r), ch(top.g, under.g), ch(top.b, under.b), a};
}

// One skyline block, in units of the icon's side (0..1, y down).
struct Block {
    float x0, x1, top;
};
constexpr std::array<Block, 9> kSkyline = {{
    {0.08f, 0.20f, 0.58f},
    {0.18f, 0.30f, 0.44f},
    {0.30f, 0.40f, 0.62f},
    {0.38f, 0.52f, 0.30f}, // the tall one in the middle
    {0.52f, 0.60f, 0.50f},
    {0.58f, 0.70f, 0.38f},
    {0.70f, 0.78f, 0.56f},
    {0.76f, 0.88f, 0.46f},
    {0.86f, 0.94f, 0.64f},
}};

constexpr float kCorner = 0.2f; // radius of the rounded square
constexpr float kGround = 0.80f;

bool InRoundedSquare(float x, float y) {
    const float m = 0.03f; // margin, so the shadow-free edge is not cut by the desktop's mask
    const float cx = std::clamp(x, m + kCorner, 1 - m - kCorner);
    const float cy = std::clamp(y, m + kCorner, 1 - m - kCorner);
    return std::hypot(x - cx, y - cy) <= kCorner && x >= m && x <= 1 - m && y >= m && y <= 1 - m;
}

// Windows are lit in a fixed, irregular pattern: the same icon every build.
bool WindowLit(int column, int row) { return ((column * 7 + row * 13 + column * row) % 5) < 2; }

Rgba Sample(float x, float y) {
    if (!InRoundedSquare(x, y)) return {0, 0, 0, 0};
    // Evening sky: deep blue at the top to orange at the horizon.
    const Rgba high{0.16f, 0.14f, 0.38f, 1}, low{0.98f, 0.55f, 0.28f, 1};
    Rgba c = Mix(high, low, std::clamp(y / kGround, 0.0f, 1.0f));
    // The sun, low behind the towers, with a soft glow.
    const float sun = std::hypot(x - 0.66f, y - 0.42f);
    c = Over({1.0f, 0.86f, 0.45f, std::clamp(1.0f - (sun - 0.13f) / 0.12f, 0.0f, 1.0f) * 0.35f}, c);
    if (sun < 0.13f) c = Over({1.0f, 0.93f, 0.62f, 1}, c);
    // Towers, dark against the sky, each with a grid of windows.
    for (const Block& b : kSkyline) {
        if (x < b.x0 || x >= b.x1 || y < b.top) continue;
        c = {0.10f, 0.09f, 0.18f, 1};
        const float u = (x - b.x0) / 0.035f, v = (y - b.top - 0.03f) / 0.05f;
        const float fu = u - std::floor(u), fv = v - std::floor(v);
        if (v >= 0 && fu > 0.3f && fu < 0.8f && fv > 0.25f && fv < 0.75f && x < b.x1 - 0.015f &&
            WindowLit(int(u + b.x0 * 100), int(v)))
            c = {1.0f, 0.82f, 0.42f, 1};
    }
    // The street.
    if (y >= kGround) c = Mix({0.18f, 0.16f, 0.24f, 1}, {0.08f, 0.07f, 0.12f, 1}, (y - kGround) / 0.2f);
    if (y >= kGround && y < kGround + 0.012f) c = {0.98f, 0.62f, 0.30f, 1};
    return c;
}

} // namespace

Image DrawAppIcon(int size) {
    size = std::max(size, 16);
    Image img(size, size);
    constexpr int kSub = 4; // 4×4 samples a pixel: smooth edges at 16 px as at 256
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    const Rgba s = Sample((px + (sx + 0.5f) / kSub) / float(size),
                                          (py + (sy + 0.5f) / kSub) / float(size));
                    // Premultiplied, so transparent samples do not darken the edge.
                    r += s.r * s.a;
                    g += s.g * s.a;
                    b += s.b * s.a;
                    a += s.a;
                }
            uint8_t* p = img.Pixel(px, py);
            auto byte = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
            p[0] = a > 0 ? byte(r / a) : 0;
            p[1] = a > 0 ? byte(g / a) : 0;
            p[2] = a > 0 ? byte(b / a) : 0;
            p[3] = byte(a / (kSub * kSub));
        }
    return img;
}

} // namespace nagar
