// The player's IK pass: the hands go to the grips a vehicle hands over, with the weights the
// physics step eases; with no grips only the head is steered.

#include "PlayerFixture.h"

namespace nagar::testing {
namespace {

// Each case sets the lists and weights by hand and calls OnAnimatorIK directly, with no frame in
// between, so the physics step cannot ease the weights before they are checked.
TEST(PlayerIK, HandsAndFeetGoToTheGripsOnlyWhenAVehicleGaveThem) {
    struct Case {
        const char* name;
        bool hands, feet;
    };
    for (const Case& c :
         {Case{"on foot", false, false}, Case{"car", true, false}, Case{"bike", true, true}}) {
        SCOPED_TRACE(c.name);
        PlayerWorld w;
        Animator& animator = *w.player->_animator;
        SceneObject& grips = w.scene.CreateObject("Grips");
        // The parent is off the origin so that a goal written with a grip's local position would
        // miss.
        grips.transform().SetPosition({1, 1, 2});
        std::vector<Ref<Transform>> points;
        for (int i = 0; i < 4; ++i) {
            SceneObject& p = grips.AddChild("Grip" + std::to_string(i));
            // Every grip gets its own pose, so swapped goals fail: grip 3 sits at local (0.9, 0.3,
            // 0), world (1.9, 1.3, 2), turned 60 degrees.
            p.transform().SetLocalPosition({float(i) * 0.3f, 0.1f * float(i), 0});
            p.transform().SetLocalRotation(Quat::AngleAxis(float(i) * 20.0f, Vec3::Up()));
            points.push_back(Ref<Transform>(p.transform()));
        }
        w.player->controlable = false; // riding: the physics step keeps the lists
        if (c.hands) w.player->handBikePos = {points[0], points[1]};
        if (c.feet) w.player->legBikePos = {points[2], points[3]};
        // The weights are nonzero even on foot, so the zeros expected there must come from the
        // empty lists.
        w.player->handIKwightL = 0.4f;
        w.player->handIKwightR = 0.7f;
        w.player->legIKweightL = 0.5f;
        w.player->legIKweightR = 0.6f;
        w.player->OnAnimatorIK(0);
        // Same order as points: 0 and 1 are the hands, 2 and 3 the feet.
        const AvatarIKGoal goals[4] = {AvatarIKGoal::LeftHand, AvatarIKGoal::RightHand,
                                       AvatarIKGoal::LeftFoot, AvatarIKGoal::RightFoot};
        const float weights[4] = {0.4f, 0.7f, 0.5f, 0.6f};
        for (int i = 0; i < 4; ++i) {
            const bool given = i < 2 ? c.hands : c.feet;
            EXPECT_FLOAT_EQ(animator.GetIKPositionWeight(goals[i]), given ? weights[i] : 0.0f) << i;
            EXPECT_FLOAT_EQ(animator.GetIKRotationWeight(goals[i]), given ? weights[i] : 0.0f) << i;
            if (!given) continue;
            EXPECT_LT(Vec3::Distance(animator.GetIKPosition(goals[i]), points[size_t(i)]->position()), 1e-4f);
            EXPECT_LT(Quat::Angle(animator.GetIKRotation(goals[i]), points[size_t(i)]->rotation()), 0.01f);
        }
    }
}

// Covers two kinds of empty entry in a list that still has two: the left grip is destroyed after
// being assigned, the right was never set.
TEST(PlayerIK, AGripThatWentAwayIsSkipped) {
    PlayerWorld w;
    SceneObject& grip = w.scene.CreateObject("Grip");
    w.player->controlable = false;
    w.player->handBikePos = {Ref<Transform>(grip.transform()), Ref<Transform>()};
    w.player->handIKwightL = w.player->handIKwightR = 1.0f;
    w.scene.Destroy(grip);
    w.Frames(1);
    w.player->OnAnimatorIK(0);
    EXPECT_FLOAT_EQ(w.player->_animator->GetIKPositionWeight(AvatarIKGoal::LeftHand), 0.0f);
    EXPECT_FLOAT_EQ(w.player->_animator->GetIKPositionWeight(AvatarIKGoal::RightHand), 0.0f);
}

} // namespace
} // namespace nagar::testing
