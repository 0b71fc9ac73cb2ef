/*
 * Builds the weapon wheel and the crosshair, drawing their textures in code instead of loading
 * them. The pixel helpers fill small images, BuildWeaponHud hangs these on a new canvas and on the
 * given HUD canvas, and the returned WeaponHud carries Refs to the parts to be driven later.
 * Everything starts hidden, by zero alpha, by a disabled image or by both, so whoever shows a part
 * must undo the matching settings.
 */
#include "WeaponHud.h"

#include "HudLayout.h"

#include "engine/base/Image.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiRect.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace nagar {

namespace {

using ui::Color;

std::shared_ptr<nagar::Image> Canvas(int size) { return std::make_shared<nagar::Image>(size, size); }

// Takes shade and alpha as 0..1, clamps them and rounds to the nearest byte, so 0.55 becomes 140.
// Clamping comes first because a value outside the range would not fit a byte.
void Put(nagar::Image& img, int x, int y, float shade, float alpha) {
    uint8_t* p = img.Pixel(x, y);
    p[0] = p[1] = p[2] = uint8_t(std::lround(std::clamp(shade, 0.0f, 1.0f) * 255));
    p[3] = uint8_t(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255));
}

// A ring of the given inner and outer radius (fractions of the half size).
std::shared_ptr<const nagar::Image> Ring(int size, float inner, float outer, float shade, float alpha) {
    auto img = Canvas(size);
    const float c = (size - 1) * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Distance as a fraction of the half size; multiplying by c below turns it back into
            // pixels, which keeps the soft edges one pixel wide at any size. For size 256 and
            // outer 1, a pixel 127 from the centre gets half the alpha.
            const float d = std::hypot(x - c, y - c) / c;
            const float edge =
                std::clamp((outer - d) * c, 0.0f, 1.0f) * std::clamp((d - inner) * c, 0.0f, 1.0f);
            Put(*img, x, y, shade, alpha * edge);
        }
    return img;
}

// Four short bars round a gap and a centre dot.
std::shared_ptr<const nagar::Image> Cross() {
    auto img = Canvas(64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The centre falls between pixels 31 and 32, and doubling keeps the distances whole.
            // They are odd, so a limit of 3 covers pixels 30 to 33, a bar four wide. On the far
            // side each bar runs from 39 to 56, leaving five clear pixels beside the dot.
            const int dx = std::abs(x * 2 - 63), dy = std::abs(y * 2 - 63); // doubled distance from centre
            const bool bar = (dx <= 3 && dy >= 14 && dy <= 50) || (dy <= 3 && dx >= 14 && dx <= 50);
            const bool dot = dx <= 3 && dy <= 3;
            Put(*img, x, y, 1.0f, bar || dot ? 1.0f : 0.0f);
        }
    return img;
}

using hud::Place;

} // namespace

std::shared_ptr<const nagar::Image> VignetteImage() {
    // Drawn once, shared by every canvas that darkens the edges.
    static const std::shared_ptr<const nagar::Image> shared = [] {
        auto img = Canvas(128);
        const float c = 63.5f;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                const float d = std::hypot(x - c, y - c) / c;
                // Clear up to 0.35 of the half size and fully dark from 1.1. The middle of an
                // edge, at distance 1, gets about 0.87, and the corners, at about 1.41, are
                // clamped to 1.
                Put(*img, x, y, 0.0f, std::clamp((d - 0.35f) / 0.75f, 0.0f, 1.0f));
            }
        return std::shared_ptr<const nagar::Image>(img);
    }();
    return shared;
}

namespace {

// Short labels that fit a wheel button.
constexpr const char* kLabels[11] = {"PISTOL",  "SNIPER",  "RIFLE", "SMG",   "FISTS", "MG",
                                     "SHOTGUN", "GRENADE", "RPG",   "SMOKE", "STICKY"};

} // namespace

// Creation order matters, since the wheel's children have a fixed order. Call it once the HUD's
// own children exist: the crosshair is added to `hudCanvas`, whose earlier children are reached by
// index.
WeaponHud BuildWeaponHud(Scene& scene, SceneObject& hudCanvas) {
    WeaponHud hud;
    const Vec2 centre{0.5f, 0.5f};

    SceneObject& root = scene.CreateObject("WeaponWheel");
    root.SetLayer(5); // "UI"
    root.AddComponent<ui::Canvas>().sortingOrder = 10;
    hud.wheel = Ref<SceneObject>(root);

    SceneObject& vignette = hud::Holder(scene, "Vignette", root);
    ui::Image& v = vignette.AddComponent<ui::Image>();
    v.texture = VignetteImage();
    // Starts both clear and disabled, so showing it takes an alpha as well as `enabled`. The green
    // tint below already has its alpha and needs only `enabled`.
    v.color = {0, 0, 0, 0};
    v.raycastTarget = false;
    v.enabled = false;
    hud.vignette = Ref<ui::Image>(v);

    SceneObject& green = hud::Holder(scene, "Green", root);
    ui::Image& g = green.AddComponent<ui::Image>();
    g.color = {0.2f, 0.9f, 0.35f, 0.16f};
    g.raycastTarget = false;
    g.enabled = false;
    hud.green = Ref<ui::Image>(g);

    // Gives a holder a group that is invisible and takes no input. To use the wheel buttons,
    // interactable and blocksRaycasts must be turned on along with alpha.
    auto group = [&](SceneObject& o) -> ui::CanvasGroup& {
        ui::CanvasGroup& cg = o.AddComponent<ui::CanvasGroup>();
        cg.alpha = 0;
        cg.interactable = false;
        cg.blocksRaycasts = false;
        return cg;
    };
    SceneObject& back = scene.CreateObject("WheelBack", &root);
    Place(back, centre, {0, 0}, {900, 900});
    ui::Image& ring = back.AddComponent<ui::Image>();
    ring.texture = Ring(256, 0.2f, 1.0f, 0.1f, 0.55f);
    ring.raycastTarget = false;
    hud.back = Ref<ui::CanvasGroup>(group(back));

    SceneObject& buttons = scene.CreateObject("WheelButtons", &root);
    Place(buttons, centre, {0, 0}, {900, 900});
    hud.buttons = Ref<ui::CanvasGroup>(group(buttons));
    const auto disc = Ring(128, 0.0f, 1.0f, 0.3f, 0.85f); // light enough for a highlight to show
    for (int i = 0; i < 11; ++i) {
        // Headings clockwise from the top: slot 0 just right of the top, 7 just left of it.
        float heading = 0, radius = 350;
        // Slots 1 to 6 sit at 51.4 to 308.4 degrees. Slots 0 and 7 would almost coincide at the
        // top, so they are moved to 12.85 and 347, which puts their centres about 157 apart, just
        // enough for buttons 150 wide.
        if (i == 0)
            heading = 12.85f;
        else if (i <= 6)
            heading = 51.4f * float(i);
        else if (i == 7)
            heading = 347.0f;
        else {
            // Slots 8, 9 and 10 go to 120, 180 and 240 degrees, the lower part of the inner ring.
            heading = 120.0f + 60.0f * float(i - 8);
            radius = 170;
        }
        const float rad = heading * 3.14159265f / 180.0f;
        SceneObject& b = scene.CreateObject(kWheelButtonNames[i], &buttons);
        // Sine gives x and cosine y because headings run clockwise from the top: 90 degrees would
        // be (350, 0), straight right.
        Place(b, centre, {radius * std::sin(rad), radius * std::cos(rad)}, {150, 150});
        ui::Image& img = b.AddComponent<ui::Image>();
        img.texture = disc;
        img.color = {0.9f, 0.92f, 0.95f, 1};
        ui::Button& button = b.AddComponent<ui::Button>();
        button.colors.highlightedColor = {0.55f, 1.0f, 0.6f, 1};
        button.colors.pressedColor = {0.6f, 0.6f, 0.6f, 1};
        hud::Label(scene, b, kLabels[i], 24, {1, 1, 1, 1});
        // Appended in slot order, so wheelButtons[i], kWheelButtonNames[i] and kLabels[i] all
        // belong to weapon i.
        hud.wheelButtons.emplace_back(button);
    }

    SceneObject& cross = scene.CreateObject("CrossHair", &hudCanvas);
    Place(cross, centre, {0, 0}, {64, 64});
    ui::Image& c = cross.AddComponent<ui::Image>();
    c.texture = Cross();
    // Enabled but with zero alpha, so raising the alpha alone makes the crosshair appear.
    c.color = {1, 1, 1, 0};
    c.raycastTarget = false;
    hud.crossHair = Ref<ui::Image>(c);
    return hud;
}

} // namespace nagar
