#pragma once
// A whole character body on the humanoid skeleton: a segmented mesh per bone, the ragdoll
// (kinematic bodies, colliders and joints on eleven bones), the capsule mover and the animator
// on the root, and the points cameras and props attach to. Every character gets its own
// materials, so a skin or a shirt can change on one without touching the others; the meshes are
// made once per build and shared.

#include "Humanoid.h"
#include "engine/scene/Ref.h"

#include <memory>
#include <vector>

namespace nagar {

class Animator;
class AnimatorController;
class CharacterMover;
class Material;
class MeshRenderer;
class RigidBody;
class SceneObject;
class Transform;

struct HumanoidLook {
    HumanoidBody body; // proportions, skin, shirt and trouser colours
    Vec3 hairColour{0.12f, 0.09f, 0.07f};
    Vec3 shoeColour{0.15f, 0.13f, 0.12f};
    bool shortSleeves = true;   // forearms in skin
    float totalMass = 70.0f;    // kg over the ragdoll bodies
    int ragdollLayer = 11;      // "OtherRagdoll": off the ground probes' layers 0 and 2
    int rootLayer = 8;          // "Player"
    bool characterMover = true; // false for characters a navigation agent walks
};

// The materials of one character, in the order the body uses them.
struct HumanoidMaterials {
    std::shared_ptr<Material> skin, shirt, trousers, shoes, hair, eyes;
};

struct BuiltHumanoid {
    Ref<SceneObject> root;
    Ref<Transform> hips, spine, head, leftHand, rightHand, leftFoot, rightFoot;
    Ref<Animator> animator;
    Ref<CharacterMover> mover;
    // The ragdoll, parent before child: hips, spine, head, then per side upper arm, forearm,
    // thigh, shin (left first).
    std::vector<Ref<RigidBody>> bodyParts;
    Ref<RigidBody> hipsRig;
    Ref<Transform> camFollow; // "CamFollow", the follow camera's point
    Ref<Transform> aim;       // "Aim", at eye height
    Ref<Transform> aimPoint;  // "Aim/AimPoint", 3 m ahead: the head's look-at target
    Ref<Transform> helmetPos, helmetHandPos;
    std::vector<Ref<MeshRenderer>> renderers;
    HumanoidMaterials materials;
};

// Ragdoll masses as fractions of the whole, in bodyParts order.
inline constexpr float kRagdollMassShare[11] = {0.184f, 0.243f, 0.079f, 0.036f, 0.026f, 0.121f,
                                                0.064f, 0.036f, 0.026f, 0.121f, 0.064f};

// Ragdoll damping, per second (v ← v·(1 − drag·dt) each step).
inline constexpr float kRagdollDrag = 0.1f;
inline constexpr float kRagdollAngularDrag = 2.0f;

// Builds the character under `root` (which becomes tagged by the caller). The animator gets
// `controller` when one is given.
BuiltHumanoid BuildHumanoid(SceneObject& root, const HumanoidLook& look = {},
                            std::shared_ptr<const AnimatorController> controller = nullptr);

} // namespace nagar
