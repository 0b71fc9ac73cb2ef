// The animation demo scene: it builds, every animated bone stays finite while the humanoids run
// through their roles, the look-at turns the head, and the door opens and then closes on its
// schedule.

#include "content/characters/AnimDemo.h"

#include "engine/anim/Animator.h"
#include "engine/anim/ClipPlayer.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace nagar {
namespace {

bool AllFinite(const Transform& t) {
    if (!t.localRotation().IsFinite() || !t.localPosition().IsFinite()) return false;
    for (int i = 0; i < t.childCount(); ++i)
        if (!AllFinite(*t.GetChild(i))) return false;
    return true;
}

// The door's hinge yaw in degrees, -180..180.
float HingeYaw(const Transform& hinge) {
    float y = hinge.localEulerAngles().y;
    return y > 180.0f ? y - 360.0f : y;
}

TEST(AnimDemo, RunsFiveSecondsWithFinitePosesAndTheDoorOpensThenCloses) {
    Runtime rt;
    RegisterAnimDemo(rt);
    ASSERT_TRUE(rt.StartScene("anim-demo"));
    Scene& scene = *rt.activeScene();

    std::vector<AnimDemoDriver*> drivers = scene.FindObjectsOfType<AnimDemoDriver>();
    ASSERT_EQ(drivers.size(), 7u);
    for (AnimDemoDriver* d : drivers) {
        ASSERT_TRUE(d->animator);
        EXPECT_EQ(d->animator->layerCount(), 11);
    }
    SceneObject* door = scene.Find("Door");
    ASSERT_TRUE(door);
    ASSERT_TRUE(door->GetComponent<ClipPlayer>());
    Transform* hinge = door->transform().Find(kDoorHingePath);
    ASSERT_TRUE(hinge);

    const float dt = 1.0f / 60.0f;
    float maxOpen = 0.0f, openAt = -1.0f, closedAfterOpenAt = -1.0f;
    bool sawGetUp = false, sawJump = false, sawBlow = false, sawHelmet = false;
    for (int frame = 1; frame <= 300; ++frame) {
        rt.Step(dt);
        const float t = float(frame) * dt;
        for (AnimDemoDriver* d : drivers) {
            ASSERT_TRUE(AllFinite(d->transform())) << "frame " << frame;
            Animator& a = *d->animator;
            sawGetUp = sawGetUp || a.IsInState("stand_back");
            sawJump = sawJump || a.IsInState("Jump");
            sawBlow = sawBlow || a.IsInState("CrossPunch");
            sawHelmet = sawHelmet || a.IsInState("HelmetOff");
        }
        const float yaw = HingeYaw(*hinge);
        maxOpen = std::max(maxOpen, yaw);
        if (openAt < 0 && std::fabs(yaw - kDoorOpenAngle) < 1.0f) openAt = t;
        if (openAt >= 0 && closedAfterOpenAt < 0 && std::fabs(yaw) < 1.0f) closedAfterOpenAt = t;
        if (t < kDoorOpensAt - 0.05f) {
            EXPECT_NEAR(yaw, 0.0f, 0.5f) << "open before its time, t " << t;
        }
    }
    EXPECT_TRUE(sawGetUp);
    EXPECT_TRUE(sawJump);
    EXPECT_TRUE(sawBlow);
    EXPECT_TRUE(sawHelmet);

    // Open within its one-second clip, held until it closes, closed by the end of the run.
    EXPECT_NEAR(maxOpen, kDoorOpenAngle, 1.0f);
    ASSERT_GE(openAt, 0.0f) << "the door never opened fully";
    EXPECT_LE(openAt, kDoorOpensAt + 1.1f);
    ASSERT_GE(closedAfterOpenAt, 0.0f) << "the door never closed again";
    EXPECT_GT(closedAfterOpenAt, kDoorClosesAt);
    EXPECT_NEAR(HingeYaw(*hinge), 0.0f, 1.0f);
}

TEST(AnimDemo, TheLookerTurnsItsHeadTowardTheBall) {
    Runtime rt;
    RegisterAnimDemo(rt);
    ASSERT_TRUE(rt.StartScene("anim-demo"));
    Scene& scene = *rt.activeScene();
    AnimDemoDriver* looker = nullptr;
    for (AnimDemoDriver* d : scene.FindObjectsOfType<AnimDemoDriver>())
        if (d->role == AnimDemoRole::LookAt) looker = d;
    ASSERT_TRUE(looker && looker->lookTarget);
    Transform* head = looker->animator->GetBoneTransform(HumanBodyBones::Head);
    ASSERT_TRUE(head);
    // Compare the head's facing with the direction to the ball over a few seconds: the ball
    // circles in front, so a head that follows stays far closer to it than the body does.
    float headError = 0.0f, bodyError = 0.0f;
    for (int frame = 1; frame <= 180; ++frame) {
        rt.Step(1.0f / 60.0f);
        Vec3 toBall = (looker->lookTarget->position() - head->position()).Normalized();
        Vec3 bodyForward = looker->transform().forward();
        Vec3 headForward = head->forward(); // the rig's bones face the body's forward at rest
        headError += Vec3::Angle(headForward, toBall);
        bodyError += Vec3::Angle(bodyForward, toBall);
    }
    EXPECT_LT(headError, bodyError * 0.5f);
}

} // namespace
} // namespace nagar
