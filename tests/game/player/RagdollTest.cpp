// The ragdoll switch, the fall and the get-up, on the game's own humanoid: its ragdoll, its
// controller and clips, and the shipped player template.

#include "content/characters/HumanoidModel.h"
#include "content/characters/PlayerAnimations.h"
#include "content/fixtures/PhysicsFixtures.h"
#include "content/player/Player.h"
#include "engine/anim/Animator.h"
#include "engine/base/Log.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/CharacterMover.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joints.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Runtime.h"
#include "game/core/Controls.h"
#include "game/core/Layers.h"
#include "game/core/Tags.h"
#include "game/player/PlayerControl.h"
#include "game/player/PlayerDeath.h"
#include "game/player/RagdollGuide.h"
#include "game/player/RagdollHelper.h"
#include "game/player/RagdollPartScript.h"
#include "game/player/RagdollScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace nagar::testing {
namespace {

// At this step 1 s is 50 frames and 0.1 s is 5, which is how the frame counts in the tests below
// turn into times.
constexpr float kStep = 0.02f; // one physics step a frame, so stages line up with frames

// Drops the height so that positions, velocities and directions can be compared along the ground
// alone. The argument is a copy, so the caller's vector is untouched.
Vec3 Flat(Vec3 v) {
    v.y = 0;
    return v;
}

// The humanoid with nothing but its ragdoll switch on it.
struct DollWorld {
    Runtime rt;
    Scene& scene = rt.CreateScene("DollFixture");
    SceneObject* root = nullptr;
    RagdollHelper* helper = nullptr;
    Animator* anim = nullptr;
    BuiltHumanoid body;

    // A groundTop above zero adds a 20 m square platform with its top at that height; zero leaves
    // just the flat ground. The caller places the doll itself, so `at` has to include the
    // platform's height.
    explicit DollWorld(const Vec3& at = {}, const Quat& facing = Quat::Identity(), float groundTop = 0.0f) {
        MakeFlatGround(scene);
        if (groundTop > 0.0f) {
            SceneObject& platform = scene.CreateObject("Platform");
            // The box is centred on its position, so half the height puts its underside at 0 and
            // its top at groundTop: for 0.4 the centre is at 0.2.
            platform.transform().SetPosition({0, groundTop * 0.5f, 0});
            platform.AddComponent<BoxCollider>().SetSize({20, groundTop, 20});
        }
        root = &scene.CreateObject("Doll");
        root->transform().SetPositionAndRotation(at, facing);
        body = BuildHumanoid(*root, {}, MakePlayerController());
        helper = &root->AddComponent<RagdollHelper>();
        helper->layer = LayerMask({layers::Default});
        anim = body.animator.Get();
        // One step lets the helper start up, so tests receive a doll whose bodies are already
        // listed and kinematic.
        Frames(1);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene.Step(kStep);
    }
    // Rounded, not truncated, because a float quotient can land just under the whole number of
    // frames.
    void Seconds(float s) { Frames(int(std::lround(s / kStep))); }
    // True when each body exists and matches the argument. A mixture of kinematic and free bodies
    // fails for both arguments, so a false answer does not mean that the opposite holds.
    bool AllKinematic(bool kinematic) const {
        for (const Ref<RigidBody>& b : body.bodyParts)
            if (!b || b->isKinematic() != kinematic) return false;
        return true;
    }
};

// The shipped player template on flat ground, with scripted input.
struct PlayerOnGround {
    Runtime rt;
    Input& input = rt.AddService<Input>(&rt, GameControls());
    ScriptedInput& script = input.AddDevice<ScriptedInput>(input);
    Scene& scene = rt.CreateScene("PlayerRagdollFixture");
    PlayerControl* player = nullptr;
    RagdollHelper* helper = nullptr;
    Animator* anim = nullptr;

    // No frame is stepped here, unlike in DollWorld. A test can therefore act before the player's
    // first frame, and one that needs a player already standing has to step first.
    explicit PlayerOnGround(const Vec3& at = {}, const Quat& facing = Quat::Identity()) {
        MakeFlatGround(scene);
        // Spawn looks the template up by name, so it has to be registered beforehand.
        RegisterPlayer(rt);
        SceneObject* root = scene.Spawn("Player", at, facing);
        player = root->GetComponent<PlayerControl>();
        helper = root->GetComponent<RagdollHelper>();
        anim = player->_animator.Get();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene.Step(kStep);
    }
    void Seconds(float s) { Frames(int(std::lround(s / kStep))); }
    double Now() const { return scene.time().time; }
    // Steps until `done` holds or `limit` seconds pass; false on the limit.
    bool StepUntil(const std::function<bool()>& done, float limit) {
        // The condition is tested before each step, so one that already holds costs no time, and
        // once more after the last step. It runs once per frame, which lets callers record things
        // in it or set flags from it.
        for (int i = 0; i < int(limit / kStep); ++i) {
            if (done()) return true;
            Frames(1);
        }
        return done();
    }
};

// --- the switch -----------------------------------------------------------------------------

struct SwitchCase {
    // The first two fields are the starting state and the value passed to the setter; the other
    // three are what is expected straight after the call.
    RagdollState from;
    bool request;
    RagdollState to;
    bool kinematic;
    bool animatorOn;
};

TEST(RagdollSwitch, SetterActsOnlyFromItsOwnStateAndNeverWhileBlendingBack) {
    using S = RagdollState;
    const SwitchCase cases[] = {
        {S::animated, true, S::ragdolled, false, false},
        {S::animated, false, S::animated, true, true},
        {S::ragdolled, true, S::ragdolled, false, false},
        {S::ragdolled, false, S::blendToAnim, true, true},
        {S::blendToAnim, true, S::blendToAnim, true, true},
        {S::blendToAnim, false, S::blendToAnim, true, true},
    };
    for (const SwitchCase& c : cases) {
        DollWorld w;
        // The blending state can be reached only through the ragdoll, so both non-animated cases
        // go limp first and the blend case is then switched back.
        if (c.from != S::animated) w.helper->SetRagdolled(true);
        w.Frames(5);
        if (c.from == S::blendToAnim) w.helper->SetRagdolled(false);
        ASSERT_EQ(w.helper->state, c.from);
        // The end time is read one frame before the call under test. The clock has moved on by
        // then, so a setter that stamped the time when it should not would show up as a
        // difference.
        const float endBefore = w.helper->ragdollingEndTime;
        w.Frames(1);

        w.helper->SetRagdolled(c.request);
        const std::string label =
            std::string(RagdollStateName(c.from)) + " <- " + (c.request ? "true" : "false");
        EXPECT_EQ(w.helper->state, c.to) << label;
        // The getter also answers true during the blend back, though the bodies are kinematic and
        // the animator is on again by then.
        EXPECT_EQ(w.helper->ragdolled(), c.to != S::animated) << label;
        EXPECT_TRUE(w.AllKinematic(c.kinematic)) << label;
        EXPECT_EQ(w.anim->enabled, c.animatorOn) << label;
        // Leaving the ragdoll is the one change that stamps the end time, which the blend later
        // measures from; the other five cases must keep the old value.
        if (c.from == S::ragdolled && !c.request)
            EXPECT_FLOAT_EQ(w.helper->ragdollingEndTime, float(w.scene.time().time)) << label;
        else
            EXPECT_FLOAT_EQ(w.helper->ragdollingEndTime, endBefore) << label;
    }
}

TEST(RagdollSwitch, StartUpListsEveryTransformAndMakesTheBodiesKinematic) {
    DollWorld w;
    EXPECT_TRUE(w.AllKinematic(true));
    ASSERT_FALSE(w.helper->bodyParts.empty());
    EXPECT_EQ(w.helper->bodyParts.front().transform.Get(), &w.root->transform());
    size_t transforms = 0;
    // A std::function, because the walk calls itself for each child. It counts the root too, as
    // the helper's list does.
    std::function<void(Transform&)> count = [&](Transform& t) {
        ++transforms;
        for (int i = 0; i < t.childCount(); ++i) count(*t.GetChild(i));
    };
    count(w.root->transform());
    // The helper's bodyParts holds one entry per transform, while the model's list of the same
    // name holds the rigid bodies.
    EXPECT_EQ(w.helper->bodyParts.size(), transforms);
    EXPECT_EQ(w.helper->anim.Get(), w.anim);
}

struct LyingCase {
    float pitch; // of the whole body: -90 lies on the back, +90 on the belly
    const char* pulse;
    const char* other;
};

TEST(RagdollSwitch, TheReturnPulsesWhichSideTheBodyLiesOnForOneFrame) {
    for (LyingCase c : {LyingCase{-90, "GetUpFromBack", "GetUpFromBelly"},
                        LyingCase{90, "GetUpFromBelly", "GetUpFromBack"}}) {
        // Started 0.3 m up so that the tipped body does not begin inside the ground. The three
        // limp frames after it last 0.06 s, too short for it to roll onto its other side.
        DollWorld w({0, 0.3f, 0}, Quat::Euler(c.pitch, 0, 0));
        w.helper->SetRagdolled(true);
        w.Frames(3);
        w.helper->SetRagdolled(false);
        // Read before any further step, because the flag is already cleared by the end of the next
        // frame.
        EXPECT_TRUE(w.anim->GetBool(c.pulse)) << c.pulse;
        EXPECT_FALSE(w.anim->GetBool(c.other)) << c.pulse;
        w.Frames(1);
        EXPECT_FALSE(w.anim->GetBool(c.pulse)) << "cleared in the late tick";
    }
}

// --- the blend back ----------------------------------------------------------------------------

TEST(RagdollBlend, TheRootLandsUnderTheRecordedHipsAtTheProbedHeightAndTheHipsSlideIntoTheAnimation) {
    const float groundTop = 0.4f; // a raised floor: the root must take the probe's height
    DollWorld w({0, groundTop, 0}, Quat::Identity(), groundTop);
    // Hold the get-up's first pose so the animated target stays put while we measure.
    w.anim->SetLayerWeight(playerlayers::Stand, 1);
    w.anim->Play("stand_back", playerlayers::Stand, 0.0f);
    w.anim->speed = 0;
    w.Frames(2);
    Transform& hips = *w.body.hips;
    // Where the frozen pose puts the hips relative to the root. Sent through the root's transform
    // later, it gives the place the animation wants the hips, even while the blend holds them
    // elsewhere.
    const Vec3 animatedLocalHips = hips.localPosition();

    w.helper->SetRagdolled(true);
    // The push carries the body away from its root. If it fell on the spot, a root that was never
    // moved could pass the position check below.
    for (const Ref<RigidBody>& b : w.body.bodyParts) b->SetVelocity({2.0f, 0, 1.0f});
    w.Seconds(3.0f);
    const Vec3 restingHips = hips.position();
    const float startYaw = w.root->transform().eulerAngles().y;

    w.helper->SetRagdolled(false);
    EXPECT_LT(Vec3::Distance(w.helper->ragdolledHipPosition, restingHips), 1e-4f);
    w.Frames(2); // both inside the 0.05 s re-placement
    Transform& root = w.root->transform();
    EXPECT_NEAR(root.position().y, groundTop, 1e-3f);
    // The root is not put at the hips themselves: it is shifted until the animated hips would
    // stand over the recorded ones, compared along the ground only.
    EXPECT_LT(
        Vec3::Distance(Flat(root.TransformPoint(animatedLocalHips)), Flat(w.helper->ragdolledHipPosition)),
        0.02f);
    // The body's heading is the flat direction from the midpoint of the feet to the head, taken
    // the same way for the pose and for the ragdoll's recorded points.
    const Vec3 feet = (w.body.leftFoot->position() + w.body.rightFoot->position()) * 0.5f;
    const Vec3 animatedDirection = Flat(w.body.head->position() - feet);
    const Vec3 ragdollDirection = Flat(w.helper->ragdolledHeadPosition - w.helper->ragdolledFeetPosition);
    EXPECT_LT(Vec3::Angle(animatedDirection, ragdollDirection), 3.0f);
    EXPECT_LT(Vec3::Distance(hips.position(), restingHips), 1e-3f) << "held where the ragdoll left them";
    EXPECT_NE(root.eulerAngles().y, startYaw);

    const Vec3 placedRoot = root.position();
    // With the 2 frames before, this makes 15 frames of 0.02 s.
    w.Frames(13); // 0.30 s after the end: halfway through the slide
    const Vec3 animatedHips = root.TransformPoint(animatedLocalHips);
    // The ragdoll's share of the pose: 1 until 0.05 s after the end, then falling to 0 over 0.5 s.
    // At 0.30 s it is 1 - 0.25 / 0.5 = 0.5.
    const float b = 1.0f - (float(w.scene.time().time) - w.helper->ragdollingEndTime - 0.05f) / 0.5f;
    EXPECT_NEAR(b, 0.5f, 0.05f);
    EXPECT_LT(Vec3::Distance(hips.position(), Vec3::Lerp(animatedHips, restingHips, b)), 0.01f);
    EXPECT_EQ(w.helper->state, RagdollState::blendToAnim);

    // Now 30 frames, or 0.60 s, have passed since the end, beyond the 0.55 s at which the share
    // reaches zero.
    w.Frames(15);
    EXPECT_EQ(w.helper->state, RagdollState::animated);
    EXPECT_LT(Vec3::Distance(hips.localPosition(), animatedLocalHips), 1e-3f);
    EXPECT_LT(Vec3::Distance(root.position(), placedRoot), 1e-5f) << "the root moves only at first";
}

// --- the ragdoll itself -------------------------------------------------------------------------

struct TumbleCase {
    const char* name;
    Vec3 start;
    Vec3 velocity;
    Vec3 spin; // rad/s
};

TEST(RagdollBody, ATumblingHumanoidComesToRestOnFlatGround) {
    const TumbleCase cases[] = {
        {"crumples where it stands", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"thrown at a run", {0, 0, 0}, {0, 0.5f, 8}, {4, 0, 0}},
        {"dropped from a height", {0, 3, 0}, {1, 0, 0}, {0, 3, 2}},
        {"flung sideways spinning", {0, 0.5f, 0}, {-6, 3, 2}, {0, 0, 7}},
    };
    for (const TumbleCase& c : cases) {
        DollWorld w(c.start);
        w.helper->SetRagdolled(true);
        // Each body gets the same velocity and its own copy of the spin. They do not start as one
        // rigid turning shape, so the joints have to pull them together at once.
        for (const Ref<RigidBody>& b : w.body.bodyParts) {
            b->SetVelocity(c.velocity);
            b->SetAngularVelocity(c.spin);
        }
        w.Seconds(4.0f);
        // The first 4 s need only bring the hips below 1 m/s; sleep is asked for after 6 s more.
        EXPECT_LT(w.body.hipsRig->velocity().Magnitude(), 1.0f) << c.name << ": still tumbling after 4 s";
        for (const Ref<RigidBody>& b : w.body.bodyParts) {
            // An assertion, because once a position is not finite the remaining checks on this
            // body mean nothing.
            ASSERT_TRUE(b->transform().position().IsFinite()) << c.name;
            // Bone origins may dip up to 5 cm below the ground's surface; anything deeper counts
            // as sinking through.
            EXPECT_GT(b->transform().position().y, -0.05f) << c.name << " " << b->gameObject().name();
        }
        w.Seconds(6.0f);
        // At rest and asleep: the joints' tremor does not keep a lying body awake.
        for (const Ref<RigidBody>& b : w.body.bodyParts) {
            EXPECT_TRUE(b->IsSleeping()) << c.name << " " << b->gameObject().name();
            EXPECT_LT(b->velocity().Magnitude(), 0.15f) << c.name << " " << b->gameObject().name();
            EXPECT_LT(b->angularVelocity().Magnitude(), 0.5f) << c.name << " " << b->gameObject().name();
        }
    }
}

struct DropCase {
    float height; // metres above the kerb-high slab, from rest
};

TEST(RagdollBody, ADropFromAnyHeightLandsOnTheSlabNotInsideIt) {
    // The plaza's build: a thin kerb-high slab on the thick ground box. Fast enough, a limb
    // crosses the slab in one step and the body comes to rest inside the ground.
    constexpr float kSlab = 0.15f;
    for (DropCase c : {DropCase{30}, DropCase{300}, DropCase{400}, DropCase{500}, DropCase{1000}}) {
        DollWorld w({0, kSlab + c.height, 0}, Quat::Identity(), kSlab);
        w.helper->SetRagdolled(true);
        // Down, and still for a second (the drag makes a long fall slower than a free one).
        int still = 0;
        // Runs until 50 slow frames in a row, or for 60 s at most. The row has to be unbroken
        // because the fall starts from rest: its first few frames are slow as well, but the count
        // returns to zero once the body picks up speed.
        for (int i = 0; i < int(60.0f / kStep) && still < int(1.0f / kStep); ++i) {
            w.Frames(1);
            still = w.body.hipsRig->velocity().Magnitude() < 1.0f ? still + 1 : 0;
        }
        for (const Ref<RigidBody>& b : w.body.bodyParts) {
            ASSERT_TRUE(b->transform().position().IsFinite()) << c.height;
            // The limit is 0.10 m, so a limb lying on the ground box at height 0, underneath the
            // slab's top, fails.
            EXPECT_GT(b->transform().position().y, kSlab - 0.05f)
                << c.height << " m: " << b->gameObject().name();
        }
        RaycastHit hit;
        // Casts down from the hips with the same layer mask that DollWorld gives the helper. Hips
        // that had sunk below the slab's top would have no such surface under them, and the height
        // found would not be 0.15.
        ASSERT_TRUE(w.scene.Service<PhysicsWorld>().Raycast(w.body.hips->position(), Vec3::Down(), &hit,
                                                            50.0f, LayerMask({layers::Default})))
            << c.height;
        EXPECT_NEAR(hit.point.y, kSlab, 1e-3f) << c.height << " m: the probe finds the slab's top";
        EXPECT_LT(w.body.hipsRig->velocity().Magnitude(), 1.0f) << c.height << " m: still moving";
    }
}

// --- the player's fall ------------------------------------------------------------------------------

TEST(PlayerRagdollFall, ARunningFallCarriesItsSpeedIntoEveryBodyAndHappensOnce) {
    PlayerOnGround w;
    LogCapture logs;
    w.script.Hold("LeftShift");
    w.script.Axis("Vertical", 1.0f);
    // One step after the fall the planted foot's friction has thrown the hips up to 0.4 m/s past
    // the running speed, depending on where in its stride the body falls; this run-up ends in a
    // stride where it is well inside the bound.
    w.Seconds(1.9f);
    // Sampled before the fall, since the mover is disabled by it; this is the speed that each body
    // is measured against.
    const Vec3 running = Flat(w.player->_characterController->velocity());
    ASSERT_NEAR(running.Magnitude(), PlayerControl::kRunSpeed, 0.3f);

    w.player->loseControl = true;
    w.Frames(1);
    EXPECT_EQ(w.helper->state, RagdollState::ragdolled);
    EXPECT_FALSE(w.player->_characterController->enabled);
    EXPECT_FALSE(w.anim->enabled);
    const Vec3 along = running.Normalized();
    // One step on, the joints and the feet's contact with the ground have had their say.
    EXPECT_NEAR(Vec3::Dot(w.player->hipsRig->velocity(), along), running.Magnitude(), 0.3f);
    for (const Ref<RigidBody>& b : w.player->bodyParts) {
        ASSERT_FALSE(b->isKinematic()) << b->gameObject().name();
        EXPECT_NEAR(Vec3::Dot(b->velocity(), along), running.Magnitude(), 1.2f) << b->gameObject().name();
    }
    EXPECT_TRUE(w.player->controlable);
    // The switch to ragdoll is immediate but the loss of control is not: these checks at 0.04 s
    // and 0.12 s lie on either side of the 0.1 s delay.
    w.Frames(2); // 0.04 s after the fall's step
    EXPECT_TRUE(w.player->controlable);
    w.Frames(4); // 0.12 s
    EXPECT_FALSE(w.player->controlable) << "control goes 0.1 s into the fall";

    w.player->loseControl = true; // asked again mid-tumble
    w.Frames(10);
    // Counts lines that are exactly this text. The capture was opened before the run, so a second
    // fall set off by the repeated request would make it two.
    EXPECT_EQ(std::count(logs.Lines().begin(), logs.Lines().end(), "LostControl"), 1);

    // Asked over and over while getting up: the ragdoll waits until control has come back.
    ASSERT_TRUE(w.StepUntil([&] { return w.helper->state == RagdollState::blendToAnim; }, 10.0f));
    bool reRagdolled = false;
    ASSERT_TRUE(w.StepUntil(
        [&] {
            if (w.helper->state == RagdollState::ragdolled) reRagdolled = true;
            // The request is repeated only while control is away. Raised in the frame control
            // returns, it would be a legitimate new fall and spoil the final state checked below.
            if (!w.player->controlable) w.player->loseControl = true;
            return w.player->controlable;
        },
        6.0f));
    EXPECT_FALSE(reRagdolled);
    EXPECT_EQ(w.helper->state, RagdollState::animated);
    EXPECT_TRUE(w.player->_characterController->enabled);
}

// The first physics step at rest after the body has tumbled: when the get-up's timeline starts.
// A body going limp on its feet topples slowly at first; that is not yet the rest after the fall.
double StepUntilResting(PlayerOnGround& w) {
    // A negative value means that no rest has begun. It is also what comes back when the body
    // never tumbles or is still moving at the 10 s limit, so callers check for zero or more.
    double restStart = -1;
    bool tumbled = false;
    w.StepUntil(
        [&] {
            // The player's own hip speed decides, with 1 m/s as the border between tumbling and
            // resting.
            const bool moving = w.player->hipsSpeed >= 1.0f;
            // Stays true once set, so the slow start of the topple is ignored while slow frames
            // after it count as rest.
            tumbled = tumbled || moving;
            if (moving || !tumbled)
                restStart = -1;
            else if (restStart < 0)
                restStart = w.Now();
            // A rest has to last more than half a second to count, and renewed motion restarts it.
            // The returned time is therefore already about 0.5 s in the past when the caller gets
            // it.
            return restStart >= 0 && w.Now() - restStart > 0.5;
        },
        10.0f);
    return restStart;
}

TEST(PlayerRagdollGetUp, ControlComesBackOneOrTwoSecondsAfterRestThenFourMore) {
    // The wait before the get-up is random, so three fixed seeds give different but repeatable
    // draws.
    for (uint64_t seed : {1u, 2u, 3u}) {
        PlayerOnGround w;
        w.scene.random().Seed(seed);
        w.Frames(2);
        w.player->loseControl = true;
        const double restStart = StepUntilResting(w);
        ASSERT_GE(restStart, 0.0) << "never came to rest";
        ASSERT_TRUE(w.StepUntil([&] { return w.helper->state != RagdollState::ragdolled; }, 3.0f));
        const double getUp = w.Now();
        // The wait lies between 1 and 2 s. The upper bound gets one extra step, because the change
        // is noticed only on a frame boundary, and 1e-3 covers rounding of the clock.
        EXPECT_GE(getUp - restStart, 1.0 - 1e-3) << "seed " << seed;
        EXPECT_LE(getUp - restStart, 2.0 + kStep + 1e-3) << "seed " << seed;
        ASSERT_TRUE(w.StepUntil([&] { return w.player->controlable; }, 6.0f));
        // Measured from the moment the body leaves the ragdoll state, so the blend back is part of
        // these four seconds.
        EXPECT_NEAR(w.Now() - getUp, 4.0, kStep + 1e-3) << "seed " << seed;
        EXPECT_FALSE(w.player->loseControl);
        EXPECT_FALSE(w.player->standOnce) << "set again 0.1 s later";
        w.Seconds(0.12f);
        EXPECT_TRUE(w.player->standOnce);
    }
}

TEST(PlayerRagdollGetUp, OneStepOfRenewedMotionCancelsEveryPendingGetUp) {
    PlayerOnGround w;
    w.Frames(2);
    w.player->loseControl = true;
    const double restStart = StepUntilResting(w);
    ASSERT_GE(restStart, 0.0);
    w.Seconds(0.3f); // 0.8 s at rest: plenty of get-ups waiting
    ASSERT_TRUE(w.player->IsSequenceRunning("StandUp"));
    // Written straight into the player, above the 1 m/s that separates moving from resting, so the
    // pending get-ups see motion while the body itself lies still.
    w.player->hipsSpeed = 1.5f; // one step of motion
    w.Frames(1);
    EXPECT_FALSE(w.player->IsSequenceRunning("StandUp"));
    const double kick = w.Now();
    ASSERT_TRUE(w.StepUntil([&] { return w.helper->state != RagdollState::ragdolled; }, 4.0f));
    // The body had rested for about 0.8 s, so a get-up left over from then could fire from roughly
    // 0.2 s after the kick. Waiting at least a full second again shows that the count started
    // over.
    EXPECT_GE(w.Now() - kick, 1.0 - 1e-3) << "a get-up from before the motion went ahead";
}

struct SideCase {
    // Pitch is the whole body's tilt at the spawn; the other two fields are the side the player
    // should report and the state the Stand layer should play.
    float pitch;
    bool onBack;
    const char* clip;
};

TEST(PlayerRagdollGetUp, LyingOnTheBackOrTheBellyPicksTheMatchingGetUp) {
    for (SideCase c : {SideCase{-90, true, "stand_back"}, SideCase{90, false, "stand_front"}}) {
        PlayerOnGround w({0, 0.3f, 0}, Quat::Euler(c.pitch, 0, 0));
        w.player->loseControl = true; // before its first frame, so it never turns upright
        ASSERT_TRUE(w.StepUntil([&] { return w.helper->state == RagdollState::blendToAnim; }, 6.0f))
            << c.clip;
        // Checked as soon as the blend starts: the side has to be decided by then, since it picks
        // the clip.
        EXPECT_EQ(w.player->fallOnBack, c.onBack) << c.clip;
        w.Frames(10); // past the 0.1 s cross-fade
        EXPECT_TRUE(w.anim->IsInState(playerlayers::Stand, c.clip)) << c.clip;
    }
}

TEST(PlayerRagdollFall, AFallAsControlReturnsTakesTheBodysVelocityNotTheOneFromBeforeTheLastFall) {
    PlayerOnGround w;
    w.Frames(2);
    w.script.Axis("Vertical", 1.0f);
    w.Seconds(2.0f);
    ASSERT_GT(Flat(w.player->_characterController->velocity()).Magnitude(), 2.0f) << "walking";
    // The stick is let go before the fall, so no walking input can explain a drift once control is
    // back.
    w.script.Axis("Vertical", 0.0f);
    w.player->loseControl = true;
    // Control stays on for the first 0.1 s of a fall, so waiting directly for its return would
    // succeed at once. The test waits for the loss first.
    ASSERT_TRUE(w.StepUntil([&] { return !w.player->controlable; }, 1.0f));
    ASSERT_TRUE(w.StepUntil([&] { return w.player->controlable; }, 15.0f));
    // Up 30 m in the very step control is back: the next physics step starts the fall.
    Transform& root = w.player->transform();
    const Vec3 dropAt = root.position() + Vec3{0, 30, 0};
    root.SetPosition(dropAt);
    w.Frames(1);
    ASSERT_EQ(w.helper->state, RagdollState::ragdolled);
    ASSERT_TRUE(w.StepUntil([&] { return w.player->hips->position().y < 0.5f; }, 5.0f));
    // Falling 30 m takes over two seconds, so a leftover walking velocity above 2 m/s would carry
    // the body more than 4 m sideways, far past the 1 m allowed.
    EXPECT_LT(Vec3::Distance(Flat(w.player->hips->position()), Flat(dropAt)), 1.0f)
        << "drifted along the walk from before the first fall";
}

struct OutOfWorldCase {
    const char* name;
    // Beyond an edge the body should land about 3 m inside it, at x = 197 however far out it was
    // sent; below the ground it should return at its own x.
    Vec3 sentTo;  // where the root is teleported
    float landX;  // where the body should come back down, along x
    float within; // metres
};

TEST(PlayerRagdollFall, ABodyFallingOutOfTheWorldComesBackOnTheGroundNearWhereItFell) {
    // The fixture's ground is 400 m square: its edges are at ±200.
    const OutOfWorldCase cases[] = {
        {"past the edge", {260, 5, 0}, 197, 4},
        {"far off the map", {5000, 5, 0}, 197, 4},
        {"under the ground", {30, -20, 0}, 30, 1},
    };
    for (const OutOfWorldCase& c : cases) {
        PlayerOnGround w;
        w.Frames(10); // stands: somewhere to come back to
        LogCapture logs;
        w.player->transform().SetPosition(c.sentTo);
        ASSERT_TRUE(w.StepUntil([&] { return w.helper->ragdolled(); }, 1.0f)) << c.name;
        // Control alone is not enough, as it is still on at the very start of a fall; the
        // lost-control flag has to be clear as well.
        ASSERT_TRUE(w.StepUntil([&] { return w.player->controlable && !w.player->loseControl; }, 30.0f))
            << c.name << ": never got up";
        const Vec3 at = w.player->transform().position();
        EXPECT_NEAR(at.x, c.landX, c.within) << c.name;
        EXPECT_NEAR(at.z, 0.0f, 1.0f) << c.name;
        EXPECT_NEAR(at.y, 0.0f, 0.1f) << c.name << ": on the ground";
        // Searches inside each line, as the message may carry other text. Exactly one match means
        // that the body was brought back once and did not fall out again.
        EXPECT_EQ(
            std::count_if(logs.Lines().begin(), logs.Lines().end(),
                          [](const std::string& l) { return l.find("fell out of the world") != l.npos; }),
            1)
            << c.name;
    }
}

struct ViewCase {
    const char* name;
    float dropFrom; // metres above the ground; 0: knocked over where it stands
};

TEST(PlayerRagdollFall, TheFirstPersonViewRidesTheHeadThroughTheFallAndTheGetUp) {
    for (ViewCase c : {ViewCase{"knocked over", 0}, ViewCase{"a 10 m drop", 10}}) {
        PlayerOnGround w;
        w.Frames(2);
        w.player->fpsCamera->SetActive(true);
        w.Frames(30);
        // The view and the head are references, so each later read gives the current position with
        // no need to fetch them again.
        const Transform& view = w.player->fpsCamera->transform();
        const Transform& head = *w.anim->GetBoneTransform(HumanBodyBones::Head);
        // The view sits at some distance from the head even when standing, so the fall is judged
        // by how far this distance changes, not by the distance itself.
        const float onFoot = Vec3::Distance(view.position(), head.position());
        if (c.dropFrom > 0)
            w.player->transform().SetPosition(w.player->transform().position() + Vec3{0, c.dropFrom, 0});
        else
            w.player->loseControl = true;
        // Starts measuring once control is gone, so that the loop below can take its return as the
        // end of the get-up.
        ASSERT_TRUE(w.StepUntil([&] { return !w.player->controlable; }, 2.0f)) << c.name;
        float worstGap = 0, worstJump = 0;
        Vec3 lastView = view.position(), lastHead = head.position();
        bool up = false;
        for (int i = 0; i < int(20.0f / kStep) && !up; ++i) {
            w.Frames(1);
            up = w.player->controlable;
            worstGap =
                std::max(worstGap, std::fabs(Vec3::Distance(view.position(), head.position()) - onFoot));
            // The view moves with the head, frame by frame: nothing but the head's own motion.
            worstJump =
                std::max(worstJump, Vec3::Distance(view.position() - lastView, head.position() - lastHead));
            lastView = view.position();
            lastHead = head.position();
        }
        ASSERT_TRUE(up) << c.name << ": never got up";
        EXPECT_LT(worstGap, 0.1f) << c.name << ": the view left the head";
        EXPECT_LT(worstJump, 0.1f) << c.name << ": the view jumped";
        // Back on foot it settles to its own pose, without a jump either.
        for (int i = 0; i < int(2.0f / kStep); ++i) {
            // The player now stands still, so here the view's own movement per frame can be
            // limited directly.
            const Vec3 before = view.position();
            w.Frames(1);
            EXPECT_LT(Vec3::Distance(view.position(), before), 0.1f) << c.name << ", on foot";
        }
    }
}

// --- death --------------------------------------------------------------------------------------------

struct DeathCase {
    const char* name;
    float intoGetUp; // seconds after the get-up starts; negative: while resting
};

TEST(PlayerRagdollDeath, ADeadPlayerStaysDownWhenDyingAtRestOrWhileGettingUp) {
    // The offsets fall into different stages: 0.2 s is inside the 0.55 s blend, 1.5 s is after it
    // with control still away, and 3.9 s is just short of the 4 s at which control returns.
    for (DeathCase c : {DeathCase{"at rest", -1}, DeathCase{"blending back", 0.2f},
                        DeathCase{"halfway up", 1.5f}, DeathCase{"nearly up", 3.9f}}) {
        PlayerOnGround w;
        w.Frames(2);
        w.player->loseControl = true;
        ASSERT_GE(StepUntilResting(w), 0.0) << c.name;
        if (c.intoGetUp >= 0) {
            ASSERT_TRUE(w.StepUntil([&] { return w.helper->state == RagdollState::blendToAnim; }, 3.0f));
            w.Seconds(c.intoGetUp);
        }
        w.player->playerHealth = 0;
        LogCapture quiet;                               // the fixture has no scene for the death to reload
        w.Seconds(1.0f / PlayerDeath::kDeathTimeScale); // a second of the death's slow motion
        EXPECT_TRUE(w.player->died) << c.name;
        // Needed in the get-up cases above all: the body had already left the ragdoll state and
        // has to go back to it.
        EXPECT_EQ(w.helper->state, RagdollState::ragdolled) << c.name << ": the body went limp";
        bool gotUp = false;
        for (int i = 0; i < int(10.0f / kStep); ++i) {
            w.Frames(1);
            // Looked at in each frame for 10 s, longer than a wait and a get-up together, so that
            // a body which rises and drops again is caught too.
            gotUp = gotUp || w.player->controlable || w.helper->state != RagdollState::ragdolled;
        }
        EXPECT_FALSE(gotUp) << c.name;
        EXPECT_FALSE(w.player->_characterController->enabled) << c.name;
    }
}

// --- the debug ragdoll -----------------------------------------------------------------------------

TEST(RagdollScript, SpaceDropsTheCharacterIntoARawRagdoll) {
    PlayerOnGround w;
    w.player->gameObject().AddComponent<RagdollScript>();
    w.Frames(2);
    w.script.SetKey(Key::Space, true);
    w.Frames(1);
    // The bodies go free and the animator stops, yet the player keeps control and its lost-control
    // flag stays clear: the key works the ragdoll without starting the player's own fall.
    for (const Ref<RigidBody>& b : w.player->bodyParts) EXPECT_FALSE(b->isKinematic());
    EXPECT_FALSE(w.anim->enabled);
    EXPECT_TRUE(w.player->controlable);
    EXPECT_FALSE(w.player->loseControl);
}

struct ImpactCase {
    bool ownBody;
    float speed;
    const char* logged; // nullptr: nothing
};

// The expected text is a hundred times the speed: 120.5 gives 12050. A speed of exactly 100 logs
// nothing, so the limit itself is not a hard impact.
TEST(RagdollPartScript, LogsOnlyHardImpactsFromOutsideItsCharacter) {
    for (ImpactCase c : {ImpactCase{false, 120.5f, "12050"}, ImpactCase{false, 100.0f, nullptr},
                         ImpactCase{true, 150.0f, nullptr}}) {
        DollWorld w;
        RagdollPartScript& part = w.body.head->gameObject().AddComponent<RagdollPartScript>();
        SceneObject& wall = w.scene.CreateObject("Wall");
        Collision hit;
        // The spine belongs to the same doll as the head that carries the script, while the wall
        // is an object apart from it.
        hit.gameObject = c.ownBody ? &w.body.spine->gameObject() : &wall;
        hit.relativeVelocity = {0, 0, c.speed};
        LogCapture logs;
        // The handler is called directly with a made-up collision, so the result depends on these
        // two fields and not on a simulated hit.
        part.OnCollisionEnter(hit);
        if (c.logged) {
            EXPECT_TRUE(logs.Contains(c.logged)) << c.speed;
        } else {
            EXPECT_TRUE(logs.Lines().empty()) << c.speed << (c.ownBody ? " own body" : "");
        }
    }
}

// --- the guide -------------------------------------------------------------------------------------------

TEST(RagdollGuide, LocksTheJointsAndCopiesTargetsPairingListsOnlyAsFarAsTheShorter) {
    // Three joints meet two targets and then four, so each list is the shorter one once.
    for (int targets : {2, 4}) {
        DollWorld w;
        SceneObject& guideObject = w.scene.CreateObject("Guide");
        RagdollGuide& guide = guideObject.AddComponent<RagdollGuide>();
        std::vector<CharacterJoint*> joints;
        // Starts at the second body, and each of the three has to carry a CharacterJoint because
        // the pointer is used unchecked.
        for (int i = 1; i <= 3; ++i) {
            auto* j = w.body.bodyParts[size_t(i)]->GetComponent<CharacterJoint>();
            // A value unlike the limits the guide sets, so that the check below can tell a changed
            // limit from a whole structure overwritten.
            j->highTwistLimit.bounciness = 0.3f;
            joints.push_back(j);
            guide.playerParts.emplace_back(j);
        }
        for (int i = 0; i < targets; ++i) {
            SceneObject& t = guideObject.AddChild("Target" + std::to_string(i));
            // Each target gets its own angle, 10, 20, 30 and 40 degrees, so a joint paired with
            // the wrong target shows up.
            t.transform().SetLocalRotation(Quat::Euler(10.0f * float(i + 1), 0, 0));
            guide.targetParts.emplace_back(t.transform());
        }
        const Quat thirdBefore = joints[2]->transform().localRotation();
        w.anim->enabled = false; // nothing else writes the bones
        w.Frames(1);
        // The starting rotations follow the list of targets, two or four entries, not the three
        // joints.
        ASSERT_EQ(guide.startRots.size(), size_t(targets));
        for (int i = 0; i < 3; ++i) {
            // Locking covers all three joints, including one that has no target to copy.
            EXPECT_FLOAT_EQ(joints[size_t(i)]->lowTwistLimit.limit, 1.0f);
            EXPECT_FLOAT_EQ(joints[size_t(i)]->highTwistLimit.limit, 0.0f);
            EXPECT_FLOAT_EQ(joints[size_t(i)]->swing1Limit.limit, 0.0f);
            EXPECT_FLOAT_EQ(joints[size_t(i)]->swing2Limit.limit, 0.0f);
            EXPECT_FLOAT_EQ(joints[size_t(i)]->highTwistLimit.bounciness, 0.3f) << "kept";
        }
        const int paired = std::min(targets, 3);
        for (int i = 0; i < paired; ++i)
            EXPECT_LT(Quat::Angle(joints[size_t(i)]->transform().localRotation(),
                                  Quat::Euler(10.0f * float(i + 1), 0, 0)),
                      0.01f);
        // With two targets the third joint has no partner and must keep the rotation it had before
        // the step.
        if (targets < 3) {
            EXPECT_LT(Quat::Angle(joints[2]->transform().localRotation(), thirdBefore), 0.01f);
        }
    }
}

} // namespace
} // namespace nagar::testing
