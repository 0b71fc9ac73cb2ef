// The street bike by the start of the World, ridden from nagar-sim's script: what the reports
// say about the player on it and about the bike, from standing beside it to stepping off.

#include "SimFixture.h"

namespace nagar::sim {
namespace {

using Json = nlohmann::json;

const Json* Bike(const Json& report, const char* name = "BikeStreet") {
    for (const Json& v : report["vehicles"])
        if (v["name"] == name) return &v;
    return nullptr;
}

// On the bike's left, facing it; then on, off down the street with a lean to the left, a roll
// to a stop, the helmet and off again.
constexpr const char* kRide = "0.3 teleport player -241.75 0.15 -59.9 180\n"
                              "1.0 press F\n"
                              "3.0 hold W\n"
                              "6.6 axis Horizontal -0.5\n"
                              "7.4 axis Horizontal 0.5\n"
                              "8.0 axis Horizontal 0\n"
                              "8.0 release W\n"
                              "24.0 press F\n";

TEST(SimBike, TheReportsFollowARideFromGettingOnToSteppingOff) {
    const SimOutput out = RunScript(kRide, 27.0, 0.1);
    ASSERT_FALSE(out.reports.empty());
    const Json& near = At(out, 0.9);
    ASSERT_NE(Bike(near), nullptr);
    EXPECT_EQ((*Bike(near))["kind"], "bike");
    EXPECT_EQ((*Bike(near))["state"], "Near");
    EXPECT_LT((*Bike(near))["tilt"].get<double>(), 20.0);
    EXPECT_EQ((*Bike(near))["loseControl"], false);
    EXPECT_EQ(near["player"]["ridingBike"], false);
    EXPECT_TRUE(near["player"]["vehicle"].is_null());
    EXPECT_TRUE(near["player"]["ik"]["leftFoot"].is_null()) << "on foot: no pegs";
    EXPECT_EQ((*Bike(At(out, 1.1)))["state"], "WalkingToSide");
    const Json& mounting = At(out, 1.5);
    EXPECT_EQ((*Bike(mounting))["state"], "Mounting");
    EXPECT_EQ(mounting["player"]["ridingBike"], true);
    EXPECT_EQ(mounting["player"]["vehicle"]["kind"], "bike");
    EXPECT_EQ(mounting["player"]["layers"]["6"], "Riding") << "the swing onto the saddle";
    // Riding: the bike camera, the feet on the pegs once moving.
    const Json& riding = At(out, 6.5);
    EXPECT_EQ((*Bike(riding))["state"], "Riding");
    EXPECT_EQ(riding["camera"]["controller"], "BikeCamera");
    EXPECT_EQ(riding["player"]["layers"]["6"], "Sitting");
    EXPECT_EQ(riding["player"]["vehicle"]["controlable"], true);
    EXPECT_GT(riding["player"]["vehicle"]["speed"].get<double>(), 40.0);
    EXPECT_EQ(riding["player"]["legsOnIK"], true);
    EXPECT_GT(riding["player"]["legIKweightL"].get<double>(), 0.3);
    EXPECT_LT(riding["player"]["ik"]["leftFoot"].get<double>(), 0.2);
    EXPECT_EQ(riding["player"]["vehicle"]["loseControl"], false);
    EXPECT_EQ(riding["player"]["vehicle"]["gettingUp"], false);
    // Leaning left through the turn.
    const Json& turning = At(out, 7.2);
    EXPECT_LT(turning["player"]["vehicle"]["lean"].get<double>(), -0.03);
    EXPECT_GT(turning["player"]["vehicle"]["tilt"].get<double>(), 4.0);
    // Stopped, the helmet goes on; at a stand the feet are off the pegs.
    bool helmet = false;
    for (const Json& r : out.reports)
        if (Bike(r) && (*Bike(r))["state"] == "Helmet" && r["player"]["layers"]["6"] == "Helmet") helmet = true;
    EXPECT_TRUE(helmet);
    const Json& stopped = At(out, 23.9);
    EXPECT_EQ(stopped["player"]["wearingHelmet"], true);
    EXPECT_EQ(stopped["player"]["takeOffHelmet"], false);
    EXPECT_EQ(stopped["player"]["legsOnIK"], false);
    EXPECT_EQ((*Bike(stopped))["state"], "Riding");
    EXPECT_EQ((*Bike(At(out, 24.3)))["state"], "Dismounting");
    EXPECT_EQ(At(out, 24.3)["player"]["layers"]["6"], "GetOff");
    const Json& off = At(out, 26.9);
    EXPECT_EQ((*Bike(off))["state"], "Near");
    EXPECT_EQ(off["player"]["ridingBike"], false);
    EXPECT_TRUE(off["player"]["vehicle"].is_null());
    EXPECT_EQ(off["player"]["controlable"], true);
    EXPECT_EQ(off["camera"]["controller"], "SmoothFollowClip");
}

// By touch: the RIDE button gets on, the steering pair shows once the bike obeys (the joystick
// goes), and RIDE again gets off, giving the joystick back. A click that cannot land ends the
// run with exit code 2.
TEST(SimBike, TheRideButtonGetsOnAndOffAndTheSteeringPairShowsWhileRiding) {
    const std::string on = "0.3 teleport player -241.75 0.15 -59.9 180\n1.0 click Canvas/EnteringVehicle/EnterBike\n";
    const struct {
        const char* what;
        std::string script;
        int exitCode;
    } cases[] = {
        {"steering riding", on + "4.0 click Canvas/Vehicle/SteerRight\n", 0},
        {"joystick riding", on + "4.0 click Canvas/Joystick\n", 2},
        {"joystick off again", on + "4.0 click Canvas/EnteringVehicle/EnterBike\n7.0 click Canvas/Joystick\n", 0},
        {"steering off again",
         on + "4.0 click Canvas/EnteringVehicle/EnterBike\n7.0 click Canvas/Vehicle/SteerLeft\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SimOutput out = RunScript(c.script, 7.5, 0.5);
        EXPECT_EQ(out.result.exitCode, c.exitCode) << out.result.error;
    }
    const SimOutput out = RunScript(on, 4.0, 0.5);
    ASSERT_FALSE(out.reports.empty());
    EXPECT_EQ(At(out, 3.9)["player"]["ridingBike"], true);
    EXPECT_EQ(At(out, 3.9)["player"]["vehicle"]["controlable"], true);
}

} // namespace
} // namespace nagar::sim
