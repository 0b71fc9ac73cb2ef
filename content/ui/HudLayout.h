#pragma once
// Small layout helpers the HUD canvases share: a rectangle pinned to an anchor, a child that
// fills its parent, and a centred one-line label.

#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiRect.h"

namespace nagar::hud {

inline ui::UiRect& Place(SceneObject& o, Vec2 anchor, Vec2 position, Vec2 size) {
    ui::UiRect& r = o.AddComponent<ui::UiRect>();
    r.anchorMin = r.anchorMax = anchor;
    r.anchoredPosition = position;
    r.sizeDelta = size;
    return r;
}

inline SceneObject& Holder(Scene& scene, const char* name, SceneObject& parent) {
    SceneObject& o = scene.CreateObject(name, &parent);
    o.AddComponent<ui::UiRect>().SetStretch();
    return o;
}

inline void Label(Scene& scene, SceneObject& parent, const char* text, int fontSize, ui::Color colour) {
    SceneObject& o = Holder(scene, "Label", parent);
    ui::Text& t = o.AddComponent<ui::Text>();
    t.text = text;
    t.fontSize = fontSize;
    t.alignment = ui::TextAnchor::MiddleCenter;
    t.wrap = false;
    t.color = colour;
    t.raycastTarget = false;
}

} // namespace nagar::hud
