// Draws the menu strings of every language through the UI's draw list into a CPU image and
// writes it, with the glyph atlas, to PNG files, for a person to look at:
//   nagar_ui_text_sample [OUT_DIR]   (default /tmp)
#include "engine/scene/Runtime.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/FontLibrary.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/UiSystem.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace nagar;

namespace {

// Writes the image as an 8-bit RGBA PNG, replacing an existing file. Returns false when the file
// can't be opened or libpng reports an error; the folder must already exist, since fopen doesn't
// create it.
bool WritePng(const std::string& path, const nagar::Image& img) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handlers given, libpng reports a failure by jumping back here with a nonzero
    // result. This has to stand before the writing calls, and png, info and f must not change
    // after it, so the cleanup can still use them.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(img.width), png_uint_32(img.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Each row is handed over from its first pixel, so a row must hold width × 4 bytes without
    // gaps.
    for (int y = 0; y < img.height; ++y) png_write_row(png, img.Pixel(0, y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

// Nearest-texel quad blending, enough to check placement and shapes.
void Draw(const DrawList2D& list, nagar::Image& target) {
    // List order is paint order: each quad is blended over what the earlier ones left.
    for (const Quad2D& q : list.quads) {
        // Edges are widened to whole pixels and then cut to the target: 10.3..12.2 covers columns
        // 10, 11 and 12. A quad entirely outside gives an empty range and draws nothing.
        int x0 = std::max(0, int(std::floor(q.x0))), x1 = std::min(target.width, int(std::ceil(q.x1)));
        int y0 = std::max(0, int(std::floor(q.y0))), y1 = std::min(target.height, int(std::ceil(q.y1)));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                float r = q.color.x, g = q.color.y, b = q.color.z, a = q.color.w;
                // Without a usable image the plain quad colour is painted. The check also keeps
                // the clamps below from getting an upper bound of -1.
                if (q.image && !q.image->empty()) {
                    // Samples at the pixel's centre: in a quad from x 10 to 20 with u 0..1, column
                    // 10 reads u = 0.05.
                    float u = q.u0 + (q.u1 - q.u0) * ((float(x) + 0.5f - q.x0) / (q.x1 - q.x0));
                    float v = q.v0 + (q.v1 - q.v0) * ((float(y) + 0.5f - q.y0) / (q.y1 - q.y0));
                    // Widening can put a pixel's centre just outside the quad, and u = 1 would
                    // give the column after the last, so both indices are held inside the image.
                    int tx = std::clamp(int(u * float(q.image->width)), 0, q.image->width - 1);
                    int ty = std::clamp(int(v * float(q.image->height)), 0, q.image->height - 1);
                    const uint8_t* t = q.image->Pixel(tx, ty);
                    r *= float(t[0]) / 255, g *= float(t[1]) / 255, b *= float(t[2]) / 255,
                        a *= float(t[3]) / 255;
                }
                uint8_t* p = target.Pixel(x, y);
                // The colour is 0..1 and the target 0..255. A stored 100 under full red at alpha
                // 0.5 becomes 50 + 127.5, cut to 177.
                p[0] = uint8_t(float(p[0]) * (1 - a) + 255 * r * a);
                p[1] = uint8_t(float(p[1]) * (1 - a) + 255 * g * a);
                p[2] = uint8_t(float(p[2]) * (1 - a) + 255 * b * a);
                p[3] = 255;
            }
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "/tmp";
    // Each string takes one row. The fourteenth starts at 20 + 13 × 74 = 982 and ends at 1052;
    // another row would run past the bottom of the 1080 pixel picture.
    const char* lines[] = {
        "Play — Settings — Shadow Quality",
        "Jogar — Configurações — Sombras dinâmicas",
        "شروع — تنظیمات — کیفیت سایه",
        "Jugar — Flechas de Dirección",
        "Main — Pengaturan — Panah untuk steer",
        "Jouer — Paramètre — Qualité des ombres — élevé",
        "खेल्नुहोस् — सेटिङहरू — छायाको गुणस्तर",
        "स्टेयरिङका लागि तीरहरू — गतिशील छाया — धर्म क्ष कि",
        "Igraj — Postavke — Kvalitet Senke",
        "Oyna — Gölge Ayarlari — Düsük — Yüksek",
        "играть — настройки — вождение стрелками",
        "Spelen — Instelling — schaduw kwaliteit",
        "spielen — Schatten qualität",
        "₹: 10000 — فلش برای فرمان 123",
    };
    Runtime rt;
    Scene& scene = rt.CreateScene("TextSample");
    SceneObject& root = scene.CreateObject("Canvas");
    root.AddComponent<ui::Canvas>();
    // Created before the lines so that it is drawn beneath them.
    SceneObject& bg = scene.CreateObject("Background", &root);
    bg.AddComponent<ui::UiRect>().SetStretch();
    bg.AddComponent<ui::Image>().color = {0.12f, 0.13f, 0.16f, 1};
    int row = 0;
    for (const char* s : lines) {
        SceneObject& o = scene.CreateObject("Line", &root);
        auto& r = o.AddComponent<ui::UiRect>();
        // Anchored along the whole top edge with the pivot at the top: the width is the canvas
        // less 80, leaving 40 on each side, and the height is 70.
        r.anchorMin = {0, 1};
        r.anchorMax = {1, 1};
        r.pivot = {0.5f, 1};
        r.sizeDelta = {-80, 70};
        r.anchoredPosition = {0, -20.0f - 74.0f * float(row)};
        auto& t = o.AddComponent<ui::Text>();
        t.text = s;
        t.fontSize = 44;
        // Odd rows go right and even rows left, so both alignments can be seen for mixed scripts.
        t.alignment = row % 2 ? ui::TextAnchor::MiddleRight : ui::TextAnchor::MiddleLeft;
        t.color = row % 2 ? ui::Color{1, 0.9f, 0.6f, 1} : ui::Color{1, 1, 1, 1};
        ++row;
    }
    // One step is needed before the draw list and the glyph atlas are read.
    scene.Step(0.02f);
    const ui::UiSystem& uis = *scene.FindService<ui::UiSystem>();
    // The same size as the default screen, so the quads' pixel positions apply unchanged.
    nagar::Image target(1920, 1080);
    Draw(uis.drawList(), target);
    const ui::FontLibrary& fonts = *rt.FindService<ui::FontLibrary>();
    // The atlas is white with coverage in alpha; flattened on black so any viewer shows it.
    nagar::Image atlas = fonts.atlas();
    // Works on a copy, four bytes per pixel. Alpha has to be copied into the colours before it is
    // overwritten with 255.
    for (size_t i = 0; i < atlas.rgba.size(); i += 4) {
        atlas.rgba[i] = atlas.rgba[i + 1] = atlas.rgba[i + 2] = atlas.rgba[i + 3];
        atlas.rgba[i + 3] = 255;
    }
    // The atlas is not attempted when the first picture fails; either failure makes the exit
    // status 1.
    bool ok = WritePng(dir + "/nagar-ui-text.png", target) && WritePng(dir + "/nagar-ui-atlas.png", atlas);
    std::printf("%zu quads; atlas %dx%d; wrote %s/nagar-ui-text.png and nagar-ui-atlas.png\n",
                uis.drawList().quads.size(), fonts.atlas().width, fonts.atlas().height, dir.c_str());
    return ok ? 0 : 1;
}
