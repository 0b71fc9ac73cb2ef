#pragma once
// Seeded generator (xoshiro128**, seeded through splitmix64). The sequence for a seed is fixed
// on every platform, which std::uniform_*_distribution does not promise.

#include <cstdint>

namespace nagar {

class Random {
public:
    explicit Random(uint64_t seed = 1) { Seed(seed); }

    void Seed(uint64_t seed);
    uint32_t NextU32();
    // Uniform in [0, 1].
    float Value();
    // Uniform real in [lo, hi], both ends included.
    float Range(float lo, float hi);
    // Uniform whole number in [lo, hi], both ends included.
    int RangeInclusive(int lo, int hi);
    // Uniform whole number in [lo, hi); returns lo when the range is empty.
    int RangeExclusive(int lo, int hi);

private:
    uint32_t s_[4] = {};
};

} // namespace nagar
