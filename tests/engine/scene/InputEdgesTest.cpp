// Button edges read from frame ticks and physics steps at any frame rate.
#include "engine/scene/InputEdges.h"
#include "engine/scene/Runtime.h"

#include <gtest/gtest.h>

namespace nagar {
namespace {

// Stands in for the input layer: latches the edges at the frame and step boundaries.
struct FakeInput : FrameSystem {
    ButtonEdges jump;
    std::vector<int> pressAtFrame; // frame numbers at which a press arrives
    int frame = 0;
    void BeginFrame() override {
        ++frame;
        for (int f : pressAtFrame)
            if (f == frame) {
                jump.Press();
                jump.Release(); // a tap within one poll
            }
        jump.BeginFrame();
    }
    void BeginPhysicsStep() override { jump.BeginPhysicsStep(); }
};

struct Reader : Component {
    FakeInput* input = nullptr;
    int seenInTick = 0, seenInStep = 0;
    void Tick() override { seenInTick += input->jump.Down(time().inPhysicsStep); }
    void PhysicsStep() override { seenInStep += input->jump.Down(time().inPhysicsStep); }
};

TEST(InputEdges, EveryPressIsSeenOnceByEachClockAtAnyFrameRateOrTimeScale) {
    struct Case {
        float fps;
        float scale;
    };
    for (Case c : {Case{20, 1}, Case{60, 1}, Case{144, 1}, Case{300, 1}, Case{60, 0.1f}, Case{30, 3}}) {
        Runtime rt;
        FakeInput& input = rt.AddService<FakeInput>();
        input.pressAtFrame = {3, 4, 50, 51, 52, 200};
        rt.SetTimeScale(c.scale);
        Scene& scene = rt.CreateScene("Fixture");
        Reader& r = scene.CreateObject("r").AddComponent<Reader>();
        r.input = &input;
        for (int i = 0; i < 400; ++i) scene.Step(1.0f / c.fps);
        EXPECT_EQ(r.seenInTick, 6) << c.fps << " fps";
        // A press is held for the next physics step; presses between two steps merge into one.
        EXPECT_GE(r.seenInStep, 1) << c.fps << " fps";
        EXPECT_LE(r.seenInStep, 6) << c.fps << " fps";
        if (c.fps <= 60 && c.scale >= 1) {
            EXPECT_EQ(r.seenInStep, 6) << c.fps << " fps";
        }
    }
}

TEST(InputEdges, HeldReleasedAndDownEdges) {
    ButtonEdges b;
    b.Press();
    b.BeginFrame();
    EXPECT_TRUE(b.Down(false));
    EXPECT_TRUE(b.Held());
    b.BeginFrame();
    EXPECT_FALSE(b.Down(false));
    EXPECT_TRUE(b.Held());
    b.Press(); // already held: not a new press
    b.BeginFrame();
    EXPECT_FALSE(b.Down(false));
    b.Release();
    b.BeginFrame();
    EXPECT_TRUE(b.Up(false));
    EXPECT_FALSE(b.Held());
    // Three steps since the last frame: only the first sees the release.
    b.BeginPhysicsStep();
    EXPECT_TRUE(b.Up(true));
    b.BeginPhysicsStep();
    EXPECT_FALSE(b.Up(true));
}

} // namespace
} // namespace nagar
