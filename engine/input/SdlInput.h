#pragma once
// The desktop's keyboard, mouse, touch screen and game controllers, through SDL. Only an app
// with a window adds it (headless runs have no SDL video):
//   input.AddDevice<SdlInput>(input);   // after SDL video is up and the window is open
// It pumps SDL's event queue at the start of every frame; events that are not input (window
// changes, for the window layer) are handed on to the handler set here. A quit request shows
// as Input::quitRequested().

#include "Input.h"

#include <functional>
#include <memory>

namespace nagar {

class SdlInput : public InputDevice {
public:
    explicit SdlInput(Input& input);
    ~SdlInput() override;
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    void Poll(Input& input) override;
    // Receives every SDL event that is not input, as `const SDL_Event*`.
    void SetOtherEventHandler(std::function<void(const void* sdlEvent)> handler);
    // When the window layer owns SDL's event queue, it hands each event (`const SDL_Event*`)
    // here and Poll stops pumping: one queue has one reader.
    void HandleEvent(const void* sdlEvent);
    void SetPumpEvents(bool pump);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace nagar
