#include "BikeFixture.h"

#include "engine/audio/AudioSource.h"
#include "engine/base/Log.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"

#include <cmath>
#include <vector>

namespace nagar::testing {
namespace {

Quat Lying(float degrees) { return Quat::AngleAxis(degrees, Vec3::Forward()); }

// One frame of held buttons and axes, then Control() on a bike put at the given wheel and body
// speeds.
struct ControlCase {
    const char* name;
    std::vector<const char*> held;
    const char* axis;
    float axisValue;
    float rpm, speed, startAccelerate;
    bool crashed;
    float accelerate, motor, rearBrake, rearSide, frontBrake;
};

TEST(BikeControl, InputsAndWheelSpeedsGiveTorquesBrakesAndGrip) {
    constexpr float T = 900.0f;  // the street bike's torque
    constexpr float side = 1.0f; // its rear sideways stiffness as built
    constexpr float slide = BikeControl::kHandbrakeSideStiffness;
    constexpr float hand = BikeControl::kRearHandbrake;
    const std::vector<ControlCase> cases = {
        //                                 held  axis value  rpm  speed start crashed accel  motor rear  side
        //                                 front
        {"gas", {"W"}, nullptr, 0, 10, 10, 0.0f, false, 1.0f, T, 0, side, 0},
        {"gas past the top speed is cut", {"W"}, nullptr, 0, 151, 150, 1.0f, false, 1.0f, 3, 0, side, 0},
        {"brake while rolling forward", {"S"}, nullptr, 0, 10, 10, 0.0f, false, -1.0f, -T, 0, side, 5000},
        {"reverse past its limit", {"S"}, nullptr, 0, -10, 35, 0.0f, false, -1.0f, -3, 0, side, 0},
        {"reverse within its limit", {"S"}, nullptr, 0, -10, 20, 0.0f, false, -1.0f, -T, 0, side, 0},
        {"gas while rolling back", {"W"}, nullptr, 0, -10, 10, 0.0f, false, 1.0f, T, 0, side, 5000},
        {"engine braking forward", {}, nullptr, 0, 20, 20, 0.0f, false, 0.0f, -1000, 0, side, 0},
        {"engine braking backward", {}, nullptr, 0, -20, 20, 0.0f, false, 0.0f, 1000, 0, side, 0},
        {"standing still coasts", {}, nullptr, 0, 0, 0, 0.0f, false, 0.0f, 0, 0, side, 0},
        {"a released throttle eases off", {}, nullptr, 0, 20, 20, 0.5f, false, 0.4f, 0.4f * T, 0, side, 0},
        {"right trigger", {}, "PS4_R2", 0.6f, 20, 20, 0.0f, false, 0.6f, 0.6f * T, 0, side, 0},
        {"left trigger brakes", {}, "PS4_L2", 0.4f, 20, 20, 0.0f, false, -0.4f, -0.4f * T, 0, side, 2000},
        {"handbrake", {"Jump"}, nullptr, 0, 20, 20, 0.0f, false, 0.0f, -1000, hand, slide, 0},
        {"rear brake button", {"PS4_R1"}, nullptr, 0, 20, 20, 0.0f, false, 0.0f, -1000, hand, slide, 0},
        {"crashed bike slides", {}, nullptr, 0, 20, 20, 0.0f, true, 0.0f, -1000, 0, slide, 0},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        BikeWorld w(BikeWorld::Options{.settle = 0.1f});
        ASSERT_FLOAT_EQ(w.bike->maxTorque, T);
        ASSERT_FLOAT_EQ(w.bike->mySideFriction, side);
        for (const char* b : c.held) w.script.Hold(b);
        if (c.axis) w.script.Axis(c.axis, c.axisValue);
        w.Frames(1); // the input layer sees the buttons; the bike is not controllable
        w.bike->rpm = c.rpm;
        w.bike->currentSpeed = c.speed;
        w.bike->accelerate = c.startAccelerate;
        w.bike->loseControl = c.crashed;
        w.bike->Control();
        EXPECT_NEAR(w.bike->accelerate, c.accelerate, 1e-4f);
        EXPECT_NEAR(w.wheel(1).motorTorque, c.motor, 0.05f);
        EXPECT_EQ(w.wheel(1).brakeTorque, c.rearBrake);
        EXPECT_FLOAT_EQ(w.wheel(1).sidewaysFriction.stiffness, c.rearSide);
        EXPECT_NEAR(w.wheel(0).brakeTorque, c.frontBrake, 0.5f);
        EXPECT_EQ(w.wheel(0).motorTorque, 0.0f); // the front wheel never drives
    }
}

TEST(BikeControl, SteeringLocksLessWithSpeedWithTheAxisOrTheButtons) {
    struct Case {
        const char* name;
        bool arrows;
        const char* held;
        float axis, startSteer, speed, steer, steerAngle;
    };
    // steerAngle = -steer * (35 * speed / 350 - 35), within ±60.
    const std::vector<Case> cases = {
        {"axis full right at rest", false, nullptr, 1.0f, 0.0f, 0, 1.0f, 35.0f},
        {"axis half left at 100", false, nullptr, -0.5f, 0.0f, 100, -0.5f, -12.5f},
        {"button eases toward left", true, "A", 0.0f, 0.0f, 0, -0.1f, -3.5f},
        {"button released eases back", true, nullptr, 0.0f, 0.5f, 0, 0.4f, 14.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BikeWorld w(BikeWorld::Options{.settle = 0.1f});
        w.bike->useSteerArrows = c.arrows;
        if (c.held) w.script.Hold(c.held);
        w.script.Axis(controls::Horizontal, c.axis);
        w.Frames(1);
        w.bike->steer = c.startSteer;
        w.bike->currentSpeed = c.speed;
        w.bike->Control();
        EXPECT_NEAR(w.bike->steer, c.steer, 1e-4f);
        EXPECT_NEAR(w.bike->steerAngle, c.steerAngle, 1e-3f);
    }
}

// The lean input with the buttons starts from the last lean, not from the steering, so it
// settles at k·5dt / (1 − k) with k = clamp(speed, 0, 40) / 50; the axis gives axis × k'
// with k' = clamp(speed, 0, 40) / 100. At a fixed 50 frames a second.
TEST(BikeControl, LeanInputFollowsTheButtonsOrTheAxisScaledBySpeed) {
    struct Case {
        const char* name;
        bool arrows;
        const char* held;
        float axis, kmh, startSideDrag;
        int frames;
        float sideDrag;
    };
    const std::vector<Case> cases = {
        {"button, first frame from rest", true, "A", 0, 40, 0.0f, 1, -0.08f},
        {"button starts from the last lean", true, "A", 0, 40, -0.3f, 1, -0.32f},
        {"button settles at 40 km/h", true, "A", 0, 40, 0.0f, 200, -0.4f},
        {"button is clamped above 40 km/h", true, "D", 0, 90, 0.0f, 200, 0.4f},
        {"button settles lower at 20 km/h", true, "A", 0, 20, 0.0f, 200, -0.4f * 0.1f / 0.6f},
        {"no button lets the lean go", true, nullptr, 0, 40, -0.3f, 200, 0.0f},
        {"axis at 20 km/h", false, nullptr, -1.0f, 20, 0.0f, 1, -0.2f},
        {"axis is clamped above 40 km/h", false, nullptr, 0.5f, 90, 0.0f, 1, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BikeWorld w(BikeWorld::Options{.settle = 0.1f});
        RigidBody& body = w.body();
        body.SetKinematic(true); // holds the speed the case asks for
        body.SetVelocity(w.root->transform().forward() * (c.kmh / 3.6f));
        w.bike->useSteerArrows = c.arrows;
        w.bike->controlable = true;
        if (c.held) w.script.Hold(c.held);
        w.script.Axis(controls::Horizontal, c.axis);
        w.Frames(1);
        w.bike->sideDrag = c.startSideDrag;
        w.Frames(c.frames);
        EXPECT_NEAR(w.bike->currentSpeed, std::min(c.kmh, w.bike->topSpeed), 0.01f);
        EXPECT_NEAR(w.bike->sideDrag, c.sideDrag, 2e-3f);
    }
}

// A sideways slide of the rear wheel beyond 2 crashes the bike at any speed; a wheel off the
// ground has no slip, whatever it read before.
TEST(BikeControl, RearWheelSlideCrashesAndAnAirborneWheelDoesNot) {
    struct Case {
        const char* name;
        float forward, sideways; // m/s
        bool airborne;
        bool crashed;
    };
    const std::vector<Case> cases = {
        {"slip 1.9 at rest", 0, 1.9f, false, false},   {"slip 2.1 at rest", 0, 2.1f, false, true},
        {"slip -2.1 at rest", 0, -2.1f, false, true},  {"slip 1.9 at speed", 10, 19.0f, false, false},
        {"slip 2.1 at speed", 10, 21.0f, false, true}, {"airborne with a stale slide", 0, 3.0f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BikeWorld w;
        w.bike->controlable = true;
        RigidBody& body = w.body();
        if (c.airborne) {
            w.bike->wheelHit.sidewaysSlip = 2.5f; // what it read before leaving the ground
            w.root->transform().SetPosition(w.root->transform().position() + Vec3{0, 3, 0});
        }
        // Upright, so the springs of a bike leaning on its stand do not push the slide up or down.
        w.root->transform().SetRotation(Quat{});
        body.SetAngularVelocity({});
        const Transform& t = w.root->transform();
        body.SetVelocity(t.forward() * c.forward + t.right() * c.sideways);
        w.Frames(1); // one physics step: the wheel reads the slide before its tyre grips
        EXPECT_EQ(w.wheel(1).isGrounded(), !c.airborne);
        if (c.airborne) {
            EXPECT_EQ(w.bike->wheelHit.sidewaysSlip, 0.0f);
        } else {
            // The step's gravity and spring take a little of the slide before the wheel reads it.
            const float slip = std::fabs(c.sideways) / std::max(c.forward, 1.0f);
            EXPECT_NEAR(std::fabs(w.bike->wheelHit.sidewaysSlip), slip, 0.15f);
            EXPECT_EQ(std::fabs(w.bike->wheelHit.sidewaysSlip) > 2.0f, c.crashed);
        }
        EXPECT_EQ(w.bike->loseControl, c.crashed);
        EXPECT_EQ(w.bike->controlable, !c.crashed);
    }
}

// Lifting: 0.5 s of nothing, 2 s of the lifting torque, then control back, but only to a rider.
TEST(BikeControl, GetUpLiftsAFallenBikeAndGivesControlOnlyToARider) {
    for (bool rider : {true, false}) {
        SCOPED_TRACE(rider ? "with a rider" : "riderless");
        BikeWorld w(BikeWorld::Options{.settle = 0.02f});
        w.bike->loseControl = true; // a crashed bike stays down
        w.root->transform().SetPositionAndRotation({0, 0.5f, 0}, Lying(80.0f));
        w.Seconds(1.5f);
        w.bike->hasRider = rider;
        ASSERT_GT(w.bike->Tilt(), 25.0f); // down, as a rider would see it (more than 20 degrees)
        w.bike->StartGetUp();
        float maxStability = 0.0f;
        // (time, gettingUp, controlable, loseControl)
        struct Mark {
            float t;
            bool gettingUp, controlable, loseControl;
        };
        const Mark marks[] = {{0.46f, false, false, true},
                              {0.54f, true, false, true},
                              {2.46f, true, false, true},
                              {2.54f, false, rider, !rider}};
        float t = 0.0f;
        for (const Mark& m : marks) {
            while (t < m.t - 1e-4f) {
                w.Frames(1);
                t += 0.02f;
                maxStability = std::max(maxStability, w.bike->stability);
            }
            SCOPED_TRACE(m.t);
            EXPECT_EQ(w.bike->gettingUp, m.gettingUp);
            EXPECT_EQ(w.bike->controlable, m.controlable);
            EXPECT_EQ(w.bike->loseControl, m.loseControl);
        }
        EXPECT_GT(maxStability, 0.5f); // 1 - e^{-0.5 × 2 s}
        if (rider) {
            EXPECT_EQ(w.wheel(0).brakeTorque, 0.0f);
            EXPECT_EQ(w.wheel(1).brakeTorque, 0.0f);
            EXPECT_LT(w.bike->Tilt(), 20.0f); // the lifting torque stood it up
        }
        const float lifted = w.bike->stability;
        w.Seconds(2.0f);
        EXPECT_LT(w.bike->stability, lifted * 0.25f); // eases back once the lift is over
    }
}

TEST(BikeControl, SteeringButtonsComeFromTheSettingsStore) {
    struct Case {
        const char* name;
        bool store;
        std::optional<int> value;
        bool arrows;
    };
    const std::vector<Case> cases = {
        {"no store", false, std::nullopt, false},
        {"key absent", true, std::nullopt, false},
        {"key 0", true, 0, false},
        {"key 1", true, 1, true},
        {"key 2", true, 2, true},
        {"key -1", true, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BikeWorld w(BikeWorld::Options{.withSettings = c.store, .useSteerArrows = c.value, .settle = 0.02f});
        EXPECT_EQ(w.bike->useSteerArrows, c.arrows);
        // Parked bikes show their front wheel turned a whole number of degrees in [-20, 20).
        EXPECT_EQ(w.bike->steerAngle, std::round(w.bike->steerAngle));
        EXPECT_GE(w.bike->steerAngle, -20.0f);
        EXPECT_LT(w.bike->steerAngle, 20.0f);
    }
}

TEST(BikeControl, StandingBikeLeansOnItsStandAndSmokes) {
    BikeWorld w;
    w.Seconds(2.0f);
    EXPECT_GT(w.bike->playerWeightShift, 0.99f);
    EXPECT_TRUE(w.bike->exhaustSmokes[0]->isPlaying());
    EXPECT_LT(w.bike->Tilt(), 20.0f); // the righting torque holds the lean
    w.bike->controlable = true;
    w.script.Hold(controls::Gas);
    w.Seconds(3.0f);
    EXPECT_GT(w.bike->currentSpeed, 5.0f);
    EXPECT_LT(w.bike->playerWeightShift, 0.05f);
    EXPECT_FALSE(w.bike->exhaustSmokes[0]->isPlaying());
}

// The push a tipped bike gets while ridden must never lift it off the ground: upside down it
// is strongest (22 N a degree, 3960 N). The roll is held so that only the push and the weight act.
TEST(BikeControl, TipOverPushNeverLiftsTheBike) {
    for (const BikeKind& kind : BikeKinds()) {
        SCOPED_TRACE(kind.name);
        BikeWorld w(BikeWorld::Options{.kind = kind.name.c_str(), .settle = 0.02f});
        w.root->transform().SetPositionAndRotation({0, 1.0f, 0}, Lying(180.0f));
        w.body().SetConstraints(kFreezeRotation);
        w.Seconds(1.5f); // lands on its back
        w.bike->controlable = true;
        const float y = w.body().position().y;
        float highest = y;
        for (int i = 0; i < 150; ++i) {
            w.Frames(1);
            highest = std::max(highest, w.body().position().y);
        }
        EXPECT_GT(w.bike->Tilt(), 179.0f);
        EXPECT_LT(highest - y, 0.01f);
        // The push is there: a bike a third lighter rises.
        w.body().SetMass(kind.mass * 0.66f);
        w.Seconds(1.0f);
        EXPECT_GT(w.body().position().y - y, 0.5f);
    }
}

// Full throttle on the flat: 50 km/h within 5 s and 80 within 12, upright and straight.
TEST(BikeControl, EveryKindReachesItsSpeedsOnItsWheelsAndStaysUp) {
    for (const BikeKind& kind : BikeKinds()) {
        SCOPED_TRACE(kind.name);
        BikeWorld w(BikeWorld::Options{.kind = kind.name.c_str()});
        w.bike->controlable = true;
        w.bike->hasRider = true;
        w.script.Hold(controls::Gas);
        float to50 = -1, to80 = -1, worstTilt = 0;
        for (int i = 1; i <= 600 && to80 < 0; ++i) {
            w.Frames(1);
            const float kmh = w.ForwardSpeedKmh();
            if (to50 < 0 && kmh >= 50) to50 = float(i) * 0.02f;
            if (to80 < 0 && kmh >= 80) to80 = float(i) * 0.02f;
            worstTilt = std::max(worstTilt, w.bike->Tilt());
        }
        EXPECT_GT(to50, 0.0f);
        EXPECT_LE(to50, 5.0f);
        EXPECT_GT(to80, 0.0f);
        EXPECT_LE(to80, 12.0f);
        EXPECT_LT(worstTilt, 15.0f);
        EXPECT_FALSE(w.bike->loseControl);
        const Vec3 p = w.root->transform().position();
        EXPECT_LT(std::fabs(p.x), 0.1f * std::fabs(p.z)) << "runs straight";
    }
}

// Steering at speed leans the bike into the turn and turns it that way.
TEST(BikeControl, SteeringAtSpeedLeansAndTurnsTheBike) {
    for (float dir : {-1.0f, 1.0f}) {
        SCOPED_TRACE(dir);
        BikeWorld w;
        w.bike->controlable = true;
        w.bike->hasRider = true;
        w.script.Hold(controls::Gas);
        w.Seconds(3.0f);
        w.script.Axis(controls::Horizontal, 0.6f * dir);
        float yawRate = 0, roll = 0;
        for (int i = 0; i < 50; ++i) {
            w.Frames(1);
            yawRate += w.body().angularVelocity().y / 50.0f;
            roll += Vec3::Dot(w.root->transform().right(), Vec3::Up()) / 50.0f;
        }
        EXPECT_GT(yawRate * dir, 0.05f) << "turns toward the steer";
        EXPECT_LT(roll * dir, -0.02f) << "the side it turns to goes down";
        EXPECT_FALSE(w.bike->loseControl);
    }
}

TEST(BikeControl, KindsThatCannotRideAreRefusedByName) {
    struct Case {
        const char* name;
        void (*spoil)(BikeKind&);
        const char* why;
    };
    const std::vector<Case> cases = {
        {"no gears", [](BikeKind& k) { k.gearRatio.clear(); }, "no gears"},
        {"unordered gears",
         [](BikeKind& k) {
             k.gearRatio = {40, 30};
         },
         "gears do not ascend"},
        {"too light", [](BikeKind& k) { k.mass = 300.0f; }, "too light"},
        {"no torque", [](BikeKind& k) { k.maxTorque = 0.0f; }, "no torque"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BikeKind kind = *FindBikeKind(biketemplates::BikeScooter);
        kind.name = "BrokenScooter";
        c.spoil(kind);
        Runtime rt;
        Scene& scene = rt.CreateScene("Refused");
        SceneObject& root = scene.CreateObject("BrokenScooter");
        LogCapture log;
        EXPECT_EQ(BuildBike(root, kind), nullptr);
        EXPECT_TRUE(log.Contains("BrokenScooter")) << c.why;
        EXPECT_TRUE(log.Contains(c.why));
        EXPECT_EQ(root.GetComponent<BikeControl>(), nullptr);
    }
    for (const BikeKind& kind : BikeKinds()) EXPECT_EQ(BikeKindProblems(kind), "") << kind.name;
}

// Copies of a kind share their meshes and sounds; the two kinds do not.
TEST(BikeControl, CopiesShareWhatTheirKindGeneratesOnce) {
    BikeWorld w(BikeWorld::Options{.settle = 0.02f});
    SceneObject& second = w.scene.CreateObject("SecondStreet");
    second.transform().SetPosition({5, 0, 0});
    BikeControl* copy = BuildBike(second, *FindBikeKind(biketemplates::BikeStreet));
    SceneObject& scooter = w.scene.CreateObject("Scooter");
    scooter.transform().SetPosition({-5, 0, 0});
    BikeControl* other = BuildBike(scooter, *FindBikeKind(biketemplates::BikeScooter));
    ASSERT_TRUE(copy && other);
    EXPECT_EQ(copy->secEngine->clip, w.bike->secEngine->clip);
    EXPECT_NE(other->secEngine->clip, w.bike->secEngine->clip);
    auto tyre = [](BikeControl* b) {
        return b->tireMeshes[1]->Find("Rim")->gameObject().GetComponent<MeshRenderer>()->mesh;
    };
    EXPECT_EQ(tyre(copy), tyre(w.bike));
    EXPECT_NE(tyre(other), tyre(w.bike));
}

TEST(BikeControl, BikeWithMissingPartsIsReportedAndStillTicks) {
    Runtime rt;
    Scene& scene = rt.CreateScene("Bare");
    MakeFlatGround(scene);
    SceneObject& o = scene.CreateObject("BareBike");
    o.AddComponent<RigidBody>().SetMass(300.0f);
    BikeControl& bike = o.AddComponent<BikeControl>();
    bike.handel.push_back(Ref<Transform>()); // a half that was never there
    LogCapture log;
    for (int i = 0; i < 20; ++i) scene.Step(0.02f);
    EXPECT_TRUE(log.Contains("BareBike: cannot ride"));
    bike.controlable = true;
    bike.gearRatio = {30, 30}; // equal gears give no span to divide by
    for (int i = 0; i < 20; ++i) scene.Step(0.02f);
    EXPECT_TRUE(std::isfinite(bike.enginePitch));
}

} // namespace
} // namespace nagar::testing
