#pragma once
// A hand held out to a fire: close to an object tagged "Fire", the left hand eases toward it
// (never more than halfway) and lets go again as the character walks away.

#include "engine/base/Vec.h"
#include "engine/scene/Component.h"

namespace nagar {

class Animator;
class Transform;

class HandIK : public Component {
public:
    float leftHandWeight = 0.0f; // 0..0.5
    Vec3 leftHitPos;             // not used
    Ref<Transform> target;       // the fire, found by its tag at start-up
    float leftHitDist = 0.0f;    // metres from the left shoulder to the fire, as of the last IK pass
    Ref<Animator> anim;
    Ref<Transform> leftHandBonePos; // the left shoulder

    static constexpr float kReach = 0.8f;     // metres from the shoulder: closer than this, the hand rises
    static constexpr float kMaxWeight = 0.5f; // the hand goes halfway to the fire at most
    static constexpr float kRate = 0.5f;      // weight per second, both ways

    void Start() override;
    void Tick() override;
    void OnAnimatorIK(int layer) override;
};

} // namespace nagar
