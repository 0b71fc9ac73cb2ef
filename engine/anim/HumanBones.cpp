/*
 * Builds the shared table of rig bone names on first use and hands out the same read-only instance
 * from then on.
 */
#include "HumanBones.h"

namespace nagar {

std::shared_ptr<const Avatar> Avatar::Mixamo() {
    static const std::shared_ptr<const Avatar> rig = [] {
        auto a = std::make_shared<Avatar>();
        // The order must follow HumanBodyBones, since NameOf indexes by enum value: Chest is 2 and
        // gives "mixamorig:Spine1".
        const char* names[kHumanBoneCount] = {
            "Hips",         "Spine",     "Spine1",      "Spine2",       "Neck",          "Head",
            "LeftShoulder", "LeftArm",   "LeftForeArm", "LeftHand",     "RightShoulder", "RightArm",
            "RightForeArm", "RightHand", "LeftUpLeg",   "LeftLeg",      "LeftFoot",      "LeftToeBase",
            "RightUpLeg",   "RightLeg",  "RightFoot",   "RightToeBase", "LeftEye",       "RightEye",
        };
        for (int i = 0; i < kHumanBoneCount; ++i)
            a->boneNames[size_t(i)] = std::string("mixamorig:") + names[i];
        return a;
    }();
    return rig;
}

} // namespace nagar
