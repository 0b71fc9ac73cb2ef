// The humanoid skeleton every character is built from, and its first clips on it.
#include "content/characters/Humanoid.h"
#include "content/characters/HumanoidClips.h"
#include "engine/anim/Animator.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

#include <gtest/gtest.h>

namespace nagar {
namespace {

// Builds the character skeleton in code and checks it through the animator, first at rest and then
// walking. The first test varies the hip height and looks up each human bone; the second steps a
// blend of idle and walk clips through one cycle and follows the feet and the root. Clips and
// skeleton must come from the same body measurements, which is why the walking fixture passes one
// body to both builders.
TEST(Humanoid, EveryHumanBoneIsFoundByItsRigNameAndTheFeetStandOnTheGround) {
    for (float hips : {0.95f, 0.8f, 1.05f}) {
        Runtime runtime;
        Scene& scene = runtime.CreateScene("Fixture");
        SceneObject& root = scene.CreateObject("Pedestrian");
        HumanoidBody body;
        body.hipsHeight = hips;
        SceneObject& built = BuildHumanoidSkeleton(root, body);
        EXPECT_EQ(built.name(), "mixamorig:Hips");
        // No controller is given: finding bones needs only the skeleton under the root.
        auto& animator = root.AddComponent<Animator>();
        for (int b = 0; b < kHumanBoneCount; ++b)
            EXPECT_NE(animator.GetBoneTransform(HumanBodyBones(b)), nullptr) << b;
        // The expected height does not depend on the hips, so the legs have to lengthen or shorten
        // with the hip height.
        EXPECT_NEAR(animator.GetBoneTransform(HumanBodyBones::LeftFoot)->position().y, body.footHeight,
                    1e-4f);
        EXPECT_GT(animator.GetBoneTransform(HumanBodyBones::RightToes)->position().z, 0.1f);
        EXPECT_GT(animator.GetBoneTransform(HumanBodyBones::Head)->position().y, hips + 0.5f);
    }
}

struct Walker {
    Runtime runtime;
    Scene& scene = runtime.CreateScene("Fixture");
    SceneObject& root = scene.CreateObject("Walker");
    Animator* animator = nullptr;
    Walker() {
        HumanoidBody body;
        BuildHumanoidSkeleton(root, body);
        HumanoidClips clips = MakeHumanoidClips(body);
        AnimatorController c;
        c.parameters = {{"moveY"}};
        AnimatorLayer base;
        // Idle sits at 0 and walk at 1 on moveY, so the value 1 set below plays the pure walk with
        // no idle mixed in.
        base.states = {{"Walking", Motion::Blend1D("moveY", {{clips.idle, 0}, {clips.walk, 1}})}};
        c.layers = {base};
        animator = &root.AddComponent<Animator>(MakeController(c));
        animator->SetFloat("moveY", 1.0f);
    }
    Vec3 Bone(HumanBodyBones b) const { return animator->GetBoneTransform(b)->position(); }
};

TEST(Humanoid, TheWalkAlternatesTheFeetAndKeepsThemNearTheGround) {
    Walker w;
    w.animator->applyRootMotion = true;
    // Both start far outside any real foot height, so the first frame replaces them.
    float lowest = 10, highest = -10;
    bool leftAheadAtStart = false, rightAheadAtHalf = false;
    // 50 frames of 0.02 s make 1 s, one full walk cycle.
    for (int frame = 1; frame <= 50; ++frame) {
        w.scene.Step(0.02f);
        Vec3 l = w.Bone(HumanBodyBones::LeftFoot), r = w.Bone(HumanBodyBones::RightFoot);
        Vec3 hips = w.Bone(HumanBodyBones::Hips);
        // Stops at the first bad pose; comparisons with NaN are false, so the min and max below
        // could pass over it unnoticed.
        ASSERT_TRUE(l.IsFinite() && r.IsFinite() && hips.IsFinite());
        lowest = std::min({lowest, l.y, r.y});
        // Tracks the lower foot of each frame, so a foot swinging high does not count as long as
        // the other is down.
        highest = std::max({highest, std::min(l.y, r.y)});
        // The hips cancel out of the comparison: what is tested is a lead of more than 0.3 between
        // the feet. Frame 2 is 0.04 s in, and frame 26 comes 0.48 s later, about half a cycle,
        // when the lead must have changed sides.
        if (frame == 2) leftAheadAtStart = l.z - hips.z > r.z - hips.z + 0.3f;
        if (frame == 26) rightAheadAtHalf = r.z - hips.z > l.z - hips.z + 0.3f;
    }
    EXPECT_TRUE(leftAheadAtStart);
    EXPECT_TRUE(rightAheadAtHalf);
    // The lower foot stays within a few centimetres of ankle height.
    EXPECT_GT(lowest, 0.0f);
    EXPECT_LT(highest, 0.2f);
    EXPECT_NEAR(w.root.transform().position().z, 1.2f, 0.01f); // one cycle of root motion
}

} // namespace
} // namespace nagar
