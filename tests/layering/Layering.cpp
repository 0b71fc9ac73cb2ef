/*
 * Checks that a source tree keeps its layers apart, working from the text of its CMakeLists.txt
 * files and `#include` lines without running CMake or a compiler. ReadBuild turns the CMake files
 * into a Build of targets and links, which CheckIncludes and CheckLinks each read afresh from the
 * given root. CheckIncludes follows an include from its line to a file in the tree, then to that
 * file's layer and target, and compares both with those of the including file. CheckLinks compares
 * the layers of linked targets and searches the link graph for cycles. Both return what they find
 * as a list of violations, and an empty list means the rules hold.
 */
#include "Layering.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace nagar::layering {

namespace fs = std::filesystem;

namespace {

// The position is the rank: code may use its own layer and those before it. LayerOf returns this
// index, so reordering the names changes the rules.
constexpr std::array<std::string_view, 4> kLayers = {"engine", "game", "content", "app"};

// A file that can't be opened reads as empty text, which then yields no commands or includes and
// no error.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool IsSource(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc" || ext == ".inl";
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Works on the text of the paths, without touching the disk or following links. Forward slashes on
// every platform let the result serve as a key to compare with Target::sources. The root itself
// comes out as ".".
std::string Relative(const fs::path& path, const fs::path& root) {
    return path.lexically_normal().lexically_relative(root.lexically_normal()).generic_string();
}

// --- CMake -------------------------------------------------------------------------------

struct Target {
    std::string name;
    fs::path dir; // relative to the root
    // Normalised paths relative to the root, in the form Relative returns. TargetOf depends on an
    // exact match.
    std::set<std::string> sources;
    // Just the links that lead to targets of this tree. ReadBuild fills it in last.
    std::vector<std::string> deps;
    std::string declaredIn;
    int order = 0;        // in the order the tree declares them
    bool library = false; // a library, not an executable
};

struct Command {
    std::string name;
    std::vector<std::string> args;
};

// Commands with their whitespace-separated arguments; comments dropped, nested parentheses kept
// inside arguments.
std::vector<Command> ParseCMake(const std::string& text) {
    std::string clean;
    clean.reserve(text.size());
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Tracks quotes so that a # inside a string is kept and doesn't start a comment.
        if (c == '"') quoted = !quoted;
        if (c == '#' && !quoted) {
            while (i < text.size() && text[i] != '\n') ++i;
            // The skipping loop stops on the line break and the outer loop then steps over it, so
            // it is put back here. Without it, the last word before a comment could run into the
            // first word of the next line.
            clean += '\n';
            continue;
        }
        clean += c;
    }
    std::vector<Command> out;
    size_t i = 0;
    while (i < clean.size()) {
        if (!(std::isalpha(static_cast<unsigned char>(clean[i])) || clean[i] == '_')) {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < clean.size() && (std::isalnum(static_cast<unsigned char>(clean[i])) || clean[i] == '_'))
            ++i;
        std::string name = clean.substr(start, i - start);
        size_t j = i;
        while (j < clean.size() && (clean[j] == ' ' || clean[j] == '\t')) ++j;
        // A word without an opening parenthesis is no command. The scan goes on behind it, since i
        // has already moved past the word.
        if (j >= clean.size() || clean[j] != '(') continue;
        int depth = 0;
        size_t k = j;
        // Finds the parenthesis that closes the command. `if(NOT (A AND B))` gives the arguments
        // "NOT", "(A", "AND" and "B)". If none closes it, k reaches the end, the rest of the text
        // becomes arguments and the outer loop ends.
        for (; k < clean.size(); ++k) {
            if (clean[k] == '(') ++depth;
            if (clean[k] == ')' && --depth == 0) break;
        }
        std::istringstream words(clean.substr(j + 1, k - j - 1));
        Command cmd{name, {}};
        for (std::string w; words >> w;) cmd.args.push_back(w);
        // CMake ignores case in command names, so they are lowered for comparison. Arguments keep
        // their case.
        std::transform(cmd.name.begin(), cmd.name.end(), cmd.name.begin(),
                       [](unsigned char ch) { return char(std::tolower(ch)); });
        out.push_back(std::move(cmd));
        i = k + 1;
    }
    return out;
}

struct Build {
    std::map<std::string, Target> targets;
    // Also holds names that are no target of the tree, such as outside libraries, so readers must
    // look both ends up.
    std::vector<std::pair<std::string, std::string>> links; // (target, dependency) as written
};

Build ReadBuild(const fs::path& root) {
    Build build;
    std::vector<fs::path> files;
    // Folders named "build" or starting with a dot are not entered, so CMake files copied or
    // generated there don't declare targets a second time.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory() &&
            (it->path().filename() == "build" || StartsWith(it->path().filename().string(), ".")))
            it.disable_recursion_pending();
        else if (it->is_regular_file() && it->path().filename() == "CMakeLists.txt")
            files.push_back(it->path());
    }
    // Directory iteration has no fixed order, while Target::order comes from the order in which
    // files are read. Sorting makes it the same on each run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const fs::path dir = fs::path(Relative(file.parent_path(), root));
        int inFunction = 0;
        for (const Command& c : ParseCMake(ReadText(file))) {
            // The depth of function and macro bodies. Commands inside them act on parameters, not
            // on real target names, so they are skipped, as are names that begin with a variable.
            if (c.name == "function" || c.name == "macro") ++inFunction;
            if (c.name == "endfunction" || c.name == "endmacro") --inFunction;
            if (inFunction > 0 || c.args.empty() || StartsWith(c.args[0], "$")) continue;
            const std::string& name = c.args[0];
            const bool declares = c.name == "nagar_library" || c.name == "nagar_test" ||
                                  c.name == "nagar_bench" || c.name == "add_library" ||
                                  c.name == "add_executable";
            if (declares) {
                Target& t = build.targets[name];
                // The map entry was created on the line before, so the count includes this target
                // and the first one gets 1.
                t.order = int(build.targets.size());
                t.library = c.name == "nagar_library" || c.name == "add_library";
                t.name = name;
                t.dir = dir;
                t.declaredIn = Relative(file, root);
                // The project's own commands name their sections, so words before the first
                // keyword are ignored. In add_library and add_executable the sources follow the
                // name directly. `nagar_library(a SOURCES x.cpp DEPS b)` thus gives the source
                // x.cpp and the link a to b.
                std::string section = c.name.rfind("nagar_", 0) == 0 ? "" : "SOURCES";
                for (size_t a = 1; a < c.args.size(); ++a) {
                    const std::string& w = c.args[a];
                    if (w == "SOURCES" || w == "DEPS" || w == "LABEL") {
                        section = w;
                    } else if (section == "SOURCES") {
                        // These words give the kind of library and are not file names. The rest
                        // are taken relative to the folder of the CMake file.
                        if (w != "STATIC" && w != "SHARED" && w != "INTERFACE" && w != "OBJECT")
                            t.sources.insert((dir / w).lexically_normal().generic_string());
                    } else if (section == "DEPS") {
                        build.links.emplace_back(name, w);
                    }
                }
            } else if (c.name == "target_link_libraries") {
                for (size_t a = 1; a < c.args.size(); ++a) {
                    const std::string& w = c.args[a];
                    if (w != "PUBLIC" && w != "PRIVATE" && w != "INTERFACE")
                        build.links.emplace_back(name, w);
                }
            }
        }
    }
    // Done after all files are read, because a target may link one that is declared in a later
    // file. Checking both names first keeps the [] lookup from creating targets, and means each
    // dependency can be found in `targets`.
    for (const auto& [from, to] : build.links)
        if (build.targets.count(from) && build.targets.count(to)) build.targets[from].deps.push_back(to);
    return build;
}

// The target a file of the tree is built into: the one that lists it, else the first library
// declared in its folder or the nearest folder above (headers are listed nowhere).
const Target* TargetOf(const Build& build, const std::string& relativeFile) {
    // The map is ordered by name, so if several targets list the file, the first by name is taken.
    for (const auto& [name, t] : build.targets)
        if (t.sources.count(relativeFile)) return &t;
    // For engine/base/Log.h this tries engine/base and then engine. The empty path ends the climb,
    // so a library declared in the root folder is not found this way. Executables are passed over.
    for (fs::path dir = fs::path(relativeFile).parent_path(); !dir.empty(); dir = dir.parent_path()) {
        const Target* first = nullptr;
        for (const auto& [name, t] : build.targets)
            if (t.library && t.dir == dir && (!first || t.order < first->order)) first = &t;
        if (first) return first;
    }
    return nullptr;
}

// The names that can be reached over one or more links. The starting target is not among them
// unless a cycle leads back to it.
std::set<std::string> Reach(const Build& build, const std::string& from) {
    std::set<std::string> seen;
    std::vector<std::string> todo{from};
    while (!todo.empty()) {
        std::string t = todo.back();
        todo.pop_back();
        auto it = build.targets.find(t);
        if (it == build.targets.end()) continue;
        for (const std::string& d : it->second.deps)
            if (seen.insert(d).second) todo.push_back(d);
    }
    return seen;
}

// --- includes ----------------------------------------------------------------------------

struct Include {
    int line;
    std::string header;
    // Also true for a header named by a macro, so that Resolve doesn't look for it beside the
    // including file.
    bool angle;
};

// Reads line by line without evaluating conditions, so includes in both branches of an #if are
// returned. Line numbers start at 1.
std::vector<Include> IncludesOf(const std::string& text) {
    std::vector<Include> out;
    std::istringstream in(text);
    bool inComment = false;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        size_t i = 0;
        // Inside a block comment, lines are dropped until the closing mark, and what follows the
        // mark on that line is still examined.
        if (inComment) {
            size_t end = line.find("*/");
            if (end == std::string::npos) continue;
            inComment = false;
            i = end + 2;
        }
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (line.compare(i, 2, "/*") == 0 && line.find("*/", i + 2) == std::string::npos) {
            inComment = true;
            continue;
        }
        if (i >= line.size() || line[i] != '#') continue;
        ++i;
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (line.compare(i, 7, "include") != 0) continue;
        i += 7;
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= line.size()) continue;
        const char open = line[i];
        if (open == '<' || open == '"') {
            const size_t end = line.find(open == '<' ? '>' : '"', i + 1);
            if (end == std::string::npos) continue;
            out.push_back({number, line.substr(i + 1, end - i - 1), open == '<'});
        } else { // a macro that names the header (FreeType's FT_FREETYPE_H)
            // The macro's name itself stands in for the header. IsWrappedLibrary knows such names
            // by their FT_ prefix.
            size_t end = i;
            while (end < line.size() &&
                   (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_'))
                ++end;
            out.push_back({number, line.substr(i, end - i), true});
        }
    }
    return out;
}

// The file an include names, relative to the root, when it is in the tree.
std::string Resolve(const fs::path& root, const fs::path& includer, const Include& inc) {
    // A quoted include is looked up beside the including file first, as compilers do, so a
    // neighbour wins over a path from the root.
    if (!inc.angle) {
        const fs::path beside = (includer.parent_path() / inc.header).lexically_normal();
        if (fs::exists(beside)) return Relative(beside, root);
    }
    const fs::path fromRoot = (root / inc.header).lexically_normal();
    // A path from the root counts just when it starts with a layer's name, whichever delimiters
    // were used. Otherwise the empty result tells CheckIncludes that the header is not part of the
    // tree.
    if (LayerOf(fs::path(inc.header)) >= 0 && fs::exists(fromRoot)) return Relative(fromRoot, root);
    return {};
}

// Appends to `out`, so calls can be chained over several folders. A folder that doesn't exist adds
// nothing, and the caller does the sorting.
void SourcesUnder(const fs::path& dir, std::vector<fs::path>& out) {
    if (!fs::is_directory(dir)) return;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && IsSource(e.path())) out.push_back(e.path());
}

} // namespace

// Compares the whole first part of the path: engine/base/Log.h gives 0, engines/Log.h gives -1.
// The empty path is turned away first because it has no first part to read.
int LayerOf(const fs::path& relative) {
    const fs::path normal = relative.lexically_normal();
    if (normal.empty()) return -1;
    const std::string first = normal.begin()->string();
    for (size_t i = 0; i < kLayers.size(); ++i)
        if (first == kLayers[i]) return int(i);
    return -1;
}

// Matches the start of the header as written, with case. A prefix ending in a slash matches just
// that folder, while "GLES" covers numbered folders such as GLES2/ and GLES3/. CheckIncludes asks
// this after Resolve has found no file in the tree.
bool IsWrappedLibrary(std::string_view header) {
    static constexpr std::string_view kPrefixes[] = {
        "SDL",         // SDL.h, SDL2/SDL.h, SDL_opengl.h
        "bt",          // Bullet: btBulletDynamicsCommon.h
        "Bullet",      // BulletDynamics/, BulletCollision/
        "LinearMath/", // Bullet's maths
        "bullet/",     // Bullet installed under its own folder
        "GL/",         "GLES",     "EGL/",      "KHR/",        "epoxy/",
        "AL/", // OpenAL
        "hb.h",        "hb-",      "harfbuzz/",
        "fribidi", // fribidi.h, fribidi/fribidi.h
        "ft2build.h",  "freetype", "FT_",       "fontconfig/", "Recast", "Detour", "recastnavigation/",
        "curl/",
    };
    for (std::string_view p : kPrefixes)
        if (StartsWith(header, p)) return true;
    return false;
}

std::vector<Violation> CheckIncludes(const fs::path& root) {
    std::vector<Violation> out;
    const Build build = ReadBuild(root);
    // Keeps the result of Reach by target name, because many files share a target and the links
    // don't change during the check.
    std::map<std::string, std::set<std::string>> reach;

    std::vector<fs::path> layered, tests;
    for (std::string_view layer : kLayers) SourcesUnder(root / layer, layered);
    // The engine's own tests and the benchmarks may reach past the engine to the libraries.
    for (const char* dir : {"tests/game", "tests/content", "tests/scenarios", "tests/app"})
        SourcesUnder(root / dir, tests);
    // Sorted so that violations are reported in the same order on each run.
    std::sort(layered.begin(), layered.end());
    std::sort(tests.begin(), tests.end());

    auto check = [&](const fs::path& file, bool layeredFile) {
        const std::string rel = Relative(file, root);
        // -1 for the test folders, which makes them count as outside the engine in the library
        // check below.
        const int layer = LayerOf(rel);
        const Target* own = layeredFile ? TargetOf(build, rel) : nullptr;
        for (const Include& inc : IncludesOf(ReadText(file))) {
            const std::string where = rel + ":" + std::to_string(inc.line);
            const std::string target = Resolve(root, file, inc);
            if (target.empty()) {
                if (IsWrappedLibrary(inc.header) && layer != 0)
                    out.push_back({where, "includes <" + inc.header + ">, which only the engine may see"});
                continue;
            }
            // Tests may include from any layer and need no declared link, so for them the library
            // check above is all.
            if (!layeredFile) continue;
            const int theirs = LayerOf(target);
            // With engine at 0 and game at 1, an engine file that includes a game header is
            // reported, and the reverse goes on to the link check. Since `layer` is at least 0
            // here, both indices into kLayers are valid.
            if (theirs > layer) {
                out.push_back({where, std::string(kLayers[size_t(layer)]) + " includes " + target + " from " +
                                          std::string(kLayers[size_t(theirs)])});
                // One report per include: a missing link is not added on top of a wrong direction.
                continue;
            }
            const Target* dep = TargetOf(build, target);
            // Without a known target on both sides there is no link to judge, and files of one
            // target need none between them.
            if (!own || !dep || own == dep) continue;
            auto [it, fresh] = reach.try_emplace(own->name);
            if (fresh) it->second = Reach(build, own->name);
            // An indirect link is enough: if a links b and b links c, files of a may include
            // headers of c.
            if (!it->second.count(dep->name))
                out.push_back({where, "includes " + target + " of " + dep->name + ", which " + own->name +
                                          " does not link (declare it in " + own->declaredIn + ")"});
        }
    };
    for (const fs::path& f : layered) check(f, true);
    for (const fs::path& f : tests) check(f, false);
    return out;
}

std::vector<Violation> CheckLinks(const fs::path& root) {
    std::vector<Violation> out;
    const Build build = ReadBuild(root);
    // Goes through the links as written, so a link declared twice is reported twice. Names from
    // outside the tree are skipped.
    for (const auto& [from, to] : build.links) {
        auto a = build.targets.find(from), b = build.targets.find(to);
        if (a == build.targets.end() || b == build.targets.end()) continue;
        const int mine = LayerOf(a->second.dir), theirs = LayerOf(b->second.dir);
        // A target outside the layer folders, such as a test, has -1 and may link anything. Nor
        // does linking to one count as going upwards.
        if (mine >= 0 && theirs > mine)
            out.push_back({a->second.declaredIn, from + " (" + std::string(kLayers[size_t(mine)]) +
                                                     ") links " + to + " (" +
                                                     std::string(kLayers[size_t(theirs)]) + ")"});
    }
    // Depth-first search; a dependency still on the path closes a cycle.
    std::map<std::string, int> state; // 1 on the path, 2 done
    std::vector<std::string> path;
    // A std::function because the lambda has to call itself by name. State and path are shared by
    // all the calls, so each visit must take its own entry off the path before it returns.
    std::function<void(const std::string&)> visit = [&](const std::string& t) {
        state[t] = 1;
        path.push_back(t);
        for (const std::string& d : build.targets.at(t).deps) {
            if (state[d] == 1) {
                std::string cycle;
                // Starts at the repeated target, leaving out the way that led to it. With the path
                // a, b, c and a link from c to b, the message reads "b -> c -> b". A target that
                // links itself gives "a -> a".
                for (auto it = std::find(path.begin(), path.end(), d); it != path.end(); ++it)
                    cycle += *it + " -> ";
                out.push_back({build.targets.at(t).declaredIn, "link cycle: " + cycle + d});
            } else if (state[d] == 0) {
                // State 0 is also what the map returns for a name it hasn't seen. Finished targets
                // are not entered again, so each is expanded once.
                visit(d);
            }
        }
        path.pop_back();
        state[t] = 2;
    };
    // Starting from each target not yet visited also reaches parts of the graph that have no links
    // between them.
    for (const auto& [name, t] : build.targets)
        if (state[name] == 0) visit(name);
    return out;
}

} // namespace nagar::layering
