#pragma once
// The player's cars as content: a kind is the data a designer tunes (size, mass, torque, gears,
// tyres), built in code into a body on four wheel colliders with its hinged driver door, the
// bonnet "Caput", a breakable windscreen, the steering wheel, needles, exhaust, headlight and
// engine sound. Meshes and sounds are generated once per kind and shared by every copy.

#include "engine/base/Quat.h"

#include <string>
#include <string_view>
#include <vector>

namespace nagar {

class CarControl;
class Runtime;
class Scene;
class SceneObject;

struct CarKind {
    std::string name;
    Vec3 bodySize{1.8f, 0.7f, 4.4f}; // lower body box, metres
    Vec3 cabinSize{1.6f, 0.55f, 2.2f};
    float cabinOffset = -0.2f; // cabin centre behind the body centre, metres along z
    float mass = 1200.0f;      // kg
    float maxTorque = 800.0f;  // N·m per rear wheel
    float topSpeed = 150.0f;   // km/h
    float wheelRadius = 0.34f;
    float track = 1.56f; // between the left and right wheels
    float wheelBase = 2.7f;
    float centerOfMassHeight = 0.3f; // above the ground: low enough not to roll at full lock
    std::vector<int> gears{20, 45, 75, 110, 150};
    Vec3 colour{0.55f, 0.08f, 0.06f};
};

namespace cartemplates {
inline constexpr const char* CarCompact = "CarCompact";
inline constexpr const char* CarSedan = "CarSedan";
inline constexpr const char* CarPickup = "CarPickup";
} // namespace cartemplates

// Every built-in kind, "CarSedan" first.
const std::vector<CarKind>& CarKinds();
const CarKind* FindCarKind(std::string_view name);

// Why a kind cannot make a drivable car (no or unordered gears, no mass or torque, ...);
// empty when it can.
std::string CarKindProblems(const CarKind& kind);

// Builds the car under `root` (on the ground at root's pose), boarded through RidingCar, or
// through RidingCarP for the cars placed about the city. A kind with problems is refused with
// a log line naming it; returns the drive model, or null when refused.
CarControl* BuildCar(SceneObject& root, const CarKind& kind, bool cityVariant = false);

// Two templates per built-in kind: its name (RidingCar) and its name + "P" (RidingCarP).
void RegisterCarTemplates(Runtime& runtime);

} // namespace nagar
