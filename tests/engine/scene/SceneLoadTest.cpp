// The scene registry, scene changes, and what survives them.
#include "engine/base/Log.h"
#include "engine/scene/Runtime.h"

#include <gtest/gtest.h>

#include <limits>

namespace nagar {
namespace {

// Awake adds one and OnDestroy takes it away, so objects that are built but not yet awake are left
// out of the count. It is static because the tests get no handle on the objects the build
// callbacks create.
struct Marker : Component {
    static inline int alive = 0; // reset by each test
    void Awake() override { ++alive; }
    void OnDestroy() override { --alive; }
};

// Menu makes one Marker and World four, so Marker::alive tells which scene is live, and a leftover
// from Menu would show as five. The build callbacks capture this, so they may run only while the
// fixture exists.
struct Loading : ::testing::Test {
    Runtime rt;
    int slicesRun = 0;
    void SetUp() override {
        Marker::alive = 0;
        rt.scenes().Register({"Menu", 0, [this](SceneBuild& b) {
                                  b.Add("ui", [this](Scene& s) {
                                      ++slicesRun;
                                      s.CreateObject("Canvas").AddComponent<Marker>();
                                  });
                              }});
        rt.scenes().Register({"World", 2, [this](SceneBuild& b) {
                                  // Four slices of one object each, not one slice of four: the
                                  // async test reads the progress after every slice.
                                  for (int i = 0; i < 4; ++i)
                                      b.Add("block", [this](Scene& s) {
                                          ++slicesRun;
                                          s.CreateObject("Block").AddComponent<Marker>();
                                      });
                              }});
    }
};

TEST_F(Loading, ScenesAreFoundByNameAndBuildIndex) {
    ASSERT_TRUE(rt.StartScene("Menu"));
    EXPECT_EQ(rt.activeScene()->name(), "Menu");
    EXPECT_EQ(rt.activeScene()->buildIndex(), 0);
    // StartScene has switched by the time it returns, while LoadScene only asks for a change that
    // the next Step carries out.
    ASSERT_TRUE(rt.LoadScene(2));
    EXPECT_EQ(rt.activeScene()->name(), "Menu") << "the change waits for the end of the frame";
    rt.Step(0.02f);
    EXPECT_EQ(rt.activeScene()->name(), "World");
    EXPECT_EQ(Marker::alive, 4) << "the old scene's objects are gone, the new ones awake";
}

// A bad name or index gives false, or null from the async call, and each refusal logs one line.
TEST_F(Loading, UnknownScenesAreRefusedClearly) {
    LogCapture logs;
    EXPECT_FALSE(rt.StartScene("Nowhere"));
    EXPECT_FALSE(rt.LoadScene(7));
    EXPECT_EQ(rt.LoadSceneAsync("Nowhere"), nullptr);
    EXPECT_EQ(logs.Lines().size(), 3u);
    EXPECT_TRUE(logs.Contains("Nowhere"));
    EXPECT_TRUE(logs.Contains("build index 7"));
}

TEST_F(Loading, AsyncLoadBuildsInSlicesAndHoldsAtNinetyPercent) {
    ASSERT_TRUE(rt.StartScene("Menu"));
    auto load = rt.LoadSceneAsync("World");
    ASSERT_NE(load, nullptr);
    // Cleared before the first step, so the scene cannot take over once its last slice is built.
    load->allowSceneActivation = false;
    std::vector<float> progress;
    for (int i = 0; i < 6; ++i) {
        rt.Step(0.02f);
        progress.push_back(load->progress);
    }
    // Building fills the first 0.9, one of four slices per frame: 0.9 * 1 / 4 = 0.225, then 0.45,
    // 0.675 and 0.9. The last two frames have nothing left to build and wait for activation.
    const float expected[] = {0.225f, 0.45f, 0.675f, 0.9f, 0.9f, 0.9f};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(progress[size_t(i)], expected[i], 1e-6f) << "frame " << i;
    EXPECT_FALSE(load->isDone);
    EXPECT_EQ(rt.activeScene()->name(), "Menu");
    EXPECT_EQ(Marker::alive, 1) << "objects of a scene still loading are not awake";
    load->allowSceneActivation = true;
    rt.Step(0.02f);
    EXPECT_TRUE(load->isDone);
    EXPECT_FLOAT_EQ(load->progress, 1.0f);
    EXPECT_EQ(rt.activeScene()->name(), "World");
    EXPECT_EQ(Marker::alive, 4);
}

TEST_F(Loading, TimeScaleAndLayerMatrixSurviveEverythingElseRestarts) {
    ASSERT_TRUE(rt.StartScene(2));
    rt.activeScene()->SetTimeScale(0.1f);
    rt.layers().IgnoreLayerCollision(8, 11);
    // Runs a frame in the old scene, so the frame count of 0 below shows that the new scene has
    // its own clock.
    rt.activeScene()->Step(0.5f);
    ASSERT_TRUE(rt.LoadScene(2)); // the respawn
    rt.Step(0.02f);
    EXPECT_FLOAT_EQ(rt.timeScale(), 0.1f);
    EXPECT_FLOAT_EQ(rt.activeScene()->time().scale, 0.1f);
    EXPECT_TRUE(rt.layers().GetIgnoreLayerCollision(11, 8));
    EXPECT_EQ(rt.activeScene()->time().frameCount, 0u);
    EXPECT_EQ(rt.activeScene()->objectCount(), 4u);
}

TEST_F(Loading, EachLoadGetsADeterministicRandomStream) {
    // Makes a new Runtime per call, so equal seeds must give equal pairs. The first draw is from
    // the started scene, the second from its reload; a range of about a billion makes a chance
    // match unlikely.
    auto firstDraws = [](uint64_t seed) {
        Runtime r(seed);
        r.scenes().Register({"World", 2, nullptr});
        r.StartScene(2);
        int a = r.activeScene()->random().RangeInclusive(0, 1 << 30);
        r.LoadScene(2);
        r.Step(0.02f);
        int b = r.activeScene()->random().RangeInclusive(0, 1 << 30);
        return std::pair{a, b};
    };
    EXPECT_EQ(firstDraws(5), firstDraws(5));
    EXPECT_NE(firstDraws(5), firstDraws(6));
    EXPECT_NE(firstDraws(5).first, firstDraws(5).second);
}

TEST_F(Loading, NegativeOrNonFiniteTimeScalesAreRefused) {
    LogCapture logs;
    rt.SetTimeScale(0.5f);
    rt.SetTimeScale(-1.0f);
    rt.SetTimeScale(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(rt.timeScale(), 0.5f);
    EXPECT_EQ(logs.Lines().size(), 2u);
}

TEST(LayerMatrix, StaysSymmetric) {
    LayerMatrix m;
    m.IgnoreLayerCollision(8, 9);
    m.IgnoreLayerCollision(3, 3);
    for (int a = 0; a < 32; ++a)
        for (int b = 0; b < 32; ++b) EXPECT_EQ(m.GetIgnoreLayerCollision(a, b), m.GetIgnoreLayerCollision(b, a));
    EXPECT_TRUE(m.GetIgnoreLayerCollision(9, 8));
    // Bit b of a layer's mask is set when it collides with layer b, so ignoring 9 clears bit 9 in
    // the mask of 8.
    EXPECT_EQ(m.CollisionMask(8) & (1u << 9), 0u);
    m.IgnoreLayerCollision(9, 8, false);
    EXPECT_FALSE(m.GetIgnoreLayerCollision(8, 9));
    m.IgnoreLayerCollision(40, 2); // out of range: no effect, no crash
    EXPECT_FALSE(m.GetIgnoreLayerCollision(40, 2));
}

// The physics world refilters every body when the version moves: a setting repeated every frame
// (as a ridden bike does) must leave it where it is.
TEST(LayerMatrix, OnlyAChangeMovesTheVersion) {
    LayerMatrix m;
    const uint64_t start = m.version();
    m.IgnoreLayerCollision(8, 9, false); // already colliding
    EXPECT_EQ(m.version(), start);
    m.IgnoreLayerCollision(8, 9);
    const uint64_t ignored = m.version();
    EXPECT_GT(ignored, start);
    // The same pair in the other order, then again as before: neither changes the matrix.
    m.IgnoreLayerCollision(9, 8);
    m.IgnoreLayerCollision(8, 9);
    EXPECT_EQ(m.version(), ignored);
    m.IgnoreLayerCollision(8, 9, false);
    EXPECT_GT(m.version(), ignored);
    m.IgnoreLayerCollision(40, 2);
    // Lifting the ignore moved the version by exactly one, and the call with layer 40 did not move
    // it.
    EXPECT_EQ(m.version(), ignored + 1);
}

} // namespace
} // namespace nagar
