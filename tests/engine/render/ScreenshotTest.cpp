// Headless frames through the offscreen context: sky, shading, shadows, image effects.
#include "RenderFixture.h"

#include "engine/base/MathUtil.h"
#include "engine/render/GlContext.h"
#include "engine/render/ImageEffects.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/Renderer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nagar {
namespace {

// Renders the lit box scene offscreen and compares chosen pixels with colours computed on the CPU,
// or with another shot of the same scene. Shoot fills img, and At and Pixel read from it, so a
// test must shoot before it samples, and a second shot replaces the first. World points are
// projected through the scene's camera to find their pixel. The overlay test drives the renderer
// directly instead, but reads its result back into the same img.
constexpr int kW = 320, kH = 180;

struct Rgb {
    float r, g, b;
    float Luma() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
};

struct ScreenshotFixture : ::testing::Test {
    // Declaration order matters: scene is built from rt, and s from scene.
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    testing::LitBoxScene s = testing::BuildLitBoxScene(scene);
    Image img;

    // The display gets the same size as the image, so the camera's screen coordinates can be used
    // as pixel positions in At.
    void SetUp() override { Display::Of(rt) = Display{kW, kH}; }
    bool Shoot() {
        std::string error;
        bool ok = RenderSceneToImage(scene, kW, kH, img, &error);
        // ADD_FAILURE records the error but does not stop the test; callers wrap the returned flag
        // in ASSERT_TRUE for that.
        if (!ok) ADD_FAILURE() << error;
        return ok;
    }
    Rgb At(const Vec3& world) const {
        Vec3 p = s.camera->WorldToScreenPoint(world);
        // Screen y runs up while image rows run down, so screen y 0 becomes row 179.
        return Pixel(int(p.x), kH - 1 - int(p.y));
    }
    Rgb Pixel(int x, int y) const {
        // A point outside the view reads the nearest edge pixel instead of memory outside the
        // image.
        x = Clamp(x, 0, kW - 1), y = Clamp(y, 0, kH - 1);
        const uint8_t* p = img.Pixel(x, y);
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
    }
    // Where the sun's ray through the middle of the box's top meets the ground: inside its
    // shadow, and beside the box as the camera sees it.
    Vec3 ShadowCentre() const {
        Vec3 d = s.sun->transform().forward();
        Vec3 c{0, 1.0f, 0};
        // Scaling by c.y / -d.y brings y to exactly 0, which needs a sun that points downwards. At
        // a 40 degree pitch d.y is about -0.64, so the ray travels 1.56 and lands about 1.19 away
        // horizontally, clear of the box's 0.5 half width.
        return c + d * (c.y / -d.y);
    }
};

void ExpectNear(const Rgb& got, const Vec3& want, float tol, const char* what) {
    EXPECT_NEAR(got.r, want.x, tol) << what;
    EXPECT_NEAR(got.g, want.y, tol) << what;
    EXPECT_NEAR(got.b, want.z, tol) << what;
}

TEST_F(ScreenshotFixture, LitBoxOnAPlaneUnderASky) {
    ASSERT_TRUE(Shoot());
    ASSERT_EQ(img.width, kW);
    ASSERT_EQ(img.height, kH);
    bool uniform = true;
    // Compares red values with the first pixel and stops at the first difference.
    for (size_t i = 4; i < img.rgba.size() && uniform; i += 4) uniform = img.rgba[i] == img.rgba[0];
    EXPECT_FALSE(uniform);

    // Top of the picture: the sky's gradient for that view direction.
    const SkyMaterial& sky = *RenderWorld::Of(scene).settings.skybox;
    // Viewport y runs up, so this is the centre of the top pixel row: 1 - 0.5 / 180 = 0.9972. The
    // ray must point above the horizon, as pow of a negative base with a fractional exponent is
    // not a number.
    Ray up = s.camera->ViewportPointToRay({0.5f, 1.0f - 0.5f / kH, 0});
    Vec3 skyWant =
        Vec3::Lerp(sky.horizonColor.Xyz(), sky.zenithColor.Xyz(), std::pow(up.direction.y, sky.exponent));
    ExpectNear(Pixel(kW / 2, 0), skyWant, 0.03f, "sky at the top");

    // The box's front face: its colour under the ambient light and the sun.
    const RenderSettings& rs = RenderWorld::Of(scene).settings;
    Vec3 n{0, 0, -1};
    // forward() is the way the light travels, so it is negated to point at the sun. For this face
    // the result is cos 40 * cos 60, about 0.38. The fixture sets specular to 0, so ambient plus
    // this diffuse term is the whole expected light.
    float ndl = std::max(0.0f, Vec3::Dot(n, -s.sun->transform().forward()));
    Vec3 light = rs.AmbientFor(n) + s.sun->color.Xyz() * (s.sun->intensity * ndl);
    Vec3 boxWant = Vec3::Scale(s.boxMaterial->color.Xyz(), light);
    ExpectNear(At({0, 0.5f, -0.5f}), boxWant, 0.04f, "front face of the box");

    // Shadow on the ground against lit ground two metres to the side of it.
    Vec3 shadow = ShadowCentre();
    Rgb inShadow = At(shadow), lit = At(shadow + Vec3{-2.5f, 0, -1.5f});
    EXPECT_GT(inShadow.g, inShadow.r) << "the sample is on the (green) ground, not on the box";
    EXPECT_LT(inShadow.Luma(), lit.Luma() * 0.8f) << "shadow " << inShadow.Luma() << " lit " << lit.Luma();
}

TEST_F(ScreenshotFixture, NearerSurfacesHideFartherOnesWhateverTheDrawOrder) {
    // Made near first and far second, so a pass without depth writes would show the far one.
    auto blue = std::make_shared<Material>("Blue", Vec4{0, 0, 1, 1});
    auto yellow = std::make_shared<Material>("Yellow", Vec4{1, 1, 0, 1});
    SceneObject& nearBox = scene.CreateObject("Near");
    nearBox.transform().SetPosition({-2, 0.5f, -3});
    nearBox.AddComponent<MeshRenderer>(Mesh::Box(), blue);
    SceneObject& farBox = scene.CreateObject("Far");
    farBox.transform().SetPosition({-2, 0.5f, -3});
    // Pushes the far box 3 units along the line from the camera through the near box, so both
    // cover the sampled pixel and only depth decides between them.
    farBox.transform().Translate((Vec3{-2, 0.5f, -3} - s.camera->transform().position()).Normalized() * 3,
                                 Space::World);
    farBox.transform().SetLocalScale({2, 2, 2});
    farBox.AddComponent<MeshRenderer>(Mesh::Box(), yellow);
    ASSERT_TRUE(Shoot());
    // The near box is centred at z = -3 with half size 0.5, so this is the middle of its front
    // face.
    Rgb c = At({-2, 0.5f, -3.5f});
    EXPECT_GT(c.b, c.r) << "the near blue box is in front";
}

TEST_F(ScreenshotFixture, ShadowDistanceZeroTurnsShadowsOff) {
    QualitySettings::Of(rt).shadowDistance = 0;
    ASSERT_TRUE(Shoot());
    Vec3 shadow = ShadowCentre();
    // Both points lie on the same flat ground with no specular, so without shadows they should
    // match to within two colour steps.
    Rgb there = At(shadow), beside = At(shadow + Vec3{-2.5f, 0, -1.5f});
    EXPECT_NEAR(there.r, beside.r, 2.0f / 255);
    EXPECT_NEAR(there.g, beside.g, 2.0f / 255);
    EXPECT_NEAR(there.b, beside.b, 2.0f / 255);
}

TEST_F(ScreenshotFixture, GrayscaleLeavesNoColour) {
    Image colour;
    ASSERT_TRUE(Shoot());
    // The next Shoot overwrites img, so the colour frame is kept for the exact comparison at the
    // end.
    colour = img;
    s.camera->gameObject().AddComponent<GrayscaleEffect>();
    ASSERT_TRUE(Shoot());
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        ASSERT_NEAR(img.rgba[i], img.rgba[i + 1], 1);
        ASSERT_NEAR(img.rgba[i + 1], img.rgba[i + 2], 1);
    }
    // Disabled, the effect does nothing.
    s.camera->GetComponent<GrayscaleEffect>()->enabled = false;
    ASSERT_TRUE(Shoot());
    EXPECT_EQ(img.rgba, colour.rgba);
}

// Sum of squared steps between neighbours: a blur spreads an edge over several smaller steps.
double Roughness(const Image& img) {
    double sum = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 1; x < img.width; ++x) {
            double d = int(img.Pixel(x, y)[0]) - int(img.Pixel(x - 1, y)[0]);
            // Squaring makes one sharp step outweigh several small ones: an edge of 100 adds
            // 10000, but spread over four steps of 25 it adds 2500.
            sum += d * d;
        }
    return sum;
}

TEST_F(ScreenshotFixture, BlurSoftensEdges) {
    ASSERT_TRUE(Shoot());
    double sharp = Roughness(img);
    BlurEffect& blur = s.camera->gameObject().AddComponent<BlurEffect>();
    blur.downRes = 20; // clamped, never an empty target
    // A negative count is out of range on purpose; the frame must still render and come out
    // smoother than the sharp one.
    blur.iterations = -4;
    ASSERT_TRUE(Shoot());
    EXPECT_LT(Roughness(img), sharp);
    blur.downRes = 1;
    blur.iterations = 3;
    ASSERT_TRUE(Shoot());
    EXPECT_LT(Roughness(img), sharp * 0.8);
}

TEST_F(ScreenshotFixture, BloomGlowsAroundBrightThingsOnlyAtHighQuality) {
    auto glow = std::make_shared<Material>("Glow", Vec4{1, 1, 1, 1});
    glow->unlit = true;
    glow->emissionColor = {2, 2, 1.6f, 1};
    SceneObject& lamp = scene.CreateObject("Lamp");
    lamp.transform().SetPosition({-2, 1.5f, 0});
    lamp.AddComponent<MeshRenderer>(Mesh::Sphere(0.3f), glow);
    s.camera->gameObject().AddComponent<BloomEffect>();
    // The lamp's radius is 0.3, so a point 0.7 above its centre samples the surroundings 0.4
    // beyond its surface.
    Vec3 nearLamp{-2, 1.5f + 0.7f, 0};

    // The effect is already attached for this shot, so the baseline shows that level 1 leaves the
    // glow out, and only the quality level changes before the next one.
    QualitySettings::Of(rt).SetQualityLevel(1);
    ASSERT_TRUE(Shoot());
    float without = At(nearLamp).Luma();
    QualitySettings::Of(rt).SetQualityLevel(2);
    ASSERT_TRUE(Shoot());
    EXPECT_GT(At(nearLamp).Luma(), without + 0.03f);
}

TEST_F(ScreenshotFixture, OverlayIsDrawnOverTheLastCamera) {
    DrawList2D ui;
    Quad2D q;
    q.x0 = 10, q.y0 = 10, q.x1 = 50, q.y1 = 30;
    q.color = {0, 0, 1, 1};
    ui.quads.push_back(q);
    Image tex(2, 2);
    for (int i = 0; i < 4; ++i) tex.Pixel(i % 2, i / 2)[0] = tex.Pixel(i % 2, i / 2)[3] = 255; // red, opaque
    tex.Pixel(0, 0)[1] = 255; // top left yellow
    Quad2D t;
    t.x0 = 100, t.y0 = 100, t.x1 = 140, t.y1 = 140;
    // The quad holds a plain pointer, so tex must outlive DrawFrame, as must ui, which is handed
    // over by address below.
    t.image = &tex;
    ui.quads.push_back(t);

    // The context comes before the renderer, whose GL calls need one. Being declared first, it is
    // also destroyed last.
    auto ctx = OffscreenContext::Create();
    ASSERT_TRUE(ctx);
    Renderer r(rt);
    ASSERT_TRUE(r.Init());
    r.SetOutputSize(kW, kH);
    r.SetOverlay(&ui);
    r.DrawFrame(scene);
    ASSERT_TRUE(r.ReadPixels(img));
    Rgb blue = Pixel(30, 20);
    EXPECT_GT(blue.b, 0.95f);
    EXPECT_LT(blue.r, 0.05f);
    // Each texel of the 2 by 2 image covers 20 by 20 pixels. Two pixels in from the corners, the
    // top sample is yellow and the bottom one red, so green tells them apart and would reveal a
    // vertical flip.
    Rgb topLeft = Pixel(102, 102), bottomLeft = Pixel(102, 138);
    EXPECT_GT(topLeft.g, 0.9f) << "image rows run down the screen";
    EXPECT_LT(bottomLeft.g, 0.1f);
    // The overlay has two quads, so a count above two points to scene drawing in the same frame.
    EXPECT_GT(r.stats().drawCalls, 2);
}

} // namespace
} // namespace nagar
