#pragma once
// Internal to the input layer (and its tests): SDL events turned into our device events.
// Nothing outside engine/input includes this header.

#include "Input.h"

#include <SDL.h>

#include <functional>
#include <map>

namespace nagar {

Key KeyFromScancode(SDL_Scancode code);

class SdlEventTranslator {
public:
    // Opens a newly attached controller by device index; returns its instance id, or -1.
    using PadOpener = std::function<SDL_JoystickID(int deviceIndex)>;
    using PadCloser = std::function<void(SDL_JoystickID id)>;
    explicit SdlEventTranslator(PadOpener open = nullptr, PadCloser close = nullptr)
        : open_(std::move(open)), close_(std::move(close)) {}

    // True when the event was input (or window state the input keeps); false hands it on.
    bool Translate(const SDL_Event& e, Input& input);

    // The finger that a mouse in touch mode becomes.
    static constexpr int kMouseFinger = 0;

private:
    Vec2 FromWindow(int x, int y, const Input& input) const;
    int PadSlot(SDL_JoystickID id);
    int FingerId(SDL_FingerID id, bool allocate);

    PadOpener open_;
    PadCloser close_;
    std::map<SDL_JoystickID, int> pads_;
    std::map<SDL_FingerID, int> fingers_;
    bool mouseFingerDown_ = false;
};

} // namespace nagar
