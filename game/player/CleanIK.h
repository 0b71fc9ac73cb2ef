#pragma once
// Feet on uneven ground. Each frame a short probe under each foot finds the ground and the
// animator's IK pass puts the foot on it (and, with `rotation`, flat against it); a character
// standing still with its feet at two heights sinks its capsule so the lower foot reaches down.
// The faster it moves the shorter the probe, so a running stride is left to the animation.

#include "engine/base/Vec.h"
#include "engine/scene/Component.h"

#include <cstdint>

namespace nagar {

class Animator;
class CharacterMover;
class NavAgent;
class Transform;
class SceneObject;

class CleanIK : public Component {
public:
    Ref<Animator> animator;
    bool ikenabled = false;
    bool rotation = false;    // also turn each foot to the ground's slope
    bool showMarkers = false; // draw each foot's probe segment in the world
    Ref<Transform> LeftFoot, RightFoot;
    float footOffset = 0.0f;        // metres from the sole up to the foot bone
    float legDistance = 0.0f;       // metres; 1 / (speed + 0.8), worked out each frame
    int layerMask = 256;            // layers the probes skip; turned into the layers they see at start-up
    Ref<CharacterMover> controller; // optional
    Ref<NavAgent> agent;            // optional, for characters without a capsule mover
    float LeftFootY = 0.0f, RightFootY = 0.0f; // world heights the feet were last put at
    float colliderHeight = 0.0f;               // the capsule's height at start-up, metres
    float smooth = 10.0f;                      // not used
    float deltaAmplifier = 1.0f;               // capsule sink per metre between the feet

    void Start() override;
    void Tick() override;
    void OnAnimatorIK(int layer) override;
    void OnDisable() override;

    // The probe under a foot: from above it down to a little below it, shorter at speed.
    void ProbeSegment(const Transform& foot, Vec3& from, Vec3& to) const;

private:
    float HorizontalSpeed() const;
    void SinkCapsule(float speed);
    void DrawMarkers();
    void PlaceFoot(const Transform& foot, int goal, float& footY);

    bool maskInverted_ = false; // a copy of a started character keeps its mask as it is
    Ref<SceneObject> markers_[2];
};

} // namespace nagar
