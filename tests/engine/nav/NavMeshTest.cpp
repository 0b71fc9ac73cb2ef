// Building the navigation mesh from marked geometry, sliced or at once, and sampling it.
#include "engine/nav/NavMesh.h"
#include "engine/base/Log.h"
#include "engine/nav/NavMeshSource.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nagar {
namespace {

// A 40 x 40 plaza, top at y = 0, with a 2 m tall block in its middle (x, z in -3..3).
void AddPlaza(NavMesh& nav) {
    // This adds geometry and nothing more: the mesh exists after the caller runs Build or the
    // sliced build. The block is centred at y = 1 with height 2, so it stands on the plaza's top.
    nav.AddBox({0, -0.25f, 0}, {40, 0.5f, 40}, Quat::Identity(), true);
    nav.AddBox({0, 1, 0}, {6, 2, 6}, Quat::Identity(), false);
}

TEST(NavMeshBuild, SamplePositionFindsTheNearestWalkablePointWithinItsDistance) {
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    NavMesh& nav = scene.Service<NavMesh>();
    NavMeshHit hit;
    // A query before any build is answered with false, so callers may sample at any time without
    // checking first.
    EXPECT_FALSE(nav.SamplePosition({5, 0, 5}, 10, &hit)) << "no mesh yet";
    AddPlaza(nav);
    ASSERT_TRUE(nav.Build());
    EXPECT_GT(nav.polygonCount(), 0);
    // The mesh ends about an agent's radius inside the plaza's edge, so the expected points are
    // derived from the setting the build used.
    const float r = nav.buildSettings().agentRadius;

    struct Case {
        const char* what;
        Vec3 point;
        float maxDistance;
        bool found;
        Vec3 expected; // when found: the nearest point, within `tolerance`
        float tolerance = 0.3f;
    };
    // From x = 23 the nearest point is at 20 - r, which is 3 + r away: within a reach of 5 but not
    // of 2. From 2.8 inside the block the way out to 3 + r + 0.2 is r + 0.4, within its reach of
    // 2.
    const Case cases[] = {
        {"on the mesh", {8, 0, 8}, 1, true, {8, 0, 8}},
        {"a metre above it", {8, 1, 8}, 2, true, {8, 0, 8}},
        {"beside the plaza, in reach", {23, 0, 5}, 5, true, {20 - r, 0, 5}},
        {"beside the plaza, out of reach", {23, 0, 5}, 2, false, {}},
        {"far below it", {5, -30, 5}, 10, false, {}},
        // Kept a radius off the block, give or take a cell and the outline's simplification.
        {"inside the block: the block's edge", {2.8f, 0, 0}, 2, true, {3 + r + 0.2f, 0, 0}, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NavMeshHit h;
        ASSERT_EQ(nav.SamplePosition(c.point, c.maxDistance, &h), c.found);
        // The hit flag is written on failure too, so a caller may look at the result struct
        // instead of the return value.
        EXPECT_EQ(h.hit, c.found);
        if (!c.found) continue;
        EXPECT_NEAR(h.position.x, c.expected.x, c.tolerance);
        EXPECT_NEAR(h.position.y, c.expected.y, c.tolerance);
        EXPECT_NEAR(h.position.z, c.expected.z, c.tolerance);
        // The distance is measured in all three dimensions, so the point a metre above the mesh
        // reports about 1 and not 0.
        EXPECT_NEAR(h.distance, Vec3::Distance(c.point, h.position), 1e-3f);
        EXPECT_LE(h.distance, c.maxDistance);
    }
    // A NaN coordinate or a negative reach is answered with false, although a mesh is built and
    // the second point lies on it.
    EXPECT_FALSE(nav.SamplePosition({0, std::nanf(""), 0}, 10, &hit));
    EXPECT_FALSE(nav.SamplePosition({8, 0, 8}, -1, &hit));
}

TEST(NavMeshBuild, MarkedCollidersAreWalkableOrObstaclesAndUnmarkedOnesAreNeither) {
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    // A raised pad with a building on it, beside a road that nobody marked.
    SceneObject& pad = scene.CreateObject("Pad");
    pad.transform().SetPosition({0, 0.1f, 0});
    pad.AddComponent<BoxCollider>().SetSize({30, 0.2f, 30});
    pad.AddComponent<NavMeshSource>(true);
    // The building is a child of the pad but is placed in world space: centre 5.2 and height 10
    // put its base at 0.2, the pad's top. It covers 8 m each way from the middle, which leaves a 7
    // m rim of the pad.
    SceneObject& building = scene.CreateObject("Building", &pad);
    building.transform().SetPosition({0, 5.2f, 0});
    building.AddComponent<BoxCollider>().SetSize({16, 10, 16});
    building.AddComponent<NavMeshSource>(false);
    SceneObject& road = scene.CreateObject("Road");
    road.transform().SetPosition({30, 0, 0});
    road.AddComponent<BoxCollider>().SetSize({30, 0.1f, 30});

    NavMesh& nav = scene.Service<NavMesh>();
    ASSERT_TRUE(nav.Build());
    NavMeshHit h;
    ASSERT_TRUE(nav.SamplePosition({12, 0.2f, 12}, 0.5f, &h)) << "the pavement round the building";
    EXPECT_NEAR(h.position.y, 0.2f, 0.15f);
    EXPECT_FALSE(nav.SamplePosition({0, 10.2f, 0}, 1.0f, &h)) << "the roof is not walkable";
    ASSERT_TRUE(nav.SamplePosition({0, 0.2f, 2}, 20.0f, &h)) << "from inside the building";
    // A point is outside the square footprint as soon as one of its axes reaches 8, so the larger
    // of the two is tested.
    EXPECT_GE(std::max(std::abs(h.position.x), std::abs(h.position.z)), 8.0f)
        << "nearest point is outside it";
    // The road's top is at 0.05 and this point is 20 m beyond the pad's edge, so a hit here could
    // come from the unmarked collider alone.
    EXPECT_FALSE(nav.SamplePosition({35, 0.05f, 0}, 1.0f, &h)) << "the road is not walkable";
}

TEST(NavMeshBuild, SlicedBuildReportsProgressAndMatchesTheWholeBuild) {
    Runtime rtWhole, rtSliced;
    Scene& whole = rtWhole.CreateScene("Whole");
    NavMesh& a = whole.Service<NavMesh>();
    NavMeshBuildSettings s;
    s.tileSize = 32; // 9.6 m tiles: a 40 m plaza makes several
    AddPlaza(a);
    ASSERT_TRUE(a.Build(s));

    Scene& sliced = rtSliced.CreateScene("Sliced");
    NavMesh& b = sliced.Service<NavMesh>();
    AddPlaza(b);
    ASSERT_TRUE(b.BeginBuild(s));
    EXPECT_TRUE(b.building());
    EXPECT_FALSE(b.built());
    float last = b.buildProgress();
    EXPECT_LT(last, 1.0f);
    int steps = 0;
    // BuildStep returns true on the call that finishes, so steps counts the calls that left work.
    // At 9.6 m a tile, 40 m needs 5 tiles a side, enough for more than 4 such calls. Progress may
    // stand still between calls but not go back.
    while (!b.BuildStep(1)) {
        EXPECT_GE(b.buildProgress(), last);
        last = b.buildProgress();
        ++steps;
    }
    EXPECT_GT(steps, 4);
    EXPECT_EQ(b.buildProgress(), 1.0f);
    EXPECT_TRUE(b.built());
    // Slicing must not change the result: both builds get the same boxes and settings, so tiles
    // and polygons have to agree in number.
    EXPECT_EQ(a.tileCount(), b.tileCount());
    EXPECT_EQ(a.polygonCount(), b.polygonCount());
}

TEST(NavMeshBuild, SceneBuildSlicesBuildTheMeshFromTheSceneSources) {
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    SceneBuild plan;
    plan.Add("ground", [](Scene& s) {
        SceneObject& g = s.CreateObject("Ground");
        g.AddComponent<BoxCollider>().SetSize({50, 1, 50});
        g.transform().SetPosition({0, -0.5f, 0});
        g.AddComponent<NavMeshSource>();
    });
    NavMeshBuildSettings settings;
    settings.tileSize = 32;
    NavMesh::AddBuildSlices(plan, 4, settings);
    // One slice for the ground and four for the mesh. They run in this order because the mesh
    // slices read the sources the first one creates.
    ASSERT_EQ(plan.slices().size(), 5u);
    for (size_t i = 0; i < plan.slices().size(); ++i) {
        plan.slices()[i].run(scene);
        // FindService may return null, as no mesh has been asked for when the ground slice runs.
        // From the first mesh slice on it has to exist, and the last slice is left out of the
        // check because it completes the build.
        NavMesh* nav = scene.FindService<NavMesh>();
        if (i > 0 && i + 1 < plan.slices().size()) {
            ASSERT_TRUE(nav);
            EXPECT_TRUE(nav->building()) << "slice " << i << " left work for the later ones";
        }
    }
    NavMesh& nav = scene.Service<NavMesh>();
    EXPECT_TRUE(nav.built());
    NavMeshHit h;
    EXPECT_TRUE(nav.SamplePosition({20, 0, -20}, 0.5f, &h));
}

TEST(NavMeshBuild, NothingWalkableOrBadSettingsFailWithAMessage) {
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    NavMesh& nav = scene.Service<NavMesh>();
    {
        // Each capture has its own block, so the messages searched belong to the build just tried.
        LogCapture log;
        EXPECT_FALSE(nav.Build());
        EXPECT_TRUE(log.Contains("nothing walkable"));
    }
    nav.AddBox({0, 1, 0}, {4, 2, 4}, Quat::Identity(), false);
    {
        LogCapture log;
        EXPECT_FALSE(nav.Build()) << "an obstacle alone gives nothing to walk on";
    }
    // Boxes pile up across failed builds: the obstacle added above is still there, and the ground
    // reaches 10 m out from the middle around its 2 m.
    nav.AddBox({0, -0.5f, 0}, {20, 1, 20}, Quat::Identity(), true);
    NavMeshBuildSettings bad;
    bad.cellSize = 0;
    {
        LogCapture log;
        EXPECT_FALSE(nav.Build(bad));
        EXPECT_TRUE(log.Contains("bad build settings"));
    }
    // The rejected settings do not stick to the mesh. The same object builds with the defaults
    // right afterwards.
    ASSERT_TRUE(nav.Build());
    EXPECT_TRUE(nav.built());

    // A steep ramp is not walkable even when marked so; a gentle one is.
    for (float pitch : {60.0f, 20.0f}) {
        Runtime rt2;
        NavMesh& ramp = rt2.CreateScene("Ramp").Service<NavMesh>();
        ramp.AddBox({0, 0, 0}, {10, 0.2f, 10}, Quat::Euler(pitch, 0, 0), true);
        LogCapture log;
        // The expected result is computed from the angle: 60 gives false and 20 gives true. A
        // fresh Runtime for each keeps the two ramps out of one mesh.
        EXPECT_EQ(ramp.Build(), pitch < 45) << "pitch " << pitch;
    }
}

} // namespace
} // namespace nagar
