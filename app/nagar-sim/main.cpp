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

#include <fstream>
#include <iostream>
#include <sstream>

namespace {

using namespace nagar;
using namespace nagar::app;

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

int Refuse(const std::string& why) {
    std::cerr << "nagar-sim: " << why << "\n" << UsageLine("nagar-sim", kFlags) << "\n";
    return kExitBadFlags;
}

} // namespace

int main(int argc, char** argv) {
    const FlagParseResult parsed = ParseFlags(kFlags, argc, argv);
    if (!parsed.Ok()) return Refuse(parsed.error);
    const AppFlags& flags = parsed.flags;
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
    options.botSeed = seed;
    if (flags.Has("screenshot")) {
        const std::string path = flags.GetText("screenshot", "");
        options.screenshotAt = flags.GetFloat("at", -1.0);
        if (options.screenshotAt > options.seconds)
            return Refuse("--at is after the end of the run (--seconds)");
        // Drawn offscreen: no window or display needed.
        options.screenshot = [path](Scene& scene, std::string& error) {
            if (Camera::allCameras(scene).empty()) {
                error = "scene '" + scene.name() + "' has no camera to draw from";
                return false;
            }
            // The UI is laid out for the picture's size and drawn over it.
            const DrawList2D* overlay = nullptr;
            if (auto* ui = scene.FindService<ui::UiSystem>()) {
                ui->SetScreenSize({1280, 720});
                ui->UpdateLayout();
                ui->BuildDrawList();
                overlay = &ui->drawList();
            }
            return RenderSceneToPng(scene, 1280, 720, path, &error, overlay);
        };
    }

    if (flags.Has("script")) {
        const std::string path = flags.GetText("script", "");
        std::ifstream in(path, std::ios::binary);
        if (!in) return Refuse("cannot read the script " + path);
        std::stringstream text;
        text << in.rdbuf();
        sim::ScriptParse script = sim::ParseScript(text.str(), sim::DefaultVerbs());
        if (!script.Ok()) return Refuse(path + ", " + script.error);
        options.steps = std::move(script.steps);
    }

    std::ofstream reportFile;
    if (flags.Has("report")) {
        const std::string path = flags.GetText("report", "");
        if (path == "-") {
            options.report = &std::cout;
        } else {
            reportFile.open(path, std::ios::binary | std::ios::trunc);
            if (!reportFile) return Refuse("cannot write the report " + path);
            options.report = &reportFile;
        }
    }

    Runtime runtime(seed);
    runtime.AddService<Settings>(flags.Has("data-dir") ? std::filesystem::path(flags.GetText("data-dir", ""))
                                                       : DefaultDataDir());
    RegisterContent(runtime);
    const sim::SimResult result = sim::RunSim(runtime, options);
    if (result.exitCode == kExitBadFlags) return Refuse(result.error);
    if (result.exitCode != 0) {
        std::cerr << "nagar-sim: " << result.error << "\n";
        return result.exitCode;
    }
    std::cerr << "nagar-sim: " << options.scene << ", " << result.frames << " frames, " << result.reports
              << " reports\n";
    return kExitOk;
}
