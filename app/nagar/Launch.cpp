/*
 * Turns nagar's arguments into a Launch without printing or opening anything, and picks the
 * starting window mode. ReadCommandLine stops at the first outcome that ends the program: refused
 * flags, help, version, then a pair of flags that conflict. Past those it sets run and hands the
 * flags over, and StartsFullScreen can later be asked with them.
 */
#include "app/nagar/Launch.h"

#include "app/common/Version.h"
#include "engine/platform/SettingsStore.h"

namespace nagar::app {

namespace {

constexpr FlagSpec kFlags[] = {
    SwitchFlag("windowed", "run in a window this time (F11 switches; the last choice is kept)"),
    SizeFlag("size", "window size in pixels, e.g. 1280x720", 320, 16384),
    SwitchFlag("fullscreen", "run full screen this time"),
    SwitchFlag("touch", "behave as on a phone: on-screen touch controls"),
    UnsignedFlag("seed", "N", "seed for everything random in the world"),
    TextFlag("scene", "NAME", "scene to start in (default: World)"),
    TextFlag("data-dir", "DIR", "folder for the settings file (default: $XDG_DATA_HOME/nagar)"),
    SwitchFlag("version", "print the version and exit"),
    SwitchFlag("help", "show this help and exit", 'h'),
};

} // namespace

std::span<const FlagSpec> GameFlags() { return kFlags; }

Launch ReadCommandLine(int argc, const char* const* argv) {
    Launch launch;
    FlagParseResult parsed = ParseFlags(kFlags, argc, argv);
    if (!parsed.Ok()) {
        launch.exitCode = kExitBadFlags;
        launch.err = "nagar: " + parsed.error + "\n" + UsageLine("nagar", kFlags) + "\n";
        return launch;
    }
    const AppFlags& flags = parsed.flags;
    // The exit code keeps its default of kExitOk while run stays false, so the caller prints the
    // text and ends successfully.
    if (flags.Has("help")) {
        launch.out = HelpText("nagar", kFlags);
        return launch;
    }
    if (flags.Has("version")) {
        launch.out = VersionLine() + "\n";
        return launch;
    }
    if (flags.Has("windowed") && flags.Has("fullscreen")) {
        launch.exitCode = kExitBadFlags;
        launch.err = "nagar: --windowed and --fullscreen cannot be used together\n" +
                     UsageLine("nagar", kFlags) + "\n";
        return launch;
    }
    launch.run = true;
    // Empties the object that the reference above names, so flags must not be read after this.
    launch.flags = std::move(parsed.flags);
    return launch;
}

bool StartsFullScreen(const AppFlags& flags, const SettingsStore& settings) {
    if (flags.Has("fullscreen")) return true;
    if (flags.Has("windowed")) return false;
    // Reached when neither flag was given. The flags are looked at first and are not written to
    // the settings here.
    return settings.GetInt(kFullScreenKey, 1) != 0;
}

} // namespace nagar::app
