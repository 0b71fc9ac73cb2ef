#pragma once
// The input layer: one set of virtual axes and buttons fed by the keyboard, the mouse, game
// controllers, touches, on-screen controls and scripts, read by the game by name.
//
// Frame and step edges: "down" asked in a frame tick means since the previous frame; asked in
// a physics step it means since the previous physics step (ButtonEdges). No press is lost or
// seen twice at any frame rate or time scale.
//
// Screen coordinates are window pixels with the origin at the bottom-left and +Y up, for the
// mouse and for touches alike.
//
// Devices (the SDL source, ScriptedInput) call the On* operations while the input polls at the
// start of the frame. The UI calls SetVirtualAxis / PressVirtualButton / ReleaseVirtualButton
// from its on-screen controls at any point of the frame; the game sees them from the next poll.

#include "Bindings.h"
#include "InputCodes.h"
#include "engine/base/Vec.h"
#include "engine/scene/FrameSystem.h"
#include "engine/scene/InputEdges.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace nagar {

class Runtime;
class Input;

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position;      // pixels, bottom-left origin
    Vec2 deltaPosition; // pixels moved since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

// A source of device events, polled at the start of every frame.
class InputDevice {
public:
    virtual ~InputDevice() = default;
    virtual void Poll(Input& input) = 0;
};

class Input : public FrameSystem {
public:
    // `runtime` gives the clock (frame time, physics step or frame tick); without one the
    // input reads frame edges and is polled by hand with Poll(realDelta). `bindings` names the
    // axes and buttons; the program brings its own.
    Input(Runtime* runtime, BindingTable bindings);
    ~Input() override;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Polls before every other service in the frame, so the UI and physics see this frame's input.
    static constexpr int kOrder = -1000;
    int Order() const override { return kOrder; }
    void BeginFrame() override;
    void BeginPhysicsStep() override;
    // One poll with the given real frame time (BeginFrame does this with the scene's clock).
    void Poll(float realDelta);

    // Bindings. Replacing them keeps held devices held.
    const BindingTable& bindings() const { return bindings_; }
    void SetBindings(BindingTable bindings);

    // Bounds on what any source can feed the game. Pointer and touch positions and a frame's
    // pointer motion stay within ±kMaxPixels, a frame's wheel within ±kMaxNotches, and a pointer
    // or wheel axis reads within ±kMaxMotionAxis; values that are not numbers are dropped.
    static constexpr float kMaxPixels = 1e6f;
    static constexpr float kMaxNotches = 1e4f;
    static constexpr float kMaxMotionAxis = 1e4f;

    // Virtual axes and buttons by name. An unknown name reads 0 / false, with one log line.
    float GetAxis(std::string_view name) const;
    // Digital sources read -1, 0 or 1 without easing; sticks after the dead zone.
    float GetAxisRaw(std::string_view name) const;
    bool GetButton(std::string_view name) const;
    bool GetButtonDown(std::string_view name) const;
    bool GetButtonUp(std::string_view name) const;

    // Raw keys.
    bool GetKey(Key key) const;
    bool GetKeyDown(Key key) const;
    bool GetKeyUp(Key key) const;
    // By name ("page up", "e"); an unknown name reads false, with one log line.
    bool GetKey(std::string_view name) const;
    bool GetKeyDown(std::string_view name) const;
    bool GetKeyUp(std::string_view name) const;

    // Mouse (on a touch screen the first finger acts as button 0 and moves the position).
    bool GetMouseButton(int button) const;
    bool GetMouseButtonDown(int button) const;
    bool GetMouseButtonUp(int button) const;
    Vec2 mousePosition() const { return mousePosition_; }
    Vec2 mouseDelta() const { return frameMouseDelta_; }   // pixels this frame, +Y up
    float mouseScrollDelta() const { return frameWheel_; } // notches this frame
    // Mouse look: the pointer is hidden and held in the window; deltas keep coming.
    void SetRelativeMouseMode(bool on) { relativeMouseMode_ = on; }
    bool relativeMouseMode() const { return relativeMouseMode_; }
    // While the game wants the pointer (the weapon wheel open), it shows and moves freely even in
    // mouse-look mode, so the player can point at the UI, and mouse motion looks nowhere; look
    // mode comes back when it is no longer wanted.
    void SetPointerWanted(bool on) { pointerWanted_ = on; }
    bool pointerWanted() const { return pointerWanted_; }
    // The pointer is hidden and held: mouse-look mode, not on a touch screen, not wanted.
    bool mouseLooking() const { return relativeMouseMode_ && !touchMode_ && !pointerWanted_; }

    // Touches as of this frame's poll, in the order the fingers went down.
    int touchCount() const { return int(touches_.size()); }
    // Out of range reads an empty Canceled touch (with one log line) rather than crashing.
    const Touch& GetTouch(int index) const;
    const std::vector<Touch>& touches() const { return touches_; }
    // Desktop as a phone (`--touch`): the SDL source turns the mouse into finger 0.
    void SetTouchMode(bool on) { touchMode_ = on; }
    bool touchMode() const { return touchMode_; }
    // Whether a finger has come down since the input started (in touch mode the mouse counts).
    bool touchSeen() const { return touchSeen_; }
    // For a scripted tap that must find its target before its finger comes down: counts as that
    // finger having come, so touch controls show as they would under a real one.
    void MarkTouchSeen() { touchSeen_ = true; }

    Vec2 screenSize() const { return screenSize_; }
    // Sizes that are not a positive number of pixels up to kMaxPixels are ignored.
    void SetScreenSize(Vec2 size);

    // Whether the pointer (or a finger) is over an element of the UI that takes input. The UI
    // sets the flags after its hit test, or installs a hit test that the input asks directly.
    void SetPointerOverUi(bool over) { pointerOverUi_ = over; }
    void SetTouchOverUi(int fingerId, bool over);
    void SetUiHitTest(std::function<bool(Vec2 position)> hitTest) { uiHitTest_ = std::move(hitTest); }
    bool IsPointerOverUi() const;
    bool IsPointerOverUi(int fingerId) const;

    // On-screen controls. A virtual axis value holds (clamped to -1..1, or to ±kMaxMotionAxis on
    // a pointer or wheel axis) until set again; the joystick sets 0 when let go. Presses count, so two
    // on-screen buttons that feed one name release it only when both are up.
    void SetVirtualAxis(std::string_view name, float value);
    float virtualAxis(std::string_view name) const;
    void PressVirtualButton(std::string_view name);
    void ReleaseVirtualButton(std::string_view name);
    // Down now, up at the next poll (a tap: both edges are seen, the button never reads held
    // at a frame boundary unless pressed again).
    void TapVirtualButton(std::string_view name);

    // Device events.
    void OnKey(Key key, bool down);
    void OnMouseButton(int button, bool down);
    // Absolute position (pixels, bottom-left origin) and the motion that led there (+Y up).
    void OnMouseMotion(Vec2 position, Vec2 delta);
    void OnMouseWheel(float notches);
    void OnPadButton(int pad, PadButton button, bool down);
    // Sticks -1..1 (+Y down), triggers 0..1.
    void OnPadAxis(int pad, PadAxis axis, float value);
    void OnPadRemoved(int pad);
    // phase Began, Moved, Ended or Canceled.
    void OnTouch(int fingerId, Vec2 position, TouchPhase phase);
    void OnFocusLost(); // everything held is let go
    void RequestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    template <class T, class... Args> T& AddDevice(Args&&... args) {
        auto device = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *device;
        devices_.push_back(std::move(device));
        return ref;
    }
    void RemoveDevice(const InputDevice& device);

    // Seconds of scaled game time at this frame (0 without a runtime); scripts run on it.
    double frameTime() const;

private:
    struct AxisState {
        float smoothed = 0.0f; // eased digital value
        float digitalRaw = 0.0f;
        float analog = 0.0f; // strongest stick or trigger, after the dead zone
        float motion = 0.0f; // pointer and wheel this frame
        float virtualValue = 0.0f;
        bool hasMotion = false; // pointer or wheel sources: the value is not clamped to -1..1
    };
    struct ButtonState {
        ButtonEdges edges;
        int virtualHolds = 0;
    };
    struct PadState {
        bool connected = false;
        std::array<bool, size_t(PadButton::Count)> buttons{};
        std::array<float, size_t(PadAxis::Count)> axes{};
    };
    struct TouchTrack {
        Touch touch;
        Vec2 polledPosition;
        bool began = false, moved = false, ended = false, canceled = false;
        bool reportedEnd = false;
        bool overUi = false;
        bool overUiSet = false;
    };

    bool InPhysicsStep() const;
    int AxisIndex(std::string_view name) const;
    int ButtonIndex(std::string_view name) const;
    std::optional<Key> KeyByName(std::string_view name) const;
    void Rebuild();
    bool SourceHeld(const InputSource& s) const;
    float AnalogValue(const InputSource& s, float deadZone) const;
    void RefreshButtons();
    bool UiAt(Vec2 position) const;
    TouchTrack* LiveTrack(int fingerId);
    const TouchTrack* FindTrack(int fingerId) const;
    void MouseButtonChanged(int button, bool down);
    void UpdateAxes(float realDelta);
    void UpdateTouches();

    Runtime* runtime_;
    BindingTable bindings_;
    std::map<std::string, int, std::less<>> axisIndex_, buttonIndex_;
    std::vector<AxisState> axes_;
    std::vector<ButtonState> buttons_;
    mutable std::set<std::string, std::less<>> warned_;

    std::array<bool, size_t(Key::Count)> keyDown_{};
    std::array<ButtonEdges, size_t(Key::Count)> keys_;
    std::array<bool, kMouseButtonCount> mouseDown_{};
    std::array<bool, kMouseButtonCount> mouseOnUi_{}; // pressed over the UI: feeds no virtual button
    // The primary finger stands in for mouse button 0 (for the UI and for mouse queries), but it
    // feeds no named button: a thumb on the screen steers and looks, it does not click "Fire".
    bool mouseFromTouch_ = false;
    std::array<ButtonEdges, kMouseButtonCount> mouse_;
    std::vector<PadState> pads_;

    Vec2 mousePosition_;
    Vec2 mouseDeltaSincePoll_, frameMouseDelta_;
    float wheelSincePoll_ = 0.0f, frameWheel_ = 0.0f;
    bool relativeMouseMode_ = false;
    bool pointerWanted_ = false;
    bool touchMode_ = false;
    bool touchSeen_ = false;
    bool pointerOverUi_ = false;
    std::function<bool(Vec2)> uiHitTest_;
    Vec2 screenSize_{1920.0f, 1080.0f};
    bool quitRequested_ = false;

    std::vector<TouchTrack> tracks_;
    std::vector<Touch> touches_;
    int primaryFinger_ = -1; // the finger that acts as mouse button 0
    struct Tap {
        std::string name;
        bool latched = false; // seen by a poll: released at the next one
    };
    std::vector<Tap> taps_;

    std::vector<std::unique_ptr<InputDevice>> devices_;
};

} // namespace nagar
