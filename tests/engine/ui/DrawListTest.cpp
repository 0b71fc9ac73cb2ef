// The draw list handed to the renderer: order, colours with group alpha, fills and text quads.
#include "UiFixture.h"

#include "engine/ui/FontLibrary.h"
#include "engine/ui/Text.h"

namespace nagar::ui::test {
namespace {

using DrawList = UiFixture;

// The panel's group halves the alpha of the panel and of everything under it, so the blue quad
// comes out at 0.5 and the red child at 0.8 × 0.5 = 0.4. The parent's quad must precede its
// child's, because later quads are drawn over earlier ones.
TEST_F(DrawList, ImagesDrawInTreeOrderWithGroupAlpha) {
    SceneObject& panel = Panel("Panel");
    CanvasGroup& g = panel.AddComponent<CanvasGroup>();
    g.alpha = 0.5f;
    panel.AddComponent<Image>().color = {0, 0, 1, 1};
    SceneObject& child = scene.CreateObject("Child", &panel);
    // The panel fills the canvas, so this centre counts from the screen's bottom-left corner: x
    // runs 75..125 and y, flipped to run down, 955..1005.
    Place(child, 100, 100, 50, 50);
    auto tex = std::make_shared<nagar::Image>(4, 4);
    Image& img = child.AddComponent<Image>();
    img.texture = tex;
    img.color = {1, 0, 0, 0.8f};
    // Sits beside the panel, outside its group, so its own zero alpha is what keeps it out of the
    // list.
    SceneObject& hidden = scene.CreateObject("Hidden", &canvasObject);
    hidden.AddComponent<UiRect>();
    hidden.AddComponent<Image>().color = {1, 1, 1, 0}; // fully transparent: nothing to draw
    scene.Step(0.02f);

    const auto& q = ui.drawList().quads;
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].image, nullptr);
    EXPECT_FLOAT_EQ(q[0].color.w, 0.5f);
    EXPECT_EQ(q[1].image, tex.get());
    EXPECT_FLOAT_EQ(q[1].color.w, 0.4f);
    EXPECT_FLOAT_EQ(q[1].x0, 75);
    EXPECT_FLOAT_EQ(q[1].y0, 1080 - 125);
    EXPECT_FLOAT_EQ(q[1].x1, 125);
    EXPECT_LT(q[1].clipX1, q[1].clipX0); // no clipping

    // Switching off the panel takes its child along; the hidden image stays active and still adds
    // no quad.
    panel.SetActive(false);
    scene.Step(0.02f);
    EXPECT_TRUE(ui.drawList().quads.empty());
}

// A linear fill cuts the quad and its texture range together, so the picture is cropped rather
// than squeezed.
TEST_F(DrawList, FilledImagesShowTheirFillAmount) {
    SceneObject& o = scene.CreateObject("Bar", &canvasObject);
    Place(o, 500, 500, 200, 100); // 400..600 × 530..630 on screen
    Image& img = o.AddComponent<Image>();
    img.type = ImageType::Filled;
    struct Case {
        FillMethod method;
        // For horizontal fills 0 starts at the left and 1 at the right; for vertical fills 0
        // starts at the bottom and 1 at the top.
        int origin;
        float amount;
        Rect expect; // bounding box of the quads
        // Texture range along the fill axis only. v runs down like y, so the bottom half samples
        // 0.5..1.
        float uv0, uv1;
    };
    const Case cases[] = {
        {FillMethod::Horizontal, 0, 0.25f, {400, 530, 450, 630}, 0, 0.25f},
        {FillMethod::Horizontal, 1, 0.25f, {550, 530, 600, 630}, 0.75f, 1},
        {FillMethod::Vertical, 0, 0.5f, {400, 580, 600, 630}, 0.5f, 1},
        {FillMethod::Vertical, 1, 0.5f, {400, 530, 600, 580}, 0, 0.5f},
    };
    for (const Case& c : cases) {
        img.fillMethod = c.method;
        img.fillOrigin = c.origin;
        img.fillAmount = c.amount;
        scene.Step(0.02f);
        ASSERT_EQ(ui.drawList().quads.size(), 1u);
        const Quad2D& q = ui.drawList().quads[0];
        EXPECT_FLOAT_EQ(q.x0, c.expect.xMin);
        EXPECT_FLOAT_EQ(q.y0, c.expect.yMin);
        EXPECT_FLOAT_EQ(q.x1, c.expect.xMax);
        EXPECT_FLOAT_EQ(q.y1, c.expect.yMax);
        const bool horizontal = c.method == FillMethod::Horizontal;
        EXPECT_FLOAT_EQ(horizontal ? q.u0 : q.v0, c.uv0);
        EXPECT_FLOAT_EQ(horizontal ? q.u1 : q.v1, c.uv1);
    }
    // An empty fill must give no quad at all, not one of zero height.
    img.fillAmount = 0;
    scene.Step(0.02f);
    EXPECT_TRUE(ui.drawList().quads.empty());

    // Radial from the top, clockwise: a quarter covers the top-right quadrant only.
    img.fillMethod = FillMethod::Radial360;
    img.fillOrigin = 2;
    img.fillAmount = 0.25f;
    scene.Step(0.02f);
    ASSERT_FALSE(ui.drawList().quads.empty());
    float area = 0;
    for (const Quad2D& q : ui.drawList().quads) {
        // The box's centre is (500, 580) with y down, so the top-right quadrant has x from 500 up
        // and y up to 580.
        EXPECT_GE(q.x0, 500 - 0.01f);
        EXPECT_LE(q.y1, 580 + 0.01f);
        // The sum is the covered area only while the quads don't overlap. A quarter of 200 × 100
        // is 5000, and the check accepts 600 either way.
        area += (q.x1 - q.x0) * (q.y1 - q.y0);
    }
    EXPECT_NEAR(area, 200 * 100 * 0.25f, 200 * 100 * 0.03f);
}

TEST_F(DrawList, TextQuadsSampleTheAtlasAndFollowAlignment) {
    SceneObject& o = scene.CreateObject("Label", &canvasObject);
    Place(o, 960, 540, 800, 100); // 560..1360
    Text& t = o.AddComponent<Text>();
    t.text = "Play";
    t.fontSize = 40;
    t.color = {1, 1, 0, 1};
    struct Case {
        TextAnchor anchor;
        float expectLeftNear;  // left edge of the first glyph quad
        float expectRightNear; // right edge of the last
    };
    scene.Step(0.02f);
    ASSERT_NE(t.layout(), nullptr);
    // Measured once, since alignment moves the text without changing its width. The canvas scale
    // is 1 here, so the width can be added directly to pixel positions.
    const float w = t.layout()->width;
    const Case cases[] = {
        {TextAnchor::MiddleLeft, 560, 560 + w},
        {TextAnchor::MiddleCenter, 960 - w / 2, 960 + w / 2},
        {TextAnchor::MiddleRight, 1360 - w, 1360},
    };
    const FontLibrary& fonts = *rt.FindService<FontLibrary>();
    for (const Case& c : cases) {
        t.alignment = c.anchor;
        scene.Step(0.02f);
        const auto& q = ui.drawList().quads;
        ASSERT_EQ(q.size(), 4u);
        EXPECT_NEAR(q.front().x0, c.expectLeftNear, 6.0f);
        EXPECT_NEAR(q.back().x1, c.expectRightNear, 6.0f);
        for (const Quad2D& g : q) {
            EXPECT_EQ(g.image, &fonts.atlas());
            EXPECT_EQ(g.color, (Vec4{1, 1, 0, 1}));
            EXPECT_GE(g.u0, 0.0f);
            EXPECT_LE(g.u1, 1.0f);
            EXPECT_LE(g.v1, 1.0f);
            // The label is 100 high around 540, so every glyph must stay between 490 and 590.
            EXPECT_GT(g.y0, 1080 - 590);
            EXPECT_LT(g.y1, 1080 - 490);
        }
    }
    // Wrapping uses the rectangle's width; a 4K screen lays out at twice the pixel size.
    t.text = "Licht effecten van de camera";
    o.GetComponent<UiRect>()->sizeDelta = {200, 300};
    scene.Step(0.02f);
    EXPECT_GT(t.layout()->lines.size(), 1u);
    for (const TextLine& line : t.layout()->lines) EXPECT_LE(line.width, 200.0f);
    ui.SetScreenSize({3840, 2160});
    scene.Step(0.02f);
    // The canvas scale is 2 on this screen, so font size 40 becomes 80 pixels.
    EXPECT_EQ(t.layout()->pixelSize, 80);
}

} // namespace
} // namespace nagar::ui::test
