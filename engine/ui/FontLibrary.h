#pragma once
// Text shaping for the UI: fonts found through the system's font configuration, a fallback
// chain per character (with a preferred family per script), right-to-left ordering of mixed
// text, shaping of each run with its script's rules, line breaking, and a glyph atlas that
// the renderer draws from. A program-wide service: fonts and glyphs outlive scene loads.
// The font libraries behind it stay inside FontLibrary.cpp.

#include <cstddef> // before Image.h, which uses size_t without including it

#include "engine/base/Image.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nagar {
class Runtime;
}

namespace nagar::ui {

struct FontSettings {
    // Tried in order for every character.
    std::vector<std::string> families{"DejaVu Sans", "Noto Sans", "Noto Sans Arabic", "Noto Sans Devanagari"};
    // Script (ISO 15924 code) → family tried first for characters of that script.
    std::vector<std::pair<std::string, std::string>> scriptFamilies{{"Arab", "Noto Sans Arabic"},
                                                                    {"Deva", "Noto Sans Devanagari"}};
};

struct ShapedGlyph {
    int font = 0;         // index into FontLibrary::fonts()
    uint32_t glyphId = 0; // 0 is the font's "missing glyph" box
    int cluster = 0;      // index of the first character (code point) of the text it draws
    float x = 0, y = 0;   // glyph origin on the baseline, pixels from the layout's top left, y down
    float advance = 0;
};

struct TextLine {
    int firstGlyph = 0, glyphCount = 0; // in visual order, left to right
    float width = 0;                    // pixels, trailing spaces excluded
    float top = 0, baseline = 0, height = 0;
    bool rightToLeft = false; // the paragraph's direction
};

struct TextLayout {
    std::vector<ShapedGlyph> glyphs; // line by line, each line left to right
    std::vector<TextLine> lines;
    float width = 0, height = 0;
    int pixelSize = 0;
    int missingGlyphs = 0; // characters no font could draw
};

struct FontInfo {
    std::string family;
    std::string file;
};

class FontLibrary {
public:
    explicit FontLibrary(FontSettings settings = {});
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // Fonts loaded so far, in the order they were found (fallbacks found later are appended).
    const std::vector<FontInfo>& fonts() const;
    int FindFont(std::string_view family) const; // -1 when not loaded

    // Lays out UTF-8 text at a pixel size; maxWidth > 0 breaks lines at spaces to fit (a word
    // longer than the width breaks between its characters). Invalid UTF-8 reads as U+FFFD.
    // Cached: the same arguments return the same layout.
    std::shared_ptr<const TextLayout> Layout(std::string_view utf8, int pixelSize, float maxWidth = 0.0f,
                                             float lineSpacing = 1.0f);

    // The glyph a font maps a character to without shaping (0 when it has none).
    uint32_t NominalGlyph(int font, char32_t codePoint) const;

    // Glyph atlas: white with coverage in alpha; glyphs are added on first use.
    struct GlyphSlot {
        int x = 0, y = 0, width = 0, height = 0; // pixels in the atlas
        float left = 0, top = 0;                 // bitmap offset from the glyph origin (top is up)
        bool drawable = false;                   // false: nothing to draw (a space) or no room
    };
    const GlyphSlot& Glyph(int font, uint32_t glyphId, int pixelSize);
    const nagar::Image& atlas() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The Runtime's FontLibrary, added with the default fonts on first use.
FontLibrary& FontLibraryOf(Runtime& runtime);

} // namespace nagar::ui
