/*
 * Checks how the physics step turns touching colliders into enter, stay and exit messages, for
 * triggers and for solid contacts. The tests place objects in the fixture's scene, advance time
 * with Simulate or a single Step, and read the messages back from Listener components as the event
 * kind plus the other object's name, such as TriggerEnter:Ball. A pair is expected to enter once
 * and exit once after parting, even with several colliders, sleeping bodies or objects switched
 * off or destroyed inside. Later tests stop contacts by layer or by pair, and the last compares
 * the message order of two separate runs.
 */
#include "PhysicsFixture.h"

namespace nagar::test {
namespace {

using ContactTest = WorldFixture;

// Both pointers refer to things the scene owns, so they must not be followed once the object has
// been destroyed.
struct Volume {
    SceneObject* object;
    Listener* listener;
};

// Supplies a motionless trigger that records what it hears and a body that keeps its speed because
// gravity is off. Passes can then be worked out by hand: from x = -3 at 5 m/s, two seconds end at
// x = 7.
class ContactFixture : public WorldFixture {
protected:
    Volume Trigger(const Vec3& pos, const Vec3& size) {
        SceneObject& t = scene->CreateObject("Volume");
        // The position is set before the collider is added. The fixed name Volume is what visitors
        // find in their own messages, so tests look for TriggerEnter:Volume on the other side.
        t.transform().SetPosition(pos);
        auto& box = t.AddComponent<BoxCollider>();
        box.SetSize(size);
        box.SetTrigger(true);
        return {&t, &t.AddComponent<Listener>()};
    }
    // A body with no gravity moving along X.
    SceneObject& Mover(const std::string& name, const Vec3& pos, float speed) {
        SceneObject& o = Box(name, pos, {0.5f, 0.5f, 0.5f});
        // Used unchecked, so this relies on Box having given the object a RigidBody.
        auto* rb = o.GetComponent<RigidBody>();
        rb->SetUseGravity(false);
        rb->SetVelocity({speed, 0, 0});
        return o;
    }
};

TEST_F(ContactFixture, BodyPassingThroughATriggerEntersStaysAndExitsOnce) {
    Volume v = Trigger({0, 0, 0}, {2, 2, 2});
    SceneObject& ball = Mover("Ball", {-3, 0, 0}, 5);
    auto& heard = ball.AddComponent<Listener>();
    Simulate(2.0f);
    // Folded shows a run of equal messages as one entry, so the many stays counted below appear
    // here once. A second enter or a stray exit in the middle would still show up as an extra
    // entry.
    EXPECT_EQ(v.listener->Folded(),
              (std::vector<std::string>{"TriggerEnter:Ball", "TriggerStay:Ball", "TriggerExit:Ball"}));
    EXPECT_EQ(v.listener->Count("TriggerEnter:Ball"), 1);
    // The 0.5 m ball overlaps the 2 m zone for 2.5 m of travel, half a second at 5 m/s. That is
    // about 25 steps of 0.02 s, so 5 is a loose lower bound.
    EXPECT_GT(v.listener->Count("TriggerStay:Ball"), 5);
    EXPECT_EQ(heard.Folded(),
              (std::vector<std::string>{"TriggerEnter:Volume", "TriggerStay:Volume", "TriggerExit:Volume"}));
    EXPECT_GT(ball.transform().position().x, 3.0f); // triggers do not block
}

TEST_F(ContactFixture, DisabledComponentsStillHearTriggers) {
    Volume v = Trigger({0, 0, 0}, {2, 2, 2});
    // Switched off before the ball arrives, so both messages have to reach a disabled component.
    v.listener->enabled = false;
    Mover("Ball", {-3, 0, 0}, 5);
    Simulate(2.0f);
    EXPECT_EQ(v.listener->Count("TriggerEnter:Ball"), 1);
    EXPECT_EQ(v.listener->Count("TriggerExit:Ball"), 1);
}

TEST_F(ContactFixture, DisablingAColliderOrBodyInsideSendsExitNextStep) {
    for (int variant = 0; variant < 3; ++variant) {
        Volume v = Trigger({0, 0, 0}, {4, 4, 4});
        // Speed 0 in the middle of the zone: the enter comes from overlapping at the start, and
        // nothing but the change made below can end it.
        SceneObject& ball = Mover("Ball", {0, 0, 0}, 0);
        Simulate(0.1f);
        ASSERT_EQ(v.listener->Count("TriggerEnter:Ball"), 1) << variant;
        if (variant == 0) ball.GetComponent<BoxCollider>()->enabled = false;
        if (variant == 1) ball.GetComponent<RigidBody>()->enabled = false;
        if (variant == 2) ball.SetActive(false);
        // The change itself sends nothing; the exit is found by the next step. Code that switches
        // something off must not expect the message to have arrived when the call returns.
        EXPECT_EQ(v.listener->Count("TriggerExit:Ball"), 0) << variant;
        scene->Step(0.02f);
        EXPECT_EQ(v.listener->Count("TriggerExit:Ball"), 1) << variant;
        Simulate(0.2f);
        EXPECT_EQ(v.listener->Count("TriggerExit:Ball"), 1) << variant;
        EXPECT_EQ(v.listener->Count("TriggerEnter:Ball"), 1) << variant;
        // The variants share one scene, so this pair has to go before the next pass creates
        // objects with the same names.
        scene->Destroy(*v.object);
        scene->Destroy(ball);
        scene->Step(0.02f);
    }
}

TEST_F(ContactFixture, DestroyingAColliderInsideSendsExitToTheOtherSide) {
    Volume v = Trigger({0, 0, 0}, {4, 4, 4});
    SceneObject& ball = Mover("Ball", {0, 0, 0}, 0);
    Simulate(0.1f);
    scene->Destroy(ball);
    scene->Step(0.02f);
    // The message still carries the name of the destroyed ball, which is how the count finds it.
    EXPECT_EQ(v.listener->Count("TriggerExit:Ball"), 1);
    Simulate(0.1f);
    EXPECT_EQ(v.listener->Count("TriggerExit:Ball"), 1);
}

TEST_F(ContactFixture, CompoundChildIsReportedAsItselfToChildAndBody) {
    Volume v = Trigger({0, 0, 0}, {2, 2, 2});
    SceneObject& car = scene->CreateObject("Car");
    car.transform().SetPosition({-4, 0, 0});
    // The body sits on the parent, which has no collider of its own; the one shape is on the
    // child, 1 m ahead. The bumper thus starts at x = -3 and is well through the zone after two
    // seconds.
    auto& rb = car.AddComponent<RigidBody>();
    rb.SetUseGravity(false);
    rb.SetVelocity({5, 0, 0});
    auto& bodyHeard = car.AddComponent<Listener>();
    SceneObject& bumper = car.AddChild("Bumper");
    bumper.transform().SetLocalPosition({1, 0, 0});
    bumper.AddComponent<BoxCollider>().SetSize({0.5f, 0.5f, 0.5f});
    auto& childHeard = bumper.AddComponent<Listener>();
    Simulate(2.0f);
    // The zone is told the object holding the collider, Bumper, rather than the body's object,
    // Car. In the other direction both the child and the body hear about the zone.
    EXPECT_EQ(v.listener->Count("TriggerEnter:Bumper"), 1);
    EXPECT_EQ(v.listener->Count("TriggerExit:Bumper"), 1);
    EXPECT_EQ(childHeard.Count("TriggerEnter:Volume"), 1);
    EXPECT_EQ(bodyHeard.Count("TriggerEnter:Volume"), 1);
    EXPECT_EQ(bodyHeard.Count("TriggerExit:Volume"), 1);
}

// A body whose two colliders both overlap one zone is one visitor: one enter when its first
// collider touches, one exit when its last stops touching, for the zone and the body alike.
TEST_F(ContactFixture, BodyWithTwoCollidersEntersAndLeavesAZoneOnce) {
    enum class Leave { DriveThrough, DisableEach, DestroyEach, DeactivateEach };
    struct Case {
        const char* name;
        bool onChildren; // colliders on child objects, or both on the body's own object
        Leave leave;
        const char* exitNames; // what the zone's exit names: the first to touch while it lives
    };
    // Driving through, the bow enters first and the stern leaves last, yet the exit still names
    // Bow, matching the enter. Once the bow is destroyed there is no such object left to name, so
    // the exit falls to Stern.
    const Case cases[] = {
        {"children drive through", true, Leave::DriveThrough, "Bow"},
        {"own object drives through", false, Leave::DriveThrough, "Ship"},
        {"children disabled one by one", true, Leave::DisableEach, "Bow"},
        {"own colliders disabled one by one", false, Leave::DisableEach, "Ship"},
        {"children destroyed one by one", true, Leave::DestroyEach, "Stern"},
        {"children deactivated one by one", true, Leave::DeactivateEach, "Bow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool drive = c.leave == Leave::DriveThrough;
        // Driving: a 2 m zone the 2 m long ship passes; else a zone holding the ship at rest.
        Volume v = Trigger({0, 0, 0}, drive ? Vec3{2, 2, 2} : Vec3{6, 2, 2});
        SceneObject& ship = scene->CreateObject("Ship");
        ship.transform().SetPosition({drive ? -4.0f : 0.0f, 0, 0});
        auto& rb = ship.AddComponent<RigidBody>();
        rb.SetUseGravity(false);
        rb.SetVelocity({drive ? 5.0f : 0.0f, 0, 0});
        auto& shipHeard = ship.AddComponent<Listener>();
        Collider* parts[2];
        const char* names[2] = {"Bow", "Stern"};
        for (int i = 0; i < 2; ++i) {
            SceneObject& holder = c.onChildren ? ship.AddChild(names[i]) : ship;
            auto& box = holder.AddComponent<BoxCollider>();
            box.SetSize({0.5f, 0.5f, 0.5f});
            box.SetCenter({i == 0 ? 1.0f : -1.0f, 0, 0}); // the bow leads along +X
            parts[i] = &box;
        }
        auto exits = [&] { return v.listener->Count(std::string("TriggerExit:") + c.exitNames); };
        auto zoneHeard = [&](const std::string& kind) {
            int n = 0;
            // rfind with position 0 matches at the very start or not at all, so this is a prefix
            // test, and the comparison adds 1 or 0. It counts a kind of message whatever name
            // follows.
            for (auto& e : v.listener->events) n += e.rfind(kind, 0) == 0;
            return n;
        };
        auto totalExits = [&] { return zoneHeard("TriggerExit:"); };
        if (drive) {
            // Ship centre at 0.5: the bow is out, the stern still in.
            Simulate(0.9f);
            // These bounds keep the ship where the check means something. At 0.3 the bow's rear
            // edge is at 1.05, just past the zone's end at 1; at 2.0 the stern's rear edge is at
            // 0.75, still inside.
            ASSERT_GT(ship.transform().position().x, 0.3f);
            ASSERT_LT(ship.transform().position().x, 2.0f);
            EXPECT_EQ(totalExits(), 0);
            EXPECT_EQ(shipHeard.Count("TriggerExit:Volume"), 0);
            Simulate(1.0f);
        } else {
            Simulate(0.1f);
            for (int i = 0; i < 2; ++i) {
                SceneObject& holder = parts[i]->gameObject();
                if (c.leave == Leave::DisableEach) parts[i]->enabled = false;
                // Destroying or deactivating the holder suits the cases with colliders on
                // children. With both on the ship's own object, holder is the ship, and the first
                // pass would take away both colliders at once.
                if (c.leave == Leave::DestroyEach) scene->Destroy(holder);
                if (c.leave == Leave::DeactivateEach) holder.SetActive(false);
                Simulate(0.1f);
                // With one collider gone the other still overlaps, so neither side may hear an
                // exit yet. The second pass removes the last one.
                if (i == 0) {
                    EXPECT_EQ(totalExits(), 0);
                    EXPECT_EQ(shipHeard.Count("TriggerExit:Volume"), 0);
                }
            }
        }
        // In the cases at rest both colliders overlap from the first step, and the enter names the
        // bow, which was added first.
        const std::string enterName = c.onChildren ? "Bow" : "Ship";
        EXPECT_EQ(v.listener->Count("TriggerEnter:" + enterName), 1);
        EXPECT_EQ(v.listener->events.front(), "TriggerEnter:" + enterName);
        EXPECT_EQ(totalExits(), 1);
        // One exit in total and one under the expected name together mean that the single exit
        // carried the right name.
        EXPECT_EQ(exits(), 1);
        EXPECT_EQ(zoneHeard("TriggerEnter:"), 1);
        EXPECT_EQ(shipHeard.Folded(), (std::vector<std::string>{"TriggerEnter:Volume", "TriggerStay:Volume",
                                                                "TriggerExit:Volume"}));
        // One stay a step, not one per collider.
        EXPECT_EQ(shipHeard.Count("TriggerStay:Volume"), zoneHeard("TriggerStay:"));
        scene->Destroy(*v.object);
        scene->Destroy(ship);
        scene->Step(0.02f);
    }
}

// The other way round: a zone built of two overlapping trigger boxes on one object is one zone
// to the body passing through, and the body one visitor to it.
TEST_F(ContactFixture, ZoneOfTwoTriggerCollidersIsEnteredAndLeftOnce) {
    SceneObject& gate = scene->CreateObject("Gate");
    // The boxes span x -2.25 to 0.25 and -0.25 to 2.25. They share the middle half metre, so the
    // ball touches the second before it has left the first and there is no gap to cause an early
    // exit.
    for (float x : {-1.0f, 1.0f}) {
        auto& box = gate.AddComponent<BoxCollider>();
        box.SetSize({2.5f, 2, 2});
        box.SetCenter({x, 0, 0});
        box.SetTrigger(true);
    }
    auto& gateHeard = gate.AddComponent<Listener>();
    SceneObject& ball = Mover("Ball", {-4, 0, 0}, 5);
    auto& ballHeard = ball.AddComponent<Listener>();
    Simulate(2.0f);
    EXPECT_EQ(gateHeard.Folded(),
              (std::vector<std::string>{"TriggerEnter:Ball", "TriggerStay:Ball", "TriggerExit:Ball"}));
    EXPECT_EQ(ballHeard.Folded(),
              (std::vector<std::string>{"TriggerEnter:Gate", "TriggerStay:Gate", "TriggerExit:Gate"}));
    // Equal counts on both sides show that the steps spent in the shared middle are not reported
    // twice to one of them.
    EXPECT_EQ(gateHeard.Count("TriggerStay:Ball"), ballHeard.Count("TriggerStay:Gate"));
    EXPECT_GT(ball.transform().position().x, 3.0f);
}

TEST_F(ContactFixture, TriggerOnABodyFollowsItAndFindsStaticColliders) {
    SceneObject& wall = Box("Wall", {0, 0, 0}, {1, 4, 4}, 1, false);
    auto& wallHeard = wall.AddComponent<Listener>();
    SceneObject& probe = Mover("Probe", {-4, 0, 0}, 5);
    // Here the moving side is the trigger. It goes from x = -4 to 6 and so passes right through
    // the 1 m thick wall, which gives both an enter and an exit.
    probe.GetComponent<BoxCollider>()->SetTrigger(true);
    auto& probeHeard = probe.AddComponent<Listener>();
    Simulate(2.0f);
    EXPECT_EQ(probeHeard.Count("TriggerEnter:Wall"), 1);
    EXPECT_EQ(probeHeard.Count("TriggerExit:Wall"), 1);
    EXPECT_EQ(wallHeard.Count("TriggerEnter:Probe"), 1);
}

TEST_F(ContactFixture, RestingContactEntersOnceWithoutFlicker) {
    Ground();
    // The crate is 1 m tall with its centre at 1.0, so its underside starts 0.5 m above the
    // ground.
    SceneObject& crate = Box("Crate", {0, 1.0f, 0}, {1, 1, 1});
    auto& heard = crate.AddComponent<Listener>();
    Simulate(3.0f);
    EXPECT_EQ(heard.Count("CollisionEnter:Ground"), 1);
    EXPECT_EQ(heard.Count("CollisionExit:Ground"), 0);
    ASSERT_FALSE(heard.collisions.empty());
    // The first recorded collision is the landing, so its relative velocity is the impact speed
    // and not that of a crate at rest.
    const Collision& c = heard.collisions.front();
    EXPECT_EQ(c.collider->gameObject().name(), "Ground");
    // The ground has a collider but no body, and the collision reports that as null.
    EXPECT_EQ(c.body, nullptr);
    EXPECT_FALSE(c.contacts.empty());
    EXPECT_GT(c.contacts.front().normal.y, 0.9f); // from the ground toward the crate
    // Dropped 0.5 m: about 3.1 m/s at impact.
    EXPECT_NEAR(c.relativeVelocity.Magnitude(), 3.1f, 0.4f);
    // Lifting it away ends the contact after the grace step.
    crate.transform().SetPosition({0, 5, 0});
    crate.GetComponent<RigidBody>()->SetUseGravity(false);
    // Gravity is off and the speed cleared, so the crate stays up at y = 5 and cannot touch down
    // again before the count.
    crate.GetComponent<RigidBody>()->SetVelocity({});
    Simulate(0.1f);
    EXPECT_EQ(heard.Count("CollisionExit:Ground"), 1);
}

// A crate asleep on the ground hears nothing each step; whatever then happens to it, the pair
// carries on or ends as an awake one would: no second enter, and an exit once it has parted.
TEST_F(ContactFixture, ASleepingContactIsQuietThenCarriesOnOrEndsOnce) {
    enum class Then { WokenInPlace, LiftedAway, ColliderDisabled, Destroyed, HitByAnother };
    struct Case {
        const char* name;
        Then then;
        int exits;      // the ground's exits from the crate
        // Stays it then hears in 0.3 s: each step while touching awake, one step of grace on
        // parting.
        int fewestStays, mostStays;
    };
    // At 0.02 s a step, 0.3 s is 15 steps, so a crate woken in place hears 15 stays. The falling
    // crate's underside starts at 1.1, 0.1 m above this one, and takes about 0.14 s to land; the
    // stays begin only then, hence the wider range of 5 to 15.
    const Case cases[] = {
        {"woken in place", Then::WokenInPlace, 0, 15, 15},
        {"lifted away", Then::LiftedAway, 1, 1, 1},
        {"collider disabled", Then::ColliderDisabled, 1, 1, 1},
        {"destroyed", Then::Destroyed, 1, 0, 0},
        {"hit by another crate", Then::HitByAnother, 0, 5, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject& ground = Ground();
        auto& groundHeard = ground.AddComponent<Listener>();
        SceneObject& crate = Box("Crate", {0, 0.5f, 0}, {1, 1, 1});
        auto* rb = crate.GetComponent<RigidBody>();
        Simulate(4.0f);
        // Without sleep the quiet second below would be testing an awake contact, so the case
        // stops here if the crate has not settled.
        ASSERT_TRUE(rb->IsSleeping());
        ASSERT_EQ(groundHeard.Count("CollisionEnter:Crate"), 1);
        // Stays from the landing and settling are kept as a baseline and subtracted later, leaving
        // those heard after the change.
        const int staysAwake = groundHeard.Count("CollisionStay:Crate");
        Simulate(1.0f);
        EXPECT_EQ(groundHeard.Count("CollisionStay:Crate"), staysAwake) << "no stay while it sleeps";
        switch (c.then) {
        case Then::WokenInPlace:
            rb->WakeUp();
            break;
        case Then::LiftedAway:
            // No WakeUp here: moving the transform has to be enough for the sleeping pair to
            // notice that it has parted.
            crate.transform().SetPosition({0, 5, 0});
            rb->SetUseGravity(false);
            break;
        case Then::ColliderDisabled:
            crate.GetComponent<BoxCollider>()->enabled = false;
            break;
        case Then::Destroyed:
            scene->Destroy(crate);
            break;
        case Then::HitByAnother:
            Box("Falling", {0.2f, 1.6f, 0}, {1, 1, 1});
            break;
        }
        Simulate(0.3f);
        EXPECT_EQ(groundHeard.Count("CollisionEnter:Crate"), 1);
        EXPECT_EQ(groundHeard.Count("CollisionExit:Crate"), c.exits);
        const int stays = groundHeard.Count("CollisionStay:Crate") - staysAwake;
        EXPECT_GE(stays, c.fewestStays);
        EXPECT_LE(stays, c.mostStays);
        // Two of these may be absent: the crate after its own destruction, and the falling crate
        // in the cases that did not make one.
        for (SceneObject* o : {scene->Find("Crate"), scene->Find("Falling"), &ground})
            if (o) scene->Destroy(*o);
        scene->Step(0.02f);
    }
}

TEST_F(ContactFixture, IgnoredLayerPairPassesAndRestoringItStops) {
    const int kA = 8, kB = 9;
    Ground(0, kA);
    world.IgnoreLayerCollision(kA, kB, true);
    EXPECT_TRUE(runtime.layers().GetIgnoreLayerCollision(kB, kA)); // symmetric
    SceneObject& ghost = Box("Ghost", {0, 2, 0}, {1, 1, 1});
    ghost.SetLayer(kB);
    Simulate(1.0f);
    // A free fall of one second covers about 4.9 m, so the ghost is far below the ground's
    // surface, while a crate that was stopped would rest at 0.5.
    EXPECT_LT(ghost.transform().position().y, -0.5f);
    world.IgnoreLayerCollision(kA, kB, false);
    SceneObject& solid = Box("Solid", {3, 2, 0}, {1, 1, 1});
    solid.SetLayer(kB);
    Simulate(1.5f);
    EXPECT_NEAR(solid.transform().position().y, 0.5f, 0.05f);
    // Changing a body's layer at run time takes effect too.
    world.IgnoreLayerCollision(kA, 10, true);
    // The crate is resting on the ground at this moment, so the contact it already has must be
    // dropped too, not just new ones refused.
    solid.SetLayer(10);
    Simulate(1.0f);
    EXPECT_LT(solid.transform().position().y, 0.0f);
}

TEST_F(ContactFixture, LayerMatrixIsSymmetricAndSurvivesSceneLoads) {
    world.IgnoreLayerCollision(3, 17, true);
    for (int a = 0; a < 32; ++a)
        for (int b = 0; b < 32; ++b)
            ASSERT_EQ(runtime.layers().GetIgnoreLayerCollision(a, b),
                      runtime.layers().GetIgnoreLayerCollision(b, a));
    // The pair was ignored through the first scene's world, but the table belongs to the runtime.
    // A new scene's world therefore reads the same setting, here with the layers swapped.
    Scene& next = runtime.CreateScene("Next");
    EXPECT_TRUE(next.Service<PhysicsWorld>().GetIgnoreLayerCollision(17, 3));
    runtime.layers().IgnoreLayerCollision(3, 17, false);
}

TEST_F(ContactFixture, IgnoreCollisionForAPairLetsThemPass) {
    SceneObject& ground = Ground();
    SceneObject& a = Box("A", {0, 2, 0}, {1, 1, 1});
    world.IgnoreCollision(*a.GetComponent<BoxCollider>(), *ground.GetComponent<BoxCollider>());
    // The second crate is the control: same size and height but not in the ignored pair, so it
    // must land on the ground that the first one falls through.
    SceneObject& b = Box("B", {3, 2, 0}, {1, 1, 1});
    Simulate(1.5f);
    EXPECT_LT(a.transform().position().y, -0.5f);
    EXPECT_NEAR(b.transform().position().y, 0.5f, 0.05f);
}

TEST_F(ContactFixture, DispatchOrderIsStableAcrossRuns) {
    auto run = [](std::vector<std::string>& out) {
        // Each run has a runtime of its own, so nothing is carried from the first to the second
        // and equal lists must come from equal ordering.
        Runtime rt;
        Scene& s = rt.CreateScene("Order");
        SceneObject& g = s.CreateObject("Ground");
        g.transform().SetPosition({0, -0.5f, 0});
        g.AddComponent<BoxCollider>().SetSize({50, 1, 50});
        auto& heard = g.AddComponent<Listener>();
        for (int i = 0; i < 6; ++i) {
            SceneObject& o = s.CreateObject("Crate" + std::to_string(i));
            // Start heights alternate between 0.6 and 0.7, so several crates land together and
            // others at another moment. Those landing together are where an unstable order would
            // show.
            o.transform().SetPosition({float(i) * 1.5f - 4, 0.6f + 0.1f * float(i % 2), 0});
            o.AddComponent<BoxCollider>();
            o.AddComponent<RigidBody>();
        }
        for (int i = 0; i < 60; ++i) s.Step(0.02f);
        out = heard.events;
    };
    std::vector<std::string> first, second;
    run(first);
    run(second);
    EXPECT_EQ(first, second);
    // Two empty lists would also be equal, so the comparison proves something only if messages
    // were heard.
    EXPECT_FALSE(first.empty());
}

} // namespace
} // namespace nagar::test
