// Visibility from camera frusta, worked out without any GPU, and the camera's projections.
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderWorld.h"
#include "engine/scene/Runtime.h"

#include <gtest/gtest.h>

namespace nagar {
namespace {

// Checks which boxes a camera sees, how screen and world points convert, which light counts as the
// sun, and how ambient colours and quality presets come out, all without drawing an image. The
// fixture gives each test a fresh runtime, a scene and a tagged main camera, and Box places a
// renderer in front of or around it. Visibility is worked out during scene.Step, so a change to a
// camera, renderer or quality level must be followed by a step before isVisible is read. The last
// two tests need no scene and work on plain settings objects.
struct VisibilityFixture : ::testing::Test {
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    Camera* cam = nullptr;

    void SetUp() override {
        SceneObject& o = scene.CreateObject("Camera");
        o.SetTag("MainCamera");
        cam = &o.AddComponent<Camera>();
        // Distances in the tests are chosen against this 100: a box at 102 is out, one at 100.4
        // still reaches back across the plane.
        cam->farClipPlane = 100;
    }
    // Nothing here is drawn, so a null material is enough; the mesh, position and layer decide the
    // result.
    MeshRenderer& Box(const Vec3& at, int layer = 0) {
        SceneObject& o = scene.CreateObject("Box");
        o.SetLayer(layer);
        o.transform().SetPosition(at);
        return o.AddComponent<MeshRenderer>(Mesh::Box(), nullptr);
    }
};

struct PlaceCase {
    const char* what;
    Vec3 position;
    int layer;
    bool visible;
};

TEST_F(VisibilityFixture, PlacesAndLayers) {
    const PlaceCase cases[] = {
        {"in front", {0, 0, 10}, 0, true},
        {"behind", {0, 0, -10}, 0, false},
        {"beyond the far plane", {0, 0, 102}, 0, false},
        {"straddling the far plane", {0, 0, 100.4f}, 0, true},
        {"far off to the side", {50, 0, 10}, 0, false},
        {"half inside the edge of the view", {10.6f, 0, 10}, 0, true},
        {"on a layer the camera skips", {0, 0, 10}, 9, false},
    };
    // Clears bit 9 alone. The last case stands exactly where the first does, so only its layer can
    // make it invisible.
    cam->cullingMask = ~(1u << 9);
    std::vector<MeshRenderer*> boxes;
    // Boxes are pushed in case order, so index i pairs a renderer with its expectation below. The
    // box at 100.4 is straight behind the one at 10 and must still count as visible: the view
    // volume matters, not what hides what.
    for (const PlaceCase& c : cases) boxes.push_back(&Box(c.position, c.layer));
    scene.Step(1.0f / 60);
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(boxes[i]->isVisible(), cases[i].visible) << cases[i].what;
}

TEST_F(VisibilityFixture, FollowsCamerasAndRenderersBeingSwitched) {
    MeshRenderer& ahead = Box({0, 0, 10});
    MeshRenderer& behind = Box({0, 0, -10});
    scene.Step(1.0f / 60);
    EXPECT_TRUE(ahead.isVisible());
    EXPECT_FALSE(behind.isVisible());

    // A second camera looking back sees the other box too.
    SceneObject& back = scene.CreateObject("BackCamera");
    // Half a turn about Y makes this camera look along -Z, towards the box at z = -10.
    back.transform().SetEulerAngles({0, 180, 0});
    Camera& backCam = back.AddComponent<Camera>();
    scene.Step(1.0f / 60);
    EXPECT_TRUE(behind.isVisible());
    EXPECT_EQ(Camera::allCameras(scene).size(), 2u);

    backCam.enabled = false;
    scene.Step(1.0f / 60);
    EXPECT_FALSE(behind.isVisible()) << "a disabled camera sees nothing";

    ahead.enabled = false;
    scene.Step(1.0f / 60);
    EXPECT_FALSE(ahead.isVisible()) << "a disabled renderer is not visible";

    ahead.enabled = true;
    // The second camera is already disabled, so switching off this object leaves no working
    // camera, and main must return null rather than the inactive one.
    cam->gameObject().SetActive(false);
    scene.Step(1.0f / 60);
    EXPECT_FALSE(ahead.isVisible()) << "no camera at all";
    EXPECT_EQ(Camera::main(scene), nullptr);
}

TEST_F(VisibilityFixture, DrawDistanceOfTheQualityLevelPullsTheHorizonIn) {
    MeshRenderer& mid = Box({0, 0, 70});
    scene.Step(1.0f / 60);
    EXPECT_TRUE(mid.isVisible());
    // The horizon moves from 100 to 60, so the box at 70 drops out although nothing in the scene
    // has moved.
    QualitySettings::Of(rt).SetQualityLevel(0); // low: 60 % of the far plane
    scene.Step(1.0f / 60);
    EXPECT_FALSE(mid.isVisible());
}

TEST_F(VisibilityFixture, DestroyedRendererLeavesTheWorldCleanly) {
    MeshRenderer& a = Box({0, 0, 10});
    MeshRenderer& b = Box({0, 0, 12});
    scene.Destroy(a.gameObject());
    scene.Step(1.0f / 60);
    EXPECT_TRUE(b.isVisible());
    // Asserted, not expected, because the next line indexes the list.
    ASSERT_EQ(RenderWorld::Of(scene).renderers().size(), 1u);
    EXPECT_EQ(RenderWorld::Of(scene).renderers()[0], &b);
    // A copy registers on its own and does not take the original's place.
    SceneObject* copy = scene.Instantiate(b.gameObject(), {0, 0, -10}, Quat{});
    ASSERT_TRUE(copy);
    scene.Step(1.0f / 60);
    EXPECT_EQ(RenderWorld::Of(scene).renderers().size(), 2u);
    EXPECT_TRUE(b.isVisible());
    // The copy is behind the camera while its original stays in view, so each must hold its own
    // visibility result.
    EXPECT_FALSE(copy->GetComponent<MeshRenderer>()->isVisible());
}

TEST_F(VisibilityFixture, ScreenPointsAndRaysRoundTrip) {
    Display::Of(rt).width = 800;
    Display::Of(rt).height = 600;
    cam->transform().SetPosition({1, 2, 3});
    cam->transform().SetEulerAngles({10, 30, 0});
    Vec3 ahead = cam->transform().position() + cam->transform().forward() * 20;
    // A point straight ahead lands in the middle of the 800 by 600 display, at (400, 300). The z
    // is the distance in world units, 20 here, not a depth between 0 and 1.
    Vec3 s = cam->WorldToScreenPoint(ahead);
    EXPECT_NEAR(s.x, 400, 1e-2f);
    EXPECT_NEAR(s.y, 300, 1e-2f);
    EXPECT_NEAR(s.z, 20, 1e-3f);

    Vec3 p{4, 1, 15};
    Vec3 sp = cam->WorldToScreenPoint(p);
    // The way back needs the z from WorldToScreenPoint; x and y alone would only fix a line of
    // sight.
    Vec3 back = cam->ScreenToWorldPoint(sp);
    EXPECT_NEAR(back.x, p.x, 1e-2f);
    EXPECT_NEAR(back.y, p.y, 1e-2f);
    EXPECT_NEAR(back.z, p.z, 1e-2f);
    Ray r = cam->ScreenPointToRay(sp);
    Vec3 toP = (p - r.origin).Normalized();
    // Compares directions from the ray's own origin, so it holds wherever along the line of sight
    // the ray starts. A dot product of 0.99999 allows about a quarter of a degree.
    EXPECT_GT(Vec3::Dot(toP, r.direction), 0.99999f);

    // Up on the screen is up in the world for an unrolled camera.
    EXPECT_GT(cam->WorldToScreenPoint(ahead + Vec3{0, 1, 0}).y, 300);
    EXPECT_GT(cam->WorldToScreenPoint(ahead + cam->transform().right()).x, 400);
}

TEST_F(VisibilityFixture, SunIsTheChosenOneOrTheBrightestDirectionalLight) {
    RenderWorld& w = RenderWorld::Of(scene);
    EXPECT_EQ(w.Sun(), nullptr);
    Light& dim = scene.CreateObject("Dim").AddComponent<Light>(LightType::Directional);
    dim.intensity = 0.5f;
    Light& bright = scene.CreateObject("Bright").AddComponent<Light>(LightType::Directional);
    bright.intensity = 1.5f;
    Light& point = scene.CreateObject("Lamp").AddComponent<Light>(LightType::Point);
    // Brighter than both directional lights, so picking it would show that the light type was
    // ignored.
    point.intensity = 9;
    EXPECT_EQ(w.Sun(), &bright);
    w.settings.sun = &dim;
    EXPECT_EQ(w.Sun(), &dim);
    dim.enabled = false;
    // A disabled choice does not leave the scene without a sun: the search falls back to the
    // brightest directional light, 1.5. No step is needed between the change and the answer.
    EXPECT_EQ(w.Sun(), &bright);
}

TEST(Ambient, TrilightBlendsSkyEquatorAndGround) {
    RenderSettings s;
    s.ambientSkyColor = {1, 0, 0, 1};
    s.ambientEquatorColor = {0, 1, 0, 1};
    s.ambientGroundColor = {0, 0, 1, 1};
    // The mode is not set before this, so the test also relies on the three-colour blend being the
    // default. Straight up, level and straight down must each give one pure colour.
    EXPECT_EQ(s.AmbientFor({0, 1, 0}), Vec3(1, 0, 0));
    EXPECT_EQ(s.AmbientFor({1, 0, 0}), Vec3(0, 1, 0));
    EXPECT_EQ(s.AmbientFor({0, -1, 0}), Vec3(0, 0, 1));
    s.ambientMode = AmbientMode::Flat;
    s.ambientLight = {0.2f, 0.2f, 0.2f, 1};
    EXPECT_EQ(s.AmbientFor({0, -1, 0}), Vec3(0.2f, 0.2f, 0.2f));
}

TEST(Quality, LevelsSetThePresetsAndClamp) {
    QualitySettings q;
    q.SetQualityLevel(0);
    EXPECT_EQ(q.shadowDistance, 0.0f);
    EXPECT_FALSE(q.bloom);
    q.SetQualityLevel(7);
    // Levels run from 0 to 2, so 7 becomes 2 and, below, -3 becomes 0.
    EXPECT_EQ(q.level(), 2);
    EXPECT_TRUE(q.bloom);
    EXPECT_GT(q.shadowDistance, 0.0f);
    q.SetQualityLevel(-3);
    EXPECT_EQ(q.level(), 0);
}

} // namespace
} // namespace nagar
