/*
 * Builds whole cities from fixed seeds and checks them through the scene, the physics world and
 * the returned CityInfo. The CityTest cases share one city with seed 42, built once for the suite,
 * so a case that adds something to the scene has to remove it again. The CityGenerator and
 * CityScene cases create their own runtimes, because they vary the seed, the grid size or the way
 * the city is loaded. Most checks take a position from the layout plan and then ask physics
 * whether the built geometry agrees with it.
 */
#include "CityFixture.h"

#include "engine/physics/CharacterMover.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderWorld.h"
#include "game/core/Layers.h"
#include "game/core/Tags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace nagar {
namespace {

constexpr uint32_t kGroundProbeMask = 0b101; // layers 0 and 2, as the player's ground probe asks

// Everything that makes one city differ from another: names, places, layers, tags, collider
// shapes and mesh sizes, one line per object in creation order.
std::string Describe(Scene& scene) {
    // Two cities are compared by this text alone, so a property not printed here can differ
    // unnoticed. Numbers use the stream's default six significant digits, which hides smaller
    // differences.
    std::ostringstream out;
    std::vector<SceneObject*> stack;
    auto roots = scene.RootObjects();
    // Pushed in reverse so that the first root is popped first. With roots A and B, and A1 under
    // A, the stack goes from [B, A] to [B, A1], and the output order is A, A1, B.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(*it);
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        const Vec3 p = o->transform().position();
        out << o->name() << " " << p.x << "," << p.y << "," << p.z << " L" << o->layer() << " " << o->tag();
        for (BoxCollider* c : o->GetComponents<BoxCollider>())
            out << " box[" << c->center().x << "," << c->center().y << "," << c->center().z << " "
                << c->size().x << "," << c->size().y << "," << c->size().z
                << (c->isTrigger() ? " trigger" : "") << "]";
        if (auto* r = o->GetComponent<MeshRenderer>(); r && r->mesh)
            out << " mesh[" << r->mesh->vertices.size() << " " << r->mesh->bounds().center.x << "]";
        out << "\n";
        const auto& children = o->transform().children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(&(*it)->gameObject());
    }
    return out.str();
}

// gtest makes a new fixture object for each test, so the shared city lives in static members and
// is built once before the suite's first test.
class CityTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        runtime_ = new Runtime();
        scene_ = &runtime_->CreateScene("City");
        info_ = testing::BuildCity(*scene_, 42);
    }
    static void TearDownTestSuite() {
        // The info is static and would otherwise outlive the runtime, so it is released first.
        info_.reset();
        delete runtime_;
        runtime_ = nullptr;
    }
    PhysicsWorld& physics() { return scene_->Service<PhysicsWorld>(); }

    // The ground a character's probe finds below `at`: the hit, or a failure naming the point.
    ::testing::AssertionResult GroundBelow(const Vec3& at, const char* what) {
        RaycastHit hit;
        // The height of `at` is ignored: the ray starts at y 3 and reaches down to y -1, so a
        // surface above 3 m is not seen.
        const Vec3 from{at.x, 3.0f, at.z};
        if (!physics().Raycast(from, Vec3::Down(), &hit, 4.0f, kGroundProbeMask))
            return ::testing::AssertionFailure() << what << ": no ground under " << at.x << ", " << at.z;
        // Accepts road level at 0, a raised pavement at about 0.15 and a little more, but not a
        // roof or a wall top above 0.45. A normal with y of at least 0.99 allows a slope of about
        // 8 degrees.
        if (hit.point.y < -0.01f || hit.point.y > 0.45f || hit.normal.y < 0.99f)
            return ::testing::AssertionFailure()
                   << what << ": ground at " << at.x << ", " << at.z << " is "
                   << (hit.object ? hit.object->name() : "?") << " at y " << hit.point.y;
        return ::testing::AssertionSuccess();
    }

    static Runtime* runtime_;
    static Scene* scene_;
    static std::shared_ptr<CityInfo> info_;
};
Runtime* CityTest::runtime_ = nullptr;
Scene* CityTest::scene_ = nullptr;
std::shared_ptr<CityInfo> CityTest::info_;

TEST(CityGenerator, SameSeedSameCityOtherSeedOtherCity) {
    Runtime a, b, c;
    Scene& sa = a.CreateScene("A");
    Scene& sb = b.CreateScene("B");
    Scene& sc = c.CreateScene("C");
    testing::BuildCity(sa, 7);
    testing::BuildCity(sb, 7);
    testing::BuildCity(sc, 8);
    const std::string da = Describe(sa), db = Describe(sb), dc = Describe(sc);
    // Guards the comparison below, since two almost empty scenes would also match.
    EXPECT_GT(sa.objectCount(), 500u);
    EXPECT_EQ(da, db);
    EXPECT_NE(da, dc);
}

TEST(CityGenerator, SeedFromTheScenesRandomStreamFollowsTheRuntimeSeed) {
    // The lambda returns a value, so it can use EXPECT but not ASSERT, which returns from a void
    // function.
    auto build = [](uint64_t runtimeSeed) {
        Runtime rt(runtimeSeed);
        Scene& scene = rt.CreateScene("S");
        auto info = std::make_shared<CityInfo>();
        SceneBuild plan;
        // No seed is passed here, so the generator has to choose one itself; info->seed reports
        // which one it used.
        AddCitySlices(plan, info);
        for (const auto& slice : plan.slices()) slice.run(scene);
        EXPECT_TRUE(info->complete);
        return info->seed;
    };
    EXPECT_EQ(build(3), build(3));
    EXPECT_NE(build(3), build(4));
}

TEST(CityGenerator, BuildsInSeveralSlicesAndFillsTheInfo) {
    Runtime rt;
    Scene& scene = rt.CreateScene("S");
    auto info = std::make_shared<CityInfo>();
    SceneBuild build;
    AddCitySlices(build, info, 5);
    ASSERT_GE(build.slices().size(), 3u);
    // The first slice alone must deliver the layout, while `complete` stays false until the
    // remaining slices have run in order.
    build.slices()[0].run(scene);
    EXPECT_FALSE(info->complete);
    EXPECT_FALSE(info->layout->roads.empty());
    for (size_t i = 1; i < build.slices().size(); ++i) build.slices()[i].run(scene);
    EXPECT_TRUE(info->complete);
    EXPECT_GE(info->layout->streets.width(), 600.0f);
    EXPECT_GE(info->layout->streets.depth(), 600.0f);
    EXPECT_GT(info->renderers, 0);
    // Holds because the scene was empty before the build and nothing else has been added to it.
    EXPECT_EQ(info->objects, int(scene.objectCount()));
}

// Uses EXPECT throughout, so one run reports every point without ground instead of stopping at the
// first.
TEST_F(CityTest, GroundUnderThePlayersFirstStepsAndAlongTheStreets) {
    EXPECT_TRUE(GroundBelow(info_->layout->playerStart, "player start"));
    EXPECT_TRUE(GroundBelow(info_->layout->parkedCarSpot, "parked car"));
    EXPECT_TRUE(GroundBelow(info_->layout->motorbikeSpot, "motorbike"));
    // Every lane of every road, at both ends (the crossings) and in the middle.
    for (const RoadPlan& r : info_->layout->roads)
        for (int lane = 0; lane < r.lanesEachWay; ++lane)
            for (float t : {0.02f, 0.5f, 0.98f}) {
                EXPECT_TRUE(GroundBelow(LaneCentre(r, true, lane, t), "lane"));
                EXPECT_TRUE(GroundBelow(LaneCentre(r, false, lane, t), "lane"));
            }
    for (const JunctionPlan& j : info_->layout->junctions) EXPECT_TRUE(GroundBelow(j.centre, "junction"));
    // Pavements beside each road and the park's paths.
    for (const BlockPlan& b : info_->layout->blocks) {
        const Vec3 c = b.pad.Centre();
        // Two metres inside the block's edge, which is on the pavement ring; the corner probe
        // below sits only 0.3 m in, to catch gaps where two kerbs meet.
        EXPECT_TRUE(GroundBelow({c.x, 0, b.pad.minZ + 2}, "pavement"));
        EXPECT_TRUE(GroundBelow({b.pad.maxX - 2, 0, c.z}, "pavement"));
        EXPECT_TRUE(GroundBelow({b.pad.minX + 0.3f, 0, b.pad.minZ + 0.3f}, "kerb corner"));
        for (const GroundRect& path : b.paths)
            EXPECT_TRUE(GroundBelow(path.Centre() + Vec3{7, 0, 0}, "park path"));
    }
    // The promenade along the water.
    EXPECT_TRUE(GroundBelow({info_->layout->quayX + 3, 0, 0}, "promenade"));
    EXPECT_TRUE(GroundBelow({0, 0, info_->layout->quayZ + 3}, "promenade"));
}

TEST_F(CityTest, KerbsAreSteps) {
    // From the road onto a pavement is one kerb height up.
    const BlockPlan& b = info_->layout->blocks[10];
    // The two rays go down half a metre on either side of the block's minX edge, one over the road
    // and one over the pavement. They are asserted because the heights are read from the hits
    // afterwards.
    RaycastHit road, pavement;
    ASSERT_TRUE(physics().Raycast({b.pad.minX - 0.5f, 3, b.pad.Centre().z}, Vec3::Down(), &road, 4,
                                  kGroundProbeMask));
    ASSERT_TRUE(physics().Raycast({b.pad.minX + 0.5f, 3, b.pad.Centre().z}, Vec3::Down(), &pavement, 4,
                                  kGroundProbeMask));
    EXPECT_NEAR(road.point.y, 0.0f, 5e-3f); // the physics margin leaves a few millimetres
    // Comparing the two hits with each other cancels an offset that both share, leaving the 0.15 m
    // kerb.
    EXPECT_NEAR(pavement.point.y - road.point.y, 0.15f, 5e-3f);
}

TEST_F(CityTest, AWalkerStepsUpTheKerbFromTheCarToTheStart) {
    // From beside the parked car's spot, across the kerb, onto the plaza where the player starts.
    SceneObject& walker = scene_->CreateObject("Walker");
    walker.SetLayer(layers::Player);
    const Vec3 from = info_->layout->parkedCarSpot + Vec3{2.5f, 0.05f, 0};
    walker.transform().SetPosition(from);
    auto& mover = walker.AddComponent<CharacterMover>();
    mover.height = 1.8f;
    mover.radius = 0.3f;
    // Half the height, which puts the capsule's feet at the object's origin, so the final y can be
    // compared directly with the player's start.
    mover.centre = {0, 0.9f, 0};
    const Vec3 to{from.x, 0, info_->layout->playerStart.z};
    // Each move goes 5 cm towards -Z and 5 cm down; the downward part keeps the walker on the
    // ground. The limit of 200 moves covers at most 10 m, so a walker blocked by the kerb ends the
    // loop and fails the check below.
    for (int i = 0; i < 200 && walker.transform().position().z > to.z; ++i) mover.Move({0, -0.05f, -0.05f});
    // Moves straight down to let the walker settle before its height and grounding are read.
    for (int i = 0; i < 10; ++i) mover.Move({0, -0.05f, 0});
    const Vec3 end = walker.transform().position();
    EXPECT_LE(end.z, to.z + 0.05f) << "stopped at the kerb";
    EXPECT_NEAR(end.y, info_->layout->playerStart.y, 0.05f);
    EXPECT_TRUE(mover.isGrounded());
    // The city is shared by the suite, so a walker left behind could get in the way of other
    // tests. No ASSERT is used above, so this line is reached even when a check fails.
    scene_->Destroy(walker);
}

TEST_F(CityTest, NoBuildingStandsOnARoadOrAPavement) {
    int buildings = 0;
    for (BoxCollider* c : scene_->FindObjectsOfType<BoxCollider>()) {
        SceneObject& o = c->gameObject();
        // Matches names that begin with "Building"; rfind from position 0 can only match at the
        // start.
        if (o.name().rfind("Building", 0) != 0) continue;
        ++buildings;
        // Adds the collider's centre to the position without rotation or scale, so this is right
        // only for buildings that have neither.
        const Vec3 centre = o.transform().position() + c->center(), half = c->size() * 0.5f;
        const GroundRect box{centre.x - half.x, centre.z - half.z, centre.x + half.x, centre.z + half.z};
        for (const RoadPlan& r : info_->layout->roads)
            ASSERT_FALSE(box.Overlaps(r.area)) << o.name() << " on a road";
        for (const JunctionPlan& j : info_->layout->junctions)
            ASSERT_FALSE(box.Overlaps(j.area)) << o.name() << " on a junction";
        // Two opposite corners are enough to place an axis-aligned box inside a block's inner
        // area. They are pulled in by 1 cm so that a wall exactly on the boundary still counts as
        // inside.
        bool insideAPavementRing = false;
        for (const BlockPlan& b : info_->layout->blocks)
            if (b.inner.Contains(box.minX + 0.01f, box.minZ + 0.01f) &&
                b.inner.Contains(box.maxX - 0.01f, box.maxZ - 0.01f))
                insideAPavementRing = true;
        EXPECT_TRUE(insideAPavementRing) << o.name() << " reaches over a pavement";
        EXPECT_GE(c->size().y, 6.0f);
    }
    // Without this count, renaming the building objects would leave the loop with nothing to check
    // and the test would still pass.
    EXPECT_GT(buildings, 300);
}

TEST_F(CityTest, TheStartFacesAFreeKerbSpotWithNothingInTheWay) {
    const Vec3 eye = info_->layout->playerStart + Vec3{0, 1.0f, 0};
    const Vec3 car = info_->layout->parkedCarSpot + Vec3{0, 1.0f, 0};
    // The spheres are kept clear of the ground, which would otherwise count as an obstacle: this
    // one spans 0.5 to 1.5 m above the start, and the car's spans 0.1 to 1.9 m above its spot.
    EXPECT_FALSE(physics().CheckSphere(eye, 0.5f, LayerMask({layers::Default})));
    EXPECT_FALSE(physics().CheckSphere(car, 0.9f, LayerMask({layers::Default})));
    EXPECT_FALSE(physics().CheckSphere(info_->layout->motorbikeSpot + Vec3{0, 0.8f, 0}, 0.6f,
                                       LayerMask({layers::Default})));
    EXPECT_FALSE(physics().Linecast(eye, car, nullptr, LayerMask({layers::Default})));
    // Facing the car: the start yaw points at it.
    const Vec3 facing = Quat::Euler(0, info_->layout->playerStartYaw, 0) * Vec3::Forward();
    const Vec3 toCar = (car - eye).Normalized();
    // Both directions are level, so only the yaw counts; a dot product of 0.95 allows about 18
    // degrees of error.
    EXPECT_GT(Vec3::Dot(facing, Vec3{toCar.x, 0, toCar.z}.Normalized()), 0.95f);
    EXPECT_LT(Vec3::Distance(eye, car), 12.0f);
    // The car's spot is on a road, the player on the market plaza block.
    bool onRoad = false;
    for (const RoadPlan& r : info_->layout->roads)
        onRoad |= r.area.Contains(info_->layout->parkedCarSpot.x, info_->layout->parkedCarSpot.z);
    EXPECT_TRUE(onRoad);
    bool onPlaza = false;
    for (const BlockPlan& b : info_->layout->blocks)
        onPlaza |= b.district == District::MarketPlaza &&
                   b.inner.Contains(info_->layout->playerStart.x, info_->layout->playerStart.z);
    EXPECT_TRUE(onPlaza);
}

TEST_F(CityTest, WaterOnTwoSidesIsTaggedOnItsLayerAndNotGroundForTheProbe) {
    const auto water = scene_->FindGameObjectsWithTag(tags::Water);
    ASSERT_GE(water.size(), 3u); // the west and south water, the park's pond
    bool west = false, south = false;
    for (SceneObject* w : water) {
        EXPECT_EQ(w->layer(), layers::Water);
        auto* trigger = w->GetComponent<BoxCollider>();
        ASSERT_NE(trigger, nullptr);
        EXPECT_TRUE(trigger->isTrigger());
        // The flags collect over all the water objects, as the pond lies on neither side and no
        // single object has to satisfy both.
        west |= w->transform().position().x < info_->layout->streets.minX;
        south |= w->transform().position().z < info_->layout->streets.minZ;
    }
    EXPECT_TRUE(west);
    EXPECT_TRUE(south);
    // Out on the water the probe passes the water volume and finds nothing within reach.
    RaycastHit hit;
    // Triggers are included in this query, so it is the mask, which leaves out the water layer,
    // that has to keep the water volume from being hit.
    EXPECT_FALSE(physics().Raycast({info_->layout->quayX - 50, 3, 0}, Vec3::Down(), &hit, 4, kGroundProbeMask,
                                   QueryTriggers::Collide));
}

TEST_F(CityTest, LanesRunOnTheRightOfTheCentreLineWithinTheRoad) {
    for (const RoadPlan& r : info_->layout->roads) {
        EXPECT_FLOAT_EQ(r.width, r.avenue ? 14.0f : 9.0f);
        EXPECT_EQ(r.lanesEachWay, r.avenue ? 2 : 1);
        const Vec3 dir = (r.end - r.start).Normalized();
        for (int lane = 0; lane < r.lanesEachWay; ++lane) {
            const Vec3 p = LaneCentre(r, true, lane, 0.5f);
            EXPECT_TRUE(r.area.Contains(p.x, p.z));
            // Right of the direction of travel in a Y-up, +Z-forward world.
            const Vec3 offset = p - (r.start + r.end) * 0.5f;
            // For a road along +Z, Up cross dir is +X, the right-hand side. Lane 0 lies half a
            // lane width from the centre line and lane 1 one and a half.
            EXPECT_NEAR(Vec3::Dot(offset, Vec3::Cross(Vec3::Up(), dir)), r.laneWidth * (float(lane) + 0.5f),
                        1e-3f);
            const Vec3 back = LaneCentre(r, false, lane, 0.5f);
            // The opposite lane mirrors this one across the centre line, so the gap is twice the
            // offset: one lane width for lane 0, three for lane 1.
            EXPECT_NEAR(Vec3::Distance(back, p), r.laneWidth * (2.0f * float(lane) + 1.0f), 1e-3f);
        }
    }
}

TEST_F(CityTest, GeometryIsMergedIntoFewValidMeshes) {
    int renderers = 0, subMeshes = 0;
    for (MeshRenderer* r : scene_->FindObjectsOfType<MeshRenderer>()) {
        ASSERT_TRUE(r->mesh);
        EXPECT_TRUE(r->mesh->IsValid()) << r->gameObject().name();
        // Materials pair with sub-meshes by index, so the two counts must match.
        EXPECT_EQ(r->sharedMaterials.size(), size_t(r->mesh->subMeshCount()));
        ++renderers;
        subMeshes += r->mesh->subMeshCount();
    }
    EXPECT_EQ(renderers, info_->renderers);
    EXPECT_LT(subMeshes, 500);
}

TEST(CityGenerator, SmallerGridsKeepTheirDistrictsAndStart) {
    for (int blocks : {3, 5, 12}) {
        CityParams params;
        // The number of blocks along one side: 3 gives 9 blocks and 12 gives 144.
        params.blocks = blocks;
        Runtime rt;
        Scene& scene = rt.CreateScene("S");
        auto info = testing::BuildCity(scene, 9, params);
        ASSERT_TRUE(info->complete) << blocks;
        EXPECT_EQ(info->layout->blocks.size(), size_t(blocks * blocks));
        RaycastHit hit;
        EXPECT_TRUE(scene.Service<PhysicsWorld>().Raycast(info->layout->playerStart + Vec3{0, 2, 0},
                                                          Vec3::Down(), &hit, 4, kGroundProbeMask))
            << blocks;
    }
}

} // namespace
} // namespace nagar

namespace nagar {
namespace {

TEST(CityScene, LoadsByNameWithItsSunSkyFogAndOverviewCamera) {
    Runtime rt;
    // Registration has to come first, because the scene is then looked up and started by its name.
    RegisterCity(rt);
    const SceneDefinition* def = rt.scenes().Find("City");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->buildIndex, -1);
    ASSERT_TRUE(rt.StartScene("City"));
    Scene& scene = *rt.activeScene();
    Camera* camera = Camera::main(scene);
    ASSERT_NE(camera, nullptr);
    EXPECT_GT(camera->transform().position().y, 100.0f);
    Light* sun = RenderWorld::Of(scene).Sun();
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->type, LightType::Directional);
    EXPECT_EQ(sun->shadows, LightShadows::Soft);
    EXPECT_TRUE(RenderWorld::Of(scene).settings.fog);
    EXPECT_FALSE(scene.FindGameObjectsWithTag(tags::Water).empty());
    rt.Step(1.0f / 60.0f); // one running frame with the city in it
}

TEST(CityScene, NightLightsTheWindowsAndLampsAndDayPutsThemOut) {
    Runtime rt;
    Scene& scene = rt.CreateScene("S");
    auto info = testing::BuildCity(scene, 3);
    // Taken once, before switching, so the same materials are checked in both states. The list
    // must not be empty, or both loops would pass without checking anything.
    const auto lit = info->palette.NightLit();
    ASSERT_FALSE(lit.empty());
    SetCityNight(*info, true);
    for (const auto& m : lit) EXPECT_GT(m->emissionColor.x, 0.5f) << m->name;
    // Switching back after night shows that day undoes the glow, not just that a new city starts
    // dark.
    SetCityNight(*info, false);
    for (const auto& m : lit) EXPECT_LT(m->emissionColor.x, 0.1f) << m->name;
}

} // namespace
} // namespace nagar
