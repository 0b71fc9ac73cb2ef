/*
 * Moves a character between animation and physics through three states. SetRagdolled(true) frees
 * the bodies and stops the animator; SetRagdolled(false) makes them kinematic again, stores the
 * world pose the fall ended in and enters blendToAnim. From then on LateTick corrects the animated
 * pose: for a short window it re-places the root under the recorded hips, then it fades out the
 * hips' remaining offset and returns to animated. The blend measures from the stored pose, so that
 * pose has to be recorded at the moment the ragdoll ends.
 */
#include "RagdollHelper.h"

#include "engine/anim/Animator.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"

#include <algorithm>
#include <functional>

namespace nagar {

std::string_view RagdollStateName(RagdollState state) {
    switch (state) {
    case RagdollState::animated:
        return "animated";
    case RagdollState::ragdolled:
        return "ragdolled";
    case RagdollState::blendToAnim:
        return "blendToAnim";
    }
    // Only a value outside the enum gets here.
    return "animated";
}

namespace {

// Half the thickness of the body's narrowest collider, metres; 0 with none.
float NarrowestHalfThickness(RigidBody& body) {
    float narrowest = 0.0f;
    const Vec3 scale = body.transform().lossyScale();
    const float s = std::min({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    for (Collider* c : body.gameObject().GetComponents<Collider>()) {
        if (c->isTrigger()) continue;
        const ColliderShapeDesc d = c->Describe();
        float half = 0.0f;
        if (d.shape == ColliderShape::Box)
            half = 0.5f * std::min({d.size.x, d.size.y, d.size.z});
        else if (d.shape == ColliderShape::Sphere || d.shape == ColliderShape::Capsule)
            half = d.radius;
        // A box of 0.2 by 0.3 by 0.4 m at scale 0.5 gives 0.1 * 0.5 = 0.05 m, and Start then
        // sweeps a sphere of 0.04 m. Using the smallest axis scale errs on the thin side. Other
        // shapes leave half at zero and do not count.
        half *= s;
        if (half > 0.0f && (narrowest == 0.0f || half < narrowest)) narrowest = half;
    }
    return narrowest;
}

// Horizontal part, unit length; zero when there is none to speak of.
Vec3 Flat(Vec3 v) {
    v.y = 0;
    return v.SqrMagnitude() > 1e-8f ? v.Normalized() : Vec3{};
}

} // namespace

Transform* RagdollHelper::Bone(int humanBone) const {
    return anim ? anim->GetBoneTransform(HumanBodyBones(humanBone)) : nullptr;
}

void RagdollHelper::Start() {
    setKinematic(true);
    // A long fall reaches speeds at which a limb crosses a floor in one physics step: past its
    // own thickness in a step, each body sweeps ahead and stops where it would hit.
    for (RigidBody* body : gameObject().GetComponentsInChildren<RigidBody>(true))
        if (const float half = NarrowestHalfThickness(*body); half > 0.0f)
            body->SetContinuousCollision(half, half * kSweptSphereShare);
    // CollectParts fills only an empty list, so without the clear a list gathered by an early
    // SetRagdolled would be kept as it was.
    bodyParts.clear();
    CollectParts();
}

void RagdollHelper::CollectParts() {
    std::function<void(Transform&)> collect = [&](Transform& t) {
        bodyParts.push_back({Ref<Transform>(t), {}, {}});
        for (int i = 0; i < t.childCount(); ++i) collect(*t.GetChild(i));
    };
    if (bodyParts.empty()) collect(transform());
    // An animator assigned beforehand is kept; only an empty reference is looked up.
    if (!anim) anim = Ref<Animator>(GetComponent<Animator>());
}

void RagdollHelper::setKinematic(bool newValue) {
    for (RigidBody* body : gameObject().GetComponentsInChildren<RigidBody>(true))
        body->SetKinematic(newValue);
}

void RagdollHelper::SetRagdolled(bool value) {
    CollectParts(); // a character knocked over in the frame it was made has not started yet
    if (value) {
        if (state != RagdollState::animated) return; // never while blending back
        setKinematic(false);
        if (anim) anim->enabled = false;
        state = RagdollState::ragdolled;
        return;
    }
    if (state != RagdollState::ragdolled) return;
    setKinematic(true);
    ragdollingEndTime = float(time().time);
    if (anim) anim->enabled = true;
    state = RagdollState::blendToAnim;
    for (BodyPart& part : bodyParts)
        if (part.transform) {
            part.storedRotation = part.transform->rotation();
            part.storedPosition = part.transform->position();
        }
    RecordRagdollPose();
    if (anim) {
        // Hips facing upwards mean the body lies on its back. Without a hips bone the belly flag
        // is chosen. LateTick clears both flags again.
        Transform* hips = Bone(int(HumanBodyBones::Hips));
        anim->SetBool(hips && hips->forward().y > 0.0f ? "GetUpFromBack" : "GetUpFromBelly", true);
    }
}

// A missing bone leaves its recorded position at the previous value. The feet count as one point,
// midway between the toes.
void RagdollHelper::RecordRagdollPose() {
    Transform* leftToes = Bone(int(HumanBodyBones::LeftToes));
    Transform* rightToes = Bone(int(HumanBodyBones::RightToes));
    Transform* head = Bone(int(HumanBodyBones::Head));
    Transform* hips = Bone(int(HumanBodyBones::Hips));
    if (leftToes && rightToes) ragdolledFeetPosition = (leftToes->position() + rightToes->position()) * 0.5f;
    if (head) ragdolledHeadPosition = head->position();
    if (hips) ragdolledHipPosition = hips->position();
}

void RagdollHelper::LateTick() {
    // One-frame pulses: the controller's evaluation this frame has seen them.
    if (anim) {
        anim->SetBool("GetUpFromBelly", false);
        anim->SetBool("GetUpFromBack", false);
    }
    if (state != RagdollState::blendToAnim) return;

    const float now = float(time().time);
    if (now <= ragdollingEndTime + mecanimToGetUpTransitionTime) PlaceRootUnderRagdoll();

    const float blendTime = std::max(ragdollToMecanimBlendTime, 1e-4f);
    // With the default times b is 1 until 0.05 s after the ragdoll ended, 0.5 at 0.3 s and 0 at
    // 0.55 s. The floor on blendTime prevents a division by zero.
    const float b =
        std::clamp(1.0f - (now - ragdollingEndTime - mecanimToGetUpTransitionTime) / blendTime, 0.0f, 1.0f);
    Transform* hips = Bone(int(HumanBodyBones::Hips));
    for (const BodyPart& part : bodyParts) {
        Transform* t = part.transform.Get();
        // Only the hips pass this test; the bones below them keep their animated local pose and
        // are carried along.
        if (!t || t == &transform() || t != hips) continue;
        const Vec3 animated = t->position();
        t->SetPosition(animated + (part.storedPosition - animated) * b);
    }
    // Until this line runs, SetRagdolled refuses requests in both directions.
    if (b <= 0.0f) state = RagdollState::animated;
}

void RagdollHelper::PlaceRootUnderRagdoll() {
    Transform* hips = Bone(int(HumanBodyBones::Hips));
    if (!hips) return;
    Transform& root = transform();
    // Shifts the root by the gap between recorded and animated hips: with the root at x = 2,
    // animated hips at 2.1 and recorded hips at 5, the root goes to 4.9. The height comes from the
    // ground below the recorded hips, or from the same shift when the probe hits nothing.
    Vec3 newRoot = root.position() + (ragdolledHipPosition - hips->position());
    RaycastHit hit;
    if (scene().Service<PhysicsWorld>().Raycast(ragdolledHipPosition, Vec3::Down(), &hit, INFINITY, layer))
        newRoot.y = hit.point.y;
    root.SetPosition(newRoot);

    // Face the way the body lay: animated head-over-feet onto the ragdoll's head-over-toes.
    Transform* head = Bone(int(HumanBodyBones::Head));
    Transform* leftFoot = Bone(int(HumanBodyBones::LeftFoot));
    Transform* rightFoot = Bone(int(HumanBodyBones::RightFoot));
    if (!head || !leftFoot || !rightFoot) return;
    const Vec3 animatedDirection =
        Flat(head->position() - (leftFoot->position() + rightFoot->position()) * 0.5f);
    const Vec3 ragdolledDirection = Flat(ragdolledHeadPosition - ragdolledFeetPosition);
    // A body with no clear horizontal direction, such as one ending upright, gives no heading, so
    // the root keeps its rotation.
    if (animatedDirection.SqrMagnitude() == 0.0f || ragdolledDirection.SqrMagnitude() == 0.0f) return;
    const float yaw = Vec3::SignedAngle(animatedDirection, ragdolledDirection, Vec3::Up());
    root.SetRotation(Quat::AngleAxis(yaw, Vec3::Up()) * root.rotation());
}

} // namespace nagar
