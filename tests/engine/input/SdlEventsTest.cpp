// SDL events fed by hand: no display or controller needed.
#include "engine/input/SdlEvents.h"
#include "game/core/Controls.h"

#include <gtest/gtest.h>

namespace nagar {
namespace {

// Builds SDL events by hand, passes them through SdlEventTranslator into an Input and checks what
// game code would then read. The builder functions zero the event and set just the fields a test
// cares about. Fixture pairs a translator with an Input that uses the GameControls bindings.
// Button, axis and touch state is read after a Poll, and Down, Up and delta values last for one
// polled frame, so the tests alternate between feeding and polling.
SDL_Event KeyEvent(SDL_Scancode code, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = code;
    e.key.repeat = repeat;
    return e;
}

// Coordinates are window pixels with y growing downwards. The which argument names the mouse, and
// SDL_TOUCH_MOUSEID there marks an event SDL made from a finger.
SDL_Event MouseButton(uint8_t button, bool down, int x, int y, uint32_t which = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    return e;
}

SDL_Event MouseMotion(int x, int y, int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return e;
}

// The pad is SDL's instance id, not the device index, and stick values run from -32768 to 32767.
SDL_Event PadAxisEvent(SDL_JoystickID pad, SDL_GameControllerAxis axis, int16_t value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = pad;
    e.caxis.axis = uint8_t(axis);
    e.caxis.value = value;
    return e;
}

SDL_Event PadButtonEvent(SDL_JoystickID pad, SDL_GameControllerButton b, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = pad;
    e.cbutton.button = uint8_t(b);
    return e;
}

// SDL gives finger positions as fractions of the window from 0 to 1, with y growing downwards, not
// as pixels.
SDL_Event Finger(uint32_t type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// The screen size must be set before events are fed: the expected positions depend on its height
// of 600 for the y flip and on both sides for scaling finger fractions.
struct Fixture {
    Input input{nullptr, GameControls()};
    SdlEventTranslator sdl;
    Fixture() { input.SetScreenSize({800, 600}); }
    void Feed(const SDL_Event& e) { sdl.Translate(e, input); }
};

TEST(SdlEvents, KeysByPlaceIgnoringRepeats) {
    struct Case {
        SDL_Scancode code;
        Key key;
    };
    // Scancodes name a key's place on the keyboard, whatever the layout prints on it. SDL orders
    // the digits 1 to 9 and then 0, so 0 is checked apart from 9. A key without a counterpart
    // gives None.
    for (Case c : {Case{SDL_SCANCODE_W, Key::W}, Case{SDL_SCANCODE_LSHIFT, Key::LeftShift},
                   Case{SDL_SCANCODE_0, Key::Alpha0}, Case{SDL_SCANCODE_9, Key::Alpha9},
                   Case{SDL_SCANCODE_PAGEUP, Key::PageUp}, Case{SDL_SCANCODE_F12, Key::F12},
                   Case{SDL_SCANCODE_NONUSBACKSLASH, Key::None}})
        EXPECT_EQ(KeyFromScancode(c.code), c.key) << SDL_GetScancodeName(c.code);

    Fixture f;
    f.Feed(KeyEvent(SDL_SCANCODE_SPACE, true));
    f.input.Poll(0.016f);
    EXPECT_TRUE(f.input.GetButtonDown("Jump"));
    f.Feed(KeyEvent(SDL_SCANCODE_SPACE, true, true)); // auto-repeat is not a new press
    f.input.Poll(0.016f);
    EXPECT_FALSE(f.input.GetButtonDown("Jump"));
    EXPECT_TRUE(f.input.GetButton("Jump"));
    f.Feed(KeyEvent(SDL_SCANCODE_SPACE, false));
    f.input.Poll(0.016f);
    EXPECT_TRUE(f.input.GetButtonUp("Jump"));
}

TEST(SdlEvents, MouseIsFlippedToYUp) {
    Fixture f;
    f.Feed(MouseMotion(100, 200, 5, 10)); // moved down the window by 10 pixels
    f.Feed(MouseButton(SDL_BUTTON_RIGHT, true, 100, 200));
    f.input.Poll(0.016f);
    // The flip is 600 - 200 = 400. Motion is scaled by 0.1 and its y sign turned, so 10 pixels
    // down read as -1 and 5 pixels right as 0.5.
    EXPECT_EQ(f.input.mousePosition(), (Vec2{100, 400}));
    EXPECT_FLOAT_EQ(f.input.GetAxis("Mouse Y"), -1.0f);
    EXPECT_FLOAT_EQ(f.input.GetAxis("Mouse X"), 0.5f);
    // SDL numbers the right button 3, while Input calls it 1. The same press also drives the
    // button named E through the bindings.
    EXPECT_TRUE(f.input.GetMouseButtonDown(1));
    EXPECT_TRUE(f.input.GetButtonDown("E"));
    // Mouse events SDL makes up from fingers are dropped: fingers come as fingers.
    f.Feed(MouseButton(SDL_BUTTON_LEFT, true, 0, 0, SDL_TOUCH_MOUSEID));
    f.input.Poll(0.016f);
    EXPECT_FALSE(f.input.GetMouseButton(0));
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseY = 1.0f;
    // A flipped wheel reports its amounts with the opposite sign, so 1.0 is turned back to -1 and
    // scaled by 0.1.
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    f.Feed(wheel);
    f.input.Poll(0.016f);
    EXPECT_FLOAT_EQ(f.input.GetAxis("Mouse ScrollWheel"), -0.1f);
}

TEST(SdlEvents, ControllerStandardMappingAndSigns) {
    std::vector<SDL_JoystickID> closed;
    Fixture f;
    // These callbacks replace opening and closing a real controller: index 0 yields instance id
    // 40, and closed records what is let go.
    f.sdl = SdlEventTranslator([](int index) { return SDL_JoystickID(40 + index); },
                               [&](SDL_JoystickID id) { closed.push_back(id); });
    SDL_Event added{};
    added.type = SDL_CONTROLLERDEVICEADDED;
    // For an added device this field holds the device index; for a removed one, below, it holds
    // the instance id.
    added.cdevice.which = 0;
    f.Feed(added);
    f.Feed(PadAxisEvent(40, SDL_CONTROLLER_AXIS_LEFTY, -32768)); // stick pushed up
    f.Feed(PadAxisEvent(40, SDL_CONTROLLER_AXIS_RIGHTY, 32767)); // right stick pulled back
    f.Feed(PadAxisEvent(40, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32500));
    f.Feed(PadButtonEvent(40, SDL_CONTROLLER_BUTTON_A, true));
    f.Feed(PadButtonEvent(40, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true));
    f.input.Poll(0.016f);
    // Both ends of the uneven stick range must give exactly 1 in size. The trigger's 32500 is only
    // 0.992 of full travel, yet it must also read as exactly 1.
    EXPECT_EQ(f.input.GetAxis("Vertical"), 1.0f);
    EXPECT_EQ(f.input.GetAxis("Ps4_RV"), 1.0f);
    EXPECT_EQ(f.input.GetAxis("MouseA"), -1.0f);
    EXPECT_EQ(f.input.GetAxis("PS4_R2"), 1.0f);
    EXPECT_TRUE(f.input.GetButtonDown("Jump"));
    EXPECT_TRUE(f.input.GetButtonDown("PS4_L1"));

    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    removed.cdevice.which = 40;
    // No button-up or axis event is fed, so the removal itself must release Jump, centre the stick
    // and close the pad once.
    f.Feed(removed);
    f.input.Poll(0.016f);
    EXPECT_TRUE(f.input.GetButtonUp("Jump"));
    EXPECT_EQ(f.input.GetAxis("Vertical"), 0.0f);
    EXPECT_EQ(closed, std::vector<SDL_JoystickID>{40});
}

TEST(SdlEvents, FingersGetSmallIdsAndScreenPixels) {
    Fixture f;
    f.Feed(Finger(SDL_FINGERDOWN, 9001, 0.25f, 0.25f));
    f.Feed(Finger(SDL_FINGERDOWN, 77, 0.75f, 0.5f));
    f.input.Poll(0.016f);
    ASSERT_EQ(f.input.touchCount(), 2);
    EXPECT_EQ(f.input.GetTouch(0).fingerId, 0);
    // 0.25 of 800 is 200, and y is flipped as (1 - 0.25) * 600 = 450.
    EXPECT_EQ(f.input.GetTouch(0).position, (Vec2{200, 450}));
    EXPECT_EQ(f.input.GetTouch(1).fingerId, 1);
    f.Feed(Finger(SDL_FINGERUP, 9001, 0.25f, 0.25f));
    f.Feed(Finger(SDL_FINGERMOTION, 77, 0.75f, 0.25f)); // dragged up the screen
    f.input.Poll(0.016f);
    // The lifted finger stays listed for the frame it ends in, so the dragged one is still at
    // index 1. Its y goes from 300 to 450.
    EXPECT_EQ(f.input.GetTouch(1).deltaPosition, (Vec2{0, 150}));
    // This extra frame drops the ended touch; otherwise the count below would be 3.
    f.input.Poll(0.016f);
    f.Feed(Finger(SDL_FINGERDOWN, 5, 0.1f, 0.1f)); // reuses the freed number
    f.input.Poll(0.016f);
    ASSERT_EQ(f.input.touchCount(), 2);
    // The list index is not the finger id: the new touch comes second in the list but has id 0.
    EXPECT_EQ(f.input.GetTouch(1).fingerId, 0);
}

TEST(SdlEvents, TouchModeTurnsTheMouseIntoAFinger) {
    Fixture f;
    f.input.SetTouchMode(true);
    f.Feed(MouseButton(SDL_BUTTON_LEFT, true, 700, 100));
    f.input.Poll(0.016f);
    ASSERT_EQ(f.input.touchCount(), 1);
    EXPECT_EQ(f.input.GetTouch(0).fingerId, SdlEventTranslator::kMouseFinger);
    EXPECT_EQ(f.input.GetTouch(0).position, (Vec2{700, 500}));
    f.Feed(MouseMotion(650, 100, -50, 0));
    f.input.Poll(0.016f);
    // The press position is the starting point, so the move from 700 to 650 gives -50.
    EXPECT_EQ(f.input.GetTouch(0).deltaPosition, (Vec2{-50, 0}));
    EXPECT_EQ(f.input.GetAxis("Mouse X"), 0.0f); // a phone has no mouse look
    f.Feed(MouseButton(SDL_BUTTON_LEFT, false, 650, 100));
    f.input.Poll(0.016f);
    EXPECT_EQ(f.input.GetTouch(0).phase, TouchPhase::Ended);
}

TEST(SdlEvents, FocusLossLetsGoAndQuitIsReported) {
    Fixture f;
    f.Feed(KeyEvent(SDL_SCANCODE_W, true));
    f.input.Poll(0.016f);
    ASSERT_TRUE(f.input.GetButton("W"));
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // False does not mean the event was ignored: the held W is released in the next Poll without
    // any key-up event.
    EXPECT_FALSE(f.sdl.Translate(focus, f.input)); // handed on to the window layer too
    f.input.Poll(0.016f);
    EXPECT_TRUE(f.input.GetButtonUp("W"));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    f.Feed(quit);
    // The quit request can be read without another Poll.
    EXPECT_TRUE(f.input.quitRequested());
}

} // namespace
} // namespace nagar
