// The HUD driven from nagar-sim scripts, as a player's fingers would: nagar-sim's screen is
// 1280×720, touches count pixels from the bottom left with +y up, and the HUD is laid out from
// the 1920×1080 reference at 2/3 scale. Where the controls are on that screen:
//   joystick centre (180, 180), JUMP (987, 100), RUN (1147, 293), VIEW (1213, 653).
#include "SimFixture.h"

#include <cmath>

namespace nagar::sim {
namespace {

// Position is reported as an array of x, y and z in metres; the ground plane is x and z, and y is
// height.
double X(const nlohmann::json& r) { return r["player"]["position"][0].get<double>(); }
double Y(const nlohmann::json& r) { return r["player"]["position"][1].get<double>(); }
double Z(const nlohmann::json& r) { return r["player"]["position"][2].get<double>(); }

// Greatest reported height between two times in seconds, both ends included, with frames turned
// into time at 60 a second. With no report in the window it returns -1e9, which fails a "higher
// than" check but would satisfy a "lower than" one.
double HighestY(const SimOutput& out, double from, double to) {
    double y = -1e9;
    for (const nlohmann::json& r : out.reports) {
        const double t = r["frame"].get<double>() / 60.0;
        if (t >= from && t <= to) y = std::max(y, Y(r));
    }
    return y;
}

TEST(SimHud, JoystickDragWalksTheWayItIsPushed) {
    struct Case {
        const char* what;
        float dx, dy;        // the drag, in pixels
        double wantX, wantZ; // the way the player should go (facing +z at the start)
    };
    const Case cases[] = {
        {"forward", 0, 80, 0, 1},
        {"back", 0, -80, 0, -1},
        {"right", 80, 0, 1, 0},
        {"not pushed", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The finger lands on the stick's centre at 1 s, is dragged at 1.1 s and stays there until
        // 4 s, so the walk lasts just under three seconds.
        const std::string script = "1 touch 1 180 180 down\n1.1 touch 1 " + std::to_string(180 + c.dx) + " " +
                                   std::to_string(180 + c.dy) + " move\n4 touch 1 180 180 up\n";
        const SimOutput out = RunScript(script, 4.5);
        ASSERT_EQ(out.result.exitCode, 0) << out.result.error;
        const double dx = X(At(out, 4)) - X(At(out, 1)), dz = Z(At(out, 4)) - Z(At(out, 1));
        // The dot product gives the metres gone the wanted way, the cross product the metres gone
        // sideways. For "right", wanted (1, 0), along is dx and across is |dz|.
        const double along = dx * c.wantX + dz * c.wantZ;
        const double across = std::fabs(dx * c.wantZ - dz * c.wantX);
        // With no wanted direction, along and across are both 0 whatever happens, so the plain
        // distance is checked instead.
        if (c.wantX == 0 && c.wantZ == 0) {
            EXPECT_LT(std::hypot(dx, dz), 0.3);
        } else {
            EXPECT_GT(along, 1.0) << "moved " << dx << ", " << dz;
            // Sideways drift below half the forward distance keeps the path within about 27
            // degrees of the push.
            EXPECT_LT(across, 0.5 * along);
        }
        EXPECT_FALSE(At(out, 4.5)["player"]["isRunning"].get<bool>());
    }
}

TEST(SimHud, JumpButtonJumpsWhileWalking) {
    const std::string walk = "0.5 axis Vertical 1\n";
    const SimOutput still = RunScript(walk, 3);
    // A report every second frame catches the top of the jump, which quarter-second reports could
    // miss.
    const SimOutput jump = RunScript(walk + "1.5 click Canvas/FootButtons/JumpButton\n", 3, 1.0 / 30);
    ASSERT_EQ(jump.result.exitCode, 0) << jump.result.error;
    const double ground = Y(At(jump, 1.5));
    EXPECT_GT(HighestY(jump, 1.5, 2.5), ground + 0.3);
    // The same walk without the click must stay level, or the rise above could come from the
    // ground.
    EXPECT_LT(HighestY(still, 1.5, 2.5), Y(At(still, 1.5)) + 0.1);
}

TEST(SimHud, RunButtonRunsWhileHeldAndJumpsWhenTappedTwice) {
    // 30 m back from the start, so the run ends on the open plaza short of the car at the kerb
    // (which now stops a runner rather than being shoved along).
    const std::string walk = "0.2 teleport player -243 0.15 -101 0\n0.5 axis Vertical 1\n";
    const SimOutput walking = RunScript(walk, 4);
    const SimOutput running = RunScript(walk + "1 touch 5 1147 293 down\n3.9 touch 5 1147 293 up\n", 4);
    ASSERT_EQ(running.result.exitCode, 0) << running.result.error;
    EXPECT_TRUE(At(running, 3)["player"]["isRunning"].get<bool>());
    EXPECT_FALSE(At(walking, 3)["player"]["isRunning"].get<bool>());
    const double walked = Z(At(walking, 3.5)) - Z(At(walking, 1.5));
    const double ran = Z(At(running, 3.5)) - Z(At(running, 1.5));
    EXPECT_GT(ran, 1.3 * walked) << "walked " << walked << " m, ran " << ran << " m";

    // Two taps of run inside 0.3 s jump, even standing.
    const SimOutput hop = RunScript(
        "1 click Canvas/FootButtons/RunButton\n1.15 click Canvas/FootButtons/RunButton\n", 2.5, 1.0 / 30);
    ASSERT_EQ(hop.result.exitCode, 0) << hop.result.error;
    EXPECT_GT(HighestY(hop, 1.1, 2.2), Y(At(hop, 1)) + 0.3);
}

TEST(SimHud, ATouchOnTheRightHalfTurnsTheView) {
    struct Case {
        const char* what;
        float x, y, dx;
        double turn; // degrees of slideX: half a degree a pixel
    };
    const Case cases[] = {
        {"right half, to the right", 900, 400, 100, 50},
        {"right half, to the left", 1100, 500, -60, -30},
        {"left half", 500, 400, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string script = "1 touch 3 " + std::to_string(c.x) + " " + std::to_string(c.y) + " down\n";
        // Ten moves 0.05 s apart spread the drag from 1.05 s to 1.5 s. In the first row the fourth
        // move, at 1.2 s, is at x = 900 + 100 * 4 / 10 = 940.
        for (int i = 1; i <= 10; ++i)
            script += std::to_string(1 + i * 0.05) + " touch 3 " + std::to_string(c.x + c.dx * i / 10) + " " +
                      std::to_string(c.y) + " move\n";
        // The finger lifts where the last move left it, so the release adds no further turn.
        script += "2 touch 3 " + std::to_string(c.x + c.dx) + " " + std::to_string(c.y) + " up\n";
        const SimOutput out = RunScript(script, 3);
        ASSERT_EQ(out.result.exitCode, 0) << out.result.error;
        const double turned =
            At(out, 3)["player"]["slideX"].get<double>() - At(out, 1)["player"]["slideX"].get<double>();
        EXPECT_NEAR(turned, c.turn, 0.5);
        // The body follows the view.
        const double yaw = At(out, 3)["player"]["yaw"].get<double>();
        // The remainder folds the difference into -180..180, so a yaw reported as 330 still
        // matches a turn of -30: 330 + 30 leaves 0.
        EXPECT_NEAR(std::remainder(yaw - c.turn, 360.0), 0.0, 2.0);
    }
}

TEST(SimHud, ClickPressesTheButtonUnderIt) {
    // The view button switches to the first-person camera and back.
    const SimOutput out = RunScript("1 click Canvas/ViewButton\n2 click Canvas/ViewButton\n", 3, 0.5);
    ASSERT_EQ(out.result.exitCode, 0) << out.result.error;
    // Samples lie before, between and after the two clicks. The names are compared with one
    // another, so the test does not depend on what the cameras are called.
    const std::string before = At(out, 1)["camera"]["live"], during = At(out, 1.5)["camera"]["live"],
                      after = At(out, 2.5)["camera"]["live"];
    EXPECT_NE(during, before);
    EXPECT_EQ(after, before);
}

TEST(SimHud, AClickThatCannotLandStopsTheRunWithItsLine) {
    struct Case {
        const char* path;
        const char* error;
    };
    const Case cases[] = {
        {"Canvas/NoSuchButton", "line 2: cannot click: no UI element 'Canvas/NoSuchButton' is showing"},
        {"Canvas/FireButton", "line 2: cannot click: no UI element 'Canvas/FireButton' is showing"}, // hidden
        {"Canvas/Vehicle/Gas", "line 2: cannot click: 'Canvas/Vehicle/Gas' is covered there by"}, // faded out
        {"Canvas/FootButtons", "line 2: cannot click: 'Canvas/FootButtons' takes no taps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const SimOutput out = RunScript("0.5 report\n1 click " + std::string(c.path) + "\n", 2);
        EXPECT_EQ(out.result.exitCode, 2);
        // Prefix match: the "covered there by" message goes on to name what covers the button,
        // which the row leaves open.
        EXPECT_EQ(out.result.error.rfind(c.error, 0), 0u) << out.result.error;
    }
}

} // namespace
} // namespace nagar::sim
