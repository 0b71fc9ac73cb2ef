// nagar-sim: runs a scene headless and deterministically, and reports what happened.

#include "app/common/AppFlags.h"
#include "app/common/Version.h"
#include "app/sim/SimRun.h"
#include "content/Content.h"
#include "engine/platform/Settings.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Runtime.h"
#include "engine/ui/UiSystem.h"

#include <cerrno>
#include <fstream>
#include <iostream>
#include <system_error>

namespace {

using namespace nagar;
using namespace nagar::app;

// Drives parsing, usage and help alike. The defaults named in the help texts are applied in main
// as getter fallbacks, so the two have to change together. The bot flag allows a single word,
// which is why main just asks whether it was given.
constexpr FlagSpec kFlags[] = {
    TextFlag("scene", "NAME", "scene to run (default: World)"),
    UnsignedFlag("seed", "N", "seed for everything random (default: 1)"),
    FloatFlag("seconds", "S", "seconds of play to run (default: 10)", 0.0, 1e6),
    FloatFlag("fps", "F", "frames per second of play (default: 60)", 1.0, 1000.0),
    TextFlag("script", "FILE", "input script, one step a line: TIME VERB ARGS"),
    ChoiceFlag("bot", "random", "drive the game with random input from the seed"),
    TextFlag("report", "FILE", "write JSON-lines reports to FILE ('-' for standard output)"),
    FloatFlag("report-every", "S", "seconds of play between reports (default: 1; 0: only at the end)", 0.0,
              1e6),
    TextFlag("screenshot", "FILE", "render a frame to a PNG file"),
    FloatFlag("at", "S", "when to take the screenshot, in seconds of play", 0.0, 1e6),
    TextFlag("data-dir", "DIR", "folder for the settings file (default: $XDG_DATA_HOME/nagar)"),
    SwitchFlag("version", "print the version and exit"),
    SwitchFlag("help", "show this help and exit", 'h'),
};

// Writes to standard error, because standard output may be carrying the reports.
int Refuse(const std::string& why) {
    std::cerr << "nagar-sim: " << why << "\n" << UsageLine("nagar-sim", kFlags) << "\n";
    return kExitBadFlags;
}

// A file the flags name that cannot be used: one line, no usage (the flags were right).
int Fail(int code, const std::string& why) {
    std::cerr << "nagar-sim: " << why << "\n";
    return code;
}

// Must be called right after the failing operation, before another library call can change errno.
std::string ErrnoText() { return std::generic_category().message(errno); }

} // namespace

// Checks the flags, reads the script and opens the report file before building the Runtime, so a
// refusal there costs no scene setup. RunSim then does the run, and its result becomes the exit
// code and a line on standard error.
int main(int argc, char** argv) {
    const FlagParseResult parsed = ParseFlags(kFlags, argc, argv);
    if (!parsed.Ok()) return Refuse(parsed.error);
    const AppFlags& flags = parsed.flags;
    // Help and version come before the checks on combinations, so "--help --at 3" still prints the
    // help. When both are given, help wins.
    if (flags.Has("help")) {
        std::cout << HelpText("nagar-sim", kFlags);
        return kExitOk;
    }
    if (flags.Has("version")) {
        std::cout << VersionLine() << "\n";
        return kExitOk;
    }
    if (flags.Has("script") && flags.Has("bot")) return Refuse("--script and --bot cannot be used together");
    if (flags.Has("at") && !flags.Has("screenshot")) return Refuse("--at goes with --screenshot");

    sim::SimOptions options;
    options.scene = flags.GetText("scene", "World");
    options.seconds = flags.GetFloat("seconds", 10.0);
    options.fps = flags.GetFloat("fps", 60.0);
    options.reportEvery = flags.GetFloat("report-every", 1.0);
    const uint64_t seed = flags.GetUnsigned("seed", 1);
    options.bot = flags.Has("bot");
    // The same seed goes to the bot and to the Runtime, so one --seed value sets both.
    options.botSeed = seed;
    if (flags.Has("screenshot")) {
        const std::string path = flags.GetText("screenshot", "");
        // -1 stands for "no --at" and cannot be typed by the user, as the flag's lower bound is 0.
        options.screenshotAt = flags.GetFloat("at", -1.0);
        // Uses the default length too: "--at 12" alone is refused against 10 seconds, while "--at
        // 10" passes.
        if (options.screenshotAt > options.seconds)
            return Refuse("--at is after the end of the run (--seconds)");
        // Drawn offscreen: no window or display needed.
        options.screenshot = [path](Scene& scene, std::string& error) {
            if (Camera::allCameras(scene).empty()) {
                error = "scene '" + scene.name() + "' has no camera to draw from";
                return false;
            }
            // The UI, laid out for nagar-sim's screen (the picture's size), is drawn over it.
            const DrawList2D* overlay = nullptr;
            // A scene without a UiSystem leaves overlay null and is drawn without UI. The layout
            // is updated before the draw list is built, so the list uses positions for this frame.
            // The pointer borrows the list from the UiSystem.
            if (auto* ui = scene.FindService<ui::UiSystem>()) {
                ui->UpdateLayout();
                ui->BuildDrawList();
                overlay = &ui->drawList();
            }
            return RenderSceneToPng(scene, int(sim::kSimScreen.x), int(sim::kSimScreen.y), path, &error,
                                    overlay);
        };
    }

    if (flags.Has("script")) {
        const std::string path = flags.GetText("script", "");
        std::string text, error;
        // An unreadable file gets the short message without usage; a file that reads but does not
        // parse is refused with its path and the usage line.
        if (!sim::ReadScriptFile(path, text, error)) return Fail(kExitBadFlags, "--script " + error);
        sim::ScriptParse script = sim::ParseScript(text, sim::DefaultVerbs());
        if (!script.Ok()) return Refuse(path + ", " + script.error);
        options.steps = std::move(script.steps);
    }

    // Declared outside the block because options.report keeps a pointer to it, which has to stay
    // valid through RunSim.
    std::ofstream reportFile;
    if (flags.Has("report")) {
        const std::string path = flags.GetText("report", "");
        if (path == "-") {
            options.report = &std::cout;
        } else {
            errno = 0;
            // Truncates at once, so an earlier report of the same name is gone even if the run
            // later fails. errno is cleared first so the message cannot show an older error.
            reportFile.open(path, std::ios::binary | std::ios::trunc);
            if (!reportFile)
                return Fail(kExitBadFlags, "--report " + path + ": cannot write it (" + ErrnoText() + ")");
            options.report = &reportFile;
        }
    }
    const std::string reportName = flags.Has("report") ? flags.GetText("report", "") : "";

    Runtime runtime(seed);
    runtime.AddService<Settings>(flags.Has("data-dir") ? std::filesystem::path(flags.GetText("data-dir", ""))
                                                       : DefaultDataDir());
    RegisterContent(runtime);
    sim::SimResult result = sim::RunSim(runtime, options);
    // The last bytes of the report reach the disk only here; a full disk shows now.
    if (result.exitCode == 0 && reportFile.is_open()) {
        errno = 0;
        // close flushes the buffer and sets failbit if that fails, hence the check right after it.
        // This runs just for an opened file after a successful run: an earlier error keeps its own
        // text, and standard output is not closed here.
        reportFile.close();
        if (reportFile.fail()) sim::ReportLost(result, "when closing it");
    }
    // Comes before the tests on the exit code so that a lost report is always told with the
    // report's name.
    if (result.reportLost)
        return Fail(result.exitCode, "--report " +
                                         (reportName == "-" ? std::string("(standard output)") : reportName) +
                                         ": " + result.error);
    // A run that ends with the bad-flags code is treated as a command-line mistake and shows
    // usage; other failures print their error alone.
    if (result.exitCode == kExitBadFlags) return Refuse(result.error);
    if (result.exitCode != 0) {
        std::cerr << "nagar-sim: " << result.error << "\n";
        return result.exitCode;
    }
    // Goes to standard error so that "--report -" does not mix this summary into the reports.
    std::cerr << "nagar-sim: " << options.scene << ", " << result.frames << " frames, " << result.reports
              << " reports\n";
    return kExitOk;
}
