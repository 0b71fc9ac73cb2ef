#pragma once
// What nagar makes of its command line, apart from the window so that it can be checked without
// a display.

#include "app/common/AppFlags.h"

#include <span>
#include <string>
#include <string_view>

namespace nagar {
class SettingsStore;
} // namespace nagar

namespace nagar::app {

// The game's flags, in the order usage lists them.
std::span<const FlagSpec> GameFlags();

// The window's last full-screen choice (1 full screen, 0 windowed), written when F11 or
// Alt+Enter toggles it and read at the next start.
inline constexpr std::string_view kFullScreenKey = "FullScreen";

// The command line read before anything opens: either run with `flags`, or stop at once with
// `exitCode`, printing `out` (to standard output) or `err` (to standard error).
struct Launch {
    bool run = false;
    int exitCode = kExitOk;
    std::string out, err;
    AppFlags flags;
};
Launch ReadCommandLine(int argc, const char* const* argv);

// Full screen or a window at start: --fullscreen or --windowed for this run only, else the
// stored choice, else full screen.
bool StartsFullScreen(const AppFlags& flags, const SettingsStore& settings);

} // namespace nagar::app
