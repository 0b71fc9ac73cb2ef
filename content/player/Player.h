#pragma once
// The playable character as a template, and its place in a scene: the character, the camera
// rig that follows it and the HUD it is played with, wired together.

#include "engine/base/Vec.h"

namespace nagar {

class Runtime;
class Scene;
class SceneObject;
struct BuiltHumanoid;
struct HumanoidBody;

// The riding helmet the player puts on, a template of its own.
inline constexpr const char* kHelmetTemplate = "PlayerHelmet";

// Registers the "Player" template: the humanoid, its controller, voice, footsteps and
// first-person camera, with the player's values; and the helmet.
void RegisterPlayer(Runtime& runtime);

// Feet on the ground and a hand to a fire, for a humanoid built with these proportions; added
// before the character's controller, whose goals on vehicles then win.
void AddLimbIK(SceneObject& root, const BuiltHumanoid& body, const HumanoidBody& proportions);

// Builds the camera rig and the HUD, spawns the player at `position` facing `yawDeg`, and hands
// each the others' references. Returns the player's root (nullptr without the template).
SceneObject* PlacePlayer(Scene& scene, const Vec3& position, float yawDeg);

} // namespace nagar
