// The world scene end to end: the city builds, the player stands on it, walks, runs and jumps
// under scripted input, and the follow camera keeps behind.
#include "content/Content.h"
#include "content/world/World.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/CharacterMover.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Runtime.h"
#include "game/cameras/SmoothFollowClip.h"
#include "game/core/Controls.h"
#include "game/core/Tags.h"
#include "game/npc/KillOnTrigger.h"
#include "game/npc/RiduvoNPC.h"
#include "game/player/HandIK.h"
#include "game/player/PlayerControl.h"
#include "game/vehicles/BikeControl.h"
#include "game/vehicles/CarControl.h"
#include "game/vehicles/RidingCar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace nagar {
namespace {

struct WorldScene : ::testing::Test {
    Runtime rt{7};
    Input& input = rt.AddService<Input>(&rt, GameControls());
    ScriptedInput& script = input.AddDevice<ScriptedInput>(input);
    PlayerControl* player = nullptr;

    void SetUp() override {
        RegisterContent(rt);
        ASSERT_TRUE(rt.StartScene("World"));
        SceneObject* p = rt.activeScene()->FindWithTag(tags::Player);
        ASSERT_NE(p, nullptr);
        player = p->GetComponent<PlayerControl>();
        ASSERT_NE(player, nullptr);
    }
    void Seconds(float s) {
        for (int i = 0; i < int(s * 60.0f + 0.5f); ++i) rt.Step(1.0f / 60.0f);
    }
};

TEST_F(WorldScene, ThePlayerStartsStandingOnTheCityAndWalksRunsAndJumps) {
    Seconds(1.0f);
    EXPECT_TRUE(player->controlable);
    EXPECT_FALSE(player->loseControl) << "the ground probe finds the plaza";
    EXPECT_NEAR(player->currentHeight, 0.95f, 0.1f);
    const Vec3 start = player->transform().position();

    script.Axis("Vertical", 1.0f);
    Seconds(2.0f);
    const float walked = Vec3::Distance(player->transform().position(), start);
    EXPECT_GT(walked, 3.0f);
    EXPECT_FALSE(player->loseControl);

    script.Hold("LeftShift");
    const Vec3 before = player->transform().position();
    Seconds(0.5f);
    EXPECT_TRUE(player->isRunning);
    EXPECT_GT(Vec3::Distance(player->transform().position(), before), 2.0f) << "runs faster than it walks";
    script.Release("LeftShift");

    script.Press("Jump");
    bool airborne = false;
    for (int i = 0; i < 30; ++i) {
        rt.Step(1.0f / 60.0f);
        airborne = airborne || player->isJumping;
    }
    EXPECT_TRUE(airborne);
    Seconds(1.5f);
    EXPECT_FALSE(player->isJumping) << "lands again";
    EXPECT_FALSE(player->loseControl);
}

TEST_F(WorldScene, TheFollowCameraStaysBehindAndAboveThePlayer) {
    script.Axis("Vertical", 1.0f);
    Seconds(3.0f);
    Camera* main = Camera::main(*rt.activeScene());
    ASSERT_NE(main, nullptr);
    auto* follow = main->transform().root().gameObject().GetComponent<SmoothFollowClip>();
    ASSERT_NE(follow, nullptr);
    const Vec3 cam = main->transform().position();
    const Vec3 body = player->transform().position();
    EXPECT_LT(Vec3::Dot(cam - body, player->transform().forward()), 0.0f) << "behind";
    EXPECT_GT(cam.y, body.y + 1.0f) << "above";
    EXPECT_LT(Vec3::Distance(cam, body), 8.0f);
}

// The park's burning barrel: standing at it facing north, the player holds a hand out to it.
TEST_F(WorldScene, ThePlayerWarmsAHandAtTheParksFire) {
    SceneObject* fire = rt.activeScene()->FindWithTag(tags::Fire);
    ASSERT_NE(fire, nullptr) << "a fire in the park";
    const Vec3 flames = fire->transform().position();
    const Vec3 beside = Vec3{flames.x - 0.25f, player->transform().position().y, flames.z - 0.62f};
    player->transform().SetPositionAndRotation(beside, Quat::Identity());
    player->slideX = 0;
    player->moveDiraction = {};
    Seconds(2.0f);
    auto* hand = player->GetComponent<HandIK>();
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->target.Get(), &fire->transform());
    EXPECT_LT(hand->leftHitDist, HandIK::kReach);
    EXPECT_FLOAT_EQ(hand->leftHandWeight, HandIK::kMaxWeight);
    EXPECT_FALSE(player->loseControl) << "stands on the lawn beside the barrel";
}

// The striped patch on the plaza knocks down whoever comes onto it, the player and a
// pedestrian alike, and hurts neither.
TEST_F(WorldScene, ThePlazasFallPatchKnocksDownThePlayerAndPedestrians) {
    Scene& scene = *rt.activeScene();
    SceneObject* patch = scene.Find("FallPatch");
    ASSERT_NE(patch, nullptr);
    auto* volume = patch->GetComponent<KillOnTrigger>();
    ASSERT_NE(volume, nullptr);
    EXPECT_FALSE(volume->onlyNpc);
    Seconds(0.5f);
    ASSERT_FALSE(player->loseControl);
    const Vec3 at = patch->transform().position();
    SceneObject* walker = scene.Spawn("Pedestrian", at + Vec3{0.6f, 0, 0.6f}, Quat::Identity());
    ASSERT_NE(walker, nullptr);
    RiduvoNPC* pedestrian = walker->GetComponent<RiduvoNPC>();
    player->transform().SetPosition(at + Vec3{-0.6f, 0, -0.6f});
    Seconds(0.2f);
    EXPECT_TRUE(player->loseControl);
    EXPECT_EQ(volume->player.Get(), player);
    EXPECT_TRUE(pedestrian->loseControl);
    EXPECT_EQ(player->playerHealth, 100);
    EXPECT_EQ(pedestrian->health, 100);
}

// Beside the start a bike of each kind stands at the kerb, each with a long straight run of
// empty street ahead of it.
TEST_F(WorldScene, ABikeOfEachKindStandsNearTheStartFacingAnEmptyStreet) {
    const Vec3 start = player->transform().position();
    Seconds(2.0f); // settle
    Scene& scene = *rt.activeScene();
    PhysicsWorld& physics = scene.Service<PhysicsWorld>();
    for (const char* kind : {"BikeStreet", "BikeScooter"}) {
        SCOPED_TRACE(kind);
        SceneObject* bike = scene.Find(kind);
        ASSERT_NE(bike, nullptr);
        BikeControl* control = bike->GetComponent<BikeControl>();
        ASSERT_NE(control, nullptr);
        EXPECT_LT(control->Tilt(), 20.0f) << "stands on its wheels";
        const Vec3 at = bike->transform().position();
        EXPECT_LT(Vec3::Distance(Vec3{at.x, 0, at.z}, Vec3{start.x, 0, start.z}), 10.0f);
        // The streets run along the grid: the bike faces along one.
        const Vec3 f = bike->transform().forward();
        const Vec3 ahead = std::fabs(f.x) > std::fabs(f.z) ? Vec3{f.x > 0 ? 1.0f : -1.0f, 0, 0}
                                                           : Vec3{0, 0, f.z > 0 ? 1.0f : -1.0f};
        EXPECT_GT(Vec3::Dot(f, ahead), 0.98f);
        // Nothing at handlebar height for 250 m, and road as low as under the bike all the way.
        RaycastHit hit;
        ASSERT_TRUE(physics.Raycast(at + Vec3{0, 1, 0}, Vec3::Down(), &hit, 3.0f));
        const float road = hit.point.y;
        const Vec3 eye = Vec3{at.x, road + 0.9f, at.z} + ahead * 1.5f;
        EXPECT_FALSE(physics.Raycast(eye, ahead, &hit, 250.0f)) << "blocked " << hit.distance << " m ahead";
        for (float d = 5.0f; d <= 250.0f; d += 5.0f) {
            ASSERT_TRUE(physics.Raycast(eye + ahead * d, Vec3::Down(), &hit, 3.0f)) << d;
            EXPECT_LT(hit.point.y, road + 0.05f) << "no kerb in the way at " << d << " m";
        }
    }
}

// By the start the player's three cars stand at kerbs, upright, each facing a long straight of
// open road: nothing at bonnet height for 250 m ahead of its front, none of them in another's
// way out, and road as low as under the car all the way.
TEST_F(WorldScene, ThePlayersCarsStandNearTheStartEachFacingAnOpenRoad) {
    const Vec3 start = player->transform().position();
    Seconds(2.0f); // settle
    Scene& scene = *rt.activeScene();
    PhysicsWorld& physics = scene.Service<PhysicsWorld>();
    std::vector<std::string> kinds;
    for (RidingCar* car : scene.FindObjectsOfType<RidingCar>()) {
        SceneObject& root = car->gameObject();
        SCOPED_TRACE(root.name());
        kinds.push_back(root.name());
        const Vec3 at = root.transform().position();
        EXPECT_LT(Vec3::Distance(Vec3{at.x, 0, at.z}, Vec3{start.x, 0, start.z}), 60.0f);
        EXPECT_GT(root.transform().up().y, 0.98f) << "stands on its wheels";
        const Vec3 f = root.transform().forward();
        const Vec3 ahead = std::fabs(f.x) > std::fabs(f.z) ? Vec3{f.x > 0 ? 1.0f : -1.0f, 0, 0}
                                                           : Vec3{0, 0, f.z > 0 ? 1.0f : -1.0f};
        EXPECT_GT(Vec3::Dot(f, ahead), 0.98f) << "along the street";
        const Vec3 side{ahead.z, 0, -ahead.x};
        // The road is the lowest thing under the car's middle (its own parts are above it).
        const std::vector<RaycastHit> below = physics.RaycastAll(at + Vec3{0, 3, 0}, Vec3::Down(), 5.0f);
        ASSERT_FALSE(below.empty());
        const float road = below.back().point.y;
        RaycastHit hit;
        // From just beyond the bumper, at bonnet height, across the car's width.
        for (float across : {-0.8f, 0.0f, 0.8f}) {
            const Vec3 eye = Vec3{at.x, road + 0.8f, at.z} + ahead * 2.6f + side * across;
            EXPECT_FALSE(physics.Raycast(eye, ahead, &hit, 250.0f))
                << "blocked " << hit.distance << " m ahead by " << hit.collider->gameObject().name() << " ("
                << across << " m across)";
        }
        const Vec3 eye = Vec3{at.x, road + 0.8f, at.z} + ahead * 2.6f;
        for (float d = 5.0f; d <= 250.0f; d += 5.0f) {
            ASSERT_TRUE(physics.Raycast(eye + ahead * d, Vec3::Down(), &hit, 3.0f)) << d;
            EXPECT_LT(hit.point.y, road + 0.05f) << "no kerb in the way at " << d << " m";
        }
    }
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<std::string>{"CarCompact", "CarPickup", "CarSedan"}));
}

// Nobody rides them: the parked bikes (on their stands, leaning) and the parked cars stay where
// they were left and on their wheels. A tyre that only cancels the slip it already has lets a
// steady side load (the stand's lean) walk a bike sideways a little every step.
TEST_F(WorldScene, ParkedBikesAndCarsStayPutAndUpright) {
    Seconds(2.0f); // settle on the springs
    Scene& scene = *rt.activeScene();
    struct Parked {
        std::string name;
        Transform* transform;
        Vec3 at;
        float tilt;
    };
    auto tiltOf = [](const Transform& t) { return Vec3::Angle(t.up(), Vec3::Up()); };
    std::vector<Parked> parked;
    for (BikeControl* b : scene.FindObjectsOfType<BikeControl>())
        parked.push_back(
            {b->gameObject().name(), &b->transform(), b->transform().position(), tiltOf(b->transform())});
    const size_t bikes = parked.size();
    for (CarControl* c : scene.FindObjectsOfType<CarControl>())
        parked.push_back(
            {c->gameObject().name(), &c->transform(), c->transform().position(), tiltOf(c->transform())});
    ASSERT_GE(bikes, 2u);
    ASSERT_GE(parked.size() - bikes, 3u);
    Seconds(10.0f);
    for (size_t i = 0; i < parked.size(); ++i) {
        const Parked& p = parked[i];
        SCOPED_TRACE(p.name + " at " + std::to_string(p.at.x) + ", " + std::to_string(p.at.z));
        const Vec3 now = p.transform->position();
        EXPECT_LT(Vec3::Distance(now, p.at), 0.03f) << "moved to " << now.x << ", " << now.y << ", " << now.z;
        const float tilt = tiltOf(*p.transform);
        EXPECT_LT(std::fabs(tilt - p.tilt), 1.0f) << "tilt " << p.tilt << " became " << tilt;
        EXPECT_LT(tilt, i < bikes ? 20.0f : 3.0f) << "stands on its wheels";
    }
}

// A player who walks into the parked street bike, and then into the sedan's flank, is stopped
// and moves neither (a walker used to push the bike through the car's side and lift the car).
TEST_F(WorldScene, WalkingIntoTheParkedBikeAndCarMovesNeither) {
    Seconds(2.0f); // settle on the springs
    Scene& scene = *rt.activeScene();
    BikeControl* bike = nullptr;
    for (BikeControl* b : scene.FindObjectsOfType<BikeControl>())
        if (!bike && b->gameObject().name() == "BikeStreet") bike = b;
    CarControl* car = nullptr;
    for (CarControl* c : scene.FindObjectsOfType<CarControl>())
        if (!car && c->gameObject().name() == "CarSedan") car = c;
    ASSERT_TRUE(bike && car);
    auto tiltOf = [](const Transform& t) { return Vec3::Angle(t.up(), Vec3::Up()); };
    const Vec3 bikeAt = bike->transform().position(), carAt = car->transform().position();
    const float bikeTilt = tiltOf(bike->transform()), carTilt = tiltOf(car->transform());
    // From the road side, backing into the bike (the camera faces north; the bike lies across
    // the way south).
    const Vec3 start = player->transform().position();
    player->transform().SetPosition(bikeAt + Vec3{0.2f, 0.2f, 3.0f});
    Seconds(0.5f);
    script.SetKey(Key::S, true);
    Seconds(3.0f);
    script.SetKey(Key::S, false);
    EXPECT_GT(player->transform().position().z, bikeAt.z) << "the bike stops the walker";
    EXPECT_LT(Vec3::Distance(bike->transform().position(), bikeAt), 0.1f);
    EXPECT_NEAR(tiltOf(bike->transform()), bikeTilt, 2.0f);
    // From the start, straight into the sedan's flank.
    player->transform().SetPosition(start);
    Seconds(0.5f);
    script.SetKey(Key::W, true);
    Seconds(4.0f);
    script.SetKey(Key::W, false);
    EXPECT_LT(Vec3::Distance(car->transform().position(), carAt), 0.05f);
    EXPECT_NEAR(tiltOf(car->transform()), carTilt, 1.0f);
    EXPECT_LT(Vec3::Distance(bike->transform().position(), bikeAt), 0.1f);
}

// Seated in each of the player's cars, the driver fits: the head under the roof, the elbows
// inside the cabin, the knees under the bonnet line and the feet down in the footwell (the
// probe that stands feet on the ground must not stand them on the car's roof).
TEST_F(WorldScene, TheDriverFitsInsideEachCar) {
    Scene& scene = *rt.activeScene();
    for (RidingCar* car : scene.FindObjectsOfType<RidingCar>()) {
        SceneObject& root = car->gameObject();
        SCOPED_TRACE(root.name());
        const Vec3 door = car->doorPos->position();
        CharacterMover& mover = *player->_characterController;
        mover.enabled = false;
        player->transform().SetPosition(Vec3{door.x, door.y + 0.2f, door.z});
        mover.enabled = true;
        Seconds(0.5f);
        script.Press(controls::Enter);
        Seconds(4.0f);
        ASSERT_TRUE(car->ridingCar);
        auto local = [&](const std::string& bone) {
            Transform* t = player->transform().FindDeep("mixamorig:" + bone);
            EXPECT_NE(t, nullptr) << bone;
            return t ? root.transform().InverseTransformPoint(t->position()) : Vec3{};
        };
        Transform* cabinPart = root.transform().Find("Cabin");
        Transform* bodyPart = root.transform().Find("Body");
        ASSERT_TRUE(cabinPart && bodyPart);
        const Vec3 cabin = cabinPart->gameObject().GetComponent<BoxCollider>()->size();
        const Vec3 body = bodyPart->gameObject().GetComponent<BoxCollider>()->size();
        const float roof = cabinPart->localPosition().y + cabin.y * 0.5f;
        const float bonnet = bodyPart->localPosition().y + body.y * 0.5f;
        const Vec3 head = local("Head"); // the base of the head
        EXPECT_LT(head.y + 0.2f, roof) << "the head under the roof";
        EXPECT_LT(std::fabs(head.x), cabin.x * 0.5f);
        for (const std::string side : {"Left", "Right"}) {
            SCOPED_TRACE(side);
            const Vec3 elbow = local(side + "ForeArm"), knee = local(side + "Leg"),
                       foot = local(side + "Foot");
            EXPECT_LT(std::fabs(elbow.x), cabin.x * 0.5f) << "the elbow inside the cabin";
            EXPECT_LT(knee.y, bonnet) << "the knee under the bonnet line";
            EXPECT_LT(foot.y, knee.y) << "the foot down in the footwell";
        }
        script.Press(controls::Enter);
        Seconds(3.5f);
    }
}

// Every copy of the player, and the one the respawn builds, shares the sounds, meshes and
// animation controller made for the first; each keeps its own materials.
TEST_F(WorldScene, CopiesAndTheRespawnShareGeneratedContentButNotMaterials) {
    auto looks = [](SceneObject& root) {
        struct Look {
            std::shared_ptr<AudioClip> footstep;
            const AnimatorController* controller;
            MeshRenderer* face;
        } look{};
        auto* p = root.GetComponent<PlayerControl>();
        look.footstep = p->clips.empty() ? nullptr : p->clips.front();
        look.controller = p->_animator ? p->_animator->controller() : nullptr;
        Transform* face = root.transform().FindDeep("Face");
        look.face = face ? face->gameObject().GetComponent<MeshRenderer>() : nullptr;
        return look;
    };
    auto first = looks(player->gameObject());
    ASSERT_TRUE(first.footstep);
    ASSERT_TRUE(first.controller);
    ASSERT_TRUE(first.face);

    SceneObject* copy = rt.activeScene()->Spawn("Player", Vec3{3, 0, 3}, Quat{});
    ASSERT_NE(copy, nullptr);
    auto second = looks(*copy);
    EXPECT_EQ(second.footstep, first.footstep);
    EXPECT_EQ(second.controller, first.controller);
    ASSERT_TRUE(second.face);
    EXPECT_EQ(second.face->mesh, first.face->mesh);
    ASSERT_NE(second.face->sharedMaterial(), first.face->sharedMaterial());
    const Vec4 skin = first.face->sharedMaterial()->color;
    second.face->sharedMaterial()->color = {0, 1, 0, 1};
    EXPECT_EQ(first.face->sharedMaterial()->color, skin) << "tinting one character leaves the other";

    // The old scene's objects go with the load; what it shared stays with the program.
    const std::shared_ptr<Mesh> faceMesh = first.face->mesh;
    ASSERT_TRUE(rt.LoadScene(2)); // the respawn
    rt.Step(1.0f / 60.0f);
    SceneObject* respawned = rt.activeScene()->FindWithTag(tags::Player);
    ASSERT_NE(respawned, nullptr);
    auto third = looks(*respawned);
    EXPECT_EQ(third.footstep, first.footstep);
    EXPECT_EQ(third.controller, first.controller);
    ASSERT_TRUE(third.face);
    EXPECT_EQ(third.face->mesh, faceMesh);
}

TEST_F(WorldScene, TheRespawnRestartsTheSameCityOnItsKeptWalkwaysAndAnotherCityBuildsItsOwn) {
    struct Walkways {
        int builds, tiles, polygons, agents;
        Vec3 start;
        std::vector<NavMeshHit> samples;
    };
    auto look = [this] {
        Scene& scene = *rt.activeScene();
        NavMesh& nav = scene.Service<NavMesh>();
        EXPECT_TRUE(nav.built());
        Walkways w{nav.buildCount(), nav.tileCount(), nav.polygonCount(), nav.registeredAgentCount(),
                   scene.FindWithTag(tags::Player)->transform().position(), {}};
        for (const Vec3& off : {Vec3{0, 0, 0}, Vec3{14, 0, -3}, Vec3{-40, 0, 25}, Vec3{120, 0, 80}}) {
            NavMeshHit hit;
            nav.SamplePosition(w.start + off, 6, &hit);
            w.samples.push_back(hit);
        }
        return w;
    };
    auto load = [this](auto scene) {
        EXPECT_TRUE(rt.LoadScene(scene));
        rt.Step(1.0f / 60.0f);
        Seconds(1);
    };
    Seconds(1);
    const Walkways first = look();
    EXPECT_EQ(first.builds, 1);
    EXPECT_GT(first.agents, 0);
    EXPECT_GT(rt.activeScene()->Service<NavMesh>().activeAgentCount(), 0);
    auto same = [](const Walkways& a, const Walkways& b) {
        EXPECT_EQ(a.tiles, b.tiles);
        EXPECT_EQ(a.polygons, b.polygons);
        EXPECT_EQ(a.agents, b.agents);
        EXPECT_EQ(a.start, b.start) << "the same city";
        for (size_t i = 0; i < a.samples.size(); ++i) {
            EXPECT_EQ(a.samples[i].hit, b.samples[i].hit) << "sample " << i;
            EXPECT_EQ(a.samples[i].position, b.samples[i].position) << "sample " << i;
        }
    };

    load(2); // the respawn
    const Walkways respawned = look();
    EXPECT_EQ(respawned.builds, 0) << "made from the kept tiles";
    same(first, respawned);
    NavMesh& nav = rt.activeScene()->Service<NavMesh>();
    EXPECT_GT(nav.activeAgentCount(), 0) << "the crowd gathers round the player again";
    ASSERT_TRUE(first.samples[0].hit) << "the plaza is walkable";

    // Another city has other walkways, built for it and then kept beside the first.
    rt.scenes().Register({"World Elsewhere", -1, [](SceneBuild& build) { PlanWorld(build, 99); }});
    load("World Elsewhere");
    const Walkways elsewhere = look();
    EXPECT_EQ(elsewhere.builds, 1);
    EXPECT_NE(elsewhere.polygons, first.polygons) << "another city's walkways";
    load("World Elsewhere");
    EXPECT_EQ(look().builds, 0);
    load(2);
    const Walkways back = look();
    EXPECT_EQ(back.builds, 0);
    same(first, back);
}

} // namespace
} // namespace nagar
