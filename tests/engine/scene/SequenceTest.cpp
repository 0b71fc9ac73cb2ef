// Timed sequences and delayed named calls.
#include "engine/scene/Runtime.h"

#include <gtest/gtest.h>

namespace nagar {
namespace {

// Exercises two ways of spreading work over frames: coroutine sequences started under a name, and
// callbacks invoked after a delay. The component's sequences append labelled marks stamped with
// scene time, and the fixture steps the scene directly by fixed frames, then counts the marks or
// looks up their times. Both suites share that fixture, so what differs between the two
// mechanisms, above all when the object is deactivated, shows up against the same setup.
struct Timeline : Component {
    std::vector<std::pair<std::string, double>> marks;
    void Mark(std::string what) { marks.emplace_back(std::move(what), time().time); }

    Sequence Waits(double seconds) {
        Mark("begin");
        co_await Wait(seconds);
        Mark("after");
    }
    // Waits before it marks, so a start adds nothing and n frames add n marks. The label is taken
    // by value because a coroutine keeps its own copy of such a parameter; a reference to a
    // temporary would dangle after the first wait.
    Sequence Forever(std::string label) {
        for (;;) {
            co_await NextFrame();
            Mark(label);
        }
    }
    Sequence Inner() {
        Mark("inner-begin");
        co_await Wait(0.1);
        Mark("inner-end");
    }
    Sequence Outer() {
        Mark("outer-begin");
        co_await Inner();
        Mark("outer-end");
    }
};

struct Fixture : ::testing::Test {
    // Members are initialised in declaration order and each one below uses the one before it, so
    // this order must stay.
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    SceneObject& obj = scene.CreateObject("Timeline");
    Timeline& tl = obj.AddComponent<Timeline>();

    int Count(const std::string& what) const {
        int n = 0;
        for (auto& [w, t] : tl.marks) n += w == what;
        return n;
    }
    // Gives the first match when a label was marked more than once, and -1 when it never was.
    double TimeOf(const std::string& what) const {
        for (auto& [w, t] : tl.marks)
            if (w == what) return t;
        return -1.0;
    }
    void Run(int frames, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < frames; ++i) scene.Step(dt);
    }
};

using Sequences = Fixture;

TEST_F(Sequences, RunSynchronouslyToTheirFirstWait) {
    tl.StartSequence("w", tl.Waits(1.0));
    ASSERT_EQ(tl.marks.size(), 1u);
    EXPECT_EQ(tl.marks[0].first, "begin");
    EXPECT_TRUE(tl.IsSequenceRunning("w"));
}

TEST_F(Sequences, WaitInScaledTime) {
    for (float scale : {1.0f, 0.1f}) {
        tl.marks.clear();
        rt.SetTimeScale(scale);
        // The second pass starts at a later scene time, so the wait is measured from here and not
        // from zero.
        const double start = scene.time().time;
        tl.StartSequence("w", tl.Waits(0.5));
        // Real seconds needed: 0.5 / scale; step in 1/60 s frames.
        const int framesNeeded = int(std::ceil(0.5 / scale * 60.0 - 1e-6));
        // At scale 1 this is 29 of 30 frames, at scale 0.1 it is 299 of 300: one frame short of
        // the wait in both cases.
        Run(framesNeeded - 1);
        EXPECT_EQ(Count("after"), 0) << "scale " << scale;
        Run(2);
        ASSERT_EQ(Count("after"), 1) << "scale " << scale;
        // The wait can overshoot by up to one scaled frame, about 0.0167 s at scale 1 and 0.00167
        // s at scale 0.1.
        EXPECT_NEAR(TimeOf("after") - start, 0.5, 1.0 / 60.0 * scale + 1e-6);
    }
}

TEST_F(Sequences, TimeScaleZeroHoldsWaitsButNotFrames) {
    rt.SetTimeScale(0.0f);
    // Shorter than one 1/60 s frame, so a wait counted in real time would already end on the first
    // step.
    tl.StartSequence("w", tl.Waits(0.01));
    tl.StartSequence("f", tl.Forever("frame"));
    Run(30);
    EXPECT_EQ(Count("after"), 0);
    EXPECT_EQ(Count("frame"), 30);
}

TEST_F(Sequences, StopByNameStopsEveryInstance) {
    tl.StartSequence("loop", tl.Forever("a"));
    tl.StartSequence("loop", tl.Forever("b"));
    tl.StartSequence("other", tl.Forever("c"));
    Run(2);
    tl.StopSequence("loop");
    Run(3);
    // A second start under the same name did not replace the first: both loops ran for two frames
    // until one stop ended them.
    EXPECT_EQ(Count("a"), 2);
    EXPECT_EQ(Count("b"), 2);
    EXPECT_EQ(Count("c"), 5);
    EXPECT_FALSE(tl.IsSequenceRunning("loop"));
    tl.StopAllSequences();
    Run(1);
    EXPECT_EQ(Count("c"), 5);
}

TEST_F(Sequences, DeactivationStopsThemAndDisablingDoesNot) {
    tl.StartSequence("loop", tl.Forever("tick"));
    Run(1);
    tl.enabled = false;
    Run(2);
    EXPECT_EQ(Count("tick"), 3) << "a disabled component's sequences keep running";
    // No frame passes between off and on, so the sequences are dropped by the deactivation itself
    // rather than paused.
    obj.SetActive(false);
    obj.SetActive(true);
    Run(2);
    EXPECT_EQ(Count("tick"), 3) << "deactivation stops them for good";
}

TEST_F(Sequences, CannotStartOnAnInactiveObject) {
    obj.SetActive(false);
    EXPECT_FALSE(tl.StartSequence("loop", tl.Forever("tick")));
}

TEST_F(Sequences, DestructionDropsThem) {
    tl.StartSequence("loop", tl.Forever("tick"));
    // Due after about three frames, so it is still pending when the object is destroyed one frame
    // later. It is not counted as a sequence below.
    tl.Invoke("later", 0.05f, [&] { tl.Mark("invoked"); });
    Run(1);
    EXPECT_EQ(scene.sequenceCount(), 1u);
    scene.Destroy(obj);
    // The timeline's memory goes at the end of the next frame; count on the scene instead.
    Run(5);
    EXPECT_EQ(scene.sequenceCount(), 0u);
}

TEST_F(Sequences, NestedSequenceRunsToTheEndBeforeTheCaller) {
    tl.StartSequence("outer", tl.Outer());
    EXPECT_EQ(Count("inner-begin"), 1);
    // Five frames are 0.083 s, short of the inner 0.1 s wait; three more bring it to 0.133 s.
    Run(5);
    EXPECT_EQ(Count("outer-end"), 0);
    Run(3);
    EXPECT_EQ(Count("inner-end"), 1);
    EXPECT_EQ(Count("outer-end"), 1);
    EXPECT_FALSE(tl.IsSequenceRunning("outer"));
}

TEST_F(Sequences, ResumeInStartOrder) {
    tl.StartSequence("1", tl.Forever("1"));
    tl.StartSequence("2", tl.Forever("2"));
    tl.StartSequence("3", tl.Forever("3"));
    Run(2);
    std::vector<std::string> order;
    for (auto& [w, t] : tl.marks) order.push_back(w);
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "3", "1", "2", "3"}));
}

TEST_F(Sequences, AStopFromInsideItselfTakesEffectAtItsNextWait) {
    struct SelfStop : Component {
        int laps = 0;
        Sequence Loop() {
            for (;;) {
                ++laps;
                // Lap 1 runs at the start and lap 2 on the first frame, where the loop stops
                // itself. A coroutine may not be destroyed while it is executing, so the body runs
                // on to its co_await and is then not resumed: laps stays at 2 over the other four
                // frames.
                if (laps == 2) StopSequence("loop");
                co_await NextFrame();
            }
        }
    };
    SelfStop& s = obj.AddComponent<SelfStop>();
    s.StartSequence("loop", s.Loop());
    Run(5);
    EXPECT_EQ(s.laps, 2);
}

using DelayedCalls = Fixture;

TEST_F(DelayedCalls, SeveralOfOneNameAllRunAndCancelTakesThemAll) {
    int a = 0, b = 0;
    tl.Invoke("A", 0.1f, [&] { ++a; });
    tl.Invoke("A", 0.2f, [&] { ++a; });
    tl.Invoke("B", 0.1f, [&] { ++b; });
    Run(9); // 0.15 s
    EXPECT_EQ(a, 1);
    EXPECT_TRUE(tl.IsInvoking("A"));
    tl.CancelInvoke("A");
    EXPECT_FALSE(tl.IsInvoking("A"));
    // Brings the clock to 29 frames, about 0.48 s, well past the 0.2 s at which the cancelled call
    // was due.
    Run(20);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);

    tl.Invoke("A", 0.1f, [&] { ++a; });
    tl.Invoke("B", 0.1f, [&] { ++b; });
    tl.CancelInvoke();
    EXPECT_FALSE(tl.IsInvoking());
    Run(20);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
}

TEST_F(DelayedCalls, RepeatingRunsOnTimeUntilCancelled) {
    int n = 0;
    tl.InvokeRepeating("R", 0.5f, 0.25f, [&] { ++n; });
    Run(60); // 1 s: at 0.5, 0.75, 1.0
    EXPECT_EQ(n, 3);
    tl.CancelInvoke("R");
    // Without the cancel this second would have added calls at 1.25, 1.5, 1.75 and 2.0.
    Run(60);
    EXPECT_EQ(n, 3);
}

TEST_F(DelayedCalls, KeepRunningWhileDisabledOrInactiveAndDieWithTheComponent) {
    int n = 0;
    tl.Invoke("A", 0.05f, [&] { ++n; });
    tl.enabled = false;
    obj.SetActive(false);
    Run(10);
    EXPECT_EQ(n, 1);
    // Scheduled while the object is still inactive: unlike StartSequence, Invoke needs no active
    // object. What drops this call is the destruction of the component.
    tl.Invoke("A", 0.05f, [&] { ++n; });
    scene.Destroy(tl);
    Run(10);
    EXPECT_EQ(n, 1);
}

TEST_F(DelayedCalls, ACallbackMayScheduleMore) {
    int n = 0;
    std::function<void()> again = [&] {
        // Runs 1 to 4 schedule a successor from inside the callback and run 5 does not, so nothing
        // that refers to the local function is left pending when the test ends.
        if (++n < 5) tl.Invoke("again", 0.0f, again);
    };
    tl.Invoke("again", 0.0f, again);
    Run(10);
    EXPECT_EQ(n, 5);
}

} // namespace
} // namespace nagar
