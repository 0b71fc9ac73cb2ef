#pragma once
// Switches a character between its animation and its ragdoll. Animated, the bodies on the bones
// are kinematic and follow the clips; ragdolled, the animator is off and the bodies fall freely.
// On the way back the ragdoll's pose is recorded, the root is re-placed under it for a moment and
// the hips slide from where the ragdoll left them into the animation. The player, pedestrians
// and officers share it.

#include "engine/base/Quat.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace nagar {

class Animator;
class Transform;

enum class RagdollState { animated = 0, ragdolled = 1, blendToAnim = 2 };

// "animated", "ragdolled" or "blendToAnim".
std::string_view RagdollStateName(RagdollState state);

class RagdollHelper : public Component {
public:
    struct BodyPart {
        Ref<Transform> transform;
        Vec3 storedPosition;
        Quat storedRotation; // kept for the record; rotations are not blended
    };

    // Of a body's narrowest half-thickness: the sphere its fast steps sweep.
    static constexpr float kSweptSphereShare = 0.8f;

    uint32_t layer = 0; // ground probe's layers when getting up
    RagdollState state = RagdollState::animated;
    float ragdollToMecanimBlendTime = 0.5f;     // s the hips take to slide back into the animation
    float mecanimToGetUpTransitionTime = 0.05f; // s the root keeps being re-placed under the ragdoll
    float ragdollingEndTime = -100.0f;          // game time the ragdoll ended
    Vec3 ragdolledHipPosition, ragdolledHeadPosition, ragdolledFeetPosition;
    std::vector<BodyPart> bodyParts; // every transform under the character, itself first
    Ref<Animator> anim;

    // Reads true in every state but animated. Setting true acts only from animated, setting false
    // only from ragdolled; any other request (a fall while blending back, say) is refused.
    bool ragdolled() const { return state != RagdollState::animated; }
    void SetRagdolled(bool value);
    void setKinematic(bool newValue);

    void Start() override;
    void LateTick() override;

private:
    void CollectParts();
    void RecordRagdollPose();
    void PlaceRootUnderRagdoll();
    Transform* Bone(int humanBone) const;
};

} // namespace nagar
