#pragma once
// The on-foot HUD and the riding controls, laid out at the 1920×1080 reference. The child order
// of the named holders is fixed because components reach them by index:
//   "Canvas":          0 view button, 1 on-foot buttons (jump, run), 2 aim, 3 fire, 4 punch,
//                      5 health bar, 6 joystick, 7 "EnteringVehicle", 8 "Vehicle"
//   "EnteringVehicle": 0 bike, 1 car, 2 jet, 3 train, 4 helicopter enter buttons (hidden)
//   "Vehicle":         0 gas, 1 brake, 2 handbrake, 3 horn, 4 slow motion, 5 steer left,
//                      6 steer right
// The names are unique in the scene, so they can be found globally.

#include "engine/scene/Ref.h"
#include "engine/ui/Slider.h" // the health bar, reached as a scene object too

#include <vector>

namespace nagar {

class Input;
class Scene;
class SceneObject;

namespace ui {
class CanvasGroup;
class Image;
class OnScreenJoystick;
} // namespace ui

struct PlayerHud {
    Ref<SceneObject> canvas;                    // "Canvas", the HUD root the view-button hold hides
    Ref<ui::CanvasGroup> canvasGroup;           // the HUD canvas group (on the parent of butts[0])
    std::vector<Ref<SceneObject>> butts;        // [0] view button, [1] jump and run (hidden while riding)
    std::vector<Ref<SceneObject>> controlButts; // weapon controls: [0] aim, [1] fire, [2] punch
    Ref<SceneObject> joystick;                  // child 6
    Ref<ui::OnScreenJoystick> stick;
    Ref<ui::Slider> healthBar;                 // child 5, "HealthBar": 0..100
    Ref<ui::Image> healthBarFill, healthBarBG; // its fill and background
    Ref<SceneObject> enteringVehicle;
    std::vector<Ref<SceneObject>> enterButtons;   // the children of "EnteringVehicle"
    Ref<SceneObject> vehicle;                     // the riding controls' holder
    Ref<ui::CanvasGroup> bikeCanvas;              // its group: alpha 0, off until riding
    std::vector<Ref<SceneObject>> bikeSteerButts; // [0] steer left "A", [1] steer right "D"
};

PlayerHud BuildPlayerHud(Scene& scene);

// Touch controls. The joystick and the buttons for thumbs show when the game is played by touch
// (touch mode, or once a finger has touched the screen) and stay out of the way for keyboard,
// mouse and gamepad play; the health bar and the other HUD parts always show. Whatever else hides
// or shows a control (the view-button hold, the riding canvas) still applies on top.
// No input layer at all (a bare UI scene) counts as touch: everything shows.
bool TouchControlsWanted(const Input* input);
// Marks `control` (and what is under it) as a touch control of the scene's HUD.
void MarkTouchControl(SceneObject& control);

} // namespace nagar
