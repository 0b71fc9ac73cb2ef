#pragma once
// Rotation blending for the animation hot paths: the same spherical interpolation as
// Quat::Slerp (shortest path, clamped t, normalized result, linear when nearly equal), with one
// sincos in place of three sines and a reciprocal square root in place of four divisions.
// Results match Quat::Slerp to float rounding.

#include "engine/base/Quat.h"

#include <cmath>

namespace nagar::anim {

inline Quat NormalizedFast(float x, float y, float z, float w) {
    float m2 = x * x + y * y + z * z + w * w;
    if (!(m2 >= 1e-24f) || !std::isfinite(m2)) return Quat::Identity();
    float inv = 1.0f / std::sqrt(m2);
    return Quat{x * inv, y * inv, z * inv, w * inv};
}

inline Quat BlendRotation(const Quat& a, const Quat& b0, float t) {
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    float cosTheta = a.x * b0.x + a.y * b0.y + a.z * b0.z + a.w * b0.w;
    float sign = 1.0f;
    if (cosTheta < 0.0f) { // shortest path
        sign = -1.0f;
        cosTheta = -cosTheta;
    }
    // The ends need no trigonometry: a full-weight layer or key lands on its target.
    if (t <= 0.0f) return NormalizedFast(a.x, a.y, a.z, a.w);
    if (t >= 1.0f) return NormalizedFast(b0.x * sign, b0.y * sign, b0.z * sign, b0.w * sign);
    float wa, wb;
    if (cosTheta > 0.9995f) {
        wa = 1.0f - t;
        wb = t;
    } else {
        // sin((1-t)θ) = sinθ cos(tθ) − cosθ sin(tθ)
        float theta = std::acos(cosTheta);
        float sinTheta = std::sqrt(1.0f - cosTheta * cosTheta);
        float st = std::sin(t * theta), ct = std::cos(t * theta);
        float inv = 1.0f / sinTheta;
        wa = (sinTheta * ct - cosTheta * st) * inv;
        wb = st * inv;
    }
    wb *= sign;
    return NormalizedFast(a.x * wa + b0.x * wb, a.y * wa + b0.y * wb, a.z * wa + b0.z * wb,
                          a.w * wa + b0.w * wb);
}

} // namespace nagar::anim
