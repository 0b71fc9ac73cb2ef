#pragma once
// The humanoid bones code asks an animator for, and the rig names they have on our characters.

#include <array>
#include <memory>
#include <string>

namespace nagar {

enum class HumanBodyBones {
    Hips,
    Spine,
    Chest,
    UpperChest,
    Neck,
    Head,
    LeftShoulder,
    LeftUpperArm,
    LeftLowerArm,
    LeftHand,
    RightShoulder,
    RightUpperArm,
    RightLowerArm,
    RightHand,
    LeftUpperLeg,
    LeftLowerLeg,
    LeftFoot,
    LeftToes,
    RightUpperLeg,
    RightLowerLeg,
    RightFoot,
    RightToes,
    LeftEye,
    RightEye,
    LastBone
};

inline constexpr int kHumanBoneCount = int(HumanBodyBones::LastBone);

// Bone object names per humanoid bone; an empty name means the rig has no such bone.
struct Avatar {
    std::array<std::string, kHumanBoneCount> boneNames;

    const std::string& NameOf(HumanBodyBones bone) const { return boneNames[size_t(bone)]; }
    // The "mixamorig:" rig every character of the game is built with.
    static std::shared_ptr<const Avatar> Mixamo();
};

} // namespace nagar
