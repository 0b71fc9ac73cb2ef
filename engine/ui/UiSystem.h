#pragma once
// The scene's UI service. Each frame, at the start (after the input poll), it lays out every
// canvas, then delivers the pointer changes of the frame (from the platform's PointerSource
// and from Queue*) as down, drag, up and click events; at render time it lays out again and
// fills the draw list with screen-space quads. Everything runs without a GPU.
//
// Hit tests walk the graphics from the top-most down: later canvases (by sortingOrder) over
// earlier ones, and within a canvas later siblings over earlier ones and children over their
// parent. A graphic is hit when it is a raycast target, active, enabled and under no canvas
// group that stops blocking; alpha does not matter, so an invisible panel that blocks still
// catches the pointer.

#include "Canvas.h"
#include "Selectable.h"
#include "UiPlatform.h"
#include "engine/base/DrawList2D.h"
#include "engine/scene/FrameSystem.h"
#include "engine/scene/Ref.h"

#include <functional>
#include <map>
#include <vector>

namespace nagar {
class Scene;
class SceneObject;
} // namespace nagar

namespace nagar::ui {

class Graphic;
class FontLibrary;

class UiSystem : public FrameSystem {
public:
    explicit UiSystem(Scene& scene);
    ~UiSystem() override;

    // After the input layer's poll, so its pointer changes of this frame are already there.
    int Order() const override { return 100; }
    void BeginFrame() override;
    void Render(float interpolation) override;

    // The screen: the Runtime's UiPlatform when there is one, else the size set here
    // (1920×1080 until set).
    Vec2 screenSize() const;
    void SetScreenSize(Vec2 size) { screenSize_ = size; }

    // Pointer changes delivered at the start of the next frame, after the platform's.
    void QueuePointer(PointerSample sample) { queued_.push_back(sample); }
    void QueueTap(Vec2 position, int pointerId = 0);

    // Lays out every canvas now (the frame does it on its own; tools and tests may call it).
    void UpdateLayout();
    // The top-most raycast target under a screen point, or nullptr.
    Graphic* RaycastTop(Vec2 screen) const;
    // Whether a pointer (last known position, down or not) or a point is over a UI element
    // that catches pointers; the input layer uses it so taps on buttons do not also act in the
    // world.
    bool IsPointerOverUi(int pointerId) const;
    bool IsPointOverUi(Vec2 screen) const { return RaycastTop(screen) != nullptr; }

    // Whether subtrees marked TouchControl take part, asked at every layout; no rule: they do.
    void SetTouchControlsRule(std::function<bool()> shown) { touchControlsRule_ = std::move(shown); }
    bool touchControlsShown() const { return !touchControlsRule_ || touchControlsRule_(); }

    // The scene's selected control (highlighted from code or by a gamepad).
    Selectable* selected() const { return selected_.Get(); }
    void SetSelected(Selectable* s) { selected_ = Ref<Selectable>(s); }

    // Screen-space quads of the last Render, in drawing order.
    const DrawList2D& drawList() const { return drawList_; }
    // Fills the draw list now from the current layout.
    void BuildDrawList();

private:
    struct Node;
    struct Press {
        Ref<SceneObject> downTarget;  // took the down (gets up and drag)
        Ref<SceneObject> clickTarget; // click handler under the down
        Ref<SceneObject> dragTarget;
        Vec2 pressPosition, lastPosition;
    };

    void Deliver(const PointerSample& s);
    void Visit(SceneObject& object, const Node& parent);
    FontLibrary& Fonts();

    Scene* scene_;
    Vec2 screenSize_{1920, 1080};
    std::vector<PointerSample> queued_;
    std::vector<PointerSample> scratch_;
    std::map<int, Press> presses_;
    std::map<int, Vec2> lastPositions_;
    std::vector<Ref<Graphic>> raycastOrder_; // bottom to top, from the last layout
    std::vector<Ref<Graphic>> drawOrder_;
    Ref<Selectable> selected_;
    DrawList2D drawList_;
    std::function<bool()> touchControlsRule_;
    bool touchControlsShown_ = true; // the rule's answer at the last layout
};

} // namespace nagar::ui
