// Per frame: the speed sets the probe length and, standing still, how far the capsule sinks;
// then, in the animator's IK pass after this frame's pose, each foot is probed and put on the
// ground it finds.

#include "CleanIK.h"

#include "engine/anim/Animator.h"
#include "engine/nav/NavAgent.h"
#include "engine/physics/CharacterMover.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "game/core/Layers.h"

#include <algorithm>
#include <cmath>

namespace nagar {

void CleanIK::Start() {
    if (auto* a = GetComponent<Animator>()) animator = a;
    if (auto* m = GetComponent<CharacterMover>()) controller = m;
    if (auto* n = GetComponent<NavAgent>()) agent = n;
    if (!maskInverted_) {
        layerMask = ~layerMask;
        maskInverted_ = true;
    }
    if (controller) colliderHeight = controller->height;
}

float CleanIK::HorizontalSpeed() const {
    Vec3 v;
    if (controller)
        v = controller->velocity();
    else if (agent)
        v = agent->velocity();
    v.y = 0;
    const float s = v.Magnitude();
    return std::isfinite(s) ? s : 0.0f;
}

void CleanIK::Tick() {
    const float s = HorizontalSpeed();
    legDistance = 1.0f / (s + 0.8f);
    if (controller) SinkCapsule(s);
    DrawMarkers();
}

// A character standing with one foot on a step lowers its capsule by the step's height, so the
// lower foot still reaches the ground. Never shorter than its two caps: heights remembered from
// somewhere else (a fall, a teleport) must not fold the capsule up.
void CleanIK::SinkCapsule(float speed) {
    float height = colliderHeight;
    if (speed < 0.1f) height = colliderHeight - deltaAmplifier * std::fabs(LeftFootY - RightFootY);
    if (!std::isfinite(height)) height = colliderHeight;
    controller->height = std::max(height, 2.0f * controller->radius);
}

void CleanIK::ProbeSegment(const Transform& foot, Vec3& from, Vec3& to) const {
    const Vec3 at = foot.position();
    from = at + Vec3::Up() * (legDistance + 0.25f);
    to = at - Vec3::Up() * (legDistance * 0.5f);
}

void CleanIK::OnAnimatorIK(int) {
    if (!ikenabled || !animator) return;
    if (LeftFoot) PlaceFoot(*LeftFoot, int(AvatarIKGoal::LeftFoot), LeftFootY);
    if (RightFoot) PlaceFoot(*RightFoot, int(AvatarIKGoal::RightFoot), RightFootY);
}

void CleanIK::PlaceFoot(const Transform& foot, int goalIndex, float& footY) {
    Vec3 from, to;
    ProbeSegment(foot, from, to);
    RaycastHit hit;
    if (!scene().Service<PhysicsWorld>().Linecast(from, to, &hit, uint32_t(layerMask))) return;
    const auto goal = AvatarIKGoal(goalIndex);
    const Vec3 placed = hit.point + Vec3::Up() * footOffset;
    animator->SetIKPositionWeight(goal, 1.0f);
    animator->SetIKPosition(goal, placed);
    footY = placed.y;
    if (!rotation) return;
    const Vec3 along = Vec3::ProjectOnPlane(transform().forward(), hit.normal);
    if (along.SqrMagnitude() < 1e-8f) return; // a wall straight ahead has no slope to stand on
    animator->SetIKRotationWeight(goal, 1.0f);
    animator->SetIKRotation(goal, Quat::LookRotation(along, hit.normal));
}

// Thin bars along each probe; made the first time they are asked for, hidden when not.
void CleanIK::DrawMarkers() {
    const Ref<Transform>* feet[2] = {&LeftFoot, &RightFoot};
    for (int i = 0; i < 2; ++i) {
        SceneObject* marker = markers_[i].Get();
        const Transform* foot = feet[i]->Get();
        if (!showMarkers || !foot) {
            if (marker && marker->activeSelf()) marker->SetActive(false);
            continue;
        }
        if (!marker) {
            AssetCache& assets = scene().runtime().assets();
            auto bar = assets.Get("Mesh.ProbeMarker", 0, [] { return Mesh::Box({0.01f, 1.0f, 0.01f}); });
            auto paint = assets.Get("Material.ProbeMarker", 0, [] {
                return std::make_shared<Material>("ProbeMarker", Vec4{1.0f, 0.1f, 0.6f, 1});
            });
            marker = &gameObject().AddChild(i == 0 ? "LeftFootProbe" : "RightFootProbe");
            marker->SetLayer(layers::IgnoreRaycast);
            marker->AddComponent<MeshRenderer>(bar, paint).castShadows = false;
            markers_[i] = marker;
        }
        if (!marker->activeSelf()) marker->SetActive(true);
        Vec3 from, to;
        ProbeSegment(*foot, from, to);
        Transform& t = marker->transform();
        t.SetPositionAndRotation((from + to) * 0.5f, Quat::Identity());
        t.SetLocalScale({1, (from - to).Magnitude(), 1});
    }
}

// Back to its full height, so a character switched off standing on a step is not left short.
void CleanIK::OnDisable() {
    if (controller && colliderHeight > 0.0f) controller->height = colliderHeight;
}

} // namespace nagar
