// A ride on the street bike by the start of the world scene: walk up to it, get on, ride off on
// its two wheels, lean through a turn, stop, put the helmet on and step off; and getting off at
// speed, which throws the rider off.
#include "content/Content.h"
#include "engine/anim/Animator.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/scene/Runtime.h"
#include "game/cameras/BikeCamera.h"
#include "game/cameras/SmoothFollowClip.h"
#include "game/core/Controls.h"
#include "game/core/Tags.h"
#include "game/player/PlayerControl.h"
#include "game/player/RagdollHelper.h"
#include "game/vehicles/BikeControl.h"
#include "game/vehicles/RidingBike.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nagar {
namespace {

struct BikeWorldScene : ::testing::Test {
    Runtime rt{7};
    Input& input = rt.AddService<Input>(&rt, GameControls());
    ScriptedInput& script = input.AddDevice<ScriptedInput>(input);
    Scene* scene = nullptr;
    PlayerControl* player = nullptr;
    SceneObject* bikeRoot = nullptr;
    BikeControl* bike = nullptr;
    RidingBike* riding = nullptr;
    BikeCamera* bikeCam = nullptr;
    SmoothFollowClip* follow = nullptr;

    void SetUp() override {
        RegisterContent(rt);
        ASSERT_TRUE(rt.StartScene("World"));
        scene = rt.activeScene();
        SceneObject* p = scene->FindWithTag(tags::Player);
        ASSERT_NE(p, nullptr);
        player = p->GetComponent<PlayerControl>();
        bikeRoot = scene->Find("BikeStreet");
        ASSERT_NE(bikeRoot, nullptr);
        bike = bikeRoot->GetComponent<BikeControl>();
        riding = bikeRoot->GetComponent<RidingBike>();
        ASSERT_NE(riding, nullptr);
        bikeCam = scene->FindObjectOfType<BikeCamera>();
        follow = scene->FindObjectOfType<SmoothFollowClip>();
        ASSERT_NE(bikeCam, nullptr);
        ASSERT_NE(follow, nullptr);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) rt.Step(1.0f / 60.0f);
    }
    void Seconds(float s) { Frames(int(s * 60.0f + 0.5f)); }
    static float YawTo(const Vec3& from, const Vec3& to) {
        return std::atan2(to.x - from.x, to.z - from.z) * 57.2957795f;
    }
    // Walks the player to `to` (within `near` metres), turning toward it as they go.
    bool WalkTo(const Vec3& to, float near = 0.4f, float seconds = 10.0f) {
        script.Axis(controls::Vertical, 1.0f);
        for (int i = 0; i < int(seconds * 60.0f); ++i) {
            const Vec3 at = player->transform().position();
            if (Vec3::Distance(Vec3{at.x, 0, at.z}, Vec3{to.x, 0, to.z}) < near) {
                script.Axis(controls::Vertical, 0.0f);
                return true;
            }
            player->slideX = YawTo(at, to);
            Frames(1);
        }
        script.Axis(controls::Vertical, 0.0f);
        return false;
    }
    // Onto the bike from its left, walking there from wherever the player stands: round its
    // front, then along its left side.
    void WalkUpAndGetOn() {
        const Transform& t = bikeRoot->transform();
        Vec3 forward = t.forward(), right = t.right();
        forward.y = right.y = 0;
        forward = forward.Normalized();
        right = right.Normalized();
        ASSERT_TRUE(WalkTo(t.position() + forward * 2.8f)) << "round the bike's front";
        ASSERT_TRUE(WalkTo(t.position() - right * 1.5f, 0.3f)) << "to its left side";
        player->slideX = YawTo(player->transform().position(), t.position());
        Seconds(0.6f); // turn to face it
        ASSERT_TRUE(riding->claims()) << "the bike, not the car beside it, answers F";
        script.Press(controls::Enter);
        Frames(1);
        ASSERT_TRUE(riding->getInPos);
    }
    float Roll() const { return Vec3::Dot(bikeRoot->transform().right(), Vec3::Up()); }
};

TEST_F(BikeWorldScene, WalkToTheBikeRideOffLeanThroughATurnStopPutTheHelmetOnAndStepOff) {
    Seconds(1.0f);
    WalkUpAndGetOn();
    // Riding within 2.5 s of the press, behind the bike camera.
    Seconds(2.5f);
    ASSERT_TRUE(bike->controlable);
    ASSERT_TRUE(player->handsOnHandle);
    ASSERT_TRUE(player->transform().IsChildOf(bikeRoot->transform()));
    EXPECT_TRUE(bikeCam->enabled);
    EXPECT_FALSE(follow->enabled);
    EXPECT_EQ(bikeCam->bike.Get(), riding->bikeCamTarget.Get());

    // 50 km/h within 5 s of "W", the rear wheel driving and the front one rolling with the body.
    script.Hold(controls::Gas);
    float took = -1.0f;
    for (int i = 0; i < 300 && took < 0; ++i) {
        Frames(1);
        if (bike->currentSpeed >= 50.0f) took = float(i + 1) / 60.0f;
    }
    ASSERT_GT(took, 0.0f) << "50 km/h within 5 s, at " << bike->currentSpeed;
    EXPECT_GT(bike->Wheel(1)->motorTorque, 0.0f);
    const WheelCollider& front = *bike->Wheel(0);
    const float frontKmh = front.radius * 2.0f * 3.14159265f * front.rpm() * 60.0f / 1000.0f;
    EXPECT_NEAR(frontKmh, bike->currentSpeed, bike->currentSpeed * 0.1f);
    EXPECT_TRUE(player->legsOnIK) << "feet on the pegs";
    // Both grips are within the arms' reach from the saddle (they stood about 0.2 m beyond it, so
    // the hands never got there and the arms reached out wide).
    ASSERT_GE(player->handBikePos.size(), 2u);
    const Animator& body = *player->_animator;
    const struct {
        HumanBodyBones shoulder, elbow, hand;
    } arms[2] = {{HumanBodyBones::LeftUpperArm, HumanBodyBones::LeftLowerArm, HumanBodyBones::LeftHand},
                 {HumanBodyBones::RightUpperArm, HumanBodyBones::RightLowerArm, HumanBodyBones::RightHand}};
    for (int side = 0; side < 2; ++side) {
        const Transform* shoulder = body.GetBoneTransform(arms[side].shoulder);
        const Transform* elbow = body.GetBoneTransform(arms[side].elbow);
        const Transform* hand = body.GetBoneTransform(arms[side].hand);
        ASSERT_TRUE(shoulder && elbow && hand && player->handBikePos[size_t(side)]);
        const float reach = Vec3::Distance(shoulder->position(), elbow->position()) +
                            Vec3::Distance(elbow->position(), hand->position());
        EXPECT_LT(Vec3::Distance(shoulder->position(), player->handBikePos[size_t(side)]->position()), reach)
            << (side == 0 ? "left" : "right") << " grip";
    }

    // A left turn: the bike rolls to the left, the rider leans with it, feet on the pegs.
    const float yawBefore = bikeRoot->transform().eulerAngles().y;
    script.Axis(controls::Horizontal, -0.5f);
    float leaned = 0.0f, riderLean = 0.0f;
    for (int i = 0; i < 36; ++i) {
        Frames(1);
        leaned = std::max(leaned, Roll());
        riderLean = std::min(riderLean, player->transform().localPosition().x);
    }
    EXPECT_GT(leaned, std::sin(4.0f / 57.2957795f)) << "leans at least 4 degrees into the turn";
    EXPECT_LT(riderLean, -0.03f) << "the rider's weight goes to the inside";
    EXPECT_LT(player->_animator->GetFloat("moveX"), 0.0f);
    EXPECT_LT(DeltaAngle(yawBefore, bikeRoot->transform().eulerAngles().y), -10.0f) << "turned left";
    EXPECT_TRUE(player->legsOnIK);
    EXPECT_GT(player->legIKweightL, 0.3f);
    EXPECT_GT(player->legIKweightR, 0.3f);
    // Straighten up and let it roll to a stop on the engine.
    script.Axis(controls::Horizontal, 0.5f);
    Seconds(0.6f);
    script.Axis(controls::Horizontal, 0.0f);
    script.Release(controls::Gas);
    for (int i = 0; i < 60 * 15 && bike->currentSpeed > 3.0f; ++i) Frames(1);
    ASSERT_LT(bike->currentSpeed, 3.0f) << "stopped";
    EXPECT_FALSE(bike->loseControl);
    EXPECT_FALSE(player->legsOnIK) << "feet off the pegs at a stand";

    // Standing still, the helmet goes on.
    for (int i = 0; i < 60 * 7 && !player->wearingHelmet; ++i) Frames(1);
    ASSERT_TRUE(player->wearingHelmet);
    ASSERT_TRUE(player->currentHelmet);
    Seconds(3.0f);
    EXPECT_EQ(player->currentHelmet->transform().parent(), player->helmetPos.Get());
    EXPECT_TRUE(bike->controlable);

    // "F" steps off to the side, back on foot.
    script.Press(controls::Enter);
    Seconds(2.5f);
    EXPECT_FALSE(riding->onTheBike);
    EXPECT_FALSE(player->transform().IsChildOf(bikeRoot->transform()));
    EXPECT_TRUE(player->controlable);
    EXPECT_FALSE(player->loseControl);
    EXPECT_TRUE(follow->enabled);
    EXPECT_FALSE(bikeCam->enabled);
    EXPECT_FALSE(bike->controlable);
}

TEST_F(BikeWorldScene, GettingOffAboveSeventyThrowsTheRiderIntoARagdoll) {
    Seconds(1.0f);
    WalkUpAndGetOn();
    Seconds(2.5f);
    ASSERT_TRUE(bike->controlable);
    script.Hold(controls::Gas);
    for (int i = 0; i < 60 * 12 && bike->currentSpeed <= 72.0f; ++i) Frames(1);
    ASSERT_GT(bike->currentSpeed, 72.0f);
    script.Press(controls::Enter);
    Seconds(0.5f);
    EXPECT_TRUE(player->loseControl);
    EXPECT_FALSE(riding->onTheBike);
    EXPECT_FALSE(player->transform().IsChildOf(bikeRoot->transform()));
    ASSERT_NE(player->ragdollHelper.Get(), nullptr);
    EXPECT_TRUE(player->ragdollHelper->ragdolled());
    EXPECT_FALSE(bike->controlable);
    EXPECT_TRUE(bike->loseControl);
}

// Besides the two by the start, a few bikes stand at residential kerbs, upright, each with a
// clear run of street ahead.
TEST_F(BikeWorldScene, MoreBikesStandAtResidentialKerbsFacingOpenRoad) {
    Seconds(1.0f);
    PhysicsWorld& physics = scene->Service<PhysicsWorld>();
    const Vec3 start = player->transform().position();
    int far = 0;
    for (BikeControl* b : scene->FindObjectsOfType<BikeControl>()) {
        const Transform& t = b->transform();
        if (Vec3::Distance(t.position(), start) < 30.0f) continue; // the two by the start
        SCOPED_TRACE(b->gameObject().name());
        ++far;
        EXPECT_LT(b->Tilt(), 20.0f) << "stands on its wheels";
        EXPECT_NE(b->GetComponent<RidingBike>(), nullptr);
        Vec3 ahead = t.forward();
        ahead.y = 0;
        ahead = ahead.Normalized();
        RaycastHit hit;
        EXPECT_FALSE(physics.Raycast(t.position() + Vec3{0, 0.9f, 0} + ahead * 1.5f, ahead, &hit, 40.0f))
            << "blocked " << hit.distance << " m ahead by " << (hit.collider ? hit.collider->gameObject().name() : "");
    }
    EXPECT_GE(far, 2);
}

} // namespace
} // namespace nagar
