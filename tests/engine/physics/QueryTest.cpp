#include "PhysicsFixture.h"

namespace nagar::test {
namespace {

using QueryTest = WorldFixture;

TEST_F(QueryTest, RaycastReportsNearestHitWithFullRecord) {
    Ground();
    SceneObject& car = scene->CreateObject("Car");
    car.transform().SetPosition({0, 1, 5});
    car.AddComponent<RigidBody>().SetKinematic(true);
    SceneObject& door = car.AddChild("Door");
    door.AddComponent<BoxCollider>().SetSize({2, 2, 0.2f});
    RaycastHit hit;
    ASSERT_TRUE(world.Raycast({0, 1, 0}, {0, 0, 1}, &hit));
    EXPECT_NEAR(hit.distance, 4.9f, 1e-3f);
    EXPECT_NEAR(hit.point.z, 4.9f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
    EXPECT_EQ(hit.object, &door);
    EXPECT_EQ(hit.rootObject, &car);
    EXPECT_EQ(hit.body, car.GetComponent<RigidBody>());
    EXPECT_EQ(hit.collider, door.GetComponent<BoxCollider>());
    EXPECT_FALSE(world.Raycast({0, 1, 0}, {0, 0, 1}, nullptr, 4.0f)); // too short
    ASSERT_TRUE(world.Raycast({0, 5, 0}, {0, -1, 0}, &hit));
    EXPECT_EQ(hit.object->name(), "Ground");
}

TEST_F(QueryTest, LayerMasksAndTriggersFilterHits) {
    struct Case {
        uint32_t mask;
        QueryTriggers triggers;
        const char* expected; // first hit's name, "" for none
    };
    SceneObject& volume = Box("Volume", {0, 0, 2}, {1, 1, 1}, 1, false);
    volume.GetComponent<BoxCollider>()->SetTrigger(true);
    SceneObject& hidden = Box("Hidden", {0, 0, 4}, {1, 1, 1}, 1, false);
    hidden.SetLayer(kIgnoreRaycastLayer);
    SceneObject& wall = Box("Wall", {0, 0, 6}, {1, 1, 1}, 1, false);
    wall.SetLayer(8);
    const Case cases[] = {
        {kDefaultRaycastLayers, QueryTriggers::Ignore, "Wall"},
        {kDefaultRaycastLayers, QueryTriggers::Collide, "Volume"},
        {kAllLayers, QueryTriggers::Ignore, "Hidden"},
        {1u << 8, QueryTriggers::Collide, "Wall"},
        {1u << 0, QueryTriggers::Ignore, ""},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        bool found = world.Raycast({0, 0, 0}, {0, 0, 1}, &hit, 100, c.mask, c.triggers);
        EXPECT_EQ(found ? hit.object->name() : std::string(), c.expected) << c.mask;
    }
    auto all = world.RaycastAll({0, 0, 0}, {0, 0, 1}, 100, kAllLayers, QueryTriggers::Collide);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].object->name(), "Volume");
    EXPECT_EQ(all[1].object->name(), "Hidden");
    EXPECT_EQ(all[2].object->name(), "Wall");
}

TEST_F(QueryTest, RayStartingInsideAColliderDoesNotReportIt) {
    Box("Around", {0, 0, 0}, {4, 4, 4}, 1, false);
    Box("Ahead", {0, 0, 6}, {1, 1, 1}, 1, false);
    SceneObject& ball = scene->CreateObject("Ball");
    ball.transform().SetPosition({0, 0, 0});
    ball.AddComponent<SphereCollider>().SetRadius(0.5f);
    RaycastHit hit;
    ASSERT_TRUE(world.Raycast({0, 0, 0}, {0, 0, 1}, &hit));
    EXPECT_EQ(hit.object->name(), "Ahead");
    EXPECT_EQ(world.RaycastAll({0, 0, 0}, {0, 0, 1}).size(), 1u);
    // From outside it is hit.
    ASSERT_TRUE(world.Raycast({0, 0, -5}, {0, 0, 1}, &hit));
    EXPECT_EQ(hit.object->name(), "Around");
    // Capsules: inside the cylinder part is inside; beside it is not.
    SceneObject& pill = scene->CreateObject("Pill");
    pill.transform().SetPosition({20, 0, 0});
    auto& cap = pill.AddComponent<CapsuleCollider>();
    cap.SetRadius(0.5f);
    cap.SetHeight(3);
    EXPECT_TRUE(cap.ContainsPoint({20.2f, 1.0f, 0}));
    EXPECT_FALSE(cap.ContainsPoint({20.2f, 1.0f, -2}));
    EXPECT_FALSE(world.Raycast({20, 1, 0}, {0, 0, 1}, nullptr, 10));
    ASSERT_TRUE(world.Raycast({20, 1, -2}, {0, 0, 1}, &hit, 10));
    EXPECT_NEAR(hit.distance, 1.5f, 0.01f);
}

TEST_F(QueryTest, LinecastAndSphereCast) {
    Box("Wall", {0, 0, 5}, {4, 4, 1}, 1, false);
    RaycastHit hit;
    EXPECT_TRUE(world.Linecast({0, 0, 0}, {0, 0, 10}, &hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    EXPECT_FALSE(world.Linecast({0, 0, 0}, {0, 0, 4}));
    // A ray beside the wall misses; a fat sphere catches its edge.
    EXPECT_FALSE(world.Raycast({2.3f, 0, 0}, {0, 0, 1}));
    ASSERT_TRUE(world.SphereCast({2.3f, 0, 0}, 0.5f, {0, 0, 1}, &hit, 20));
    EXPECT_EQ(hit.object->name(), "Wall");
    EXPECT_GT(hit.distance, 3.9f);
    EXPECT_LT(hit.distance, 4.6f);
    // Started overlapping: not reported.
    EXPECT_FALSE(world.SphereCast({0, 0, 4.6f}, 0.5f, {0, 0, 1}, &hit, 20));
}

TEST_F(QueryTest, OverlapSphereInCreationOrderWithMasks) {
    SceneObject& c = Box("C", {0.5f, 0, 0}, {0.5f, 0.5f, 0.5f});
    SceneObject& a = Box("A", {-0.5f, 0, 0}, {0.5f, 0.5f, 0.5f}, 1, false);
    SceneObject& t = Box("T", {0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, 1, false);
    t.GetComponent<BoxCollider>()->SetTrigger(true);
    a.SetLayer(9);
    Box("Far", {10, 0, 0}, {0.5f, 0.5f, 0.5f}, 1, false);
    c.GetComponent<RigidBody>()->SetKinematic(true);
    auto names = [](const std::vector<Collider*>& v) {
        std::vector<std::string> out;
        for (Collider* x : v) out.push_back(x->gameObject().name());
        return out;
    };
    EXPECT_EQ(names(world.OverlapSphere({0, 0, 0}, 1)), (std::vector<std::string>{"C", "A"}));
    EXPECT_EQ(names(world.OverlapSphere({0, 0, 0}, 1, kAllLayers, QueryTriggers::Collide)),
              (std::vector<std::string>{"C", "A", "T"}));
    EXPECT_EQ(names(world.OverlapSphere({0, 0, 0}, 1, ~(1u << 9))), (std::vector<std::string>{"C"}));
    EXPECT_TRUE(world.CheckSphere({0, 0, 0}, 1));
    EXPECT_FALSE(world.CheckSphere({5, 0, 0}, 1));
}

TEST_F(QueryTest, CollidersAddedOrChangedAreQueryableAtOnce) {
    SceneObject& o = Box("New", {0, 0, 5}, {1, 1, 1}, 1, false);
    EXPECT_TRUE(world.Raycast({0, 0, 0}, {0, 0, 1}));
    o.GetComponent<BoxCollider>()->enabled = false;
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, 1}));
    o.GetComponent<BoxCollider>()->enabled = true;
    o.GetComponent<BoxCollider>()->SetCenter({0, 5, 0});
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, 1}));
    EXPECT_TRUE(world.Raycast({0, 5, 0}, {0, 0, 1}));
}

// The closest hit is the nearest surface, not the object whose bounds the ray enters first: a
// ball's box starts well before its surface on a ray past its side, and may hold no hit at all.
TEST_F(QueryTest, RaycastFindsTheNearestSurfaceWhateverTheBoundsSay) {
    SceneObject& ball = scene->CreateObject("Ball");
    ball.transform().SetPosition({1.95f, 0, 3});
    ball.AddComponent<SphereCollider>().SetRadius(2); // box from z = 1, surface on the ray at z = 2.56
    Box("Post", {0, 0, 2.5f}, {0.2f, 0.2f, 0.2f}, 1, false);
    Box("Wall", {0, 0, 9}, {4, 4, 1}, 1, false);
    RaycastHit hit;
    ASSERT_TRUE(world.Raycast({0, 0, 0}, {0, 0, 1}, &hit));
    EXPECT_EQ(hit.object->name(), "Post");
    EXPECT_NEAR(hit.distance, 2.4f, 0.01f);
    // Above the post the ray passes through the ball's box but misses the ball.
    ASSERT_TRUE(world.Raycast({0, 0.5f, 0}, {0, 0, 1}, &hit));
    EXPECT_EQ(hit.object->name(), "Wall");
    EXPECT_NEAR(hit.distance, 8.5f, 1e-3f);
}

// Static colliders are placed again only when their transform moves; every way of moving one
// must be seen by the next physics step, including a move that follows a reading of its pose
// (a renderer or a game component looking at it) and a move of its parent.
TEST_F(QueryTest, StaticCollidersMovedAnyWayAreFoundWhereTheyAreAfterTheNextStep) {
    struct Case {
        const char* what;
        bool viaParent;
        bool readBetween;
    };
    for (const Case& c :
         {Case{"moved", false, false}, Case{"moved, read, moved again", false, true},
          Case{"parent moved", true, false}, Case{"parent moved after a reading", true, true}}) {
        SCOPED_TRACE(c.what);
        SceneObject& holder = scene->CreateObject("Holder");
        SceneObject& post = holder.AddChild("Post");
        post.AddComponent<BoxCollider>().SetSize({1, 1, 1});
        Transform& moved = c.viaParent ? holder.transform() : post.transform();
        Simulate(0.02f);
        for (float x : {10.0f, 20.0f}) {
            moved.SetPosition({x - 3, 0, 0});
            if (c.readBetween) (void)post.transform().position();
            moved.SetPosition({x, 0, 0});
            Simulate(0.02f);
            RaycastHit hit;
            EXPECT_TRUE(world.Raycast({x, 5, 0}, {0, -1, 0}, &hit)) << "at " << x;
            EXPECT_FALSE(world.Raycast({x - 3, 5, 0}, {0, -1, 0}, &hit)) << "not where it passed";
        }
        scene->Destroy(holder);
        Simulate(0.02f);
    }
}

TEST_F(QueryTest, MeshColliderStaticAndConvex) {
    auto mesh = std::make_shared<PhysicsMesh>();
    mesh->vertices = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    mesh->indices = {0, 2, 1, 0, 3, 2};
    SceneObject& floor = scene->CreateObject("Floor");
    floor.AddComponent<MeshCollider>().SetMesh(mesh);
    RaycastHit hit;
    ASSERT_TRUE(world.Raycast({1, 3, 1}, {0, -1, 0}, &hit));
    EXPECT_NEAR(hit.distance, 3.0f, 1e-3f);
    // On a moving body the same mesh is its hull, and it rests on the floor.
    auto rock = std::make_shared<PhysicsMesh>();
    rock->vertices = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, 0.5f}, {-0.5f, -0.5f, 0.5f},
                      {-0.5f, 0.5f, -0.5f},  {0.5f, 0.5f, -0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f}};
    rock->indices = {0, 1, 2};
    SceneObject& r = scene->CreateObject("Rock");
    r.transform().SetPosition({0, 2, 0});
    r.AddComponent<MeshCollider>().SetMesh(rock);
    r.AddComponent<RigidBody>();
    Simulate(2.0f);
    EXPECT_NEAR(r.transform().position().y, 0.5f, 0.05f);
    // Bad indices are left out with a warning, not a crash.
    auto bad = std::make_shared<PhysicsMesh>();
    bad->vertices = {{0, 0, 0}};
    bad->indices = {0, 5, 9};
    scene->CreateObject("Bad").AddComponent<MeshCollider>().SetMesh(bad);
    Simulate(0.1f);
}

struct ProbeCase {
    Vec3 size;    // of the ground box, whose top is at 0
    float height; // where the ray starts above it
};

TEST_F(QueryTest, ARayDownOntoAVastFlatBoxFindsItsTopExactlyFromAnyHeight) {
    // The city's ground is one box kilometres wide and two metres deep; probes from a lying
    // body's hips start a few centimetres above it.
    const ProbeCase cases[] = {
        {{2000, 2, 2000}, 500},  {{2000, 2, 2000}, 2},     {{2000, 2, 2000}, 0.5f}, {{2000, 2, 2000}, 0.34f},
        {{2000, 2, 2000}, 0.1f}, {{2000, 2, 2000}, 0.02f}, {{40, 1, 40}, 0.1f},     {{4000, 0.2f, 30}, 0.05f},
    };
    for (const ProbeCase& c : cases) {
        Runtime rt;
        Scene& s = rt.CreateScene("Probe");
        SceneObject& ground = s.CreateObject("Ground");
        ground.transform().SetPosition({0, -c.size.y * 0.5f, 0});
        ground.AddComponent<BoxCollider>().SetSize(c.size);
        for (float x : {0.0f, 3.7f, c.size.x * 0.45f}) {
            RaycastHit hit;
            ASSERT_TRUE(s.Service<PhysicsWorld>().Raycast({x, c.height, 1.3f}, Vec3::Down(), &hit, 1000.0f))
                << c.size.x << " m box, from " << c.height << " m at x " << x;
            EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f)
                << c.size.x << " m box, from " << c.height << " m at x " << x;
            EXPECT_NEAR(hit.distance, c.height, 1e-3f)
                << c.size.x << " m box, from " << c.height << " m at x " << x;
        }
    }
}

} // namespace
} // namespace nagar::test
