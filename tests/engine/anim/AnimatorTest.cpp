// The animator's runtime rules: when requests take effect, what a layer reports during a
// transition, triggers, conditions, exit times, layer weights and masks, blend trees, disabling,
// root motion, events and the IK callback.
#include "engine/anim/Animator.h"
#include "AnimTestRig.h"
#include "engine/base/Log.h"

#include <gtest/gtest.h>

namespace nagar {
namespace {

using testrig::HoldClip;
using testrig::OffBy;

// Plays small hand-made controllers on a two-bone rig and checks the resulting bone rotations,
// states and logs. Clips hold a bone at one X angle, so the measured angle tells which state or
// blend is showing. A test builds a controller, hands it to the rig, makes requests and then steps
// the scene, because most requests show only after a step. Time moves in steps of 0.05 s, twenty
// to the second, and the expected times below are multiples of that. The last test uses a full
// humanoid instead.
constexpr float kFrame = 0.05f;

// Members are initialised in the order declared, so runtime has to stay above scene, and scene
// above the objects made in it. The children's names are what the clips' bone lists refer to. The
// animator stays null until Make is called or a test sets it.
struct Rig {
    Runtime runtime;
    Scene& scene = runtime.CreateScene("Fixture");
    SceneObject& root = scene.CreateObject("Rig");
    SceneObject& arm = root.AddChild("Arm");
    SceneObject& leg = root.AddChild("Leg");
    Animator* animator = nullptr;

    // Takes the controller by value, so a test that passes a named one keeps its own copy. Tests
    // that need other components on the root add them before this call.
    void Make(AnimatorController c) { animator = &root.AddComponent<Animator>(MakeController(std::move(c))); }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) scene.Step(kFrame);
    }
    Quat armRotation() const { return arm.transform().localRotation(); }
};

// A at 10 degrees, B at 90 degrees (2 s long), both looping, on layer 0.
AnimatorController TwoStates() {
    AnimatorController c;
    c.name = "TwoStates";
    AnimatorLayer base;
    base.name = "Base";
    // A comes first and is the state that plays at the start; its clip has the default length of 1
    // s, which the normalized times below rely on.
    base.states = {{"A", Motion::Of(HoldClip("a", {"Arm"}, {10}))},
                   {"B", Motion::Of(HoldClip("b", {"Arm"}, {90}, 2.0f))}};
    c.layers = {base};
    return c;
}

TEST(Animator, CrossFadeReportsTheOldStateUntilEvaluatedThenTheSourceWhileBlending) {
    Rig rig;
    rig.Make(TwoStates());
    rig.Steps(1);
    EXPECT_LT(OffBy(rig.armRotation(), 10), 0.01f);

    // The request waits for the next step, so the checks right after it still see A and no
    // transition.
    rig.animator->CrossFadeInFixedTime("B", 0.2f);
    EXPECT_TRUE(rig.animator->IsInState(0, "A")); // not evaluated yet
    EXPECT_FALSE(rig.animator->IsInTransition(0));

    rig.Steps(1);
    EXPECT_TRUE(rig.animator->IsInTransition(0));
    EXPECT_TRUE(rig.animator->IsInState(0, "A")); // source reported during the blend
    EXPECT_TRUE(rig.animator->GetNextAnimatorStateInfo(0).IsName("B"));
    float angle = Quat::Angle(rig.armRotation(), Quat::Identity());
    // The bounds only prove that the pose is a mix: more than A's 10 degrees and less than B's 90.
    EXPECT_GT(angle, 10.5f);
    EXPECT_LT(angle, 89.5f);

    rig.Steps(2); // 0.15 s into 0.2 s
    EXPECT_TRUE(rig.animator->IsInState(0, "A"));
    // The blend ends between the third and fifth step, and only then does B become the current
    // state.
    rig.Steps(2); // 0.25 s
    EXPECT_TRUE(rig.animator->IsInState(0, "B"));
    EXPECT_FALSE(rig.animator->IsInTransition(0));
    EXPECT_LT(OffBy(rig.armRotation(), 90), 0.01f);
}

// Each case is checked a frame before and a frame after its expected end, which keeps rounding at
// the boundary from deciding the result. A fixed 0.25 s is five frames, so it is looked at after
// four and six.
TEST(Animator, CrossFadeDurationIsAFractionOfTheTargetLengthAndFixedTimeIsSeconds) {
    struct Case {
        bool fixed;
        float duration;
        int framesStillBlending, framesDone;
    };
    // B is 2 s long: a normalized 0.25 is 0.5 s, ten frames.
    const Case cases[] = {
        {false, 0.25f, 9, 11}, {true, 0.25f, 4, 6}, {true, 0.0f, 0, 1}, {false, 0.0f, 0, 1}};
    for (const Case& c : cases) {
        Rig rig;
        rig.Make(TwoStates());
        rig.Steps(1);
        if (c.fixed)
            rig.animator->CrossFadeInFixedTime("B", c.duration);
        else
            rig.animator->CrossFade("B", c.duration);
        // A zero duration has no blending phase to look at, so those cases go straight to the
        // check one frame later.
        if (c.framesStillBlending > 0) {
            rig.Steps(c.framesStillBlending);
            EXPECT_TRUE(rig.animator->IsInTransition(0)) << c.fixed << " " << c.duration;
        }
        rig.Steps(c.framesDone - c.framesStillBlending);
        EXPECT_TRUE(rig.animator->IsInState(0, "B")) << c.fixed << " " << c.duration;
    }
}

TEST(Animator, CrossFadeToThePlayingStateKeepsItsTimeAndPlayRestartsOnlyWithATime) {
    Rig rig;
    rig.Make(TwoStates());
    rig.Steps(4); // A is 1 s long: 0.2 normalized
    float before = rig.animator->GetCurrentAnimatorStateInfo(0).normalizedTime;
    EXPECT_NEAR(before, 0.2f, 1e-4f);
    // Neither request gives a start time and A is already playing, so both leave it alone: one
    // more frame takes it from 0.2 to 0.25 with no transition.
    rig.animator->CrossFade("A", 0.1f);
    rig.animator->Play("A");
    rig.Steps(1);
    EXPECT_FALSE(rig.animator->IsInTransition(0));
    EXPECT_NEAR(rig.animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f, 1e-4f);

    // An explicit time restarts the state even though it is playing; the step that applies it also
    // advances it, hence 0.05 and not 0.
    rig.animator->Play("A", 0, 0.0f);
    rig.Steps(1);
    EXPECT_NEAR(rig.animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.05f, 1e-4f);

    // Layer -1 leaves the layer open and the state is found by name. B lasts 2 s, so one frame
    // adds 0.025 to the requested 0.5.
    rig.animator->Play("B", -1, 0.5f);
    rig.Steps(1);
    EXPECT_TRUE(rig.animator->IsInState(0, "B"));
    EXPECT_NEAR(rig.animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.525f, 1e-4f);
    EXPECT_NEAR(rig.animator->GetCurrentAnimatorStateInfo(0).length, 2.0f, 1e-4f);
}

TEST(Animator, ATriggerFiresItsTransitionOnce) {
    Rig rig;
    AnimatorController c = TwoStates();
    c.parameters = {{"Go", AnimatorParameterType::Trigger}};
    // B becomes a short clip that does not loop, so its exit transition at normalized time 1 leads
    // back to A after 0.2 s.
    c.layers[0].states[1].motion = Motion::Of(HoldClip("b", {"Arm"}, {90}, 0.2f, false));
    c.layers[0].transitions = {
        {"A", "B", {{"Go", ConditionMode::If}}, false, 0, 0.0f},
        {"B", "A", {}, true, 1.0f, 0.0f},
    };
    rig.Make(c);
    rig.Steps(2);
    rig.animator->SetTrigger("Go");
    EXPECT_TRUE(rig.animator->GetBool("Go")); // set until a transition uses it
    int entries = 0;
    bool wasB = false;
    // Forty frames are 2 s, many times B's length. A trigger that stayed set would send A back to
    // B again and again, and the count of entries would exceed one.
    for (int i = 0; i < 40; ++i) {
        rig.Steps(1);
        bool isB = rig.animator->IsInState(0, "B");
        // Counts the change into B, not the frames spent there.
        if (isB && !wasB) ++entries;
        wasB = isB;
    }
    EXPECT_EQ(entries, 1);
    EXPECT_TRUE(rig.animator->IsInState(0, "A"));
    EXPECT_FALSE(rig.animator->GetBool("Go"));
}

// Each start value fails its condition, so the first step must stay in A and the second shows the
// effect of the new value alone. The rows where value equals threshold pin Greater and Less as
// strict: 0.5 is neither above nor below 0.5.
TEST(Animator, ConditionsOnEachParameterType) {
    struct Case {
        AnimatorParameterType type;
        ConditionMode mode;
        float threshold, start, value;
        bool fires;
    };
    using T = AnimatorParameterType;
    using M = ConditionMode;
    const Case cases[] = {
        {T::Float, M::Greater, 0.5f, 0, 0.6f, true},
        {T::Float, M::Greater, 0.5f, 0, 0.5f, false},
        {T::Float, M::Less, 0.5f, 1, 0.4f, true},
        {T::Float, M::Less, 0.5f, 1, 0.5f, false},
        {T::Int, M::Equals, 3, 0, 3, true},
        {T::Int, M::Equals, 3, 0, 2, false},
        {T::Int, M::NotEqual, 3, 3, 2, true},
        {T::Int, M::Greater, 3, 0, 4, true},
        {T::Bool, M::If, 0, 0, 1, true},
        {T::Bool, M::If, 0, 0, 0, false},
        {T::Bool, M::IfNot, 0, 1, 0, true},
        {T::Bool, M::IfNot, 0, 1, 1, false},
    };
    for (const Case& k : cases) {
        Rig rig;
        AnimatorController c = TwoStates();
        // The start value is given as a float whatever the parameter's type.
        c.parameters = {{"p", k.type, k.start}};
        c.layers[0].transitions = {{"A", "B", {{"p", k.mode, k.threshold}}, false, 0, 0.0f}};
        rig.Make(c);
        rig.Steps(1);
        EXPECT_TRUE(rig.animator->IsInState("A"));
        if (k.type == T::Float) rig.animator->SetFloat("p", k.value);
        if (k.type == T::Int) rig.animator->SetInteger("p", int(k.value));
        if (k.type == T::Bool) rig.animator->SetBool("p", k.value != 0);
        // One step is enough because the transition has no exit time and no duration.
        rig.Steps(1);
        EXPECT_EQ(rig.animator->IsInState("B"), k.fires)
            << int(k.type) << " " << int(k.mode) << " " << k.value;
    }
}

TEST(Animator, ExitTimeOfALoopingStateFiresAtThatPointOfTheLoop) {
    Rig rig;
    AnimatorController c = TwoStates();
    c.layers[0].transitions = {{"A", "B", {}, true, 0.5f, 0.0f}};
    rig.Make(c);
    // The exit point of 0.5 falls on the tenth frame; looking after nine and eleven avoids
    // depending on rounding there.
    rig.Steps(9); // 0.45 s of a 1 s loop
    EXPECT_TRUE(rig.animator->IsInState("A"));
    rig.Steps(2);
    EXPECT_TRUE(rig.animator->IsInState("B"));
}

// Layer 1 holds the arm at 45 and the leg at 30, masked to the arm.
AnimatorController Layered() {
    AnimatorController c = TwoStates();
    AnimatorLayer upper;
    upper.name = "Upper";
    upper.mask = {"Arm"};
    // The clip also turns the leg, which lets a test show that the mask holds it back. D has no
    // motion and serves as a state to switch to.
    upper.states = {{"C", Motion::Of(HoldClip("c", {"Arm", "Leg"}, {45, 30}))}, {"D"}};
    c.layers.push_back(upper);
    return c;
}

TEST(Animator, LayersBlendByWeightWithinTheirMasks) {
    struct Case {
        float weight, arm;
    };
    // At weight 0.5 the arm lies halfway between the base's 10 and the layer's 45 degrees: 10 +
    // 0.5 × 35 = 27.5.
    const Case cases[] = {{0.0f, 10.0f}, {0.5f, 27.5f}, {1.0f, 45.0f}};
    for (const Case& k : cases) {
        Rig rig;
        rig.Make(Layered());
        rig.animator->SetLayerWeight(1, k.weight);
        rig.Steps(1);
        EXPECT_LT(OffBy(rig.armRotation(), k.arm), 0.05f) << k.weight;
        // The leg stays at rest at full weight too: the mask leaves it out and the base clip does
        // not move it.
        EXPECT_LT(Quat::Angle(rig.leg.transform().localRotation(), Quat::Identity()), 0.01f) << k.weight;
    }
    Rig rig;
    rig.Make(Layered());
    rig.animator->SetLayerWeight(0, 0.0f); // the base layer always counts fully
    EXPECT_FLOAT_EQ(rig.animator->GetLayerWeight(0), 1.0f);
}

TEST(Animator, LayersPlayingOneClipAtDifferentTimesEachSampleTheirOwnTime) {
    // Samples are shared within an evaluation only for the same clip at the same time.
    ClipTable t;
    t.name = "swing";
    t.length = 1.0f;
    t.bones = {"Arm"};
    // The swing covers 80 degrees in 1 s, so the angle gives away the time at which it was
    // sampled.
    t.rows = {{0.0f, {{0, 0, 0}}}, {1.0f, {{80, 0, 0}}}};
    auto swing = MakeClip(t);
    AnimatorController c;
    AnimatorLayer base, upper;
    base.name = "Base";
    base.states = {{"Early", Motion::Of(swing)}};
    upper.name = "Upper";
    upper.states = {{"Late", Motion::Of(swing)}};
    c.layers = {base, upper};
    Rig rig;
    rig.Make(c);
    rig.animator->SetLayerWeight(1, 0.5f);
    // The starts at 0.25 and 0.75 stand for 20 and 60 degrees. The step adds 4 degrees to both, so
    // the half-weight blend is 44. If the layers shared one sample, the result would be 24 or 64.
    rig.animator->Play("Early", 0, 0.25f);
    rig.animator->Play("Late", 1, 0.75f);
    rig.Steps(1);
    // Halfway between 20 and 60 degrees, each a frame on.
    EXPECT_LT(OffBy(rig.armRotation(), 40.0f + 80.0f * kFrame), 0.1f);
}

TEST(Animator, AnAdditiveLayerAddsItsChangeFromTheRestPose) {
    Rig rig;
    AnimatorController c = Layered();
    c.layers[1].blending = LayerBlending::Additive;
    c.layers[1].defaultWeight = 1.0f;
    rig.Make(c);
    rig.Steps(1);
    // The arm rests at identity, so the layer's change is its full 45 degrees on top of the base's
    // 10. An overriding layer would give 45 instead.
    EXPECT_LT(OffBy(rig.armRotation(), 55), 0.05f);
}

TEST(Animator, StateNamesAreFoundAcrossLayers) {
    Rig rig;
    rig.Make(Layered());
    rig.Steps(1);
    EXPECT_TRUE(rig.animator->IsInState("C"));
    EXPECT_TRUE(rig.animator->IsInState(1, "C"));
    EXPECT_FALSE(rig.animator->IsInState(0, "C"));

    // Switching layer 1 must not disturb layer 0, which goes on playing A.
    rig.animator->CrossFadeInFixedTime("D", 0.0f); // no layer: found on layer 1
    rig.Steps(1);
    EXPECT_TRUE(rig.animator->IsInState(1, "D"));
    EXPECT_TRUE(rig.animator->IsInState(0, "A"));

    LogCapture log;
    // C exists on layer 1 only, so naming layer 0 makes the request fail instead of falling back
    // to a search. This and the unknown name log one line each and leave the states as they were.
    rig.animator->CrossFadeInFixedTime("C", 0.0f, 0); // wrong layer: refused
    rig.animator->CrossFade("Nowhere", 0.1f);
    rig.Steps(1);
    EXPECT_TRUE(rig.animator->IsInState(1, "D"));
    EXPECT_EQ(log.Lines().size(), 2u);
}

TEST(Animator, ControllerDataFaultsAreReported) {
    // Has to exist before MakeController runs, because the faults are reported while the
    // controller is being built.
    LogCapture log;
    AnimatorController c = Layered();
    c.layers[1].states.push_back({"A"}); // repeats a layer-0 name
    c.layers[0].transitions = {{"A", "Missing", {}, true, 1, 0}, {"A", "B", {{"nope", ConditionMode::If}}}};
    auto compiled = MakeController(c);
    // One line each for the repeated state name, the missing target state and the unknown
    // parameter. The controller is still returned and can be used.
    ASSERT_EQ(log.Lines().size(), 3u);
    EXPECT_NE(log.Lines()[0].find("'A'"), std::string::npos);
    EXPECT_EQ(compiled->FindState("A"), 0); // the first keeps the name
}

TEST(Animator, ADisabledAnimatorKeepsRequestsAndParametersAndAppliesThemWhenEnabled) {
    Rig rig;
    AnimatorController c = TwoStates();
    c.parameters = {{"speed", AnimatorParameterType::Float, 1.0f}};
    rig.Make(c);
    rig.Steps(1);
    // While disabled the animator neither advances nor writes bones, yet it keeps the request and
    // the new parameter value for the first step after it is enabled.
    rig.animator->enabled = false;
    rig.animator->CrossFadeInFixedTime("B", 0.0f);
    rig.animator->SetFloat("speed", 3.0f);
    // A turn about Z cannot be mistaken for a clip's pose, since the clips turn about X.
    rig.arm.transform().SetLocalRotation(Quat::Euler(0, 0, 70)); // a ragdoll moving the bone meanwhile
    rig.Steps(5);
    EXPECT_TRUE(rig.animator->IsInState("A"));
    EXPECT_LT(Quat::Angle(rig.armRotation(), Quat::Euler(0, 0, 70)), 0.01f);

    rig.animator->enabled = true;
    rig.Steps(1);
    EXPECT_TRUE(rig.animator->IsInState("B"));
    EXPECT_FLOAT_EQ(rig.animator->GetFloat("speed"), 3.0f);
    EXPECT_LT(OffBy(rig.armRotation(), 90), 0.01f);
}

TEST(Animator, BonesAreRewrittenEveryEvaluationSoEditsBetweenFramesDoNotStick) {
    Rig rig;
    rig.Make(TwoStates());
    rig.Steps(1);
    rig.arm.transform().SetLocalRotation(Quat::Euler(0, 40, 0));
    rig.Steps(1);
    // The 40 degree turn about Y is gone after one step: the pose replaces the bone's rotation and
    // does not build on it.
    EXPECT_LT(OffBy(rig.armRotation(), 10), 0.01f);
}

TEST(Animator, BlendTreesWeighTheirClipsByParameters) {
    auto arm = [](const char* n, float a) { return HoldClip(n, {"Arm"}, {a}); };
    struct Case {
        bool twoD;
        float x, y, expected;
    };
    // In one dimension the clips sit at 0 and 1, so 0.25 gives 0.25 × 90 = 22.5, and values
    // outside that range hold the end clip. In two dimensions 0.5 forward lies midway between idle
    // and fwd, hence 30.
    const Case cases[] = {
        {false, -1.0f, 0, 0}, {false, 0.25f, 0, 22.5f}, {false, 0.5f, 0, 45}, {false, 2.0f, 0, 90},
        {true, 0, 0, 0},      {true, 0, 1, 60},         {true, 1, 0, 30},     {true, 0, 0.5f, 30},
    };
    for (const Case& k : cases) {
        Rig rig;
        AnimatorController c;
        c.parameters = {{"moveX"}, {"moveY"}};
        AnimatorLayer base;
        if (k.twoD)
            base.states = {{"Walking", Motion::Blend2D("moveX", "moveY",
                                                       {{arm("idle", 0), 0, {0, 0}},
                                                        {arm("fwd", 60), 0, {0, 1}},
                                                        {arm("right", 30), 0, {1, 0}}})}};
        else
            base.states = {
                {"Walking", Motion::Blend1D("moveX", {{arm("slow", 0), 0}, {arm("fast", 90), 1}})}};
        c.layers = {base};
        rig.Make(c);
        // Both parameters are set in each case, though the one-dimensional tree reads only moveX.
        rig.animator->SetFloat("moveX", k.x);
        rig.animator->SetFloat("moveY", k.y);
        rig.Steps(1);
        EXPECT_LT(OffBy(rig.armRotation(), k.expected), 0.1f) << k.twoD << " " << k.x << " " << k.y;
    }
}

TEST(Animator, RootMotionMovesTheObjectOnlyWhenOn) {
    for (bool on : {false, true}) {
        Rig rig;
        ClipTable walk;
        walk.name = "walk";
        walk.loop = true;
        walk.bones = {"Leg"};
        walk.rows = {{0, {{0, 0, 0}}}, {1, {{0, 0, 0}}}};
        // The root travels 1.5 units along its own +Z during one loop.
        walk.root = {{0, 0, 0}, {0, 0, 1.5f}};
        AnimatorController c;
        AnimatorLayer base;
        base.states = {{"Walk", Motion::Of(MakeClip(walk))}};
        c.layers = {base};
        // With the object turned to face +X, travel along local +Z has to appear on world X, which
        // shows that the motion follows the object's rotation.
        rig.root.transform().SetRotation(Quat::Euler(0, 90, 0)); // facing +X
        rig.Make(c);
        rig.animator->applyRootMotion = on;
        rig.Steps(30); // 1.5 s: one loop and a half
        // The motion of the last step is reported whether or not it is applied: 1.5 × 0.05 =
        // 0.075.
        EXPECT_NEAR(rig.animator->deltaPosition().x, 1.5f * kFrame, 1e-3f);
        // A loop and a half gives 1.5 × 1.5 = 2.25, so the travel carries on over the loop's end
        // and does not jump back to the start.
        EXPECT_NEAR(rig.root.transform().position().x, on ? 2.25f : 0.0f, 1e-3f) << on;
        EXPECT_NEAR(rig.root.transform().position().z, 0.0f, 1e-3f);
    }
}

class EventLogger : public Component, public AnimationEventListener {
public:
    std::vector<std::string> heard;
    // Stores a copy, because a string_view does not own its characters.
    void OnAnimationEvent(std::string_view name) override { heard.emplace_back(name); }
};

TEST(Animator, ClipEventsReachListenersOncePerPass) {
    Rig rig;
    ClipTable step;
    step.name = "step";
    step.loop = true;
    step.bones = {"Leg"};
    step.rows = {{0, {{0, 0, 0}}}, {1, {{0, 0, 0}}}};
    step.events = {{0.3f, "FootDown"}};
    AnimatorController c;
    AnimatorLayer base;
    base.states = {{"Walk", Motion::Of(MakeClip(step))}};
    c.layers = {base};
    auto& logger = rig.root.AddComponent<EventLogger>();
    rig.Make(c);
    rig.Steps(10);
    // Ten frames reach 0.5 s, past the event at 0.3 once; the frames after it must not send it
    // again.
    EXPECT_EQ(logger.heard, std::vector<std::string>{"FootDown"});
    rig.Steps(20); // 1.5 s: passed 0.3 and 1.3
    EXPECT_EQ(logger.heard.size(), 2u);
}

class IkRecorder : public Component {
public:
    std::vector<int> layers;
    std::vector<float> armAngles;
    // Reads the arm from inside the callback, so the recorded angle shows whether the pose was
    // already written at that moment. The object needs a child named Arm.
    void OnAnimatorIK(int layer) override {
        layers.push_back(layer);
        armAngles.push_back(
            Quat::Angle(gameObject().transform().Find("Arm")->localRotation(), Quat::Identity()));
    }
};

TEST(Animator, OnAnimatorIKRunsPerIkLayerAfterThePoseIsWritten) {
    Rig rig;
    AnimatorController c = Layered();
    // Layer 0 keeps the flag unset, so two steps record layer 1 twice and nothing else.
    c.layers[1].ikPass = true;
    auto& recorder = rig.root.AddComponent<IkRecorder>();
    auto& off = rig.root.AddComponent<IkRecorder>();
    // A disabled component on the same object must not get the callback.
    off.enabled = false;
    rig.Make(c);
    rig.Steps(2);
    EXPECT_EQ(recorder.layers, (std::vector<int>{1, 1}));
    ASSERT_FALSE(recorder.armAngles.empty());
    // The layer's weight was not raised, so the arm shows the base pose of 10 degrees, yet the
    // layer still gets its callback.
    EXPECT_NEAR(recorder.armAngles[0], 10.0f, 0.01f); // this frame's pose, seen inside the callback
    EXPECT_TRUE(off.layers.empty());
}

TEST(Animator, ReassigningTheSameControllerKeepsStateAndAnotherRestarts) {
    Rig rig;
    auto first = MakeController(TwoStates());
    rig.animator = &rig.root.AddComponent<Animator>(first);
    rig.animator->Play("B");
    rig.Steps(2);
    rig.animator->SetController(first);
    EXPECT_TRUE(rig.animator->IsInState("B"));
    // This controller has the same contents but is a new object, so controllers are told apart by
    // identity. The restart shows at once, without a step.
    rig.animator->SetController(MakeController(TwoStates()));
    EXPECT_TRUE(rig.animator->IsInState("A"));
    EXPECT_FLOAT_EQ(rig.animator->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
}

TEST(Animator, UnknownParametersAndTypeMismatchesAreLoggedOnceAndIgnored) {
    Rig rig;
    AnimatorController c = TwoStates();
    c.parameters = {{"f", AnimatorParameterType::Float}, {"t", AnimatorParameterType::Trigger}};
    rig.Make(c);
    LogCapture log;
    rig.animator->SetFloat("missing", 1);
    rig.animator->SetFloat("missing", 2);
    // Writing a bool to a float parameter is refused: its value stays 0 and the mismatch is
    // logged.
    rig.animator->SetBool("f", true);
    EXPECT_EQ(rig.animator->GetFloat("missing"), 0.0f);
    EXPECT_EQ(rig.animator->GetFloat("f"), 0.0f);
    rig.animator->SetBool("t", true); // a trigger takes bool writes
    EXPECT_TRUE(rig.animator->GetBool("t"));
    // One line is for the missing name, despite two writes and a read, and one for the mismatch on
    // f. The bool write to the trigger adds none.
    EXPECT_EQ(log.Lines().size(), 2u);
    // An index past the last layer is ignored on writing and reads back as 0.
    rig.animator->SetLayerWeight(7, 1.0f);
    EXPECT_EQ(rig.animator->GetLayerWeight(7), 0.0f);
}

TEST(Animator, HumanoidBonesAreFoundByRigName) {
    Runtime runtime;
    Scene& scene = runtime.CreateScene("Fixture");
    testrig::Humanoid body(scene);
    auto& animator = body.root->AddComponent<Animator>();
    EXPECT_EQ(animator.GetBoneTransform(HumanBodyBones::Head), &body.Bone("Head"));
    // Chest maps to Spine1, not to Spine or Spine2.
    EXPECT_EQ(animator.GetBoneTransform(HumanBodyBones::Chest), &body.Bone("Spine1"));
    EXPECT_EQ(animator.GetBoneTransform(HumanBodyBones::RightToes), &body.Bone("RightToeBase"));
    // LastBone marks the end of the enum and names no bone, so the lookup gives null.
    EXPECT_EQ(animator.GetBoneTransform(HumanBodyBones::LastBone), nullptr);
    scene.Step(kFrame); // no controller: nothing to evaluate, nothing breaks
}

} // namespace
} // namespace nagar
