/*
 * Links one Input with the UI through services of the Runtime. The constructor puts a raw pointer
 * and callbacks into them, and the destructor takes these out again. Pointer data is pulled:
 * TakePointerSamples turns the input's current state into samples. Axis and button values are
 * pushed as soon as a control changes them. Only the mouse needs memory between calls, since
 * touches carry their own phase.
 */
#include "InputBridge.h"

#include "OnScreenControls.h"
#include "UiSystem.h"
#include "engine/input/Input.h"
#include "engine/scene/Runtime.h"

namespace nagar::ui {

namespace {
UiPlatform& PlatformOf(Runtime& rt) {
    if (UiPlatform* p = rt.FindService<UiPlatform>()) return *p;
    return rt.AddService<UiPlatform>();
}
OnScreenControls& ControlsOf(Runtime& rt) {
    if (OnScreenControls* c = rt.FindService<OnScreenControls>()) return *c;
    return rt.AddService<OnScreenControls>();
}
} // namespace

// The callbacks capture the Input pointer, not the bridge, so they must not run after that Input
// is gone.
UiInputBridge::UiInputBridge(Runtime& runtime, Input& input) : runtime_(&runtime), input_(&input) {
    UiPlatform& platform = PlatformOf(runtime);
    platform.pointers = this;
    platform.screenSize = input.screenSize();
    OnScreenControls& controls = ControlsOf(runtime);
    controls.onAxis = [in = input_](std::string_view name, float v) { in->SetVirtualAxis(name, v); };
    controls.onButton = [in = input_](std::string_view name, bool down) {
        if (down)
            in->PressVirtualButton(name);
        else
            in->ReleaseVirtualButton(name);
    };
    input.SetUiHitTest([rt = runtime_, in = input_](Vec2 p) {
        Scene* scene = rt->activeScene();
        const UiSystem* ui = scene ? scene->FindService<UiSystem>() : nullptr;
        // Without an active scene or a UiSystem in it, no position counts as over the UI.
        return ui && ui->IsPointOverUi({p.x, in->screenSize().y - p.y});
    });
}

UiInputBridge::~UiInputBridge() {
    if (UiPlatform* p = runtime_->FindService<UiPlatform>(); p && p->pointers == this) p->pointers = nullptr;
    if (OnScreenControls* c = runtime_->FindService<OnScreenControls>()) {
        c->onAxis = nullptr;
        c->onButton = nullptr;
    }
    // input_ is used only while it is still the registered service; otherwise the pointer may be
    // stale.
    if (runtime_->FindService<Input>() == input_) input_->SetUiHitTest(nullptr);
}

void UiInputBridge::TakePointerSamples(std::vector<PointerSample>& out) {
    const Input& in = *input_;
    if (UiPlatform* p = runtime_->FindService<UiPlatform>()) p->screenSize = in.screenSize();
    const float height = in.screenSize().y;
    // With height 720, y 700 becomes 20.
    auto flip = [height](Vec2 p) { return Vec2{p.x, height - p.y}; };
    if (!in.touches().empty()) {
        // With fingers down the first one also drives the mouse: read only the touches.
        for (const Touch& t : in.touches()) {
            PointerSample s{t.fingerId + kFirstTouchPointer, flip(t.position), PointerPhase::Move};
            switch (t.phase) {
            case TouchPhase::Began:
                s.phase = PointerPhase::Down;
                break;
            case TouchPhase::Moved:
                s.phase = PointerPhase::Move;
                break;
            case TouchPhase::Stationary:
                // Skips the push_back below, so a resting finger yields no sample.
                continue;
            case TouchPhase::Ended:
                s.phase = PointerPhase::Up;
                break;
            case TouchPhase::Canceled:
                s.phase = PointerPhase::Cancel;
                break;
            }
            out.push_back(s);
        }
        // Keeps the mouse memory current, so the first frame without touches reports no Move from
        // an outdated position.
        mouseHeld_ = in.GetMouseButton(0);
        lastMouse_ = flip(in.mousePosition());
        return;
    }
    const Vec2 pos = flip(in.mousePosition());
    if (pos != lastMouse_) out.push_back({0, pos, PointerPhase::Move});
    lastMouse_ = pos;
    const bool down = in.GetMouseButtonDown(0), up = in.GetMouseButtonUp(0);
    // A click inside one frame shows both edges; which came first follows from the old state.
    if (mouseHeld_ && up) out.push_back({0, pos, PointerPhase::Up});
    // With both edges in one frame, a button held before gives Up, Down; one not held gives Down,
    // Up.
    if (down) out.push_back({0, pos, PointerPhase::Down});
    if (!mouseHeld_ && down && up) out.push_back({0, pos, PointerPhase::Up});
    mouseHeld_ = in.GetMouseButton(0);
}

UiInputBridge& ConnectUiToInput(Runtime& runtime, Input& input) {
    // Later calls return the first bridge and ignore their arguments.
    if (UiInputBridge* b = runtime.FindService<UiInputBridge>()) return *b;
    return runtime.AddService<UiInputBridge>(runtime, input);
}

} // namespace nagar::ui
