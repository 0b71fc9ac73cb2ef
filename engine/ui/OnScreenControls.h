#pragma once
// What the on-screen joystick and buttons write and the input layer reads as one more source
// of the virtual axes ("Horizontal", "Vertical") and buttons ("Jump", "F", ...). A program-wide
// service, so that it outlives scene loads like the input layer does. Press and release counts
// only grow, so a reader that compares them with its last look sees every tap, even a press and
// release within one frame.

#include "PointerEvents.h"
#include "Selectable.h"
#include "UiRect.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace nagar::ui {

class OnScreenControls {
public:
    struct ButtonState {
        bool held = false;
        int holds = 0; // two on-screen buttons may feed one name: held until both let go
        uint64_t presses = 0;
        uint64_t releases = 0;
    };

    // Told of every write, in order; each Press is matched by one Release.
    std::function<void(std::string_view axis, float value)> onAxis;
    std::function<void(std::string_view button, bool down)> onButton;

    void SetAxis(std::string_view name, float value);
    float GetAxis(std::string_view name) const;
    void Press(std::string_view name);
    void Release(std::string_view name);
    bool GetButton(std::string_view name) const;
    ButtonState Button(std::string_view name) const;

    const std::map<std::string, float, std::less<>>& axes() const { return axes_; }
    const std::map<std::string, ButtonState, std::less<>>& buttons() const { return buttons_; }

private:
    std::map<std::string, float, std::less<>> axes_;
    std::map<std::string, ButtonState, std::less<>> buttons_;
};

// The Runtime's OnScreenControls, added on first use.
OnScreenControls& OnScreenControlsOf(Scene& scene);

// A thumb stick on the screen: pressing inside its rectangle and dragging moves the handle up
// to movementRange reference units from the centre; the offset over the range (inside the unit
// circle, y up) goes to the two axes. Letting go recentres it.
class OnScreenJoystick : public Selectable, public IPointerDown, public IPointerUp, public IDrag {
public:
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
    Ref<UiRect> handle;           // moved with the thumb, if set
    float movementRange = 100.0f; // reference units

    Vec2 value() const { return value_; }

    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    void OnDisable() override;

private:
    void Follow(Vec2 screen);
    void Write(Vec2 v);
    Vec2 value_;
    int pointer_ = -1;
};

// A button on the screen that holds a named virtual button while a pointer holds it down.
class OnScreenButton : public Selectable, public IPointerDown, public IPointerUp {
public:
    std::string buttonName;

    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    void OnDisable() override; // a hidden button lets go, so the virtual button is not stuck

private:
    int pointer_ = -1;
};

} // namespace nagar::ui
