/*
 * Drives a four-wheeled test car on flat ground and checks its springs, tyres, brakes and steering
 * through the readings of its wheels and body. Most tests let the car settle first, set the wheel
 * inputs once, simulate for a while and then compare speed, slip or position with loose bounds.
 * Inputs stay on the wheels until changed, so one call can drive many frames. The table test swaps
 * in its own runtime, scene and car for each run, and the shared helpers follow because they read
 * the fixture's pointers.
 */
#include "PhysicsFixture.h"

#include "content/fixtures/PhysicsFixtures.h"
#include "engine/physics/CharacterMover.h"
#include "engine/physics/WheelCollider.h"

#include <cmath>

namespace nagar::test {
namespace {

// One set of inputs for Apply; the defaults leave the car rolling freely with its wheels straight.
struct Drive {
    float motor = 0, brake = 0, steer = 0;
    bool handbrake = false;
};

class CarFixture : public WorldFixture {
protected:
    TestCar car;
    void SetUpCar(CarTyres tyres = CarTyres::Player) {
        MakeFlatGround(*scene);
        car = MakeTestCar(*scene, {0, 0, 0}, Quat{}, tyres);
        Simulate(1.0f); // settle on the springs
    }
    // Signed speed along the car's nose: negative in reverse, and near zero in a pure sideways
    // slide however fast the body moves.
    float Speed() const { return Vec3::Dot(car.body->velocity(), car.root->transform().forward()); }
    float YawRate() const { return car.body->angularVelocity().y; }
    void Apply(const Drive& d) {
        // Must come before the handbrake block, which overrides the brake torque on the rear
        // wheels, 2 and 3, and cuts their side grip so that the tail can swing out.
        car.Drive(d.motor, d.brake, d.steer);
        if (d.handbrake)
            for (int i = 2; i < 4; ++i) {
                car.wheels[i]->brakeTorque = 100000;
                car.wheels[i]->sidewaysFriction.stiffness = 0.1f;
            }
    }
};

TEST_F(CarFixture, RestsOnItsSpringsAtTheTargetPosition) {
    SetUpCar();
    for (WheelCollider* w : car.wheels) {
        EXPECT_TRUE(w->isGrounded());
        WheelHit hit;
        ASSERT_TRUE(w->GetGroundHit(hit));
        EXPECT_EQ(hit.collider->gameObject().name(), "Ground");
        // Each wheel carries a quarter of the weight: 1500 * 9.81 / 4 is about 3679, give or take
        // 368.
        EXPECT_NEAR(hit.force, 1500 * 9.81f / 4, 1500 * 9.81f / 4 * 0.1f);
        Vec3 p;
        Quat q;
        w->GetWorldPose(p, q);
        EXPECT_NEAR(p.y, w->radius, 0.03f);
    }
    EXPECT_LT(car.body->velocity().Magnitude(), 0.05f);
    EXPECT_NEAR(car.root->transform().position().y, 0.0f, 0.03f);
    // Vehicle bodies never sleep, so the wheels keep working.
    Simulate(5.0f);
    EXPECT_FALSE(car.body->IsSleeping());
}

TEST_F(CarFixture, AcceleratesReachesASteadySpeedAndStopsUnderBrakes) {
    SetUpCar();
    // Drag grows with speed and so sets a top speed; under constant torque the later check that v1
    // and v2 agree within 2% depends on such a limit.
    car.body->drag = 0.3f;
    Apply({400, 0, 0});
    Simulate(3.0f);
    float early = Speed();
    EXPECT_GT(early, 2.5f);
    // rpm is the spin of a rolling wheel.
    float rolling = early / (2 * 3.14159f * car.wheels[2]->radius) * 60;
    // At radius 0.35 a speed of 2.5 means about 68 rpm. The driven rear wheel gets twice the
    // tolerance of the front one because it slips while pulling.
    EXPECT_NEAR(car.wheels[2]->rpm(), rolling, rolling * 0.2f);
    EXPECT_NEAR(car.wheels[0]->rpm(), rolling, rolling * 0.1f);
    Simulate(20.0f);
    float v1 = Speed();
    Simulate(3.0f);
    float v2 = Speed();
    EXPECT_GT(v1, early);
    EXPECT_NEAR(v2, v1, v1 * 0.02f);
    // Straight driving barely slips: the rolling front wheels not at all, the driven rear
    // ones only forward, by what the drive takes.
    WheelHit hit;
    ASSERT_TRUE(car.wheels[0]->GetGroundHit(hit));
    EXPECT_LT(std::fabs(hit.sidewaysSlip), 0.2f);
    EXPECT_LT(std::fabs(hit.forwardSlip), 0.2f);
    ASSERT_TRUE(car.wheels[2]->GetGroundHit(hit));
    EXPECT_LT(std::fabs(hit.sidewaysSlip), 0.2f);
    EXPECT_GT(hit.forwardSlip, 0.0f);
    Apply({0, 3000, 0});
    Simulate(6.0f);
    EXPECT_LT(std::fabs(Speed()), 0.05f);
    EXPECT_NEAR(car.wheels[2]->rpm(), 0.0f, 1.0f);
}

TEST_F(CarFixture, SidewaysSlideReadsAsASlide) {
    SetUpCar();
    car.body->SetVelocity({8, 0, 0}); // sliding sideways, facing +Z
    // Just two frames, so the slip is read before the tyres have had time to stop the slide.
    Simulate(0.04f);
    WheelHit hit;
    ASSERT_TRUE(car.wheels[0]->GetGroundHit(hit));
    EXPECT_GT(std::fabs(hit.sidewaysSlip), 2.0f);
    EXPECT_GT(hit.sidewaysSlip, 0.0f); // moving to the wheel's right
    Simulate(3.0f);
    EXPECT_LT(car.body->velocity().Magnitude(), 0.3f); // the tyres stop the slide
}

TEST_F(CarFixture, StaysStableWithTheTrafficTyres) {
    SetUpCar(CarTyres::Traffic);
    Apply({600, 0, 15});
    // Checked after each of the 500 frames, since a brief spin or tip could be over by the end of
    // the 10 s. An up.y above 0.9 allows a tilt of about 25 degrees.
    for (int i = 0; i < 500; ++i) {
        scene->Step(0.02f);
        ASSERT_TRUE(car.root->transform().position().IsFinite()) << i;
        ASSERT_LT(car.body->angularVelocity().Magnitude(), 3.0f) << i;
        ASSERT_GT(car.root->transform().up().y, 0.9f) << i;
    }
    EXPECT_GT(Speed(), 2.0f);
    EXPECT_GT(YawRate(), 0.1f);
    Apply({0, 5000, 0});
    Simulate(5.0f);
    EXPECT_LT(car.body->velocity().Magnitude(), 0.1f);
    // Parked with huge grip: no creep, no jitter.
    Vec3 parked = car.root->transform().position();
    Simulate(3.0f);
    EXPECT_LT(Vec3::Distance(parked, car.root->transform().position()), 0.01f);
}

TEST_F(CarFixture, RadiusWritableAndWheelsEnableAtRunTime) {
    SetUpCar();
    car.wheels[0]->radius = 0.0001f; // a flattened tyre keeps halving; it never breaks the model
    car.wheels[1]->enabled = false;
    Simulate(1.0f);
    EXPECT_TRUE(car.root->transform().position().IsFinite());
    EXPECT_FALSE(car.wheels[1]->isGrounded());
    EXPECT_LT(car.root->transform().position().y, -0.05f); // the front sags without them
    // Undoing both changes must bring the car back to its first rest height, so neither may leave
    // lasting damage in the wheel state.
    car.wheels[0]->radius = 0.35f;
    car.wheels[1]->enabled = true;
    Simulate(2.0f);
    EXPECT_NEAR(car.root->transform().position().y, 0.0f, 0.03f);
}

// Signs, rest and rpm across frame rates for each kind of input; brake distances agree.
TEST_F(CarFixture, DriveTableHoldsAtEveryFrameRate) {
    struct Case {
        const char* name;
        Drive drive;
        float speedSign; // −1, 0, +1
        float yawSign;
    };
    const Case cases[] = {
        {"rest", {}, 0, 0},
        {"throttle", {500, 0, 0}, 1, 0},
        {"reverse", {-500, 0, 0}, -1, 0},
        {"steer right", {500, 0, 25}, 1, 1},
        {"steer left", {500, 0, -25}, 1, -1},
        {"handbrake turn", {0, 0, 25, true}, 1, 1},
        {"brake", {0, 4000, 0}, 0, 0},
    };
    const float rates[] = {30, 60, 144};
    for (const Case& c : cases) {
        // One distance per frame rate, compared only for the brake case once all three runs are
        // done.
        float stopDistance[3] = {};
        for (int r = 0; r < 3; ++r) {
            Runtime rt;
            // Points the fixture at this run's scene, which Simulate then steps; world still
            // belongs to the fixture's own scene. rt dies at the end of the iteration, so scene
            // and car must not be used after it until they are set again.
            scene = &rt.CreateScene("Table");
            MakeFlatGround(*scene);
            car = MakeTestCar(*scene, {0, 0, 0});
            const float frame = 1.0f / rates[r];
            Simulate(1.0f, frame);
            // name is a plain C string, so one side is made a std::string to compare the text and
            // not the pointers.
            bool rolling = c.name == std::string("brake") || c.drive.handbrake;
            if (rolling) {
                // These cases need speed to lose: from rest, the brake case would pass its speed
                // check without braking at all. The half second of coasting lets the wheels come
                // up to rolling speed before the inputs go on.
                car.body->SetVelocity({0, 0, 10});
                for (WheelCollider* w : car.wheels) w->motorTorque = 0;
                Simulate(0.5f, frame);
            }
            Vec3 start = car.root->transform().position();
            Apply(c.drive);
            // The handbrake turn is read early, while the car still has the forward speed and yaw
            // that its row expects.
            Simulate(c.drive.handbrake ? 0.8f : 3.0f, frame);
            std::string where = std::string(c.name) + " at " + std::to_string(int(rates[r])) + " fps";
            float speed = Speed(), yaw = YawRate();
            if (c.speedSign > 0) {
                EXPECT_GT(speed, 0.5f) << where;
            } else if (c.speedSign < 0) {
                EXPECT_LT(speed, -0.5f) << where;
            } else {
                EXPECT_LT(std::fabs(speed), 0.05f) << where;
            }
            if (c.yawSign > 0) {
                EXPECT_GT(yaw, 0.05f) << where;
            } else if (c.yawSign < 0) {
                EXPECT_LT(yaw, -0.05f) << where;
            } else {
                EXPECT_LT(std::fabs(yaw), 0.02f) << where;
            }
            if (c.drive.handbrake) {
                // Exactly zero, not just small: the handbrake torque must lock the wheel while the
                // car is still moving.
                EXPECT_EQ(car.wheels[2]->rpm(), 0.0f) << where;
            }
            if (c.drive.motor != 0 && c.drive.steer == 0) {
                // A positive product means the wheel spins the way the motor drives it, so the
                // -500 of reverse needs a negative rpm.
                EXPECT_GT(car.wheels[2]->rpm() * c.drive.motor, 0.0f) << where;
            }
            stopDistance[r] = Vec3::Distance(start, car.root->transform().position());
        }
        if (c.name == std::string("brake")) {
            // Keeps the comparison below meaningful, since distances near zero would say nothing
            // about braking; the 30 fps run is the reference for the other two.
            EXPECT_GT(stopDistance[0], 2.0f);
            for (int r = 1; r < 3; ++r)
                EXPECT_NEAR(stopDistance[r], stopDistance[0], stopDistance[0] * 0.05f);
        }
    }
}

TEST_F(CarFixture, CarAndCharacterDoNotPassThroughEachOther) {
    SetUpCar();
    SceneObject& man = scene->CreateObject("Pedestrian");
    man.transform().SetPosition({0, 0, 8});
    auto& mover = man.AddComponent<CharacterMover>();
    mover.height = 1.8f;
    mover.radius = 0.4f;
    // Half the height, which puts the capsule's lowest point at the object's own position, on the
    // ground.
    mover.centre = {0, 0.9f, 0};
    Apply({800, 0, 0});
    for (int i = 0; i < 200; ++i) {
        // The small downward part keeps the character pressed to the ground while the car
        // approaches. The nose starts at 2.1 and the capsule's near side at 7.6, so there is a gap
        // of 5.5 to close.
        mover.Move({0, -0.1f, 0});
        scene->Step(0.02f);
    }
    // The car's nose (z + 2.1) stays behind the character's capsule (z − 0.4).
    EXPECT_LT(car.root->transform().position().z + 2.1f, man.transform().position().z - 0.35f);
    // Walking into the stopped car is stopped too.
    for (int i = 0; i < 100; ++i) {
        // Asks for 5 units of walking in total, towards the car, whose motor torque is still on.
        mover.Move({0, -0.1f, -0.05f});
        scene->Step(0.02f);
    }
    // Compares where both are now, so it holds even if one has pushed the other; using 0.35 for a
    // radius of 0.4 allows 0.05 of overlap.
    EXPECT_GT(man.transform().position().z - 0.35f, car.root->transform().position().z + 2.1f);
}

} // namespace
} // namespace nagar::test
