// The player in the world scene through the headless runner's scripts: extreme falls, a body
// that leaves the world, absurd look input, and the same play at every frame rate.
#include "app/sim/SimRun.h"
#include "content/Content.h"
#include "engine/base/Log.h"
#include "engine/scene/Runtime.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace nagar::sim {
namespace {

// Runs `script` in the world and gives every report (one every `every` seconds, 0: the last).
std::vector<nlohmann::json> Play(const std::string& script, double seconds, double fps = 60,
                                 double every = 0) {
    Runtime rt(1);
    RegisterContent(rt);
    SimOptions o;
    o.seconds = seconds;
    o.fps = fps;
    o.reportEvery = every;
    ScriptParse p = ParseScript(script, DefaultVerbs());
    EXPECT_TRUE(p.Ok()) << p.error;
    o.steps = p.steps;
    std::ostringstream out;
    o.report = &out;
    SimResult r = RunSim(rt, o);
    EXPECT_EQ(r.exitCode, 0) << r.error;
    std::vector<nlohmann::json> reports;
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) reports.push_back(nlohmann::json::parse(line));
    return reports;
}

// The plaza the player starts on, and the height of its top.
constexpr float kPlazaX = -243, kPlazaZ = -71, kPlazaTop = 0.15f;

struct DropCase {
    float height;
};

TEST(WorldFalls, ADropOntoThePlazaFromAnyHeightGetsUpOnThePlaza) {
    for (DropCase c : {DropCase{30}, DropCase{300}, DropCase{400}, DropCase{500}, DropCase{1000}}) {
        const std::string script = "0.5 teleport player " + std::to_string(kPlazaX) + " " +
                                   std::to_string(c.height) + " " + std::to_string(kPlazaZ) + "\n";
        LogCapture quiet;
        const std::vector<nlohmann::json> r = Play(script, 45);
        ASSERT_FALSE(r.empty());
        const nlohmann::json& p = r.back()["player"];
        EXPECT_TRUE(p["controlable"].get<bool>()) << c.height << " m: up again";
        EXPECT_NEAR(p["position"][1].get<double>(), kPlazaTop, 0.05) << c.height << " m";
        EXPECT_NEAR(p["position"][0].get<double>(), kPlazaX, 3.0) << c.height << " m";
        EXPECT_NEAR(p["position"][2].get<double>(), kPlazaZ, 3.0) << c.height << " m";
    }
}

TEST(WorldFalls, APlayerSentOffTheMapIsReportedWhereTheBodyIsAndComesBack) {
    LogCapture logs;
    // Stands on the plaza first, then goes far past the city's edge.
    const std::vector<nlohmann::json> r = Play("2 teleport player 3000 10 -71\n", 30, 60, 0.5);
    bool sawHips = false;
    for (const nlohmann::json& report : r) {
        const nlohmann::json& p = report["player"];
        if (p["ragdoll"] == "animated") {
            EXPECT_TRUE(p["hips"].is_null()) << report["t"];
            continue;
        }
        ASSERT_TRUE(p["hips"].is_array()) << report["t"];
        sawHips = true;
        for (const auto& v : p["hips"]) EXPECT_TRUE(std::isfinite(v.get<double>())) << report["t"];
        EXPECT_GT(p["hips"][1].get<double>(), -110.0) << report["t"] << ": caught below the kill depth";
    }
    EXPECT_TRUE(sawHips);
    const nlohmann::json& last = r.back()["player"];
    EXPECT_TRUE(last["controlable"].get<bool>()) << "up again";
    EXPECT_GT(last["position"][1].get<double>(), -1.0) << "on the ground, not in the sea";
    EXPECT_LT(last["position"][0].get<double>(), 3000.0 - 100.0) << "back on the map";
    EXPECT_EQ(std::count_if(logs.Lines().begin(), logs.Lines().end(),
                            [](const std::string& l) { return l.find("fell out of the world") != l.npos; }),
              1);
}

TEST(WorldLook, AHugeMouseStepLeavesTheLookANumberAndThePlayerTurnsAgain) {
    const std::vector<nlohmann::json> r =
        Play("0 axis \"Mouse X\" 3e38\n0.5 axis \"Mouse X\" 0\n1 axis \"Mouse X\" 2\n2 axis \"Mouse X\" 0\n",
             3, 60, 0.5);
    ASSERT_EQ(r.size(), 6u);
    for (const nlohmann::json& report : r) {
        ASSERT_TRUE(report["player"]["slideX"].is_number()) << report["t"];
        ASSERT_TRUE(report["player"]["yaw"].is_number()) << report["t"];
    }
    // 2 × 0.5 degrees a frame for the second from t = 1 (the report at 1.0 s is its first frame).
    const double turned = r[3]["player"]["slideX"].get<double>() - r[1]["player"]["slideX"].get<double>();
    EXPECT_NEAR(std::remainder(turned, 360.0), 60.0, 1.5); // whole turns may come off a wound yaw
}

// Walk, run in a long curve, walk on and stop: the same places at every frame rate. The first
// second bears right, past the car parked ahead of the start: where a shoved car goes is up to
// the contact, not to the walk.
TEST(WorldFrameRate, TheSameWalkingAndTurningScriptEndsInTheSamePlaceAtEveryFrameRate) {
    const std::string script = "0 axis Vertical 1\n"
                               "0 axis Horizontal 1\n"
                               "1 axis Horizontal 0\n"
                               "1.5 hold LeftShift\n"
                               "2 axis Horizontal 1\n"
                               "3.2 axis Horizontal -0.6\n"
                               "4 axis Horizontal 0\n"
                               "4.5 release LeftShift\n"
                               "5 axis Horizontal 0.7\n"
                               "6 axis Horizontal 0\n"
                               "6.5 axis Vertical 0\n";
    auto end = [&](double fps) { return Play(script, 8, fps).back()["player"]; };
    const nlohmann::json at60 = end(60);
    for (double fps : {30.0, 144.0}) {
        const nlohmann::json p = end(fps);
        double d2 = 0;
        for (int i : {0, 2})
            d2 += std::pow(p["position"][i].get<double>() - at60["position"][i].get<double>(), 2);
        EXPECT_LT(std::sqrt(d2), 0.5) << fps << " fps";
        const double dyaw = std::remainder(p["yaw"].get<double>() - at60["yaw"].get<double>(), 360.0);
        EXPECT_LT(std::fabs(dyaw), 5.0) << fps << " fps";
    }
    // The script does get somewhere and turn.
    EXPECT_GT(
        std::hypot(at60["position"][0].get<double>() - kPlazaX, at60["position"][2].get<double>() - kPlazaZ),
        10.0);
    EXPECT_GT(std::fabs(std::remainder(at60["yaw"].get<double>(), 360.0)), 20.0);
}

} // namespace
} // namespace nagar::sim
