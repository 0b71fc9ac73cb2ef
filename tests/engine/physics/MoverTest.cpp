#include "PhysicsFixture.h"

#include "engine/physics/CharacterMover.h"

#include <cmath>

namespace nagar::test {
namespace {

class MoverTest : public WorldFixture {
protected:
    CharacterMover& Character(const Vec3& pos) {
        SceneObject& o = scene->CreateObject("Character");
        o.transform().SetPosition(pos);
        auto& m = o.AddComponent<CharacterMover>();
        m.height = 1.8f;
        m.radius = 0.4f;
        m.centre = {0, 0.9f, 0};
        m.stepOffset = 0.3f;
        m.slopeLimit = 45;
        return m;
    }
    // Walks with gravity, one physics-rate move per frame.
    void Walk(CharacterMover& m, const Vec3& velocity, float seconds) {
        for (int i = 0; i < int(seconds / 0.02f); ++i) {
            m.Move((velocity + Vec3{0, -5, 0}) * 0.02f);
            scene->Step(0.02f);
        }
    }
};

TEST_F(MoverTest, StandsOnGroundAndReportsGrounded) {
    Ground();
    CharacterMover& m = Character({0, 0.5f, 0});
    EXPECT_FALSE(m.isGrounded());
    Walk(m, {}, 1.0f);
    EXPECT_TRUE(m.isGrounded());
    EXPECT_NEAR(m.transform().position().y, 0.0f, 0.05f);
    m.Move({0, 0.5f, 0}); // a jump leaves the ground
    EXPECT_FALSE(m.isGrounded());
}

TEST_F(MoverTest, ClimbsAStepBelowTheOffsetButNotAbove) {
    struct Case {
        float stepHeight;
        bool climbs;
    };
    for (Case c : {Case{0.2f, true}, Case{0.5f, false}}) {
        Runtime rt;
        Scene& s = rt.CreateScene("Step");
        scene = &s;
        Ground();
        Box("Step", {0, c.stepHeight * 0.5f, 7}, {4, c.stepHeight, 10}, 1, false);
        CharacterMover& m = Character({0, 0, 0});
        Walk(m, {0, 0, 2}, 2.5f);
        float z = m.transform().position().z;
        float y = m.transform().position().y;
        if (c.climbs) {
            EXPECT_GT(z, 2.5f) << c.stepHeight;
            EXPECT_NEAR(y, c.stepHeight, 0.05f) << c.stepHeight;
        } else {
            EXPECT_LT(z, 2.0f - 0.35f) << c.stepHeight;
            EXPECT_NEAR(y, 0.0f, 0.05f) << c.stepHeight;
            EXPECT_TRUE(m.collisionFlags() & kCollidedSides);
        }
        EXPECT_TRUE(m.isGrounded()) << c.stepHeight;
    }
}

TEST_F(MoverTest, SlidesAlongAWall) {
    Ground();
    Box("Wall", {0, 1, 2}, {20, 2, 1}, 1, false);
    CharacterMover& m = Character({0, 0, 0});
    // Into the wall at 45°: the along-wall part carries on.
    Walk(m, {2, 0, 2}, 2.0f);
    EXPECT_LT(m.transform().position().z, 1.5f - 0.35f);
    EXPECT_GT(m.transform().position().x, 3.0f);
}

TEST_F(MoverTest, StopsOnASlopeSteeperThanTheLimitAndWalksUpAGentleOne) {
    struct Case {
        float angle;
        bool climbs;
    };
    for (Case c : {Case{30, true}, Case{60, false}}) {
        Runtime rt;
        scene = &rt.CreateScene("Slope");
        Ground();
        SceneObject& ramp = Box("Ramp", {0, 0, 0}, {4, 0.2f, 20}, 1, false);
        // Tilted about X so it rises toward +Z, its low edge near z = 1.
        float rad = c.angle * 0.0174533f;
        ramp.transform().SetRotation(Quat::Euler(-c.angle, 0, 0));
        ramp.transform().SetPosition({0, 10 * std::sin(rad), 1 + 10 * std::cos(rad)});
        CharacterMover& m = Character({0, 0, -1});
        Walk(m, {0, 0, 2}, 3.0f);
        if (c.climbs)
            EXPECT_GT(m.transform().position().y, 1.0f) << c.angle;
        else
            EXPECT_LT(m.transform().position().y, 0.35f) << c.angle;
    }
}

TEST_F(MoverTest, RaysHitItAndItCarriesItsObjectsLayer) {
    Ground();
    CharacterMover& m = Character({0, 0, 5});
    m.gameObject().SetLayer(8);
    RaycastHit hit;
    ASSERT_TRUE(world.Raycast({0, 1, 0}, {0, 0, 1}, &hit));
    EXPECT_EQ(hit.collider, &m);
    EXPECT_NEAR(hit.distance, 4.6f, 0.02f);
    EXPECT_FALSE(world.Raycast({0, 1, 0}, {0, 0, 1}, nullptr, 100, ~(1u << 8)));
    m.enabled = false; // its collider is off while disabled
    EXPECT_FALSE(world.Raycast({0, 1, 0}, {0, 0, 1}, &hit));
}

TEST_F(MoverTest, IgnoresBodiesOfItsOwnHierarchy) {
    Ground();
    CharacterMover& m = Character({0, 0, 0});
    SceneObject& bone = m.gameObject().AddChild("Spine");
    bone.transform().SetLocalPosition({0, 0.9f, 0.3f});
    bone.AddComponent<BoxCollider>().SetSize({0.3f, 0.3f, 0.3f});
    bone.AddComponent<RigidBody>().SetKinematic(true);
    Walk(m, {0, 0, 2}, 1.0f);
    EXPECT_GT(m.transform().position().z, 1.8f);
}

TEST_F(MoverTest, CountsAsAKinematicBodyForTriggers) {
    Ground();
    SceneObject& zone = Box("Zone", {0, 1, 3}, {2, 2, 2}, 1, false);
    zone.GetComponent<BoxCollider>()->SetTrigger(true);
    auto& heard = zone.AddComponent<Listener>();
    CharacterMover& m = Character({0, 0, 0});
    Walk(m, {0, 0, 3}, 3.0f);
    EXPECT_EQ(heard.Count("TriggerEnter:Character"), 1);
    EXPECT_EQ(heard.Count("TriggerExit:Character"), 1);
}

TEST_F(MoverTest, CharacterAndCarDoNotPassThroughEachOther) {
    Ground();
    SceneObject& car = Box("Car", {0, 0.8f, 4}, {2, 1.5f, 4}, 1200);
    // Walking into a parked car stops the character.
    CharacterMover& m = Character({0, 0, 0});
    Walk(m, {0, 0, 3}, 2.0f);
    EXPECT_LT(m.transform().position().z, 2.0f - 0.35f);
    // A car driven into a standing character is stopped by it.
    m.transform().SetPosition({0, 0, 0});
    car.transform().SetPosition({0, 0.8f, 8});
    car.GetComponent<RigidBody>()->SetVelocity({0, 0, -8});
    Walk(m, {}, 2.0f);
    EXPECT_GT(car.transform().position().z, 2.0f - 0.01f);
    EXPECT_NEAR(m.transform().position().z, 0.0f, 0.5f);
}

// The character is stopped by a body it walks into, and does not shove it: a walker used to push
// a parked motorbike aside and tip it, or lift a car's side, with unlimited force. A teleport
// next to a body does not fling it either.
TEST_F(MoverTest, WalkingIntoABodyShovesNothing) {
    struct Case {
        const char* name;
        Vec3 size;
        float mass;
    } cases[] = {{"Crate", {0.6f, 0.6f, 0.6f}, 20}, {"Bike", {2, 0.4f, 0.3f}, 440}, {"Car", {4, 1.4f, 2}, 1200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene = &runtime.CreateScene(std::string("Walk into ") + c.name);
        Ground();
        SceneObject& body = Box(c.name, {0, c.size.y * 0.5f + 0.3f, 2 + c.size.z * 0.5f}, c.size, c.mass);
        Simulate(1.0f); // settled
        const Vec3 at = body.transform().position();
        CharacterMover& m = Character({0, 0, 0});
        Walk(m, {0, 0, 3}, 2.0f);
        EXPECT_LT(m.transform().position().z, 2.0f - 0.35f) << "the walker is stopped";
        EXPECT_LT(Vec3::Distance(body.transform().position(), at), 0.05f) << "and moves nothing";
        // Put down right against it, and walking on along it.
        m.transform().SetPosition({0, 0, 2 - 0.42f});
        Walk(m, {1, 0, 1}, 1.0f);
        EXPECT_LT(Vec3::Distance(body.transform().position(), at), 0.05f);
    }
}

// A kinematic body that pushes nothing passes through a dynamic one, which stays where it was,
// and the contact is still reported; one that pushes shoves it.
TEST_F(MoverTest, AKinematicBodyThatPushesNothingStillReportsItsContacts) {
    for (bool pushes : {true, false}) {
        SCOPED_TRACE(pushes ? "pushes" : "pushes nothing");
        scene = &runtime.CreateScene(pushes ? "Pushes" : "Pushes nothing");
        Ground();
        SceneObject& crate = Box("Crate", {0, 0.3f, 2}, {0.6f, 0.6f, 0.6f}, 20);
        Simulate(1.0f);
        const Vec3 at = crate.transform().position();
        SceneObject& arm = Box("Arm", {0, 0.3f, 0}, {0.2f, 0.2f, 0.6f}, 5);
        RigidBody& rb = *arm.GetComponent<RigidBody>();
        rb.SetKinematic(true);
        rb.SetPushesWhileKinematic(pushes);
        Listener& heard = crate.AddComponent<Listener>();
        for (int i = 0; i < 50; ++i) {
            arm.transform().SetPosition({0, 0.3f, 0.08f * float(i)});
            scene->Step(0.02f);
        }
        const float moved = Vec3::Distance(crate.transform().position(), at);
        if (pushes)
            EXPECT_GT(moved, 0.3f);
        else
            EXPECT_LT(moved, 0.01f);
        EXPECT_FALSE(heard.collisions.empty()) << "the crate heard the arm";
    }
}

TEST_F(MoverTest, VelocityAndWritableShape) {
    Ground();
    CharacterMover& m = Character({0, 0, 0});
    Walk(m, {1, 0, 0}, 0.5f);
    EXPECT_NEAR(m.velocity().x, 1.0f, 0.05f);
    // Crouching: a lower capsule fits under a beam the tall one cannot pass.
    Box("Beam", {3, 1.6f, 0}, {1, 0.4f, 4}, 1, false);
    m.height = 1.2f;
    m.centre = {0, 0.6f, 0};
    Walk(m, {2, 0, 0}, 2.0f);
    EXPECT_GT(m.transform().position().x, 4.0f);
}

TEST_F(MoverTest, RestsASkinAboveTheGroundAndIsPushedOutOfWhatMovesIntoIt) {
    Ground();
    CharacterMover& m = Character({0, 0.3f, 0});
    Walk(m, {}, 0.5f);
    // Standing still: grounded every move, no creep up or down.
    float y = m.transform().position().y;
    for (int i = 0; i < 50; ++i) {
        m.Move(Vec3{0, -5, 0} * 0.02f);
        ASSERT_TRUE(m.isGrounded()) << i;
        ASSERT_NEAR(m.transform().position().y, y, 1e-4f) << i;
    }
    // A wall placed 0.1 m into the capsule pushes it out on the next move, even a still one.
    Box("Wall", {0.4f - 0.1f + 0.5f, 1, 0}, {1, 2, 4}, 1, false);
    m.Move({});
    EXPECT_LT(m.transform().position().x, -0.09f);
    EXPECT_NEAR(m.transform().position().y, y, 0.01f);
}

TEST_F(MoverTest, TurnedWallsAndEveryPartOfABodyBlock) {
    // Turned boxes have loose bounds; each must still stop the character short of its face.
    for (float yaw : {0.0f, 30.0f, 45.0f, 80.0f}) {
        Runtime rt;
        scene = &rt.CreateScene("Turned");
        Ground();
        SceneObject& wall = Box("Wall", {0, 1, 3}, {6, 2, 0.5f}, 1, false);
        wall.transform().SetRotation(Quat::Euler(0, yaw, 0));
        CharacterMover& m = Character({0, 0, 0});
        Walk(m, {0, 0, 2}, 2.5f);
        // Distance from the wall's centre plane along its normal.
        Vec3 n = wall.transform().rotation() * Vec3{0, 0, 1};
        float gap = std::fabs(Vec3::Dot(m.transform().position() - Vec3{0, 0, 3}, n)) - 0.25f;
        EXPECT_GT(gap, 0.4f - 0.01f) << yaw;
        EXPECT_TRUE(m.collisionFlags() & kCollidedSides) << yaw;
    }
    // A body of two parts, the first ignored for this character: the second still blocks it.
    Runtime rt;
    scene = &rt.CreateScene("Parts");
    PhysicsWorld& w = scene->Service<PhysicsWorld>();
    Ground();
    SceneObject& cart = scene->CreateObject("Cart");
    cart.transform().SetPosition({0, 1, 3});
    auto& far = cart.AddComponent<BoxCollider>();
    far.SetSize({1, 1, 1});
    far.SetCenter({10, 0, 0});
    auto& near = cart.AddComponent<BoxCollider>();
    near.SetSize({6, 2, 0.5f});
    cart.AddComponent<RigidBody>().SetKinematic(true);
    CharacterMover& m = Character({0, 0, 0});
    w.IgnoreCollision(m, far);
    Walk(m, {0, 0, 2}, 2.5f);
    EXPECT_LT(m.transform().position().z, 3 - 0.25f - 0.4f + 0.01f);
    EXPECT_GT(m.transform().position().z, 2.0f);
    // Ignoring the blocking part lets the character through.
    w.IgnoreCollision(m, near);
    Walk(m, {0, 0, 2}, 1.5f);
    EXPECT_GT(m.transform().position().z, 3.5f);
}

} // namespace
} // namespace nagar::test
