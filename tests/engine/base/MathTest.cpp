#include "engine/base/Mat4.h"
#include "engine/base/MathUtil.h"
#include "engine/base/Quat.h"
#include "engine/base/Random.h"
#include "engine/base/Vec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace nagar {
namespace {

constexpr float kTol = 1e-4f;

::testing::AssertionResult VecNear(const Vec3& a, const Vec3& b, float tol = kTol) {
    if ((a - b).Magnitude() <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ")";
}

// Two rotations are the same when they move the three axes to the same places. Comparing rotated
// axes (chord length) stays precise where the angle between quaternions (an acos near 1) does not.
::testing::AssertionResult SameRotation(const Quat& a, const Quat& b, float tol = 1e-5f) {
    for (Vec3 axis : {Vec3::Right(), Vec3::Up(), Vec3::Forward()}) {
        float d = ((a * axis) - (b * axis)).Magnitude();
        if (d > tol)
            return ::testing::AssertionFailure()
                   << "axis (" << axis.x << ", " << axis.y << ", " << axis.z << ") differs by " << d;
    }
    return ::testing::AssertionSuccess();
}

// Difference of two angles modulo 360, in -180..180, computed without the code under test.
float AngleDiff(float a, float b) {
    double d = std::fmod(double(a) - double(b), 360.0);
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    return float(d);
}

Quat RandomRotation(Random& random) {
    // Uniform over rotations (Shoemake).
    float u1 = random.Value(), u2 = random.Value() * 2 * kPi, u3 = random.Value() * 2 * kPi;
    float a = std::sqrt(1 - u1), b = std::sqrt(u1);
    return Quat{a * std::sin(u2), a * std::cos(u2), b * std::sin(u3), b * std::cos(u3)};
}

// --- Euler angles ----------------------------------------------------------------------------

TEST(EulerTest, ConventionYawPitchRollSenseAndOrder) {
    // Positive yaw turns forward toward +X; positive pitch tips forward down; positive roll turns
    // +X toward +Y.
    EXPECT_TRUE(VecNear(Quat::Euler(0, 90, 0) * Vec3::Forward(), Vec3::Right()));
    EXPECT_TRUE(VecNear(Quat::Euler(90, 0, 0) * Vec3::Forward(), Vec3::Down()));
    EXPECT_TRUE(VecNear(Quat::Euler(0, 0, 90) * Vec3::Right(), Vec3::Up()));
    // Z, then X, then Y. Pitch-then-yaw keeps a downward look down; yaw-then-pitch would not.
    EXPECT_TRUE(VecNear(Quat::Euler(90, 90, 0) * Vec3::Forward(), Vec3::Down()));
    // Roll-then-pitch takes +X up and then forward; pitch-then-roll would end at +Y.
    EXPECT_TRUE(VecNear(Quat::Euler(90, 0, 90) * Vec3::Right(), Vec3::Forward()));
    // And in general the product of the three axis turns, yaw outermost.
    Quat composed = Quat::AngleAxis(-70, Vec3::Up()) * Quat::AngleAxis(25, Vec3::Right()) *
                    Quat::AngleAxis(130, Vec3::Forward());
    EXPECT_TRUE(SameRotation(Quat::Euler(25, -70, 130), composed));
    EXPECT_TRUE(SameRotation(Quat::Euler(Vec3{25, -70, 130}), composed));
}

TEST(EulerTest, RoundTripGivesBackTheAngles) {
    struct Case {
        Vec3 in;
        bool unique; // pitch strictly inside -90..90: the angles themselves come back, modulo 360
    };
    const std::vector<Case> cases = {
        {{0, 0, 0}, true},
        {{10, 20, 30}, true},
        {{-10, -20, -30}, true},
        {{45, 135, -170}, true},
        {{370, 400, -370}, true},
        {{-350, 725, 1080 + 45}, true},
        {{89, 10, 20}, true},
        {{-89, 200, 100}, true},
        {{0, 359.5f, 0.25f}, true},
        {{-0.001f, 0, 0}, true},
        {{0, -0.001f, -0.001f}, true},
        // At and near the lock only the rotation is determined.
        {{90, 30, 0}, false},
        {{90, 30, 40}, false},
        {{-90, 10, 50}, false},
        {{89.8f, 30, 170}, false},
        {{89.75f, -60, -120}, false},
        {{-89.9f, 75, 90}, false},
        {{89.999f, 0, 30}, false},
        {{450, 20, 60}, false},
        // Pitch beyond 90 reads back as an equivalent triple.
        {{180, 0, 0}, false},
        {{135, 45, 10}, false},
        {{-120, -30, 200}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "in (" << c.in.x << ", " << c.in.y << ", " << c.in.z << ")");
        Quat q = Quat::Euler(c.in);
        Vec3 out = q.EulerAngles();
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(out[i], 0.0f);
            EXPECT_LT(out[i], 360.0f);
        }
        EXPECT_TRUE(SameRotation(Quat::Euler(out), q));
        if (c.unique) {
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(AngleDiff(out[i], c.in[i]), 0.0f, 2e-3f) << "component " << i;
        }
    }
}

TEST(EulerTest, ReadBackIsInRangeAndSameRotationForAnyRotation) {
    Random random(7);
    for (int i = 0; i < 5000; ++i) {
        Quat q = RandomRotation(random);
        Vec3 e = q.EulerAngles();
        for (int k = 0; k < 3; ++k) {
            ASSERT_GE(e[k], 0.0f);
            ASSERT_LT(e[k], 360.0f);
        }
        ASSERT_TRUE(SameRotation(Quat::Euler(e), q)) << "sample " << i;
        // A quaternion and its negation are one rotation and read back alike.
        Quat neg{-q.x, -q.y, -q.z, -q.w};
        ASSERT_TRUE(SameRotation(Quat::Euler(neg.EulerAngles()), q)) << "sample " << i;
    }
}

TEST(EulerTest, UnnormalisedQuaternionReadsBackAsItsRotation) {
    Quat q = Quat::Euler(20, 40, 60);
    Quat scaled{q.x * 3, q.y * 3, q.z * 3, q.w * 3};
    EXPECT_TRUE(SameRotation(Quat::Euler(scaled.EulerAngles()), q));
}

// --- Look, from-to, slerp --------------------------------------------------------------------

TEST(QuatTest, LookRotationPointsForwardAndKeepsUp) {
    struct Case {
        Vec3 forward, up;
    };
    const std::vector<Case> cases = {
        {{0, 0, 1}, {0, 1, 0}},           {{1, 0, 0}, {0, 1, 0}}, {{0, 0, -5}, {0, 1, 0}},
        {{1, -1, 2}, {0, 1, 0}},          {{3, 4, 0}, {0, 1, 0}}, {{0, 1, 1}, {1, 0, 0}},
        {{0.2f, -0.9f, 0.1f}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "forward (" << c.forward.x << ", " << c.forward.y << ", " << c.forward.z << ")");
        Quat q = Quat::LookRotation(c.forward, c.up);
        Vec3 f = c.forward.Normalized();
        EXPECT_TRUE(VecNear(q * Vec3::Forward(), f));
        // Up is the requested up with its forward part removed; right is up × forward.
        Vec3 up = Vec3::ProjectOnPlane(c.up, f).Normalized();
        EXPECT_TRUE(VecNear(q * Vec3::Up(), up));
        EXPECT_TRUE(VecNear(q * Vec3::Right(), Vec3::Cross(up, f)));
    }
    EXPECT_TRUE(SameRotation(Quat::LookRotation(Vec3::Forward()), Quat::Identity()));
    EXPECT_TRUE(SameRotation(Quat::LookRotation(Vec3::Right()), Quat::Euler(0, 90, 0)));
    EXPECT_TRUE(SameRotation(Quat::LookRotation(Vec3::Down()), Quat::Euler(90, 0, 0)));
}

TEST(QuatTest, LookRotationDegenerateInputsStaySafe) {
    // Looking straight along up still looks where asked.
    Quat q = Quat::LookRotation(Vec3::Up(), Vec3::Up());
    EXPECT_TRUE(q.IsFinite());
    EXPECT_TRUE(VecNear(q * Vec3::Forward(), Vec3::Up()));
    // No direction at all: no turn.
    EXPECT_TRUE(SameRotation(Quat::LookRotation(Vec3::Zero()), Quat::Identity()));
}

TEST(QuatTest, FromToRotationIsTheShortestTurn) {
    struct Case {
        Vec3 from, to;
    };
    const std::vector<Case> cases = {
        {{0, 0, 1}, {1, 0, 0}},
        {{1, 0, 0}, {0, 1, 0}},
        {{2, 0, 0}, {0, 0, 7}},
        {{1, 2, 3}, {-3, 0.5f, 2}},
        {{0, 0, 1}, {0, 0, 1}},
        {{1, 1, 0}, {2, 2, 0}},
        // Opposite directions, including the axes the code picks its helper axis from.
        {{0, 0, 1}, {0, 0, -1}},
        {{1, 0, 0}, {-1, 0, 0}},
        {{0, 1, 0}, {0, -3, 0}},
        {{1, 2, 3}, {-1, -2, -3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "from (" << c.from.x << ", " << c.from.y << ", " << c.from.z
                                          << ") to (" << c.to.x << ", " << c.to.y << ", " << c.to.z << ")");
        Quat q = Quat::FromToRotation(c.from, c.to);
        EXPECT_TRUE(q.IsFinite());
        EXPECT_TRUE(VecNear(q * c.from.Normalized(), c.to.Normalized()));
        float deg;
        Vec3 axis;
        q.ToAngleAxis(deg, axis);
        EXPECT_NEAR(deg, Vec3::Angle(c.from, c.to), 0.05f);
    }
    EXPECT_TRUE(SameRotation(Quat::FromToRotation(Vec3::Zero(), Vec3::Up()), Quat::Identity()));
}

TEST(QuatTest, SlerpEndpointsHalfwayAndShortestPath) {
    Quat a = Quat::Euler(10, 20, 30);
    Quat b = Quat::Euler(-40, 100, 5);
    EXPECT_TRUE(SameRotation(Quat::Slerp(a, b, 0), a));
    EXPECT_TRUE(SameRotation(Quat::Slerp(a, b, 1), b));
    // The factor is clamped.
    EXPECT_TRUE(SameRotation(Quat::Slerp(a, b, -1), a));
    EXPECT_TRUE(SameRotation(Quat::Slerp(a, b, 3), b));
    // Halfway between two turns about one axis is the half turn, also across the +/-180 seam.
    EXPECT_TRUE(SameRotation(Quat::Slerp(Quat::Identity(), Quat::AngleAxis(80, Vec3::Up()), 0.5f),
                             Quat::AngleAxis(40, Vec3::Up())));
    // 270 degrees one way is 90 the other: the halfway point is -45, not 135.
    EXPECT_TRUE(SameRotation(Quat::Slerp(Quat::Identity(), Quat::AngleAxis(270, Vec3::Up()), 0.5f),
                             Quat::AngleAxis(-45, Vec3::Up())));
    // A negated target is the same rotation and gives the same path.
    Quat c = Quat::AngleAxis(100, Vec3::Right());
    Quat negC{-c.x, -c.y, -c.z, -c.w};
    for (float t : {0.25f, 0.5f, 0.75f})
        EXPECT_TRUE(
            SameRotation(Quat::Slerp(Quat::Identity(), negC, t), Quat::AngleAxis(100 * t, Vec3::Right())));
    // Nearly equal rotations do not blow up.
    Quat d = Quat::AngleAxis(0.01f, Vec3::Up());
    Quat s = Quat::Slerp(Quat::Identity(), d, 0.5f);
    EXPECT_TRUE(s.IsFinite());
    EXPECT_TRUE(SameRotation(s, Quat::AngleAxis(0.005f, Vec3::Up())));
}

TEST(QuatTest, RotateTowardsStepsByAtMostTheGivenAngle) {
    Quat from = Quat::Identity();
    Quat to = Quat::AngleAxis(90, Vec3::Up());
    Quat q = from;
    for (int i = 0; i < 8; ++i) q = Quat::RotateTowards(q, to, 10);
    EXPECT_TRUE(SameRotation(q, Quat::AngleAxis(80, Vec3::Up()), 3e-3f));
    for (int i = 0; i < 3; ++i) q = Quat::RotateTowards(q, to, 10);
    EXPECT_EQ(q, to); // lands on the target
}

// --- Matrices --------------------------------------------------------------------------------

TEST(Mat4Test, TrsTimesInverseIsIdentity) {
    struct Case {
        Vec3 t;
        Quat r;
        Vec3 s;
    };
    const std::vector<Case> cases = {
        {{0, 0, 0}, Quat::Identity(), {1, 1, 1}},
        {{1, 2, 3}, Quat::Euler(10, 20, 30), {1, 1, 1}},
        {{-100, 5, 2000}, Quat::Euler(-80, 170, 45), {2, 0.5f, 3}},
        {{0.1f, -0.2f, 0.3f}, Quat::AngleAxis(33, {1, 1, 0}), {0.01f, 0.02f, 0.03f}},
        {{4, 4, 4}, Quat::Euler(90, 0, 0), {-1, 1, 1}}, // mirrored
    };
    for (const Case& c : cases) {
        Mat4 m = Mat4::TRS(c.t, c.r, c.s);
        for (const Mat4& product : {m * m.Inverse(), m.Inverse() * m}) {
            for (int col = 0; col < 4; ++col)
                for (int row = 0; row < 4; ++row)
                    EXPECT_NEAR(product.m[col][row], col == row ? 1.0f : 0.0f, 2e-4f) << col << "," << row;
        }
        // TRS scales, then rotates, then translates.
        Vec3 p{0.3f, -2, 5};
        EXPECT_TRUE(VecNear(m.MultiplyPoint3x4(p), c.r * Vec3::Scale(c.s, p) + c.t, 1e-2f));
        EXPECT_TRUE(VecNear(m.MultiplyVector(p), c.r * Vec3::Scale(c.s, p), 1e-2f));
        EXPECT_TRUE(VecNear(m.GetPosition(), c.t));
    }
}

TEST(Mat4Test, SingularInverseIsIdentity) {
    Mat4 inv = Mat4::Scale({1, 0, 1}).Inverse();
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) EXPECT_EQ(inv.m[col][row], col == row ? 1.0f : 0.0f);
}

TEST(Mat4Test, PerspectiveMapsNearAndFarToMinusOneAndOne) {
    const float fov = 60, aspect = 16.0f / 9.0f, zNear = 0.3f, zFar = 1000;
    Mat4 p = Mat4::Perspective(fov, aspect, zNear, zFar);
    EXPECT_NEAR(p.MultiplyPoint({0, 0, zNear}).z, -1.0f, 1e-4f);
    EXPECT_NEAR(p.MultiplyPoint({0, 0, zFar}).z, 1.0f, 1e-4f);
    EXPECT_NEAR(p.MultiplyPoint({2, -1, zNear}).z, -1.0f, 1e-4f); // depth does not depend on x, y
    float mid = p.MultiplyPoint({0, 0, 10}).z;
    EXPECT_GT(mid, -1.0f);
    EXPECT_LT(mid, 1.0f);
    // The frustum's edges land on the edges of clip space.
    float halfH = std::tan(fov * 0.5f * kDeg2Rad) * 10;
    Vec3 corner = p.MultiplyPoint({halfH * aspect, halfH, 10});
    EXPECT_NEAR(corner.x, 1.0f, 1e-4f);
    EXPECT_NEAR(corner.y, 1.0f, 1e-4f);
    // Clip w is the view depth, so points behind the eye get a negative w.
    EXPECT_LT((p * Vec4(0, 0, -1, 1)).w, 0.0f);
}

TEST(Mat4Test, OrthographicAndViewMatrices) {
    Mat4 o = Mat4::Orthographic(-4, 4, -2, 2, 1, 11);
    EXPECT_TRUE(VecNear(o.MultiplyPoint({4, 2, 1}), {1, 1, -1}));
    EXPECT_TRUE(VecNear(o.MultiplyPoint({-4, -2, 11}), {-1, -1, 1}));
    // A point ahead of the eye is at +Z in view space, whatever the eye's place and turn.
    Vec3 eye{3, 2, -7};
    Quat rot = Quat::Euler(20, 135, 0);
    Mat4 view = Mat4::View(eye, rot);
    EXPECT_TRUE(VecNear(view.MultiplyPoint(eye + rot * Vec3::Forward() * 5), {0, 0, 5}));
    EXPECT_TRUE(VecNear(view.MultiplyPoint(eye + rot * Vec3::Right() * 2), {2, 0, 0}));
}

// --- Scalar and vector helpers ---------------------------------------------------------------

TEST(MoveTowardsTest, StepsAndStopsExactlyOnTarget) {
    struct Case {
        float current, target, maxDelta, expected;
    };
    const std::vector<Case> cases = {
        {0, 10, 3, 3}, {0, -10, 3, -3}, {9, 10, 3, 10}, {5, 5, 1, 5}, {-2, 2, 4, 2}, {1, 1.5f, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoveTowards(c.current, c.target, c.maxDelta), c.expected)
            << c.current << " -> " << c.target << " by " << c.maxDelta;
    // Repeated steps that do not divide the distance end exactly on the target and stay there.
    float v = 0;
    for (int i = 0; i < 5; ++i) v = MoveTowards(v, 1.0f, 0.3f);
    EXPECT_EQ(v, 1.0f);
    float w = 0.7f;
    for (int i = 0; i < 100; ++i) w = MoveTowards(w, -0.1f, 0.013f);
    EXPECT_EQ(w, -0.1f);
}

TEST(MoveTowardsTest, StepsByTheRateFadesAndStopsOnTheTarget) {
    struct Case {
        float value, target, rate, expected;
    };
    const std::vector<Case> cases = {
        {0, 1, 0.25f, 0.25f}, {1, 0, 0.25f, 0.75f}, {0.9f, 1, 0.25f, 1}, {-5, -5, 1, -5}, {3, 4, 0, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoveTowards(c.value, c.target, c.rate), c.expected) << c.value << "->" << c.target;
    // A canvas alpha fading in at 0.3 per second over 60 Hz frames ends on exactly 1.
    float alpha = 0;
    for (int i = 0; i < 400; ++i) alpha = MoveTowards(alpha, 1.0f, 0.3f * (1 / 60.0f));
    EXPECT_EQ(alpha, 1.0f);

    Vec3 target{1, 2, -2}; // 3 away
    EXPECT_NEAR(
        (Vec3::MoveTowards(Vec3::Zero(), target, 1) - Vec3{1 / 3.0f, 2 / 3.0f, -2 / 3.0f}).Magnitude(), 0,
        1e-6f);
    Vec3 p = Vec3::Zero();
    for (int i = 0; i < 7; ++i) p = Vec3::MoveTowards(p, target, 0.45f);
    EXPECT_EQ(p, target);
}

TEST(MoveTowardsTest, VectorStepsAlongTheLineAndStopsExactly) {
    Vec3 target{3, -4, 12}; // 13 away from the origin
    Vec3 first = Vec3::MoveTowards(Vec3::Zero(), target, 6.5f);
    EXPECT_TRUE(VecNear(first, target * 0.5f));
    Vec3 v = Vec3::Zero();
    for (int i = 0; i < 20; ++i) v = Vec3::MoveTowards(v, target, 0.7f);
    EXPECT_EQ(v, target);
    EXPECT_EQ(Vec3::MoveTowards(target, target, 1), target);
}

TEST(MoveTowardsTest, AngleGoesTheShortWayAcrossZero) {
    EXPECT_NEAR(MoveTowardsAngle(350, 10, 5), 355, 1e-4f);
    float a = 350;
    for (int i = 0; i < 10; ++i) a = MoveTowardsAngle(a, 10, 5);
    EXPECT_EQ(a, 10);
}

TEST(SmoothDampTest, FloatConvergesWithoutOvershoot) {
    for (float dt : {1 / 120.0f, 1 / 60.0f, 0.1f, 0.5f}) {
        for (float target : {10.0f, -10.0f}) {
            SCOPED_TRACE(::testing::Message() << "dt " << dt << " target " << target);
            float x = 0, vel = 0, prevDist = std::fabs(target);
            for (int i = 0; i < int(10 / dt); ++i) {
                x = SmoothDamp(x, target, vel, 0.3f, dt);
                float dist = std::fabs(target - x);
                ASSERT_LE(dist, prevDist + 1e-5f) << "step " << i;
                ASSERT_LE(x * Sign(target), std::fabs(target)) << "overshoot at step " << i;
                prevDist = dist;
            }
            EXPECT_NEAR(x, target, 1e-3f);
        }
    }
}

TEST(SmoothDampTest, FloatRespectsMaxSpeedAndStartingVelocity) {
    float x = 0, vel = 0;
    const float dt = 1 / 60.0f;
    for (int i = 0; i < 60; ++i) {
        float before = x;
        x = SmoothDamp(x, 100, vel, 0.5f, dt, 5.0f);
        ASSERT_LE(x - before, 5.0f * dt * 1.01f);
    }
    // A large velocity toward the target must not carry past it.
    x = 0;
    vel = 1000;
    for (int i = 0; i < 120; ++i) {
        x = SmoothDamp(x, 1, vel, 0.3f, dt);
        ASSERT_LE(x, 1.0f);
    }
    // Zero step time changes nothing and stays finite.
    vel = 2;
    EXPECT_EQ(SmoothDamp(0.5f, 1, vel, 0.3f, 0), 0.5f);
    EXPECT_TRUE(std::isfinite(vel));
}

TEST(SmoothDampTest, VectorConvergesWithoutOvershoot) {
    const Vec3 target{10, -5, 3};
    for (float dt : {1 / 60.0f, 0.25f}) {
        Vec3 p = Vec3::Zero(), vel;
        float prevDist = target.Magnitude();
        for (int i = 0; i < int(10 / dt); ++i) {
            p = Vec3::SmoothDamp(p, target, vel, 0.4f, dt);
            float dist = Vec3::Distance(p, target);
            ASSERT_LE(dist, prevDist + 1e-4f) << "dt " << dt << " step " << i;
            // Never past the target along the line of approach.
            ASSERT_LE(Vec3::Dot(p - target, target), 1e-3f) << "dt " << dt << " step " << i;
            prevDist = dist;
        }
        EXPECT_TRUE(VecNear(p, target, 1e-3f));
    }
}

TEST(AngleTest, SignedAngleSign) {
    struct Case {
        Vec3 from, to, axis;
        float expected;
    };
    const std::vector<Case> cases = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 90}, // forward to right about up: positive, like yaw
        {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, -90},
        {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}, -90}, // the axis decides the sense
        {{0, 0, 1}, {1, 0, 1}, {0, 1, 0}, 45},
        {{0, 0, 1}, {1, 0, -1}, {0, 1, 0}, 135},
        {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, 0},
        {{0, 0, 2}, {0, -3, 0}, {1, 0, 0}, 90}, // pitching down about +X is positive
        {{0, 0, 1}, {0, 5, 5}, {1, 0, 0}, -45},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Vec3::SignedAngle(c.from, c.to, c.axis), c.expected, 1e-2f)
            << "to (" << c.to.x << ", " << c.to.y << ", " << c.to.z << ")";
    // The sign matches the turn a positive angle about the axis makes.
    Random random(3);
    for (int i = 0; i < 200; ++i) {
        float deg = random.Range(-179, 179);
        Vec3 to = Quat::AngleAxis(deg, Vec3::Up()) * Vec3::Forward();
        ASSERT_NEAR(Vec3::SignedAngle(Vec3::Forward(), to, Vec3::Up()), deg, 0.05f);
    }
}

TEST(AngleTest, DeltaAngleIsShortestAndInRange) {
    struct Case {
        float current, target, expected;
    };
    const std::vector<Case> cases = {
        {0, 90, 90},         {0, 190, -170}, {10, 350, -20}, {350, 10, 20},  {720, 0, 0},
        {-1000, 1000, -160}, {0, -90, -90},  {45, 45, 0},    {-180, 180, 0}, {0, 540, 180},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DeltaAngle(c.current, c.target), c.expected, 1e-3f) << c.current << " -> " << c.target;
    Random random(11);
    for (int i = 0; i < 2000; ++i) {
        float a = random.Range(-10000, 10000), b = random.Range(-10000, 10000);
        float d = DeltaAngle(a, b);
        ASSERT_GE(d, -180.0f);
        ASSERT_LE(d, 180.0f);
        ASSERT_NEAR(AngleDiff(a + d, b), 0.0f, 0.01f) << a << " -> " << b;
    }
}

TEST(ScalarTest, RepeatAndLerpHelpers) {
    EXPECT_EQ(Repeat(370, 360), 10);
    EXPECT_EQ(Repeat(-10, 360), 350);
    EXPECT_EQ(Repeat(360, 360), 0);
    EXPECT_GE(Repeat(-1e-6f, 360), 0.0f);
    EXPECT_LT(Repeat(-1e-6f, 360), 360.0f);
    EXPECT_EQ(Lerp(2, 4, 2), 4);
    EXPECT_EQ(Lerp(2, 4, -1), 2);
    EXPECT_EQ(InverseLerp(2, 4, 3), 0.5f);
    EXPECT_EQ(InverseLerp(2, 2, 3), 0.0f);
    EXPECT_NEAR(LerpAngle(350, 10, 0.5f), 360, 1e-4f);
}

TEST(VecTest, NormalizedAndAngleHandleZeroLength) {
    EXPECT_EQ(Vec3::Zero().Normalized(), Vec3::Zero());
    EXPECT_EQ(Vec3::Angle(Vec3::Zero(), Vec3::Up()), 0.0f);
    EXPECT_NEAR(Vec3::Angle({1, 0, 0}, {-1, 0, 0}), 180, 1e-3f);
    EXPECT_TRUE(
        VecNear(Vec3::Slerp({2, 0, 0}, {0, 0, 4}, 0.5f), Quat::AngleAxis(-45, Vec3::Up()) * Vec3{3, 0, 0}));
    EXPECT_TRUE(Vec3::Slerp({1, 0, 0}, {-1, 0, 0}, 0.5f).IsFinite());
    EXPECT_NEAR(Vec3::Slerp({1, 0, 0}, {-1, 0, 0}, 0.5f).Magnitude(), 1, 1e-4f);
}

} // namespace
} // namespace nagar
