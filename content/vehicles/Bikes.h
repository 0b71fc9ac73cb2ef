#pragma once
// The player's motorbikes as content: a kind is what a designer tunes (frame, wheels, mass,
// torque, gears, colour), built in code into a body on two wheel colliders with tyre meshes,
// handlebar halves with grips, foot pegs, the saddle point, the camera target, needles, exhaust,
// headlight and three engine sound layers. Meshes and sounds are made once per kind and shared
// by every copy.

#include "engine/base/Vec.h"

#include <string>
#include <string_view>
#include <vector>

namespace nagar {

class BikeControl;
class Runtime;
class SceneObject;

struct BikeKind {
    std::string name;
    Vec3 frameSize{0.32f, 0.45f, 1.5f}; // the frame box, metres
    float frameHeight = 0.62f;          // frame centre above the ground
    // Heavy enough that the push a tipped bike gets (22 N per degree, 3960 N upside down)
    // never lifts it.
    float mass = 440.0f;
    float maxTorque = 900.0f; // N·m on the rear wheel
    float topSpeed = 150.0f;  // km/h
    float frontWheelRadius = 0.33f;
    float rearWheelRadius = 0.33f;
    float wheelBase = 1.45f;
    float centerOfMassHeight = 0.35f;
    float handleXoffset = -20.0f; // handlebar rake, degrees
    std::vector<int> gearRatio{25, 50, 80, 115, 150};
    Vec3 colour{0.75f, 0.1f, 0.08f};
};

namespace biketemplates {
inline constexpr const char* BikeStreet = "BikeStreet";
inline constexpr const char* BikeScooter = "BikeScooter";
} // namespace biketemplates

// The radius of the sphere about a bike's origin inside which a player can get on.
inline constexpr float kBikeTriggerRadius = 6.9f;

// Every built-in kind, "BikeStreet" first.
const std::vector<BikeKind>& BikeKinds();
const BikeKind* FindBikeKind(std::string_view name);

// Why a kind cannot make a rideable bike (no or unordered gears, no mass or torque, a mass the
// tip-over push would lift, wheels too small); empty when it can.
std::string BikeKindProblems(const BikeKind& kind);

// Builds the bike under `root` (upright on the ground at root's pose). A kind with problems is
// refused with a log line naming it; returns the drive model, or null when refused.
BikeControl* BuildBike(SceneObject& root, const BikeKind& kind);

// One template per built-in kind, named after it.
void RegisterBikeTemplates(Runtime& runtime);

} // namespace nagar
