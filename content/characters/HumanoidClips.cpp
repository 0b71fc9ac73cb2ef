#include "HumanoidClips.h"

#include <string>
#include <vector>

namespace nagar {

namespace {

std::vector<std::string> Bones(std::initializer_list<const char*> names) {
    std::vector<std::string> out;
    for (const char* n : names) out.push_back(std::string(kRigPrefix) + n);
    return out;
}

std::shared_ptr<const AnimationClip> Idle(const HumanoidBody& body) {
    ClipTable t;
    t.name = "Idle";
    t.loop = true;
    t.length = 3.0f;
    t.bones = Bones({"Spine", "Spine2", "Neck", "LeftArm", "RightArm", "LeftForeArm", "RightForeArm"});
    // clang-format off
    //        time   Spine      Spine2        Neck        LeftArm      RightArm
    //               LForeArm    RForeArm
    t.rows = {{0.0f, {{0, 0, 0}, {0, 0, 0},    {0, 0, 0},  {-5, 0, 78}, {-5, 0, -78},
                      {0, 15, 0}, {0, -15, 0}}},
              {1.5f, {{2, 0, 0}, {-1.5f, 0, 0}, {-1, 0, 0}, {-3, 0, 76}, {-3, 0, -76},
                      {0, 18, 0}, {0, -18, 0}}}};
    // clang-format on
    t.positions = {
        {std::string(kRigPrefix) + "Hips", {{0, body.hipsHeight, 0}, {0, body.hipsHeight - 0.005f, 0}}}};
    return MakeClip(t);
}

std::shared_ptr<const AnimationClip> Walk(const HumanoidBody& body) {
    ClipTable t;
    t.name = "Walk";
    t.loop = true;
    t.length = 1.0f;
    t.bones = Bones({"Hips", "Spine", "Spine2", "LeftUpLeg", "RightUpLeg", "LeftLeg", "RightLeg", "LeftFoot",
                     "RightFoot", "LeftArm", "RightArm", "LeftForeArm", "RightForeArm"});
    // Left heel strikes at 0, right at 0.5; the pelvis turns with the leading leg, the chest
    // against it, and each arm swings with the opposite leg.
    // clang-format off
    //        time   Hips         Spine      Spine2       LUpLeg      RUpLeg      LLeg        RLeg
    //               LFoot        RFoot       LArm          RArm           LForeArm    RForeArm
    t.rows = {
        {0.00f, {{0, 5, 0}, {3, 0, 0}, {2, -4, 0}, {-25, 0, 0}, {20, 0, 0}, {5, 0, 0}, {30, 0, 0},
                 {-10, 0, 0}, {15, 0, 0}, {15, 0, 78}, {-15, 0, -78}, {0, 20, 0}, {0, -20, 0}}},
        {0.25f, {{0, 0, 0}, {3, 0, 0}, {2, 0, 0}, {0, 0, 0}, {-15, 0, 0}, {12, 0, 0}, {55, 0, 0},
                 {0, 0, 0}, {5, 0, 0}, {0, 0, 78}, {0, 0, -78}, {0, 22, 0}, {0, -22, 0}}},
        {0.50f, {{0, -5, 0}, {3, 0, 0}, {2, 4, 0}, {20, 0, 0}, {-25, 0, 0}, {30, 0, 0}, {5, 0, 0},
                 {15, 0, 0}, {-10, 0, 0}, {-15, 0, 78}, {15, 0, -78}, {0, 20, 0}, {0, -20, 0}}},
        {0.75f, {{0, 0, 0}, {3, 0, 0}, {2, 0, 0}, {-15, 0, 0}, {0, 0, 0}, {55, 0, 0}, {12, 0, 0},
                 {5, 0, 0}, {0, 0, 0}, {0, 0, 78}, {0, 0, -78}, {0, 22, 0}, {0, -22, 0}}},
    };
    // clang-format on
    t.rows.push_back(t.rows.front()); // closes the cycle, so root motion runs evenly to its end
    t.rows.back().time = 1.0f;
    // Lowest at heel strike, when the legs are spread; highest as they pass.
    float h = body.hipsHeight;
    t.positions = {{std::string(kRigPrefix) + "Hips",
                    {{0, h - 0.045f, 0},
                     {0, h - 0.005f, 0},
                     {0, h - 0.045f, 0},
                     {0, h - 0.005f, 0},
                     {0, h - 0.045f, 0}}}};
    t.root = {{0, 0, 0}, {0, 0, 0.3f}, {0, 0, 0.6f}, {0, 0, 0.9f}, {0, 0, 1.2f}};
    return MakeClip(t);
}

} // namespace

HumanoidClips MakeHumanoidClips(const HumanoidBody& body) { return {Idle(body), Walk(body)}; }

} // namespace nagar
