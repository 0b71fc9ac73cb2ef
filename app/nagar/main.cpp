// nagar: the game. Reads its flags, then opens the game window.

#include "app/common/AppFlags.h"

#include <iostream>

namespace {

using namespace nagar::app;

constexpr FlagSpec kFlags[] = {
    SwitchFlag("windowed", "run in a window instead of full screen"),
    SizeFlag("size", "window size in pixels, e.g. 1280x720", 320, 16384),
    SwitchFlag("touch", "behave as on a phone: on-screen touch controls"),
    UnsignedFlag("seed", "N", "seed for everything random in the world"),
    TextFlag("scene", "NAME", "scene to start in (default: World)"),
    TextFlag("data-dir", "DIR", "folder for the settings file (default: $XDG_DATA_HOME/nagar)"),
    SwitchFlag("help", "show this help and exit"),
};

} // namespace

int main(int argc, char** argv) {
    const FlagParseResult parsed = ParseFlags(kFlags, argc, argv);
    if (!parsed.Ok()) {
        std::cerr << "nagar: " << parsed.error << "\n" << UsageLine("nagar", kFlags) << "\n";
        return kExitBadFlags;
    }
    if (parsed.flags.Has("help")) {
        std::cout << HelpText("nagar", kFlags);
        return kExitOk;
    }
    std::cerr << "nagar: the game window arrives with the rendering layer; meanwhile nagar-sim runs the "
                 "scenes headless (see README.md)\n";
    return kExitNoDisplay;
}
