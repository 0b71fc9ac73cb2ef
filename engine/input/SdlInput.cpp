// SDL events to our device events. Keys go by scancode (the key's place on the board), so the
// movement keys sit under the same fingers on every keyboard layout. Window y runs down, ours
// runs up: positions and vertical motion are flipped here and nowhere else.

#include "SdlInput.h"

#include "SdlEvents.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <cmath>

namespace nagar {

// Letters, digits and function keys are mapped by their offset within a run, so Key must keep A to
// Z, Alpha1 to Alpha9 and F1 to F12 contiguous and in SDL's order. SDL_SCANCODE_C is two past A,
// for example, and gives Key::A + 2. Reordering the Key enum would shift these keys without a
// compile error.
Key KeyFromScancode(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return Key(int(Key::A) + (code - SDL_SCANCODE_A));
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9)
        return Key(int(Key::Alpha1) + (code - SDL_SCANCODE_1));
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12)
        return Key(int(Key::F1) + (code - SDL_SCANCODE_F1));
    switch (code) {
    // SDL places 0 after 9, not before 1, so it cannot join the offset run above.
    case SDL_SCANCODE_0:
        return Key::Alpha0;
    case SDL_SCANCODE_SPACE:
        return Key::Space;
    case SDL_SCANCODE_RETURN:
        return Key::Return;
    // Both Enter keys become one Key; code past this point cannot tell them apart.
    case SDL_SCANCODE_KP_ENTER:
        return Key::Return;
    case SDL_SCANCODE_ESCAPE:
        return Key::Escape;
    case SDL_SCANCODE_BACKSPACE:
        return Key::Backspace;
    case SDL_SCANCODE_TAB:
        return Key::Tab;
    case SDL_SCANCODE_DELETE:
        return Key::Delete;
    case SDL_SCANCODE_INSERT:
        return Key::Insert;
    case SDL_SCANCODE_HOME:
        return Key::Home;
    case SDL_SCANCODE_END:
        return Key::End;
    case SDL_SCANCODE_PAGEUP:
        return Key::PageUp;
    case SDL_SCANCODE_PAGEDOWN:
        return Key::PageDown;
    case SDL_SCANCODE_UP:
        return Key::UpArrow;
    case SDL_SCANCODE_DOWN:
        return Key::DownArrow;
    case SDL_SCANCODE_LEFT:
        return Key::LeftArrow;
    case SDL_SCANCODE_RIGHT:
        return Key::RightArrow;
    case SDL_SCANCODE_LSHIFT:
        return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT:
        return Key::RightShift;
    case SDL_SCANCODE_LCTRL:
        return Key::LeftControl;
    case SDL_SCANCODE_RCTRL:
        return Key::RightControl;
    case SDL_SCANCODE_LALT:
        return Key::LeftAlt;
    case SDL_SCANCODE_RALT:
        return Key::RightAlt;
    case SDL_SCANCODE_MENU:
        return Key::Menu;
    case SDL_SCANCODE_APPLICATION:
        return Key::Menu;
    case SDL_SCANCODE_MINUS:
        return Key::Minus;
    case SDL_SCANCODE_EQUALS:
        return Key::Equals;
    case SDL_SCANCODE_COMMA:
        return Key::Comma;
    case SDL_SCANCODE_PERIOD:
        return Key::Period;
    case SDL_SCANCODE_SLASH:
        return Key::Slash;
    case SDL_SCANCODE_SEMICOLON:
        return Key::Semicolon;
    case SDL_SCANCODE_APOSTROPHE:
        return Key::Quote;
    case SDL_SCANCODE_LEFTBRACKET:
        return Key::LeftBracket;
    case SDL_SCANCODE_RIGHTBRACKET:
        return Key::RightBracket;
    case SDL_SCANCODE_BACKSLASH:
        return Key::Backslash;
    case SDL_SCANCODE_GRAVE:
        return Key::BackQuote;
    default:
        // Translate still passes None to OnKey and counts the event as input, so an unmapped key
        // is not handed on to the window layer.
        return Key::None;
    }
}

namespace {

// SDL counts left, middle, right, while ours go left, right, middle, so the numbers cannot be had
// by subtracting one. A result of -1 means a button we do not carry, and Translate drops it.
int MouseButtonNumber(uint8_t sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    case SDL_BUTTON_X2:
        return 4;
    default:
        return -1;
    }
}

// Writes `out` only when it returns true. Translate passes in an uninitialised PadButton, so the
// result must be tested before the value is read.
bool PadButtonFromSdl(uint8_t b, PadButton& out) {
    switch (SDL_GameControllerButton(b)) {
    // Face buttons are named by where they sit: SDL's A is the bottom one, whatever is printed on
    // the pad.
    case SDL_CONTROLLER_BUTTON_A:
        out = PadButton::South;
        return true;
    case SDL_CONTROLLER_BUTTON_B:
        out = PadButton::East;
        return true;
    case SDL_CONTROLLER_BUTTON_X:
        out = PadButton::West;
        return true;
    case SDL_CONTROLLER_BUTTON_Y:
        out = PadButton::North;
        return true;
    case SDL_CONTROLLER_BUTTON_BACK:
        out = PadButton::Back;
        return true;
    case SDL_CONTROLLER_BUTTON_GUIDE:
        out = PadButton::Guide;
        return true;
    case SDL_CONTROLLER_BUTTON_START:
        out = PadButton::Start;
        return true;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
        out = PadButton::LeftStick;
        return true;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
        out = PadButton::RightStick;
        return true;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        out = PadButton::LeftShoulder;
        return true;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        out = PadButton::RightShoulder;
        return true;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        out = PadButton::DpadUp;
        return true;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        out = PadButton::DpadDown;
        return true;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        out = PadButton::DpadLeft;
        return true;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        out = PadButton::DpadRight;
        return true;
    default:
        return false;
    }
}

// Same contract as PadButtonFromSdl: on false, `out` is left unwritten.
bool PadAxisFromSdl(uint8_t a, PadAxis& out) {
    switch (SDL_GameControllerAxis(a)) {
    case SDL_CONTROLLER_AXIS_LEFTX:
        out = PadAxis::LeftX;
        return true;
    case SDL_CONTROLLER_AXIS_LEFTY:
        out = PadAxis::LeftY;
        return true;
    case SDL_CONTROLLER_AXIS_RIGHTX:
        out = PadAxis::RightX;
        return true;
    case SDL_CONTROLLER_AXIS_RIGHTY:
        out = PadAxis::RightY;
        return true;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
        out = PadAxis::LeftTrigger;
        return true;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
        out = PadAxis::RightTrigger;
        return true;
    default:
        return false;
    }
}

} // namespace

// Flips y against the current window height: in a window 720 high, y = 700 near the bottom becomes
// 20. The result is only right while the screen size is up to date, which is why the constructor
// and the size event both set it.
Vec2 SdlEventTranslator::FromWindow(int x, int y, const Input& input) const {
    return {float(x), input.screenSize().y - float(y)};
}

// Gives each controller the lowest slot no other one holds and keeps it until removal. With slots
// 0 and 1 in use, removing the first leaves the second at 1, and the next new pad gets 0. Button
// and axis events come through here too, so an id not seen before gets its slot on first use.
int SdlEventTranslator::PadSlot(SDL_JoystickID id) {
    auto it = pads_.find(id);
    if (it != pads_.end()) return it->second;
    int slot = 0;
    for (bool taken = true; taken; ++slot) {
        taken = false;
        for (const auto& [k, s] : pads_) taken = taken || s == slot;
        // Leaves before the loop's ++slot runs; otherwise the number stored would be one past the
        // free slot.
        if (!taken) break;
    }
    pads_[id] = slot;
    return slot;
}

// Small finger numbers, lowest free first, the way phones number touches; 0 is left to the
// mouse in touch mode only when no real finger holds it.
int SdlEventTranslator::FingerId(SDL_FingerID id, bool allocate) {
    auto it = fingers_.find(id);
    if (it != fingers_.end()) return it->second;
    // Only a finger going down may claim a number. Motion or lift of an unknown finger gets -1,
    // and Translate ignores it.
    if (!allocate) return -1;
    // Ends without an upper bound because the map is finite: some number up to its size plus one
    // is free.
    for (int n = 0;; ++n) {
        bool taken = (n == kMouseFinger && mouseFingerDown_);
        for (const auto& [k, v] : fingers_) taken = taken || v == n;
        if (!taken) {
            fingers_[id] = n;
            return n;
        }
    }
}

bool SdlEventTranslator::Translate(const SDL_Event& e, Input& input) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (e.key.repeat) return true; // held keys auto-repeat; one press is one press
        input.OnKey(KeyFromScancode(e.key.keysym.scancode), e.type == SDL_KEYDOWN);
        return true;

    case SDL_MOUSEMOTION: {
        if (e.motion.which == SDL_TOUCH_MOUSEID) return true; // fingers arrive as fingers
        Vec2 at = FromWindow(e.motion.x, e.motion.y, input);
        if (input.touchMode()) {
            // A mouse with no button held has no touch equivalent, so hovering is swallowed in
            // touch mode.
            if (mouseFingerDown_) input.OnTouch(kMouseFinger, at, TouchPhase::Moved);
        } else {
            // The relative motion is flipped like the position: moving up by 5 arrives as yrel =
            // -5 and is passed on as +5.
            input.OnMouseMotion(at, {float(e.motion.xrel), -float(e.motion.yrel)});
        }
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) return true;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        Vec2 at = FromWindow(e.button.x, e.button.y, input);
        int button = MouseButtonNumber(e.button.button);
        if (input.touchMode()) {
            // Only the left button acts as a finger. The second test drops a press while the
            // finger is already down, and a release whose press was never reported as a touch, so
            // Began and Ended stay paired.
            if (button != 0 || down == mouseFingerDown_) return true;
            mouseFingerDown_ = down;
            input.OnTouch(kMouseFinger, at, down ? TouchPhase::Began : TouchPhase::Ended);
        } else if (button >= 0) {
            // The position goes first so that the press lands where the click happened, even if no
            // motion event came before it. The zero delta keeps this from counting as movement.
            input.OnMouseMotion(at, {});
            input.OnMouseButton(button, down);
        }
        return true;
    }
    case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) return true;
        // The precise value keeps the fractions of a notch that trackpads and smooth wheels send.
        float notches = e.wheel.preciseY;
        // With natural scrolling SDL reports the values reversed; negating them gives the same
        // sign for either setting.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        input.OnMouseWheel(notches);
        return true;
    }

    case SDL_CONTROLLERDEVICEADDED: {
        // For this event alone `which` is a device index; the other controller events carry the
        // instance id. The opener turns one into the other, and -1 (no opener, or a failed open)
        // takes no slot.
        SDL_JoystickID id = open_ ? open_(e.cdevice.which) : -1;
        if (id >= 0) PadSlot(id);
        return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
        auto it = pads_.find(e.cdevice.which);
        if (it != pads_.end()) {
            // The slot is read and reported before the entry is erased, since it cannot be looked
            // up afterwards.
            input.OnPadRemoved(it->second);
            pads_.erase(it);
        }
        // Called even when the pad held no slot, so the closer has to accept ids it does not know.
        if (close_) close_(e.cdevice.which);
        return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        PadButton b;
        if (PadButtonFromSdl(e.cbutton.button, b))
            input.OnPadButton(PadSlot(e.cbutton.which), b, e.type == SDL_CONTROLLERBUTTONDOWN);
        return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
        PadAxis a;
        // Stick values run from -32768 to 32767, so full negative comes to just under -1 and is
        // clamped to -1. Triggers start at 0 and reach 1.
        if (PadAxisFromSdl(e.caxis.axis, a))
            input.OnPadAxis(PadSlot(e.caxis.which), a,
                            std::clamp(float(e.caxis.value) / 32767.0f, -1.0f, 1.0f));
        return true;
    }

    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        Vec2 size = input.screenSize();
        // SDL gives finger positions as fractions of the window, measured from the top left. In a
        // 1280 by 720 window, (0.25, 0.25) becomes (320, 540).
        Vec2 at{e.tfinger.x * size.x, (1.0f - e.tfinger.y) * size.y};
        int id = FingerId(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
        if (id < 0) return true;
        TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                           : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                    : TouchPhase::Moved;
        input.OnTouch(id, at, phase);
        // Freed only after OnTouch, so Ended still carries the finger's number; the next finger
        // down may then take it.
        if (phase == TouchPhase::Ended) fingers_.erase(e.tfinger.fingerId);
        return true;
    }

    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Releases may never reach a window without focus, so held touches are forgotten here.
            // A finger still on the glass afterwards is unknown to FingerId and stays ignored
            // until it is lifted and put down again. Controllers keep their slots.
            input.OnFocusLost();
            mouseFingerDown_ = false;
            fingers_.clear();
        } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            input.SetScreenSize({float(e.window.data1), float(e.window.data2)});
        }
        return false; // the window layer wants these too
    case SDL_QUIT:
        input.RequestQuit();
        return false;
    default:
        return false;
    }
}

// ---- The live device ----

struct SdlInput::Impl {
    // Its two callbacks capture `this`, so an Impl must stay at one address; SdlInput holds it by
    // pointer. They touch `open`, which is declared later, but run only on events, when it has
    // been constructed.
    SdlEventTranslator translator;
    // Owns the handles: each is closed on removal or by SdlInput's destructor.
    std::map<SDL_JoystickID, SDL_GameController*> open;
    std::function<void(const void*)> other;
    // Not owned; it has to outlive the device, because HandleEvent delivers through it.
    Input* input = nullptr;
    // The mode last asked of SDL, so Poll calls it only on a change and the destructor knows
    // whether to undo it.
    bool relativeApplied = false;
    // SDL counts subsystem starts, so only a successful start may be matched by a quit.
    bool subsystemUp = false;
    bool pump = true;

    Impl()
        : translator(
              [this](int index) -> SDL_JoystickID {
                  SDL_GameController* c = SDL_GameControllerOpen(index);
                  if (!c) {
                      LogWarning(std::string("input: a game controller would not open: ") + SDL_GetError());
                      return -1;
                  }
                  // Keyed by instance id, which stays with the controller, while device indices
                  // shift as others come and go.
                  SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
                  const char* name = SDL_GameControllerName(c);
                  // SDL may have no name for the device, and a std::string cannot be built from a
                  // null pointer.
                  LogInfo(std::string("input: game controller ") + (name ? name : "(unnamed)"));
                  open[id] = c;
                  return id;
              },
              [this](SDL_JoystickID id) {
                  auto it = open.find(id);
                  if (it == open.end()) return;
                  SDL_GameControllerClose(it->second);
                  open.erase(it);
              }) {}
};

SdlInput::SdlInput(Input& input) : impl_(std::make_unique<Impl>()) {
    impl_->input = &input;
    // Failure is logged, not fatal; the device then works without controllers.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) == 0) {
        impl_->subsystemUp = true;
    } else {
        LogWarning(std::string("input: no game controller support: ") + SDL_GetError());
    }
    // Controllers already plugged in announce themselves as added events on the first poll.
    if (SDL_Window* w = SDL_GetKeyboardFocus() ? SDL_GetKeyboardFocus() : SDL_GetMouseFocus()) {
        int width = 0, height = 0;
        SDL_GetWindowSize(w, &width, &height);
        if (width > 0 && height > 0) input.SetScreenSize({float(width), float(height)});
    }
}

SdlInput::~SdlInput() {
    // Handles are closed while the controller subsystem is still up. They are closed directly,
    // because the closer callback erases from this same map and would break the loop.
    for (auto& [id, c] : impl_->open) SDL_GameControllerClose(c);
    if (impl_->relativeApplied) SDL_SetRelativeMouseMode(SDL_FALSE);
    if (impl_->subsystemUp) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
}

void SdlInput::SetOtherEventHandler(std::function<void(const void*)> handler) {
    impl_->other = std::move(handler);
}

// Mouse capture is settled before the queue is read. Looking state comes from the argument, while
// events go to the Input given to the constructor, so both should be the same object.
void SdlInput::Poll(Input& input) {
    bool relative = input.mouseLooking();
    if (relative != impl_->relativeApplied) {
        SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE);
        impl_->relativeApplied = relative;
        // Given back for the UI, the pointer starts in the middle of the window (the wheel's
        // centre), not wherever looking around left it.
        if (!relative && input.pointerWanted())
            if (SDL_Window* w = SDL_GetMouseFocus()) {
                int width = 0, height = 0;
                SDL_GetWindowSize(w, &width, &height);
                // Done after relative mode is switched off, so the visible pointer is the one that
                // moves. A 1280 by 720 window puts it at (640, 360).
                SDL_WarpMouseInWindow(w, width / 2, height / 2);
            }
    }
    // Placed after the capture code, so that still runs each frame when the window layer reads the
    // queue.
    if (!impl_->pump) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(&e);
}

void SdlInput::HandleEvent(const void* sdlEvent) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
    // Input takes the event first. Focus, size and quit events update it and still return false,
    // so the other handler sees them as well.
    if (!impl_->translator.Translate(e, *impl_->input) && impl_->other) impl_->other(&e);
}

void SdlInput::SetPumpEvents(bool pump) { impl_->pump = pump; }

} // namespace nagar
