/*
 * Keeps colliders registered with the scene's physics world, passes setter changes on to it and
 * tests whether a point lies inside a shape. Enabling adds a collider; disabling or destroying
 * removes it. The setters store a value, limited where needed, then go through ShapeChanged, which
 * reaches the world only while the collider holds a slot. Describe packs the stored values, still
 * unscaled, and ContainsPoint applies the object's scale to that same description.
 */
#include "internal/World.h"

#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <algorithm>
#include <cmath>

namespace nagar {

using namespace physics;

namespace {
// Null when the scene has no physics world, which lets removal and shape changes become no-ops.
WorldImpl* WorldOf(const Component& c) {
    PhysicsWorld* w = c.scene().FindService<PhysicsWorld>();
    return w ? &w->impl() : nullptr;
}
} // namespace

// The slot is left out, so a copy starts unregistered and joins the world through its own
// OnEnable.
Collider::Collider(const Collider& o)
    : Component(o), isTrigger_(o.isTrigger_), center_(o.center_), friction_(o.friction_),
      bounciness_(o.bounciness_) {}

Collider::~Collider() {
    // Normally gone by OnDisable; a component that never reached the scene has no slot.
    if (slot.ptr)
        if (WorldImpl* w = WorldOf(*this)) w->RemoveCollider(*this);
}

void Collider::OnEnable() { scene().Service<PhysicsWorld>().impl().AddCollider(*this); }

void Collider::OnDisable() {
    if (WorldImpl* w = WorldOf(*this)) w->RemoveCollider(*this);
}

void Collider::OnDestroy() { OnDisable(); }

void Collider::ShapeChanged() {
    if (!slot.ptr) return;
    if (WorldImpl* w = WorldOf(*this)) w->ColliderChanged(*this);
}

void Collider::SetTrigger(bool trigger) {
    if (trigger == isTrigger_) return;
    isTrigger_ = trigger;
    ShapeChanged();
}
void Collider::SetCenter(const Vec3& c) {
    center_ = c;
    ShapeChanged();
}
void Collider::SetFriction(float f) {
    friction_ = std::max(0.0f, f);
    ShapeChanged();
}
void Collider::SetBounciness(float b) {
    bounciness_ = std::clamp(b, 0.0f, 1.0f);
    ShapeChanged();
}

RigidBody* Collider::attachedRigidbody() const {
    if (!slot.ptr || !slot.ptr->record) return nullptr;
    Record& r = *slot.ptr->record;
    // Other record kinds give nullptr, even if the record has a body set.
    return (r.kind == RecordKind::Body || r.kind == RecordKind::Trigger) ? r.body : nullptr;
}

bool Collider::ContainsPoint(const Vec3& worldPoint) const {
    ColliderShapeDesc d = Describe();
    const Transform& t = transform();
    Vec3 s = t.lossyScale();
    // Extents need the scale's magnitude, or a mirrored object would get negative sizes. The
    // centre below keeps the signed scale, so its offset flips with the mirror.
    Vec3 a{std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    // Into the collider's frame, in metres.
    Vec3 local = Quat::Inverse(t.rotation()) * (worldPoint - t.position()) - Vec3::Scale(d.center, s);
    switch (d.shape) {
    case ColliderShape::Box: {
        // The comparisons are strict: a point on the surface is outside, and a box with a zero
        // side contains nothing.
        Vec3 h = Vec3::Scale(d.size, a) * 0.5f;
        return std::fabs(local.x) < h.x && std::fabs(local.y) < h.y && std::fabs(local.z) < h.z;
    }
    case ColliderShape::Sphere: {
        // The largest axis scale keeps the sphere round: radius 0.5 under scale (1, 2, 1) becomes
        // 1.
        float r = d.radius * std::max({a.x, a.y, a.z});
        return local.SqrMagnitude() < r * r;
    }
    case ColliderShape::Capsule: {
        int axis = std::clamp(d.direction, 0, 2);
        float side = axis == 0 ? std::max(a.y, a.z) : axis == 1 ? std::max(a.x, a.z) : std::max(a.x, a.y);
        float r = d.radius * side;
        // Half the segment between the cap centres. Height 2 and radius 0.5 on Y give 0.5
        // unscaled; scale (3, 1, 1) makes r 1.5, so this clamps to 0 and the capsule becomes a
        // sphere.
        float half = std::max(0.0f, d.height * a[axis] * 0.5f - r);
        Vec3 q; // nearest point on the capsule's segment
        q[axis] = std::clamp(local[axis], -half, half);
        return (local - q).SqrMagnitude() < r * r;
    }
    case ColliderShape::Mesh:
        return false;
    }
    return false;
}

void BoxCollider::SetSize(const Vec3& s) {
    size_ = Vec3{std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    ShapeChanged();
}
ColliderShapeDesc BoxCollider::Describe() const {
    ColliderShapeDesc d;
    d.shape = ColliderShape::Box;
    d.center = center();
    d.size = size_;
    return d;
}

void SphereCollider::SetRadius(float r) {
    radius_ = std::max(0.0f, r);
    ShapeChanged();
}
ColliderShapeDesc SphereCollider::Describe() const {
    ColliderShapeDesc d;
    d.shape = ColliderShape::Sphere;
    d.center = center();
    d.radius = radius_;
    return d;
}

void CapsuleCollider::SetRadius(float r) {
    radius_ = std::max(0.0f, r);
    ShapeChanged();
}
void CapsuleCollider::SetHeight(float h) {
    height_ = std::max(0.0f, h);
    ShapeChanged();
}
void CapsuleCollider::SetDirection(int axis) {
    direction_ = std::clamp(axis, 0, 2);
    ShapeChanged();
}
ColliderShapeDesc CapsuleCollider::Describe() const {
    ColliderShapeDesc d;
    d.shape = ColliderShape::Capsule;
    d.center = center();
    d.radius = radius_;
    // Raised here rather than in the setters, so their order doesn't matter and the stored height
    // survives a temporarily large radius: radius 1.5 with height 2 is described as 3.
    d.height = std::max(height_, 2 * radius_);
    d.direction = direction_;
    return d;
}

void MeshCollider::SetMesh(std::shared_ptr<const PhysicsMesh> mesh) {
    mesh_ = std::move(mesh);
    ShapeChanged();
}
void MeshCollider::SetConvex(bool convex) {
    convex_ = convex;
    ShapeChanged();
}
ColliderShapeDesc MeshCollider::Describe() const {
    ColliderShapeDesc d;
    d.shape = ColliderShape::Mesh;
    d.center = center();
    d.mesh = mesh_;
    d.convex = convex_;
    return d;
}

} // namespace nagar
