#pragma once
// Which way the source tree points. Layers: engine <- game <- content <- app. A file includes
// only its own layer and the ones below it; the libraries the engine wraps (SDL, Bullet, GL,
// OpenAL, HarfBuzz, FriBidi, FreeType, fontconfig, Recast/Detour, epoxy, curl) are included
// only by the engine and its own tests and benchmarks. CMake targets link the same way, and
// no target links back to itself through others.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace nagar::layering {

struct Violation {
    std::string where; // "game/player/PlayerControl.cpp:12" or a CMakeLists.txt
    std::string what;
};

// 0 engine, 1 game, 2 content, 3 app for a path relative to the tree's root; -1 elsewhere.
int LayerOf(const std::filesystem::path& relative);
// Whether an included header belongs to a library that only the engine may see.
bool IsWrappedLibrary(std::string_view header);

// Every include in the layers' sources and in the tests of game, content and app.
std::vector<Violation> CheckIncludes(const std::filesystem::path& root);
// Every target link declared in the tree's CMakeLists.txt files.
std::vector<Violation> CheckLinks(const std::filesystem::path& root);

} // namespace nagar::layering
