/*
 * Small float vectors with component-wise arithmetic, kept inline so they can be used in constant
 * expressions where no square root or clamp is involved. The simple operators build on each other:
 * distance is the magnitude of a difference, and interpolation is an add, a subtract and a scale.
 * The longer geometric routines are only declared here. Default construction gives the zero
 * vector, which also serves as the answer for directions that cannot be normalized.
 */
#pragma once
// Plain vector types. World space is Y up, +Z forward, +X right.

#include "MathUtil.h"

#include <cmath>

namespace nagar {

struct Vec2 {
    float x = 0, y = 0;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    // s must be nonzero for a finite result; Normalized checks the length before it divides.
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    // Compares exactly, with no tolerance, so two results that differ by one rounding step are
    // unequal. A NaN component makes a vector unequal even to itself.
    constexpr bool operator==(const Vec2&) const = default;

    float Magnitude() const { return std::sqrt(x * x + y * y); }
    // Leaves out the square root, which is enough for comparing lengths if the limit is squared
    // too: (3, 4) gives 25 here and 5 from Magnitude.
    constexpr float SqrMagnitude() const { return x * x + y * y; }
    // Vectors of length 1e-5 or less become zero instead of being divided by a tiny number. A NaN
    // length fails the comparison as well and also gives zero.
    Vec2 Normalized() const {
        float m = Magnitude();
        return m > 1e-5f ? *this / m : Vec2{};
    }
    static constexpr float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
    static float Distance(Vec2 a, Vec2 b) { return (a - b).Magnitude(); }
    // t is clamped first, so the result stays between a and b: from x = 2 to x = 10, t = 0.25
    // gives 4.
    static Vec2 Lerp(Vec2 a, Vec2 b, float t) { t = Clamp01(t); return a + (b - a) * t; }
    static Vec2 MoveTowards(Vec2 current, Vec2 target, float maxDelta);
    static Vec2 ClampMagnitude(Vec2 v, float maxLength);
};
constexpr Vec2 operator*(float s, Vec2 v) { return v * s; }

struct Vec3 {
    float x = 0, y = 0, z = 0;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    static constexpr Vec3 Zero() { return {0, 0, 0}; }
    static constexpr Vec3 One() { return {1, 1, 1}; }
    static constexpr Vec3 Up() { return {0, 1, 0}; }
    static constexpr Vec3 Down() { return {0, -1, 0}; }
    static constexpr Vec3 Forward() { return {0, 0, 1}; }
    static constexpr Vec3 Back() { return {0, 0, -1}; }
    static constexpr Vec3 Right() { return {1, 0, 0}; }
    static constexpr Vec3 Left() { return {-1, 0, 0}; }

    constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3& operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vec3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
    constexpr bool operator==(const Vec3&) const = default;
    // Any index other than 0 or 1 selects z, so callers must keep i within 0..2.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    float Magnitude() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float SqrMagnitude() const { return x * x + y * y + z * z; }
    // Unit vector, or zero for a vector too short to have a direction.
    Vec3 Normalized() const {
        float m = Magnitude();
        return m > 1e-5f ? *this / m : Vec3{};
    }
    bool IsFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

    static constexpr float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Order matters, since swapping the arguments negates the result. With these axes Right x Up
    // gives Forward: (1,0,0) x (0,1,0) = (0,0,1).
    static constexpr Vec3 Cross(const Vec3& a, const Vec3& b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    // Multiplies matching components and stays a vector; Dot sums the same products into one
    // number.
    static constexpr Vec3 Scale(const Vec3& a, const Vec3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static float Distance(const Vec3& a, const Vec3& b) { return (a - b).Magnitude(); }
    static Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return LerpUnclamped(a, b, Clamp01(t)); }
    // t outside 0..1 extrapolates: from x = 2 to x = 10, t = 1.5 gives 14. Lerp clamps t and then
    // comes here.
    static constexpr Vec3 LerpUnclamped(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }
    // Works per component, so the result can be neither input: (1,5,0) and (3,2,0) give (1,2,0).
    // Together with Max this yields the corners of a box around both points.
    static Vec3 Min(const Vec3& a, const Vec3& b) {
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
    }
    static Vec3 Max(const Vec3& a, const Vec3& b) {
        return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
    }
    // Unsigned angle in degrees, 0..180.
    static float Angle(const Vec3& from, const Vec3& to);
    // Angle in degrees from `from` to `to`, signed by the turn's sense around `axis`.
    static float SignedAngle(const Vec3& from, const Vec3& to, const Vec3& axis);
    // Moves `current` toward `target` by at most `maxDelta`, landing exactly on the target.
    static Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDelta);
    // Spherical interpolation of directions; magnitudes interpolate linearly.
    static Vec3 Slerp(const Vec3& a, const Vec3& b, float t);
    static Vec3 RotateTowards(const Vec3& current, const Vec3& target, float maxRadiansDelta,
                              float maxMagnitudeDelta);
    static Vec3 Project(const Vec3& v, const Vec3& onNormal);
    static Vec3 ProjectOnPlane(const Vec3& v, const Vec3& planeNormal);
    static Vec3 Reflect(const Vec3& v, const Vec3& normal);
    static Vec3 ClampMagnitude(const Vec3& v, float maxLength);
    // velocity is a non-const reference: the caller keeps it from call to call, one for each value
    // being smoothed. Leaving out maxSpeed passes infinity, which sets no speed limit.
    static Vec3 SmoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime,
                           float deltaTime, float maxSpeed = INFINITY);
};
constexpr Vec3 operator*(float s, const Vec3& v) { return v * s; }

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;

    constexpr Vec4() = default;
    constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Vec4(const Vec3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    constexpr Vec4 operator+(const Vec4& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    constexpr Vec4 operator-(const Vec4& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    constexpr Vec4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr bool operator==(const Vec4&) const = default;
    // Drops w without dividing by it, so a projected point needs its division done separately.
    constexpr Vec3 Xyz() const { return {x, y, z}; }
    static constexpr float Dot(const Vec4& a, const Vec4& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    static Vec4 Lerp(const Vec4& a, const Vec4& b, float t) { return a + (b - a) * Clamp01(t); }
};

} // namespace nagar
