/*
 * Tests hinge and character joints by driving jointed bodies and watching angles, speeds and
 * anchor positions. The hinge tests share a door from MakeHingedDoor and change one feature each:
 * spring, limits, motor or break force. The ragdoll tests build a chain of bodies and check that
 * it settles and holds together, also when its bodies switch between kinematic and dynamic.
 */
#include "PhysicsFixture.h"

#include "content/fixtures/PhysicsFixtures.h"
#include "engine/physics/Joints.h"

#include <cmath>

namespace nagar::test {
namespace {

using JointTest = WorldFixture;

TEST_F(JointTest, HingeSpringReachesItsTargetAngle) {
    HingedDoor door = MakeHingedDoor(*scene, {0, 0, 0});
    door.hinge->useSpring = true;
    // The third value is the target angle in degrees. Six seconds give the door time to come to
    // rest there.
    door.hinge->spring = {40.0f, 8.0f, 45.0f};
    Simulate(6.0f);
    EXPECT_NEAR(door.hinge->angle(), 45.0f, 3.0f);
    // Positive angles turn the door the way positive rotations about its axis do.
    EXPECT_NEAR(door.door->transform().eulerAngles().y, 45.0f, 3.0f);
    // A low speed shows that the door has settled at the target and is not just swinging past it.
    EXPECT_LT(std::fabs(door.hinge->velocity()), 2.0f);
    // The door stays on its hinge: its anchor has not moved.
    Vec3 anchor = door.door->transform().TransformPoint(door.hinge->anchor);
    EXPECT_NEAR(anchor.x, 0.0f, 0.02f);
    EXPECT_NEAR(anchor.z, 0.0f, 0.02f);
}

// Pushes the door for 2 s one way and 2 s the other. The limits allow 40 degrees in total, so a
// swing of over 35 shows that both ends were approached, and 2 degrees of overshoot are accepted
// at each.
TEST_F(JointTest, HingeStaysWithinItsLimits) {
    HingedDoor door = MakeHingedDoor(*scene, {0, 0, 0});
    door.hinge->limits = {-10.0f, 30.0f, 0.0f};
    auto* rb = door.door->GetComponent<RigidBody>();
    float lowest = 0, highest = 0;
    for (int i = 0; i < 200; ++i) {
        float sign = i < 100 ? 1.0f : -1.0f;
        // The torque is added again before each step to keep up a steady push.
        rb->AddTorque({0, 200 * sign, 0});
        scene->Step(0.02f);
        lowest = std::min(lowest, door.hinge->angle());
        highest = std::max(highest, door.hinge->angle());
    }
    EXPECT_GT(highest - lowest, 35.0f); // it did swing both ways
    EXPECT_LT(highest, 32.0f);
    EXPECT_GT(lowest, -12.0f);
    // Limits switched off at run time let it through (until it meets its post near -90).
    door.hinge->useLimits = false;
    // Lowest still holds the value from the limited run, at most 12 degrees below zero, so
    // reaching -40 needs real movement past the old limit.
    for (int i = 0; i < 100; ++i) {
        rb->AddTorque({0, -200, 0});
        scene->Step(0.02f);
        lowest = std::min(lowest, door.hinge->angle());
    }
    EXPECT_LT(lowest, -40.0f);
}

TEST_F(JointTest, HingeMotorDrivesAtItsTargetVelocity) {
    HingedDoor door = MakeHingedDoor(*scene, {0, 0, 0});
    // At 90 degrees per second the door turns up to about 45 degrees in the half second, which the
    // limits could otherwise cut short.
    door.hinge->useLimits = false;
    door.hinge->useMotor = true;
    door.hinge->motor = {90.0f, 500.0f, false};
    Simulate(0.5f); // well before it swings round to its post
    EXPECT_NEAR(door.hinge->velocity(), 90.0f, 5.0f);
    // The hinge reports degrees per second and the body radians per second, so 90 becomes about
    // 1.57.
    EXPECT_NEAR(door.door->GetComponent<RigidBody>()->angularVelocity().y, 90.0f * 0.0174533f, 0.1f);
}

TEST_F(JointTest, JointBreaksPastItsBreakForce) {
    HingedDoor door = MakeHingedDoor(*scene, {0, 0, 0});
    door.hinge->breakForce = 3000.0f; // holds the door's weight, not a kick
    Simulate(0.1f);
    // The joint must survive the door's own weight first, or the break below would prove nothing
    // about the kick.
    ASSERT_NE(door.door->GetComponent<HingeJoint>(), nullptr);
    door.door->GetComponent<RigidBody>()->AddForce({0, 0, 5000}, ForceMode::Impulse);
    Simulate(0.1f);
    // A broken joint is removed from its object. From here on door.hinge must not be used, which
    // is why the test asks the object instead.
    EXPECT_EQ(door.door->GetComponent<HingeJoint>(), nullptr);
    Simulate(0.5f);
    EXPECT_GT(door.door->transform().position().z, 1.0f); // flew off the hinge
}

// A ragdoll-like chain: pelvis, spine, head, two arms.
struct Ragdoll {
    std::vector<SceneObject*> parts;
};

Ragdoll MakeRagdoll(Scene& scene, const Vec3& at, bool invertedTwist) {
    Ragdoll r;
    // Each part becomes a child of the one it hangs from, and the joint sits on the child. The
    // parent must be made first, since its body is what the joint connects to. Positions are
    // relative to at, not to the parent.
    auto part = [&](const char* name, const Vec3& pos, const Vec3& size, SceneObject* parent,
                    const Vec3& anchor, const Vec3& axis) {
        SceneObject& o = parent ? parent->AddChild(name) : scene.CreateObject(name);
        o.transform().SetPosition(at + pos);
        o.AddComponent<BoxCollider>().SetSize(size);
        auto& rb = o.AddComponent<RigidBody>();
        rb.SetMass(5);
        if (parent) {
            auto& j = o.AddComponent<CharacterJoint>();
            j.connectedBody = parent->GetComponent<RigidBody>();
            j.anchor = anchor;
            j.axis = axis;
            // Gives a lower limit above the upper one, 30 against -30, to check that the joint
            // stays stable with the two swapped.
            if (invertedTwist) {
                j.lowTwistLimit.limit = 30;
                j.highTwistLimit.limit = -30;
            }
        }
        r.parts.push_back(&o);
        return &o;
    };
    SceneObject* pelvis = part("Pelvis", {0, 1.0f, 0}, {0.4f, 0.25f, 0.2f}, nullptr, {}, {});
    // The anchor is in the part's own space. For the spine at y = 1.4 it lies at 1.2, between the
    // top of the pelvis at 1.125 and the spine's centre. The pelvis has no parent, so its anchor
    // and axis go unused.
    SceneObject* spine = part("Spine", {0, 1.4f, 0}, {0.4f, 0.4f, 0.2f}, pelvis, {0, -0.2f, 0}, {0, 1, 0});
    part("Head", {0, 1.8f, 0}, {0.2f, 0.25f, 0.2f}, spine, {0, -0.15f, 0}, {0, 1, 0});
    part("ArmL", {-0.45f, 1.5f, 0}, {0.4f, 0.1f, 0.1f}, spine, {0.22f, 0, 0}, {-1, 0, 0});
    part("ArmR", {0.45f, 1.5f, 0}, {0.4f, 0.1f, 0.1f}, spine, {-0.22f, 0, 0}, {1, 0, 0});
    return r;
}

TEST_F(JointTest, RagdollChainSettlesOnFlatGround) {
    for (bool inverted : {false, true}) {
        Runtime rt;
        // Points the fixture's scene at this pass's own Runtime, so that Simulate steps the new
        // doll and not the previous one.
        scene = &rt.CreateScene("Ragdoll");
        MakeFlatGround(*scene);
        Ragdoll doll = MakeRagdoll(*scene, {0, 0.2f, 0}, inverted);
        // A sideways push makes the doll topple, so that it has to settle from motion and not just
        // drop straight down.
        doll.parts[0]->GetComponent<RigidBody>()->SetVelocity({1, 0, 0.5f});
        Simulate(4.0f);
        for (SceneObject* p : doll.parts) {
            auto* rb = p->GetComponent<RigidBody>();
            EXPECT_TRUE(p->transform().position().IsFinite()) << p->name();
            EXPECT_LT(rb->velocity().Magnitude(), 1.0f) << p->name() << " inverted " << inverted;
            EXPECT_GT(p->transform().position().y, 0.0f) << p->name();
        }
        // The joints hold: the head stays near the spine.
        EXPECT_LT(
            Vec3::Distance(doll.parts[1]->transform().position(), doll.parts[2]->transform().position()),
            0.6f);
    }
}

TEST_F(JointTest, SwitchingAJointedHierarchyBetweenKinematicAndDynamicStaysStable) {
    MakeFlatGround(*scene);
    Ragdoll doll = MakeRagdoll(*scene, {0, 0, 0}, false);
    for (auto* p : doll.parts) p->GetComponent<RigidBody>()->SetKinematic(true);
    Simulate(0.5f);
    for (int round = 0; round < 4; ++round) {
        // Odd rounds are kinematic, so the doll goes from its kinematic start to dynamic, back,
        // and through both once more, at 0.5 s each.
        bool kinematic = round % 2 == 1;
        for (auto* p : doll.parts) p->GetComponent<RigidBody>()->SetKinematic(kinematic);
        for (int i = 0; i < 25; ++i) {
            scene->Step(0.02f);
            // Checked after every step, because a burst of speed right after a switch could die
            // down before the round ends.
            for (auto* p : doll.parts) {
                ASSERT_TRUE(p->transform().position().IsFinite());
                ASSERT_LT(p->GetComponent<RigidBody>()->velocity().Magnitude(), 15.0f) << p->name();
            }
        }
    }
    EXPECT_LT(Vec3::Distance(doll.parts[1]->transform().position(), doll.parts[2]->transform().position()),
              0.6f);
}

TEST_F(JointTest, DoorMadeKinematicWhileJointedHoldsStill) {
    HingedDoor door = MakeHingedDoor(*scene, {0, 0, 0});
    auto* rb = door.door->GetComponent<RigidBody>();
    rb->AddTorque({0, 100, 0}, ForceMode::Impulse);
    Simulate(0.3f);
    // The door is still swinging from the impulse when it turns kinematic. It must stop at once
    // and keep none of that motion, to within 0.1 mm over a second.
    rb->SetKinematic(true);
    Vec3 held = door.door->transform().position();
    Simulate(1.0f);
    EXPECT_LT(Vec3::Distance(held, door.door->transform().position()), 1e-4f);
    rb->SetKinematic(false);
    Simulate(1.0f);
    EXPECT_TRUE(door.door->transform().position().IsFinite());
    // After the release the hinge must still hold the door at its old pivot, x = 0.
    Vec3 anchor = door.door->transform().TransformPoint(door.hinge->anchor);
    EXPECT_NEAR(anchor.x, 0.0f, 0.02f);
}

} // namespace
} // namespace nagar::test
