#pragma once
// Column-major 4x4 matrix acting on column vectors (m[col][row]).

#include "Quat.h"

namespace nagar {

struct Mat4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static Mat4 Identity() { return {}; }
    static Mat4 Translate(const Vec3& t);
    static Mat4 Rotate(const Quat& q);
    static Mat4 Scale(const Vec3& s);
    static Mat4 TRS(const Vec3& t, const Quat& r, const Vec3& s);
    // Left-handed perspective looking down +Z; depth mapped to -1..1 (GL clip space).
    static Mat4 Perspective(float fovYDeg, float aspect, float zNear, float zFar);
    static Mat4 Orthographic(float left, float right, float bottom, float top, float zNear, float zFar);
    // View matrix of an eye at `eye` looking along +Z of `rotation`.
    static Mat4 View(const Vec3& eye, const Quat& rotation);

    Mat4 operator*(const Mat4& b) const;
    Vec4 operator*(const Vec4& v) const;
    Vec3 MultiplyPoint(const Vec3& p) const;       // with perspective divide
    Vec3 MultiplyPoint3x4(const Vec3& p) const;    // affine only
    Vec3 MultiplyVector(const Vec3& v) const;      // ignores translation
    Mat4 Inverse() const;
    Mat4 Transposed() const;
    Vec3 GetPosition() const { return {m[3][0], m[3][1], m[3][2]}; }
    const float* Data() const { return &m[0][0]; }
};

} // namespace nagar
