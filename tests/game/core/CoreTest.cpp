/*
 * Checks the small helpers that other game code builds on: easing, rounding, random ranges, tag
 * spellings, and layer numbers, names and masks. Most tests run a table of inputs through one
 * function and compare with values worked out by hand, with the edges in the same table as the
 * plain cases. The random tests use fixed seeds, so a run repeats its draws. The layer tests tie
 * numbers, names and masks together, so changing a layer constant or its name has to be matched
 * here.
 */
#include "game/core/Easing.h"
#include "game/core/Layers.h"
#include "game/core/Tags.h"

#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace nagar {
namespace {

// --- Easing ----------------------------------------------------------------------------------

TEST(EasingTest, EaseTowardClampsTheFactor) {
    struct Case {
        float factor, expected; // easing 2 toward 6
    };
    // From 2 toward 6 the distance is 4, so 0.25 gives 2 + 1 = 3. The factors 1.5 and -0.5 are
    // held to 1 and 0 and land on the ends.
    const std::vector<Case> cases = {{0, 2}, {0.25f, 3}, {0.5f, 4}, {1, 6}, {1.5f, 6}, {-0.5f, 2}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(EaseToward(2.0f, 6.0f, c.factor), c.expected) << "factor " << c.factor;
        // One expected number serves all three components: y mirrors x, and z runs from 0 to 4,
        // which keeps it 2 below x.
        Vec3 v = EaseToward(Vec3{2, -2, 0}, Vec3{6, -6, 4}, c.factor);
        EXPECT_FLOAT_EQ(v.x, c.expected);
        EXPECT_FLOAT_EQ(v.y, -c.expected);
        EXPECT_FLOAT_EQ(v.z, c.expected - 2);
    }
    // A per-step factor (rate × step time) eases in geometrically and never passes the target.
    float x = 0;
    for (int i = 0; i < 100; ++i) {
        // The factor is 5/30 = 1/6, so each step keeps 5/6 of the gap. After 100 steps about a
        // ten-millionth of a unit remains, far inside the tolerance below.
        x = EaseToward(x, 10, 5 * (1 / 30.0f));
        ASSERT_LE(x, 10.0f);
    }
    EXPECT_NEAR(x, 10, 1e-3f);
}

TEST(EasingTest, EaseRotationSlerpsWithAClampedFactor) {
    Quat from = Quat::Identity();
    Quat to = Quat::AngleAxis(90, Vec3::Up());
    // Compares what the rotations do, not their components, because q and -q are the same
    // rotation. Two axes are needed: forward alone would miss a roll about itself.
    auto sameRotation = [](const Quat& a, const Quat& b) {
        return ((a * Vec3::Forward()) - (b * Vec3::Forward())).Magnitude() < 1e-5f &&
               ((a * Vec3::Up()) - (b * Vec3::Up())).Magnitude() < 1e-5f;
    };
    EXPECT_TRUE(sameRotation(EaseRotation(from, to, 0.5f), Quat::AngleAxis(45, Vec3::Up())));
    EXPECT_TRUE(sameRotation(EaseRotation(from, to, 2), to));
    EXPECT_TRUE(sameRotation(EaseRotation(from, to, -1), from));
    // Spherical, not linear: a quarter of the way is a quarter of the angle.
    EXPECT_TRUE(sameRotation(EaseRotation(from, Quat::AngleAxis(160, Vec3::Up()), 0.25f),
                             Quat::AngleAxis(40, Vec3::Up())));
}

TEST(EasingTest, SmoothstepIsTheCubicOnZeroToOne) {
    for (float x : {0.0f, 0.1f, 0.25f, 0.5f, 0.8f, 1.0f})
        EXPECT_FLOAT_EQ(Smoothstep(x), 3 * x * x - 2 * x * x * x) << x;
    // Outside 0..1 the ends hold instead of the cubic turning back.
    EXPECT_EQ(Smoothstep(-0.5f), 0.0f);
    // The bare cubic gives 6.75 - 6.75 = 0 at 1.5 and 0.75 + 0.25 = 1 at -0.5, the opposite ends,
    // so a missing clamp fails both checks.
    EXPECT_EQ(Smoothstep(1.5f), 1.0f);
}

TEST(EasingTest, RoundHalfToEven) {
    struct Case {
        float in;
        int expected;
    };
    // Exact halves go to the even neighbour, while 2.4999 and 2.5001 round the ordinary way.
    // Values too large for an int stop at its limits, and NaN gives 0.
    const std::vector<Case> cases = {
        {0.5f, 0},
        {1.5f, 2},
        {2.5f, 2},
        {3.5f, 4},
        {-0.5f, 0},
        {-1.5f, -2},
        {-2.5f, -2},
        {0.49f, 0},
        {0.51f, 1},
        {2.4999f, 2},
        {2.5001f, 3},
        {-2.6f, -3},
        {0, 0},
        {-0.0f, 0},
        {7, 7},
        {-7, -7},
        {123456.5f, 123456},
        {123457.5f, 123458},
        {1e10f, INT_MAX},
        {-1e10f, INT_MIN},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), INT_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(RoundHalfToEven(c.in), c.expected) << c.in;
}

TEST(EasingTest, RandomWholeIncludesBothEndsInEitherOrder) {
    Random random(21);
    for (auto [a, b] : std::vector<std::pair<int, int>>{{1, 4}, {4, 1}, {-2, 2}, {6, 6}}) {
        SCOPED_TRACE(::testing::Message() << a << ".." << b);
        std::set<int> seen;
        // With at most five values in a range, 2000 draws leave practically no chance of missing
        // one.
        for (int i = 0; i < 2000; ++i) {
            int v = RandomWhole(random, a, b);
            ASSERT_GE(v, std::min(a, b));
            ASSERT_LE(v, std::max(a, b));
            seen.insert(v);
        }
        // The range -2..2 must show 5 distinct values and 6..6 just one; an excluded end would
        // leave the count short.
        EXPECT_EQ(int(seen.size()), std::abs(b - a) + 1);
    }
}

TEST(EasingTest, RandomRealStaysInTheClosedRangeInEitherOrder) {
    Random random(22);
    for (auto [a, b] : std::vector<std::pair<float, float>>{{-3, 7}, {7, -3}, {0.1f, 0.7f}, {2, 2}}) {
        SCOPED_TRACE(::testing::Message() << a << ".." << b);
        // Started crosswise, lo at the top and hi at the bottom, so the first draw sets both.
        float lo = std::max(a, b), hi = std::min(a, b);
        for (int i = 0; i < 20000; ++i) {
            float v = RandomReal(random, a, b);
            ASSERT_GE(v, std::min(a, b));
            ASSERT_LE(v, std::max(a, b));
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        // For -3..7 the draws must come within 0.01 of both ends. For 2..2 the span is 0, so every
        // draw must be exactly 2.
        float span = std::fabs(b - a);
        EXPECT_LE(lo - std::min(a, b), span * 1e-3f); // reaches close to both ends
        EXPECT_LE(std::max(a, b) - hi, span * 1e-3f);
    }
    // Same seed, same draws: the random helpers add no hidden state.
    Random r1(5), r2(5);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(RandomReal(r1, 0, 1), RandomReal(r2, 0, 1));
        ASSERT_EQ(RandomWhole(r1, 0, 9), RandomWhole(r2, 0, 9));
    }
}

// --- Tags and layers -------------------------------------------------------------------------

TEST(TagsTest, SpelledAsTheSceneDataSpellsThem) {
    const std::map<std::string_view, std::string_view> expected = {
        {tags::Player, "Player"},
        {tags::NPC, "NPC"},
        {tags::PoliceAI, "PoliceAI"},
        {tags::Vehicle, "Vehicle"},
        {tags::Car, "Car"},
        {tags::PoliceCar, "PoliceCar"},
        {tags::Train, "Train"},
        {tags::Tire, "Tire"},
        {tags::Ragdoll, "Ragdoll"},
        {tags::OtherRagdoll, "OtherRagdoll"},
        {tags::Weapon, "Weapon"},
        {tags::Water, "Water"},
        {tags::Human, "Human"},
        {tags::Pos, "Pos"},
        {tags::LoseControl, "LoseControl"},
        {tags::Untagged, "Untagged"},
    };
    // The tags are the map's keys, so two constants with the same text would collapse into one
    // entry and lower the count.
    EXPECT_EQ(expected.size(), 16u); // all distinct
    for (const auto& [tag, text] : expected) EXPECT_EQ(tag, text);
}

TEST(LayersTest, NumbersAndNamesMatchBothWays) {
    struct Case {
        int layer;
        std::string_view name;
    };
    const std::vector<Case> cases = {
        {layers::Default, "Default"},
        {layers::TransparentFX, "TransparentFX"},
        {layers::IgnoreRaycast, "Ignore Raycast"},
        {layers::Water, "Water"},
        {layers::UI, "UI"},
        {layers::Player, "Player"},
        {layers::Car, "Car"},
        {layers::NoCol, "NoCol"},
        {layers::OtherRagdoll, "OtherRagdoll"},
        {layers::Trigger, "Trigger"},
        {layers::RoadNode, "RoadNode"},
    };
    // The numbers the scene data's masks are written against.
    EXPECT_EQ(layers::Default, 0);
    EXPECT_EQ(layers::IgnoreRaycast, 2);
    EXPECT_EQ(layers::Water, 4);
    EXPECT_EQ(layers::Player, 8);
    EXPECT_EQ(layers::Car, 9);
    EXPECT_EQ(layers::NoCol, 10);
    EXPECT_EQ(layers::OtherRagdoll, 11);
    std::set<int> named;
    for (const Case& c : cases) {
        EXPECT_EQ(LayerName(c.layer), c.name);
        EXPECT_EQ(NameToLayer(c.name), c.layer);
        named.insert(c.layer);
    }
    // Two constants sharing a number would make the set smaller than the table.
    EXPECT_EQ(named.size(), cases.size());
    // Numbers outside the table must have no name, so a newly named layer also needs a row above.
    for (int i = 0; i < layers::kCount; ++i) {
        if (!named.count(i)) {
            EXPECT_TRUE(LayerName(i).empty()) << "layer " << i;
        }
    }
    // Trigger volumes and road nodes never share the ground probe's layers.
    EXPECT_NE(layers::Trigger, layers::Default);
    EXPECT_NE(layers::Trigger, layers::IgnoreRaycast);
    EXPECT_NE(layers::RoadNode, layers::Trigger);
}

TEST(LayersTest, UnknownAndOutOfRangeAreSafe) {
    for (int bad : {-1, 32, 1000, INT_MIN}) EXPECT_TRUE(LayerName(bad).empty()) << bad;
    // Matching is exact: a lower-case first letter or a trailing space is enough to miss, and a
    // miss gives -1, not layer 0.
    for (std::string_view bad : {"", "player", "Ground", "Default "}) EXPECT_EQ(NameToLayer(bad), -1) << bad;
}

TEST(LayersTest, MasksSetOneBitPerLayer) {
    // Bits 0 and 2 give 1 + 4 = 5. As a static_assert it also requires LayerMask to work at
    // compile time.
    static_assert(LayerMask({layers::Default, layers::IgnoreRaycast}) == 5u); // the ground probe's mask
    EXPECT_EQ(LayerMask({}), 0u);
    EXPECT_EQ(LayerMask({layers::Player, layers::Car}), (1u << 8) | (1u << 9));
    EXPECT_EQ(LayerMask({31}), 0x80000000u);
    // Numbers outside 0..31 add no bit, which leaves bit 0 from the last entry.
    EXPECT_EQ(LayerMask({-1, 32, 0}), 1u);
    // Bits are combined, not summed: adding the same layer twice would give bit 10.
    EXPECT_EQ(LayerMask({layers::Car, layers::Car}), 1u << 9);
    {
        // The inner scope ends this capture before the next one starts, so the line count further
        // down covers the unknown name alone.
        LogCapture log;
        EXPECT_EQ(MaskOf({"Player", "Car", "NoCol"}),
                  LayerMask({layers::Player, layers::Car, layers::NoCol}));
        EXPECT_EQ(MaskOf({"Default", "Ignore Raycast"}), 5u);
        EXPECT_TRUE(log.Lines().empty());
    }
    LogCapture log;
    // An unknown name adds no bit, leaves the known ones in place and logs one line that quotes
    // it.
    EXPECT_EQ(MaskOf({"Player", "Roof"}), 1u << layers::Player);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains("\"Roof\""));
}

} // namespace
} // namespace nagar
