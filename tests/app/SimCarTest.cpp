// The parked car of the World, driven from nagar-sim's script: walk to it, get in, drive off,
// brake and get out; and leaving at speed.

#include "SimFixture.h"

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

TEST(SimCar, GettingOutAtSpeedThrowsThePlayerOut) {
    const std::string script = std::string(kWalkIn) + "7.0 hold W\n13.0 press F\n";
    const SimOutput out = RunScript(script, 15.0, 0.1);
    ASSERT_FALSE(out.reports.empty());
    EXPECT_GT(At(out, 12.9)["player"]["vehicle"]["speed"].get<double>(), 40.0);
    const Json& thrown = At(out, 14.5);
    EXPECT_EQ(thrown["player"]["loseControl"], true);
    EXPECT_TRUE(thrown["player"]["vehicle"].is_null());
    ASSERT_NE(Sedan(thrown), nullptr);
    EXPECT_EQ((*Sedan(thrown))["brokenPanes"], 1);
}

} // namespace
} // namespace nagar::sim
