/*
 * Turns the name path of a UI element into the point where a finger would press it, and builds
 * such paths from objects. UiTapPoint looks the path up, refreshes the layout and then asks the UI
 * what lies on top at the element's centre. PressableHudButtons runs that same test on the path of
 * each enabled button, so its answer and a later tap follow one rule.
 */
#include "UiTap.h"

#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/OnScreenControls.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/UiSystem.h"

namespace nagar::sim {

namespace {

// The walk starts at `t` itself, so an element counts as within itself; a null `t` gives false.
bool IsWithin(const Transform* t, const Transform& ancestor) {
    for (; t; t = t->parent())
        if (t == &ancestor) return true;
    return false;
}

} // namespace

std::string UiPath(const SceneObject& object) {
    std::string path = object.name();
    for (const Transform* t = object.transform().parent(); t; t = t->parent())
        path = t->gameObject().name() + "/" + path;
    return path;
}

bool UiTapPoint(Scene& scene, std::string_view path, Vec2& point, std::string& why) {
    const std::string quoted = "'" + std::string(path) + "'";
    ui::UiSystem* ui = scene.FindService<ui::UiSystem>();
    SceneObject* object = scene.Find(path);
    // Null both for a missing object and for one without a UiRect; testing the object first below
    // gives each case its own message.
    const ui::UiRect* rect = object ? object->GetComponent<ui::UiRect>() : nullptr;
    if (!ui) {
        why = "scene '" + scene.name() + "' has no UI";
        return false;
    }
    if (!object || !object->activeInHierarchy()) {
        why = "no UI element " + quoted + " is showing";
        return false;
    }
    if (!rect) {
        why = quoted + " is not a UI element";
        return false;
    }
    // Taps go where the element is now, not where the last frame drew it.
    ui->UpdateLayout();
    const Vec2 screen = ui->screenSize();
    const Vec2 centre = rect->screenRect().center();
    // The range is half open: on a 1280 wide screen x = 1279.5 passes and 1280 does not. Written
    // as a negated "inside" test, it also turns away a NaN centre, which fails every comparison.
    if (!(centre.x >= 0 && centre.x < screen.x && centre.y >= 0 && centre.y < screen.y)) {
        why = quoted + " is off the screen";
        return false;
    }
    const ui::Graphic* top = ui->RaycastTop(centre);
    if (!top) {
        why = quoted + " takes no taps (nothing there catches a finger)";
        return false;
    }
    // The topmost graphic may be a child, such as a label on its button, and a hit on it still
    // counts as the element's own.
    if (!IsWithin(&top->transform(), object->transform())) {
        why = quoted + " is covered there by '" + top->gameObject().name() + "'";
        return false;
    }
    // With a 720 high screen, a centre 100 below the top becomes y = 620.
    point = {centre.x, screen.y - centre.y}; // the UI counts down from the top, touches up from the bottom
    return true;
}

std::vector<std::string> PressableHudButtons(Scene& scene) {
    std::vector<std::string> paths;
    for (ui::OnScreenButton* button : scene.FindObjectsOfType<ui::OnScreenButton>()) {
        if (!button->isActiveAndEnabled()) continue;
        std::string path = UiPath(button->gameObject());
        Vec2 point;
        std::string why;
        if (UiTapPoint(scene, path, point, why)) paths.push_back(std::move(path));
    }
    return paths;
}

} // namespace nagar::sim
