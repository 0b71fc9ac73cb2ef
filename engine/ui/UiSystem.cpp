// Layout: every node maps its own space (reference units, y up, origin at its pivot) to the
// screen as screen = local × scale + offset; a child's mapping is its parent's composed with
// its pivot position and local scale, so scaling a parent scales its subtree. Canvas groups
// fold down the same walk. Pointer events then use the rectangles and flags of that walk.

#include "UiSystem.h"

#include "CanvasGroup.h"
#include "FontLibrary.h"
#include "Image.h"
#include "PointerEvents.h"
#include "Text.h"
#include "TouchControl.h"
#include "UiRect.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"

#include <algorithm>
#include <cmath>

namespace nagar::ui {

// What a parent hands down to its children in the layout walk. Visit copies it, replaces or
// combines the fields for its own object and passes the copy on, so siblings do not affect each
// other.
struct UiSystem::Node {
    Rect rect;         // own space
    Vec2 scale{1, -1}; // own space → screen
    Vec2 offset{0, 0};
    float alpha = 1.0f;
    bool interactable = true;
    bool blocks = true;
};

namespace {

Vec2 Mul(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }

Rect ToScreen(const Rect& r, Vec2 scale, Vec2 offset) {
    float x0 = r.xMin * scale.x + offset.x, x1 = r.xMax * scale.x + offset.x;
    // Scale y is negative in the layout, so yMax lands above yMin on screen; the min and max below
    // put the corners back in order.
    float y0 = r.yMin * scale.y + offset.y, y1 = r.yMax * scale.y + offset.y;
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

bool HasCanvasAbove(const SceneObject& o) {
    for (const Transform* t = o.transform().parent(); t; t = t->parent())
        if (Canvas* c = t->gameObject().GetComponent<Canvas>(); c && c->isActiveAndEnabled()) return true;
    return false;
}

// The nearest object at or above `o` with an enabled component implementing I.
template <class I> SceneObject* FindHandler(SceneObject* o) {
    for (Transform* t = o ? &o->transform() : nullptr; t; t = t->parent())
        for (const auto& c : t->gameObject().components())
            if (c->IsAlive() && c->isActiveAndEnabled() && dynamic_cast<I*>(c.get())) return &t->gameObject();
    return nullptr;
}

// Calls every enabled handler of I on the object. Handlers may destroy things: Refs first.
template <class I, class F> void Send(SceneObject* o, F&& call) {
    if (!o || o->destroyed()) return;
    std::vector<Ref<Component>> targets;
    for (const auto& c : o->components())
        if (c->IsAlive() && dynamic_cast<I*>(c.get())) targets.emplace_back(c.get());
    // Each target is looked up again just before its call, since an earlier handler may have
    // destroyed or disabled it.
    for (Ref<Component>& r : targets)
        if (Component* c = r.Get(); c && c->isActiveAndEnabled()) call(*dynamic_cast<I*>(c));
}

} // namespace

UiSystem::UiSystem(Scene& scene) : scene_(&scene) {}
UiSystem::~UiSystem() = default;

Vec2 UiSystem::screenSize() const {
    Vec2 s = screenSize_;
    if (const UiPlatform* p = scene_->runtime().FindService<UiPlatform>()) s = p->screenSize;
    // A minimised window reports zero; keep the maths finite.
    return {std::isfinite(s.x) ? std::max(s.x, 1.0f) : 1.0f, std::isfinite(s.y) ? std::max(s.y, 1.0f) : 1.0f};
}

FontLibrary& UiSystem::Fonts() { return FontLibraryOf(scene_->runtime()); }

void UiSystem::QueueTap(Vec2 position, int pointerId) {
    // Down and up are queued together, but BeginFrame lays out again between them, so the click
    // lands only if the same click handler is still on top after the press.
    QueuePointer({pointerId, position, PointerPhase::Down});
    QueuePointer({pointerId, position, PointerPhase::Up});
}

// --- layout -------------------------------------------------------------------------------

void UiSystem::UpdateLayout() {
    touchControlsShown_ = touchControlsShown();
    raycastOrder_.clear();
    drawOrder_.clear();
    std::vector<Canvas*> roots;
    for (Canvas* c : scene_->FindObjectsOfType<Canvas>())
        if (c->isActiveAndEnabled() && !HasCanvasAbove(c->gameObject())) roots.push_back(c);
    // Roots visited later are drawn later and hit first. The stable sort keeps canvases of equal
    // sortingOrder in the order they were found.
    std::stable_sort(roots.begin(), roots.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });

    const Vec2 screen = screenSize();
    for (Canvas* canvas : roots) {
        const float s = canvas->ScaleFor(screen);
        canvas->scaleFactor_ = s;
        Node root;
        // Local y = 0 is the bottom of the screen. On a 3840×2160 screen with s = 2 the root is
        // 1920×1080 units, and local (0, 1080) maps to y = 1080 × −2 + 2160 = 0, the top.
        root.rect = {0, 0, screen.x / s, screen.y / s};
        root.scale = {s, -s};
        root.offset = {0, screen.y};
        // The canvas object itself covers the screen, with its own group and graphics.
        Visit(canvas->gameObject(), root);
    }
}

void UiSystem::Visit(SceneObject& object, const Node& parent) {
    if (!object.activeInHierarchy() || object.destroyed()) return;
    // Returning before anything is written leaves the subtree out of both lists; its rectangles
    // keep the values of the last pass that visited it.
    if (const TouchControl* t = object.GetComponent<TouchControl>(); t && t->enabled && !touchControlsShown_)
        return;
    Node n = parent;
    // A canvas below another enabled one is no root: it is placed by its UiRect like any other
    // object.
    const bool isRoot = object.GetComponent<Canvas>() && !HasCanvasAbove(object);
    const Vec3& ls = object.transform().localScale();
    Vec2 pivotPos{0, 0};
    UiRect* r = object.GetComponent<UiRect>();
    if (r && !isRoot) {
        const Rect& pr = parent.rect;
        Vec2 aMin{pr.xMin + r->anchorMin.x * pr.width(), pr.yMin + r->anchorMin.y * pr.height()};
        Vec2 aMax{pr.xMin + r->anchorMax.x * pr.width(), pr.yMin + r->anchorMax.y * pr.height()};
        // With a parent 1920 wide, anchors at 0 and 1, a pivot of 0.5, no anchoredPosition and
        // sizeDelta.x = −40, the width is 1880, the pivot sits at 960 and the own rectangle runs
        // from −940 to 940, a margin of 20 on each side.
        Vec2 size = (aMax - aMin) + r->sizeDelta;
        pivotPos = aMin + Mul(aMax - aMin, r->pivot) + r->anchoredPosition;
        n.rect = {-r->pivot.x * size.x, -r->pivot.y * size.y, (1 - r->pivot.x) * size.x,
                  (1 - r->pivot.y) * size.y};
    }
    if (!isRoot) {
        // The pivot position is in the parent's space, so it goes through the parent's scale; the
        // local scale then acts about the pivot. Without a UiRect, pivotPos is zero and the object
        // keeps its parent's rectangle and origin, with its own scale applied.
        n.offset = Mul(parent.scale, pivotPos) + parent.offset;
        n.scale = Mul(parent.scale, Vec2{ls.x, ls.y});
    }
    if (r) {
        r->rect_ = n.rect;
        r->scale_ = n.scale;
        r->offset_ = n.offset;
        r->screenRect_ = ToScreen(n.rect, n.scale, n.offset);
    }
    // An object's group applies to its own graphics and controls too, as n is changed before they
    // read it. Nested alphas multiply: 0.5 inside 0.5 gives 0.25.
    if (CanvasGroup* g = object.GetComponent<CanvasGroup>(); g && g->enabled) {
        if (g->ignoreParentGroups) {
            n.alpha = g->alpha;
            n.interactable = g->interactable;
            n.blocks = g->blocksRaycasts;
        } else {
            n.alpha *= g->alpha;
            n.interactable = n.interactable && g->interactable;
            n.blocks = n.blocks && g->blocksRaycasts;
        }
    }
    const Rect screenRect = ToScreen(n.rect, n.scale, n.offset);
    for (Graphic* g : object.GetComponents<Graphic>()) {
        g->groupAlpha_ = n.alpha;
        g->screenRect_ = screenRect;
        g->layoutScale_ = {std::fabs(n.scale.x), std::fabs(n.scale.y)};
        if (!g->enabled) continue;
        drawOrder_.emplace_back(g);
        if (g->raycastTarget && n.blocks) raycastOrder_.emplace_back(g);
    }
    for (Selectable* s : object.GetComponents<Selectable>()) {
        // Must come before CurrentState below, which reads the flag through IsInteractable.
        s->groupsAllow_ = n.interactable;
        Graphic* target = s->targetGraphic ? s->targetGraphic.Get() : object.GetComponent<Graphic>();
        if (!target) continue;
        switch (s->enabled ? s->CurrentState() : SelectionState::Normal) {
        case SelectionState::Normal:
            target->tint_ = s->colors.normalColor;
            break;
        case SelectionState::Highlighted:
            target->tint_ = s->colors.highlightedColor;
            break;
        case SelectionState::Pressed:
            target->tint_ = s->colors.pressedColor;
            break;
        case SelectionState::Selected:
            target->tint_ = s->colors.selectedColor;
            break;
        case SelectionState::Disabled:
            target->tint_ = s->colors.disabledColor;
            break;
        }
    }
    // Children come after their parent's graphics in both lists, so they are drawn over them and
    // hit before them, later siblings over earlier ones.
    for (Transform* c : object.transform().children()) Visit(c->gameObject(), n);
}

// --- hit tests and events -----------------------------------------------------------------

Graphic* UiSystem::RaycastTop(Vec2 screen) const {
    // Walks back from the last drawn graphic to the first. The checks are repeated because a
    // graphic may have been destroyed or disabled since the layout.
    for (auto it = raycastOrder_.rbegin(); it != raycastOrder_.rend(); ++it) {
        Graphic* g = it->Get();
        if (g && g->isActiveAndEnabled() && g->raycastTarget && g->screenRect_.Contains(screen)) return g;
    }
    return nullptr;
}

bool UiSystem::IsPointerOverUi(int pointerId) const {
    auto it = lastPositions_.find(pointerId);
    return it != lastPositions_.end() && IsPointOverUi(it->second);
}

void UiSystem::BeginFrame() {
    scratch_.clear();
    if (UiPlatform* p = scene_->runtime().FindService<UiPlatform>(); p && p->pointers)
        p->pointers->TakePointerSamples(scratch_);
    scratch_.insert(scratch_.end(), queued_.begin(), queued_.end());
    // Emptied before any handler runs, so samples added during delivery stay for the next frame.
    queued_.clear();
    UpdateLayout();
    for (const PointerSample& s : scratch_) {
        Deliver(s);
        // A handler may have shown or hidden a panel: the next sample sees the new layout.
        if (s.phase != PointerPhase::Move) UpdateLayout();
    }
}

void UiSystem::Deliver(const PointerSample& s) {
    Vec2 previous = lastPositions_.count(s.pointerId) ? lastPositions_[s.pointerId] : s.position;
    lastPositions_[s.pointerId] = s.position;
    PointerEventData e;
    e.pointerId = s.pointerId;
    e.position = s.position;
    e.delta = s.position - previous;

    auto it = presses_.find(s.pointerId);
    switch (s.phase) {
    case PointerPhase::Down: {
        if (it != presses_.end()) { // a down without its up: finish the old press first
            // Cancel sends the up without a click and erases the entry, which leaves the iterator
            // invalid; the code below stores the new press by key.
            Deliver({s.pointerId, s.position, PointerPhase::Cancel});
            lastPositions_[s.pointerId] = s.position;
        }
        Press p;
        p.pressPosition = p.lastPosition = s.position;
        e.pressPosition = s.position;
        e.delta = {};
        Graphic* hit = RaycastTop(s.position);
        SceneObject* hitObject = hit ? &hit->gameObject() : nullptr;
        SceneObject* down = FindHandler<IPointerDown>(hitObject);
        SceneObject* click = FindHandler<IPointerClick>(hitObject);
        // An object that handles clicks but not downs becomes the target for the up event; the
        // Send below still goes only to a real down handler.
        p.downTarget = Ref<SceneObject>(down ? down : click);
        p.clickTarget = Ref<SceneObject>(click);
        p.dragTarget = Ref<SceneObject>(FindHandler<IDrag>(hitObject));
        presses_[s.pointerId] = p;
        Send<IPointerDown>(down, [&](IPointerDown& h) { h.OnPointerDown(e); });
        break;
    }
    case PointerPhase::Move: {
        if (it == presses_.end()) break;
        e.pressPosition = it->second.pressPosition;
        e.delta = s.position - it->second.lastPosition;
        it->second.lastPosition = s.position;
        Send<IDrag>(it->second.dragTarget.Get(), [&](IDrag& h) { h.OnDrag(e); });
        break;
    }
    case PointerPhase::Up:
    case PointerPhase::Cancel: {
        if (it == presses_.end()) break;
        // Copied and erased before handlers run, so the press is already over for anything they
        // trigger.
        Press p = it->second;
        presses_.erase(it);
        e.pressPosition = p.pressPosition;
        e.delta = s.position - p.lastPosition;
        // Covers movement since the last drag event, so a slider ends where the pointer was let
        // go.
        if (p.dragTarget && s.position != p.lastPosition)
            Send<IDrag>(p.dragTarget.Get(), [&](IDrag& h) { h.OnDrag(e); });
        Send<IPointerUp>(p.downTarget.Get(), [&](IPointerUp& h) { h.OnPointerUp(e); });
        if (s.phase == PointerPhase::Up && p.clickTarget) {
            // Compares handler objects, not graphics: pressing a button's label and releasing on
            // its background still clicks.
            Graphic* hit = RaycastTop(s.position);
            if (hit && FindHandler<IPointerClick>(&hit->gameObject()) == p.clickTarget.Get())
                Send<IPointerClick>(p.clickTarget.Get(), [&](IPointerClick& h) { h.OnPointerClick(e); });
        }
        break;
    }
    }
}

// --- drawing ------------------------------------------------------------------------------

void UiSystem::Render(float) {
    // Laid out again so that changes made since BeginFrame reach the screen in this frame.
    UpdateLayout();
    BuildDrawList();
}

} // namespace nagar::ui
