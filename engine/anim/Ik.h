#pragma once
// Analytic IK on scene transforms, used by the animator's IK pass and callable on any chain.

#include "engine/base/Quat.h"

namespace nagar {

class Transform;

struct TwoBoneGoal {
    Vec3 position;
    float positionWeight = 0; // 0: the animated end, 1: the goal
    Vec3 hint;                // a point the middle joint should bend toward
    float hintWeight = 0;     // 0: keep the animated bend plane
    Vec3 fallbackBend;        // bend direction for a limb animated fully straight (world)
};

// Rotates `upper` and `middle` so that `end` reaches the goal, or lies on the line toward it
// when it is out of reach. Lengths are taken from the current pose; `end` keeps its local pose.
void SolveTwoBoneIK(Transform& upper, Transform& middle, Transform& end, const TwoBoneGoal& goal);

// Turns `bone` about its own position by the fraction `amount` of the rotation that points the
// bone's `localForward` at `target`.
void TurnBoneToward(Transform& bone, const Vec3& localForward, const Vec3& target, float amount);

// Limits a direction to a cone of `maxAngleDeg` around `forward`, turning about `up` when the
// direction is straight behind.
Vec3 ClampDirection(const Vec3& direction, const Vec3& forward, const Vec3& up, float maxAngleDeg);

} // namespace nagar
