// Feet on uneven ground and a hand to a fire, on the player's own body and IK set-up, in a
// small scene: flat ground, a step under one foot or a slope, a fire.

#include "content/characters/HumanoidModel.h"
#include "content/player/Player.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/physics/CharacterMover.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "game/core/Tags.h"
#include "game/player/CleanIK.h"
#include "game/player/HandIK.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nagar {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Walks the capsule at a set velocity, ahead of the foot placement in the frame. Standing, it
// leaves the capsule alone: the one in these scenes may overlap the step it stands beside.
class Walker : public Component {
public:
    Vec3 velocity;
    void Tick() override {
        if (velocity == Vec3{}) return;
        if (auto* mover = GetComponent<CharacterMover>()) mover->Move(velocity * time().delta);
    }
};

// The rest pose with an IK pass: what the feet and hands do is IK's alone.
std::shared_ptr<const AnimatorController> StandingController() {
    AnimatorController c;
    c.name = "Standing";
    AnimatorLayer base;
    base.name = "Base";
    base.ikPass = true;
    base.states.push_back({"Idle"});
    c.layers.push_back(std::move(base));
    return MakeController(std::move(c));
}

class LimbIK : public ::testing::Test {
protected:
    Runtime runtime;
    Scene* scene = &runtime.CreateScene("LimbIK");
    HumanoidLook look;

    LimbIK() { Block("Ground", {0, -0.5f, 0}, {40, 1, 40}); }

    SceneObject& Block(const char* name, const Vec3& centre, const Vec3& size,
                       const Quat& turn = Quat::Identity()) {
        SceneObject& o = scene->CreateObject(name);
        o.transform().SetPositionAndRotation(centre, turn);
        o.AddComponent<BoxCollider>().SetSize(size);
        return o;
    }
    // A character with the player's body and limb IK, a walker ahead of them.
    BuiltHumanoid Character(const Vec3& at, float yaw = 0) {
        SceneObject& root = scene->CreateObject("Character");
        root.transform().SetPositionAndRotation(at, Quat::Euler(0, yaw, 0));
        BuiltHumanoid body = BuildHumanoid(root, look, StandingController());
        root.AddComponent<Walker>();
        AddLimbIK(root, body, look.body);
        return body;
    }
    void Run(float seconds) {
        for (int i = 0, n = int(std::lround(seconds / kFrame)); i < n; ++i) scene->Step(kFrame);
    }
};

TEST_F(LimbIK, FeetStandOnTheGroundUnderThemAndTheCapsuleSinksForAStep) {
    struct Case {
        const char* name;
        float step;           // height of a step under the left foot only (0: flat)
        float speed;          // walking speed, m/s
        float deltaAmplifier; // capsule sink per metre between the feet
        float lift;           // the character held this far above the ground
        bool ikenabled;
        float leftY, rightY; // where the foot bones end up (NAN: where the pose has them)
        float sink;          // how much shorter than at start-up the capsule is
    };
    const float foot = look.body.footHeight;
    const Case cases[] = {
        {"flat ground", 0, 0, 1, 0, true, foot, foot, 0},
        {"one foot on a step", 0.3f, 0, 1, 0, true, 0.3f + foot, foot, 0.3f},
        {"half the sink", 0.3f, 0, 0.5f, 0, true, 0.3f + foot, foot, 0.15f},
        {"walking keeps the full height", 0.3f, 1.0f, 1, 0, true, NAN, NAN, 0},
        {"ground out of reach", 0, 0, 1, 1.7f, true, NAN, NAN, 0},
        {"switched off", 0.3f, 0, 1, 0, false, NAN, NAN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* step = c.step > 0 ? &Block("Step", {-2.55f, c.step * 0.5f, 0}, {5, c.step, 4}) : nullptr;
        BuiltHumanoid body = Character({0, c.lift, 0});
        auto* ik = body.root->GetComponent<CleanIK>();
        ik->deltaAmplifier = c.deltaAmplifier;
        ik->ikenabled = c.ikenabled;
        body.root->GetComponent<Walker>()->velocity = {0, 0, c.speed};
        const float restLeft = body.leftFoot->position().y, restRight = body.rightFoot->position().y;
        Run(0.25f);

        EXPECT_FLOAT_EQ(ik->colliderHeight, 1.8f);
        EXPECT_NEAR(body.mover->height, ik->colliderHeight - c.sink, 1e-4f);
        EXPECT_NEAR(ik->legDistance, 1.0f / (c.speed + 0.8f), 0.02f);
        if (c.speed == 0) { // walking, the capsule leaves where the step was
            EXPECT_NEAR(body.leftFoot->position().y, std::isnan(c.leftY) ? restLeft : c.leftY, 0.02f);
            EXPECT_NEAR(body.rightFoot->position().y, std::isnan(c.rightY) ? restRight : c.rightY, 0.02f);
        }
        scene->Destroy(*body.root);
        if (step) scene->Destroy(*step);
        scene->Step(kFrame);
    }
}

TEST_F(LimbIK, FeetLieFlatOnASlope) {
    const float slope = 15.0f;
    Block("Slope", {0, 0, 0}, {6, 0.2f, 6}, Quat::Euler(slope, 0, 0)); // rises toward -Z
    BuiltHumanoid body = Character({0, 0.3f, 0});
    Run(0.25f);
    const Vec3 normal = Quat::Euler(slope, 0, 0) * Vec3::Up();
    for (Transform* foot : {body.leftFoot.Get(), body.rightFoot.Get()}) {
        EXPECT_GT(Vec3::Dot(foot->up(), normal), 0.999f);
        EXPECT_GT(Vec3::Dot(foot->forward(), Vec3::Forward()), 0.95f); // still pointing ahead
    }
}

// The probe lines, drawn on request along the very segments the feet are probed on.
TEST_F(LimbIK, MarkersShowEachFootsProbeWhileAskedFor) {
    BuiltHumanoid body = Character({0, 0, 0});
    auto* ik = body.root->GetComponent<CleanIK>();
    Run(kFrame);
    EXPECT_FALSE(body.root->transform().Find("LeftFootProbe"));
    ik->showMarkers = true;
    Run(kFrame);
    for (auto [name, foot] : {std::pair{"LeftFootProbe", body.leftFoot.Get()},
                              std::pair{"RightFootProbe", body.rightFoot.Get()}}) {
        SCOPED_TRACE(name);
        Transform* marker = body.root->transform().Find(name);
        ASSERT_TRUE(marker);
        EXPECT_TRUE(marker->gameObject().activeInHierarchy());
        Vec3 from, to;
        ik->ProbeSegment(*foot, from, to);
        EXPECT_LT(Vec3::Distance(marker->position(), (from + to) * 0.5f), 1e-3f);
        EXPECT_NEAR(marker->lossyScale().y, Vec3::Distance(from, to), 1e-3f);
        EXPECT_NEAR(Vec3::Distance(from, to), 1.5f * ik->legDistance + 0.25f, 1e-4f);
    }
    ik->showMarkers = false;
    Run(kFrame);
    EXPECT_FALSE(body.root->transform().Find("LeftFootProbe")->gameObject().activeSelf());
}

// Heights remembered from somewhere else (a teleport, a fall) never fold the capsule up.
TEST_F(LimbIK, TheCapsuleNeverShrinksPastItsCaps) {
    BuiltHumanoid body = Character({0, 50, 0}); // nothing under the feet to measure again
    auto* ik = body.root->GetComponent<CleanIK>();
    Run(kFrame);
    ik->LeftFootY = 0;
    ik->RightFootY = 48;
    Run(kFrame);
    EXPECT_FLOAT_EQ(body.mover->height, 2 * body.mover->radius);
    ik->RightFootY = NAN;
    Run(kFrame);
    EXPECT_FLOAT_EQ(body.mover->height, ik->colliderHeight);
}

TEST_F(LimbIK, TheLeftHandReachesHalfwayToANearFire) {
    struct Case {
        const char* name;
        float fireDistance; // from the left shoulder, ahead and to the side
        float yaw;
        float seconds;
        float weight; // expected leftHandWeight
        bool reaches; // the hand is drawn toward the fire
    };
    const Case cases[] = {
        {"near, rising", 0.6f, 0, 0.5f, 0.25f, true},
        {"near, held at half", 0.6f, 0, 2.0f, 0.5f, true},
        {"far", 3.0f, 0, 2.0f, 0.0f, false},
        {"near but facing away from +Z", 0.6f, 180, 2.0f, 0.5f, false},
        {"near, facing just inside the reaching half", 0.6f, 275, 2.0f, 0.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltHumanoid body = Character({0, 0, 0}, c.yaw);
        Transform* shoulder = body.animator->GetBoneTransform(HumanBodyBones::LeftShoulder);
        ASSERT_TRUE(shoulder);
        const Vec3 out = body.root->transform().rotation() * Vec3{-0.6f, -0.3f, 0.74f}.Normalized();
        SceneObject& fire = scene->CreateObject("Fire");
        fire.SetTag(std::string(tags::Fire));
        fire.transform().SetPosition(shoulder->position() + out * c.fireDistance);
        const Vec3 restHand = body.leftHand->position();
        Run(c.seconds);
        auto* hand = body.root->GetComponent<HandIK>();
        EXPECT_EQ(hand->target.Get(), &fire.transform());
        EXPECT_NEAR(hand->leftHandWeight, c.weight, 0.02f);
        EXPECT_NEAR(hand->leftHitDist, c.fireDistance, 1e-3f);
        const float closer = Vec3::Distance(restHand, fire.transform().position()) -
                             Vec3::Distance(body.leftHand->position(), fire.transform().position());
        if (c.reaches)
            EXPECT_GT(closer, 0.05f);
        else
            EXPECT_NEAR(closer, 0.0f, 1e-3f);
        scene->Destroy(*body.root);
        scene->Destroy(fire);
        scene->Step(kFrame);
    }
}

TEST_F(LimbIK, TheHandLetsGoWalkingAwayAndNothingHappensWithoutAFire) {
    BuiltHumanoid body = Character({0, 0, 0});
    auto* hand = body.root->GetComponent<HandIK>();
    Run(0.5f);
    EXPECT_FALSE(hand->target);
    EXPECT_EQ(hand->leftHandWeight, 0.0f);

    const Vec3 shoulder = body.animator->GetBoneTransform(HumanBodyBones::LeftShoulder)->position();
    scene->Destroy(*body.root);
    SceneObject& fire = scene->CreateObject("Barrel fire");
    fire.SetTag(std::string(tags::Fire));
    fire.transform().SetPosition(shoulder + Vec3{-0.3f, -0.2f, 0.3f});
    BuiltHumanoid warm = Character({0, 0, 0});
    auto* warmHand = warm.root->GetComponent<HandIK>();
    Run(1.5f);
    ASSERT_FLOAT_EQ(warmHand->leftHandWeight, 0.5f);
    warm.root->GetComponent<Walker>()->velocity = {0, 0, -4}; // backs away
    Run(0.5f);
    EXPECT_GT(warmHand->leftHitDist, HandIK::kReach);
    EXPECT_LT(warmHand->leftHandWeight, 0.5f);
    Run(1.0f);
    EXPECT_EQ(warmHand->leftHandWeight, 0.0f);

    // The fire goes out while the hand is up: it comes down.
    warm.root->GetComponent<Walker>()->velocity = {};
    warm.root->transform().SetPosition({0, 0, 0});
    Run(1.5f);
    ASSERT_FLOAT_EQ(warmHand->leftHandWeight, 0.5f);
    scene->Destroy(fire);
    Run(0.5f);
    EXPECT_NEAR(warmHand->leftHandWeight, 0.25f, 0.02f);
}

} // namespace
} // namespace nagar
