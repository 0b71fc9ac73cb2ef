// The desktop keys the window answers, decided from SDL's key and modifier codes.
#include "engine/render/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace nagar {
namespace {

TEST(WindowShortcut, KeysAndModifiers) {
    struct Case {
        int key, mod;
        WindowShortcut want;
    };
    const Case cases[] = {
        {SDLK_F11, KMOD_NONE, WindowShortcut::ToggleFullScreen},
        {SDLK_F11, KMOD_NUM, WindowShortcut::ToggleFullScreen}, // Num Lock on changes nothing
        {SDLK_RETURN, KMOD_LALT, WindowShortcut::ToggleFullScreen},
        {SDLK_RETURN, KMOD_RALT, WindowShortcut::ToggleFullScreen},
        {SDLK_KP_ENTER, KMOD_LALT, WindowShortcut::ToggleFullScreen},
        {SDLK_RETURN, KMOD_NONE, WindowShortcut::None},
        {SDLK_RETURN, KMOD_LCTRL | KMOD_LALT, WindowShortcut::None},
        {SDLK_F11, KMOD_LCTRL, WindowShortcut::None},
        {SDLK_q, KMOD_LCTRL, WindowShortcut::Quit},
        {SDLK_q, KMOD_RCTRL | KMOD_CAPS, WindowShortcut::Quit},
        {SDLK_q, KMOD_NONE, WindowShortcut::None}, // q alone is a punch
        {SDLK_q, KMOD_LCTRL | KMOD_LSHIFT, WindowShortcut::None},
        {SDLK_q, KMOD_LALT, WindowShortcut::None},
        {SDLK_w, KMOD_LCTRL, WindowShortcut::None},
        {SDLK_LCTRL, KMOD_LCTRL, WindowShortcut::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortcutForKeyDown(c.key, c.mod), c.want) << SDL_GetKeyName(c.key) << " mod " << c.mod;
}

} // namespace
} // namespace nagar
