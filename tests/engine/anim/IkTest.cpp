// Two-bone IK on a bare chain, and the animator's IK pass on a humanoid: limb goals, hints,
// weights, look-at and its clamp.
#include "engine/anim/Ik.h"
#include "AnimTestRig.h"
#include "engine/anim/Animator.h"

#include <gtest/gtest.h>

#include <functional>

namespace nagar {
namespace {

// Checks limb and gaze solving at two levels. The bare three-joint chain calls the two-bone solver
// directly and measures where the joints end up; the humanoid tests go through the animator, which
// runs a callback during a scene step where the test sets goals and weights, and then solves them.
// Expected results are geometric: distances to the goal, bone lengths, and angles between
// directions. Most loops build a new chain or fixture per case, since solving changes the pose the
// next case would start from.
struct Chain {
    Runtime runtime;
    Scene& scene = runtime.CreateScene("Fixture");
    SceneObject& upper = scene.CreateObject("Upper");
    SceneObject& middle = upper.AddChild("Middle");
    SceneObject& end = middle.AddChild("End");
    // Upper arm 0.3 and forearm 0.25 along +X, slightly bent so the plane is defined.
    explicit Chain(bool straight = false) {
        upper.transform().SetPosition({0, 1.5f, 0});
        middle.transform().SetLocalPosition({0.3f, 0, 0});
        end.transform().SetLocalPosition({0.25f, 0, 0});
        // Applied after the positions are set; it swings the end joint off the X axis, leaving the
        // elbow 20 degrees short of straight.
        if (!straight) middle.transform().SetLocalRotation(Quat::Euler(0, 20, 0));
    }
    void Solve(const TwoBoneGoal& g) {
        SolveTwoBoneIK(upper.transform(), middle.transform(), end.transform(), g);
    }
    Vec3 endPos() const { return end.transform().position(); }
    Vec3 midPos() const { return middle.transform().position(); }
};

TEST(TwoBoneIK, ReachesReachableGoalsWithinACentimetre) {
    // The shoulder is at height 1.5, and the chain reaches from 0.05 (0.3 - 0.25, folded) to 0.55
    // (0.3 + 0.25, straight). These goals lie between about 0.09 and 0.44 away; the last one folds
    // the arm nearly shut.
    const Vec3 goals[] = {{0.3f, 1.6f, 0.2f},
                          {0.1f, 1.2f, 0.3f},
                          {-0.2f, 1.5f, 0.3f},
                          {0.4f, 1.5f, -0.1f},
                          {0.05f, 1.45f, 0.05f}};
    for (bool straight : {false, true})
        for (const Vec3& goal : goals) {
            Chain chain(straight);
            chain.Solve({goal, 1.0f, {}, 0.0f, {0, 0, -1}});
            EXPECT_LT(Vec3::Distance(chain.endPos(), goal), 0.01f)
                << goal.x << " " << goal.y << " " << goal.z;
            // Bones keep their lengths.
            EXPECT_NEAR(Vec3::Distance(chain.midPos(), chain.upper.transform().position()), 0.3f, 1e-4f);
            EXPECT_NEAR(Vec3::Distance(chain.endPos(), chain.midPos()), 0.25f, 1e-4f);
        }
}

TEST(TwoBoneIK, PointsStraightAtAGoalOutOfReach) {
    Chain chain;
    // About 1.05 from the shoulder, nearly twice the chain's full length of 0.55.
    Vec3 goal{0.5f, 2.2f, 0.6f};
    chain.Solve({goal, 1.0f, {}, 0.0f, {0, 0, -1}});
    Vec3 root = chain.upper.transform().position();
    EXPECT_LT(Vec3::Angle(chain.endPos() - root, goal - root), 0.5f);
    EXPECT_LT(Vec3::Angle(chain.midPos() - root, goal - root), 1.0f); // a hair short of straight
    EXPECT_NEAR(Vec3::Distance(chain.endPos(), root), 0.55f, 1e-3f);
}

TEST(TwoBoneIK, BendsTowardTheHint) {
    // Above, below, in front of and behind the arm, so the elbow has to swing all the way round.
    const Vec3 hints[] = {{0.2f, 2.5f, 0.1f}, {0.2f, 0.5f, 0.1f}, {0.2f, 1.5f, 1.5f}, {0.2f, 1.5f, -1.5f}};
    Vec3 goal{0.35f, 1.5f, 0.15f};
    for (const Vec3& hint : hints) {
        Chain chain;
        chain.Solve({goal, 1.0f, hint, 1.0f, {0, 0, -1}});
        EXPECT_LT(Vec3::Distance(chain.endPos(), goal), 0.01f);
        // The elbow's offset from the shoulder-goal line points at the hint's offset.
        Vec3 root = chain.upper.transform().position();
        Vec3 line = (goal - root).Normalized();
        // Removes the part along the shoulder-goal line. The hints are not square to that line,
        // and only the direction around it can be compared.
        Vec3 elbowSide = Vec3::ProjectOnPlane(chain.midPos() - root, line);
        Vec3 hintSide = Vec3::ProjectOnPlane(hint - root, line);
        EXPECT_LT(Vec3::Angle(elbowSide, hintSide), 1.0f) << hint.y << " " << hint.z;
    }
}

TEST(TwoBoneIK, PositionWeightMovesPartWay) {
    struct Case {
        float weight, fraction;
    };
    const Case cases[] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}};
    Vec3 goal{0.2f, 1.7f, 0.25f};
    for (const Case& k : cases) {
        Chain chain;
        // Read before solving, since Solve moves the joint. At weight 0.5 the end should land
        // midway, near (0.37, 1.6, 0.08).
        Vec3 start = chain.endPos();
        chain.Solve({goal, k.weight, {}, 0.0f, {0, 0, -1}});
        EXPECT_LT(Vec3::Distance(chain.endPos(), Vec3::Lerp(start, goal, k.fraction)), 0.01f) << k.weight;
    }
}

// A humanoid whose controller has one IK layer; the test sets goals from the IK callback.
class IkDriver : public Component {
public:
    std::function<void(Animator&)> drive;
    void OnAnimatorIK(int) override {
        // Calling an empty std::function throws, and a test clears drive to run a step without
        // goals. The animator is looked up at call time, so it may be added after this component.
        if (drive) drive(*GetComponent<Animator>());
    }
};

struct IkFixture {
    Runtime runtime;
    Scene& scene = runtime.CreateScene("Fixture");
    testrig::Humanoid body{scene};
    Animator* animator = nullptr;
    IkDriver* driver = nullptr;
    IkFixture() {
        AnimatorController c;
        AnimatorLayer base;
        // Turns on the IK callback for this layer, which is where the goals are set.
        base.ikPass = true;
        // A held pose, so changes in the limbs come from IK and not from the clip.
        base.states = {{"Idle", Motion::Of(testrig::HoldClip("idle", {"mixamorig:Spine"}, {0}))}};
        c.layers = {base};
        // Must sit on the same object as the animator, because the callback finds it with
        // GetComponent.
        driver = &body.root->AddComponent<IkDriver>();
        animator = &body.root->AddComponent<Animator>(MakeController(c));
    }
};

TEST(AnimatorIK, LimbGoalsSetInTheCallbackAreSolved) {
    IkFixture f;
    Vec3 handGoal{-0.3f, 1.2f, 0.35f}, footGoal{0.15f, 0.3f, 0.3f};
    Quat handTurn = Quat::Euler(0, 0, 60);
    // Captures the goals by reference; they outlive the step that reads them.
    f.driver->drive = [&](Animator& a) {
        a.SetIKPosition(AvatarIKGoal::LeftHand, handGoal);
        a.SetIKPositionWeight(AvatarIKGoal::LeftHand, 1);
        a.SetIKRotation(AvatarIKGoal::LeftHand, handTurn);
        a.SetIKRotationWeight(AvatarIKGoal::LeftHand, 1);
        a.SetIKPosition(AvatarIKGoal::RightFoot, footGoal);
        // Only a position is asked of the foot. Position and rotation have separate weights.
        a.SetIKPositionWeight(AvatarIKGoal::RightFoot, 1);
    };
    f.scene.Step(0.02f);
    EXPECT_LT(Vec3::Distance(f.body.Bone("LeftHand").position(), handGoal), 0.01f);
    EXPECT_LT(Quat::Angle(f.body.Bone("LeftHand").rotation(), handTurn), 0.1f);
    EXPECT_LT(Vec3::Distance(f.body.Bone("RightFoot").position(), footGoal), 0.01f);
    // Knees bend forward by default.
    EXPECT_GT(f.body.Bone("RightLeg").position().z, 0.05f);

    // Goals not set again read weight 0, and the next evaluation starts from the animated pose.
    f.driver->drive = nullptr;
    f.scene.Step(0.02f);
    EXPECT_EQ(f.animator->GetIKPositionWeight(AvatarIKGoal::LeftHand), 0.0f);
    // The hand has to be well away from the old goal, which shows the solved pose was not carried
    // over.
    EXPECT_GT(Vec3::Distance(f.body.Bone("LeftHand").position(), handGoal), 0.1f);
}

TEST(AnimatorIK, LookAtTurnsTheHeadTowardTheTargetWithinItsClamp) {
    struct Case {
        float yawOfTarget; // degrees off the body's forward
        float weight, clamp;
        float expectedYaw; // of the head's forward
    };
    // The turn is limited to 180 * (1 - clamp) degrees: 0.5 allows 90, 0.75 allows 45 and 0 sets
    // no limit. So a target at 150 with clamp 0.5 gives 90, and one at 60 with weight 0.5 and
    // clamp 0 gives 30.
    const Case cases[] = {
        {40, 1, 0.5f, 40},  {-70, 1, 0.5f, -70}, {150, 1, 0.5f, 90},   {-150, 1, 0.5f, -90},
        {60, 1, 0.75f, 45}, {60, 0, 0.5f, 0},    {60, 0.5f, 0.0f, 30},
    };
    for (const Case& k : cases) {
        IkFixture f;
        Vec3 headPos = f.body.Bone("Head").position();
        // Level with the head and 3 units away, so the wanted turn is pure yaw.
        Vec3 target = headPos + Quat::Euler(0, k.yawOfTarget, 0) * Vec3{0, 0, 3};
        f.driver->drive = [&](Animator& a) {
            a.SetLookAtPosition(target);
            // Body and eyes get no share here, so the head alone has to make the whole turn.
            a.SetLookAtWeight(k.weight, 0.0f, 1.0f, 0.0f, k.clamp);
        };
        f.scene.Step(0.02f);
        Vec3 forward = f.body.Bone("Head").forward();
        float yaw = Vec3::SignedAngle(Vec3::Forward(), forward, Vec3::Up());
        EXPECT_NEAR(yaw, k.expectedYaw, 1.0f) << k.yawOfTarget << " " << k.weight << " " << k.clamp;
    }
}

TEST(AnimatorIK, BodyWeightSharesTheTurnWithTheSpine) {
    IkFixture f;
    Vec3 target = f.body.Bone("Head").position() + Vec3{3, 0, 3}; // 45 degrees right
    f.driver->drive = [&](Animator& a) {
        a.SetLookAtPosition(target);
        a.SetLookAtWeight(1.0f, 0.5f, 1.0f, 1.0f, 0.5f);
    };
    f.scene.Step(0.02f);
    float spineYaw = Vec3::SignedAngle(Vec3::Forward(), f.body.Bone("Spine2").forward(), Vec3::Up());
    // Half of 45 degrees is 22.5; the wide bounds ask only that the spine takes a real share and
    // leaves some for the head.
    EXPECT_GT(spineYaw, 10.0f);
    EXPECT_LT(spineYaw, 35.0f);
    Transform& head = f.body.Bone("Head");
    // The direction is taken from the head's position after the step, because turning the spine
    // moves the head.
    EXPECT_LT(Vec3::Angle(head.forward(), target - head.position()), 1.5f);
    Transform& eye = f.body.Bone("LeftEye");
    // Measured from the eye itself, which sits off the head's centre and so needs a slightly
    // different angle.
    EXPECT_LT(Vec3::Angle(eye.forward(), target - eye.position()), 1.0f);
}

} // namespace
} // namespace nagar
