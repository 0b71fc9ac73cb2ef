// Two-bone IK by the law of cosines: first open or close the two joints in the limb's current
// plane so the end's distance from the root equals the goal's, then swing the whole limb so the
// end lies on the goal, then roll it about the root-to-goal line toward the bend hint. The roll
// keeps the end on the goal, so the hint never costs accuracy.
#include "Ik.h"

#include "engine/base/MathUtil.h"
#include "engine/scene/Transform.h"

#include <algorithm>
#include <cmath>

namespace nagar {

namespace {
float SafeAcos(float v) { return std::acos(std::clamp(v, -1.0f, 1.0f)); }
} // namespace

void SolveTwoBoneIK(Transform& upper, Transform& middle, Transform& end, const TwoBoneGoal& goal) {
    float weight = Clamp01(goal.positionWeight);
    if (weight <= 0.0f) return;
    Vec3 a = upper.position(), b = middle.position(), c = end.position();
    Vec3 target = Vec3::LerpUnclamped(c, goal.position, weight);
    float lab = (b - a).Magnitude(), lcb = (c - b).Magnitude();
    if (lab < 1e-5f || lcb < 1e-5f || !target.IsFinite()) return;
    // Out of reach: straight toward the goal (a hair short, so the bend plane stays defined).
    float lat = std::clamp((target - a).Magnitude(), std::fabs(lab - lcb) + 1e-4f, (lab + lcb) * 0.9999f);

    Vec3 axis = Vec3::Cross(c - a, b - a);
    if (axis.SqrMagnitude() < 1e-10f) {
        Vec3 bend = goal.hintWeight > 0.0f ? goal.hint - a : goal.fallbackBend;
        axis = Vec3::Cross(c - a, bend);
        if (axis.SqrMagnitude() < 1e-10f) axis = Vec3::Cross(c - a, Vec3::Up());
        if (axis.SqrMagnitude() < 1e-10f) axis = Vec3::Cross(c - a, Vec3::Right());
    }
    axis = axis.Normalized();

    float rootAngle0 = SafeAcos(Vec3::Dot((c - a).Normalized(), (b - a).Normalized()));
    float midAngle0 = SafeAcos(Vec3::Dot((a - b).Normalized(), (c - b).Normalized()));
    float rootAngle1 = SafeAcos((lcb * lcb - lab * lab - lat * lat) / (-2.0f * lab * lat));
    float midAngle1 = SafeAcos((lat * lat - lab * lab - lcb * lcb) / (-2.0f * lab * lcb));

    upper.SetRotation(Quat::AngleAxis((rootAngle1 - rootAngle0) * kRad2Deg, axis) * upper.rotation());
    middle.SetRotation(Quat::AngleAxis((midAngle1 - midAngle0) * kRad2Deg, axis) * middle.rotation());

    upper.SetRotation(Quat::FromToRotation(end.position() - a, target - a) * upper.rotation());

    float hintWeight = Clamp01(goal.hintWeight);
    if (hintWeight > 0.0f) {
        Vec3 line = (target - a).Normalized();
        Vec3 toMiddle = Vec3::ProjectOnPlane(middle.position() - a, line);
        Vec3 toHint = Vec3::ProjectOnPlane(goal.hint - a, line);
        if (toMiddle.SqrMagnitude() > 1e-10f && toHint.SqrMagnitude() > 1e-10f) {
            float roll = Vec3::SignedAngle(toMiddle, toHint, line);
            upper.SetRotation(Quat::AngleAxis(roll * hintWeight, line) * upper.rotation());
        }
    }
}

void TurnBoneToward(Transform& bone, const Vec3& localForward, const Vec3& target, float amount) {
    amount = Clamp01(amount);
    if (amount <= 0.0f) return;
    Vec3 forward = bone.rotation() * localForward;
    Vec3 wanted = target - bone.position();
    if (wanted.SqrMagnitude() < 1e-10f || forward.SqrMagnitude() < 1e-10f) return;
    Quat turn = Quat::FromToRotation(forward, wanted);
    bone.SetRotation(Quat::Slerp(Quat::Identity(), turn, amount) * bone.rotation());
}

Vec3 ClampDirection(const Vec3& direction, const Vec3& forward, const Vec3& up, float maxAngleDeg) {
    Vec3 d = direction.Normalized(), f = forward.Normalized();
    if (d.SqrMagnitude() == 0.0f || f.SqrMagnitude() == 0.0f) return direction;
    float angle = Vec3::Angle(f, d);
    if (angle <= maxAngleDeg) return d;
    Vec3 axis = Vec3::Cross(f, d);
    if (axis.SqrMagnitude() < 1e-8f) axis = up;
    return Quat::AngleAxis(std::max(maxAngleDeg, 0.0f), axis) * f;
}

} // namespace nagar
