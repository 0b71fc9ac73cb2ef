#pragma once
// The easing, rounding and random helpers every subsystem shares. Rates are per step: callers
// multiply a per-second rate by the step time before passing it. Moving toward a value by at
// most a rate is the engine's MoveTowards (engine/base/MathUtil.h) and Vec3::MoveTowards.

#include "engine/base/Quat.h"
#include "engine/base/Random.h"
#include "engine/base/Vec.h"

namespace nagar {

// value + (target - value) * clamp(factor, 0, 1).
float EaseToward(float value, float target, float factor);
Vec3 EaseToward(const Vec3& value, const Vec3& target, float factor);
// The same blend for rotations, along the shorter arc.
Quat EaseRotation(const Quat& value, const Quat& target, float factor);

// Steps tuned per frame at 60 frames a second, made the same per second at any frame rate.
// FramesAt60(dt) is how many 60 fps frames `dt` seconds make (exactly 1 at 60 fps): a per-frame
// step times it is a per-second rate. Pass real time (Time::unscaledDelta): like the input's
// own easing, these feel the same in slow motion.
float FramesAt60(float realDelta);
// A per-frame ease factor tuned at 60 fps, over `frames` such frames: 1 - (1 - f)^frames, and
// `factor` itself (clamped to 0..1) for exactly one frame.
float PerFrameEase(float factor, float frames);

// 3x² - 2x³ on 0..1. Outside it the cubic turns back, so x is held to 0..1 first: a blend
// weight fed a slightly-too-large step then saturates instead of reversing.
float Smoothstep(float x);

// The game's rounding rule: to the nearest whole number, halves to the even one
// (0.5 -> 0, 1.5 -> 2, 2.5 -> 2, -1.5 -> -2). NaN gives 0; values beyond int saturate.
int RoundHalfToEven(float v);

// Uniform whole number in a..b with both ends included; the ends may come in either order.
int RandomWhole(Random& random, int a, int b);
// Uniform real in the closed range between a and b; the ends may come in either order.
float RandomReal(Random& random, float a, float b);

} // namespace nagar
