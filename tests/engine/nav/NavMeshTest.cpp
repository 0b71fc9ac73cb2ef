// Building the navigation mesh from marked geometry, sliced or at once, and sampling it.
#include "engine/nav/NavMesh.h"
#include "engine/base/Log.h"
#include "engine/base/NonFinite.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavMeshSource.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace nagar {
namespace {

// A 40 x 40 plaza, top at y = 0, with a 2 m tall block in its middle (x, z in -3..3).
void AddPlaza(NavMesh& nav) {
    // The last argument marks a box as walkable (true) or as an obstacle (false). The floor's top
    // is -0.25 + 0.5 / 2 = 0 and the block spans y 0 to 2, so the block stands exactly on the
    // floor with no gap beneath it.
    nav.AddBox({0, -0.25f, 0}, {40, 0.5f, 40}, Quat::Identity(), true);
    nav.AddBox({0, 1, 0}, {6, 2, 6}, Quat::Identity(), false);
}

TEST(NavMeshBuild, SamplePositionFindsTheNearestWalkablePointWithinItsDistance) {
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    NavMesh& nav = scene.Service<NavMesh>();
    NavMeshHit hit;
    EXPECT_FALSE(nav.SamplePosition({5, 0, 5}, 10, &hit)) << "no mesh yet";
    AddPlaza(nav);
    ASSERT_TRUE(nav.Build());
    EXPECT_GT(nav.polygonCount(), 0);
    // Expected points are worked out from the radius this mesh was built with, so they move along
    // if the default changes.
    const float r = nav.buildSettings().agentRadius;

    struct Case {
        const char* what;
        Vec3 point;
        float maxDistance;
        bool found;
        Vec3 expected; // when found: the nearest point, within `tolerance`
        float tolerance = 0.3f;
    };
    // Walkable ground ends r inside the plaza's edge at x = 20. From x = 23 the nearest point is
    // therefore 3 + r away: a reach of 5 gets there as long as r stays below 2, while a reach of 2
    // cannot for any radius.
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
        // A new hit for each case, so a result left by the previous one cannot pass for this
        // one's.
        NavMeshHit h;
        ASSERT_EQ(nav.SamplePosition(c.point, c.maxDistance, &h), c.found);
        EXPECT_EQ(h.hit, c.found);
        if (!c.found) continue;
        EXPECT_NEAR(h.position.x, c.expected.x, c.tolerance);
        EXPECT_NEAR(h.position.y, c.expected.y, c.tolerance);
        EXPECT_NEAR(h.position.z, c.expected.z, c.tolerance);
        // The distance is the straight line from the point asked about, height included: for the
        // point a metre above the mesh it comes to about 1, not 0.
        EXPECT_NEAR(h.distance, Vec3::Distance(c.point, h.position), 1e-3f);
        EXPECT_LE(h.distance, c.maxDistance);
    }
    // Bad arguments count as a miss. The second point lies on the mesh, so the negative reach
    // alone is what rules it out.
    EXPECT_FALSE(nav.SamplePosition({0, std::nanf(""), 0}, 10, &hit));
    EXPECT_FALSE(nav.SamplePosition({8, 0, 8}, -1, &hit));
}

TEST(NavMeshBuild, MarkedCollidersAreWalkableOrObstaclesAndUnmarkedOnesAreNeither) {
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    // A raised pad with a building on it, beside a road that nobody marked.
    SceneObject& pad = scene.CreateObject("Pad");
    // The pad's top is 0.1 + 0.2 / 2 = 0.2. The building is centred at 5.2 and 10 high, so it
    // spans 0.2 to 10.2: it rests on the pad and its roof is where the sample below looks.
    pad.transform().SetPosition({0, 0.1f, 0});
    pad.AddComponent<BoxCollider>().SetSize({30, 0.2f, 30});
    pad.AddComponent<NavMeshSource>(true);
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
    // The building reaches 8 m from the centre in x and z, so a point is outside its footprint
    // when the larger of the two is at least 8. From z = 2 the nearest wall is 6 m off, well
    // within the reach of 20.
    EXPECT_GE(std::max(std::abs(h.position.x), std::abs(h.position.z)), 8.0f)
        << "nearest point is outside it";
    // The pad ends at x = 15, 20 m from this point, so a hit within 1 m could come from nothing
    // but the road.
    EXPECT_FALSE(nav.SamplePosition({35, 0.05f, 0}, 1.0f, &h)) << "the road is not walkable";
}

TEST(NavMeshBuild, SlicedBuildReportsProgressAndMatchesTheWholeBuild) {
    Runtime rtWhole, rtSliced;
    Scene& whole = rtWhole.CreateScene("Whole");
    NavMesh& a = whole.Service<NavMesh>();
    NavMeshBuildSettings s;
    // A 40 m side needs more than four tiles of this size, which is why the sliced build must take
    // more than a handful of steps.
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
    // BuildStep returns true when the build is complete, so the body runs for calls that left work
    // over. Progress may stand still between two calls but must not go back.
    while (!b.BuildStep(1)) {
        EXPECT_GE(b.buildProgress(), last);
        last = b.buildProgress();
        ++steps;
    }
    EXPECT_GT(steps, 4);
    EXPECT_EQ(b.buildProgress(), 1.0f);
    EXPECT_TRUE(b.built());
    EXPECT_EQ(a.tileCount(), b.tileCount());
    EXPECT_EQ(a.polygonCount(), b.polygonCount());
}

TEST(NavMeshBuild, SceneBuildSlicesBuildTheMeshFromTheSceneSources) {
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    SceneBuild plan;
    // The loop below runs the slices in the order they were added, so the ground exists before the
    // mesh slices come to look for sources.
    plan.Add("ground", [](Scene& s) {
        SceneObject& g = s.CreateObject("Ground");
        g.AddComponent<BoxCollider>().SetSize({50, 1, 50});
        g.transform().SetPosition({0, -0.5f, 0});
        // Without an argument the source counts as walkable; the sample at the end depends on
        // that.
        g.AddComponent<NavMeshSource>();
    });
    NavMeshBuildSettings settings;
    settings.tileSize = 32;
    NavMesh::AddBuildSlices(plan, 4, settings);
    ASSERT_EQ(plan.slices().size(), 5u);
    for (size_t i = 0; i < plan.slices().size(); ++i) {
        plan.slices()[i].run(scene);
        NavMesh* nav = scene.FindService<NavMesh>();
        // Slice 0 makes the ground and slice 4 must finish the mesh, so slices 1 to 3 are the ones
        // that have to leave it half built.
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
        // The capture lives for this block alone, so the message is looked for in this build's
        // output and not in a later one's.
        LogCapture log;
        EXPECT_FALSE(nav.Build());
        EXPECT_TRUE(log.Contains("nothing walkable"));
    }
    nav.AddBox({0, 1, 0}, {4, 2, 4}, Quat::Identity(), false);
    {
        LogCapture log;
        EXPECT_FALSE(nav.Build()) << "an obstacle alone gives nothing to walk on";
    }
    nav.AddBox({0, -0.5f, 0}, {20, 1, 20}, Quat::Identity(), true);
    // A walkable floor is in place by now, which leaves the zero cell size as the one reason to
    // fail.
    NavMeshBuildSettings bad;
    bad.cellSize = 0;
    {
        LogCapture log;
        EXPECT_FALSE(nav.Build(bad));
        EXPECT_TRUE(log.Contains("bad build settings"));
    }
    // Boxes add up on one mesh, and the failed builds must not lose them: the obstacle and the
    // floor added above are what this build succeeds with.
    ASSERT_TRUE(nav.Build());
    EXPECT_TRUE(nav.built());

    // A steep ramp is not walkable even when marked so; a gentle one is.
    for (float pitch : {60.0f, 20.0f}) {
        Runtime rt2;
        NavMesh& ramp = rt2.CreateScene("Ramp").Service<NavMesh>();
        ramp.AddBox({0, 0, 0}, {10, 0.2f, 10}, Quat::Euler(pitch, 0, 0), true);
        LogCapture log;
        // The 45 just separates the two cases, 60 degrees expected to fail and 20 to build. It
        // does not state the engine's slope limit.
        EXPECT_EQ(ramp.Build(), pitch < 45) << "pitch " << pitch;
    }
}

// Several tiles (9.6 m each), a block to walk round and a wall across the plaza's north half.
NavMeshBuildSettings TiledSettings() {
    NavMeshBuildSettings s;
    // These two values are read back from a loaded mesh later, to show that the tiles carry their
    // build settings with them.
    s.tileSize = 32;
    s.agentRadius = 0.5f;
    return s;
}
void AddWalledPlaza(NavMesh& nav) {
    AddPlaza(nav);
    // The wall covers x -12 to 12 and z 9.5 to 10.5, leaving a way past at either end.
    nav.AddBox({0, 1, 10}, {24, 2, 1}, Quat::Identity(), false);
}

TEST(NavMeshData, AMeshMadeFromAnotherMeshsTilesIsTheSameMesh) {
    // Held by pointer so that the runtime can be destroyed halfway through, while the tile data
    // lives on.
    auto source = std::make_unique<Runtime>();
    Scene& built = source->CreateScene("Built");
    NavMesh& a = built.Service<NavMesh>();
    EXPECT_EQ(a.data(), nullptr) << "nothing built yet";
    AddWalledPlaza(a);
    ASSERT_TRUE(a.BeginBuild(TiledSettings()));
    EXPECT_EQ(a.data(), nullptr) << "half a mesh is not handed out";
    while (!a.BuildStep(1)) {
    }
    std::shared_ptr<const NavMeshData> data = a.data();
    ASSERT_NE(data, nullptr);
    ASSERT_GT(a.tileCount(), 4);
    EXPECT_EQ(int(data->tiles.size()), a.tileCount());
    EXPECT_EQ(a.buildCount(), 1);

    Runtime rt;
    Scene& scene = rt.CreateScene("Loaded");
    NavMesh& b = scene.Service<NavMesh>();
    ASSERT_TRUE(b.Load(*data));
    EXPECT_TRUE(b.built());
    EXPECT_FALSE(b.building());
    EXPECT_EQ(b.buildCount(), 0) << "made from the tiles, not built";
    EXPECT_EQ(b.tileCount(), a.tileCount());
    EXPECT_EQ(b.polygonCount(), a.polygonCount());
    EXPECT_EQ(b.buildSettings().tileSize, 32);
    EXPECT_EQ(b.buildSettings().agentRadius, 0.5f);
    // On the mesh, beyond its edge, inside the block, above the wall, in a corner's margin, and
    // too far away to find. Both meshes come from the same tile bytes, so the answers are compared
    // for exact equality, without a tolerance.
    const Vec3 points[] = {{8, 0, 8}, {23, 0, 5}, {2.8f, 0, 0}, {0, 3, 10}, {-19.9f, 0, -19.9f}, {50, 0, 50}};
    for (const Vec3& p : points) {
        SCOPED_TRACE(ValueText(p));
        NavMeshHit ha, hb;
        ASSERT_EQ(a.SamplePosition(p, 5, &ha), b.SamplePosition(p, 5, &hb));
        EXPECT_EQ(ha.position, hb.position);
        EXPECT_EQ(ha.distance, hb.distance);
    }

    // The same walk on either mesh: round the block and the wall, step for step.
    auto walker = [](Scene& s) -> NavAgent& {
        SceneObject& o = s.CreateObject("Walker");
        // The straight line from here to the goal crosses the block near x = 0.7 and the wall near
        // x = 1.5, so the agent has to go round both.
        o.transform().SetPosition({0, 0, -8});
        NavAgent& agent = o.AddComponent<NavAgent>();
        agent.SetDestination({2, 0, 16});
        return agent;
    };
    NavAgent& onBuilt = walker(built);
    NavAgent& onLoaded = walker(scene);
    // Twenty seconds at 60 steps a second, with both scenes stepped in turn so that the first
    // frame where the walkers differ is the one reported.
    for (int i = 0; i < 60 * 20; ++i) {
        built.Step(1.0f / 60.0f);
        scene.Step(1.0f / 60.0f);
        ASSERT_EQ(onBuilt.transform().position(), onLoaded.transform().position()) << "frame " << i;
    }
    EXPECT_EQ(onLoaded.pathStatus(), NavPathStatus::Complete);
    EXPECT_LT(Vec3::Distance(onLoaded.transform().position(), {2, 0, 16}), 0.3f);

    // The tiles stand on their own: the mesh they came from goes, and the copy makes more meshes,
    // over a mesh that is there already too, its agents carrying on.
    source.reset();
    // The references built, a and onBuilt now point at destroyed objects, so from here on the
    // checks use the data and the second mesh.
    ASSERT_TRUE(b.Load(*data));
    EXPECT_EQ(b.tileCount(), int(data->tiles.size()));
    onLoaded.SetDestination({-15, 0, -15});
    for (int i = 0; i < 60 * 15; ++i) scene.Step(1.0f / 60.0f);
    EXPECT_LT(Vec3::Distance(onLoaded.transform().position(), {-15, 0, -15}), 0.3f);
    Runtime third;
    NavMesh& c = third.CreateScene("Third").Service<NavMesh>();
    ASSERT_TRUE(c.Load(*data));
    EXPECT_EQ(c.polygonCount(), b.polygonCount());
}

TEST(NavMeshData, TilesThatDoNotFitAreRefusedAndLeaveNoMesh) {
    Runtime rt;
    NavMesh& nav = rt.CreateScene("Fixture").Service<NavMesh>();
    AddWalledPlaza(nav);
    ASSERT_TRUE(nav.Build(TiledSettings()));
    // A copy, not the shared pointer: the loop reloads this mesh again and again, and a refused
    // load leaves it with no data.
    const NavMeshData good = *nav.data();
    struct Case {
        const char* what;
        // Spoils one thing in a copy of the good data. The edits index tiles[0] and tiles[1], so
        // the mesh must have at least two tiles.
        void (*spoil)(NavMeshData&);
    };
    const Case cases[] = {
        {"no tiles", [](NavMeshData& d) { d.tiles.clear(); }},
        {"a tile cut short", [](NavMeshData& d) { d.tiles[1].bytes.resize(d.tiles[1].bytes.size() / 2); }},
        {"a tile cut to less than its header", [](NavMeshData& d) { d.tiles[0].bytes.resize(8); }},
        {"not a tile", [](NavMeshData& d) { std::memset(d.tiles[0].bytes.data(), 0x5a, 8); }},
        {"a tile twice", [](NavMeshData& d) { d.tiles.push_back(d.tiles.front()); }},
        {"no room for tiles", [](NavMeshData& d) { d.maxTiles = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from a loaded mesh shows that a refused load clears what was there; an empty
        // mesh would pass the checks below without proving it.
        ASSERT_TRUE(nav.Load(good));
        NavMeshData bad = good;
        c.spoil(bad);
        LogCapture log;
        EXPECT_FALSE(nav.Load(bad));
        EXPECT_TRUE(log.Contains("cannot be loaded"));
        EXPECT_FALSE(nav.built());
        EXPECT_EQ(nav.tileCount(), 0);
        EXPECT_EQ(nav.polygonCount(), 0);
        // This point is on the mesh loaded a moment ago, so a hit would mean that the old tiles
        // were still being searched.
        EXPECT_FALSE(nav.SamplePosition({8, 0, 8}, 5, nullptr));
        EXPECT_EQ(nav.data(), nullptr);
    }
    EXPECT_TRUE(nav.Load(good)) << "and good tiles still load after";
}

} // namespace
} // namespace nagar
