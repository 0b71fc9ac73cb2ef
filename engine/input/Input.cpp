// The input poll, in order: release last frame's taps, let the devices deliver their events
// (each event updates the held state and the press/release counters at once, so a tap inside
// one poll is still seen), latch the frame edges, then the pointer motion, touch phases and
// axis values of the frame.
//
// Axis easing runs on real frame time, not scaled time: keys and sticks must feel the same in
// slow motion (the weapon wheel runs at a tenth of the speed), and a 1 s key hold reaches full
// deflection after a third of a second at any frame rate.

#include "Input.h"

#include "engine/base/Log.h"
#include "engine/base/MathUtil.h"
#include "engine/scene/Runtime.h"

#include <algorithm>
#include <cmath>

namespace nagar {
namespace {

// Caps how far a pad number from a device can make pads_ grow; OnPadButton and OnPadAxis drop
// numbers from 16 up.
constexpr int kMaxPads = 16;
// Pads that top out just short of full deflection still read exactly 1.
constexpr float kFullDeflection = 0.98f;

// Picks by magnitude and keeps the sign: 0.4 against -0.7 gives -0.7. On a tie the first argument
// wins, so callers can start from 0.
float Strongest(float a, float b) { return std::fabs(b) > std::fabs(a) ? b : a; }

// Within ±limit; not a number reads 0.
float Bounded(float v, float limit) { return std::isfinite(v) ? std::clamp(v, -limit, limit) : 0.0f; }
// The components are bounded one by one, so a NaN in x becomes 0 and leaves y as it was.
Vec2 Bounded(Vec2 v, float limit) { return {Bounded(v.x, limit), Bounded(v.y, limit)}; }
bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

bool IsTrigger(PadAxis a) { return a == PadAxis::LeftTrigger || a == PadAxis::RightTrigger; }

float ThroughDeadZone(float v, float deadZone) {
    float mag = std::fabs(v);
    if (mag < deadZone || mag == 0.0f) return 0.0f;
    float out = deadZone < 1.0f ? (mag - deadZone) / (1.0f - deadZone) : 1.0f;
    if (out >= kFullDeflection) out = 1.0f;
    return v < 0 ? -out : out;
}

} // namespace

// The runtime may be null: easing then gets a zero delta, frameTime() reads 0 and queries answer
// as outside a physics step.
Input::Input(Runtime* runtime, BindingTable bindings) : runtime_(runtime), bindings_(std::move(bindings)) {
    Rebuild();
}

Input::~Input() = default;

// axes_ and buttons_ run parallel to the binding lists, and the index maps lead from a name to
// that shared position. A new table may reorder the entries, so old state is saved by name before
// the maps are cleared and put back by name afterwards. An entry whose name is new starts from a
// default state.
void Input::Rebuild() {
    // Keep what on-screen controls and scripts hold, and the edges, across a rebind.
    std::map<std::string, AxisState, std::less<>> oldAxes;
    std::map<std::string, ButtonState, std::less<>> oldButtons;
    for (const auto& [name, i] : axisIndex_) oldAxes[name] = axes_[size_t(i)];
    for (const auto& [name, i] : buttonIndex_) oldButtons[name] = buttons_[size_t(i)];

    axisIndex_.clear();
    buttonIndex_.clear();
    axes_.assign(bindings_.axes.size(), AxisState{});
    buttons_.assign(bindings_.buttons.size(), ButtonState{});
    for (size_t i = 0; i < bindings_.axes.size(); ++i) {
        const AxisBinding& a = bindings_.axes[i];
        // emplace keeps the first entry of a repeated name, so lookups reach that one. The later
        // entry still takes its slot in axes_, which keeps the positions in step with the
        // bindings.
        if (!axisIndex_.emplace(a.name, int(i)).second)
            LogWarning("input: axis '" + a.name + "' bound twice");
        if (auto it = oldAxes.find(a.name); it != oldAxes.end()) axes_[i] = it->second;
        // Worked out after the old state is copied in, because that copy brings the old hasMotion
        // along and the new sources may differ.
        axes_[i].hasMotion = std::any_of(a.analog.begin(), a.analog.end(), [](const InputSource& s) {
            return s.kind == SourceKind::MouseX || s.kind == SourceKind::MouseY ||
                   s.kind == SourceKind::MouseWheel;
        });
    }
    for (size_t i = 0; i < bindings_.buttons.size(); ++i) {
        const ButtonBinding& b = bindings_.buttons[i];
        if (!buttonIndex_.emplace(b.name, int(i)).second)
            LogWarning("input: button '" + b.name + "' bound twice");
        if (auto it = oldButtons.find(b.name); it != oldButtons.end()) buttons_[i] = it->second;
    }
    // The new table is checked against what is held right now: a button that gained a held key
    // goes down at once, and one that lost its held source is let go.
    RefreshButtons();
}

void Input::SetBindings(BindingTable bindings) {
    bindings_ = std::move(bindings);
    Rebuild();
}

// ---- The poll ----

void Input::BeginFrame() {
    float real = 0.0f;
    // Without an active scene the delta stays 0: events, edges and sticks are still polled, but
    // eased axes stand still.
    if (runtime_ && runtime_->activeScene()) real = runtime_->activeScene()->time().unscaledDelta;
    Poll(real);
}

// A tap lives through exactly one latch. Made between polls 1 and 2, it is latched in poll 2, seen
// as held during that frame, and released at the start of poll 3. Releasing before the edges are
// latched lets the release show up in that same frame.
void Input::Poll(float realDelta) {
    for (const Tap& t : taps_)
        if (t.latched) ReleaseVirtualButton(t.name);
    std::erase_if(taps_, [](const Tap& t) { return t.latched; });

    // Devices get this object and report through the On... calls. Going by index keeps the loop
    // valid if the list is reallocated while a device runs.
    for (size_t i = 0; i < devices_.size(); ++i) devices_[i]->Poll(*this);

    for (ButtonEdges& e : keys_) e.BeginFrame();
    for (ButtonEdges& e : mouse_) e.BeginFrame();
    for (ButtonState& b : buttons_) b.edges.BeginFrame();
    for (Tap& t : taps_) t.latched = true;

    // Motion and wheel add up between polls and are moved into a per-frame copy, so readers see
    // one steady amount all frame, and events that arrive later count toward the next one.
    frameMouseDelta_ = mouseDeltaSincePoll_;
    mouseDeltaSincePoll_ = {};
    frameWheel_ = wheelSincePoll_;
    wheelSincePoll_ = 0.0f;

    UpdateTouches();
    // A negative or non-finite delta becomes 0; otherwise MoveTowards would push the eased value
    // away from its target or turn it into NaN.
    UpdateAxes(std::isfinite(realDelta) ? std::max(realDelta, 0.0f) : 0.0f);
}

// Only the press and release edges are renewed per physics step. Axis values, pointer motion and
// touches stay as the last Poll left them.
void Input::BeginPhysicsStep() {
    for (ButtonEdges& e : keys_) e.BeginPhysicsStep();
    for (ButtonEdges& e : mouse_) e.BeginPhysicsStep();
    for (ButtonState& b : buttons_) b.edges.BeginPhysicsStep();
}

void Input::UpdateAxes(float realDelta) {
    for (size_t i = 0; i < axes_.size(); ++i) {
        const AxisBinding& a = bindings_.axes[i];
        AxisState& st = axes_[i];
        bool pos =
            std::any_of(a.positive.begin(), a.positive.end(), [&](const auto& s) { return SourceHeld(s); });
        bool neg =
            std::any_of(a.negative.begin(), a.negative.end(), [&](const auto& s) { return SourceHeld(s); });
        // Both directions held cancel to 0, which then eases back by gravity as if nothing were
        // pressed.
        st.digitalRaw = float(pos) - float(neg);
        if (!a.smooth) {
            st.smoothed = st.digitalRaw;
        } else if (st.digitalRaw != 0.0f) {
            // With snap, sensitivity 3 and a 0.02 s frame, pressing negative at 0.6 drops to 0 and
            // then moves to -0.06. Without snap the same frame gives 0.54.
            if (a.snap && st.smoothed * st.digitalRaw < 0.0f) st.smoothed = 0.0f;
            st.smoothed = MoveTowards(st.smoothed, st.digitalRaw, a.sensitivity * realDelta);
        } else {
            st.smoothed = MoveTowards(st.smoothed, 0.0f, a.gravity * realDelta);
        }
        st.analog = 0.0f;
        st.motion = 0.0f;
        // Stick readings compete, so two sticks on one axis don't add up past full deflection.
        // Motion amounts are summed, as they are distances covered this frame.
        for (const InputSource& s : a.analog) {
            float v = AnalogValue(s, a.deadZone);
            if (s.kind == SourceKind::PadAxis)
                st.analog = Strongest(st.analog, v);
            else
                st.motion += v;
        }
    }
}

void Input::UpdateTouches() {
    // A finger stays listed for the frame that reports its end and is removed here one poll later.
    std::erase_if(tracks_, [](const TouchTrack& t) { return t.reportedEnd; });
    touches_.clear();
    for (TouchTrack& t : tracks_) {
        Touch& touch = t.touch;
        if (t.began) {
            // A finger that went down and up inside one poll reads Began now and Ended next frame.
            touch.phase = TouchPhase::Began;
            touch.deltaPosition = {};
            t.began = false;
        } else if (t.ended || t.canceled) {
            touch.phase = t.canceled ? TouchPhase::Canceled : TouchPhase::Ended;
            // Measured from the position at the last poll, so several moves inside one frame come
            // out as their total.
            touch.deltaPosition = touch.position - t.polledPosition;
            t.reportedEnd = true;
        } else {
            touch.deltaPosition = touch.position - t.polledPosition;
            touch.phase = touch.deltaPosition == Vec2{} ? TouchPhase::Stationary : TouchPhase::Moved;
        }
        t.moved = false;
        t.polledPosition = touch.position;
        touches_.push_back(touch);
    }
}

// ---- Sources ----

bool Input::SourceHeld(const InputSource& s) const {
    switch (s.kind) {
    case SourceKind::Key:
        return s.code > 0 && s.code < int(Key::Count) && keyDown_[size_t(s.code)];
    case SourceKind::MouseButton:
        // Two presses don't feed bindings: one that began on the UI, and the left button imitated
        // by the first finger. GetMouseButton still reports both, since it reads mouse_ instead.
        return s.code >= 0 && s.code < kMouseButtonCount && mouseDown_[size_t(s.code)] &&
               !mouseOnUi_[size_t(s.code)] && !(s.code == 0 && mouseFromTouch_);
    case SourceKind::PadButton:
        if (s.code < 0 || s.code >= int(PadButton::Count)) return false;
        return std::any_of(pads_.begin(), pads_.end(),
                           [&](const PadState& p) { return p.connected && p.buttons[size_t(s.code)]; });
    case SourceKind::PadAxis:
        // As a button, a pad axis counts as held past half deflection in either direction; exactly
        // 0.5 still reads as released.
        return std::fabs(AnalogValue(s, 0.5f)) > 0.0f;
    default:
        return false;
    }
}

float Input::AnalogValue(const InputSource& s, float deadZone) const {
    switch (s.kind) {
    case SourceKind::PadAxis: {
        if (s.code < 0 || s.code >= int(PadAxis::Count)) return 0.0f;
        float strongest = 0.0f;
        // With several pads connected, the one pushed furthest wins before the dead zone is
        // applied.
        for (const PadState& p : pads_)
            if (p.connected) strongest = Strongest(strongest, p.axes[size_t(s.code)]);
        return ThroughDeadZone(strongest, deadZone) * s.scale;
    }
    case SourceKind::MouseX:
        // While the pointer is wanted on screen, moving it must not turn an axis as well. The
        // wheel below keeps working.
        return pointerWanted_ ? 0.0f : frameMouseDelta_.x * s.scale;
    case SourceKind::MouseY:
        return pointerWanted_ ? 0.0f : frameMouseDelta_.y * s.scale;
    case SourceKind::MouseWheel:
        return frameWheel_ * s.scale;
    // Keys and buttons listed as analog give their scale while held. The two functions call each
    // other but can't loop: pad axes are settled above, and SourceHeld settles keys and buttons
    // itself.
    default:
        return SourceHeld(s) ? s.scale : 0.0f;
    }
}

// Recomputes all virtual buttons from their sources after an event. Since a button is held while
// any source or virtual hold remains, releasing one of two bound keys does not release it. Press
// and Release are repeated here for buttons whose state has not changed, so ButtonEdges must count
// only real changes.
void Input::RefreshButtons() {
    for (size_t i = 0; i < buttons_.size(); ++i) {
        ButtonState& st = buttons_[i];
        const auto& sources = bindings_.buttons[i].sources;
        bool held = st.virtualHolds > 0 ||
                    std::any_of(sources.begin(), sources.end(), [&](const auto& s) { return SourceHeld(s); });
        if (held)
            st.edges.Press();
        else
            st.edges.Release();
    }
}

// ---- Device events ----

void Input::OnKey(Key key, bool down) {
    // The cast turns a negative code into a huge one, so the single upper check covers both ends.
    size_t k = size_t(key);
    if (key == Key::None || k >= keyDown_.size()) return;
    keyDown_[k] = down;
    if (down)
        keys_[k].Press();
    else
        keys_[k].Release();
    RefreshButtons();
}

// An installed hit test decides alone; the pointerOverUi_ flag is the fallback without one.
// IsPointerOverUi() differs in accepting either.
bool Input::UiAt(Vec2 position) const { return uiHitTest_ ? uiHitTest_(position) : pointerOverUi_; }

void Input::MouseButtonChanged(int button, bool down) {
    if (button < 0 || button >= kMouseButtonCount) return;
    size_t b = size_t(button);
    // Repeated reports of the same state stop here, so the UI ownership chosen at the press is not
    // decided again during a drag.
    if (down == mouseDown_[b]) return;
    mouseDown_[b] = down;
    if (down) {
        // A press that lands on the UI belongs to the UI until it is let go: clicking a HUD
        // button does not also fire.
        mouseOnUi_[b] = UiAt(mousePosition_);
        mouse_[b].Press();
    } else {
        mouseOnUi_[b] = false;
        mouse_[b].Release();
    }
    RefreshButtons();
}

void Input::OnMouseButton(int button, bool down) { MouseButtonChanged(button, down); }

void Input::OnMouseMotion(Vec2 position, Vec2 delta) {
    // Position and delta are checked apart: a bad delta does not cost a good position, and a
    // refused position leaves the last good one.
    if (Finite(position)) mousePosition_ = Bounded(position, kMaxPixels);
    if (Finite(delta))
        mouseDeltaSincePoll_ = Bounded(mouseDeltaSincePoll_ + Bounded(delta, kMaxPixels), kMaxPixels);
}

void Input::OnMouseWheel(float notches) {
    if (std::isfinite(notches))
        wheelSincePoll_ = Bounded(wheelSincePoll_ + Bounded(notches, kMaxNotches), kMaxNotches);
}

void Input::SetScreenSize(Vec2 size) {
    // A size is taken whole or not at all, so a zero size leaves the previous one in place.
    if (Finite(size) && size.x > 0 && size.y > 0 && size.x <= kMaxPixels && size.y <= kMaxPixels)
        screenSize_ = size;
}

void Input::OnPadButton(int pad, PadButton button, bool down) {
    if (pad < 0 || pad >= kMaxPads || size_t(button) >= size_t(PadButton::Count)) return;
    // Slots are made on demand: a first event from pad 2 grows the list to three. The event itself
    // marks the pad as connected.
    if (size_t(pad) >= pads_.size()) pads_.resize(size_t(pad) + 1);
    pads_[size_t(pad)].connected = true;
    pads_[size_t(pad)].buttons[size_t(button)] = down;
    RefreshButtons();
}

void Input::OnPadAxis(int pad, PadAxis axis, float value) {
    if (pad < 0 || pad >= kMaxPads || size_t(axis) >= size_t(PadAxis::Count)) return;
    if (size_t(pad) >= pads_.size()) pads_.resize(size_t(pad) + 1);
    // A non-finite reading counts as centred, rather than leaving the axis stuck at its last
    // value.
    if (!std::isfinite(value)) value = 0.0f;
    pads_[size_t(pad)].connected = true;
    pads_[size_t(pad)].axes[size_t(axis)] =
        IsTrigger(axis) ? std::clamp(value, 0.0f, 1.0f) : std::clamp(value, -1.0f, 1.0f);
    RefreshButtons(); // a pad axis may be bound as a button
}

void Input::OnPadRemoved(int pad) {
    if (pad < 0 || size_t(pad) >= pads_.size()) return;
    // The slot is reset but not erased, because erasing it would shift the numbers of the pads
    // after it.
    pads_[size_t(pad)] = PadState{};
    RefreshButtons();
}

// A finger id can be reused before its earlier touch has been reported as ended, so two tracks may
// share an id; this finds the unfinished one. The pointer holds only until tracks_ next changes
// size.
Input::TouchTrack* Input::LiveTrack(int fingerId) {
    for (TouchTrack& t : tracks_)
        if (t.touch.fingerId == fingerId && !t.ended && !t.canceled) return &t;
    return nullptr;
}

const Input::TouchTrack* Input::FindTrack(int fingerId) const {
    for (const TouchTrack& t : tracks_)
        if (t.touch.fingerId == fingerId && !t.ended && !t.canceled) return &t;
    // Falls back to a finished track, so UI questions about a finger still get an answer in the
    // frame that reports its end.
    for (const TouchTrack& t : tracks_)
        if (t.touch.fingerId == fingerId) return &t;
    return nullptr;
}

void Input::OnTouch(int fingerId, Vec2 position, TouchPhase phase) {
    if (!Finite(position)) return;
    if (phase == TouchPhase::Began) touchSeen_ = true;
    position = Bounded(position, kMaxPixels);
    TouchTrack* live = LiveTrack(fingerId);
    // A second Began for a finger that is already down falls through and is treated as a move.
    if (phase == TouchPhase::Began && !live) {
        TouchTrack t;
        t.touch = {fingerId, position, {}, TouchPhase::Began};
        t.polledPosition = position;
        t.began = true;
        tracks_.push_back(t);
        if (primaryFinger_ < 0) {
            primaryFinger_ = fingerId;
            mousePosition_ = position;
            // Set before the press, because MouseButtonChanged refreshes the buttons at once and
            // SourceHeld must already know that this left button comes from a finger.
            mouseFromTouch_ = true;
            MouseButtonChanged(0, true);
        }
        return;
    }
    if (!live) return; // a move or lift of a finger we never saw go down
    live->touch.position = position;
    if (fingerId == primaryFinger_) mousePosition_ = position;
    if (phase == TouchPhase::Ended || phase == TouchPhase::Canceled) {
        (phase == TouchPhase::Canceled ? live->canceled : live->ended) = true;
        if (fingerId == primaryFinger_) {
            // The role is not handed to another finger still on the screen; the next one to go
            // down takes it.
            primaryFinger_ = -1;
            MouseButtonChanged(0, false);
            mouseFromTouch_ = false;
        }
    } else {
        live->moved = true;
    }
}

// Releases that happen while another window has the focus may never arrive, so whatever is down is
// let go here. Touches already lifted keep their Ended phase; the others read Canceled, and later
// moves of those fingers are ignored until they go down again.
void Input::OnFocusLost() {
    keyDown_.fill(false);
    for (ButtonEdges& e : keys_) e.Release();
    for (int b = 0; b < kMouseButtonCount; ++b) MouseButtonChanged(b, false);
    for (PadState& p : pads_) p.buttons.fill(false);
    for (TouchTrack& t : tracks_)
        if (!t.ended) t.canceled = true;
    primaryFinger_ = -1;
    mouseFromTouch_ = false;
    RefreshButtons();
}

void Input::RemoveDevice(const InputDevice& device) {
    std::erase_if(devices_, [&](const auto& d) { return d.get() == &device; });
}

// ---- Queries ----

bool Input::InPhysicsStep() const {
    return runtime_ && runtime_->activeScene() && runtime_->activeScene()->time().inPhysicsStep;
}

double Input::frameTime() const {
    return runtime_ && runtime_->activeScene() ? runtime_->activeScene()->time().frameTime : 0.0;
}

// Returns -1 for an unknown name and warns once per name, since a query may run in every frame.
// The "axis:" prefix keeps this warning apart from one for a button or key of the same name.
int Input::AxisIndex(std::string_view name) const {
    if (auto it = axisIndex_.find(name); it != axisIndex_.end()) return it->second;
    if (warned_.emplace("axis:" + std::string(name)).second)
        LogWarning("input: no axis named '" + std::string(name) + "'");
    return -1;
}

int Input::ButtonIndex(std::string_view name) const {
    if (auto it = buttonIndex_.find(name); it != buttonIndex_.end()) return it->second;
    if (warned_.emplace("button:" + std::string(name)).second)
        LogWarning("input: no button named '" + std::string(name) + "'");
    return -1;
}

std::optional<Key> Input::KeyByName(std::string_view name) const {
    std::optional<Key> key = KeyFromName(name);
    if (!key && warned_.emplace("key:" + std::string(name)).second)
        LogWarning("input: no key named '" + std::string(name) + "'");
    return key;
}

float Input::GetAxis(std::string_view name) const {
    int i = AxisIndex(name);
    if (i < 0) return 0.0f;
    const AxisState& st = axes_[size_t(i)];
    float v = Strongest(Strongest(st.smoothed, st.analog), st.virtualValue);
    // Pure stick and key axes stay within -1..1. An axis with pointer motion or the wheel gets the
    // wider limit, as its value is an amount per frame.
    return st.hasMotion ? Bounded(v + st.motion, kMaxMotionAxis) : Bounded(v, 1.0f);
}

float Input::GetAxisRaw(std::string_view name) const {
    int i = AxisIndex(name);
    if (i < 0) return 0.0f;
    const AxisState& st = axes_[size_t(i)];
    // Differs from GetAxis in taking the uneased digital value; sticks still pass through the dead
    // zone.
    float v = Strongest(Strongest(st.digitalRaw, st.analog), st.virtualValue);
    return st.hasMotion ? Bounded(v + st.motion, kMaxMotionAxis) : Bounded(v, 1.0f);
}

bool Input::GetButton(std::string_view name) const {
    int i = ButtonIndex(name);
    return i >= 0 && buttons_[size_t(i)].edges.Held();
}

bool Input::GetButtonDown(std::string_view name) const {
    int i = ButtonIndex(name);
    // A press has separate frame and physics-step edges, and the current phase picks which one to
    // read.
    return i >= 0 && buttons_[size_t(i)].edges.Down(InPhysicsStep());
}

bool Input::GetButtonUp(std::string_view name) const {
    int i = ButtonIndex(name);
    return i >= 0 && buttons_[size_t(i)].edges.Up(InPhysicsStep());
}

bool Input::GetKey(Key key) const { return size_t(key) < keys_.size() && keys_[size_t(key)].Held(); }
bool Input::GetKeyDown(Key key) const {
    return size_t(key) < keys_.size() && keys_[size_t(key)].Down(InPhysicsStep());
}
bool Input::GetKeyUp(Key key) const {
    return size_t(key) < keys_.size() && keys_[size_t(key)].Up(InPhysicsStep());
}
bool Input::GetKey(std::string_view name) const {
    auto k = KeyByName(name);
    return k && GetKey(*k);
}
bool Input::GetKeyDown(std::string_view name) const {
    auto k = KeyByName(name);
    return k && GetKeyDown(*k);
}
bool Input::GetKeyUp(std::string_view name) const {
    auto k = KeyByName(name);
    return k && GetKeyUp(*k);
}

bool Input::GetMouseButton(int button) const {
    return button >= 0 && button < kMouseButtonCount && mouse_[size_t(button)].Held();
}
bool Input::GetMouseButtonDown(int button) const {
    return button >= 0 && button < kMouseButtonCount && mouse_[size_t(button)].Down(InPhysicsStep());
}
bool Input::GetMouseButtonUp(int button) const {
    return button >= 0 && button < kMouseButtonCount && mouse_[size_t(button)].Up(InPhysicsStep());
}

const Touch& Input::GetTouch(int index) const {
    // Static because a reference is returned. Finger id -1 and the Canceled phase mark it as no
    // touch. References to real entries last until the next Poll rebuilds touches_.
    static const Touch kNone{-1, {}, {}, TouchPhase::Canceled};
    if (index < 0 || index >= int(touches_.size())) {
        if (warned_.emplace("touch index").second)
            LogWarning("input: GetTouch(" + std::to_string(index) + ") with " +
                       std::to_string(touches_.size()) + " touches");
        return kNone;
    }
    return touches_[size_t(index)];
}

void Input::SetTouchOverUi(int fingerId, bool over) {
    for (TouchTrack& t : tracks_)
        if (t.touch.fingerId == fingerId) {
            t.overUi = over;
            t.overUiSet = true;
        }
}

bool Input::IsPointerOverUi() const { return pointerOverUi_ || (uiHitTest_ && uiHitTest_(mousePosition_)); }

bool Input::IsPointerOverUi(int fingerId) const {
    const TouchTrack* t = FindTrack(fingerId);
    if (!t) return false;
    // An answer set through SetTouchOverUi, even false, takes precedence over the hit test.
    if (t->overUiSet) return t->overUi;
    return uiHitTest_ && uiHitTest_(t->touch.position);
}

// ---- On-screen controls ----

void Input::SetVirtualAxis(std::string_view name, float value) {
    int i = AxisIndex(name);
    if (i < 0) return;
    AxisState& st = axes_[size_t(i)];
    // The value stays until it is set again, so a control must send 0 when let go. A non-finite
    // value is stored as 0.
    st.virtualValue = Bounded(value, st.hasMotion ? kMaxMotionAxis : 1.0f);
}

float Input::virtualAxis(std::string_view name) const {
    int i = AxisIndex(name);
    return i < 0 ? 0.0f : axes_[size_t(i)].virtualValue;
}

void Input::PressVirtualButton(std::string_view name) {
    int i = ButtonIndex(name);
    if (i < 0) return;
    // Holds are counted, so two controls can press the same button and it stays down until both
    // have let go.
    ++buttons_[size_t(i)].virtualHolds;
    RefreshButtons();
}

void Input::ReleaseVirtualButton(std::string_view name) {
    int i = ButtonIndex(name);
    if (i < 0) return;
    int& holds = buttons_[size_t(i)].virtualHolds;
    // Stops at 0, so a surplus release can't cancel a later press.
    holds = std::max(0, holds - 1);
    RefreshButtons();
}

void Input::TapVirtualButton(std::string_view name) {
    // An unknown name queues no tap, so there is nothing to release later.
    if (ButtonIndex(name) < 0) return;
    PressVirtualButton(name);
    taps_.push_back({std::string(name), false});
}

} // namespace nagar
