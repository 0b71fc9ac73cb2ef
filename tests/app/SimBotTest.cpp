// The random bot plays the game: it goes far, runs, jumps, falls, turns, and presses everything.
#include "SimFixture.h"

#include "app/sim/Bot.h"
#include "game/core/Controls.h"

#include <cmath>
#include <set>

namespace nagar::sim {
namespace {

SimOutput RunBot(uint64_t seed, double seconds) {
    SimOptions o;
    o.seconds = seconds;
    o.reportEvery = 0.25;
    o.bot = true;
    o.botSeed = seed;
    return RunOptions(o);
}

TEST(SimBot, PlaysTheGame) {
    const SimOutput out = RunBot(3, 240);
    ASSERT_EQ(out.result.exitCode, 0) << out.result.error;
    // Far in one direction: the longest straight stretch covered in ten seconds (reports come
    // four a second), against about 24 m at a steady walk.
    auto ground = [&](size_t i) {
        const nlohmann::json& p = out.reports[i]["player"]["position"];
        return Vec2{p[0].get<float>(), p[2].get<float>()};
    };
    double straightest = 0, lowestTurn = 0, highestTurn = 0;
    for (size_t i = 0; i + 40 < out.reports.size(); ++i)
        straightest = std::max(straightest, double((ground(i + 40) - ground(i)).Magnitude()));
    std::set<std::string> ragdoll;
    bool ran = false, jumped = false;
    for (const nlohmann::json& r : out.reports) {
        const nlohmann::json& p = r["player"];
        lowestTurn = std::min(lowestTurn, p["slideX"].get<double>());
        highestTurn = std::max(highestTurn, p["slideX"].get<double>());
        ragdoll.insert(p["ragdoll"].get<std::string>());
        ran = ran || p["isRunning"].get<bool>();
        jumped = jumped || p["isJumping"].get<bool>();
    }
    EXPECT_GT(straightest, 18.0) << "walks far in one direction";
    EXPECT_GT(highestTurn - lowestTurn, 360.0) << "turns for long stretches";
    EXPECT_TRUE(ran);
    EXPECT_TRUE(jumped);
    EXPECT_TRUE(ragdoll.count("ragdolled")) << "falls";
    EXPECT_TRUE(ragdoll.count("blendToAnim")) << "and gets up";
    for (const ButtonBinding& b : GameControls().buttons)
        EXPECT_TRUE(out.result.botButtons.count(b.name)) << "never pressed " << b.name;
    // The HUD's on-foot buttons; which weapon buttons show depends on what the bot picked.
    for (const char* hud :
         {"Canvas/FootButtons/JumpButton", "Canvas/FootButtons/RunButton", "Canvas/ViewButton"})
        EXPECT_TRUE(out.result.botClicks.count(hud)) << "never tapped " << hud;
    EXPECT_GE(out.result.botClicks.size(), 5u);
    for (const BotAction& a : BotActions())
        EXPECT_TRUE(out.result.botActions.count(a.name)) << "never chose " << a.name;
}

TEST(SimBot, TheSameSeedPlaysTheSameGame) {
    const SimOutput a = RunBot(11, 40), b = RunBot(11, 40), c = RunBot(12, 40);
    ASSERT_EQ(a.reports.size(), b.reports.size());
    EXPECT_EQ(a.reports, b.reports);
    EXPECT_EQ(a.result.botActions, b.result.botActions);
    EXPECT_NE(a.reports, c.reports);
}

// The action table is the bot: a table with one action is all it does.
TEST(SimBot, ActsFromItsTable) {
    Runtime rt;
    RegisterContent(rt);
    ASSERT_TRUE(rt.StartScene("World"));
    rt.Step(1.0f / 60);
    const std::vector<BotAction> onlyJump = {{"jump", BotTrack::Act, 1, BotActions()[9].plan}};
    ASSERT_EQ(BotActions()[9].name, "jump");
    Bot bot(GameControls(), {}, 5, onlyJump);
    std::vector<ScriptStep> steps;
    for (int f = 0; f < 600; ++f) bot.Due(f / 60.0, *rt.activeScene(), steps);
    ASSERT_FALSE(steps.empty());
    for (const ScriptStep& s : steps) {
        ASSERT_TRUE(s.input.has_value());
        EXPECT_EQ(s.input->verb, nagar::ScriptStep::Verb::Press);
        EXPECT_EQ(s.input->name, "Jump");
    }
    EXPECT_EQ(bot.chosen().size(), 1u);
    for (size_t i = 1; i < steps.size(); ++i) EXPECT_LE(steps[i - 1].time, steps[i].time);
}

} // namespace
} // namespace nagar::sim
