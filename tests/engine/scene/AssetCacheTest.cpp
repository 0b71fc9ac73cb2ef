// Generated content is made once per kind and seed and then handed out shared.
#include "engine/scene/AssetCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nagar {
namespace {

// Holds a vector, so a test can tell from its samples that an entry still has what its factory put
// in.
struct Tone {
    std::vector<float> samples;
};

TEST(AssetCacheTest, EachKindAndSeedIsMadeOnceAndSharedAfter) {
    AssetCache cache;
    int made = 0;
    // Counts factory calls, not asks: the inner lambda runs when the cache has no entry yet, so
    // made tells a hit from a miss.
    auto tone = [&](std::string_view kind, uint64_t seed) {
        return cache.Get(kind, seed, [&] {
            ++made;
            return std::make_shared<Tone>(Tone{{float(seed)}});
        });
    };
    auto first = tone("Voice", 1);
    EXPECT_EQ(tone("Voice", 1), first) << "the second ask shares the first copy";
    EXPECT_EQ(made, 1);

    struct Case {
        const char* what;
        std::string kind;
        uint64_t seed;
    };
    for (const Case& c : {Case{"another seed", "Voice", 2}, Case{"another kind", "Steps", 1}}) {
        SCOPED_TRACE(c.what);
        auto other = tone(c.kind, c.seed);
        EXPECT_NE(other, first);
        EXPECT_EQ(tone(c.kind, c.seed), other);
    }
    // Voice 1, Voice 2 and Steps 1 ran the factory once each; the repeated asks added nothing.
    EXPECT_EQ(made, 3);

    // The same name for content of another type is another entry, never a wrong cast.
    auto count = cache.Get("Voice", 1, [] { return 7; });
    static_assert(std::is_same_v<decltype(count), std::shared_ptr<const int>>);
    EXPECT_EQ(*count, 7);
    EXPECT_EQ(first->samples, std::vector<float>{1.0f});
    // Three tones plus the int, which has the same kind and seed as the first tone.
    EXPECT_EQ(cache.size(), 4u);
}

TEST(AssetCacheTest, FindHandsOutOnlyWhatWasMade) {
    AssetCache cache;
    EXPECT_EQ(cache.Find<Tone>("Voice", 1), nullptr);
    EXPECT_EQ(cache.size(), 0u) << "looking makes nothing";
    // This factory returns a pointer to const, the one above a pointer to a mutable Tone, and the
    // int ones a plain value; Get takes them all.
    auto made = cache.Get("Voice", 1, [] { return std::make_shared<const Tone>(Tone{{3.0f}}); });
    EXPECT_EQ(cache.Find<Tone>("Voice", 1), made);
    EXPECT_EQ(cache.Find<Tone>("Voice", 2), nullptr);
    EXPECT_EQ(cache.Find<int>("Voice", 1), nullptr) << "another type under the same name is not it";
    cache.Get("Count", 0, [] { return 5; });
    ASSERT_NE(cache.Find<int>("Count", 0), nullptr);
    EXPECT_EQ(*cache.Find<int>("Count", 0), 5);
}

TEST(AssetCacheTest, SeedsFollowTheExactValues) {
    EXPECT_EQ(AssetCache::SeedOf({0.5f, 16, 10}), AssetCache::SeedOf({0.5f, 16, 10}));
    EXPECT_NE(AssetCache::SeedOf({0.5f, 16, 10}), AssetCache::SeedOf({0.5f, 10, 16})) << "order counts";
    // Floats just below 1 lie about 6e-8 apart, so adding 1e-7 gives a different float and must
    // give a different seed.
    EXPECT_NE(AssetCache::SeedOf({0.95f}), AssetCache::SeedOf({0.95f + 1e-7f}));
}

} // namespace
} // namespace nagar
