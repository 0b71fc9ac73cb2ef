/*
 * Opens an SDL window with an OpenGL context, registers it and a renderer as services of the
 * runtime, then runs the window's side of the frame. Open builds the SDL state in a local Impl and
 * moves it into the service once the context is current. BeginFrame then drains the event queue,
 * and EndFrame saves a requested screenshot and swaps buffers. Size changes go through UpdateSize,
 * which hands the pixel size to Display and the renderer.
 */
#include "Window.h"

#include "QualitySettings.h"
#include "Texture.h"

#include "engine/base/Log.h"
#include "engine/scene/Runtime.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstring>

namespace nagar {

// Modifiers are tested as masks, so either key of a left/right pair counts and Caps Lock or Num
// Lock does not matter. Shift is ignored for full screen but blocks Ctrl+Q.
WindowShortcut ShortcutForKeyDown(int sdlKey, int sdlMod) {
    const bool ctrl = sdlMod & KMOD_CTRL, alt = sdlMod & KMOD_ALT, shift = sdlMod & KMOD_SHIFT;
    if (sdlKey == SDLK_F11 && !ctrl && !alt) return WindowShortcut::ToggleFullScreen;
    if ((sdlKey == SDLK_RETURN || sdlKey == SDLK_KP_ENTER) && alt && !ctrl)
        return WindowShortcut::ToggleFullScreen;
    if (sdlKey == SDLK_q && ctrl && !alt && !shift) return WindowShortcut::Quit;
    return WindowShortcut::None;
}

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool sdlStarted = false;
    uint64_t lastTick = 0;
    // Tears down in reverse order of creation, since the context belongs to the window and both
    // need the video subsystem. The guards are there because Open can give up with only some of
    // them made.
    ~Impl() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        if (sdlStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

Window::Window() : impl_(std::make_unique<Impl>()) {}
Window::~Window() = default;

Window* Window::Open(Runtime& runtime, const WindowSettings& settings, std::string* error) {
    auto fail = [&](const std::string& why) -> Window* {
        if (error) *error = why;
        return nullptr;
    };
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return fail(std::string("no display to open a window on (") + SDL_GetError() +
                    "). Set DISPLAY or WAYLAND_DISPLAY, or use nagar-sim for headless runs and screenshots.");
    auto impl = std::make_unique<Impl>();
    impl->sdlStarted = true;
    // With no display SDL falls back to its offscreen driver: a window nobody can see. Only
    // take it when asked for by name (SDL_VIDEODRIVER).
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) && !(asked && *asked))
        return fail("no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set). "
                    "Run under a desktop session, or use nagar-sim for headless runs and screenshots.");
#if defined(__ANDROID__)
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
#else
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
#endif
    // SDL applies the GL attributes while creating the window and context, so they are all set
    // before SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0); // the renderer draws into its own buffers
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (settings.fullScreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    impl->window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    std::max(1, settings.width), std::max(1, settings.height), flags);
    if (!impl->window)
        return fail(std::string("cannot open a window (") + SDL_GetError() +
                    "). Use nagar-sim for headless runs and screenshots.");
    if (!settings.icon.empty()) {
        // SDL copies the pixels; the surface only borrows ours for the call.
        Image pixels = settings.icon;
        // The pitch is bytes per row at four bytes a pixel: a 32-pixel-wide icon gives 128.
        // Without a surface the window simply keeps its default icon.
        SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
            pixels.rgba.data(), pixels.width, pixels.height, 32, pixels.width * 4, SDL_PIXELFORMAT_RGBA32);
        if (icon) {
            SDL_SetWindowIcon(impl->window, icon);
            SDL_FreeSurface(icon);
        }
    }
    impl->context = SDL_GL_CreateContext(impl->window);
    if (!impl->context)
        return fail(std::string("cannot create an OpenGL 3.3 context (") + SDL_GetError() +
                    "). Update the graphics driver, or use nagar-sim.");
    SDL_GL_MakeCurrent(impl->window, impl->context);

    Window& w = runtime.AddService<Window>();
    w.impl_ = std::move(impl);
    w.runtime_ = &runtime;
    w.settings_ = settings;
    // The swap interval applies to the current context, so this has to follow SDL_GL_MakeCurrent.
    w.SetVSync(settings.vSync);
    Renderer& r = runtime.AddService<Renderer>(runtime);
    std::string why;
    if (!r.Init(&why)) {
        // The Window is already a service of the runtime here, so it stays there after the failure
        // and reports that it wants to quit.
        w.quit_ = true;
        return fail("OpenGL is not usable: " + why);
    }
    r.SetPresentTarget(0);
    // Set before UpdateSize, which skips the renderer while this pointer is null.
    w.renderer_ = &r;
    w.UpdateSize();
    LogInfo(std::string("window: ") + reinterpret_cast<const char*>(glGetString(GL_RENDERER)) + " | " +
            reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    return &w;
}

void Window::UpdateSize() {
    if (!impl_->window) return;
    int w = 0, h = 0, ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    SDL_GetWindowSize(impl_->window, &ww, &wh);
    drawableW_ = std::max(1, w);
    drawableH_ = std::max(1, h);
    if (runtime_) {
        Display& d = Display::Of(*runtime_);
        d.width = drawableW_;
        d.height = drawableH_;
        // Pixels per window unit: 2560 drawable pixels across a 1280-unit window give 2. A
        // reported width of 0 gives 1 instead of a division by zero.
        d.dpiScale = ww > 0 ? float(drawableW_) / float(ww) : 1.0f;
        d.fullScreen = fullScreen();
    }
    if (renderer_) renderer_->SetOutputSize(drawableW_, drawableH_);
}

void Window::BeginFrame() {
    if (!impl_->window) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) quit_ = true;
        if (e.type == SDL_WINDOWEVENT &&
            (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED))
            UpdateSize();
        // frames_ counts finished frames, so a press during the first one names the file
        // nagar-0.png.
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F12 && !e.key.repeat &&
            !screenshotDirectory.empty())
            RequestScreenshot(screenshotDirectory + "/nagar-" + std::to_string(frames_) + ".png");
        if (e.type == SDL_KEYDOWN && !e.key.repeat) {
            switch (ShortcutForKeyDown(e.key.keysym.sym, e.key.keysym.mod)) {
            case WindowShortcut::ToggleFullScreen: {
                const bool on = !fullScreen();
                SetFullScreen(on);
                if (onFullScreenToggled) onFullScreenToggled(on);
                break;
            }
            case WindowShortcut::Quit:
                quit_ = true;
                break;
            case WindowShortcut::None:
                break;
            }
        }
        // Listeners get each event after the window has acted on it, shortcuts included. The
        // pointer is to a local that the next poll overwrites, so a listener must copy what it
        // wants to keep.
        for (auto& l : listeners_) l(&e);
    }
}

void Window::EndFrame() {
    if (!impl_->window) return;
    ++frames_;
    if (!pendingShot_.empty()) {
        Image img;
        shotError_.clear();
        if (!renderer_ || !renderer_->ReadPixels(img))
            shotError_ = "no frame has been drawn yet";
        else
            WritePng(pendingShot_, img, &shotError_);
        if (shotError_.empty())
            LogInfo("screenshot written to " + pendingShot_);
        else
            LogWarning("screenshot failed: " + shotError_);
        // Cleared on failure too, so a bad path is tried once and not again every frame.
        pendingShot_.clear();
    }
    SDL_GL_SwapWindow(impl_->window);
}

void Window::AddEventListener(std::function<void(const void*)> listener) {
    listeners_.push_back(std::move(listener));
}

// Refreshes the size at once instead of waiting for SDL's resize event. onFullScreenToggled is not
// called from here, only from the shortcut branch in BeginFrame.
void Window::SetFullScreen(bool on) {
    if (!impl_->window) return;
    SDL_SetWindowFullscreen(impl_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    settings_.fullScreen = on;
    UpdateSize();
}

bool Window::fullScreen() const {
    return impl_->window && (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Window::SetVSync(bool on) {
    settings_.vSync = on;
    // Adaptive sync first where the driver has it, plain sync otherwise.
    if (on && SDL_GL_SetSwapInterval(-1) == 0) return;
    SDL_GL_SetSwapInterval(on ? 1 : 0);
}

void Window::WaitForNextFrame() {
    uint64_t now = SDL_GetPerformanceCounter();
    if (!settings_.vSync && settings_.targetFrameRate > 0 && impl_->lastTick) {
        uint64_t freq = SDL_GetPerformanceFrequency();
        // With 10,000,000 counter ticks a second and a target of 60, budget is 166,666. If 100,000
        // are spent, 66,666 remain and the delay truncates to 6 ms. The comparison also keeps the
        // unsigned subtraction from wrapping after a long frame.
        uint64_t budget = freq / uint64_t(settings_.targetFrameRate);
        uint64_t spent = now - impl_->lastTick;
        if (spent < budget) SDL_Delay(Uint32((budget - spent) * 1000 / freq));
        // Read again so that the time slept is not charged to the next frame.
        now = SDL_GetPerformanceCounter();
    }
    impl_->lastTick = now;
}

} // namespace nagar
