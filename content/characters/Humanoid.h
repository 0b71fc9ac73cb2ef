#pragma once
// The humanoid every character is built from: a skeleton of scene objects named after the
// "mixamorig:" rig, in a T pose with every bone at identity local rotation, facing +Z. Clips are
// therefore written as rotations away from the T pose. Proportions are per character so that
// pedestrians, officers and player variants differ.

#include "engine/base/Vec.h"

#include <cstdint>
#include <string>

namespace nagar {

class SceneObject;

struct HumanoidBody {
    // Lengths in metres.
    float hipsHeight = 0.95f; // hips above the soles
    float spineLength = 0.5f; // hips to the base of the neck, over three segments
    float neckLength = 0.1f;
    float headHeight = 0.24f;
    float shoulderWidth = 0.38f; // between the shoulder joints
    float hipWidth = 0.2f;       // between the hip joints
    float upperArm = 0.28f;
    float forearm = 0.26f;
    float hand = 0.18f;
    float footHeight = 0.08f; // ankle above the sole
    float toeForward = 0.13f; // toe base ahead of the ankle
    // Looks, for the body meshes.
    Vec3 skinColour{0.80f, 0.62f, 0.50f};
    Vec3 shirtColour{0.25f, 0.35f, 0.55f};
    Vec3 trouserColour{0.20f, 0.20f, 0.24f};
};

inline constexpr const char* kRigPrefix = "mixamorig:";

// Adds the skeleton below `root` ("mixamorig:Hips" as its first child) and returns the hips.
SceneObject& BuildHumanoidSkeleton(SceneObject& root, const HumanoidBody& body = {});

// A seed for content made from the body's lengths (clips, body meshes), shared by every
// character of the same build whatever its colours.
uint64_t ProportionsSeed(const HumanoidBody& body);

// Thigh and shin lengths follow from the hips height.
float ThighLength(const HumanoidBody& body);
float ShinLength(const HumanoidBody& body);

} // namespace nagar
