#pragma once
// A small UI scene for tests: a canvas on a screen of a chosen size, and helpers that make
// rectangles, images and buttons in reference units.

#include "engine/scene/Runtime.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/UiSystem.h"

#include <gtest/gtest.h>

namespace nagar::ui::test {

struct UiFixture : ::testing::Test {
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    SceneObject& canvasObject = scene.CreateObject("Canvas");
    Canvas& canvas = canvasObject.AddComponent<Canvas>();
    UiSystem& ui = scene.Service<UiSystem>();

    // A fixed-size rectangle whose centre sits at (x, y) reference units from the parent's
    // bottom-left corner.
    UiRect& Place(SceneObject& o, float x, float y, float w, float h) {
        UiRect& r = o.AddComponent<UiRect>();
        r.anchorMin = r.anchorMax = {0, 0};
        r.anchoredPosition = {x, y};
        r.sizeDelta = {w, h};
        return r;
    }
    SceneObject& Panel(std::string name, SceneObject* parent = nullptr) {
        SceneObject& o = scene.CreateObject(std::move(name), parent ? parent : &canvasObject);
        o.AddComponent<UiRect>().SetStretch();
        return o;
    }
    Button& MakeButton(std::string name, float x, float y, float w, float h, int* clicks,
                       SceneObject* parent = nullptr) {
        SceneObject& o = scene.CreateObject(std::move(name), parent ? parent : &canvasObject);
        Place(o, x, y, w, h);
        o.AddComponent<Image>();
        Button& b = o.AddComponent<Button>();
        if (clicks) b.onClick.AddListener([clicks] { ++*clicks; });
        return b;
    }
    // A screen point (pixels, y down) for a reference point (y up) on a 1920×1080 screen.
    static Vec2 At(float x, float y) { return {x, 1080.0f - y}; }
    void Tap(Vec2 screen) {
        ui.QueueTap(screen);
        scene.Step(0.02f);
    }
};

} // namespace nagar::ui::test
