#include "Easing.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace nagar {

float EaseToward(float value, float target, float factor) { return Lerp(value, target, factor); }

Vec3 EaseToward(const Vec3& value, const Vec3& target, float factor) {
    return Vec3::Lerp(value, target, factor);
}

Quat EaseRotation(const Quat& value, const Quat& target, float factor) {
    return Quat::Slerp(value, target, factor);
}

float FramesAt60(float realDelta) {
    // In double, so 1/60 s gives exactly 1 and a step tuned at 60 fps stays bit for bit the same.
    return std::isfinite(realDelta) ? float(std::max(0.0, double(realDelta) * 60.0)) : 0.0f;
}

float PerFrameEase(float factor, float frames) {
    const float f = std::isfinite(factor) ? std::clamp(factor, 0.0f, 1.0f) : 0.0f;
    if (frames == 1.0f || f == 0.0f || f == 1.0f) return f;
    return 1.0f - std::pow(1.0f - f, std::max(frames, 0.0f));
}

float Smoothstep(float x) {
    x = Clamp01(x);
    return x * x * (3.0f - 2.0f * x);
}

int RoundHalfToEven(float v) {
    if (std::isnan(v)) return 0;
    // Compare in double: every int is exact there, and float -> int beyond range is undefined.
    double d = v;
    if (d >= double(INT_MAX)) return INT_MAX;
    if (d <= double(INT_MIN)) return INT_MIN;
    double lower = std::floor(d);
    double frac = d - lower; // exact: both are the same float magnitude
    int result = int(lower);
    if (frac > 0.5 || (frac == 0.5 && (result % 2 != 0))) ++result;
    return result;
}

int RandomWhole(Random& random, int a, int b) {
    if (a > b) std::swap(a, b);
    return random.RangeInclusive(a, b);
}

float RandomReal(Random& random, float a, float b) {
    if (a > b) std::swap(a, b);
    return random.Range(a, b);
}

} // namespace nagar
