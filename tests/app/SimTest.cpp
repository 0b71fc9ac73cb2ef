// The headless runner: its script language and the determinism of its reports.
#include "SimFixture.h"

#include "app/sim/PlayerReport.h"
#include "app/sim/SimRun.h"
#include "content/Content.h"
#include "engine/base/Log.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "game/core/Tags.h"
#include "game/player/PlayerControl.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <unistd.h>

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
    // Time, verb and trailing comment are left out of the arguments, which stay as text here.
    EXPECT_EQ(p.steps[1].args, (std::vector<std::string>{"Wanderer", "1", "0", "2", "90"}));
    // The quotes keep "Mouse X" together as one name. The raw string has no newline of its own, so
    // the comment in it ends at the \n that opens the next literal.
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
    // The expected texts are prefixes. Several rows open with a good line so that the number in
    // the message is shown to follow the bad line and not the start of the script.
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
        // A refused script hands back no steps at all, not even the good ones before the bad line,
        // so a caller cannot run half of it.
        EXPECT_TRUE(p.steps.empty());
    }
}

TEST(SimScript, VerbsOfSystemsNotYetBuiltAreRefusedByName) {
    std::vector<VerbSpec> verbs = DefaultVerbs();
    for (const VerbSpec& v : verbs) {
        // An empty `missing` marks a verb that works; the others have to be refused by name.
        if (v.missing.empty()) continue;
        std::string line = "0 " + std::string(v.name);
        // Fills in the least number of arguments, so a verb with minArgs 2 gives "0 name 1 1" and
        // the refusal cannot be about their count.
        for (int i = 0; i < v.minArgs; ++i) line += " 1";
        ScriptParse p = ParseScript(line, verbs);
        ASSERT_FALSE(p.Ok()) << line;
        EXPECT_NE(p.error.find("'" + std::string(v.name) + "' needs"), std::string::npos) << p.error;
    }
}

// Every number is parsed once, by the check; what a float cannot hold and places beyond the
// world are refused there, with the line, rather than thrown at in the run.
TEST(SimScript, NumbersAFloatCannotHoldAndPlacesBeyondTheWorldAreRefused) {
    struct Case {
        const char* line;
        const char* error;
    };
    // 1e-310 fits a double but is too small for a float, and 1e39 is above the largest float,
    // about 3.4e38. 1e999 and -1e-999 are outside the range of a double too, hence the different
    // message. The position and touch rows lie just past limits that the next test accepts: 1281
    // here, 1280 there.
    const Case cases[] = {
        {"1 timescale 1e-310",
         "line 2: the time scale must be a number in 0..100: '1e-310' is too close to 0"},
        {"1 teleport player 1e-310 0 0",
         "line 2: X, Y, Z and YAW must be numbers: X '1e-310' is too close to 0"},
        {"1 spawn Wanderer 0 0 1e-310",
         "line 2: X, Y, Z and YAW must be numbers: Z '1e-310' is too close to 0"},
        {"1 spawn Wanderer 0 1e39 0", "line 2: X, Y, Z and YAW must be numbers: Y '1e39' is too large"},
        {"1 teleport player 0 0 0 1e999", "line 2: X, Y, Z and YAW must be numbers: YAW '1e999' is beyond"},
        {"1 teleport player 0 0 0 -1e-999",
         "line 2: X, Y, Z and YAW must be numbers: YAW '-1e-999' is beyond"},
        {"1 teleport player nan 0 0", "line 2: X, Y, Z and YAW must be numbers: X 'nan' is not a number"},
        {"1 teleport player 1e30 0 1e30", "line 2: the position is beyond the world's bounds"},
        {"1 teleport player 0 -1001 0", "line 2: the position is beyond the world's bounds"},
        {"1 spawn Wanderer -10000.5 0 0", "line 2: the position is beyond the world's bounds"},
        {"1 spawn Wanderer 0 10001 0", "line 2: the position is beyond the world's bounds"},
        {"1 teleport player 0 0 0 400", "line 2: YAW is in degrees, -360..360"},
        {"1 axis \"Mouse X\" 1e-310", "line 2: axis value '1e-310' is too close to 0"},
        {"1 axis Horizontal -4e38", "line 2: axis value '-4e38' is too large"},
        {"1 touch 1 1e-310 5 down", "line 2: touch position '1e-310 5' is not two numbers"},
        {"1 touch 1 1281 5 down", "line 2: a touch is on the 1280x720 screen"},
        {"1 touch 1 5 -1 down", "line 2: a touch is on the 1280x720 screen"},
        {"1e-310 report", "line 2: a step starts with its time"},
    };
    for (const Case& c : cases) {
        ScriptParse p = ParseScript("0 report\n" + std::string(c.line) + "\n", DefaultVerbs());
        EXPECT_FALSE(p.Ok()) << c.line;
        EXPECT_EQ(p.error.rfind(c.error, 0), 0u) << c.line << "\n got: " << p.error;
    }
}

TEST(SimScript, NumbersAreKeptAsTheCheckReadThem) {
    ScriptParse p = ParseScript("0 teleport player 10000 -1000 -10000 -360\n"
                                "0 spawn Wanderer 1.5e-38 10000 0.25\n"
                                "0 timescale 100\n"
                                "0 touch 1 1280 720 down\n",
                                DefaultVerbs());
    ASSERT_TRUE(p.Ok()) << p.error;
    // These values sit on the edges of what is accepted: x and z down or up to 10000, y down to
    // -1000, YAW down to -360. The limits themselves are allowed.
    EXPECT_EQ(p.steps[0].position, (Vec3{10000, -1000, -10000}));
    EXPECT_FLOAT_EQ(p.steps[0].yaw, -360.0f);
    // 1.5e-38 is just above the smallest normal float, about 1.18e-38, so it has to come through
    // rather than be called too close to 0.
    EXPECT_EQ(p.steps[1].position, (Vec3{1.5e-38f, 10000, 0.25f}));
    // The spawn line gives no YAW, which leaves it at 0.
    EXPECT_FLOAT_EQ(p.steps[1].yaw, 0.0f);
    EXPECT_FLOAT_EQ(p.steps[2].value, 100.0f);

    // The run uses them: the player stands where the script put them, facing its way.
    Runtime rt;
    RegisterContent(rt);
    SimOptions o;
    o.seconds = 0.5;
    // With no regular reports and no report step, the run writes a single report at its end, so
    // the whole text parses as one JSON value below.
    o.reportEvery = 0;
    // The gun sets the time scale back to 1 as it starts, in the first frame.
    o.steps = ParseScript("0 teleport player -230.5 0.2 -60 90\n0.1 timescale 0.5\n", DefaultVerbs()).steps;
    std::ostringstream out;
    o.report = &out;
    ASSERT_EQ(RunSim(rt, o).exitCode, 0);
    const nlohmann::json r = nlohmann::json::parse(out.str());
    EXPECT_NEAR(r["player"]["position"][0].get<double>(), -230.5, 0.05);
    EXPECT_NEAR(r["player"]["position"][2].get<double>(), -60.0, 0.05);
    EXPECT_NEAR(r["player"]["yaw"].get<double>(), 90.0, 1.0);
    EXPECT_DOUBLE_EQ(r["timeScale"].get<double>(), 0.5);
}

// A NUL or other control byte means a corrupt or binary file; the message shows it escaped.
TEST(SimScript, ControlBytesAreRefusedAndShownEscaped) {
    struct Case {
        std::string line;
        const char* error;
    };
    // A std::string with an explicit length is needed for the first row, since a plain literal
    // would end at the NUL. Its nine characters before the NUL put the bad byte at column 10. The
    // bell row shows that comments are checked as well.
    const Case cases[] = {
        {std::string("1 hold Ju\0mp", 12), "line 2: a control byte \\x00 at column 10"},
        {"1 report\x01", "line 2: a control byte \\x01 at column 9"},
        {"\x1b[31m1 report", "line 2: a control byte \\x1b at column 1"},
        {"1 hold \"Mouse\x7fX\"", "line 2: a control byte \\x7f at column 14"},
        {"1 report # a comment with a bell \a", "line 2: a control byte \\x07"},
    };
    for (const Case& c : cases) {
        ScriptParse p = ParseScript("0 report\n" + c.line + "\n", DefaultVerbs());
        EXPECT_FALSE(p.Ok());
        EXPECT_EQ(p.error.rfind(c.error, 0), 0u) << "got: " << p.error;
        // The message itself has to be printable. The cast matters where char is signed: bytes
        // above 0x7f would be negative there and wrongly count as below 0x20.
        for (char ch : p.error) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) << p.error;
    }
    // Tabs and CRLF line ends are whitespace.
    EXPECT_TRUE(ParseScript("0\treport\r\n1 report\t# done\r\n", DefaultVerbs()).Ok());
}

TEST(SimScript, ReadScriptFileRefusesWhatIsNoScript) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("nagar-sim-script-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path good = dir / "good.script";
    // The temporary stream closes at the end of the statement, so the text is on disk before it is
    // read.
    std::ofstream(good) << "0 report\n";
    struct Case {
        std::filesystem::path path;
        const char* error; // nullptr: reads
    };
    // /dev/zero has no end, so the reader has to stop at its limit instead of waiting for the end
    // of the file.
    const Case cases[] = {
        {good, nullptr},
        {dir, "is a folder, not a script file"},
        {dir / "missing.script", "cannot open the script (No such file or directory)"},
        {"/dev/zero", "is larger than 16 MiB: not a script"},
        {"/dev/null", nullptr}, // empty: an empty script
    };
    for (const Case& c : cases) {
        // Starts with text in it to show that a failed read empties the string instead of leaving
        // the old contents.
        std::string text = "left over", error;
        const bool ok = ReadScriptFile(c.path, text, error);
        EXPECT_EQ(ok, c.error == nullptr) << c.path << ": " << error;
        if (c.error) {
            // An exact match, unlike the prefix checks elsewhere: path, colon, reason and nothing
            // after it.
            EXPECT_EQ(error, c.path.string() + ": " + c.error);
            EXPECT_TRUE(text.empty());
        }
    }
    std::string text, error;
    ASSERT_TRUE(ReadScriptFile(good, text, error));
    EXPECT_EQ(text, "0 report\n");
    std::filesystem::remove_all(dir);
}

// A stream that takes `room` bytes and then fails, like a disk that fills up.
class FullDisk : public std::streambuf {
public:
    // Two ways to fail: running out of room while bytes are written, or, with `failOnSync`, taking
    // the bytes and reporting the loss when the stream is flushed.
    explicit FullDisk(size_t room, bool failOnSync = false) : room_(room), failOnSync_(failOnSync) {}

protected:
    // The class sets up no buffer, so each byte written ends up here and `room_` counts exactly.
    // Returning eof is what makes the ostream turn bad.
    int_type overflow(int_type c) override {
        // An eof argument asks for a flush and carries no byte, so it succeeds without using up
        // room.
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (room_ == 0) return traits_type::eof();
        --room_;
        return c;
    }
    // A result of -1 makes the stream's flush set its bad bit, as a late write error would.
    int sync() override { return failOnSync_ ? -1 : 0; }

private:
    // Bytes that will still be accepted; counts down to 0.
    size_t room_;
    bool failOnSync_;
};

TEST(SimRun, AReportThatCannotBeWrittenFailsTheRun) {
    struct Case {
        size_t room;
        bool failOnSync;
        const char* error;
    };
    // Room for exactly the first two reports of the run, however long a report is.
    size_t twoReports = 0;
    {
        Runtime rt;
        RegisterContent(rt);
        SimOptions o;
        o.seconds = 1;
        o.reportEvery = 0.5;
        std::ostringstream text;
        o.report = &text;
        RunSim(rt, o);
        // One second at a report every 0.5 s gives the reports of frames 30 and 60. Measuring them
        // here keeps the test valid when the report gains or loses keys.
        twoReports = text.str().size();
    }
    // At 60 frames a second reports fall on frames 30, 60 and 90, so no room loses the first and
    // room for two loses the third. The last row has 1 GiB of room, so there the failure can come
    // from the flush alone.
    const Case cases[] = {
        {0, false, "the report could not be written at frame 30"},
        {twoReports, false, "the report could not be written at frame 90"}, // the third one
        {size_t(1) << 30, true, "the report could not be written at the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        Runtime rt;
        RegisterContent(rt);
        SimOptions o;
        o.seconds = 3;
        o.reportEvery = 0.5;
        FullDisk disk(c.room, c.failOnSync);
        std::ostream out(&disk);
        o.report = &out;
        const SimResult r = RunSim(rt, o);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.reportLost);
        EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
        // The full run is 3 s, or 180 frames. The flush row is left out because its loss shows up
        // when the run is over.
        if (!c.failOnSync) {
            EXPECT_LT(r.frames, 180u) << "stops at the first lost report";
        }
    }
}

// The invariants read every number of the player's and the camera's report.
TEST(SimRun, InvariantsCoverEveryNumberOfThePlayerReport) {
    // `spoil` puts one bad value into a running player. It is a plain function pointer, so the
    // lambdas in the table cannot capture anything.
    struct Case {
        const char* what;
        void (*spoil)(PlayerControl& p);
        const char* error;
    };
    // The health rows lie one step outside 0..100 on either side. The "sound" row changes nothing
    // and expects no complaint.
    const Case cases[] = {
        {"sound", [](PlayerControl&) {}, ""},
        {"slideX", [](PlayerControl& p) { p.slideX = std::numeric_limits<float>::quiet_NaN(); },
         "player.slideX is nan, not a number"},
        {"slideY", [](PlayerControl& p) { p.slideY = -std::numeric_limits<float>::infinity(); },
         "player.slideY is -inf, not a number"},
        {"currentHeight", [](PlayerControl& p) { p.currentHeight = std::numeric_limits<float>::infinity(); },
         "player.currentHeight is inf, not a number"},
        {"health above", [](PlayerControl& p) { p.playerHealth = 101; }, "player.playerHealth is 101"},
        {"health below", [](PlayerControl& p) { p.playerHealth = -1; }, "player.playerHealth is -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Runtime rt;
        RegisterContent(rt);
        ASSERT_TRUE(rt.StartScene("World"));
        rt.Step(1.0f / 60);
        SceneObject* player = rt.activeScene()->FindWithTag(tags::Player);
        ASSERT_NE(player, nullptr);
        // No frame runs between the spoiling and the check, so the game has no chance to correct
        // or overwrite the value first.
        c.spoil(*player->GetComponent<PlayerControl>());
        const std::string broken = CheckRunInvariants(*rt.activeScene());
        EXPECT_EQ(broken.rfind(c.error, 0), 0u) << broken;
        // The prefix test above passes for any text when the expected error is empty, so this line
        // is what holds the "sound" row to an empty result.
        EXPECT_EQ(broken.empty(), *c.error == '\0') << broken;
    }
}

// Runs 30 s of TestWorld and returns the raw report text, so that callers can compare runs byte
// for byte. A run that fails is flagged here, and the text written so far is still returned.
std::string RunWorld(uint64_t seed, const std::string& script, bool bot = false) {
    SimOptions o;
    o.scene = "TestWorld"; // its wanderers and spawner are what these runs look at
    o.seconds = 30;
    o.reportEvery = 0.5;
    o.bot = bot;
    // RunOptions also seeds the runtime with this, so it changes the scene even when the bot is
    // off.
    o.botSeed = seed;
    SimOutput r = RunOptions(o, script);
    EXPECT_EQ(r.result.exitCode, 0) << r.result.error;
    return r.text;
}

TEST(SimRun, ThePlayerReportShowsRegenerationAndTheDeathScreen) {
    Runtime rt;
    // The runtime is stepped by hand here and not through RunSim, so the test turns on the
    // recording of events itself.
    rt.events().SetEnabled(true);
    RegisterContent(rt);
    ASSERT_TRUE(rt.StartScene("World"));
    rt.Step(1.0f / 60);
    PlayerControl* p = rt.activeScene()->FindWithTag(tags::Player)->GetComponent<PlayerControl>();
    // Builds a fresh report on each call, so every check sees the player as it is at that moment.
    auto report = [&] {
        nlohmann::ordered_json r;
        AddPlayerReport(*rt.activeScene(), r);
        return r["player"];
    };
    EXPECT_EQ(report()["healthRegeneration"], false);
    EXPECT_EQ(report()["invokeRegeneration"], false);
    p->playerHealth = 50;
    rt.Step(1.0f / 60);
    EXPECT_EQ(report()["healthRegeneration"], true);
    EXPECT_EQ(report()["invokeRegeneration"], true);
    EXPECT_EQ(report()["wasted"], false);
    // Drops the events gathered so far, so that the count below covers the death alone.
    rt.events().Take();
    p->TakeDamage(50);
    for (int i = 0; i < 3 * 60; ++i) rt.Step(1.0f / 60); // 0.3 s of the death's slow motion
    EXPECT_EQ(report()["wasted"], true);
    EXPECT_EQ(report()["healthRegeneration"], false);
    int deaths = 0;
    // Each comparison adds 1 or 0. A total of exactly 1 also rules out a death reported again in
    // later frames.
    for (const GameEvent& e : rt.events().Take()) deaths += e.kind == "death" && e.name == "Player";
    EXPECT_EQ(deaths, 1);
}

TEST(SimRun, SameSeedAndScriptGiveTheSameBytes) {
    const std::string script = "1 spawn Wanderer 0 0 0\n3 timescale 0.25\n7 timescale 2\n8.5 report\n";
    std::string a = RunWorld(7, script), b = RunWorld(7, script);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    // Equal bytes would prove little if the seed were ignored, so another seed has to give another
    // text.
    EXPECT_NE(a, RunWorld(8, script)) << "the seed reaches the scene";
    EXPECT_EQ(RunWorld(3, "", true), RunWorld(3, "", true)) << "the bot is deterministic too";
}

TEST(SimRun, ReportsCarryTheBasicKeysAndTheScriptHappens) {
    // Both steps come at 0.25 s, ahead of the first report at 0.5 s, so their effects must already
    // show in the first line.
    std::string out = RunWorld(1, "0.25 spawn Wanderer 0 0 0\n0.25 timescale 0.5\n");
    std::istringstream lines(out);
    std::string first;
    std::getline(lines, first);
    for (const char* key : {"\"t\":", "\"frame\":30", "\"scene\":\"TestWorld\"", "\"timeScale\":0.5",
                            "\"byTag\"", "\"kind\":\"sceneLoad\"", "\"kind\":\"spawn\""})
        EXPECT_NE(first.find(key), std::string::npos) << key << " in " << first;
    // 30 s at one report every 0.5 s makes 60 lines. The script halves the time scale, so this
    // also shows that reports follow frames and not slowed game time.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 60);
}

TEST(SimRun, ReportsTheHeldWeaponTheAimAndEachShot) {
    SimOptions o;
    o.scene = "World";
    o.seconds = 2.5;
    o.reportEvery = 0;
    o.botSeed = 5;
    // The axis is pushed while PS4_L1 is held and let go after its release, so the pick has to
    // survive the stick's return to 0. Q is then held from 1.5 s until past the report at 2.4 s,
    // long enough for several shots.
    const char* script = "0.2 hold PS4_L1\n0.3 axis Ps4_RH 1\n0.5 release PS4_L1\n0.6 axis Ps4_RH 0\n"
                         "0.8 press E\n1.5 hold Q\n2.4 report\n";
    const SimOutput out = RunOptions(o, script);
    ASSERT_EQ(out.result.exitCode, 0);
    ASSERT_FALSE(out.reports.empty());
    // The report asked for at 2.4 s comes first; the one written at the end of the run follows it.
    const nlohmann::json& r = out.reports.front();
    EXPECT_EQ(r["player"]["weapon"], 2) << "the stick's slot";
    EXPECT_EQ(r["player"]["wheelOpen"], false);
    EXPECT_EQ(r["player"]["aiming"], true);
    EXPECT_EQ(r["player"]["isShooting"], true);
    const auto& f = r["camera"]["forward"];
    ASSERT_EQ(f.size(), 3u);
    EXPECT_NEAR(std::hypot(double(f[0]), double(f[1]), double(f[2])), 1.0, 0.01);
    int shots = 0;
    // A shot event carries the weapon's number as text in its name, here "2" for the slot picked
    // above.
    for (const auto& e : r["events"]) shots += e["kind"] == "shot" && e["name"] == "2";
    EXPECT_GE(shots, 5);
}

TEST(SimRun, ClickPicksAWheelButtonOnlyWhileTheWheelIsOpen) {
    struct Case {
        const char* script;
        int exitCode;
        int weapon;
    } cases[] = {
        {"0.3 press Tab\n0.8 click WeaponWheel/WheelButtons/Shotgun\n1.5 report\n", 0, 6},
        {"0.3 click WeaponWheel/WheelButtons/Shotgun\n", 2, 4},
    };
    for (const Case& c : cases) {
        LogCapture quiet;
        SimOptions o;
        o.scene = "World";
        o.seconds = 1.6;
        o.reportEvery = 0;
        o.botSeed = 5;
        const SimOutput out = RunOptions(o, c.script);
        const SimResult& result = out.result;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.script << result.error;
        if (c.exitCode) {
            // The button exists while the wheel is closed, so the refusal is about taps and not
            // about an unknown element.
            EXPECT_NE(result.error.find("takes no taps"), std::string::npos) << result.error;
            continue;
        }
        ASSERT_FALSE(out.reports.empty());
        const nlohmann::json& r = out.reports.front();
        EXPECT_EQ(r["player"]["weapon"], c.weapon);
        EXPECT_EQ(r["player"]["wheelOpen"], false) << "a pick closes the wheel";
        // Checked along with the wheel so that a pick cannot leave the game at another speed.
        EXPECT_EQ(r["timeScale"], 1.0);
    }
}

TEST(SimRun, ReportsCountAndListThePedestrians) {
    const std::string out = RunWorld(1, "0.5 spawn Pedestrian 3 0 3 90\n0.5 spawn Pedestrian -3 0 3\n");
    std::istringstream lines(out);
    std::string line, last;
    while (std::getline(lines, line)) last = line;
    // Just the last line is parsed, the state at 30 s, long after both spawns at 0.5 s.
    const auto report = nlohmann::json::parse(last);
    EXPECT_EQ(report["counts"]["pedestrians"], 2);
    const auto& npcs = report["npcs"];
    ASSERT_EQ(npcs.size(), 2u) << "no player here: everyone is listed";
    // The list is in order of rising id, which keeps reports comparable between runs.
    EXPECT_LT(npcs[0]["id"].get<uint64_t>(), npcs[1]["id"].get<uint64_t>());
    for (const auto& n : npcs) {
        EXPECT_EQ(n["kind"], "pedestrian");
        EXPECT_EQ(n["health"], 100);
        EXPECT_EQ(n["state"], "idle") << "a spawned pedestrian stands until told to wander";
        EXPECT_EQ(n["ragdoll"], "animated");
        EXPECT_EQ(n["position"].size(), 3u);
    }
}

TEST(SimRun, ReportsTheFistsTargetAndEachBlow) {
    SimOptions o;
    o.scene = "World";
    o.seconds = 7;
    o.reportEvery = 0;
    o.botSeed = 3;
    // A pedestrian just behind the player at its start, facing it; the fists are held from the
    // start. The first report comes mid-swing, the last at the end.
    const SimOutput out = RunOptions(o, "1 spawn Pedestrian -243 0.15 -73.6 0\n1.5 press Q\n1.6 report\n"
                                        "2.7 press Q\n3.9 press Q\n5.1 press Q\n6.3 press Q\n");
    ASSERT_EQ(out.result.exitCode, 0) << out.result.error;
    const std::vector<nlohmann::json>& reports = out.reports;
    // One report comes from the script at 1.6 s, 0.1 s after the first press, and one from the end
    // of the run.
    ASSERT_EQ(reports.size(), 2u);
    const auto& swing = reports[0]["player"];
    EXPECT_EQ(swing["weapon"], 4);
    EXPECT_EQ(swing["isPunching"], true);
    EXPECT_EQ(swing["gettingPunch"], false);
    EXPECT_TRUE(swing["knocksTargetOut"].is_boolean());
    EXPECT_GT(swing["boxingAdrenalin"].get<double>(), 4.8);
    ASSERT_FALSE(reports[0]["npcs"].empty());
    // Works out the expected target independently: the listed person closest to the player's place
    // at x -243, z -71. The spawned one stands at z -73.6, so its distance is |-73.6 + 71| = 2.6
    // m.
    uint64_t nearest = 0;
    double best = 1e9;
    for (const auto& n : reports[0]["npcs"]) {
        const double d =
            std::hypot(n["position"][0].get<double>() + 243, n["position"][2].get<double>() + 71);
        if (d < best) best = d, nearest = n["id"].get<uint64_t>();
    }
    EXPECT_EQ(swing["targetToFight"], nearest) << "the pedestrian behind, by its id";
    int blows = 0;
    // Blows are summed over both reports, since those landed after 1.6 s appear in the later one.
    // Five presses need to yield at least two, which leaves room for misses.
    for (const auto& r : reports)
        for (const auto& e : r["events"])
            if (e["kind"] == "blow") {
                ++blows;
                // The event's name is the blow's number as text. A name that is not a number makes
                // stoi throw, which fails the test.
                const int id = std::stoi(e["name"].get<std::string>());
                EXPECT_GE(id, 1);
                EXPECT_LE(id, 6);
            }
    EXPECT_GE(blows, 2);
}

TEST(SimRun, UnknownScenesAndTemplatesStopTheRunBeforeItStarts) {
    LogCapture quiet;
    Runtime rt;
    RegisterContent(rt);
    SimOptions o;
    o.scene = "Atlantis";
    // Exit code 2 stands for a run that was asked for wrongly, as with a click that cannot land; a
    // lost report gives 1.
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
