#pragma once
// The game's window: SDL2 with an OpenGL 3.3 core context (GLES 3.0 on phones), resizable,
// full screen or windowed, vertical sync, a target frame rate, high-DPI drawable sizes.
// Opening it also adds the Renderer to the runtime, drawing into the window every frame.
// A program-wide service: it polls the window's events at the start of each frame (handing
// them to listeners such as the input layer) and shows the finished frame at its end.

#include "Renderer.h"

#include "engine/base/Image.h"
#include "engine/scene/FrameSystem.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nagar {

class Runtime;

// What `nagar` returns when there is no display to open a window on.
inline constexpr int kNoDisplayExitCode = 3;

struct WindowSettings {
    std::string title = "nagar";
    int width = 1280; // window units; the drawable may be larger on high-DPI screens
    int height = 720;
    bool fullScreen = false; // desktop-sized, borderless
    bool resizable = true;
    bool vSync = true;
    int targetFrameRate = 60; // used when vSync is off; <= 0: unlimited
    Image icon;               // shown by the desktop for the window; empty: the system's default
};

// The keys every desktop game answers, decided from a key press and the modifiers SDL held at
// that moment (so a chord typed inside one frame still counts): F11 or Alt+Enter toggles full
// screen, Ctrl+Q quits. `sdlKey` is an SDL_Keycode, `sdlMod` its SDL_Keymod.
enum class WindowShortcut { None, ToggleFullScreen, Quit };
WindowShortcut ShortcutForKeyDown(int sdlKey, int sdlMod);

class Window : public FrameSystem {
public:
    Window();
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Opens the window, makes its GL context current, and adds this Window and a Renderer
    // to the runtime. nullptr with `error` set (saying what to do) when there is no display
    // or no usable OpenGL; the caller then exits with kNoDisplayExitCode.
    static Window* Open(Runtime& runtime, const WindowSettings& settings, std::string* error);

    // Before the input layer (-1000), which latches what this poll delivered.
    int Order() const override { return -1100; }
    void BeginFrame() override;
    void EndFrame() override;

    // Raw SDL events (const SDL_Event*), for the engine's input layer only.
    void AddEventListener(std::function<void(const void* sdlEvent)> listener);
    bool quitRequested() const { return quit_; }
    void RequestQuit() { quit_ = true; }

    void SetFullScreen(bool fullScreen);
    bool fullScreen() const;
    // Called with the new state when the player toggles full screen from the keyboard.
    std::function<void(bool fullScreen)> onFullScreenToggled;
    void SetVSync(bool on);
    void SetTargetFrameRate(int fps) { settings_.targetFrameRate = fps; }
    // Sleeps what is left of the frame when vertical sync is off and a target rate is set.
    // Call once per frame from the main loop (never from tests).
    void WaitForNextFrame();

    int drawableWidth() const { return drawableW_; }
    int drawableHeight() const { return drawableH_; }
    Renderer& renderer() { return *renderer_; }

    // F12 writes "nagar-<frame>.png" here; empty: the key does nothing.
    std::string screenshotDirectory;
    // Writes what the window shows at the end of this frame to `path` (PNG).
    void RequestScreenshot(std::string path) { pendingShot_ = std::move(path); }
    // The last screenshot's result: empty on success or when none was taken.
    const std::string& lastScreenshotError() const { return shotError_; }

private:
    void UpdateSize();
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Runtime* runtime_ = nullptr;
    Renderer* renderer_ = nullptr;
    WindowSettings settings_;
    std::vector<std::function<void(const void*)>> listeners_;
    bool quit_ = false;
    int drawableW_ = 0, drawableH_ = 0;
    uint64_t frames_ = 0;
    std::string pendingShot_, shotError_;
};

} // namespace nagar
