// nagar: the game. Reads its flags, opens the window and runs the world until the player quits.

#include "app/common/AppFlags.h"
#include "app/nagar/Launch.h"
#include "content/Content.h"
#include "content/ui/AppIcon.h"
#include "engine/audio/AudioDevice.h"
#include "engine/input/Input.h"
#include "engine/input/SdlInput.h"
#include "engine/platform/Settings.h"
#include "engine/render/Window.h"
#include "engine/scene/Runtime.h"
#include "engine/ui/InputBridge.h"
#include "engine/ui/UiSystem.h"
#include "game/core/Controls.h"

#include <chrono>
#include <iostream>

using namespace nagar;
using namespace nagar::app;

int main(int argc, char** argv) {
    Launch launch = ReadCommandLine(argc, argv);
    std::cout << launch.out;
    std::cerr << launch.err;
    if (!launch.run) return launch.exitCode;
    const AppFlags& flags = launch.flags;

    Runtime runtime(flags.GetUnsigned("seed", 1));
    Settings& settings = runtime.AddService<Settings>(
        flags.Has("data-dir") ? std::filesystem::path(flags.GetText("data-dir", "")) : DefaultDataDir());
    RegisterContent(runtime);
    const std::string sceneName = flags.GetText("scene", "World");
    if (!runtime.scenes().Find(sceneName)) {
        std::string names;
        for (const auto& n : runtime.scenes().Names()) names += (names.empty() ? "" : ", ") + n;
        std::cerr << "nagar: no scene named '" << sceneName << "' (scenes: " << names << ")\n";
        return kExitBadFlags;
    }

    WindowSettings ws;
    ws.fullScreen = StartsFullScreen(flags, settings.store);
    const FlagSize size = flags.GetSize("size", {ws.width, ws.height});
    ws.width = size.width;
    ws.height = size.height;
    ws.icon = DrawAppIcon(64);
    std::string error;
    Window* window = Window::Open(runtime, ws, &error);
    if (!window) {
        std::cerr << "nagar: " << error << "\nnagar-sim runs the scenes without a display (see README.md)\n";
        return kExitNoDisplay;
    }

    // F11 and Alt+Enter: the next start opens the same way.
    window->onFullScreenToggled = [&settings](bool on) { settings.store.SetInt(kFullScreenKey, on ? 1 : 0); };
    // The window owns SDL's event queue and hands every event to the input layer.
    Input& input = runtime.AddService<Input>(&runtime, GameControls());
    input.SetTouchMode(flags.Has("touch"));
    SdlInput& sdl = input.AddDevice<SdlInput>(input);
    sdl.SetPumpEvents(false);
    window->AddEventListener([&sdl](const void* event) { sdl.HandleEvent(event); });
    ui::ConnectUiToInput(runtime, input);
    // On the desktop the mouse looks around; Escape gives the pointer back (and takes it again).
    input.SetRelativeMouseMode(!flags.Has("touch"));
    runtime.AddService<AudioDevice>();

    runtime.StartScene(sceneName);
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    while (!window->quitRequested() && !input.quitRequested()) {
        const auto now = Clock::now();
        const float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        // The UI lays out for the window as it is now, even before it has the keyboard's focus.
        input.SetScreenSize({float(window->drawableWidth()), float(window->drawableHeight())});
        // The overlay is the active scene's, which a scene load may have replaced.
        ui::UiSystem* ui =
            runtime.activeScene() ? runtime.activeScene()->FindService<ui::UiSystem>() : nullptr;
        window->renderer().SetOverlay(ui ? &ui->drawList() : nullptr);
        runtime.Step(dt);
        if (!flags.Has("touch") && input.GetKeyDown(Key::Escape))
            input.SetRelativeMouseMode(!input.relativeMouseMode());
        window->WaitForNextFrame();
    }
    return kExitOk;
}
