#pragma once
// Plugs the input layer into the UI, for the whole program:
//   - the input's touches (or, with none, the mouse's left button) become the UI's pointers;
//     finger n is pointer n + 1, the mouse is pointer 0; y is flipped (the input counts pixels
//     up from the bottom-left, the UI down from the top-left);
//   - on-screen joysticks and buttons feed the input's virtual axes and buttons;
//   - the input asks the active scene's UI whether a position is over an element that takes
//     pointers, so a tap on a HUD button does not also fire or turn the camera;
//   - the UI's screen size follows the input's.
// The app calls ConnectUiToInput once after adding the Input service.

#include "UiPlatform.h"
#include "engine/base/Vec.h"

namespace nagar {
class Input;
class Runtime;
} // namespace nagar

namespace nagar::ui {

class UiInputBridge : public PointerSource {
public:
    UiInputBridge(Runtime& runtime, Input& input);
    ~UiInputBridge() override;
    UiInputBridge(const UiInputBridge&) = delete;
    UiInputBridge& operator=(const UiInputBridge&) = delete;

    void TakePointerSamples(std::vector<PointerSample>& out) override;

    static constexpr int kFirstTouchPointer = 1;

private:
    Runtime* runtime_;
    Input* input_;
    Vec2 lastMouse_{-1, -1};
    bool mouseHeld_ = false;
};

// Adds the bridge (and a UiPlatform, if there is none) to the Runtime; once only.
UiInputBridge& ConnectUiToInput(Runtime& runtime, Input& input);

} // namespace nagar::ui
