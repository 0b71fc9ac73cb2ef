// The draw list: every visible graphic in layout order as screen-space quads. Filled images
// cut their quad; a radial fill becomes columns of cells inside the swept angle. Text quads
// come from the shared glyph atlas; their texture coordinates are written at the end, once
// every glyph of the frame has its place in the atlas.

#include "FontLibrary.h"
#include "Image.h"
#include "Text.h"
#include "UiSystem.h"

#include <algorithm>
#include <cmath>

namespace nagar::ui {

namespace {

Vec4 ToVec4(const Color& c) { return {c.x, c.y, c.z, c.w}; }

void AddQuad(DrawList2D& list, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
             const Color& color, const nagar::Image* image) {
    // Empty or inverted quads are dropped here, so callers need not check for glyphs or fills that
    // shrink to nothing.
    if (x1 <= x0 || y1 <= y0) return;
    Quad2D q;
    q.x0 = x0, q.y0 = y0, q.x1 = x1, q.y1 = y1;
    q.u0 = u0, q.v0 = v0, q.u1 = u1, q.v1 = v1;
    q.color = ToVec4(color);
    q.image = image;
    list.quads.push_back(q);
}

// Clockwise (on screen) angle in degrees from the fill's start direction to the point.
float RadialAngle(Vec2 d, int origin, bool clockwise) {
    static const Vec2 kStarts[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}}; // y up
    // The double modulo keeps the index in 0..3 for negative origins too: −1 gives 3, the left
    // side.
    Vec2 s = kStarts[((origin % 4) + 4) % 4];
    // Cross over dot product gives the signed angle from s to d in −180..180, counter-clockwise
    // positive. From the top (origin 2) to a point on the right it is −90, which becomes 90
    // clockwise or, after the wrap below, 270 counter-clockwise.
    float ccw = std::atan2(s.x * d.y - s.y * d.x, s.x * d.x + s.y * d.y) * kRad2Deg;
    float a = clockwise ? -ccw : ccw;
    return a < 0 ? a + 360.0f : a;
}

void AddImage(DrawList2D& list, const Image& img) {
    const Rect& r = img.screenRect();
    const Color color = img.DrawColor();
    if (color.w <= 0.0f || r.width() <= 0 || r.height() <= 0) return;
    // Without a usable texture the quad is still added, with a null image and the graphic's
    // colour.
    const nagar::Image* tex = img.texture && !img.texture->empty() ? img.texture.get() : nullptr;
    float x0 = r.xMin, y0 = r.yMin, x1 = r.xMax, y1 = r.yMax;
    float u0 = img.uvRect.xMin, v0 = img.uvRect.yMin, u1 = img.uvRect.xMax, v1 = img.uvRect.yMax;
    const float f = img.fillAmount;
    if (img.type == ImageType::Simple) return AddQuad(list, x0, y0, x1, y1, u0, v0, u1, v1, color, tex);
    if (f <= 0.0f) return;
    switch (img.fillMethod) {
    case FillMethod::Horizontal:
        if (img.fillOrigin == 1) {
            // Position and texture coordinate are cut by the same fraction, so the image is
            // cropped, not squeezed: at f = 0.25 a quad from 0 to 200 keeps 150 to 200 and the
            // last quarter of u.
            x0 = x1 - (x1 - x0) * f;
            u0 = u1 - (u1 - u0) * f;
        } else {
            x1 = x0 + (x1 - x0) * f;
            u1 = u0 + (u1 - u0) * f;
        }
        return AddQuad(list, x0, y0, x1, y1, u0, v0, u1, v1, color, tex);
    case FillMethod::Vertical:
        if (img.fillOrigin == 1) { // from the top
            y1 = y0 + (y1 - y0) * f;
            v1 = v0 + (v1 - v0) * f;
        } else {
            y0 = y1 - (y1 - y0) * f;
            v0 = v1 - (v1 - v0) * f;
        }
        return AddQuad(list, x0, y0, x1, y1, u0, v0, u1, v1, color, tex);
    case FillMethod::Radial360: {
        if (f >= 1.0f) return AddQuad(list, x0, y0, x1, y1, u0, v0, u1, v1, color, tex);
        // Cells are about 4 pixels along the longer side: 100×40 gives 25 columns and 25 rows,
        // each cell 4×1.6. The clamp bounds the cost of large images and keeps small ones from
        // turning coarse.
        const int n = std::clamp(int(std::ceil(std::max(r.width(), r.height()) / 4.0f)), 8, 64);
        const float limit = f * 360.0f;
        const float cw = r.width() / float(n), ch = r.height() / float(n);
        const Vec2 c = r.center();
        auto uAt = [&](float x) { return u0 + (u1 - u0) * (x - r.xMin) / r.width(); };
        auto vAt = [&](float y) { return v0 + (v1 - v0) * (y - r.yMin) / r.height(); };
        for (int i = 0; i < n; ++i) {
            const float xa = r.xMin + cw * float(i), xb = xa + cw;
            int runStart = -1;
            // Neighbouring cells inside the sweep merge into one quad per run. The extra pass at j
            // == n counts as outside, which closes a run that reaches the bottom edge.
            for (int j = 0; j <= n; ++j) {
                bool inside = false;
                if (j < n) {
                    Vec2 p{xa + cw * 0.5f, r.yMin + ch * (float(j) + 0.5f)};
                    // Normalised to the rectangle, y up, so the sweep is even on a non-square image.
                    Vec2 d{(p.x - c.x) / (r.width() * 0.5f), (c.y - p.y) / (r.height() * 0.5f)};
                    inside = RadialAngle(d, img.fillOrigin, img.fillClockwise) < limit;
                }
                if (inside && runStart < 0) runStart = j;
                if (!inside && runStart >= 0) {
                    const float ya = r.yMin + ch * float(runStart), yb = r.yMin + ch * float(j);
                    AddQuad(list, xa, ya, xb, yb, uAt(xa), vAt(ya), uAt(xb), vAt(yb), color, tex);
                    runStart = -1;
                }
            }
        }
        return;
    }
    }
}

} // namespace

void UiSystem::BuildDrawList() {
    drawList_.Clear();
    // Fetched at the first text with something to lay out; still null at the end means there are
    // no glyph quads to rescale.
    FontLibrary* fonts = nullptr;
    for (const Ref<Graphic>& ref : drawOrder_) {
        Graphic* g = ref.Get();
        if (!g || !g->isActiveAndEnabled()) continue;
        if (const auto* img = dynamic_cast<const Image*>(g)) {
            AddImage(drawList_, *img);
            continue;
        }
        auto* text = dynamic_cast<Text*>(g);
        if (!text) continue;
        const Rect& r = text->screenRect();
        const Color color = text->DrawColor();
        if (text->text.empty() || text->fontSize <= 0) {
            text->layout_.reset();
            continue;
        }
        if (!fonts) fonts = &Fonts();
        const int px = std::clamp(int(std::lround(float(text->fontSize) * g->layoutScale_.y)), 1, 512);
        // Zero goes with wrap off, so a wrapping text in a rectangle without width passes 1
        // instead.
        const float maxWidth = text->wrap ? std::max(r.width(), 1.0f) : 0.0f;
        text->layout_ = fonts->Layout(text->text, px, maxWidth, text->lineSpacing);
        // Checked after the layout is stored, so layout() stays current for a fully transparent
        // text; only its quads are skipped.
        if (color.w <= 0.0f) continue;
        const TextLayout& layout = *text->layout_;
        // Relies on TextAnchor listing three columns per row: LowerCenter is 7, so column 1 and
        // row 2.
        const int a = int(text->alignment);
        const int column = a % 3, row = a / 3;
        float top = r.yMin;
        if (row == 1) top = r.yMin + (r.height() - layout.height) * 0.5f;
        if (row == 2) top = r.yMax - layout.height;
        for (const TextLine& line : layout.lines) {
            float left = r.xMin;
            if (column == 1) left = r.xMin + (r.width() - line.width) * 0.5f;
            if (column == 2) left = r.xMax - line.width;
            // Whole pixels keep glyph edges crisp.
            left = std::round(left);
            // top stays the same for all lines, so the step from line to line has to come from
            // sg.y.
            const float lineTop = std::round(top);
            for (int i = line.firstGlyph; i < line.firstGlyph + line.glyphCount; ++i) {
                const ShapedGlyph& sg = layout.glyphs[size_t(i)];
                const FontLibrary::GlyphSlot& slot = fonts->Glyph(sg.font, sg.glyphId, layout.pixelSize);
                if (!slot.drawable) continue;
                float x0 = std::round(left + sg.x) + slot.left;
                float y0 = std::round(lineTop + sg.y) - slot.top;
                // Atlas pixels for now; made 0..1 below once the atlas has its final size.
                AddQuad(drawList_, x0, y0, x0 + float(slot.width), y0 + float(slot.height), float(slot.x),
                        float(slot.y), float(slot.x + slot.width), float(slot.y + slot.height), color,
                        &fonts->atlas());
            }
        }
    }
    if (!fonts) return;
    const nagar::Image& atlas = fonts->atlas();
    const float iw = 1.0f / float(std::max(atlas.width, 1)), ih = 1.0f / float(std::max(atlas.height, 1));
    // Glyph quads are known by their image address. The list was cleared at the start, so each is
    // scaled once: x = 128 in an atlas 512 wide becomes u = 0.25.
    for (Quad2D& q : drawList_.quads)
        if (q.image == &atlas) {
            q.u0 *= iw, q.u1 *= iw;
            q.v0 *= ih, q.v1 *= ih;
        }
}

} // namespace nagar::ui
