// The tree points one way: the checks find wrong-way includes and links in small made-up trees,
// and find none in ours.
#include "Layering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <unistd.h>

namespace nagar::layering {
namespace {

namespace fs = std::filesystem;

// Builds small source trees under the temp directory, runs the include and link checks over them,
// and compares the findings with what each case expects. Each table case starts from a fresh tree
// that passes both checks and appends text to one file, so whatever is found comes from that text.
// The last test runs the same two checks over the real source tree. Findings are joined into text,
// one line each, so an empty string means nothing was found and a failure prints what was.
std::string Describe(const std::vector<Violation>& found) {
    std::string s;
    for (const Violation& v : found) s += "  " + v.where + ": " + v.what + "\n";
    return s;
}

// A throw-away tree: two libraries in the game (core below player), the engine, content and app.
struct MadeUpTree {
    fs::path root;
    explicit MadeUpTree(const std::string& name) {
        // The process id keeps test processes that run at the same time apart; the name only tells
        // the tests apart. Two trees of the same name must not live at once in one process, as the
        // second would wipe the first.
        root = fs::temp_directory_path() / ("nagar-layering-" + std::to_string(getpid()) + "-" + name);
        // A run that was killed may have left a tree under the same process id, and its appended
        // lines or extra files would show up as findings.
        fs::remove_all(root);
        // The commented-out library must not count as a target with a link.
        Write("CMakeLists.txt", "add_subdirectory(engine)\n# nagar_library(commented DEPS nowhere)\n");
        Write("engine/base/CMakeLists.txt", "nagar_library(nagar_engine_base SOURCES Vec.cpp)\n");
        Write("engine/base/Vec.h", "#pragma once\n");
        Write("engine/base/Vec.cpp", "#include \"Vec.h\"\n");
        // Links come in two forms, the DEPS of nagar_library and a separate target_link_libraries
        // call. PkgConfig::BULLET is not a target of this tree and must pass as a link.
        Write("engine/physics/CMakeLists.txt",
              "nagar_library(nagar_engine_physics SOURCES World.cpp DEPS nagar_engine_base)\n"
              "target_link_libraries(nagar_engine_physics PRIVATE PkgConfig::BULLET)\n");
        Write("engine/physics/World.cpp",
              "#include <btBulletDynamicsCommon.h>\n#include \"engine/base/Vec.h\"\n");
        Write("game/core/CMakeLists.txt",
              "nagar_library(nagar_game_core SOURCES Tags.cpp DEPS nagar_engine_base)\n");
        Write("game/core/Tags.h", "#pragma once\n");
        Write("game/core/Tags.cpp", "#include \"Tags.h\"\n");
        // The call is split over two lines, so a reader that went line by line would lose the
        // DEPS. Player links core here, which fixes the direction inside the game layer.
        Write("game/player/CMakeLists.txt",
              "nagar_library(nagar_game_player SOURCES Player.cpp\n    DEPS nagar_game_core)\n");
        Write("game/player/Player.h", "#pragma once\n");
        Write("game/player/Player.cpp",
              "#include \"Player.h\"\n#include \"game/core/Tags.h\"\n#include <vector>\n");
        Write("content/city/CMakeLists.txt",
              "nagar_library(nagar_content_city SOURCES City.cpp DEPS nagar_game_player)\n");
        // City links only the player library, yet may include engine/base: it gets there through
        // player, then core, then base. An include check that looked at direct links alone would
        // fail the untouched tree.
        Write("content/city/City.cpp", "#include \"game/player/Player.h\"\n#include \"engine/base/Vec.h\"\n");
        // The executable is declared with plain CMake commands, not nagar_library, so its link
        // must be found that way too.
        Write("app/sim/CMakeLists.txt", "add_executable(nagar-sim Main.cpp)\n"
                                        "target_link_libraries(nagar-sim PRIVATE nagar_content_city)\n");
        Write("app/sim/Main.cpp", "#include \"content/city/City.h\"\n#include <nlohmann/json.hpp>\n");
        Write("content/city/City.h", "#pragma once\n");
        Write("tests/game/CMakeLists.txt",
              "nagar_test(nagar_tests_game SOURCES T.cpp DEPS nagar_content_city)\n");
        Write("tests/game/T.cpp", "#include \"content/city/City.h\"\n#include <gtest/gtest.h>\n");
        // Engine tests may include the wrapped libraries, unlike the tests of the layers above.
        Write("tests/engine/T.cpp", "#include <SDL.h>\n");
    }
    ~MadeUpTree() { fs::remove_all(root); }
    // A copy would hold the same root, and the first of the two to be destroyed would delete the
    // directory under the other.
    MadeUpTree(const MadeUpTree&) = delete;
    MadeUpTree& operator=(const MadeUpTree&) = delete;

    void Write(const std::string& path, const std::string& text) {
        // An ofstream does not create missing directories; without this the write would fail
        // silently.
        fs::create_directories((root / path).parent_path());
        // This replaces a file that exists. The stream is a temporary, so the file is flushed and
        // closed by the end of the statement, before a check reads it.
        std::ofstream(root / path, std::ios::binary) << text;
    }
    // The texts above all end in a newline, so what is appended starts on a line of its own.
    void Append(const std::string& path, const std::string& text) {
        std::ofstream(root / path, std::ios::binary | std::ios::app) << text;
    }
};

// The table tests rest on this one: they count whatever is found as the work of the appended text.
TEST(Layering, AMadeUpTreeThatPointsOneWayPasses) {
    MadeUpTree tree("clean");
    EXPECT_EQ(Describe(CheckIncludes(tree.root)), "");
    EXPECT_EQ(Describe(CheckLinks(tree.root)), "");
}

TEST(Layering, EachWrongWayIncludeIsFoundWhereItIs) {
    struct Case {
        // Spelled as the check reports it, relative to the root with forward slashes, since the
        // two are compared as text.
        const char* file;
        const char* line;
        bool wrong;
    };
    // Not every wrong row crosses a layer. Tags.cpp and Player.h are both in layer 1, so that
    // include is wrong only because core does not link player. The other rows vary the spelling:
    // relative paths, spaces around the hash, comments, and a macro in place of a file name.
    const Case cases[] = {
        {"engine/base/Vec.cpp", "#include \"game/core/Tags.h\"", true},
        {"engine/physics/World.cpp", "#include \"content/city/City.h\"", true},
        {"engine/physics/World.cpp", "#include \"../../app/sim/Main.cpp\"",
         true},                                                    // relative, out of the layer
        {"engine/physics/World.cpp", "#include <AL/al.h>", false}, // the engine wraps it
        {"game/player/Player.cpp", "#include \"content/city/City.h\"", true},
        {"game/player/Player.cpp", "  #  include \"app/sim/Main.cpp\"", true},
        {"game/player/Player.cpp", "// #include \"content/city/City.h\"", false},
        {"game/player/Player.cpp", "/*\n#include \"content/city/City.h\"\n*/", false},
        {"game/core/Tags.cpp", "#include \"game/player/Player.h\"", true}, // core does not link player
        {"game/core/Tags.h", "#include \"../player/Player.h\"", true},
        {"game/player/Player.h", "#include <SDL.h>", true},
        {"game/player/Player.h", "#include <SDL2/SDL_events.h>", true},
        {"game/player/Player.cpp", "#include <btBulletDynamicsCommon.h>", true},
        {"game/player/Player.cpp", "#include <BulletDynamics/Dynamics/btActionInterface.h>", true},
        {"game/player/Player.cpp", "#include <epoxy/gl.h>", true},
        {"game/player/Player.cpp", "#include <GL/gl.h>", true},
        {"game/player/Player.cpp", "#include <recastnavigation/DetourCrowd.h>", true},
        {"game/player/Player.cpp", "#include <DetourNavMesh.h>", true},
        {"game/player/Player.cpp", "#include <Recast.h>", true},
        {"content/city/City.cpp", "#include \"app/sim/Main.cpp\"", true},
        {"content/city/City.cpp", "#include <hb.h>", true},
        {"content/city/City.cpp", "#include <fribidi.h>", true},
        {"content/city/City.cpp", "#include <ft2build.h>", true},
        {"content/city/City.cpp", "#include FT_FREETYPE_H", true},
        {"content/city/City.cpp", "#include <fontconfig/fontconfig.h>", true},
        {"app/sim/Main.cpp", "#include <curl/curl.h>", true},
        {"app/sim/Main.cpp", "#include \"engine/base/Vec.h\"", false},
        {"tests/game/T.cpp", "#include <AL/alc.h>", true},
        {"tests/engine/T.cpp", "#include <btBulletDynamicsCommon.h>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.line);
        // Built anew on each pass and removed at its end, also on continue, so one case's line
        // never reaches the next and the name can be used again.
        MadeUpTree tree("include");
        tree.Append(c.file, std::string(c.line) + "\n");
        const std::vector<Violation> found = CheckIncludes(tree.root);
        if (!c.wrong) {
            EXPECT_EQ(Describe(found), "");
            continue;
        }
        // One bad line must give exactly one finding, not one for each rule it breaks. The assert
        // also guards found[0] below.
        ASSERT_EQ(found.size(), 1u) << Describe(found);
        // Cuts the line number off at the last colon: "game/player/Player.cpp:4" becomes
        // "game/player/Player.cpp". Only the file is compared, not the number.
        EXPECT_EQ(found[0].where.substr(0, found[0].where.rfind(':')), c.file);
    }
}

TEST(Layering, WrongWayLinksAndLinkCyclesAreFound) {
    struct Case {
        const char* what;
        const char* file;
        const char* text;
        const char* finds; // part of what is found, or empty for nothing
    };
    // The engine's physics already links base, so a link from base to physics closes a loop inside
    // layer 0. No layer is crossed there, so only the cycle rule can find it; the same goes for
    // core and player in the game.
    const Case cases[] = {
        {"engine links the game", "engine/physics/CMakeLists.txt",
         "target_link_libraries(nagar_engine_physics PUBLIC nagar_game_core)",
         "nagar_engine_physics (engine) links"},
        {"game links content", "game/player/CMakeLists.txt",
         "target_link_libraries(nagar_game_player PRIVATE nagar_content_city)", "(content)"},
        {"core and player link each other", "game/core/CMakeLists.txt",
         "target_link_libraries(nagar_game_core PUBLIC nagar_game_player)", "link cycle"},
        {"a cycle in a comment is none", "game/core/CMakeLists.txt",
         "# target_link_libraries(nagar_game_core PUBLIC nagar_game_player)", ""},
        {"the engine's own libraries in a cycle", "engine/base/CMakeLists.txt",
         "target_link_libraries(nagar_engine_base PRIVATE nagar_engine_physics)", "link cycle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MadeUpTree tree("link");
        tree.Append(c.file, std::string(c.text) + "\n");
        const std::vector<Violation> found = CheckLinks(tree.root);
        // The empty case needs its own branch: searching for an empty string succeeds in any text,
        // so the search below would accept every finding.
        if (std::string(c.finds).empty()) {
            EXPECT_EQ(Describe(found), "");
            continue;
        }
        // A wrong-way link in a tree that links the right way also closes a cycle.
        const bool named = std::any_of(found.begin(), found.end(), [&](const Violation& v) {
            // This matches the wording of the findings, so rewording them in the link check means
            // changing the table as well.
            return v.what.find(c.finds) != std::string::npos;
        });
        EXPECT_TRUE(named) << Describe(found);
    }
}

TEST(Layering, OurTreePointsOneWay) {
    // The build has to define this macro as the path of the source tree's root.
    const fs::path root = NAGAR_SOURCE_DIR;
    // With a wrong path there might be no sources to look at, and both checks could pass without
    // having checked anything.
    ASSERT_TRUE(fs::is_directory(root / "engine")) << root;
    EXPECT_EQ(Describe(CheckIncludes(root)), "") << "includes that point the wrong way";
    EXPECT_EQ(Describe(CheckLinks(root)), "") << "links that point the wrong way or close a cycle";
}

} // namespace
} // namespace nagar::layering
