/*
 * Checks rigid bodies against values worked out by hand: velocities, poses, sleep state and log
 * lines. A test sets up boxes through the shared fixture, gives them velocities, forces or
 * targets, advances the scene with Simulate or Step, and then reads the bodies and transforms
 * back. That order matters, since pushes and moves show their effect after a physics step of 0.02
 * s. Tests of pushes, drag and spin switch gravity off so that one effect decides the number. The
 * continuous collision cases build a separate Runtime for each row.
 */
#include "PhysicsFixture.h"
#include "engine/base/Log.h"
#include "engine/physics/CharacterMover.h"

#include <cmath>
#include <functional>

namespace nagar::test {
namespace {

using BodyTest = WorldFixture;

TEST_F(BodyTest, FreeFallMatchesHalfGTSquaredWithinAStep) {
    SceneObject& o = Box("Falling", {0, 100, 0}, {1, 1, 1});
    const float g = 9.81f, dt = 0.02f;
    Simulate(1.0f);
    // Elapsed time comes from the steps that really ran and not from the second asked for, so
    // rounding in the frame loop cannot shift the expected drop.
    float t = float(scene->time().physicsStepCount) * dt;
    float drop = 100.0f - o.transform().position().y;
    // Integrating in steps strays from the parabola by about half of g * t * dt. After one second
    // the allowance is 0.196 m on a drop of 4.9 m. Velocity is a plain sum over the steps, so its
    // tolerance is far tighter.
    EXPECT_NEAR(drop, 0.5f * g * t * t, g * t * dt);
    EXPECT_NEAR(o.GetComponent<RigidBody>()->velocity().y, -g * t, 1e-3f);
}

TEST_F(BodyTest, GravityIsSettableAtRunTimeAndPerBody) {
    SceneObject& a = Box("A", {0, 10, 0}, {1, 1, 1});
    SceneObject& b = Box("B", {5, 10, 0}, {1, 1, 1});
    b.GetComponent<RigidBody>()->SetUseGravity(false);
    // Replaces the downward gravity instead of adding to it: A gains 5 * 0.5 = 2.5 along Z and
    // nothing along Y, while B, which opted out, keeps exactly zero.
    world.SetGravity({0, 0, 5});
    Simulate(0.5f);
    EXPECT_NEAR(a.GetComponent<RigidBody>()->velocity().z, 2.5f, 0.05f);
    EXPECT_NEAR(a.GetComponent<RigidBody>()->velocity().y, 0.0f, 1e-4f);
    EXPECT_EQ(b.GetComponent<RigidBody>()->velocity(), Vec3{});
}

TEST_F(BodyTest, DragFollowsOurFormula) {
    SceneObject& o = Box("Sliding", {0, 10, 0}, {1, 1, 1});
    auto* rb = o.GetComponent<RigidBody>();
    rb->SetUseGravity(false);
    rb->drag = 2.0f;
    rb->angularDrag = 0.0f;
    rb->SetVelocity({10, 0, 0});
    Simulate(0.2f);
    // Each step multiplies the velocity by 1 - drag * dt, here 0.96. Ten steps leave 10 * 0.96^10,
    // about 6.65, where an exponential decay would give about 6.70.
    float expected = 10.0f * std::pow(1.0f - 2.0f * 0.02f, 10.0f);
    EXPECT_NEAR(rb->velocity().x, expected, 1e-3f);
    // Drag so large that one step would reverse the motion stops it instead.
    rb->drag = 100.0f;
    // The factor would be 1 - 100 * 0.02 = -1, so it has to be held at zero.
    Simulate(0.02f);
    EXPECT_EQ(rb->velocity().x, 0.0f);
}

TEST_F(BodyTest, ForceModesChangeVelocityAsDefined) {
    struct Case {
        ForceMode mode;
        float expectedDv; // mass 2, push 10 along X, one step of 0.02 s
    };
    // Force is scaled by the step and divided by the mass (0.1), Acceleration by the step alone
    // (0.2), Impulse divided by the mass alone (5), and VelocityChange taken as it is (10).
    const Case cases[] = {{ForceMode::Force, 10 * 0.02f / 2},
                          {ForceMode::Acceleration, 10 * 0.02f},
                          {ForceMode::Impulse, 10 / 2.0f},
                          {ForceMode::VelocityChange, 10}};
    for (const Case& c : cases) {
        SceneObject& o = Box("Pushed", {0, 10, 0}, {1, 1, 1}, 2.0f);
        auto* rb = o.GetComponent<RigidBody>();
        rb->SetUseGravity(false);
        rb->AddForce({10, 0, 0}, c.mode);
        Simulate(0.02f);
        EXPECT_NEAR(rb->velocity().x, c.expectedDv, 1e-4f) << int(c.mode);
        // Applied once: the next step keeps the velocity.
        Simulate(0.02f);
        EXPECT_NEAR(rb->velocity().x, c.expectedDv, 1e-4f) << int(c.mode);
        // Every case spawns its box at the same spot, so the old one is destroyed and a step is
        // run before the next appears.
        scene->Destroy(o);
        Simulate(0.02f);
    }
}

TEST_F(BodyTest, RelativeForceAndTorqueUseTheBodyFrame) {
    SceneObject& o = Box("Turned", {0, 10, 0}, {1, 1, 1});
    o.transform().SetRotation(Quat::Euler(0, 90, 0)); // forward is +X
    auto* rb = o.GetComponent<RigidBody>();
    rb->SetUseGravity(false);
    rb->AddRelativeForce({0, 0, 1}, ForceMode::VelocityChange);
    // Both pushes use VelocityChange, which leaves out mass and inertia, so a local push of 1 has
    // to appear as exactly 1 on the turned world axis.
    rb->AddRelativeTorque({1, 0, 0}, ForceMode::VelocityChange);
    Simulate(0.02f);
    EXPECT_NEAR(rb->velocity().x, 1.0f, 1e-4f);
    EXPECT_NEAR(rb->velocity().z, 0.0f, 1e-4f);
    EXPECT_NEAR(rb->angularVelocity().z, -1.0f, 1e-3f); // body right (+X local) is world -Z
}

TEST_F(BodyTest, ForceAtAPointSpinsTheBody) {
    SceneObject& o = Box("Lever", {0, 10, 0}, {2, 2, 2});
    auto* rb = o.GetComponent<RigidBody>();
    rb->SetUseGravity(false);
    // The box is 2 wide, so the point (1, 10, 0) is the middle of its +X face, one metre from the
    // centre. The same impulse therefore both moves and turns the body.
    rb->AddForceAtPosition({0, 0, 10}, {1, 10, 0}, ForceMode::Impulse);
    Simulate(0.02f);
    EXPECT_GT(rb->velocity().z, 0.0f);
    EXPECT_LT(rb->angularVelocity().y, 0.0f); // r=(1,0,0) × F=(0,0,10) = (0,-10,0)
    // A point's velocity is the body's plus the spin crossed with the arm. A spin of (0, -w, 0) on
    // the arm (1, 0, 0) adds (0, 0, w), so this face moves faster than the centre.
    Vec3 tip = rb->GetPointVelocity({1, 10, 0});
    EXPECT_GT(tip.z, rb->velocity().z);
}

TEST_F(BodyTest, ExplosionFallsOffLinearlyToTheRadius) {
    SceneObject& near = Box("Near", {1, 10, 0}, {0.2f, 0.2f, 0.2f});
    SceneObject& far = Box("Far", {-3, 10, 0}, {0.2f, 0.2f, 0.2f});
    SceneObject& out = Box("Out", {0, 10, 5}, {0.2f, 0.2f, 0.2f});
    for (SceneObject* o : {&near, &far, &out}) {
        o->GetComponent<RigidBody>()->SetUseGravity(false);
        // The push scales with 1 - distance / 4, measured to the body's centre: 0.75 at 1 m, 0.25
        // at 3 m and none at 5 m. The fourth argument, the upwards modifier, is 0, so the push
        // stays along the line from the blast.
        o->GetComponent<RigidBody>()->AddExplosionForce(100, {0, 10, 0}, 4, 0, ForceMode::Impulse);
    }
    Simulate(0.02f);
    float vn = near.GetComponent<RigidBody>()->velocity().x;
    float vf = far.GetComponent<RigidBody>()->velocity().x;
    EXPECT_NEAR(vn, 100 * 0.75f, 0.1f);
    EXPECT_NEAR(vf, -100 * 0.25f, 0.1f);
    EXPECT_EQ(out.GetComponent<RigidBody>()->velocity(), Vec3{});
}

TEST_F(BodyTest, UpwardsModifierLiftsThePush) {
    SceneObject& o = Box("Lifted", {2, 0.1f, 0}, {0.2f, 0.2f, 0.2f});
    auto* rb = o.GetComponent<RigidBody>();
    rb->SetUseGravity(false);
    // The blast is at the body's own height, so without the modifier of 2 the push would be purely
    // along X. Any rise has to come from the modifier.
    rb->AddExplosionForce(10, {0, 0.1f, 0}, 10, 2, ForceMode::VelocityChange);
    Simulate(0.02f);
    EXPECT_GT(rb->velocity().y, 0.5f);
    EXPECT_GT(rb->velocity().x, 0.5f);
}

TEST_F(BodyTest, AngularSpeedIsClampedPerBody) {
    SceneObject& o = Box("Spinner", {0, 10, 0}, {1, 1, 1});
    auto* rb = o.GetComponent<RigidBody>();
    rb->SetUseGravity(false);
    // Without drag the limit alone decides the final spin. The first run shows the default limit
    // of 7.
    rb->angularDrag = 0;
    rb->SetAngularVelocity({0, 50, 0});
    Simulate(0.1f);
    EXPECT_NEAR(rb->angularVelocity().Magnitude(), 7.0f, 1e-3f);
    rb->maxAngularVelocity = 20;
    // The spin is written again because the first clamp has already thrown away everything above
    // 7; raising the limit does not bring it back.
    rb->SetAngularVelocity({0, 50, 0});
    Simulate(0.1f);
    EXPECT_NEAR(rb->angularVelocity().Magnitude(), 20.0f, 1e-3f);
}

TEST_F(BodyTest, FreezeConstraintsHoldAxes) {
    SceneObject& o = Box("Frozen", {0, 10, 0}, {1, 1, 1});
    auto* rb = o.GetComponent<RigidBody>();
    rb->SetConstraints(kFreezePositionY | kFreezeRotation);
    // The push lands half a metre above the centre and would tip a free box. Gravity is still on
    // as well, so the frozen height is tested against a steady pull and the frozen rotation
    // against a real torque.
    rb->AddForceAtPosition({5, 0, 0}, {0, 10.5f, 0}, ForceMode::Impulse);
    Simulate(0.5f);
    EXPECT_NEAR(o.transform().position().y, 10.0f, 1e-4f);
    EXPECT_GT(o.transform().position().x, 0.5f);
    EXPECT_LT(Quat::Angle(o.transform().rotation(), Quat{}), 0.01f);
}

TEST_F(BodyTest, KinematicBodyKeepsWrittenVelocityAndReportsItsMotion) {
    SceneObject& o = Box("Platform", {0, 10, 0}, {1, 1, 1});
    auto* rb = o.GetComponent<RigidBody>();
    rb->SetKinematic(true);
    rb->SetVelocity({3, 0, 0});
    Simulate(0.2f);
    EXPECT_NEAR(o.transform().position().y, 10.0f, 1e-5f); // no gravity while kinematic
    // The written velocity reads back unchanged, but it does not carry the body along: the next
    // check measures a move to x = 0.1 as a full 0.1 m, so the platform was still at x = 0.
    EXPECT_EQ(rb->velocity(), (Vec3{3, 0, 0}));
    // Moved through its transform: reports the motion's velocity.
    o.transform().SetPosition({0.1f, 10, 0});
    Simulate(0.02f);
    EXPECT_NEAR(rb->velocity().x, 0.1f / 0.02f, 1e-2f);
    // Turning dynamic gives it the written velocity.
    rb->SetVelocity({3, 0, 0});
    Simulate(0.02f);
    rb->SetKinematic(false);
    EXPECT_NEAR(rb->velocity().x, 3.0f, 1e-4f);
    Simulate(0.1f);
    // It starts from 0.1 and runs 0.1 s at 3 m/s, which gives about 0.4.
    EXPECT_GT(o.transform().position().x, 0.3f);
}

TEST_F(BodyTest, KinematicMovePositionPushesDynamicBodies) {
    Ground();
    SceneObject& pusher = Box("Pusher", {0, 0.5f, 0}, {1, 1, 1});
    pusher.GetComponent<RigidBody>()->SetKinematic(true);
    SceneObject& crate = Box("Crate", {1.2f, 0.5f, 0}, {1, 1, 1});
    for (int i = 1; i <= 50; ++i) {
        // One target for each step, 0.04 m further on, makes a steady 2 m/s. Jumping to the end in
        // one go would not push the crate evenly. The pusher first closes a gap of 0.2 m between
        // the two faces.
        pusher.GetComponent<RigidBody>()->MovePosition({0.04f * float(i), 0.5f, 0});
        scene->Step(0.02f);
    }
    EXPECT_NEAR(pusher.transform().position().x, 2.0f, 1e-4f);
    // The pusher's front face ends at 2.5, and a crate kept clear of it would have its centre at 3
    // or beyond. The bound leaves half a metre for contact overlap.
    EXPECT_GT(crate.transform().position().x, 2.5f);
}

TEST_F(BodyTest, RestingBodiesSleepAndReadZeroVelocityUntilWoken) {
    Ground();
    SceneObject& o = Box("Resting", {0, 0.5f, 0}, {1, 1, 1});
    auto* rb = o.GetComponent<RigidBody>();
    // The box starts exactly on the ground, so the four seconds are spent at rest and let it fall
    // asleep.
    Simulate(4.0f);
    EXPECT_TRUE(rb->IsSleeping());
    EXPECT_EQ(rb->velocity(), Vec3{});
    rb->AddForce({0, 5, 0}, ForceMode::VelocityChange);
    Simulate(0.02f);
    EXPECT_FALSE(rb->IsSleeping());
    // The push wakes the body within the same step. One step of gravity takes about 0.2 off the 5,
    // which leaves 4.8.
    EXPECT_GT(rb->velocity().y, 4.0f);
}

TEST_F(BodyTest, TeleportThroughTheTransformMovesTheBody) {
    SceneObject& o = Box("Teleported", {0, 10, 0}, {1, 1, 1});
    // Steps run first so that the simulation already holds a moving pose. The write below then has
    // to win over that pose instead of being overwritten by it.
    Simulate(0.1f);
    o.transform().SetPosition({50, 20, 0});
    Simulate(0.02f);
    EXPECT_NEAR(o.transform().position().x, 50.0f, 1e-4f);
    EXPECT_LT(o.transform().position().y, 20.0f);
    // After 0.12 s of falling the speed is at most about 1.2 m/s, so one step takes off no more
    // than some 2 cm. The body resumes its fall from the new height.
    EXPECT_GT(o.transform().position().y, 19.9f);
}

TEST_F(BodyTest, BodyAddedAndRemovedAtRunTime) {
    Ground();
    // The last argument leaves out the RigidBody, so the collider alone is static and its height
    // can be compared exactly.
    SceneObject& o = Box("Helmet", {0, 5, 0}, {0.3f, 0.3f, 0.3f}, 1.0f, false);
    Simulate(0.5f);
    EXPECT_EQ(o.transform().position().y, 5.0f); // static collider
    auto& rb = o.AddComponent<RigidBody>();
    rb.SetMass(3);
    rb.angularDrag = 1;
    rb.SetVelocity({0, -1, 0});
    Simulate(2.0f);
    EXPECT_NEAR(o.transform().position().y, 0.15f, 0.03f); // fell and rests on the ground
    // Destroys the component and not the object: the collider stays and holds still again wherever
    // the transform puts it.
    scene->Destroy(rb);
    Simulate(0.1f);
    o.transform().SetPosition({0, 3, 0});
    Simulate(0.5f);
    EXPECT_EQ(o.transform().position().y, 3.0f); // static again
}

TEST_F(BodyTest, CompoundOfChildrenFallsAsOneAndRestsOnAllParts) {
    Ground();
    SceneObject& root = scene->CreateObject("Table");
    root.transform().SetPosition({0, 2, 0});
    // The root has a body but no collider, and the legs have colliders but no bodies, so the
    // shapes of the children have to be gathered under the root's body.
    root.AddComponent<RigidBody>().SetMass(5);
    for (int i = 0; i < 2; ++i) {
        SceneObject& leg = root.AddChild("Leg");
        leg.transform().SetLocalPosition({i == 0 ? -1.0f : 1.0f, 0, 0});
        leg.AddComponent<BoxCollider>().SetSize({0.2f, 1, 0.2f});
    }
    Simulate(3.0f);
    // The legs are 1 m tall and centred at the root's height, so the root rests at half a metre.
    // With legs at -1 and 1 the centre of mass stays on x = 0.
    EXPECT_NEAR(root.transform().position().y, 0.5f, 0.03f);
    EXPECT_LT(Quat::Angle(root.transform().rotation(), Quat{}), 2.0f);
    EXPECT_NEAR(root.GetComponent<RigidBody>()->centerOfMass().x, 0.0f, 1e-4f);
}

TEST_F(BodyTest, InterpolatedPosesMoveEvenlyBetweenSteps) {
    SceneObject& o = Box("Smooth", {0, 10, 0}, {1, 1, 1});
    auto* rb = o.GetComponent<RigidBody>();
    rb->SetUseGravity(false);
    rb->interpolation = RigidbodyInterpolation::Interpolate;
    rb->SetVelocity({1, 0, 0});
    const float frame = 1.0f / 70.0f; // not a multiple of the 50 Hz steps
    // Warms up for ten steps, so the drawn pose already lies between two simulated poses when
    // measuring starts.
    Simulate(0.2f, frame);
    float last = o.transform().position().x;
    for (int i = 0; i < 40; ++i) {
        scene->Step(frame);
        float x = o.transform().position().x;
        // At 1 m/s a smooth pose advances by exactly the frame time, about 0.0143 m. Steps of 0.02
        // s drawn directly would give 0 in some frames and 0.02 in others.
        EXPECT_NEAR(x - last, frame, 1e-4f) << i;
        last = x;
    }
    // The physics pose is a whole step ahead of or equal to the drawn pose.
    EXPECT_GE(rb->position().x, o.transform().position().x - 1e-5f);
}

// A ragdoll's parts are bodies nested under bodies: drawing the parent must not stop the child
// from being drawn between steps too.
TEST_F(BodyTest, NestedInterpolatedBodiesMoveEvenlyToo) {
    SceneObject& parent = Box("Hips", {0, 10, 0}, {0.4f, 0.3f, 0.3f});
    SceneObject& child = parent.AddChild("Thigh");
    child.transform().SetLocalPosition({0, -0.5f, 0});
    child.AddComponent<BoxCollider>().SetSize({0.2f, 0.4f, 0.2f});
    RigidBody& childBody = child.AddComponent<RigidBody>();
    for (RigidBody* rb : {parent.GetComponent<RigidBody>(), &childBody}) {
        rb->SetUseGravity(false);
        rb->interpolation = RigidbodyInterpolation::Interpolate;
    }
    parent.GetComponent<RigidBody>()->SetVelocity({1, 0, 0});
    // The two bodies move along different axes, so motion leaking from the parent would show in
    // the child's X while its own shows in Z.
    childBody.SetVelocity({0, 0, 2});
    const float frame = 1.0f / 70.0f;
    Simulate(0.2f, frame);
    float lastX = child.transform().position().x, lastZ = child.transform().position().z;
    for (int i = 0; i < 40; ++i) {
        scene->Step(frame);
        // This is a world position, worked out through the parent's transform. Drawing the parent
        // shifts the child with it, so the child's own pose has to be written in a way that
        // cancels the shift.
        const Vec3 p = child.transform().position();
        EXPECT_NEAR(p.z - lastZ, 2.0f * frame, 1e-4f) << i;
        EXPECT_NEAR(p.x - lastX, 0.0f, 1e-4f) << i << ": the child's own motion, not its parent's";
        lastX = p.x;
        lastZ = p.z;
    }
}

TEST_F(BodyTest, WithoutInterpolationPosesJumpInSteps) {
    SceneObject& o = Box("Plain", {0, 10, 0}, {1, 1, 1});
    auto* rb = o.GetComponent<RigidBody>();
    rb->SetUseGravity(false);
    rb->SetVelocity({1, 0, 0});
    const float frame = 1.0f / 70.0f;
    float last = o.transform().position().x;
    int still = 0;
    for (int i = 0; i < 35; ++i) {
        scene->Step(frame);
        float x = o.transform().position().x;
        // Exact equality is meant: between steps the pose is not touched at all. In 35 frames half
        // a second passes, which holds 25 steps, so about 10 frames see no movement.
        still += x == last;
        last = x;
    }
    EXPECT_GT(still, 5);
}

// One row of the sweep test: how the ball flies, whether the sweep is on, what the slab is, and
// whether the ball should end on top of it or below.
struct FastCase {
    const char* name;
    Vec3 velocity;
    bool continuous;
    bool kinematicSlab;
    bool landsOnTop;
};

TEST_F(BodyTest, ContinuousCollisionStopsAFastBodyOnAThinSlab) {
    const FastCase cases[] = {
        {"without it, a fast ball crosses the slab in one step", {0, -150, 0}, false, false, false},
        {"straight down onto a static slab", {0, -150, 0}, true, false, true},
        {"glancing: it keeps its speed along the slab", {20, -150, 0}, true, false, true},
        {"onto a kinematic slab", {0, -150, 0}, true, true, true},
    };
    for (const FastCase& c : cases) {
        Runtime rt;
        Scene& s = rt.CreateScene("Fast");
        SceneObject& slab = s.CreateObject("Slab");
        slab.AddComponent<BoxCollider>().SetSize({400, 0.1f, 400}); // top at 0.05
        // Without a RigidBody the slab is a static collider. With a kinematic one the sweep has to
        // stop the ball on a body as well.
        if (c.kinematicSlab) slab.AddComponent<RigidBody>().SetKinematic(true);
        SceneObject& ball = s.CreateObject("Ball");
        ball.transform().SetPosition({0, 2, 0});
        ball.AddComponent<SphereCollider>().SetRadius(0.1f);
        RigidBody& body = ball.AddComponent<RigidBody>();
        // The first value is the motion in a step above which the sweep starts, and the second the
        // radius of the swept sphere, a little smaller than the ball's 0.1. At 3 m a step the
        // threshold is far exceeded.
        if (c.continuous) body.SetContinuousCollision(0.1f, 0.08f);
        body.SetVelocity(c.velocity);
        s.Step(0.02f); // 3 m in a step: from 2 m above to 1 m below without a sweep
        const float afterHit = body.velocity().x;
        // Half a second more lets the ball settle, so a bounce or a late slip through the slab
        // shows in the final height.
        for (int i = 0; i < 25; ++i) s.Step(0.02f);
        const float y = ball.transform().position().y;
        if (c.landsOnTop) {
            // At rest the centre is at slab top plus radius, 0.15. The accepted band runs from
            // 0.13 to 0.20.
            EXPECT_GT(y, 0.05f + 0.1f - 0.02f) << c.name;
            EXPECT_LT(y, 0.05f + 0.1f + 0.05f) << c.name << ": rests on it, not bounced off";
        } else {
            EXPECT_LT(y, -0.5f) << c.name;
        }
        if (c.velocity.x != 0) {
            EXPECT_NEAR(afterHit, c.velocity.x, 1.0f) << c.name;
        }
    }
}

TEST_F(BodyTest, ContinuousCollisionSettingsAreCheckedAndCopied) {
    SceneObject& o = Box("B", {0, 5, 0}, {1, 1, 1});
    RigidBody& b = *o.GetComponent<RigidBody>();
    b.SetContinuousCollision(0.3f, 0.2f);
    EXPECT_FLOAT_EQ(b.ccdMotionThreshold(), 0.3f);
    EXPECT_FLOAT_EQ(b.ccdSweptSphereRadius(), 0.2f);
    // The component's copy constructor has to carry the sweep settings along, or duplicated bodies
    // would quietly lose them.
    const RigidBody copy(b);
    EXPECT_FLOAT_EQ(copy.ccdSweptSphereRadius(), 0.2f);
    // A bad value in either argument turns both settings off; the valid 0.3 and 0.2 set before do
    // not survive. All values are floats so that the pairs share one type in the list.
    for (auto [threshold, radius] : {std::pair{NAN, 0.2f}, std::pair{0.3f, -1.0f}, std::pair{0.0f, 0.2f}}) {
        b.SetContinuousCollision(threshold, radius);
        EXPECT_EQ(b.ccdMotionThreshold(), 0.0f) << threshold << " " << radius << ": off";
        EXPECT_EQ(b.ccdSweptSphereRadius(), 0.0f) << threshold << " " << radius << ": off";
    }
}

} // namespace
} // namespace nagar::test

namespace nagar::test {
namespace {

// A NaN or infinity handed to a body, a mover or a query is ignored, so the simulation stays
// sound, and each call site says so once per object: the fault upstream shows in the log
// without a line every frame.
TEST_F(BodyTest, NonFiniteInputIsRefusedAndLoggedOncePerCallSiteAndObject) {
    const float nan = std::nanf(""), inf = INFINITY;
    Ground();
    SceneObject& a = Box("Crate", {0, 0.5f, 0}, {1, 1, 1});
    SceneObject& b = Box("Barrel", {4, 0.5f, 0}, {1, 1, 1});
    SceneObject& walker = scene->CreateObject("Walker");
    walker.transform().SetPosition({-4, 0.1f, 0});
    CharacterMover& mover = walker.AddComponent<CharacterMover>();
    // Both crates have to lie still first, so that any later movement could be put down to a
    // refused call.
    Simulate(0.5f); // at rest on the ground
    struct Case {
        const char* site;
        std::function<void(RigidBody&)> call;
    };
    const Case cases[] = {
        {"SetVelocity",
         [&](RigidBody& r) {
             r.SetVelocity({nan, 0, 0});
         }},
        {"SetAngularVelocity",
         [&](RigidBody& r) {
             r.SetAngularVelocity({0, inf, 0});
         }},
        {"SetCenterOfMass",
         [&](RigidBody& r) {
             r.SetCenterOfMass({0, 0, -inf});
         }},
        {"AddForce",
         [&](RigidBody& r) {
             r.AddForce({0, nan, 0}, ForceMode::Impulse);
         }},
        {"AddTorque",
         [&](RigidBody& r) {
             r.AddTorque({nan, 0, 0});
         }},
        {"AddForceAtPosition",
         [&](RigidBody& r) {
             // The force is finite here and the point is not: one bad argument is enough to refuse
             // the whole call.
             r.AddForceAtPosition({0, 10, 0}, {nan, 0, 0});
         }},
        {"AddExplosionForce",
         [&](RigidBody& r) {
             r.AddExplosionForce(nan, {0, 0, 0}, 5);
         }},
        {"MovePosition",
         [&](RigidBody& r) {
             r.MovePosition({0, inf, 0});
         }},
        {"MoveRotation",
         [&](RigidBody& r) {
             r.MoveRotation({nan, 0, 0, 1});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site);
        LogCapture log;
        const Vec3 before = a.transform().position();
        // Three rounds on two bodies make six refused calls but two log lines. Calling both bodies
        // in turn shows that the record is kept for each object and not for the call site alone.
        for (int i = 0; i < 3; ++i) {
            c.call(*a.GetComponent<RigidBody>());
            c.call(*b.GetComponent<RigidBody>());
            Simulate(0.1f);
        }
        EXPECT_TRUE(a.transform().position().IsFinite());
        EXPECT_LT(Vec3::Distance(a.transform().position(), before), 0.01f) << "nothing reached the body";
        EXPECT_TRUE(a.GetComponent<RigidBody>()->velocity().IsFinite());
        ASSERT_EQ(log.Lines().size(), 2u) << "one line for each body";
        EXPECT_TRUE(log.Contains(std::string("'Crate': ") + c.site + " ignored a non-finite"));
        EXPECT_TRUE(log.Contains(std::string("'Barrel': ") + c.site + " ignored a non-finite"));
    }

    LogCapture log;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(world.Raycast({nan, 5, 0}, Vec3::Down()));
        EXPECT_FALSE(world.SphereCast({0, 5, 0}, 0.5f, {0, -1, nan}));
        // An infinite radius gives an empty result, not every collider in the world.
        EXPECT_TRUE(world.OverlapSphere({0, 0.5f, 0}, inf).empty());
        world.SetGravity({0, -inf, 0});
        EXPECT_EQ(mover.Move({nan, 0, 0}), 0u);
    }
    EXPECT_EQ(world.gravity(), (Vec3{0, -9.81f, 0}));
    EXPECT_TRUE(walker.transform().position().IsFinite());
    // Five call sites are hit three times each, and the fifteen refusals leave five lines. The
    // four calls on the world are logged under PhysicsWorld, the mover's under its object's name.
    EXPECT_EQ(log.Lines().size(), 5u);
    for (const char* site : {"PhysicsWorld: Raycast", "PhysicsWorld: SphereCast",
                             "PhysicsWorld: OverlapSphere", "PhysicsWorld: SetGravity", "'Walker': Move"})
        EXPECT_TRUE(log.Contains(site)) << site;
}

} // namespace
} // namespace nagar::test
