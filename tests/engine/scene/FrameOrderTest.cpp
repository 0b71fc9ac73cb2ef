// The order in which one frame runs its parts, and the loop rules of the fixed step.
#include "engine/scene/Runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nagar {
namespace {

// Writes down the callbacks of a frame and compares them with a fixed list, then checks how real
// time becomes physics steps, deltas and interpolation. Recorder, AnimationProbe and Doomed report
// through Note to the vector gLog points at, and with a null gLog the names are dropped. A test
// must therefore set gLog before it adds components and clear it before the vector dies. The
// timing tests use small components that count calls or keep the time values they saw, and the
// last test covers the frame profile.
std::vector<std::string>* gLog = nullptr;
void Note(std::string s) {
    if (gLog) gLog->push_back(std::move(s));
}

// Starts one sequence for each kind of wait, so the log shows where in the frame each kind
// resumes.
class Recorder : public Component {
public:
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override {
        Note("Start");
        StartSequence("frames", Frames());
        StartSequence("steps", Steps());
        StartSequence("ends", Ends());
        // A delay of zero still does not run on the spot: the call appears in the second frame,
        // after Tick.
        Invoke("call", 0.0f, [] { Note("Invoke"); });
    }
    void PhysicsStep() override { Note("PhysicsStep"); }
    void Tick() override { Note("Tick"); }
    void LateTick() override { Note("LateTick"); }

    Sequence Frames() {
        Note("Frames:begin"); // runs inside StartSequence
        // Resumes in the following frame, between Tick and Animate.
        co_await NextFrame();
        Note("Frames:resumed");
    }
    Sequence Steps() {
        // Started before the first frame's physics, so it resumes in that same frame, right after
        // StepPhysics.
        co_await NextPhysicsStep();
        Note("Steps:resumed");
    }
    Sequence Ends() {
        // Resumes after Render but before EndFrame, still within the frame that started it.
        co_await EndOfFrame();
        Note("Ends:resumed");
    }
};

class AnimationProbe : public FrameSystem {
public:
    explicit AnimationProbe(Scene&) {}
    void BeginFrame() override { Note("BeginFrame"); }
    void StepPhysics(float) override { Note("StepPhysics"); }
    void Animate(float) override { Note("Animate"); }
    void UpdateAudio(float) override { Note("Audio"); }
    void Render(float) override { Note("Render"); }
    void EndFrame() override { Note("EndFrame"); }
};

class Doomed : public Component {
public:
    void OnDestroy() override { Note("OnDestroy"); }
};

TEST(FrameOrder, OneFrameRunsEveryPartInOrder) {
    std::vector<std::string> log;
    gLog = &log;
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    scene.Service<AnimationProbe>();
    SceneObject& o = scene.CreateObject("Recorder");
    o.AddComponent<Recorder>();
    SceneObject& doomed = scene.CreateObject("Doomed");
    doomed.AddComponent<Doomed>();
    // Both run inside AddComponent, before any step; Start waits for the first frame.
    EXPECT_EQ(log, (std::vector<std::string>{"Awake", "OnEnable"}));
    log.clear();

    // First frame, 0.02 s: exactly one physics step.
    scene.Step(0.02f);
    scene.Destroy(doomed); // outside the frame: goes at the end of the next one
    // Copied after Destroy, so an OnDestroy run straight away would show up as an extra last
    // entry.
    std::vector<std::string> first = log;
    EXPECT_EQ(first, (std::vector<std::string>{"BeginFrame", "Start", "Frames:begin", "PhysicsStep",
                                               "StepPhysics", "Steps:resumed", "Tick", "Animate",
                                               "LateTick", "Audio", "Render", "Ends:resumed", "EndFrame"}));
    log.clear();

    // 0.04 s holds two steps of 0.02 s. PhysicsStep and StepPhysics alternate as pairs, while
    // Tick, Animate and Render still run once.
    scene.Step(0.04f); // two physics steps
    EXPECT_EQ(log, (std::vector<std::string>{"BeginFrame", "PhysicsStep", "StepPhysics", "PhysicsStep",
                                             "StepPhysics", "Tick", "Frames:resumed", "Invoke", "Animate",
                                             "LateTick", "Audio", "Render", "OnDestroy", "EndFrame"}));
    // rt is torn down after this line, and later tests must not inherit a pointer to this local
    // vector.
    gLog = nullptr;
}

struct Counter : Component {
    int steps = 0, ticks = 0;
    void PhysicsStep() override { ++steps; }
    void Tick() override { ++ticks; }
};

TEST(FrameOrder, RealTimeIsClampedThenScaledThenSteppedWhole) {
    struct Case {
        float frame;
        float scale;
        int frames;
        int expectedSteps;
    };
    // Expected steps are frames x frame x scale / 0.02: 600 frames of 1/60 s at scale 0.1 make 1
    // s, so 50 steps. The hitch of 5 s is cut to 1/3 s, which would still be 16 steps, and 0.4 s
    // would be 20; both stop at the cap of 8.
    const Case cases[] = {
        {1.0f / 60.0f, 1.0f, 60, 50},  // 1 s of play
        {1.0f / 60.0f, 0.1f, 600, 50}, // 10 real seconds at a tenth of the speed
        {1.0f / 144.0f, 1.0f, 144, 50},
        {1.0f / 30.0f, 1.0f, 30, 50},
        {5.0f, 1.0f, 1, 8},            // a long hitch: clamped to 1/3 s, capped at 8 steps
        {0.1f, 4.0f, 1, 8},            // 0.4 s of game time in one frame: capped
    };
    for (const Case& c : cases) {
        Runtime rt;
        rt.SetTimeScale(c.scale);
        Scene& scene = rt.CreateScene("Fixture");
        Counter& counter = scene.CreateObject("c").AddComponent<Counter>();
        for (int i = 0; i < c.frames; ++i) scene.Step(c.frame);
        // One step of slack, since summed float frame times can end just short of or just past a
        // step boundary.
        EXPECT_NEAR(counter.steps, c.expectedSteps, 1) << "frame " << c.frame << " scale " << c.scale;
        EXPECT_EQ(counter.ticks, c.frames);
        // Holds for the capped cases too: the time the cap leaves undone must not carry over as a
        // fraction of 1 or more.
        EXPECT_GE(scene.time().interpolation, 0.0f);
        EXPECT_LT(scene.time().interpolation, 1.0f);
    }
}

TEST(FrameOrder, DeltaIsClampedRealTimeTimesScale) {
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    scene.SetTimeScale(0.5f);
    scene.Step(1.0f);
    // The clamp comes first and shows in unscaledDelta as well: 1 s becomes 1/3 s, and the scale
    // of 0.5 then gives 1/6 s.
    EXPECT_FLOAT_EQ(scene.time().unscaledDelta, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(scene.time().delta, 1.0f / 6.0f);
    scene.Step(-1.0f); // a clock going backwards is no time at all
    EXPECT_FLOAT_EQ(scene.time().delta, 0.0f);
}

TEST(FrameOrder, InterpolationFractionIsTheLeftoverOfTheStep) {
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    // The fraction is leftover / 0.02: 0.01 gives 0.5, then 0.015 gives 0.75, and at 0.02 a step
    // is taken and it returns to 0.
    scene.Step(0.03f); // one step, 0.01 left over
    EXPECT_NEAR(scene.time().interpolation, 0.5f, 1e-4f);
    scene.Step(0.005f);
    EXPECT_NEAR(scene.time().interpolation, 0.75f, 1e-4f);
    scene.Step(0.005f); // completes the step
    EXPECT_NEAR(scene.time().interpolation, 0.0f, 1e-4f);
}

TEST(FrameOrder, StepTimeIsTheFixedDeltaInsideAPhysicsStep) {
    struct Probe : Component {
        float inStep = 0, inTick = 0;
        // Each flag starts at the opposite of its expected value, so a callback that never ran
        // fails the test.
        bool flagInStep = false, flagInTick = true;
        void PhysicsStep() override {
            inStep = time().delta;
            flagInStep = time().inPhysicsStep;
        }
        void Tick() override {
            inTick = time().delta;
            flagInTick = time().inPhysicsStep;
        }
    };
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    Probe& p = scene.CreateObject("p").AddComponent<Probe>();
    scene.Step(0.05f);
    EXPECT_FLOAT_EQ(p.inStep, 0.02f);
    EXPECT_FLOAT_EQ(p.inTick, 0.05f);
    EXPECT_TRUE(p.flagInStep);
    EXPECT_FALSE(p.flagInTick);
}

} // namespace
} // namespace nagar

namespace nagar {
namespace {

TEST(FrameProfile, CountsFramesAndTimeOnlyWhenSwitchedOn) {
    struct Busy : Component {
        void Tick() override {
            // volatile keeps the compiler from removing the loop, so Tick takes a measurable time.
            volatile double x = 0;
            for (int i = 0; i < 20000; ++i) x = x + 1e-9 * i;
        }
    };
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    scene.CreateObject("busy").AddComponent<Busy>();
    // Runs with the profile off and must not be counted, which is why the total below is 5 and not
    // 6.
    scene.Step(0.02f);
    EXPECT_EQ(scene.profile().frames, 0u);
    scene.profile().enabled = true;
    for (int i = 0; i < 5; ++i) scene.Step(0.02f);
    const FrameProfile& p = scene.profile();
    EXPECT_EQ(p.frames, 5u);
    EXPECT_GT(p.seconds[FrameProfile::Ticks], 0.0);
    for (double s : p.seconds) EXPECT_GE(s, 0.0);
}

} // namespace
} // namespace nagar
