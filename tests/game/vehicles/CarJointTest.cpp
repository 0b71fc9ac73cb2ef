/*
 * Exercises the parts hinged to a car, its doors and bonnet, and its glass, on a fresh CarWorld
 * per case. Tests find a part by name under the car's root, then either call its handlers directly
 * with exact speeds or let the scene step it. A part is locked by closing one hinge limit to zero,
 * opened by restoring that limit, and torn off by a hard hit, a hard spin or, for an unlatched
 * bonnet, speed.
 */
#include "CarFixture.h"

#include "engine/base/Log.h"
#include "engine/physics/Joints.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/MeshRenderer.h"
#include "game/vehicles/CarJointControl.h"
#include "game/vehicles/GlassGlobal.h"

#include <stdexcept>
#include <vector>

namespace nagar::testing {
namespace {

// Throws when the name is unknown, so a renamed part fails with its name instead of a null
// dereference. Look a part up before dropping it: a dropped part has no parent and is no longer
// found under the root.
CarJointControl& PartOf(const CarWorld& w, const char* name) {
    for (CarJointControl* p : w.root->GetComponentsInChildren<CarJointControl>(true))
        if (p->gameObject().name() == name) return *p;
    throw std::runtime_error(std::string("no part ") + name);
}

TEST(CarJointControl, TheCarLocksEveryPartAtStartAndUnlockingRestoresTheAuthoredLimit) {
    struct Case {
        const char* part;
        // Picks the limit that locking moves: false closes the minimum (Door0, -70 to 0), true the
        // maximum (Caput, 60 to 0).
        bool maxLock;
        float authored; // the limit locking closes
    };
    for (const Case& c : {Case{"Door0", false, -70.0f}, Case{"Caput", true, 60.0f}}) {
        SCOPED_TRACE(c.part);
        CarWorld w;
        CarJointControl& part = PartOf(w, c.part);
        ASSERT_TRUE(part.hingJoint);
        EXPECT_EQ(part.maxLock, c.maxLock);
        EXPECT_TRUE(part.locked());
        // The part keeps the authored value in its own field while the hinge's limit is zero;
        // unlocking copies from there.
        EXPECT_EQ(c.maxLock ? part.maxLimit : part.minLimit, c.authored);
        EXPECT_EQ(c.maxLock ? part.hingJoint->limits.max : part.hingJoint->limits.min, 0.0f);
        part.UnLockJoint();
        EXPECT_FALSE(part.locked());
        EXPECT_EQ(c.maxLock ? part.hingJoint->limits.max : part.hingJoint->limits.min, c.authored);
        part.UnLockJoint(); // already open: nothing
        EXPECT_EQ(c.maxLock ? part.hingJoint->limits.max : part.hingJoint->limits.min, c.authored);
        part.LockJoint();
        EXPECT_TRUE(part.locked());
    }
}

TEST(CarJointControl, UnlockingAPartWithoutAHingeOnlyLogsItsName) {
    CarWorld w;
    CarJointControl& door = PartOf(w, "Door0");
    door.DropThisPiece();
    w.Frames(1);
    // Capturing starts after the drop, so the expected line has to come from the unlock call.
    LogCapture log;
    door.UnLockJoint();
    EXPECT_TRUE(log.Contains("Door0 Returned"));
}

// A door swung open, then pushed back toward its frame: it latches as it passes closed,
// whichever side it reads from.
TEST(CarJointControl, ADoorSwingingShutLatchesOnce) {
    CarWorld w;
    CarJointControl& door = PartOf(w, "Door0");
    door.UnLockJoint();
    // Swing it open and back shut on the hinge's motor.
    HingeJoint& hinge = *door.hingJoint;
    hinge.useMotor = true;
    // A negative target drives the door toward its authored limit of -70. It must pass -20 here so
    // that the way back starts well outside the latch angle.
    hinge.motor = {-120.0f, 400.0f, false};
    w.Seconds(0.4f);
    EXPECT_FALSE(door.locked());
    EXPECT_LT(door.SwingAngle(), -20.0f);
    hinge.motor = {150.0f, 400.0f, false};
    float passed = -90;
    // The bound of 100 frames, two seconds, makes a door that fails to latch fail the test instead
    // of looping forever. The last value stored in passed is the angle after the frame that
    // latched.
    for (int i = 0; i < 100 && !door.locked(); ++i) {
        w.Frames(1);
        passed = door.SwingAngle();
    }
    EXPECT_TRUE(door.locked());
    // The five degrees of slack cover how far the door can be read from the latch angle around the
    // step in which it latches.
    EXPECT_GT(passed, -CarJointControl::kLatchAngle - 5.0f);
    EXPECT_LT(passed, -1.0f); // latched on the way, before it stopped
}

TEST(CarJointControl, HardHitsAndHardSpinsTearAPartOff) {
    struct Case {
        const char* what;
        // A row uses one of the two; a hitSpeed of zero selects the spin branch.
        float hitSpeed, spin;
        bool drops;
    };
    // The rows bracket the two thresholds: a hit drops the door somewhere above 69 and by 71, a
    // spin somewhere above 45 and by 51.
    const std::vector<Case> cases = {
        {"hit at 71", 71, 0, true},
        {"hit at 69", 69, 0, false},
        {"spin at 51", 0, 51, true},
        {"spin at 45", 0, 45, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarWorld w;
        CarJointControl& door = PartOf(w, "Door0");
        const int health = door.health;
        if (c.hitSpeed > 0) {
            Collision hit;
            hit.relativeVelocity = {c.hitSpeed, 0, 0};
            // Calling the handler directly gives it the exact speed, which a simulated crash would
            // not.
            door.OnCollisionEnter(hit);
            // A hit costs its speed in whole points, so 71 takes 71 health, whether or not the
            // part drops.
            EXPECT_EQ(door.health, health - int(c.hitSpeed));
        } else {
            door._rigidbody->SetAngularVelocity({c.spin, 0, 0});
            door.PhysicsStep(); // one step's check
        }
        EXPECT_EQ(door.dropped(), c.drops);
        if (!c.drops) continue;
        EXPECT_FALSE(door.enabled);
        EXPECT_EQ(door.transform().parent(), nullptr); // a loose object in the world
        // Disabling and detaching show at once, but the hinge is checked after a frame has passed.
        w.Frames(1);
        EXPECT_EQ(door.GetComponent<HingeJoint>(), nullptr);
        EXPECT_FALSE(door.hingJoint);
    }
}

TEST(CarJointControl, ManySmallHitsWearAPartWithoutDroppingIt) {
    CarWorld w;
    CarJointControl& door = PartOf(w, "Door0");
    Collision hit;
    // At 40 a hit stays under the drop threshold. Eight of them take 320 points and push health
    // below zero, which shows that the drop depends on the single hit and not on the health left.
    hit.relativeVelocity = {0, 0, 40};
    for (int i = 0; i < 8; ++i) door.OnCollisionEnter(hit);
    EXPECT_LT(door.health, 0);
    EXPECT_FALSE(door.dropped());
}

TEST(CarJointControl, AnUnlatchedBonnetFliesOffAtSpeedALatchedOneHolds) {
    for (bool unlatched : {false, true}) {
        SCOPED_TRACE(unlatched ? "unlatched" : "latched");
        CarWorld w;
        CarJointControl& caput = PartOf(w, "Caput");
        if (unlatched) caput.UnLockJoint();
        // The speed is set on the bonnet's own body and the check called directly, so the rest of
        // the car can stay still.
        caput._rigidbody->SetVelocity({0, 0, 31});
        caput.CheckCaput();
        EXPECT_EQ(caput.dropped(), unlatched);
        if (!unlatched) {
            ASSERT_TRUE(caput.hingJoint);
            EXPECT_TRUE(caput.hingJoint->useMotor);
            // A speed of 31 gives a motor force of about 310, ten per unit of speed, pressing the
            // latched bonnet down.
            EXPECT_NEAR(caput.hingJoint->motor.force, 310.0f, 1.0f); // harder the faster it goes
        } else {
            // The torn-off bonnet is thrown upward, so it clears the car.
            EXPECT_GT(caput._rigidbody->velocity().y, 9.0f);
        }
    }
}

TEST(GlassGlobal, ABrokenPaneShowsItsCracksAndLetsShotsThrough) {
    CarWorld w;
    GlassGlobal* pane = w.root->GetComponentInChildren<GlassGlobal>();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->gameObject().name(), "GlassCollider");
    // The ray starts three units in front of the pane and runs back for 3.5, ending half a unit
    // behind it.
    const Vec3 origin = pane->transform().position() + pane->transform().forward() * 3.0f;
    RaycastHit hit;
    PhysicsWorld& physics = w.scene.Service<PhysicsWorld>();
    ASSERT_TRUE(physics.Raycast(origin, -pane->transform().forward(), &hit, 3.5f));
    EXPECT_EQ(hit.collider->gameObject().name(), "GlassCollider");
    // Keeps the unbroken mesh to compare with, since breaking swaps the filter's mesh.
    const auto whole = pane->meshFilter->mesh;
    pane->BreakGlass();
    EXPECT_NE(pane->meshFilter->mesh, whole);
    EXPECT_EQ(pane->meshFilter->mesh, pane->replacedGlass);
    w.Frames(1);
    // The second ray may hit something behind the pane or nothing at all; both are fine as long as
    // it is not the pane.
    if (physics.Raycast(origin, -pane->transform().forward(), &hit, 3.5f)) {
        EXPECT_NE(hit.collider->gameObject().name(), "GlassCollider");
    }
    pane->BreakGlass(); // again: no change
    EXPECT_EQ(pane->meshFilter->mesh, pane->replacedGlass);
}

} // namespace
} // namespace nagar::testing
