// The parked car of the World, driven from nagar-sim's script: walk to it, get in, drive off,
// brake and get out; and leaving at speed.

#include "SimFixture.h"

#include <cmath>

namespace nagar::sim {
namespace {

using Json = nlohmann::json;

// From the start the car is a few steps ahead, its driver's door toward the player.
constexpr const char* kWalkIn = "0.2 axis Vertical 1\n3.2 axis Vertical 0\n3.4 press F\n";

const Json* Sedan(const Json& report) {
    for (const Json& v : report["vehicles"])
        if (v["name"] == "CarSedan") return &v;
    return nullptr;
}

TEST(SimCar, WalkToTheParkedCarGetInDriveBrakeAndGetOut) {
    const std::string script =
        std::string(kWalkIn) + "7.0 hold W\n13.0 release W\n13.0 hold S\n16.0 release S\n16.5 press F\n";
    const SimOutput out = RunScript(script, 20.0, 0.1);
    ASSERT_FALSE(out.reports.empty());
    const Json& before = At(out, 3.3);
    ASSERT_NE(Sedan(before), nullptr);
    EXPECT_EQ((*Sedan(before))["state"], "Near");
    EXPECT_EQ((*Sedan(before))["doors"][0]["state"], "locked");
    EXPECT_TRUE(before["player"]["vehicle"].is_null());
    EXPECT_EQ(before["camera"]["controller"], "SmoothFollowClip");
    // Seated within 3.5 s of the press: the car and the vehicle camera have them.
    const Json& seated = At(out, 6.9);
    ASSERT_TRUE(seated["player"]["vehicle"].is_object());
    EXPECT_EQ(seated["player"]["vehicle"]["kind"], "car");
    EXPECT_EQ(seated["player"]["vehicle"]["controlable"], true);
    EXPECT_EQ(seated["player"]["handsOnHandle"], true);
    EXPECT_EQ(seated["camera"]["controller"], "BikeCamera");
    EXPECT_EQ((*Sedan(seated))["state"], "Riding");
    EXPECT_FALSE(seated["player"]["ik"]["leftHand"].is_null());
    // 50 km/h within 6 s of the throttle.
    const Json& fast = At(out, 13.0);
    EXPECT_GE(fast["player"]["vehicle"]["speed"].get<double>(), 50.0);
    EXPECT_GE(fast["player"]["vehicle"]["gear"].get<int>(), 2);
    // Braked to a stop, out by the door and on foot again.
    const Json& out2 = At(out, 19.8);
    EXPECT_TRUE(out2["player"]["vehicle"].is_null());
    EXPECT_EQ(out2["player"]["controlable"], true);
    EXPECT_EQ(out2["player"]["loseControl"], false);
    EXPECT_EQ(out2["camera"]["controller"], "SmoothFollowClip");
    ASSERT_NE(Sedan(out2), nullptr);
    EXPECT_LT((*Sedan(out2))["speed"].get<double>(), 3.0);
}

// The player goes out limp and the car carries on without them. (How many panes the throw
// breaks depends on the exact path of body and car, so it is not counted here.)
TEST(SimCar, GettingOutAtSpeedThrowsThePlayerOut) {
    const std::string script = std::string(kWalkIn) + "7.0 hold W\n13.0 press F\n";
    const SimOutput out = RunScript(script, 15.0, 0.1);
    ASSERT_FALSE(out.reports.empty());
    EXPECT_GT(At(out, 12.9)["player"]["vehicle"]["speed"].get<double>(), 40.0);
    const Json& thrown = At(out, 14.5);
    EXPECT_EQ(thrown["player"]["loseControl"], true);
    EXPECT_EQ(thrown["player"]["ragdoll"], "ragdolled");
    EXPECT_TRUE(thrown["player"]["vehicle"].is_null());
    const Json& later = At(out, 15.0);
    ASSERT_NE(Sedan(thrown), nullptr);
    ASSERT_NE(Sedan(later), nullptr);
    EXPECT_GT((*Sedan(thrown))["speed"].get<double>(), 20.0);
    const Json& from = (*Sedan(thrown))["position"];
    const Json& to = (*Sedan(later))["position"];
    const double dx = to[0].get<double>() - from[0].get<double>(), dz = to[2].get<double>() - from[2].get<double>();
    EXPECT_GT(std::sqrt(dx * dx + dz * dz), 2.0) << "the empty car rolls on";
}

// Played by touch: the enter button gets the player in, the steering buttons under the left
// thumb steer (the joystick is gone while seated) and the handbrake under the right thumb stops
// the car although the gas is held. On nagar-sim's 1280×720 screen (pixels from the bottom left):
// GAS (1140, 133), HANDBRAKE (1000, 247), steer left (113, 127), steer right (260, 127).
TEST(SimCar, TouchSteeringButtonsSteerAndTheHandbrakeStopsTheCar) {
    const std::string drive =
        "0.2 axis Vertical 1\n3.2 axis Vertical 0\n3.4 click Canvas/EnteringVehicle/EnterCar\n"
        "7.0 touch 1 1140 133 down\n"
        "9.0 touch 2 113 127 down\n9.6 touch 2 113 127 up\n"
        "10.0 touch 3 260 127 down\n10.6 touch 3 260 127 up\n"
        "12.0 touch 4 1000 247 down\n14.0 touch 4 1000 247 up\n14.0 touch 1 1140 133 up\n";
    const SimOutput out = RunScript(drive, 14.5, 0.1);
    ASSERT_EQ(out.result.exitCode, 0) << out.result.error;
    auto vehicle = [&](double t) -> const Json& { return At(out, t)["player"]["vehicle"]; };
    auto yaw = [&](double t) { return (*Sedan(At(out, t)))["yaw"].get<double>(); };
    ASSERT_TRUE(vehicle(6.9).is_object()) << "the enter button boards";
    EXPECT_EQ(vehicle(8.9)["steer"].get<double>(), 0.0);
    EXPECT_GT(vehicle(8.9)["accelerate"].get<double>(), 0.9) << "the gas button";
    EXPECT_LT(vehicle(9.5)["steer"].get<double>(), -0.9);
    EXPECT_LT(yaw(9.9), yaw(8.9) - 5.0) << "turns left";
    EXPECT_GT(vehicle(10.5)["steer"].get<double>(), 0.9);
    EXPECT_GT(yaw(10.9), yaw(9.9) + 5.0) << "turns right";
    const double rolling = vehicle(12.0)["speed"].get<double>();
    EXPECT_GT(rolling, 30.0);
    EXPECT_GT(vehicle(13.9)["accelerate"].get<double>(), 0.9) << "the gas is still held";
    EXPECT_LT(vehicle(13.9)["speed"].get<double>(), 0.4 * rolling) << "the handbrake";
}

// The on-foot joystick leaves the screen while seated and comes back on foot; the steering
// buttons show only while seated. A click that cannot land ends the run with exit code 2.
TEST(SimCar, TheJoystickAndTheSteeringButtonsTakeTurns) {
    const std::string in =
        "0.2 axis Vertical 1\n3.2 axis Vertical 0\n3.4 click Canvas/EnteringVehicle/EnterCar\n";
    const struct {
        const char* what;
        std::string script;
        int exitCode;
    } cases[] = {
        {"steering on foot", "1.0 click Canvas/Vehicle/SteerLeft\n", 2},
        {"joystick on foot", "1.0 click Canvas/Joystick\n", 0},
        {"steering seated", in + "8.0 click Canvas/Vehicle/SteerRight\n", 0},
        {"joystick seated", in + "8.0 click Canvas/Joystick\n", 2},
        {"joystick out again", in + "8.0 click Canvas/EnteringVehicle/EnterCar\n12.0 click Canvas/Joystick\n",
         0},
        {"steering out again",
         in + "8.0 click Canvas/EnteringVehicle/EnterCar\n12.0 click Canvas/Vehicle/SteerLeft\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SimOutput out = RunScript(c.script, 12.5, 0.5);
        EXPECT_EQ(out.result.exitCode, c.exitCode) << out.result.error;
        if (c.exitCode == 2) {
            EXPECT_NE(out.result.error.find("cannot click"), std::string::npos) << out.result.error;
        }
    }
}

} // namespace
} // namespace nagar::sim
