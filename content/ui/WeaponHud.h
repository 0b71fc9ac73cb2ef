#pragma once
// The weapon wheel and the crosshair. The wheel is a canvas of its own above the HUD:
//   "WeaponWheel": 0 "Vignette" (darkens the edges), 1 "Green" (the tint), 2 "WheelBack" (a
//                  canvas group: the ring), 3 "WheelButtons" (a canvas group: eleven buttons
//                  named after their weapons, button i choosing weapon i)
// Slots 0..7 sit where the right stick points for them (a slot every 51.4 degrees clockwise
// from the top); 8..10, out of the stick's reach, on an inner ring. The crosshair is a child of
// the HUD "Canvas", after its fixed children, so it fades and hides with the rest of the HUD.

#include "engine/scene/Ref.h"

#include <memory>
#include <vector>

namespace nagar {

struct Image;
class Scene;
class SceneObject;

namespace ui {
class Button;
class CanvasGroup;
class Image;
} // namespace ui

struct WeaponHud {
    Ref<SceneObject> wheel;
    Ref<ui::CanvasGroup> back, buttons; // the gun's canvasGroup and canvasGroupNew
    std::vector<Ref<ui::Button>> wheelButtons;
    Ref<ui::Image> vignette, green, crossHair;
};

// Names of the wheel buttons, by weapon number.
inline constexpr const char* kWheelButtonNames[11] = {
    "Pistol",  "SniperRifle", "AssaultRifle",   "SMG",          "Fists",     "MachineGun",
    "Shotgun", "Grenade",     "RocketLauncher", "SmokeGrenade", "StickyBomb"};

// Dark towards the corners, clear in the middle; one image for every vignette.
std::shared_ptr<const Image> VignetteImage();

// `hudCanvas` is the HUD's "Canvas" (the crosshair's parent).
WeaponHud BuildWeaponHud(Scene& scene, SceneObject& hudCanvas);

} // namespace nagar
