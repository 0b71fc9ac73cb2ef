/*
 * Checks a seeded random generator in two ways: exact replay of its raw draws, and bounds and
 * spread of the integer and real ranges built on them. Each test makes its own generators from
 * fixed seeds, so a run repeats exactly and a failure can be reproduced. The statistical limits
 * are therefore wide margins around the expected counts, not a source of occasional failures.
 * Within a test, draws share one sequence, so adding a case or a draw shifts the numbers that
 * later checks see.
 */
#include "engine/base/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <vector>

namespace nagar {
namespace {

TEST(RandomTest, SameSeedSameSequence) {
    Random a(42), b(42), c(43);
    // Gathered over the whole run, because two different seeds may still agree on a single draw.
    bool differs = false;
    std::vector<uint32_t> first;
    for (int i = 0; i < 1000; ++i) {
        uint32_t x = a.NextU32();
        ASSERT_EQ(x, b.NextU32()) << "draw " << i;
        differs |= x != c.NextU32();
        first.push_back(x);
    }
    EXPECT_TRUE(differs);
    // Reseeding starts the same sequence again, whatever was drawn before.
    a.Seed(42);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.NextU32(), first[size_t(i)]) << "draw " << i;
    // Seed 0 is a valid seed, not a stuck generator.
    Random zero(0);
    uint32_t z0 = zero.NextU32();
    bool moves = false;
    for (int i = 0; i < 10; ++i) moves |= zero.NextU32() != z0;
    EXPECT_TRUE(moves);
}

TEST(RandomTest, RangeInclusiveHitsBothEndsEvenlyAndStaysInside) {
    struct Case {
        int lo, hi;
    };
    const std::vector<Case> cases = {
        {0, 1}, {-3, 3}, {5, 5}, {1, 10}, {INT_MAX - 2, INT_MAX}, {INT_MIN, INT_MIN + 3}};
    Random random(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lo << ".." << c.hi);
        // Fits an int only because the listed cases are narrow: INT_MAX - 2 to INT_MAX gives 3.
        // The full range would overflow here, so it is drawn separately after the loop.
        const int span = c.hi - c.lo + 1;
        const int draws = 2000 * span;
        std::map<int, int> counts;
        for (int i = 0; i < draws; ++i) {
            int v = random.RangeInclusive(c.lo, c.hi);
            ASSERT_GE(v, c.lo);
            ASSERT_LE(v, c.hi);
            ++counts[v];
        }
        EXPECT_EQ(int(counts.size()), span); // both ends and everything between
        for (const auto& [v, n] : counts) {
            // With 2000 expected per value, the standard deviation is at most about 45, so a
            // margin of 300 is more than six deviations.
            EXPECT_GT(n, 1700) << "value " << v; // 2000 expected; far outside means bias
            EXPECT_LT(n, 2300) << "value " << v;
        }
    }
    // The full int range works without overflow.
    for (int i = 0; i < 1000; ++i) (void)random.RangeInclusive(INT_MIN, INT_MAX);
}

TEST(RandomTest, RangeExclusiveNeverGivesTheUpperBound) {
    Random random(9);
    std::map<int, int> counts;
    for (int i = 0; i < 3000; ++i) {
        int v = random.RangeExclusive(0, 3);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 3);
        ++counts[v];
    }
    EXPECT_EQ(counts.size(), 3u);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(random.RangeExclusive(5, 6), 5);
    for (int i = 0; i < 100; ++i) ASSERT_LT(random.RangeExclusive(INT_MAX - 1, INT_MAX), INT_MAX);
}

TEST(RandomTest, EmptyAndInvertedRangesAreSafe) {
    Random random(13);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(random.RangeExclusive(5, 5), 5);
        // With the bounds inverted, the first argument comes back, not the smaller one.
        ASSERT_EQ(random.RangeExclusive(7, 3), 7);
        ASSERT_EQ(random.RangeInclusive(7, 3), 7);
        ASSERT_EQ(random.Range(2.5f, 2.5f), 2.5f);
        float r = random.Range(4, 1); // reversed ends still give a value between them
        ASSERT_GE(r, 1.0f);
        ASSERT_LE(r, 4.0f);
    }
}

TEST(RandomTest, ValueIsInTheClosedUnitRangeAndCoversIt) {
    Random random(17);
    // Started at the opposite ends, so the first draw replaces both.
    float lo = 1, hi = 0;
    double sum = 0;
    const int draws = 200000;
    for (int i = 0; i < draws; ++i) {
        float v = random.Value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        sum += v;
    }
    EXPECT_LT(lo, 1e-3f);
    EXPECT_GT(hi, 1 - 1e-3f);
    EXPECT_NEAR(sum / draws, 0.5, 0.01);
}

TEST(RandomTest, RealRangeStaysInsideEvenWhenTheDrawIsExactlyOne) {
    // The first Value() of this seed is exactly 1, the draw where lo + (hi - lo) * 1 can round
    // one step past hi.
    const uint64_t kSeedDrawingOne = 19333426;
    Random probe(kSeedDrawingOne);
    // Guards the cases below: if the generator's sequence changed, this seed would no longer reach
    // the rounding edge and they would pass without testing it.
    ASSERT_EQ(probe.Value(), 1.0f);
    struct Case {
        float lo, hi;
    };
    const std::vector<Case> cases = {{-82.9911575f, 65.9206696f},
                                     {-53.796917f, 39.9516754f},
                                     {0.1f, 0.7f},
                                     {65.9206696f, -82.9911575f},
                                     {-1, 1}};
    for (const Case& c : cases) {
        // Reseeded for each case so that its first draw is 1 again.
        Random random(kSeedDrawingOne);
        float r = random.Range(c.lo, c.hi);
        EXPECT_GE(r, std::min(c.lo, c.hi)) << c.lo << ".." << c.hi;
        EXPECT_LE(r, std::max(c.lo, c.hi)) << c.lo << ".." << c.hi;
        // A draw of 1 lands on the second argument even when the ends are reversed: 65.92 to
        // -82.99 must give about -82.99.
        EXPECT_NEAR(r, c.hi, 1e-5f * std::fabs(c.hi)) << c.lo << ".." << c.hi;
    }
    Random random(23);
    for (int i = 0; i < 100000; ++i) {
        float r = random.Range(-82.9911575f, 65.9206696f);
        ASSERT_GE(r, -82.9911575f);
        ASSERT_LE(r, 65.9206696f);
    }
}

} // namespace
} // namespace nagar
