/*
 * Turns a set of body lengths into a tree of bones and the figures that go with it.
 * BuildHumanoidSkeleton places every bone by its offset from its parent: hips, spine up to the
 * eyes, then an arm and a leg per side. Its leg lengths come from ThighLength and ShinLength.
 */
#include "Humanoid.h"

#include "engine/scene/AssetCache.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

namespace nagar {

namespace {
SceneObject& Bone(SceneObject& parent, const std::string& name, const Vec3& offset) {
    SceneObject& b = parent.AddChild(kRigPrefix + name);
    b.transform().SetLocalPosition(offset);
    return b;
}
} // namespace

// Every length in HumanoidBody goes in and the three colours stay out. A length added to the
// struct belongs here too, or two builds that differ only in it would get the same seed.
uint64_t ProportionsSeed(const HumanoidBody& b) {
    return AssetCache::SeedOf({b.hipsHeight, b.spineLength, b.neckLength, b.headHeight, b.shoulderWidth,
                               b.hipWidth, b.upperArm, b.forearm, b.hand, b.footHeight, b.toeForward});
}

// The hip joint sits a little below the hips bone; the leg splits the rest evenly.
float ThighLength(const HumanoidBody& body) { return (body.hipsHeight - 0.06f - body.footHeight) * 0.5f; }
float ShinLength(const HumanoidBody& body) { return ThighLength(body); }

SceneObject& BuildHumanoidSkeleton(SceneObject& root, const HumanoidBody& body) {
    SceneObject& hips = Bone(root, "Hips", {0, body.hipsHeight, 0});
    float segment = body.spineLength / 3.0f;
    SceneObject& spine = Bone(hips, "Spine", {0, segment * 0.5f, 0});
    SceneObject& spine1 = Bone(spine, "Spine1", {0, segment, 0});
    SceneObject& spine2 = Bone(spine1, "Spine2", {0, segment, 0});
    // Half a segment at each end and two whole ones between add up to spineLength, plus 2 cm: the
    // default neck sits 0.52 above the hips.
    SceneObject& neck = Bone(spine2, "Neck", {0, segment * 0.5f + 0.02f, 0});
    SceneObject& head = Bone(neck, "Head", {0, body.neckLength, 0});
    Bone(head, "LeftEye", {-0.032f, body.headHeight * 0.4f, 0.09f});
    Bone(head, "RightEye", {0.032f, body.headHeight * 0.4f, 0.09f});

    for (float side : {-1.0f, 1.0f}) {
        std::string s = side < 0 ? "Left" : "Right";
        // Shoulders sit on the upper chest; arms reach out sideways in the T pose.
        SceneObject& shoulder = Bone(spine2, s + "Shoulder", {side * 0.05f, segment * 0.4f, 0});
        SceneObject& arm = Bone(shoulder, s + "Arm", {side * (body.shoulderWidth * 0.5f - 0.05f), 0, 0});
        SceneObject& forearm = Bone(arm, s + "ForeArm", {side * body.upperArm, 0, 0});
        Bone(forearm, s + "Hand", {side * body.forearm, 0, 0});

        SceneObject& upLeg = Bone(hips, s + "UpLeg", {side * body.hipWidth * 0.5f, -0.06f, 0});
        // By default 0.95 − 0.06 − 2 × 0.405 puts the ankle at 0.08, exactly footHeight, so the
        // soles meet the root's origin.
        SceneObject& leg = Bone(upLeg, s + "Leg", {0, -ThighLength(body), 0});
        SceneObject& foot = Bone(leg, s + "Foot", {0, -ShinLength(body), 0});
        Bone(foot, s + "ToeBase", {0, -body.footHeight * 0.75f, body.toeForward});
    }
    return hips;
}

} // namespace nagar
