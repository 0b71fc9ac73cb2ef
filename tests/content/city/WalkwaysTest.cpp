// The walkways' navigation mesh: people walk on pavements, plazas, park paths and crossings, and
// never on the roads between crossings, on lawns or through buildings.
#include "CityFixture.h"

#include "content/city/CityLayout.h"
#include "content/city/CityWalkways.h"
#include "content/world/World.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavMesh.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace nagar {
namespace {

// A five-block city (it still has a park) with the world's walkways mesh, built as the world does.
struct Walkways : ::testing::Test {
    Runtime rt;
    Scene& scene = rt.CreateScene("Walkways");
    NavMesh& nav = scene.Service<NavMesh>();
    std::shared_ptr<CityInfo> info;

    void SetUp() override {
        CityParams params;
        params.blocks = 5;
        info = testing::BuildCity(scene, 9, params);
        ASSERT_TRUE(info->complete && info->layout);
        AddCityWalkways(nav, *info->layout);
        NavMeshBuildSettings s;
        s.cellSize = kWalkwayCellSize;
        s.tileSize = kWalkwayTileCells;
        ASSERT_TRUE(nav.Build(s));
    }
    const CityLayout& city() const { return *info->layout; }
    float top() const { return city().params.kerbHeight; }
    // Whether the mesh has a point within `within` metres of `p`.
    bool Walkable(const Vec3& p, float within) const {
        NavMeshHit hit;
        return nav.SamplePosition(p, within, &hit);
    }
};

TEST_F(Walkways, PavementsParkPathsAndCrossingsAreWalkable) {
    int pavements = 0, paths = 0;
    for (const BlockPlan& b : city().blocks) {
        const Vec3 c = b.pad.Centre(top());
        // The middle of each side's pavement, 2 m in from the kerb.
        for (const Vec3& p : {Vec3{c.x, top(), b.pad.minZ + 2}, Vec3{b.pad.maxX - 2, top(), c.z},
                              Vec3{c.x, top(), b.pad.maxZ - 2}, Vec3{b.pad.minX + 2, top(), c.z}}) {
            // A tree or lamp may stand on the very spot; the pavement is within a metre of it.
            EXPECT_TRUE(Walkable(p, 1.0f)) << "block " << b.ix << "," << b.iz << " at " << p.x << "," << p.z;
            ++pavements;
        }
        for (const GroundRect& path : b.paths) {
            EXPECT_TRUE(Walkable(path.Centre(top()), 1.0f)) << "park path of block " << b.ix << "," << b.iz;
            ++paths;
        }
    }
    EXPECT_GT(paths, 0) << "the city should have a park with paths";
    for (const RoadPlan& r : city().roads) {
        const Vec3 dir = (r.end - r.start).Normalized();
        // The crossing's middle, on the road's centre line 2.5 m from the junction.
        EXPECT_TRUE(Walkable(r.start + dir * 2.5f, 0.5f)) << "crossing at " << r.start.x << "," << r.start.z;
        EXPECT_TRUE(Walkable(r.end - dir * 2.5f, 0.5f)) << "crossing at " << r.end.x << "," << r.end.z;
    }
    EXPECT_EQ(pavements, int(city().blocks.size()) * 4);
}

TEST_F(Walkways, RoadsLawnsAndBuildingsAreNot) {
    for (const RoadPlan& r : city().roads) {
        // Halfway between the crossings, the kerb is half the road's width away.
        const Vec3 middle = (r.start + r.end) * 0.5f;
        EXPECT_FALSE(Walkable(middle, r.width * 0.5f - 1.0f)) << "road at " << middle.x << "," << middle.z;
    }
    int lawns = 0, buildings = 0;
    for (const BlockPlan& b : city().blocks) {
        // A park's lawn is crossed by its two paths: the middle of each quarter is grass.
        if (b.district == District::Park)
            for (const GroundRect& lawn : b.lawns) {
                const Vec3 c = lawn.Centre(top());
                const float qx = lawn.width() * 0.25f, qz = lawn.depth() * 0.25f;
                const float clear = std::min(qx, qz) - 3.0f; // short of the 4 m paths
                for (const Vec3& q : {c + Vec3{-qx, 0, -qz}, c + Vec3{qx, 0, -qz}, c + Vec3{-qx, 0, qz},
                                      c + Vec3{qx, 0, qz}}) {
                    EXPECT_FALSE(Walkable(q, clear)) << "lawn in park block " << b.ix << "," << b.iz;
                    ++lawns;
                }
            }
        for (const BuildingPlan& house : b.buildings) {
            const float clear = std::min(house.footprint.width(), house.footprint.depth()) * 0.5f - 1.0f;
            if (clear < 1.0f) continue;
            EXPECT_FALSE(Walkable(house.footprint.Centre(top()), clear))
                << "building in block " << b.ix << "," << b.iz;
            ++buildings;
        }
    }
    EXPECT_GT(lawns, 0);
    EXPECT_GT(buildings, 0);
}

// Two pavements facing each other across a street are joined only by the crossings: a walker
// gets across, and its way is longer than the straight line over the asphalt.
TEST_F(Walkways, AWalkerCrossesTheStreetAtACrossing) {
    const BlockPlan* west = city().Block(1, 1);
    const BlockPlan* east = city().Block(2, 1);
    ASSERT_TRUE(west && east);
    const float z = west->pad.Centre().z;
    const Vec3 from{west->pad.maxX - 1.5f, top(), z}, to{east->pad.minX + 1.5f, top(), z};
    ASSERT_TRUE(Walkable(from, 1.0f) && Walkable(to, 1.0f));
    SceneObject& walker = scene.CreateObject("Walker");
    walker.transform().SetPosition(from);
    NavAgent& agent = walker.AddComponent<NavAgent>();
    agent.speed = 6;
    agent.acceleration = 20;
    ASSERT_TRUE(agent.SetDestination(to));
    bool onTheRoadAwayFromTheCrossings = false;
    const float crossingsAt = west->pad.minZ + 5.0f; // the crossings lie near the junctions
    for (int i = 0; i < 60 * 60 && Vec3::Distance(walker.transform().position(), to) > 0.5f; ++i) {
        scene.Step(1.0f / 60.0f);
        const Vec3 p = walker.transform().position();
        const bool onRoad = p.x > west->pad.maxX + 0.5f && p.x < east->pad.minX - 0.5f;
        const bool nearJunction = p.z < crossingsAt || p.z > west->pad.maxZ - 5.0f;
        onTheRoadAwayFromTheCrossings |= onRoad && !nearJunction;
    }
    const Vec3 end = walker.transform().position();
    EXPECT_LT(std::hypot(end.x - to.x, end.z - to.z), 0.6f) << "the walker should reach the far pavement";
    EXPECT_EQ(agent.pathStatus(), NavPathStatus::Complete);
    EXPECT_FALSE(onTheRoadAwayFromTheCrossings) << "the walker stepped onto the street between the crossings";
}

} // namespace
} // namespace nagar
