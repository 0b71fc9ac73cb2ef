/*
 * Computes smoothing, vector turns and projections, rotations and 4x4 transforms for the inline
 * types in the headers. Directions become rotations through AngleAxis or FromBasis, rotations
 * become matrices through Mat4::Rotate, and TRS and View build object and camera transforms from
 * those. Functions work on their arguments alone; the one state carried between calls is the
 * velocity that the caller passes to SmoothDamp. Degenerate input such as zero-length vectors,
 * parallel directions or singular matrices mostly takes an explicit branch, so the thresholds are
 * part of the behaviour callers see.
 */
#include "Mat4.h"

#include <cmath>

namespace nagar {

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed) {
    // Critically damped spring integrated with a rational approximation of exp(-x).
    smoothTime = std::max(0.0001f, smoothTime);
    // With smoothTime 1, deltaTime 0.5, current 0, target 10 and velocity 0: omega is 2, x is 1, e
    // is about 0.368, change is -10 and temp is -10, so the result is about 2.63 and velocity
    // about 7.37.
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTarget = target;
    float maxChange = maxSpeed * smoothTime;
    // Limiting the distance to the goal is what limits speed. The goal is then pulled in to match,
    // and the real one stays in originalTarget for the overshoot test. An infinite maxSpeed leaves
    // change as it was.
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // Both sides are true when a rising value has passed the target, and both false when a falling
    // one has reached or passed it. Either way the value lands on the target and the velocity
    // drops to zero, so it does not swing back.
    if ((originalTarget - current > 0.0f) == (out > originalTarget)) {
        out = originalTarget;
        velocity = deltaTime > 0.0f ? (out - originalTarget) / deltaTime : 0.0f;
    }
    return out;
}

Vec2 Vec2::MoveTowards(Vec2 current, Vec2 target, float maxDelta) {
    Vec2 d = target - current;
    float dist = d.Magnitude();
    // The zero-distance test still matters when maxDelta is negative, where the first test fails
    // and the division below would be by zero. A negative maxDelta otherwise moves away from the
    // target.
    if (dist <= maxDelta || dist == 0.0f) return target;
    return current + d / dist * maxDelta;
}

Vec2 Vec2::ClampMagnitude(Vec2 v, float maxLength) {
    float sq = v.SqrMagnitude();
    // Comparing squares saves the square root for vectors already within the limit, and a zero
    // vector never reaches the division.
    if (sq > maxLength * maxLength) return v / std::sqrt(sq) * maxLength;
    return v;
}

float Vec3::Angle(const Vec3& from, const Vec3& to) {
    float denom = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
    if (denom < 1e-15f) return 0.0f;
    // Rounding can push the cosine of parallel vectors just past 1, where acos returns NaN.
    float c = Clamp(Dot(from, to) / denom, -1.0f, 1.0f);
    return std::acos(c) * kRad2Deg;
}

float Vec3::SignedAngle(const Vec3& from, const Vec3& to, const Vec3& axis) {
    float a = Angle(from, to);
    // The cross product points along the axis for a positive turn: from +Z to +X about +Y gives
    // +90, and about -Y gives -90. Where the dot product is zero the angle stays positive.
    return Dot(axis, Cross(from, to)) < 0.0f ? -a : a;
}

Vec3 Vec3::MoveTowards(const Vec3& current, const Vec3& target, float maxDelta) {
    Vec3 d = target - current;
    float dist = d.Magnitude();
    if (dist <= maxDelta || dist == 0.0f) return target;
    return current + d / dist * maxDelta;
}

// Turns the direction and blends the length separately, so halfway between vectors of length 2 and
// 4 the result has length 3. A vector near zero has no direction, so that case falls back to a
// straight blend.
Vec3 Vec3::Slerp(const Vec3& a, const Vec3& b, float t) {
    t = Clamp01(t);
    float la = a.Magnitude(), lb = b.Magnitude();
    if (la < 1e-6f || lb < 1e-6f) return LerpUnclamped(a, b, t);
    Vec3 na = a / la, nb = b / lb;
    float angle = Angle(na, nb);
    Vec3 axis = Cross(na, nb);
    if (axis.SqrMagnitude() < 1e-12f) {
        // Parallel vectors leave no axis to turn about, but their straight blend already keeps the
        // direction.
        if (Dot(na, nb) > 0.0f) return LerpUnclamped(a, b, t);
        // Opposite directions: turn about any perpendicular axis.
        axis = std::fabs(na.x) < 0.9f ? Cross(na, Right()) : Cross(na, Up());
    }
    Vec3 dir = Quat::AngleAxis(angle * t, axis) * na;
    return dir * (la + (lb - la) * t);
}

Vec3 Vec3::RotateTowards(const Vec3& current, const Vec3& target, float maxRadiansDelta,
                         float maxMagnitudeDelta) {
    float lc = current.Magnitude(), lt = target.Magnitude();
    if (lc < 1e-6f || lt < 1e-6f) return MoveTowards(current, target, maxMagnitudeDelta);
    float angle = Angle(current, target) * kDeg2Rad;
    // The qualifier is needed: inside a Vec3 member the plain name finds Vec3::MoveTowards and
    // hides the scalar function.
    float len = nagar::MoveTowards(lc, lt, maxMagnitudeDelta);
    if (angle < 1e-6f) return target / lt * len;
    // Turns the angle limit into a fraction of the whole turn: 30 degrees allowed out of 90 gives
    // t = 1/3. The cap at 1 stops at the target direction.
    float t = std::min(1.0f, maxRadiansDelta / angle);
    return Slerp(current / lc, target / lt, t).Normalized() * len;
}

Vec3 Vec3::Project(const Vec3& v, const Vec3& onNormal) {
    float sq = onNormal.SqrMagnitude();
    if (sq < 1e-12f) return {};
    // Dividing by the squared length means onNormal need not be a unit vector.
    return onNormal * (Dot(v, onNormal) / sq);
}

// A plane normal near zero projects to nothing, so v comes back unchanged.
Vec3 Vec3::ProjectOnPlane(const Vec3& v, const Vec3& planeNormal) { return v - Project(v, planeNormal); }

// The normal must have unit length, since nothing here divides by it: (1, -1, 0) against (0, 1, 0)
// gives (1, 1, 0).
Vec3 Vec3::Reflect(const Vec3& v, const Vec3& normal) { return v - normal * (2.0f * Dot(v, normal)); }

Vec3 Vec3::ClampMagnitude(const Vec3& v, float maxLength) {
    float sq = v.SqrMagnitude();
    if (sq > maxLength * maxLength) return v / std::sqrt(sq) * maxLength;
    return v;
}

Vec3 Vec3::SmoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime,
                      float deltaTime, float maxSpeed) {
    // Per-axis spring, then the magnitude limit on the whole change.
    Vec3 goal = target;
    Vec3 change = current - target;
    float maxChange = maxSpeed * std::max(0.0001f, smoothTime);
    change = ClampMagnitude(change, maxChange);
    Vec3 clampedTarget = current - change;
    Vec3 out;
    // The scalar spring runs with its default infinite maxSpeed, because the limit was already
    // applied to the whole vector above. Limiting each axis by itself would bend the path.
    for (int i = 0; i < 3; ++i) out[i] = nagar::SmoothDamp(current[i], clampedTarget[i], velocity[i],
                                                           smoothTime, deltaTime);
    // No overshoot past the real target.
    if (Dot(goal - current, out - goal) > 0.0f) {
        out = goal;
        velocity = {};
    }
    return out;
}

Quat Quat::Euler(float xDeg, float yDeg, float zDeg) {
    float hx = xDeg * kDeg2Rad * 0.5f, hy = yDeg * kDeg2Rad * 0.5f, hz = zDeg * kDeg2Rad * 0.5f;
    Quat qx{std::sin(hx), 0, 0, std::cos(hx)};
    Quat qy{0, std::sin(hy), 0, std::cos(hy)};
    Quat qz{0, 0, std::sin(hz), std::cos(hz)};
    // The rightmost factor acts first, giving roll, then pitch, then yaw. Changing the order
    // breaks EulerAngles, which undoes exactly this product.
    return qy * qx * qz;
}

Quat Quat::AngleAxis(float deg, const Vec3& axis) {
    Vec3 n = axis.Normalized();
    // An axis without direction gives no rotation instead of a quaternion of the wrong length.
    if (n.SqrMagnitude() == 0.0f) return Identity();
    float h = deg * kDeg2Rad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

static Quat FromBasis(const Vec3& r, const Vec3& u, const Vec3& f) {
    // Columns r, u, f of a rotation matrix.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quat q;
    // Each branch solves for one component first, with s equal to four times it, and divides by s
    // for the rest. Choosing a large component keeps s away from zero: a half turn about Y has
    // diagonal -1, 1, -1, so the trace is -1, the m11 branch gets s = 4 and q is (0, 1, 0, 0). The
    // axes passed in must be orthonormal.
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
}

Quat Quat::LookRotation(const Vec3& forward, const Vec3& up) {
    Vec3 f = forward.Normalized();
    if (f.SqrMagnitude() == 0.0f) return Identity();
    Vec3 r = Vec3::Cross(up, f);
    if (r.SqrMagnitude() < 1e-10f) {
        // Looking along the up vector: any right vector will do; keep it stable.
        return FromToRotation(Vec3::Forward(), f);
    }
    r = r.Normalized();
    // Already unit length, since f and r are unit vectors at right angles. The up argument itself
    // only fixes the plane in which this vector lies.
    Vec3 u = Vec3::Cross(f, r);
    return FromBasis(r, u, f);
}

Quat Quat::FromToRotation(const Vec3& from, const Vec3& to) {
    Vec3 a = from.Normalized(), b = to.Normalized();
    if (a.SqrMagnitude() == 0.0f || b.SqrMagnitude() == 0.0f) return Identity();
    Vec3 c = Vec3::Cross(a, b);
    float s = c.Magnitude();
    float d = Vec3::Dot(a, b);
    if (s < 1e-6f) {
        if (d > 0.0f) return Identity();
        // Opposite directions: half a turn about any axis square to `from`.
        Vec3 axis = Vec3::Cross(Vec3::Right(), a);
        // The first cross product vanishes when `from` lies along the X axis, so Up supplies the
        // axis there.
        if (axis.SqrMagnitude() < 1e-6f) axis = Vec3::Cross(Vec3::Up(), a);
        return AngleAxis(180.0f, axis);
    }
    // atan2 keeps the angle exact near 0 and 180, where 1 + dot loses it to rounding.
    return AngleAxis(std::atan2(s, d) * kRad2Deg, c / s);
}

Quat Quat::SlerpUnclamped(const Quat& a, const Quat& b0, float t) {
    Quat b = b0;
    float cosTheta = Dot(a, b);
    // A quaternion and its negation are the same rotation, but blending toward the one with a
    // negative dot product would go the long way round.
    if (cosTheta < 0.0f) { // shortest path
        b = {-b.x, -b.y, -b.z, -b.w};
        cosTheta = -cosTheta;
    }
    float wa, wb;
    // For rotations within about 3.6 degrees the sine below is close to zero, so plain weights
    // replace the division and the final Normalized restores unit length.
    if (cosTheta > 0.9995f) {
        wa = 1.0f - t;
        wb = t;
    } else {
        float theta = std::acos(cosTheta);
        float s = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}
        .Normalized();
}

Quat Quat::Slerp(const Quat& a, const Quat& b, float t) { return SlerpUnclamped(a, b, Clamp01(t)); }

// Follows the same short arc as Slerp without trigonometry, but the turning speed is not constant
// along it.
Quat Quat::Lerp(const Quat& a, const Quat& b0, float t) {
    t = Clamp01(t);
    Quat b = Dot(a, b0) < 0.0f ? Quat{-b0.x, -b0.y, -b0.z, -b0.w} : b0;
    return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t}
        .Normalized();
}

float Quat::Angle(const Quat& a, const Quat& b) {
    float d = std::min(std::fabs(Dot(a.Normalized(), b.Normalized())), 1.0f);
    // The dot product gives the cosine of half the angle, hence the doubling. Differences below
    // about 0.16 degrees read as exactly 0, which RotateTowards relies on to finish on its target
    // and avoid dividing by zero.
    return d > 1.0f - 1e-6f ? 0.0f : std::acos(d) * 2.0f * kRad2Deg;
}

Quat Quat::RotateTowards(const Quat& from, const Quat& to, float maxDegreesDelta) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    return SlerpUnclamped(from, to, std::min(1.0f, maxDegreesDelta / angle));
}

Quat Quat::Normalized() const {
    float m = std::sqrt(x * x + y * y + z * z + w * w);
    // NaN fails the first comparison, so the isfinite test is what catches it, along with lengths
    // that overflow. Callers therefore get a unit quaternion even from an all-zero one.
    if (m < 1e-12f || !std::isfinite(m)) return Identity();
    return {x / m, y / m, z / m, w / m};
}

bool Quat::IsFinite() const {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w);
}

static float Wrap360(float deg) {
    float r = Repeat(deg, 360.0f);
    // Values a hair under 360 from rounding read back as 0.
    return r > 360.0f - 1e-4f ? 0.0f : r;
}

Vec3 Quat::EulerAngles() const {
    Quat q = Normalized();
    // Rotation matrix entries for R = Ry * Rx * Rz (row, column).
    float m12 = 2.0f * (q.y * q.z - q.w * q.x);
    float m02 = 2.0f * (q.x * q.z + q.w * q.y);
    float m22 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    float sx = Clamp(-m12, -1.0f, 1.0f);
    float cx = std::sqrt(m02 * m02 + m22 * m22); // |cos x|, accurate where asin(sx) is not
    // cx is not negative, so pitch stays within -90 to 90 before wrapping; a pitch of -30 is
    // returned as 330.
    float ex = std::atan2(sx, cx);
    float ey;
    if (cx > 1e-6f) {
        ey = std::atan2(m02, m22);
    } else {
        // Gimbal lock: yaw and roll turn about the same axis; put it all into the yaw.
        float m20 = 2.0f * (q.x * q.z - q.w * q.y);
        float m00 = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
        // At pitch 90 with yaw 30 and roll 10 only their difference is visible, so yaw reads 20
        // and the roll below comes out as 0.
        ey = std::atan2(-m20, m00);
    }
    // Roll is what remains once yaw and pitch are undone. Taking it from the remainder rather
    // than from its own matrix entries keeps the read-back the same rotation near the lock,
    // where yaw and roll are each poorly determined but their combination is not.
    Quat rest = Euler(0.0f, ey * kRad2Deg, 0.0f) * Euler(ex * kRad2Deg, 0.0f, 0.0f);
    rest = rest.Conjugate() * q;
    // With yaw and pitch removed the remainder turns about Z alone, so z and w are the sine and
    // cosine of half the roll.
    float ez = 2.0f * std::atan2(rest.z, rest.w);
    return {Wrap360(ex * kRad2Deg), Wrap360(ey * kRad2Deg), Wrap360(ez * kRad2Deg)};
}

void Quat::ToAngleAxis(float& deg, Vec3& axis) const {
    Quat q = Normalized();
    // Makes w non-negative so the angle falls in 0..180: 270 degrees about +Y is reported as 90
    // about -Y.
    if (q.w < 0.0f) q = {-q.x, -q.y, -q.z, -q.w};
    float s = std::sqrt(std::max(0.0f, 1.0f - q.w * q.w));
    deg = 2.0f * std::acos(Clamp(q.w, -1.0f, 1.0f)) * kRad2Deg;
    // Near zero rotation the axis is undefined and the division would magnify rounding, so a fixed
    // unit axis is returned.
    axis = s < 1e-6f ? Vec3::Right() : Vec3{q.x / s, q.y / s, q.z / s};
}

Mat4 Mat4::Translate(const Vec3& t) {
    Mat4 r;
    r.m[3][0] = t.x;
    r.m[3][1] = t.y;
    r.m[3][2] = t.z;
    return r;
}

Mat4 Mat4::Rotate(const Quat& q0) {
    // The entries below hold only for a unit quaternion; any other length would add scale or skew.
    Quat q = q0.Normalized();
    Mat4 r;
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    r.m[0][0] = 1 - 2 * (yy + zz);
    r.m[0][1] = 2 * (xy + wz);
    r.m[0][2] = 2 * (xz - wy);
    r.m[1][0] = 2 * (xy - wz);
    r.m[1][1] = 1 - 2 * (xx + zz);
    r.m[1][2] = 2 * (yz + wx);
    r.m[2][0] = 2 * (xz + wy);
    r.m[2][1] = 2 * (yz - wx);
    r.m[2][2] = 1 - 2 * (xx + yy);
    return r;
}

Mat4 Mat4::Scale(const Vec3& s) {
    Mat4 r;
    r.m[0][0] = s.x;
    r.m[1][1] = s.y;
    r.m[2][2] = s.z;
    return r;
}

// Gives Translate * Rotate * Scale without the two products: scaling on the right multiplies whole
// columns, one per local axis, so scale acts before rotation.
Mat4 Mat4::TRS(const Vec3& t, const Quat& q, const Vec3& s) {
    Mat4 r = Rotate(q);
    for (int row = 0; row < 3; ++row) {
        r.m[0][row] *= s.x;
        r.m[1][row] *= s.y;
        r.m[2][row] *= s.z;
    }
    r.m[3][0] = t.x;
    r.m[3][1] = t.y;
    r.m[3][2] = t.z;
    return r;
}

// Copies view-space z into w, so the later divide shrinks distant points. With zNear 1 and zFar 3
// the depth terms are 2 and -3: z = 1 gives (2 - 3) / 1 = -1, and z = 3 gives (6 - 3) / 3 = 1. The
// planes must differ and aspect must not be zero.
Mat4 Mat4::Perspective(float fovYDeg, float aspect, float zNear, float zFar) {
    Mat4 r;
    float f = 1.0f / std::tan(fovYDeg * kDeg2Rad * 0.5f);
    r.m[0][0] = f / aspect;
    r.m[1][1] = f;
    r.m[2][2] = (zFar + zNear) / (zFar - zNear);
    r.m[2][3] = 1.0f;
    r.m[3][2] = -2.0f * zFar * zNear / (zFar - zNear);
    r.m[3][3] = 0.0f;
    return r;
}

// Maps each range linearly to -1..1 and leaves w at 1: with left 0 and right 800, x = 800 becomes
// 2 - 1 = 1. Both ends of a range must differ; swapping them mirrors that axis.
Mat4 Mat4::Orthographic(float l, float rt, float b, float t, float n, float f) {
    Mat4 r;
    r.m[0][0] = 2.0f / (rt - l);
    r.m[1][1] = 2.0f / (t - b);
    r.m[2][2] = 2.0f / (f - n);
    r.m[3][0] = -(rt + l) / (rt - l);
    r.m[3][1] = -(t + b) / (t - b);
    r.m[3][2] = -(f + n) / (f - n);
    return r;
}

Mat4 Mat4::View(const Vec3& eye, const Quat& rotation) {
    // Inverts the eye's placement by undoing its position first and its rotation second. With the
    // eye at (0, 0, -10) and no rotation, the world origin lands at z = 10, in front.
    return Rotate(Quat::Inverse(rotation)) * Translate(-eye);
}

// The product applies b first, then this matrix. Writing to a separate result lets either operand
// be the variable assigned to.
Mat4 Mat4::operator*(const Mat4& b) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += m[k][row] * b.m[c][k];
            r.m[c][row] = s;
        }
    return r;
}

Vec4 Mat4::operator*(const Vec4& v) const {
    return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z + m[3][0] * v.w,
            m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z + m[3][1] * v.w,
            m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z + m[3][2] * v.w,
            m[0][3] * v.x + m[1][3] * v.y + m[2][3] * v.z + m[3][3] * v.w};
}

Vec3 Mat4::MultiplyPoint(const Vec3& p) const {
    Vec4 r = *this * Vec4(p, 1.0f);
    // A point with w = 0, such as one in the eye plane of a perspective matrix, has no finite
    // projection and is returned undivided.
    return r.w != 0.0f ? Vec3{r.x / r.w, r.y / r.w, r.z / r.w} : r.Xyz();
}

Vec3 Mat4::MultiplyPoint3x4(const Vec3& p) const { return (*this * Vec4(p, 1.0f)).Xyz(); }

// w = 0 cancels the translation column, while rotation and scale still apply.
Vec3 Mat4::MultiplyVector(const Vec3& v) const { return (*this * Vec4(v, 0.0f)).Xyz(); }

Mat4 Mat4::Transposed() const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) r.m[c][row] = m[row][c];
    return r;
}

Mat4 Mat4::Inverse() const {
    // Builds the cofactors of the flat array, already transposed, then divides by the determinant.
    // It covers any invertible 4x4, projections included.
    const float* a = &m[0][0];
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Reuses the four finished cofactors that match the first four elements instead of expanding
    // the determinant again.
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Mat4 r;
    // The threshold is absolute while the determinant follows the cube of a uniform scale: 1e-6
    // gives about 1e-18 and is inverted, 1e-7 gives about 1e-21 and returns identity.
    if (std::fabs(det) < 1e-20f) return r; // singular: identity is the safe answer
    float invDet = 1.0f / det;
    float* o = &r.m[0][0];
    for (int i = 0; i < 16; ++i) o[i] = inv[i] * invDet;
    return r;
}

} // namespace nagar
