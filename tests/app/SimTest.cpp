// The headless runner: its script language and the determinism of its reports.
#include "app/sim/SimRun.h"
#include "content/Content.h"
#include "engine/base/Log.h"
#include "engine/scene/Runtime.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

#include <sstream>

namespace nagar::sim {
namespace {

TEST(SimScript, GoodScriptsParseWithQuotesAndComments) {
    ScriptParse p = ParseScript("# warm up\n"
                                "0 timescale 0.5\n"
                                "\n"
                                "1.5 spawn Wanderer 1 0 2 90   # by the carousel\n"
                                "2 report\r\n",
                                DefaultVerbs());
    ASSERT_TRUE(p.Ok()) << p.error;
    ASSERT_EQ(p.steps.size(), 3u);
    EXPECT_EQ(p.steps[1].line, 4);
    EXPECT_DOUBLE_EQ(p.steps[1].time, 1.5);
    EXPECT_EQ(p.steps[1].args, (std::vector<std::string>{"Wanderer", "1", "0", "2", "90"}));
    p = ParseScript(R"(0 axis "Mouse X" 0.5 # look right)"
                    "\n0.1 hold Jump\n0.2 key e down\n0.3 touch 1 100 200 down\n",
                    DefaultVerbs());
    ASSERT_TRUE(p.Ok()) << p.error;
    ASSERT_TRUE(p.steps[0].input.has_value());
    EXPECT_EQ(p.steps[0].input->name, "Mouse X");
    EXPECT_FLOAT_EQ(p.steps[0].input->value, 0.5f);
    EXPECT_EQ(p.steps[3].input->fingerId, 1);
}

TEST(SimScript, BadLinesAreRefusedWithTheirNumber) {
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"0 report\nsoon report\n", "line 2: a step starts with its time"},
        {"0 report\n1 fly\n", "line 2: unknown verb 'fly'"},
        {"1 report\n0.5 report\n", "line 2: steps must be in time order"},
        {"0 spawn Wanderer 1 2\n", "line 1: 'spawn' is written: spawn TEMPLATE X Y Z [YAW]"},
        {"0 spawn Wanderer a b c\n", "line 1: X, Y, Z and YAW must be numbers"},
        {"0 timescale -1\n", "line 1: the time scale must be a number in 0..100"},
        {"0 axis \"Mouse X 0.5\n", "line 1: a double quote is not closed"},
        {"2\n", "line 1: a verb is missing"},
        {"0 hold Jupm\n", "line 1: no button named 'Jupm'"},
        {"0 axis Sideways 1\n", "line 1: no axis named 'Sideways'"},
        {"0 key nokey down\n", "line 1: no key named 'nokey'"},
        {"0 touch 1 2 3 hover\n", "line 1: touch phase is down, move or up"},
        {"-1 report\n", "line 1: a step starts with its time"},
    };
    for (const Case& c : cases) {
        ScriptParse p = ParseScript(c.script, DefaultVerbs());
        EXPECT_FALSE(p.Ok()) << c.script;
        EXPECT_EQ(p.error.rfind(c.error, 0), 0u) << "got: " << p.error;
        EXPECT_TRUE(p.steps.empty());
    }
}

TEST(SimScript, VerbsOfSystemsNotYetBuiltAreRefusedByName) {
    std::vector<VerbSpec> verbs = DefaultVerbs();
    for (const VerbSpec& v : verbs) {
        if (v.missing.empty()) continue;
        std::string line = "0 " + std::string(v.name);
        for (int i = 0; i < v.minArgs; ++i) line += " 1";
        ScriptParse p = ParseScript(line, verbs);
        ASSERT_FALSE(p.Ok()) << line;
        EXPECT_NE(p.error.find("'" + std::string(v.name) + "' needs"), std::string::npos) << p.error;
    }
}

std::string RunWorld(uint64_t seed, const std::string& script, bool bot = false) {
    Runtime rt(seed);
    RegisterContent(rt);
    SimOptions o;
    o.scene = "TestWorld"; // its wanderers and spawner are what these runs look at
    o.seconds = 30;
    o.reportEvery = 0.5;
    o.bot = bot;
    o.botSeed = seed;
    ScriptParse p = ParseScript(script, DefaultVerbs());
    EXPECT_TRUE(p.Ok()) << p.error;
    o.steps = p.steps;
    std::ostringstream out;
    o.report = &out;
    SimResult r = RunSim(rt, o);
    EXPECT_EQ(r.exitCode, 0) << r.error;
    return out.str();
}

TEST(SimRun, SameSeedAndScriptGiveTheSameBytes) {
    const std::string script = "1 spawn Wanderer 0 0 0\n3 timescale 0.25\n7 timescale 2\n8.5 report\n";
    std::string a = RunWorld(7, script), b = RunWorld(7, script);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, RunWorld(8, script)) << "the seed reaches the scene";
    EXPECT_EQ(RunWorld(3, "", true), RunWorld(3, "", true)) << "the bot is deterministic too";
}

TEST(SimRun, ReportsCarryTheBasicKeysAndTheScriptHappens) {
    std::string out = RunWorld(1, "0.25 spawn Wanderer 0 0 0\n0.25 timescale 0.5\n");
    std::istringstream lines(out);
    std::string first;
    std::getline(lines, first);
    for (const char* key : {"\"t\":", "\"frame\":30", "\"scene\":\"TestWorld\"", "\"timeScale\":0.5",
                            "\"byTag\"", "\"kind\":\"sceneLoad\"", "\"kind\":\"spawn\""})
        EXPECT_NE(first.find(key), std::string::npos) << key << " in " << first;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 60);
}

TEST(SimRun, ReportsTheHeldWeaponTheAimAndEachShot) {
    Runtime rt(5);
    RegisterContent(rt);
    SimOptions o;
    o.scene = "World";
    o.seconds = 2.5;
    o.reportEvery = 0;
    const char* script = "0.2 hold PS4_L1\n0.3 axis Ps4_RH 1\n0.5 release PS4_L1\n0.6 axis Ps4_RH 0\n"
                         "0.8 press E\n1.5 hold Q\n2.4 report\n";
    ScriptParse p = ParseScript(script, DefaultVerbs());
    ASSERT_TRUE(p.Ok()) << p.error;
    o.steps = p.steps;
    std::ostringstream out;
    o.report = &out;
    ASSERT_EQ(RunSim(rt, o).exitCode, 0);
    std::istringstream lines(out.str());
    std::string line;
    std::getline(lines, line);
    const auto r = nlohmann::json::parse(line);
    EXPECT_EQ(r["player"]["weapon"], 2) << "the stick's slot";
    EXPECT_EQ(r["player"]["wheelOpen"], false);
    EXPECT_EQ(r["player"]["aiming"], true);
    EXPECT_EQ(r["player"]["isShooting"], true);
    const auto& f = r["camera"]["forward"];
    ASSERT_EQ(f.size(), 3u);
    EXPECT_NEAR(std::hypot(double(f[0]), double(f[1]), double(f[2])), 1.0, 0.01);
    int shots = 0;
    for (const auto& e : r["events"]) shots += e["kind"] == "shot" && e["name"] == "2";
    EXPECT_GE(shots, 5);
}

TEST(SimRun, UnknownScenesAndTemplatesStopTheRunBeforeItStarts) {
    LogCapture quiet;
    Runtime rt;
    RegisterContent(rt);
    SimOptions o;
    o.scene = "Atlantis";
    SimResult r = RunSim(rt, o);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.error.find("World"), std::string::npos) << "lists the scenes there are";
    o.scene = "TestWorld";
    o.steps = ParseScript("0 report\n2 spawn Dragon 0 0 0\n", DefaultVerbs()).steps;
    r = RunSim(rt, o);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.error, "line 2: no template named 'Dragon'");
}

} // namespace
} // namespace nagar::sim
