#pragma once
// Collision shapes. A collider joins the nearest enabled RigidBody on its object or above it
// as one part of that body's compound shape; with no body above it is static. Changes made
// through the setters take effect at once (the next query or step sees them).

#include "PhysicsTypes.h"
#include "engine/scene/Component.h"

#include <memory>

namespace nagar {

class PhysicsWorld;
namespace physics {
struct ColliderSlot;
// A back pointer into the world that a copied component must not share.
template <class T> struct Link {
    T* ptr = nullptr;
    Link() = default;
    Link(const Link&) {}
    Link& operator=(const Link&) { return *this; }
};
} // namespace physics

enum class ColliderShape { Box, Sphere, Capsule, Mesh };

// Everything the world needs to build a shape, in the collider's local space (before scale).
struct ColliderShapeDesc {
    ColliderShape shape = ColliderShape::Box;
    Vec3 center;
    Vec3 size = Vec3::One(); // box: full extents
    float radius = 0.5f;     // sphere, capsule
    float height = 2.0f;     // capsule: total, caps included
    int direction = 1;       // capsule axis: 0 X, 1 Y, 2 Z
    std::shared_ptr<const PhysicsMesh> mesh;
    bool convex = false; // mesh: convex hull (always used on moving bodies)
};

class Collider : public Component {
public:
    Collider() = default;
    Collider(const Collider& o);
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void SetTrigger(bool trigger);
    const Vec3& center() const { return center_; }
    void SetCenter(const Vec3& c);
    float friction() const { return friction_; }
    void SetFriction(float f);
    float bounciness() const { return bounciness_; }
    void SetBounciness(float b);

    // The body this collider is part of, or nullptr when static or not in the world.
    RigidBody* attachedRigidbody() const;
    // The collider's shape as the world builds it.
    virtual ColliderShapeDesc Describe() const = 0;
    // True when `worldPoint` is inside the shape (meshes: never; rays cannot start inside them).
    bool ContainsPoint(const Vec3& worldPoint) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    physics::Link<physics::ColliderSlot> slot; // internal to the world

protected:
    // Tells the world the shape changed.
    void ShapeChanged();

private:
    bool isTrigger_ = false;
    Vec3 center_;
    float friction_ = 0.6f;
    float bounciness_ = 0.0f;
};

class BoxCollider final : public Collider {
public:
    const Vec3& size() const { return size_; }
    void SetSize(const Vec3& s);
    ColliderShapeDesc Describe() const override;

private:
    Vec3 size_ = Vec3::One();
};

class SphereCollider final : public Collider {
public:
    float radius() const { return radius_; }
    void SetRadius(float r);
    ColliderShapeDesc Describe() const override;

private:
    float radius_ = 0.5f;
};

class CapsuleCollider final : public Collider {
public:
    float radius() const { return radius_; }
    void SetRadius(float r);
    // Total height, caps included; never less than twice the radius.
    float height() const { return height_; }
    void SetHeight(float h);
    // Axis: 0 X, 1 Y, 2 Z.
    int direction() const { return direction_; }
    void SetDirection(int axis);
    ColliderShapeDesc Describe() const override;

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

class MeshCollider final : public Collider {
public:
    const std::shared_ptr<const PhysicsMesh>& mesh() const { return mesh_; }
    void SetMesh(std::shared_ptr<const PhysicsMesh> mesh);
    // Convex meshes collide as their hull; a mesh on a moving body is always used as its hull.
    bool convex() const { return convex_; }
    void SetConvex(bool convex);
    ColliderShapeDesc Describe() const override;

private:
    std::shared_ptr<const PhysicsMesh> mesh_;
    bool convex_ = false;
};

} // namespace nagar
