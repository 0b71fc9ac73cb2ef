#pragma once
// Small rigs and clips shared by the animation tests.
#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animator.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

#include <memory>
#include <string>
#include <vector>

namespace nagar::testrig {

// A clip that holds each listed bone at one X angle for `length` seconds.
inline std::shared_ptr<const AnimationClip> HoldClip(std::string name, std::vector<std::string> bones,
                                                     std::vector<float> angles, float length = 1.0f,
                                                     bool loop = true) {
    ClipTable t;
    t.name = std::move(name);
    t.loop = loop;
    t.length = length;
    t.bones = std::move(bones);
    std::vector<Vec3> pose;
    for (float a : angles) pose.push_back({a, 0, 0});
    t.rows = {{0.0f, pose}, {length, pose}};
    return MakeClip(t);
}

// Angle in degrees between a rotation and a rotation of `x` degrees about X.
inline float OffBy(const Quat& q, float x) { return Quat::Angle(q, Quat::Euler(x, 0, 0)); }

// A humanoid of the "mixamorig:" rig in a T pose, bones with identity local rotations, facing +Z.
struct Humanoid {
    SceneObject* root = nullptr;
    explicit Humanoid(Scene& scene, const std::string& name = "Character") {
        root = &scene.CreateObject(name);
        auto bone = [](SceneObject& parent, const char* n, Vec3 at) -> SceneObject& {
            SceneObject& b = parent.AddChild(std::string("mixamorig:") + n);
            b.transform().SetLocalPosition(at);
            return b;
        };
        SceneObject& hips = bone(*root, "Hips", {0, 1.0f, 0});
        SceneObject& spine = bone(hips, "Spine", {0, 0.1f, 0});
        SceneObject& spine1 = bone(spine, "Spine1", {0, 0.12f, 0});
        SceneObject& spine2 = bone(spine1, "Spine2", {0, 0.12f, 0});
        SceneObject& neck = bone(spine2, "Neck", {0, 0.14f, 0});
        SceneObject& head = bone(neck, "Head", {0, 0.1f, 0});
        bone(head, "LeftEye", {-0.03f, 0.08f, 0.08f});
        bone(head, "RightEye", {0.03f, 0.08f, 0.08f});
        for (int side = -1; side <= 1; side += 2) {
            std::string s = side < 0 ? "Left" : "Right";
            SceneObject& shoulder = bone(spine2, (s + "Shoulder").c_str(), {side * 0.08f, 0.1f, 0});
            SceneObject& arm = bone(shoulder, (s + "Arm").c_str(), {side * 0.1f, 0, 0});
            SceneObject& fore = bone(arm, (s + "ForeArm").c_str(), {side * 0.28f, 0, 0});
            bone(fore, (s + "Hand").c_str(), {side * 0.25f, 0, 0});
            SceneObject& up = bone(hips, (s + "UpLeg").c_str(), {side * 0.1f, -0.05f, 0});
            SceneObject& leg = bone(up, (s + "Leg").c_str(), {0, -0.42f, 0});
            SceneObject& foot = bone(leg, (s + "Foot").c_str(), {0, -0.42f, 0});
            bone(foot, (s + "ToeBase").c_str(), {0, -0.05f, 0.12f});
        }
    }
    Transform& Bone(const char* n) const {
        return *root->transform().FindDeep(std::string("mixamorig:") + n);
    }
};

} // namespace nagar::testrig
