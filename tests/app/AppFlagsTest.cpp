/*
 * Checks the command-line flag parser against one small table holding a flag of each kind. Words
 * go in through Parse, or through the count-and-argv form of ParseFlags, and come back as a result
 * carrying either flags or an error text. Tests of good lines assert Ok() first and then read
 * values with the typed getters, while refused lines are compared by their error text. The last
 * test prints the same table as usage and help.
 */
#include "app/common/AppFlags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace nagar::app {
namespace {

// Order, bounds and value names here are repeated in the expected texts below: the usage line
// follows this order, and range errors quote the bounds. "seed" sets no bounds, so its errors show
// the full 64-bit unsigned range. Change an entry and those strings together.
constexpr FlagSpec kFlags[] = {
    SwitchFlag("windowed", "run in a window"),
    IntFlag("offset", "N", "signed offset", -10, 10),
    UnsignedFlag("seed", "N", "seed"),
    FloatFlag("fps", "F", "frames per second", 1.0, 1000.0),
    SizeFlag("size", "window size", 320, 16384),
    TextFlag("scene", "NAME", "scene name"),
    ChoiceFlag("bot", "random|idle", "input bot"),
};

// The list starts at the first flag, with no program name in front.
FlagParseResult Parse(std::vector<const char*> args) { return ParseFlags(kFlags, args); }

// The two lines must read alike, yet they differ on purpose: the joined one writes the size with a
// capital X, so either case separates the sides. In the spaced one, -7 is a word of its own, which
// shows that a single leading dash does not stop a word from being a value. The seed is the
// largest uint64_t, which a parser going through a signed or floating type would lose.
TEST(AppFlags, ReadsEveryKindInBothForms) {
    const FlagParseResult spaced =
        Parse({"--windowed", "--offset", "-7", "--seed", "18446744073709551615", "--fps", "59.5", "--size",
               "1280x720", "--scene", "Test Track", "--bot", "idle"});
    const FlagParseResult joined =
        Parse({"--windowed", "--offset=-7", "--seed=18446744073709551615", "--fps=59.5", "--size=1280X720",
               "--scene=Test Track", "--bot=idle"});
    for (const FlagParseResult* result : {&spaced, &joined}) {
        ASSERT_TRUE(result->Ok()) << result->error;
        const AppFlags& flags = result->flags;
        EXPECT_TRUE(flags.Has("windowed"));
        EXPECT_EQ(flags.GetInt("offset", 0), -7);
        EXPECT_EQ(flags.GetUnsigned("seed", 0), std::numeric_limits<uint64_t>::max());
        EXPECT_DOUBLE_EQ(flags.GetFloat("fps", 0.0), 59.5);
        // The parentheses around FlagSize are needed: braces do not shield a comma from the
        // preprocessor, which would otherwise see an extra macro argument.
        EXPECT_EQ(flags.GetSize("size", {}), (FlagSize{1280, 720}));
        EXPECT_EQ(flags.GetText("scene", ""), "Test Track");
        EXPECT_EQ(flags.GetText("bot", ""), "idle");
    }
}

// The fallbacks are mostly values other than zero, so a getter that returned a default-made value
// instead of the caller's fallback would fail here.
TEST(AppFlags, AbsentFlagsAndWrongKindGiveTheFallback) {
    const FlagParseResult result = Parse({"--scene", "World"});
    ASSERT_TRUE(result.Ok()) << result.error;
    EXPECT_FALSE(result.flags.Has("windowed"));
    EXPECT_EQ(result.flags.GetUnsigned("seed", 1), 1u);
    EXPECT_DOUBLE_EQ(result.flags.GetFloat("fps", 60.0), 60.0);
    EXPECT_EQ(result.flags.GetSize("size", {800, 600}), (FlagSize{800, 600}));
    // "scene" was given, but as text, so asking for it as an integer yields the fallback 5 and not
    // an error.
    EXPECT_EQ(result.flags.GetInt("scene", 5), 5);
    EXPECT_TRUE(Parse({}).Ok());
}

// Each side of a size is checked by itself, so 320x16384 tests both ends of the range in one
// value. The second line covers the upper ends of offset and fps.
TEST(AppFlags, BoundsAreInclusive) {
    const FlagParseResult low =
        Parse({"--offset", "-10", "--fps", "1", "--size", "320x16384", "--seed", "0"});
    ASSERT_TRUE(low.Ok()) << low.error;
    EXPECT_EQ(low.flags.GetInt("offset", 0), -10);
    EXPECT_EQ(low.flags.GetSize("size", {}), (FlagSize{320, 16384}));
    const FlagParseResult high = Parse({"--offset=10", "--fps=1000"});
    ASSERT_TRUE(high.Ok()) << high.error;
    EXPECT_DOUBLE_EQ(high.flags.GetFloat("fps", 0.0), 1000.0);
}

// A launcher's --size comes first and the user's after it; the later one counts, and each is
// still checked. Other flags given twice stay refused (see below).
TEST(AppFlags, ALaterSizeReplacesAnEarlierOne) {
    const FlagParseResult twice = Parse({"--size", "1280x720", "--windowed", "--size=1920x1080"});
    ASSERT_TRUE(twice.Ok()) << twice.error;
    EXPECT_EQ(twice.flags.GetSize("size", {}), (FlagSize{1920, 1080}));
    EXPECT_TRUE(twice.flags.Has("windowed"));
    const FlagParseResult thrice = Parse({"--size=800x600", "--size", "1024x768", "--size", "640x480"});
    ASSERT_TRUE(thrice.Ok()) << thrice.error;
    EXPECT_EQ(thrice.flags.GetSize("size", {}), (FlagSize{640, 480}));
    // A good size earlier on the line must not hide a bad one after it. Comparing with the error
    // of the bad size alone keeps the wording out of this test; the Ok() check that follows is
    // still needed, since two missing errors would also be equal.
    EXPECT_EQ(Parse({"--size", "1280x720", "--size", "1280"}).error, Parse({"--size", "1280"}).error);
    EXPECT_FALSE(Parse({"--size", "1280x720", "--size", "1280"}).Ok());
    EXPECT_FALSE(Parse({"--size", "1280x720", "--size"}).Ok());
}

// One refused line: the words after the program name, and the complete error text, which is
// compared for equality and not as a fragment.
struct BadCase {
    std::vector<const char*> args;
    std::string expectedError;
};

// The rows also fix which complaint wins. A well-formed number too big for its type is a range
// error, as with 99999999999999999999 or 1e999, while 3x, nan and inf count as malformed. For
// sizes, 1280x-720 has a side out of range, but +1280x720 is not a size at all. A word starting
// with two dashes is not taken as a value, so "--scene --seed 3" reports the missing scene name.
TEST(AppFlags, RefusesBadCommandLinesWithAClearError) {
    const BadCase cases[] = {
        {{"--bogus"}, "unknown flag --bogus"},
        {{"--bogus=3"}, "unknown flag --bogus"},
        {{"scene"}, "unexpected argument 'scene'"},
        {{"-w"}, "unexpected argument '-w'"},
        {{"--"}, "unexpected argument '--'"},
        {{"--windowed=yes"}, "--windowed takes no value"},
        {{"--windowed", "--windowed"}, "--windowed is given more than once"},
        {{"--seed", "1", "--seed=2"}, "--seed is given more than once"},
        {{"--scene"}, "--scene needs a value (NAME)"},
        {{"--scene="}, "--scene needs a value (NAME)"},
        {{"--scene", ""}, "--scene needs a value (NAME)"},
        {{"--scene", "--seed", "3"}, "--scene needs a value (NAME)"},
        {{"--offset", "11"}, "--offset must be between -10 and 10, got '11'"},
        {{"--offset", "-11"}, "--offset must be between -10 and 10, got '-11'"},
        {{"--offset", "99999999999999999999"},
         "--offset must be between -10 and 10, got '99999999999999999999'"},
        {{"--offset", "3x"}, "--offset expects a whole number, got '3x'"},
        {{"--offset", "1.5"}, "--offset expects a whole number, got '1.5'"},
        {{"--offset", " 3"}, "--offset expects a whole number, got ' 3'"},
        {{"--seed", "-1"}, "--seed must be between 0 and 18446744073709551615, got '-1'"},
        {{"--seed", "18446744073709551616"},
         "--seed must be between 0 and 18446744073709551615, got "
         "'18446744073709551616'"},
        {{"--seed", "0x10"}, "--seed expects a whole number, got '0x10'"},
        {{"--fps", "0"}, "--fps must be between 1 and 1000, got '0'"},
        {{"--fps", "1e999"}, "--fps must be between 1 and 1000, got '1e999'"},
        {{"--fps", "nan"}, "--fps expects a number, got 'nan'"},
        {{"--fps", "inf"}, "--fps expects a number, got 'inf'"},
        {{"--fps", "sixty"}, "--fps expects a number, got 'sixty'"},
        {{"--size", "1280"}, "--size expects a size WIDTHxHEIGHT such as 1280x720, got '1280'"},
        {{"--size", "1280x"}, "--size expects a size WIDTHxHEIGHT such as 1280x720, got '1280x'"},
        {{"--size", "x720"}, "--size expects a size WIDTHxHEIGHT such as 1280x720, got 'x720'"},
        {{"--size", "+1280x720"}, "--size expects a size WIDTHxHEIGHT such as 1280x720, got '+1280x720'"},
        {{"--size", "1280x720x2"}, "--size expects a size WIDTHxHEIGHT such as 1280x720, got '1280x720x2'"},
        {{"--size", "100x720"}, "--size sides must be between 320 and 16384, got '100x720'"},
        {{"--size", "1280x-720"}, "--size sides must be between 320 and 16384, got '1280x-720'"},
        {{"--size", "1280x99999"}, "--size sides must be between 320 and 16384, got '1280x99999'"},
        {{"--bot", "smart"}, "--bot must be one of random|idle, got 'smart'"},
        {{"--bot", "rand"}, "--bot must be one of random|idle, got 'rand'"},
    };
    // EXPECT is used throughout so that one failing row does not hide the others. The row with
    // --seed 1 and then --seed=2 gives the last check its weight, because there a good seed came
    // before the error.
    for (const BadCase& bad : cases) {
        std::string joined;
        for (const char* arg : bad.args) joined += std::string(arg) + " ";
        const FlagParseResult result = Parse(bad.args);
        EXPECT_FALSE(result.Ok()) << joined;
        EXPECT_EQ(result.error, bad.expectedError) << joined;
        // A refused command line hands back no half-read values.
        EXPECT_FALSE(result.flags.Has("seed")) << joined;
    }
}

// The count of 3 covers the name, the flag and its value, but not the closing null, as in main. A
// count of 1 leaves no flags, and a count of 0 with a null argv must also pass, so the name cannot
// be skipped without looking at the count.
TEST(AppFlags, ArgvSkipsTheProgramName) {
    const char* argv[] = {"nagar", "--seed", "42", nullptr};
    const FlagParseResult result = ParseFlags(kFlags, 3, argv);
    ASSERT_TRUE(result.Ok()) << result.error;
    EXPECT_EQ(result.flags.GetUnsigned("seed", 0), 42u);
    EXPECT_TRUE(ParseFlags(kFlags, 1, argv).Ok());
    EXPECT_TRUE(ParseFlags(kFlags, 0, nullptr).Ok());
}

TEST(AppFlags, UsageAndHelpListEveryFlag) {
    const std::string usage = UsageLine("nagar-sim", kFlags);
    EXPECT_EQ(usage,
              "usage: nagar-sim [--windowed] [--offset N] [--seed N] [--fps F] [--size WxH] [--scene NAME] "
              "[--bot random|idle]");
    const std::string help = HelpText("nagar-sim", kFlags);
    // rfind with position 0 can match only at the start, so this asks that the help begin with the
    // usage line.
    EXPECT_EQ(help.rfind(usage + "\n", 0), 0u);
    // Going through the table covers a new flag here by itself; the literal usage text above has
    // to be edited by hand.
    for (const FlagSpec& flag : kFlags) {
        EXPECT_NE(help.find("--" + std::string(flag.name)), std::string::npos) << flag.name;
        EXPECT_NE(help.find(flag.help), std::string::npos) << flag.name;
    }
}

} // namespace
} // namespace nagar::app
