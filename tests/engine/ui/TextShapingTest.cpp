// Shaping of every script the game shows: glyph order and joining are checked against the
// shaper's clusters and the fonts' own glyph tables, not against pictures.
#include "engine/base/Log.h"
#include "engine/ui/FontLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace nagar::ui {
namespace {

struct TextShaping : ::testing::Test {
    static FontLibrary& Fonts() {
        static FontLibrary fonts; // loading fonts is slow; the cases share one library
        return fonts;
    }
    static std::string Describe(const TextLayout& l) {
        std::string s;
        for (const ShapedGlyph& g : l.glyphs)
            s += "[" + std::to_string(g.font) + ":" + std::to_string(g.glyphId) + " c" +
                 std::to_string(g.cluster) + " x" + std::to_string(int(g.x)) + "] ";
        return s;
    }
};

TEST_F(TextShaping, FarsiJoinsAndRunsRightToLeft) {
    FontLibrary& f = Fonts();
    // ت ن ظ ی م ا ت: every letter joins its neighbours except the last, which follows an alef.
    const std::u32string letters = U"\u062A\u0646\u0638\u06CC\u0645\u0627\u062A";
    auto layout = f.Layout("تنظیمات", 32);
    SCOPED_TRACE(Describe(*layout));
    ASSERT_EQ(layout->missingGlyphs, 0);
    ASSERT_EQ(layout->lines.size(), 1u);
    EXPECT_TRUE(layout->lines[0].rightToLeft);
    ASSERT_EQ(layout->glyphs.size(), letters.size());
    for (size_t i = 0; i < layout->glyphs.size(); ++i) {
        const ShapedGlyph& g = layout->glyphs[i];
        // Visual order: the first letter is drawn right-most.
        EXPECT_EQ(g.cluster, int(letters.size() - 1 - i));
        if (i > 0) {
            EXPECT_GT(g.x, layout->glyphs[i - 1].x);
        }
        EXPECT_NE(g.glyphId, 0u);
    }
    const int font = layout->glyphs[0].font;
    EXPECT_NE(f.fonts()[size_t(font)].family.find("Arabic"), std::string::npos)
        << f.fonts()[size_t(font)].family;
    // Joined letters use contextual forms, which are other glyphs than the isolated ones; the
    // final teh after alef stands alone.
    for (const ShapedGlyph& g : layout->glyphs) {
        const uint32_t isolated = f.NominalGlyph(g.font, letters[size_t(g.cluster)]);
        if (g.cluster == 6)
            EXPECT_EQ(g.glyphId, isolated) << "cluster " << g.cluster;
        else
            EXPECT_NE(g.glyphId, isolated) << "cluster " << g.cluster;
    }
}

TEST_F(TextShaping, DigitsInFarsiTextKeepLeftToRightOrder) {
    auto layout = Fonts().Layout("فعال 123", 32);
    SCOPED_TRACE(Describe(*layout));
    ASSERT_EQ(layout->missingGlyphs, 0);
    ASSERT_TRUE(layout->lines[0].rightToLeft);
    // The number comes last in reading order, so it is drawn at the left, reading 1 2 3.
    std::vector<int> clusters;
    for (const ShapedGlyph& g : layout->glyphs) clusters.push_back(g.cluster);
    ASSERT_GE(clusters.size(), 7u);
    EXPECT_EQ(clusters[0], 5);
    EXPECT_EQ(clusters[1], 6);
    EXPECT_EQ(clusters[2], 7);
    EXPECT_EQ(clusters.back(), 0); // the first Farsi letter at the right end
}

TEST_F(TextShaping, NepaliFormsConjunctsAndReordersVowelSigns) {
    FontLibrary& f = Fonts();
    struct Case {
        const char* text;
        size_t codePoints;
        size_t glyphs;
    };
    // क्ष (ka, virama, ssa) is one conjunct glyph; स्ट makes a half form; धर्म puts a reph on म.
    const Case cases[] = {{"क्ष", 3, 1}, {"स्ट", 3, 2}, {"धर्म", 4, 3}};
    for (const Case& c : cases) {
        auto layout = f.Layout(c.text, 32);
        SCOPED_TRACE(std::string(c.text) + " " + Describe(*layout));
        EXPECT_EQ(layout->missingGlyphs, 0);
        EXPECT_EQ(layout->glyphs.size(), c.glyphs);
        EXPECT_LT(layout->glyphs.size(), c.codePoints);
        for (const ShapedGlyph& g : layout->glyphs) {
            EXPECT_NE(g.glyphId, 0u);
            EXPECT_NE(f.fonts()[size_t(g.font)].family.find("Devanagari"), std::string::npos);
        }
    }
    // कि: the vowel sign ि is written after ka but drawn before (left of) it, in one cluster.
    // The font picks a width-matched variant of the sign, so only ka is its nominal glyph.
    auto ki = f.Layout("कि", 32);
    SCOPED_TRACE(Describe(*ki));
    ASSERT_EQ(ki->glyphs.size(), 2u);
    const int font = ki->glyphs[0].font;
    EXPECT_NE(ki->glyphs[0].glyphId, f.NominalGlyph(font, U'\u0915'));
    EXPECT_EQ(ki->glyphs[1].glyphId, f.NominalGlyph(font, U'\u0915'));
    EXPECT_LT(ki->glyphs[0].x, ki->glyphs[1].x);
    EXPECT_EQ(ki->glyphs[0].cluster, 0);
    EXPECT_EQ(ki->glyphs[1].cluster, 0);
}

TEST_F(TextShaping, EveryMenuLanguageAndTheRupeeSignHaveGlyphs) {
    const char* texts[] = {
        "Play",
        "Arrows For Streering",
        "Configurações",
        "Efeito de Câmera Bloom",
        "شروع",
        "کیفیت سایه",
        "فلش برای فرمان",
        "Flechas de Dirección",
        "Pengaturan",
        "Paramètre",
        "Qualité des ombres",
        "खेल्नुहोस्",
        "सेटिङहरू",
        "छायाको गुणस्तर",
        "स्टेयरिङका लागि तीरहरू",
        "Kvalitet Senke",
        "Gölge Ayarlari",
        "Düsük",
        "играть",
        "настройки",
        "вождение стрелками",
        "Licht effecten van de camera",
        "Schatten qualität",
        "₹: 10000",
    };
    for (const char* t : texts) {
        auto layout = Fonts().Layout(t, 24);
        SCOPED_TRACE(std::string(t) + " " + Describe(*layout));
        EXPECT_EQ(layout->missingGlyphs, 0);
        EXPECT_FALSE(layout->glyphs.empty());
        for (const ShapedGlyph& g : layout->glyphs) EXPECT_NE(g.glyphId, 0u);
        EXPECT_GT(layout->width, 0.0f);
    }
    // Accented Latin is precomposed: one glyph per letter, left to right.
    auto pt = Fonts().Layout("Médio", 24);
    ASSERT_EQ(pt->glyphs.size(), 5u);
    for (size_t i = 0; i < pt->glyphs.size(); ++i) EXPECT_EQ(pt->glyphs[i].cluster, int(i));
    EXPECT_EQ(pt->glyphs[1].glyphId, Fonts().NominalGlyph(pt->glyphs[1].font, U'\u00E9'));
    EXPECT_FALSE(pt->lines[0].rightToLeft);
    // Ligatures ("fi") merge letters into one glyph but keep reading order.
    auto lig = Fonts().Layout("Configurações", 24);
    for (size_t i = 1; i < lig->glyphs.size(); ++i)
        EXPECT_GT(lig->glyphs[i].cluster, lig->glyphs[i - 1].cluster);
}

TEST_F(TextShaping, LinesBreakAtSpacesWithinTheWidth) {
    FontLibrary& f = Fonts();
    auto one = f.Layout("Licht effecten van de camera", 24);
    ASSERT_EQ(one->lines.size(), 1u);
    const float maxWidth = one->width * 0.45f;
    auto wrapped = f.Layout("Licht effecten van de camera", 24, maxWidth);
    ASSERT_GE(wrapped->lines.size(), 3u);
    // Only the spaces at the line ends go.
    EXPECT_EQ(wrapped->glyphs.size(), one->glyphs.size() - (wrapped->lines.size() - 1));
    const std::string text = "Licht effecten van de camera";
    for (size_t i = 0; i < wrapped->lines.size(); ++i) {
        const TextLine& line = wrapped->lines[i];
        EXPECT_LE(line.width, maxWidth + 0.01f) << "line " << i;
        if (i > 0) {
            EXPECT_GT(line.top, wrapped->lines[i - 1].top);
            // Every later line starts just after a space.
            int first = wrapped->glyphs[size_t(line.firstGlyph)].cluster;
            EXPECT_EQ(text[size_t(first - 1)], ' ') << "line " << i;
        }
    }
    EXPECT_NEAR(wrapped->height, wrapped->lines.back().top + wrapped->lines.back().height, 0.01f);

    // A word wider than the box breaks between letters and loses none.
    auto word = f.Layout("Desabilitado", 24, 40.0f);
    EXPECT_GT(word->lines.size(), 2u);
    EXPECT_EQ(word->glyphs.size(), 12u);
    // Explicit newlines start paragraphs; a Farsi paragraph under an English one is right to left.
    auto two = f.Layout("Play\nشروع", 24);
    ASSERT_EQ(two->lines.size(), 2u);
    EXPECT_FALSE(two->lines[0].rightToLeft);
    EXPECT_TRUE(two->lines[1].rightToLeft);
    EXPECT_EQ(two->glyphs.back().cluster, 5); // ش, first letter of the second paragraph, right-most
}

TEST_F(TextShaping, MissingFontsFallBackWithOneLogLine) {
    LogCapture log;
    FontSettings settings;
    settings.families = {"No Such Font Sans", "DejaVu Sans"};
    settings.scriptFamilies = {{"Deva", "No Such Devanagari"}};
    FontLibrary fonts(settings);
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_TRUE(log.Contains("No Such Font Sans"));
    EXPECT_TRUE(log.Contains("No Such Devanagari"));
    // DejaVu has no Devanagari: the system's fonts supply it, silently, without boxes.
    auto layout = fonts.Layout("खेल्नुहोस्", 24);
    EXPECT_EQ(layout->missingGlyphs, 0);
    for (const ShapedGlyph& g : layout->glyphs) EXPECT_NE(g.glyphId, 0u);
    EXPECT_EQ(fonts.Layout("play", 24)->missingGlyphs, 0);
    EXPECT_EQ(log.Lines().size(), 2u);

    // A character no installed font has is reported once, however often it is drawn.
    auto odd = fonts.Layout("a\U0010FFFDb", 24);
    EXPECT_EQ(odd->missingGlyphs, 1);
    fonts.Layout("\U0010FFFD again", 24);
    EXPECT_EQ(log.Lines().size(), 3u);
}

TEST_F(TextShaping, MalformedUtf8AndEmptyTextAreSafe) {
    FontLibrary& f = Fonts();
    auto bad = f.Layout("\xff\xfeok\xe0\x80", 24);
    EXPECT_EQ(bad->missingGlyphs, 0);
    EXPECT_EQ(bad->glyphs.size(), 6u); // one replacement mark per bad byte, and "ok"
    auto empty = f.Layout("", 24);
    EXPECT_TRUE(empty->glyphs.empty());
    ASSERT_EQ(empty->lines.size(), 1u);
    EXPECT_GT(empty->height, 0.0f); // an empty line still has a height, for the caret row
    // Same arguments, same layout object.
    EXPECT_EQ(f.Layout("Play", 24).get(), f.Layout("Play", 24).get());
    EXPECT_NE(f.Layout("Play", 24).get(), f.Layout("Play", 25).get());
}

TEST_F(TextShaping, GlyphsLandInSeparateAtlasCells) {
    FontLibrary& f = Fonts();
    auto layout = f.Layout("تنظیمات खेल्नुहोस् ₹ Ж é", 40);
    const uint64_t before = f.atlas().version;
    std::vector<FontLibrary::GlyphSlot> slots;
    for (const ShapedGlyph& g : layout->glyphs) {
        const FontLibrary::GlyphSlot s = f.Glyph(g.font, g.glyphId, 40);
        if (s.drawable) slots.push_back(s);
    }
    ASSERT_GE(slots.size(), 10u);
    EXPECT_GT(f.atlas().version, before);
    for (size_t i = 0; i < slots.size(); ++i) {
        const auto& a = slots[i];
        EXPECT_LE(a.x + a.width, f.atlas().width);
        EXPECT_LE(a.y + a.height, f.atlas().height);
        int covered = 0;
        for (int y = a.y; y < a.y + a.height; ++y)
            for (int x = a.x; x < a.x + a.width; ++x) covered += f.atlas().Pixel(x, y)[3] > 0;
        EXPECT_GT(covered, 0) << "slot " << i;
        for (size_t j = i + 1; j < slots.size(); ++j) {
            const auto& b = slots[j];
            if (a.x == b.x && a.y == b.y) continue; // the same glyph twice
            const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y ||
                               b.y + b.height <= a.y;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    }
}

} // namespace
} // namespace nagar::ui
