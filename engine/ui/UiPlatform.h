#pragma once
// Where the UI meets the platform. The app adds a UiPlatform to the Runtime (it survives scene
// loads), keeps the screen size current and plugs the input layer's pointers in; without one,
// every scene's UI uses a 1920×1080 screen and only pointer events queued on its UiSystem.

#include "engine/base/Vec.h"

#include <vector>

namespace nagar::ui {

enum class PointerPhase { Down, Move, Up, Cancel };

// One change of one pointer (the mouse is pointer 0; touches use their finger ids).
// Positions are window pixels, origin top left, y down.
struct PointerSample {
    int pointerId = 0;
    Vec2 position;
    PointerPhase phase = PointerPhase::Move;
};

// Implemented by the input layer (or a test): hands over the pointer changes since the last
// call, in the order they happened. Called once a frame, at the start of the frame.
class PointerSource {
public:
    virtual ~PointerSource() = default;
    virtual void TakePointerSamples(std::vector<PointerSample>& out) = 0;
};

struct UiPlatform {
    Vec2 screenSize{1920, 1080};
    PointerSource* pointers = nullptr; // not owned; must outlive its use or be reset to null
};

} // namespace nagar::ui
