// The UI demo scene: it builds, every text shapes in its script, the controls answer, and a
// screenshot carries the UI laid out for the screenshot's size.
#include "content/ui/UiDemo.h"

#include "engine/render/Renderer.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/FontLibrary.h"
#include "engine/ui/OnScreenControls.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>


namespace nagar {
namespace {

// Starts the "ui-demo" scene and checks it from outside: text is found by what it shows, controls
// by object name, and input goes in as queued taps or pointer phases. The fixture runs one frame
// before a test looks at the scene, and queued input gets a further step before its effect is
// checked. The screenshot test renders the scene without and with the UI overlay and compares
// pixels, while the last test builds a bare scene instead of using the fixture.
int CodePoints(const std::string& utf8) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts code
    // points: स्त is nine bytes long but gives 3.
    return int(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

struct UiDemoScene : ::testing::Test {
    Runtime rt;
    Scene* scene = nullptr;
    ui::UiSystem* ui = nullptr;

    // A failed ASSERT here makes gtest skip the test body, so the tests may use scene and ui
    // without checking them again.
    void SetUp() override {
        RegisterUiDemo(rt);
        ASSERT_TRUE(rt.StartScene("ui-demo"));
        rt.Step(1.0f / 60.0f);
        scene = rt.activeScene();
        ASSERT_NE(scene, nullptr);
        ui = scene->FindService<ui::UiSystem>();
        ASSERT_NE(ui, nullptr);
    }
    // Compares the whole string and returns the first match, or null when no text shows it, so a
    // control's effect can be checked by the label that appears.
    ui::Text* TextShowing(const char* s) {
        for (ui::Text* t : scene->FindObjectsOfType<ui::Text>())
            if (t->text == s) return t;
        return nullptr;
    }
    template <class T> T* Find(const char* objectName) {
        for (T* c : scene->FindObjectsOfType<T>())
            if (c->gameObject().name() == objectName) return c;
        return nullptr;
    }
    // Steps a frame after queuing, so a down, a move and an up sent in turn fall in separate
    // frames.
    void Press(Vec2 at, ui::PointerPhase phase) {
        ui->QueuePointer({0, at, phase});
        rt.Step(1.0f / 60.0f);
    }
};

TEST_F(UiDemoScene, EveryLanguageShapesWithNoMissingGlyph) {
    for (const DemoLanguage& lang : kDemoLanguages) {
        SCOPED_TRACE(lang.name);
        ui::Text* t = TextShowing(lang.phrase);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->layout(), nullptr);
        EXPECT_EQ(t->layout()->missingGlyphs, 0);
        EXPECT_FALSE(t->layout()->glyphs.empty());
        // Stops the test on failure, as do the null checks above, so languages later in the table
        // are then not reached.
        ASSERT_EQ(t->layout()->lines.size(), 1u) << "a phrase fits its row";
    }
    for (ui::Text* t : scene->FindObjectsOfType<ui::Text>()) {
        SCOPED_TRACE(t->text);
        ASSERT_NE(t->layout(), nullptr);
        EXPECT_EQ(t->layout()->missingGlyphs, 0) << "the title's ₹ and the button's label too";
    }
}

TEST_F(UiDemoScene, FarsiRunsRightToLeftJoinedAndNepaliFormsConjuncts) {
    ui::FontLibrary& fonts = ui::FontLibraryOf(rt);
    // The indices 2 here and 6 below rely on the order of kDemoLanguages; reordering that table
    // means changing them.
    const ui::TextLayout& farsi = *TextShowing(kDemoLanguages[2].phrase)->layout();
    ASSERT_FALSE(farsi.lines.empty());
    EXPECT_TRUE(farsi.lines[0].rightToLeft);
    // The first character in reading order is drawn right-most.
    auto first = std::min_element(
        farsi.glyphs.begin(), farsi.glyphs.end(),
        [](const ui::ShapedGlyph& a, const ui::ShapedGlyph& b) { return a.cluster < b.cluster; });
    // The first character's own glyph is in this loop too, which is why equality has to pass.
    for (const ui::ShapedGlyph& g : farsi.glyphs) EXPECT_LE(g.x, first->x);
    // Joined letters take their initial, medial and final forms, not the isolated ones the
    // font maps the characters to.
    const char32_t tanzimat[] = {U'ت', U'ن', U'ظ', U'ی', U'م', U'ا', U'ت'};
    // Cluster is matched against the indices 0 to 6 of tanzimat, so the phrase has to begin with
    // those seven characters. The nominal glyph is looked up in the font the shaped glyph came
    // from, because glyph ids mean nothing across fonts.
    int contextual = 0;
    for (int i = 0; i < 7; ++i)
        for (const ui::ShapedGlyph& g : farsi.glyphs)
            if (g.cluster == i && g.glyphId != fonts.NominalGlyph(g.font, tanzimat[i])) ++contextual;
    EXPECT_GE(contextual, 5) << "all but the non-joining alef and its neighbour join";

    const char* nepaliText = kDemoLanguages[6].phrase;
    const ui::TextLayout& nepali = *TextShowing(nepaliText)->layout();
    EXPECT_FALSE(nepali.lines[0].rightToLeft);
    // स्त, क्र and the reordered ि merge several characters into fewer glyphs.
    EXPECT_LT(int(nepali.glyphs.size()), CodePoints(nepaliText));
}

TEST_F(UiDemoScene, ButtonSliderFadeAndJoystickAnswer) {
    ui::Button* button = Find<ui::Button>("Language Button");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(TextShowing("Play"), nullptr);
    const Vec2 centre = button->GetComponent<ui::Graphic>()->screenRect().center();
    ui->QueueTap(centre);
    rt.Step(1.0f / 60.0f);
    EXPECT_NE(TextShowing("Jogar"), nullptr);
    EXPECT_NE(TextShowing("Portuguese"), nullptr);
    // With the tap above this makes twelve, one full round of the languages.
    for (int i = 0; i < 11; ++i) {
        ui->QueueTap(centre);
        rt.Step(1.0f / 60.0f);
    }
    EXPECT_NE(TextShowing("Play"), nullptr) << "twelve taps come back to English";

    ui::CanvasGroup* group = Find<ui::CanvasGroup>("Fading Panel");
    ASSERT_NE(group, nullptr);
    // Each starts at the opposite extreme, so the first sampled alpha replaces both unless it
    // already lies at a limit.
    float low = 1, high = 0;
    for (int i = 0; i < 300; ++i) { // 5 s at 0.25 cycles a second: more than one whole cycle
        rt.Step(1.0f / 60.0f);
        low = std::min(low, float(group->alpha));
        high = std::max(high, float(group->alpha));
    }
    EXPECT_NEAR(low, 0.15f, 0.02f);
    EXPECT_NEAR(high, 1.0f, 0.02f);

    // The slider sets the fade speed: a tap at its far right end is the fastest.
    ui::Slider* slider = Find<ui::Slider>("Fade Slider");
    ASSERT_NE(slider, nullptr);
    const ui::Rect track = slider->GetComponent<ui::Graphic>()->screenRect();
    // Half a unit inside the right edge keeps the tap on the track and still gives a value within
    // 0.01 of 1.
    ui->QueueTap({track.xMax - 0.5f, track.center().y});
    rt.Step(1.0f / 60.0f);
    EXPECT_NEAR(slider->value(), 1.0f, 0.01f);
    ui::Text* readout = Find<ui::Text>("Fade Readout");
    ASSERT_NE(readout, nullptr);
    // An rfind that may match only at position 0 is a prefix test, so whatever follows the speed
    // in the readout is left open.
    EXPECT_EQ(readout->text.rfind("Fade 1.00 / s", 0), 0u) << readout->text;

    ui::OnScreenJoystick* stick = Find<ui::OnScreenJoystick>("Joystick");
    ASSERT_NE(stick, nullptr);
    const Vec2 c = stick->GetComponent<ui::Graphic>()->screenRect().center();
    Press(c, ui::PointerPhase::Down);
    Press(c + Vec2{500, 0}, ui::PointerPhase::Move); // far right: clamps to the rim
    EXPECT_NEAR(ui::OnScreenControlsOf(*scene).GetAxis("Horizontal"), 1.0f, 1e-3f);
    EXPECT_NE(TextShowing("Horizontal +1.00 · Vertical +0.00"), nullptr);
    // Letting go has to bring the axis back to zero, not leave it at its last value.
    Press(c, ui::PointerPhase::Up);
    EXPECT_FLOAT_EQ(ui::OnScreenControlsOf(*scene).GetAxis("Horizontal"), 0.0f);
}

// Weighted brightness from 0 to 1: the weights add up to 1, so a white pixel gives 1. The pixel
// must lie inside the image.
float Luma(const Image& img, int x, int y) {
    const uint8_t* p = img.Pixel(x, y);
    return (0.3f * p[0] + 0.59f * p[1] + 0.11f * p[2]) / 255.0f;
}

TEST_F(UiDemoScene, ScreenshotCarriesTheUiLaidOutForItsSize) {
    constexpr int kW = 640, kH = 360; // a third of the reference size each way
    Image plain, withUi;
    std::string error;
    ASSERT_TRUE(RenderSceneToImage(*scene, kW, kH, plain, &error)) << error;
    // Has to come before the rects are read below: from here on the scene's graphics report
    // positions in the 640 by 360 shot.
    const DrawList2D* overlay = LayOutUiForShot(*scene, kW, kH);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(ui->screenSize(), (Vec2{1920, 1080})) << "the window's layout is left as it was";
    ASSERT_TRUE(RenderSceneToImage(*scene, kW, kH, withUi, &error, overlay)) << error;

    // The controls panel ends 60 reference units from the right edge, on this screen too.
    const ui::Rect controls = Find<ui::Graphic>("Controls")->screenRect();
    // 60 reference units shrink to 20 pixels at a third of the size, so the edge is expected at
    // 620.
    EXPECT_NEAR(controls.xMax, kW - 60.0f / 3, 0.5f);

    for (int lang : {2, 6, 9}) {
        SCOPED_TRACE(kDemoLanguages[lang].name);
        const ui::Rect r = TextShowing(kDemoLanguages[lang].phrase)->screenRect();
        // Checked before the loops below, which turn the rect into pixel coordinates.
        ASSERT_GE(r.xMin, 0);
        ASSERT_LE(r.yMax, float(kH));
        const ui::TextLayout& layout = *TextShowing(kDemoLanguages[lang].phrase)->layout();
        // Over the drawn text: bright glyphs on the dark panel, where the plain frame has neither.
        float lo = 1, hi = 0;
        int changed = 0;
        // The scan ends at the width of the laid-out text, not of its rect, so empty space after a
        // short phrase does not dilute the counts.
        const int x1 = int(r.xMin + layout.width), y0 = int(r.yMin), y1 = int(r.yMax);
        for (int y = y0; y < y1; ++y)
            for (int x = int(r.xMin); x < x1; ++x) {
                const float l = Luma(withUi, x, y);
                lo = std::min(lo, l);
                hi = std::max(hi, l);
                // Compares the three colour bytes and ignores what follows them in the pixel.
                if (std::memcmp(withUi.Pixel(x, y), plain.Pixel(x, y), 3) != 0) ++changed;
            }
        EXPECT_LT(lo, 0.25f);
        EXPECT_GT(hi, 0.6f);
        // The panel behind the glyphs changes pixels as well, so over half of the area must
        // differ: for 100 by 20 pixels, more than 1000.
        EXPECT_GT(changed, (x1 - int(r.xMin)) * (y1 - y0) / 2);
    }
}

// With no UI in the scene the layout call gives null, not an empty draw list.
TEST(UiDemoShot, SceneWithoutUiHasNoOverlay) {
    Runtime rt;
    Scene& scene = rt.CreateScene("Bare");
    EXPECT_EQ(LayOutUiForShot(scene, 1280, 720), nullptr);
}

} // namespace
} // namespace nagar
