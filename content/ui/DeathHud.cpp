/*
 * Builds the death screen hidden and returns references through which the player's death code
 * reveals it. The overlays are switched by their image's enabled flag, while the card is a whole
 * object switched active or inactive.
 */
#include "DeathHud.h"

#include "HudLayout.h"
#include "WeaponHud.h"

#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"

namespace nagar {

DeathHud BuildDeathHud(Scene& scene) {
    DeathHud hud;
    SceneObject& root = scene.CreateObject("DeathHud");
    root.SetLayer(5);                                  // "UI"
    root.AddComponent<ui::Canvas>().sortingOrder = 20; // over the HUD and the weapon wheel
    hud.canvas = Ref<SceneObject>(root);

    // Fills the canvas and ignores touches, so an overlay never blocks the controls beneath it.
    auto overlay = [&](const char* name, ui::Color colour, bool vignette) -> ui::Image& {
        SceneObject& o = hud::Holder(scene, name, root);
        ui::Image& image = o.AddComponent<ui::Image>();
        if (vignette) image.texture = VignetteImage();
        image.color = colour;
        image.raycastTarget = false;
        image.enabled = false;
        return image;
    };
    hud.vigg = Ref<ui::Image>(overlay("Vigg", {0, 0, 0, 0}, true)); // its alpha eases in
    hud.vigg1 = Ref<ui::Image>(overlay("Vigg1", {0.1f, 0, 0, 0.7f}, true));
    hud.green = Ref<ui::Image>(overlay("Green", {0.2f, 0.9f, 0.35f, 0.2f}, false));

    // A dark band across the middle with the words, readable over any view.
    SceneObject& wasted = hud::Holder(scene, "Wasted", root);
    SceneObject& band = scene.CreateObject("Band", &wasted);
    ui::UiRect& r = band.AddComponent<ui::UiRect>();
    // The anchors span the full width but meet at mid-height, so the band stretches with the
    // screen and stays 220 units tall.
    r.anchorMin = {0, 0.5f};
    r.anchorMax = {1, 0.5f};
    r.sizeDelta = {0, 220};
    ui::Image& back = band.AddComponent<ui::Image>();
    back.color = {0, 0, 0, 0.55f};
    back.raycastTarget = false;
    hud::Label(scene, band, kWastedText, 110, {0.85f, 0.1f, 0.08f, 1});
    // Hiding the holder hides the band and its label together.
    wasted.SetActive(false);
    hud.wasted = Ref<SceneObject>(wasted);
    return hud;
}

} // namespace nagar
