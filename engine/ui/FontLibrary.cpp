// Text layout, in order: UTF-8 → code points; per paragraph, bidirectional levels; a script
// per character (marks and neutrals take their neighbour's); a font per character (the
// script's preferred family, then the chain, then any installed font that has it); runs of
// equal level, script and font, each shaped on its own; line breaks in logical order at
// spaces; then each line's runs put in visual order (highest levels reversed first) and their
// glyphs placed left to right. Glyph bitmaps are packed into the atlas in shelves.

#include <cstddef> // engine/base/Image.h uses size_t without including it

#include "FontLibrary.h"

#include "engine/base/Log.h"
#include "engine/scene/Runtime.h"

#include <fontconfig/fontconfig.h>
#include <fribidi.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

namespace nagar::ui {

namespace {

// The width stays fixed. ClearAtlas starts the atlas 256 rows high and Reserve doubles that, so
// four doublings reach the height limit.
constexpr int kAtlasWidth = 1024;
constexpr int kAtlasMaxHeight = 4096;
constexpr size_t kMaxCachedLayouts = 4096;
constexpr char32_t kReplacement = 0xFFFD;

std::string Lower(std::string s) {
    // The cast is needed because a byte above 0x7F may be negative as a char, and tolower is
    // undefined for negative values other than EOF.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Decodes UTF-8; malformed or overlong sequences and surrogates become U+FFFD.
std::vector<char32_t> DecodeUtf8(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // The leading bits give the length: 110 means two bytes, 1110 three, 11110 four. A
        // continuation byte in this place gets 0. Bad input skips one byte only, so decoding picks
        // up again at the next good character.
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + size_t(len) > s.size()) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // Keeps the payload bits of the first byte; each continuation byte adds six more. E2 82 AC
        // goes 0x2, 0x82, 0x20AC.
        char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char c = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((c >> 6) != 2) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        // The smallest code point that needs each length. C0 80 decodes to 0, below 0x80 for two
        // bytes, so it is overlong; each of its bytes then yields one U+FFFD.
        static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(len);
    }
    return out;
}

bool IsNeutralScript(hb_script_t s) {
    return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN;
}

} // namespace

struct FontLibrary::Impl {
    // One font file opened twice: FreeType answers which characters it has and draws them,
    // HarfBuzz shapes with it. Copies share the raw handles, which ~Impl frees once per entry in
    // faces.
    struct Face {
        FontInfo info;
        FT_Face ft = nullptr;
        hb_face_t* hbFace = nullptr;
        hb_font_t* hbFont = nullptr;
        float ascender = 0.8f, descender = 0.2f; // fractions of the em, both positive
    };
    // A stretch of a paragraph with one level, script and font; end is exclusive. The runs of a
    // paragraph follow each other without gaps.
    struct Run {
        int start = 0, end = 0; // code points of the paragraph
        int level = 0;
        hb_script_t script = HB_SCRIPT_COMMON;
        int font = 0;
        std::vector<ShapedGlyph> glyphs; // visual order within the run; x, y relative
        std::vector<hb_glyph_position_t> positions;
    };

    FT_Library ft = nullptr;
    // A font's number is its position here, and infos grows in step so the same number works
    // there. The chain, script lists, glyph keys and cached layouts all hold these numbers, so
    // entries must not be removed or reordered.
    std::vector<Face> faces;
    std::vector<FontInfo> infos;
    std::vector<int> chain;
    std::map<hb_script_t, std::vector<int>> byScript;
    // Files that FindCovering passes over: the ones loaded at startup and the ones it has already
    // tried.
    std::set<std::string> triedFiles;
    std::set<char32_t> reportedMissing;
    // Characters FindCovering has searched for, found or not, so that a costly Fontconfig search
    // runs once per character.
    std::set<char32_t> searchedFallback;

    nagar::Image atlas;
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
    bool atlasFullReported = false;
    std::unordered_map<uint64_t, GlyphSlot> slots;
    std::unordered_map<std::string, std::shared_ptr<const TextLayout>> layouts;

    // Faces go before the library, since FT_Done_FreeType also destroys the faces still open and a
    // later FT_Done_Face would touch freed memory.
    ~Impl() {
        for (Face& f : faces) {
            hb_font_destroy(f.hbFont);
            hb_face_destroy(f.hbFace);
            FT_Done_Face(f.ft);
        }
        if (ft) FT_Done_FreeType(ft);
    }

    // Returns the font's number, or -1 if the file can't be used. A file that is already loaded
    // keeps its number and the family name it was first loaded under.
    int Load(const std::string& family, const std::string& file, int index) {
        for (size_t i = 0; i < faces.size(); ++i)
            if (faces[i].info.file == file) return int(i);
        if (!ft) return -1;
        Face f;
        f.info = {family, file};
        if (FT_New_Face(ft, file.c_str(), index, &f.ft) != 0) {
            LogWarning("UI font file " + file + " could not be read; skipping it");
            return -1;
        }
        hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.c_str());
        if (!blob) {
            // This face is not in the list yet, so the destructor would not close it.
            FT_Done_Face(f.ft);
            return -1;
        }
        f.hbFace = hb_face_create(blob, unsigned(index));
        // The HarfBuzz face holds its own reference to the blob, so this one can be dropped.
        hb_blob_destroy(blob);
        f.hbFont = hb_font_create(f.hbFace);
        // HarfBuzz then takes its metrics from the font's own tables and does not depend on the
        // pixel size Glyph last set on the FreeType face.
        hb_ot_font_set_funcs(f.hbFont);
        // With 2048 units per em, an ascender of 1536 becomes 0.75. FreeType gives the descender
        // as negative below the baseline, hence the sign change. Bitmap fonts have 0 units here
        // and keep the defaults.
        if (f.ft->units_per_EM > 0) {
            f.ascender = float(f.ft->ascender) / float(f.ft->units_per_EM);
            f.descender = float(-f.ft->descender) / float(f.ft->units_per_EM);
        }
        faces.push_back(f);
        infos.push_back(f.info);
        return int(faces.size() - 1);
    }

    // Fontconfig's best match for a family, only if it really is that family (fontconfig
    // otherwise answers with its default font, which would hide a missing one).
    int FindFamily(const std::string& family) {
        FcPattern* pat = FcPatternCreate();
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pat, FC_WEIGHT, FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
        FcPatternAddInteger(pat, FC_WIDTH, FC_WIDTH_NORMAL);
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pat, &result);
        FcPatternDestroy(pat);
        int loaded = -1;
        if (match) {
            bool same = false;
            FcChar8* name = nullptr;
            // A font can list several family names, for instance in other languages, so a match
            // with any one of them counts.
            for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
                if (Lower(reinterpret_cast<const char*>(name)) == Lower(family)) same = true;
            FcChar8* file = nullptr;
            int index = 0;
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            if (same && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
                loaded = Load(family, reinterpret_cast<const char*>(file), index);
            // The file string belongs to the match, so the match has to outlive the call to Load.
            FcPatternDestroy(match);
        }
        return loaded;
    }

    // Any installed font that covers the character, added to the end of the chain.
    int FindCovering(char32_t cp) {
        // A font found by an earlier search is in the chain by now, and FontFor looks there before
        // it calls this.
        if (!searchedFallback.insert(cp).second) return -1;
        FcPattern* pat = FcPatternCreate();
        FcCharSet* cs = FcCharSetCreate();
        FcCharSetAddChar(cs, FcChar32(cp));
        FcPatternAddCharSet(pat, FC_CHARSET, cs);
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult result = FcResultNoMatch;
        FcFontSet* set = FcFontSort(nullptr, pat, FcFalse, nullptr, &result);
        int found = -1;
        // The list is sorted by closeness to the pattern and also holds fonts without the
        // character, so each one's character set is checked. Stopping after 16 candidates limits
        // the cost of a character that few fonts have.
        for (int i = 0; set && i < set->nfont && found < 0 && i < 16; ++i) {
            FcCharSet* fontChars = nullptr;
            if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &fontChars) != FcResultMatch ||
                !FcCharSetHasChar(fontChars, FcChar32(cp)))
                continue;
            FcChar8* file = nullptr;
            FcChar8* family = nullptr;
            int index = 0;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
            FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family);
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            std::string path = reinterpret_cast<const char*>(file);
            if (!triedFiles.insert(path).second) continue;
            int f = Load(family ? reinterpret_cast<const char*>(family) : path, path, index);
            // Asks the loaded font itself, with the same test Has uses, so the next lookup agrees.
            // A font that fails it stays loaded but does not join the chain.
            if (f >= 0 && FT_Get_Char_Index(faces[size_t(f)].ft, FT_ULong(cp)) != 0) {
                chain.push_back(f);
                found = f;
            }
        }
        if (set) FcFontSetDestroy(set);
        FcCharSetDestroy(cs);
        FcPatternDestroy(pat);
        return found;
    }

    bool Has(int font, char32_t cp) const {
        // Glyph 0 is the font's "missing character" glyph, so any other number means the character
        // is covered.
        return font >= 0 && FT_Get_Char_Index(faces[size_t(font)].ft, FT_ULong(cp)) != 0;
    }

    // Picks a font number for one character; previous is -1 at the start of a paragraph. It adds
    // to missing for each occurrence that no font covers, while the warning comes once per
    // character.
    int FontFor(char32_t cp, hb_script_t script, int previous, bool attachToPrevious, int& missing) {
        // Marks, joiners and spaces stay in their neighbour's run, so they shape together.
        if (attachToPrevious && previous >= 0 && Has(previous, cp)) return previous;
        if (auto it = byScript.find(script); it != byScript.end())
            for (int f : it->second)
                if (Has(f, cp)) return f;
        for (int f : chain)
            if (Has(f, cp)) return f;
        if (int f = FindCovering(cp); f >= 0) return f;
        // Joiners and variation selectors only steer shaping: keep them with their neighbour.
        const bool ignorable = cp == 0x200C || cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F);
        if (ignorable && previous >= 0) return previous;
        if (reportedMissing.insert(cp).second) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "U+%04X", unsigned(cp));
            LogWarning(std::string("no installed font has the character ") + buf + "; it is drawn as a box");
        }
        ++missing;
        // This font lacks the character, so shaping gives its glyph 0. Layout calls this only with
        // a font loaded, which makes 0 a valid number.
        return chain.empty() ? 0 : chain.front();
    }

    void Shape(Run& run, const std::vector<char32_t>& text, int px) {
        Face& face = faces[size_t(run.font)];
        hb_buffer_t* buf = hb_buffer_create();
        // Passes the whole paragraph and marks out the run in it, so HarfBuzz sees the characters
        // on both sides and can choose the joined form of an Arabic letter at a run's edge.
        hb_buffer_add_utf32(buf, reinterpret_cast<const uint32_t*>(text.data()), int(text.size()),
                            unsigned(run.start), run.end - run.start);
        hb_buffer_set_direction(buf, (run.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        hb_buffer_set_script(buf, run.script);
        hb_buffer_set_language(buf, hb_language_get_default());
        // Gives the characters of a grapheme one cluster number, the index of its first code point
        // in the paragraph. Line breaking relies on this to keep a letter and its accent together.
        hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
        // Positions come back in 64ths of a pixel: at 16 px the em is 1024 units, and an advance
        // of 640 means 10 pixels.
        hb_font_set_scale(face.hbFont, px * 64, px * 64);
        hb_font_set_ppem(face.hbFont, unsigned(px), unsigned(px));
        hb_shape(face.hbFont, buf, nullptr, 0);
        unsigned count = 0;
        hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
        hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
        run.glyphs.clear();
        for (unsigned i = 0; i < count; ++i) {
            ShapedGlyph g;
            g.font = run.font;
            g.glyphId = info[i].codepoint;
            g.cluster = int(info[i].cluster);
            g.advance = float(pos[i].x_advance) / 64.0f;
            g.x = float(pos[i].x_offset) / 64.0f;
            g.y = -float(pos[i].y_offset) / 64.0f; // y down
            run.glyphs.push_back(g);
        }
        hb_buffer_destroy(buf);
    }

    // Shapes one paragraph, breaks it into lines and appends them below what out already holds. An
    // empty paragraph still adds a line, so blank lines take up height. firstIndex is the
    // paragraph's place in the whole text, in code points.
    void LayoutParagraph(const std::vector<char32_t>& text, int firstIndex, int px, float maxWidth,
                         float lineSpacing, TextLayout& out) {
        const int n = int(text.size());
        std::vector<int> levels(size_t(n), 0);
        bool rtl = false;
        if (n > 0) {
            std::vector<FriBidiCharType> types(static_cast<size_t>(n));
            std::vector<FriBidiBracketType> brackets(static_cast<size_t>(n));
            std::vector<FriBidiLevel> fl(static_cast<size_t>(n));
            const auto* chars = reinterpret_cast<const FriBidiChar*>(text.data());
            fribidi_get_bidi_types(chars, n, types.data());
            fribidi_get_bracket_types(chars, n, types.data(), brackets.data());
            // Lets the first strongly directional character decide the paragraph's direction; the
            // call below writes the result back to base. A return of 0 means failure, which leaves
            // all levels at 0, plain left to right.
            FriBidiParType base = FRIBIDI_PAR_ON;
            if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, fl.data()) !=
                0) {
                for (int i = 0; i < n; ++i) levels[size_t(i)] = fl[size_t(i)];
                rtl = FRIBIDI_IS_RTL(base);
            }
        }

        // Scripts: neutrals take the script before them, leading ones the first real script.
        hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
        std::vector<hb_script_t> scripts(static_cast<size_t>(n));
        hb_script_t last = HB_SCRIPT_COMMON;
        for (int i = 0; i < n; ++i) {
            hb_script_t s = hb_unicode_script(uf, hb_codepoint_t(text[size_t(i)]));
            if (IsNeutralScript(s)) s = last;
            scripts[size_t(i)] = last = s;
        }
        hb_script_t firstReal = HB_SCRIPT_COMMON;
        for (int i = 0; i < n; ++i)
            if (!IsNeutralScript(scripts[size_t(i)])) {
                firstReal = scripts[size_t(i)];
                break;
            }
        // A paragraph of digits or punctuation alone has no real script; firstReal is then COMMON
        // and the values stay neutral.
        for (int i = 0; i < n && IsNeutralScript(scripts[size_t(i)]); ++i) scripts[size_t(i)] = firstReal;

        // Fonts and runs.
        std::vector<Run> runs;
        int previousFont = -1;
        for (int i = 0; i < n; ++i) {
            const char32_t cp = text[size_t(i)];
            const hb_unicode_general_category_t cat = hb_unicode_general_category(uf, cp);
            const bool mark = cat == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
                              cat == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
                              cat == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK || cp == 0x200C ||
                              cp == 0x200D;
            const bool neutral = IsNeutralScript(hb_unicode_script(uf, cp));
            const int font =
                FontFor(cp, scripts[size_t(i)], previousFont, mark || neutral, out.missingGlyphs);
            previousFont = font;
            const int level = levels[size_t(i)];
            // Compares the resolved scripts, so a comma in a Latin sentence doesn't split its run.
            // A mark stays in the run even if its script differs, because shaped apart from its
            // base it could not be placed on it.
            if (runs.empty() || runs.back().font != font || runs.back().level != level ||
                (runs.back().script != scripts[size_t(i)] && !mark)) {
                Run r;
                r.start = i;
                r.level = level;
                r.script = scripts[size_t(i)];
                r.font = font;
                runs.push_back(r);
            }
            runs.back().end = i + 1;
        }
        // Widths are summed on the first code point of each cluster and the others stay 0. For an
        // e followed by a combining accent, the e holds the full width and the accent is no
        // cluster start, so no line can begin with it.
        std::vector<float> advance(size_t(n), 0.0f);
        std::vector<char> clusterStart(size_t(n), 0);
        for (Run& r : runs) {
            Shape(r, text, px);
            for (const ShapedGlyph& g : r.glyphs)
                if (g.cluster >= 0 && g.cluster < n) {
                    advance[size_t(g.cluster)] += g.advance;
                    clusterStart[size_t(g.cluster)] = 1;
                }
        }

        // Line breaks, in logical order. Spaces hang at the end of a line.
        std::vector<std::pair<int, int>> lines;
        int lineStart = 0, lastBreak = -1;
        float width = 0.0f;
        for (int i = 0; i < n; ++i) {
            const float w = advance[size_t(i)];
            // Spaces add to the width but never start a new line themselves; the position after
            // the latest one is the preferred break.
            if (text[size_t(i)] == U' ') {
                width += w;
                lastBreak = i + 1;
                continue;
            }
            // A maxWidth of 0 turns wrapping off. Requiring i > lineStart leaves at least one
            // character on a line, so a character wider than maxWidth gets a line to itself and no
            // empty line is made.
            if (maxWidth > 0.0f && width + w > maxWidth && i > lineStart && clusterStart[size_t(i)]) {
                // For "aa bb" with 10 px per character and a 40 px limit, the last b would reach
                // 50. The line ends at 3, after the space, and the new one starts with the 10 px
                // of the first b. A word with no space before it on its line is cut at i.
                int at = lastBreak > lineStart ? lastBreak : i;
                lines.push_back({lineStart, at});
                lineStart = at;
                lastBreak = -1;
                width = 0.0f;
                for (int k = at; k < i; ++k) width += advance[size_t(k)];
            }
            width += w;
        }
        // Runs for an empty paragraph too, giving the line from 0 to 0.
        lines.push_back({lineStart, n});

        for (auto [ls, le] : lines) {
            // Trailing spaces get no glyphs and don't count towards the line's width.
            int te = le;
            while (te > ls && text[size_t(te - 1)] == U' ') --te;
            struct Piece {
                const Run* run;
                int start, end;
            };
            std::vector<Piece> pieces;
            // Cuts the shaped runs to this line. They are not shaped again, so the glyphs of a
            // piece are picked out by cluster further down.
            for (const Run& r : runs) {
                int s = std::max(r.start, ls), e = std::min(r.end, te);
                if (s < e) pieces.push_back({&r, s, e});
            }
            // Visual order: from the highest level down to the lowest odd one, reverse every
            // stretch of pieces at that level or above.
            int maxLevel = 0, minOdd = 1000;
            for (const Piece& p : pieces) {
                maxLevel = std::max(maxLevel, p.run->level);
                if (p.run->level & 1) minOdd = std::min(minOdd, p.run->level);
            }
            // Pieces A, B, C, D with levels 0, 1, 2, 1: level 2 turns C alone, level 1 turns B C
            // D, which gives A D C B. Glyphs inside a right-to-left run are already in visual
            // order from HarfBuzz. Without an odd level minOdd stays 1000 and nothing moves.
            for (int k = maxLevel; k >= minOdd && k > 0; --k)
                for (size_t i = 0; i < pieces.size();) {
                    if (pieces[i].run->level < k) {
                        ++i;
                        continue;
                    }
                    size_t j = i;
                    while (j < pieces.size() && pieces[j].run->level >= k) ++j;
                    std::reverse(pieces.begin() + long(i), pieces.begin() + long(j));
                    i = j;
                }

            TextLine line;
            line.firstGlyph = int(out.glyphs.size());
            line.rightToLeft = rtl;
            float ascent = 0, descent = 0;
            float pen = 0;
            for (const Piece& p : pieces) {
                const Face& face = faces[size_t(p.run->font)];
                ascent = std::max(ascent, face.ascender * float(px));
                descent = std::max(descent, face.descender * float(px));
                for (const ShapedGlyph& g : p.run->glyphs) {
                    if (g.cluster < p.start || g.cluster >= p.end) continue;
                    ShapedGlyph placed = g;
                    placed.x = pen + g.x;
                    // Turns the paragraph index into an index into the whole decoded text, counted
                    // in code points and not bytes.
                    placed.cluster = g.cluster + firstIndex;
                    placed.y = g.y; // baseline added below
                    out.glyphs.push_back(placed);
                    pen += g.advance;
                }
            }
            // A line with nothing but spaces, or nothing at all, takes its height from the first
            // font of the chain.
            if (pieces.empty() && !chain.empty()) {
                ascent = faces[size_t(chain.front())].ascender * float(px);
                descent = faces[size_t(chain.front())].descender * float(px);
            }
            line.glyphCount = int(out.glyphs.size()) - line.firstGlyph;
            line.width = pen;
            line.top = out.height;
            line.baseline = out.height + ascent;
            // Spacing scales the height but not the baseline, so the extra room falls below the
            // text: ascent 12, descent 4 and spacing 1.5 give a height of 24 with the baseline
            // still 12 below the top.
            line.height = (ascent + descent) * lineSpacing;
            // The baseline depends on the tallest font of the line, which is known only once all
            // pieces are placed.
            for (int i = line.firstGlyph; i < line.firstGlyph + line.glyphCount; ++i)
                out.glyphs[size_t(i)].y += line.baseline;
            out.height += line.height;
            out.width = std::max(out.width, line.width);
            out.lines.push_back(line);
        }
    }

    // Finds room for a w by h bitmap, left to right on the current shelf. False means that it is
    // wider than the atlas or that the atlas can't grow enough; x and y are then not set.
    bool Reserve(int w, int h, int& x, int& y) {
        if (w > atlas.width) return false;
        if (shelfX + w > atlas.width) {
            // With the shelf filled to 1000, a glyph 30 wide would end at 1030, past 1024, so it
            // opens a new shelf below the tallest glyph of this one. The extra pixel here and
            // after each glyph keeps neighbours from bleeding into each other when sampled.
            shelfY += shelfHeight + 1;
            shelfX = 0;
            shelfHeight = 0;
        }
        while (shelfY + h > atlas.height) {
            if (atlas.height >= kAtlasMaxHeight) return false;
            // Rows are top to bottom, so growing keeps every placed glyph where it is.
            atlas.height *= 2;
            atlas.rgba.resize(size_t(atlas.width) * size_t(atlas.height) * 4, 0);
            // Empty pixels are white with alpha 0, so blending a glyph's edge with them changes
            // its alpha and not its colour. The alpha test leaves drawn pixels alone.
            for (size_t i = 0; i < atlas.rgba.size(); i += 4)
                if (atlas.rgba[i + 3] == 0) atlas.rgba[i] = atlas.rgba[i + 1] = atlas.rgba[i + 2] = 255;
        }
        x = shelfX;
        y = shelfY;
        shelfX += w + 1;
        shelfHeight = std::max(shelfHeight, h);
        return true;
    }

    // Starts an empty atlas and drops the slots with it, since their positions no longer hold
    // those glyphs. References into slots that Glyph returned earlier are invalid after this.
    void ClearAtlas() {
        const uint64_t version = atlas.version;
        atlas = nagar::Image(kAtlasWidth, 256);
        atlas.version = version + 1; // the renderer uploads on a change, never on a repeat
        for (size_t i = 0; i < atlas.rgba.size(); i += 4)
            atlas.rgba[i] = atlas.rgba[i + 1] = atlas.rgba[i + 2] = 255;
        shelfX = shelfY = shelfHeight = 0;
        slots.clear();
    }
};

FontLibrary::FontLibrary(FontSettings settings) : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    // Done before FreeType starts, so atlas() has a valid image even if that fails. In that case
    // no font is loaded, Layout returns layouts without lines and Glyph returns an empty slot.
    m.ClearAtlas();
    if (FT_Init_FreeType(&m.ft) != 0) {
        m.ft = nullptr;
        LogError("the font rasteriser could not start; UI text is not drawn");
        return;
    }
    for (const std::string& family : settings.families) {
        int f = m.FindFamily(family);
        if (f < 0) {
            LogWarning("UI font '" + family + "' is not installed; its characters fall back to other fonts");
            continue;
        }
        // Two family names can lead to the same file, which needs only one place in the chain.
        if (std::find(m.chain.begin(), m.chain.end(), f) == m.chain.end()) m.chain.push_back(f);
    }
    for (const auto& [script, family] : settings.scriptFamilies) {
        int f = m.FindFamily(family);
        if (f < 0) {
            LogWarning("UI font '" + family + "' for " + script +
                       " text is not installed; its characters fall back to other fonts");
            continue;
        }
        // Reads a four-letter script tag such as "Arab". Families given for the same script are
        // tried in the order they are added here.
        hb_script_t s = hb_script_from_string(script.c_str(), int(script.size()));
        m.byScript[s].push_back(f);
    }
    // Keeps the chain non-empty whenever a font is loaded; missing characters and blank lines use
    // its first entry.
    if (m.chain.empty() && !m.byScript.empty()) m.chain.push_back(m.byScript.begin()->second.front());
    for (const Impl::Face& f : m.faces) m.triedFiles.insert(f.info.file);
}

FontLibrary::~FontLibrary() = default;

const std::vector<FontInfo>& FontLibrary::fonts() const { return impl_->infos; }

int FontLibrary::FindFont(std::string_view family) const {
    for (size_t i = 0; i < impl_->infos.size(); ++i)
        if (Lower(impl_->infos[i].family) == Lower(std::string(family))) return int(i);
    return -1;
}

// Returns 0 both for a font number out of range and for a character the font lacks.
uint32_t FontLibrary::NominalGlyph(int font, char32_t codePoint) const {
    if (font < 0 || size_t(font) >= impl_->faces.size()) return 0;
    return FT_Get_Char_Index(impl_->faces[size_t(font)].ft, FT_ULong(codePoint));
}

std::shared_ptr<const TextLayout> FontLibrary::Layout(std::string_view utf8, int pixelSize, float maxWidth,
                                                      float lineSpacing) {
    Impl& m = *impl_;
    pixelSize = std::clamp(pixelSize, 1, 512);
    if (!std::isfinite(maxWidth) || maxWidth < 0) maxWidth = 0;
    if (!std::isfinite(lineSpacing)) lineSpacing = 1.0f;
    // Built from the corrected values, so widths of -5 and 0 share an entry. The text comes last,
    // where a '|' inside it can't be taken for a separator.
    std::string key =
        std::to_string(pixelSize) + '|' + std::to_string(maxWidth) + '|' + std::to_string(lineSpacing) + '|';
    key.append(utf8);
    if (auto it = m.layouts.find(key); it != m.layouts.end()) return it->second;

    auto layout = std::make_shared<TextLayout>();
    layout->pixelSize = pixelSize;
    if (!m.faces.empty()) {
        const std::vector<char32_t> all = DecodeUtf8(utf8);
        size_t start = 0;
        // Runs one step past the end to lay out the last paragraph. "a\n" therefore gives two
        // lines, the second empty, and an empty text gives one.
        for (size_t i = 0; i <= all.size(); ++i) {
            if (i < all.size() && all[i] != U'\n') continue;
            std::vector<char32_t> paragraph(all.begin() + long(start), all.begin() + long(i));
            if (!paragraph.empty() && paragraph.back() == U'\r') paragraph.pop_back();
            m.LayoutParagraph(paragraph, int(start), pixelSize, maxWidth, lineSpacing, *layout);
            start = i + 1;
        }
    }
    // Empties the whole cache instead of tracking age. Layouts that callers still hold live on
    // through their shared pointers.
    if (m.layouts.size() >= kMaxCachedLayouts) m.layouts.clear();
    m.layouts.emplace(std::move(key), layout);
    return layout;
}

const FontLibrary::GlyphSlot& FontLibrary::Glyph(int font, uint32_t glyphId, int pixelSize) {
    Impl& m = *impl_;
    static const GlyphSlot kNothing;
    if (font < 0 || size_t(font) >= m.faces.size()) return kNothing;
    // Packs the font into the top 16 bits, the pixel size into the next 16 and the glyph into the
    // low 32. Sizes from 65536 up would share keys with smaller ones; those Layout uses end at
    // 512.
    const uint64_t key =
        (uint64_t(uint32_t(font)) << 48) | (uint64_t(uint32_t(pixelSize) & 0xFFFF) << 32) | glyphId;
    if (auto it = m.slots.find(key); it != m.slots.end()) return it->second;

    GlyphSlot slot;
    FT_Face face = m.faces[size_t(font)].ft;
    // The size is state of the shared face, so it is set before each load; width 0 means the same
    // as the height. Light hinting moves outlines only vertically, which suits the unhinted
    // horizontal advances from HarfBuzz.
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) == 0 &&
        FT_Load_Glyph(face, glyphId, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_Bitmap& bm = face->glyph->bitmap;
        const int w = int(bm.width), h = int(bm.rows);
        int x = 0, y = 0;
        // A space has no bitmap and a colour glyph is not grey, so both keep the empty slot.
        if (w > 0 && h > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            bool placed = m.Reserve(w, h, x, y);
            if (!placed) {
                // Full: start again. Glyphs of this frame placed earlier redraw correctly next frame.
                if (!m.atlasFullReported) {
                    LogWarning("UI glyph atlas is full; clearing it (too many text sizes on screen?)");
                    m.atlasFullReported = true;
                }
                m.ClearAtlas();
                // In a fresh atlas this fails only for a bitmap too large for it at full size.
                placed = m.Reserve(w, h, x, y);
            }
            if (placed) {
                for (int row = 0; row < h; ++row)
                    for (int col = 0; col < w; ++col) {
                        uint8_t* p = m.atlas.Pixel(x + col, y + row);
                        // Coverage goes into alpha over plain white, so the text colour can be
                        // multiplied in when drawing.
                        p[0] = p[1] = p[2] = 255;
                        // Rows are pitch bytes apart, which can be more than the w pixels they
                        // hold.
                        p[3] = bm.buffer[size_t(row) * size_t(std::abs(bm.pitch)) + size_t(col)];
                    }
                ++m.atlas.version;
                slot = {x, y, w, h, float(face->glyph->bitmap_left), float(face->glyph->bitmap_top), true};
            }
        }
    }
    // Failed and empty glyphs are stored too, so they are not tried again until the atlas is
    // cleared. Later insertions don't move map entries, so the reference holds until that happens.
    return m.slots.emplace(key, slot).first->second;
}

const nagar::Image& FontLibrary::atlas() const { return impl_->atlas; }

// Creates the library on first use with default settings; a library added to the runtime earlier
// is found and used instead.
FontLibrary& FontLibraryOf(Runtime& runtime) {
    if (FontLibrary* f = runtime.FindService<FontLibrary>()) return *f;
    return runtime.AddService<FontLibrary>();
}

} // namespace nagar::ui

// Debian's fontconfig 2.14 loses a few hundred bytes while it parses its configuration files
// (inside FcInitLoadConfigAndFonts, once per process). That is theirs, not ours: the leak checker
// of sanitizer builds skips it in every program that shapes text, and still checks the rest.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
