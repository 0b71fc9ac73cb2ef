#include "Random.h"

#include <algorithm>

namespace nagar {

static uint64_t SplitMix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

static uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

void Random::Seed(uint64_t seed) {
    uint64_t a = SplitMix64(seed), b = SplitMix64(seed);
    s_[0] = uint32_t(a);
    s_[1] = uint32_t(a >> 32);
    s_[2] = uint32_t(b);
    s_[3] = uint32_t(b >> 32);
    if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
}

uint32_t Random::NextU32() {
    uint32_t result = Rotl(s_[1] * 5, 7) * 9;
    uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 11);
    return result;
}

float Random::Value() {
    // 24 random bits over 2^24 - 1 so that both 0 and 1 can come out.
    return float(NextU32() >> 8) / float((1u << 24) - 1);
}

float Random::Range(float lo, float hi) {
    // Rounding can put lo + (hi - lo) * 1 one step past hi; the range is closed, so hold it inside.
    float r = lo + (hi - lo) * Value();
    return std::clamp(r, std::min(lo, hi), std::max(lo, hi));
}

int Random::RangeInclusive(int lo, int hi) {
    if (hi < lo) return lo;
    uint64_t span = uint64_t(int64_t(hi) - int64_t(lo)) + 1;
    // Rejection keeps every value equally likely.
    uint64_t limit = (uint64_t(1) << 32) - ((uint64_t(1) << 32) % span);
    uint64_t r;
    do r = NextU32();
    while (r >= limit);
    return int(int64_t(lo) + int64_t(r % span));
}

int Random::RangeExclusive(int lo, int hi) { return hi <= lo ? lo : RangeInclusive(lo, hi - 1); }

} // namespace nagar
