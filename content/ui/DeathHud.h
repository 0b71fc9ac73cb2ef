#pragma once
// What the screen shows as the player dies, on a canvas of its own above everything else:
//   "DeathHud": 0 "Vigg" (the vignette that darkens), 1 "Vigg1" (a second, steady one),
//               2 "Green" (the tint), 3 "Wasted" (the death screen card, hidden)
// All start off; the player's death switches them on in turn.

#include "engine/scene/Ref.h"

namespace nagar {

class Scene;
class SceneObject;
namespace ui {
class Image;
}

struct DeathHud {
    Ref<SceneObject> canvas;
    Ref<ui::Image> vigg, vigg1, green;
    Ref<SceneObject> wasted;
};

// The death screen's words.
inline constexpr const char* kWastedText = "DOWN AND OUT";

DeathHud BuildDeathHud(Scene& scene);

} // namespace nagar
