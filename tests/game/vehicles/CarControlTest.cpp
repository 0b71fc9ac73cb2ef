/*
 * Checks car driving in two ways. Some tests put chosen speeds and throttle values straight into
 * the car and call Control() or CarEngine() once, so the expected numbers can be worked out by
 * hand; the others set controlable and let whole frames run on flat-out, braking, turning and
 * parking cars. In both, input goes through the scripted device, and a frame has to pass before
 * the car can read it. Wheels 0 and 1 are the front pair, which steers and takes the service
 * brakes; 2 and 3 are the rear pair, which drives. The last test covers car kinds that the builder
 * turns down.
 */
#include "CarFixture.h"

#include "engine/audio/AudioSource.h"
#include "engine/base/Log.h"

#include <cmath>
#include <vector>

namespace nagar::testing {
namespace {

// One frame of held buttons, then Control() on a car put at the given wheel and body speeds.
struct ControlCase {
    // The fields up to startGasAndBrake are what the car is given; those from accelerate on are
    // what is expected after the single Control() call.
    const char* name;
    std::vector<const char*> held;
    float rpm, speed, startAccelerate;
    bool startGasAndBrake;
    // motor and rearForward are expected on both rear wheels, as motor torque and forward friction
    // stiffness. frontLeft and frontRight are brake torques, kept apart because ordinary braking
    // is uneven: 1500 against 1000.
    float accelerate, motor, frontLeft, frontRight, rearForward;
    bool gasAndBrake;
};

TEST(CarControl, InputsAndWheelSpeedsGiveTorquesBrakesAndGrip) {
    // One call moves the throttle by 0.1 towards the held button, or back towards zero without
    // overshooting: 0.05 released becomes 0, not -0.05. Motor torque is throttle times 800, so 0.6
    // gives 480. Past a speed limit the factor falls to 3: -0.6 gives -1.8 and 1.0 gives 3. Front
    // brakes follow the throttle too: 0.1 gives 1500 and 1000 in plain braking, while 0.6 gives
    // 9000 on both sides in a burnout or when gas stops a backward roll. With no throttle left, a
    // turning wheel gets 1500 against its direction.
    const std::vector<ControlCase> cases = {
        // held       rpm  speed start  g&b   accel  motor  FL     FR     rear  g&b
        {"gas", {"W"}, 10, 10, 0.0f, false, 0.1f, 80, 0, 0, 1.0f, false},
        {"brake forward", {"S"}, 10, 10, 0.0f, false, -0.1f, -80, 1500, 1000, 1.0f, false},
        {"reverse past its limit", {"S"}, -10, 35, -0.5f, false, -0.6f, -1.8f, 0, 0, 1.0f, false},
        {"reverse within its limit", {"S"}, -10, 20, -0.5f, false, -0.6f, -480, 0, 0, 1.0f, false},
        {"gas while rolling back", {"W"}, -10, 10, 0.5f, false, 0.6f, 480, 9000, 9000, 1.0f, false},
        {"burnout", {"W", "S"}, 0, 0, 0.5f, false, 0.6f, 480, 9000, 9000, 0.3f, true},
        {"burnout released keeps its grip", {}, 0, 0, 0.5f, true, 0.4f, 320, 6000, 6000, 0.3f, true},
        {"engine braking forward", {}, 20, 20, 0.05f, false, 0.0f, -1500, 0, 0, 1.0f, false},
        {"engine braking backward", {}, -20, 20, 0.0f, false, 0.0f, 1500, 0, 0, 1.0f, false},
        {"standing still coasts", {}, 0, 0, 0.0f, false, 0.0f, 0, 0, 0, 1.0f, false},
        {"above the top speed", {"W"}, 151, 150, 1.0f, false, 1.0f, 3, 0, 0, 1.0f, false},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        CarWorld w;
        w.car->maxTorque = 800; // the table's torques are for this
        for (const char* b : c.held) w.script.Hold(b);
        w.Frames(1); // the input layer sees the buttons; the car is not yet controllable
        // Set after the frame, not before: a stepped frame works out the wheel and body speeds
        // anew and would replace these values.
        w.car->rpm = c.rpm;
        w.car->currentSpeed = c.speed;
        w.car->accelerate = c.startAccelerate;
        w.car->gasAndBrake = c.startGasAndBrake;
        // Only wheel 2 is prepared, yet both rear wheels are checked afterwards. In the released
        // burnout row the 0.3 on wheel 3 therefore has to come from Control().
        w.wheel(2).forwardFriction.stiffness = c.startGasAndBrake ? 0.3f : 1.0f;
        w.car->Control();
        EXPECT_NEAR(w.car->accelerate, c.accelerate, 1e-4f);
        EXPECT_EQ(w.car->gasAndBrake, c.gasAndBrake);
        for (size_t i : {2u, 3u}) {
            EXPECT_NEAR(w.wheel(i).motorTorque, c.motor, 0.05f);
            EXPECT_NEAR(w.wheel(i).forwardFriction.stiffness, c.rearForward, 1e-5f);
            // The car has been standing undriven, which builds up the parking brake, so Control()
            // must leave the rear pair unbraked for the drive torque to count.
            EXPECT_EQ(w.wheel(i).brakeTorque, 0.0f);
        }
        EXPECT_NEAR(w.wheel(0).brakeTorque, c.frontLeft, 0.5f);
        EXPECT_NEAR(w.wheel(1).brakeTorque, c.frontRight, 0.5f);
        EXPECT_EQ(w.wheel(0).motorTorque, 0.0f); // the front pair never drives
    }
}

TEST(CarControl, HandbrakeLocksAndLoosensTheRearPairOnlyWhileHeld) {
    CarWorld w;
    w.script.Hold(controls::Jump);
    w.Frames(1);
    w.car->Control();
    for (size_t i : {2u, 3u}) {
        EXPECT_EQ(w.wheel(i).brakeTorque, CarControl::kHandbrake);
        EXPECT_FLOAT_EQ(w.wheel(i).sidewaysFriction.stiffness, 0.1f);
    }
    // The second call has to undo both effects. If the loosened sideways grip outlived the button,
    // the car would go on sliding after the handbrake.
    w.script.Release(controls::Jump);
    w.Frames(1);
    w.car->Control();
    for (size_t i : {2u, 3u}) {
        EXPECT_EQ(w.wheel(i).brakeTorque, 0.0f);
        EXPECT_FLOAT_EQ(w.wheel(i).sidewaysFriction.stiffness, w.car->mySideFriction);
    }
}

TEST(CarControl, TriggersSetTheThrottleDirectly) {
    struct Case {
        const char* axis;
        float value, accelerate;
    };
    // The full trigger value arrives in one call, without the 0.1 steps of the buttons, and the
    // brake trigger counts as negative throttle.
    for (const Case& c : {Case{"PS4_R2", 0.7f, 0.7f}, Case{"PS4_L2", 0.4f, -0.4f}}) {
        SCOPED_TRACE(c.axis);
        CarWorld w;
        w.script.Axis(c.axis, c.value);
        w.Frames(1);
        w.car->Control();
        EXPECT_NEAR(w.car->accelerate, c.accelerate, 1e-4f);
    }
}

TEST(CarControl, SteeringLockShrinksWithSpeedButNeverVanishes) {
    struct Case {
        float speed, steer, angle;
    };
    // The lock falls evenly from 35 degrees at rest to 20 at 150 km/h: at 75 km/h it is 35 - 7.5 =
    // 27.5. The steer value then scales it, so half steer at rest gives 17.5.
    const std::vector<Case> cases = {
        {0, 1, 35}, {75, 1, 27.5f}, {150, 1, 20}, {150, -1, -20}, {0, 0.5f, 17.5f},
    };
    for (const Case& c : cases) {
        CarWorld w;
        // Hold the steer where it is: the axis reads the same value.
        w.script.Axis(controls::Horizontal, c.steer);
        w.Frames(1);
        w.car->currentSpeed = c.speed;
        w.car->steer = c.steer;
        w.car->Control();
        EXPECT_NEAR(w.car->steerAngle, c.angle, 0.01f) << "speed " << c.speed << " steer " << c.steer;
    }
}

TEST(CarControl, SteersWithTheAxisWhileNoSteerButtonIsHeld) {
    CarWorld w;
    w.car->controlable = true;
    w.script.Axis(controls::Horizontal, 1.0f);
    w.Seconds(0.5f);
    EXPECT_FALSE(w.car->useSteerArrows);
    EXPECT_NEAR(w.car->steer, 1.0f, 1e-4f);
    EXPECT_GT(w.wheel(0).steerAngle, 30.0f);
    // The axis is centred first, so the -1 below can come only from the button. Half a second has
    // to be enough for the steer to cross from 1 to -1.
    w.script.Axis(controls::Horizontal, 0.0f);
    w.script.Hold(controls::SteerLeft);
    w.Seconds(0.5f);
    EXPECT_TRUE(w.car->useSteerArrows);
    EXPECT_NEAR(w.car->steer, -1.0f, 1e-4f);
}

TEST(CarControl, ParkingBrakeBuildsWhileNobodyDrivesAndEasesOffForTheDriver) {
    CarWorld w; // already a second parked
    EXPECT_NEAR(w.car->tempBrakeTorque, 5000.0f, 1.0f);
    w.Seconds(1.0f);
    EXPECT_NEAR(w.car->tempBrakeTorque, CarControl::kParkingBrake, 1.0f);
    // A further second must change nothing: the brake has reached its cap. Without one, the driver
    // would wait longer to get moving the longer the car had stood.
    w.Seconds(1.0f);
    EXPECT_NEAR(w.car->tempBrakeTorque, CarControl::kParkingBrake, 1.0f);
    w.car->controlable = true;
    w.Seconds(1.0f);
    EXPECT_NEAR(w.car->tempBrakeTorque, 5000.0f, 1.0f);
    w.Seconds(1.0f);
    EXPECT_NEAR(w.car->tempBrakeTorque, 0.0f, 1.0f);
}

TEST(CarControl, GearsFollowTheSpeedAndHoldAboveTheLast) {
    CarWorld w;
    struct Case {
        float speed;
        int gear;
    };
    // Gears top out at 20, 45, 75, 110 and 150 km/h.
    const std::vector<Case> sweep = {{0, 0},   {19.9f, 0}, {20, 1},  {44, 1},  {45, 2}, {80, 3},
                                     {109, 3}, {110, 4},   {149, 4}, {150, 4}, {60, 2}, {5, 0}};
    // All speeds run through the same car, so each row starts in the gear the previous one left.
    for (const Case& c : sweep) {
        w.car->currentSpeed = c.speed;
        w.car->CarEngine();
        EXPECT_EQ(w.car->gear, c.gear) << c.speed << " km/h";
    }
}

TEST(CarControl, ReachesFiftyWithinSixSecondsOfTheThrottleAndBrakesToAStop) {
    for (const CarKind& kind : CarKinds()) {
        SCOPED_TRACE(kind.name);
        CarWorld w;
        w.root->SetActive(false);
        w.root = nullptr;
        w.car = w.AddCar(kind.name.c_str(), {20, 0, 0});
        ASSERT_NE(w.car, nullptr);
        w.Seconds(1.0f);
        w.car->controlable = true;
        w.script.Hold(controls::Gas);
        float reached = -1.0f;
        // 300 frames of 0.02 s are the six seconds allowed. A negative value means not reached
        // yet, and i + 1 counts the frame just run.
        for (int i = 0; i < 300 && reached < 0; ++i) {
            w.Frames(1);
            if (w.car->currentSpeed >= 50.0f) reached = float(i + 1) * 0.02f;
        }
        EXPECT_GT(reached, 0.0f) << "top " << w.car->currentSpeed << " km/h after 6 s";
        EXPECT_GT(w.car->rpm, 45.0f); // the wheel speed agrees with the body
        EXPECT_GE(w.car->gear, 2);
        w.script.Release(controls::Gas);
        w.script.Hold(controls::Brake);
        // A locked front wheel reads as standing, so the rear pair then pulls backwards.
        float stopped = -1.0f;
        for (int i = 0; i < 300 && stopped < 0; ++i) {
            w.Frames(1);
            // The first frame below 1 km/h ends the loop. The brake button is still held, and on a
            // stopped car it goes on as reverse drive.
            if (w.ForwardSpeedKmh() < 1.0f) stopped = float(i + 1) * 0.02f;
        }
        EXPECT_GT(stopped, 0.0f) << w.ForwardSpeedKmh() << " km/h after 6 s of braking";
    }
}

TEST(CarControl, StaysOnItsWheelsAtFullLock) {
    for (const CarKind& kind : CarKinds()) {
        SCOPED_TRACE(kind.name);
        CarWorld w;
        w.root->SetActive(false);
        // The root is used again below without being assigned here, so the test relies on AddCar
        // pointing it at the new car.
        w.root = nullptr;
        w.car = w.AddCar(kind.name.c_str(), {20, 0, 0});
        w.Seconds(1.0f);
        w.car->controlable = true;
        w.script.Hold(controls::Gas);
        w.Seconds(6.0f);
        w.script.Hold(controls::SteerRight);
        float lowestUp = 1.0f;
        for (int i = 0; i < 300; ++i) {
            w.Frames(1);
            lowestUp = std::min(lowestUp, w.root->transform().up().y);
        }
        // The y of the up vector is the cosine of the tilt, so 0.7 allows a lean of about 45
        // degrees. The lowest value is kept so that a car that tips and falls back still fails.
        EXPECT_GT(lowestUp, 0.7f);
        EXPECT_GT(w.body().angularVelocity().y, 0.2f); // it did turn, to the right
    }
}

TEST(CarControl, LettingGoOfTheCarReleasesTheDriveAndParksIt) {
    struct Case {
        const char* how;
        bool disable;
    };
    for (const Case& c : {Case{"not controllable", false}, Case{"component disabled", true}}) {
        SCOPED_TRACE(c.how);
        CarWorld w;
        w.car->controlable = true;
        w.script.Hold(controls::Gas);
        w.script.Hold(controls::Brake); // a burnout: throttle and front brakes both on
        w.Seconds(1.0f);
        EXPECT_GT(w.wheel(2).motorTorque, 0.0f);
        EXPECT_GT(w.wheel(0).brakeTorque, 0.0f);
        if (c.disable)
            w.car->enabled = false;
        else
            w.car->controlable = false;
        // Both buttons stay held, so the cleared torques come from letting go of the car and not
        // from the input.
        w.Frames(1);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(w.wheel(i).motorTorque, 0.0f) << i;
        EXPECT_EQ(w.wheel(0).brakeTorque, 0.0f);
        EXPECT_FLOAT_EQ(w.wheel(2).forwardFriction.stiffness, w.car->myForwardFriction);
        w.Seconds(4.0f);
        // The second of driving eased the parking brake off, and it needs about two seconds to
        // build again, so four leave a margin. It has to build with the component disabled as
        // well.
        EXPECT_GT(w.wheel(2).brakeTorque, 9000.0f);
        EXPECT_LT(w.body().velocity().Magnitude(), 0.3f);
    }
}

TEST(CarControl, OnePressOfTheAbilityKeyTogglesSlowMotionOnceWhateverTheCarCount) {
    CarWorld w;
    w.AddCar(cartemplates::CarCompact, {8, 0, 0});
    w.AddCar(cartemplates::CarPickup, {-8, 0, 0});
    w.Frames(2);
    w.script.Press(controls::Ability);
    w.Frames(1);
    EXPECT_FLOAT_EQ(w.rt.timeScale(), 0.2f);
    w.Frames(2);
    w.script.Press(controls::Ability);
    w.Frames(1);
    EXPECT_FLOAT_EQ(w.rt.timeScale(), 1.0f);
}

TEST(CarControl, EnginePitchHoldsInSlowMotionAndIsScaledOnOutput) {
    CarWorld w;
    w.car->controlable = true;
    w.script.Hold(controls::Gas);
    w.Seconds(3.0f);
    const float pitch = w.car->enginePitch();
    EXPECT_GT(pitch, 0.6f);
    w.script.Release(controls::Gas);
    w.car->controlable = false;
    w.rt.SetTimeScale(0.2f);
    w.Seconds(0.5f); // 0.1 s of game time: the car barely slows
    const float slow = w.car->enginePitch();
    EXPECT_GT(slow, pitch * 0.8f);
    ASSERT_TRUE(w.car->engineLoop);
    // The time scale is applied only to the sound source: a pitch of 1.0 would play at 0.2. Fed
    // back into enginePitch(), it would shrink the value again on every frame.
    EXPECT_NEAR(w.car->engineLoop->pitch, slow * 0.2f, 1e-4f);
    w.Seconds(10.0f); // a long slow motion does not wear the pitch away
    EXPECT_GT(w.car->enginePitch(), 0.3f);
}

TEST(CarKinds, AKindThatCannotDriveIsRefusedByName) {
    struct Case {
        const char* problem;
        std::vector<int> gears;
        float torque;
    };
    // Each row spoils one thing and keeps the other valid, so the logged problem can have only one
    // cause. Two equal neighbours, 45 and 45, already count as not ascending.
    const std::vector<Case> cases = {
        {"no gears", {}, 800}, {"gears do not ascend", {20, 45, 45, 100}, 800}, {"no torque", {20, 60}, 0}};
    for (const Case& c : cases) {
        CarWorld w;
        // A copy, so spoiling it leaves the shared sedan intact for the check of all kinds at the
        // end.
        CarKind kind = *FindCarKind(cartemplates::CarSedan);
        kind.name = "BrokenCar";
        kind.gears = c.gears;
        kind.maxTorque = c.torque;
        LogCapture log;
        SceneObject& root = w.scene.CreateObject("Broken");
        EXPECT_EQ(BuildCar(root, kind), nullptr) << c.problem;
        EXPECT_TRUE(log.Contains("BrokenCar")) << c.problem;
        EXPECT_TRUE(log.Contains(c.problem)) << c.problem;
        // A refused kind must not leave a half-built car behind on the object.
        EXPECT_EQ(root.GetComponent<CarControl>(), nullptr);
    }
    for (const CarKind& kind : CarKinds()) EXPECT_EQ(CarKindProblems(kind), "") << kind.name;
}

} // namespace
} // namespace nagar::testing
