/*
 * Checks what the game decides from its command line before it starts: either to stop at once,
 * with an exit code and text for the two output streams, or to run with the flags it read. Read
 * supplies the program name and calls ReadCommandLine. One test also saves a setting to disk,
 * opens it again and has StartsFullScreen weigh it against the flags.
 */
#include "app/nagar/Launch.h"

#include "app/common/Version.h"
#include "engine/platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nagar::app {
namespace {

// The list is taken by value, so adding the program name leaves the caller's row unchanged. No
// null follows the last word, unlike in main, so the count alone marks the end.
Launch Read(std::vector<const char*> args) {
    args.insert(args.begin(), "nagar");
    return ReadCommandLine(int(args.size()), args.data());
}

class LaunchTest : public ::testing::Test {
protected:
    // The process id and test name keep tests running side by side out of each other's directory.
    // Removing it first clears what an earlier process with the same id may have left; a missing
    // directory is not an error.
    void SetUp() override {
        dir_ = std::filesystem::path(::testing::TempDir()) /
               ("nagar-launch-" + std::to_string(::getpid()) + "-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(LaunchTest, CommandLinesThatStopAtOnce) {
    struct Case {
        std::vector<const char*> args;
        int exitCode;
        std::string out; // the start of standard output
        std::string err; // a piece of standard error
    };
    const std::string version = VersionLine() + "\n";
    // -h counts as --help itself, so giving both is a repeat, reported under the long name. Short
    // flags do not combine: -hh is an unexpected argument.
    const Case cases[] = {
        {{"--version"}, kExitOk, version, ""},
        {{"--version", "--windowed"}, kExitOk, version, ""},
        {{"-h"}, kExitOk, "usage: nagar [--windowed]", ""},
        {{"--help"}, kExitOk, "usage: nagar [--windowed]", ""},
        // Help wins over everything else that is well formed.
        {{"--version", "-h"}, kExitOk, "usage: nagar", ""},
        {{"-h", "--help"}, kExitBadFlags, "", "--help is given more than once"},
        {{"-v"}, kExitBadFlags, "", "unexpected argument '-v'"},
        {{"-hh"}, kExitBadFlags, "", "unexpected argument '-hh'"},
        {{"--windowed", "--fullscreen"},
         kExitBadFlags,
         "",
         "--windowed and --fullscreen cannot be used together"},
        {{"--version=1"}, kExitBadFlags, "", "--version takes no value"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const char* a : c.args) joined += std::string(a) + " ";
        const Launch launch = Read(c.args);
        EXPECT_FALSE(launch.run) << joined;
        EXPECT_EQ(launch.exitCode, c.exitCode) << joined;
        EXPECT_EQ(launch.out.rfind(c.out, 0), 0u) << joined << "\n" << launch.out;
        // An empty prefix matches any text, so the check above proves nothing for such rows and
        // silence needs its own check.
        if (c.out.empty()) {
            EXPECT_TRUE(launch.out.empty()) << joined;
        }
        EXPECT_NE(launch.err.find(c.err), std::string::npos) << joined << "\n" << launch.err;
        // A refused line also shows how to call the game.
        if (c.exitCode != kExitOk) {
            EXPECT_NE(launch.err.find("usage: nagar"), std::string::npos) << joined;
        }
    }
}

// The number is written out here and must change with the project's version. The commit part
// depends on the build, so both shapes of the line are accepted.
TEST_F(LaunchTest, VersionLineCarriesTheProjectVersion) {
    EXPECT_EQ(VersionNumber(), "0.1.0");
    const std::string line = VersionLine();
    EXPECT_EQ(line.rfind("nagar 0.1.0", 0), 0u) << line;
    if (BuildCommit().empty())
        EXPECT_EQ(line, "nagar 0.1.0");
    else
        EXPECT_EQ(line, "nagar 0.1.0 (git " + std::string(BuildCommit()) + ")");
}

TEST_F(LaunchTest, FlagsOverrideTheStoredWindowChoiceForOneRun) {
    struct Case {
        std::vector<const char*> args;
        std::optional<int> stored; // the "FullScreen" key, absent when empty
        bool fullScreen;
    };
    // A window flag beats the stored value, which beats the default of full screen. Stored 0 means
    // a window and 1 full screen; flags such as --touch leave that choice alone, so the last row
    // opens a window.
    const Case cases[] = {
        {{}, std::nullopt, true},
        {{}, 0, false},
        {{}, 1, true},
        {{"--windowed"}, std::nullopt, false},
        {{"--windowed"}, 1, false},
        {{"--windowed"}, 0, false},
        {{"--fullscreen"}, std::nullopt, true},
        {{"--fullscreen"}, 0, true},
        {{"--fullscreen", "--size", "1280x720"}, 0, true},
        {{"--touch", "--seed", "4"}, 0, false},
    };
    int i = 0;
    for (const Case& c : cases) {
        // Each row gets its own directory, so a key stored by one cannot reach the next. The
        // counter has already moved on when messages print it: the first row is reported as 1.
        const std::filesystem::path dir = dir_ / std::to_string(i++);
        {
            // The inner block ends this store's life before the second one opens the same
            // directory, so the value must come from disk.
            SettingsStore store(dir);
            if (c.stored) store.SetInt(kFullScreenKey, *c.stored);
            ASSERT_TRUE(store.Flush());
        }
        // As the next start finds it on disk.
        const SettingsStore store(dir);
        const Launch launch = Read(c.args);
        ASSERT_TRUE(launch.run) << launch.err;
        EXPECT_EQ(StartsFullScreen(launch.flags, store), c.fullScreen) << i;
        // An override is for this run: it leaves the stored choice as it was.
        EXPECT_EQ(store.HasKey(kFullScreenKey), c.stored.has_value()) << i;
    }
}

// The window script passes its size first; a size after it is the one the window opens at.
TEST_F(LaunchTest, ASizeAfterTheLaunchersOwnCounts) {
    const Launch launch = Read({"--windowed", "--size", "1280x720", "--data-dir", "d", "--size", "1600x900"});
    ASSERT_TRUE(launch.run) << launch.err;
    EXPECT_EQ(launch.flags.GetSize("size", {}), (FlagSize{1600, 900}));
    // Only the size may be repeated in these lines; a second --windowed still stops the start.
    EXPECT_FALSE(Read({"--windowed", "--windowed"}).run);
}

} // namespace
} // namespace nagar::app
