#pragma once
// The physics world of one scene: `scene.Service<PhysicsWorld>()`. Each physics step it takes
// in bodies moved through their transforms, applies the accumulated forces and our own drag,
// advances the simulation one fixed step, writes the dynamic poses out, and then sends
// OnTrigger*/OnCollision* for the pairs that began, lasted or ended, after the step, in a
// stable order. Between steps it draws interpolated poses for bodies that ask for them.

#include "PhysicsTypes.h"
#include "engine/scene/FrameSystem.h"

#include <cmath>
#include <memory>
#include <vector>

namespace nagar {

class Scene;
class Collider;
class RigidBody;

namespace physics {
struct WorldImpl;
}

class PhysicsWorld final : public FrameSystem {
public:
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Before the animators, so cameras in LateTick follow the interpolated poses.
    int Order() const override { return -100; }
    void BeginPhysicsStep() override;
    void StepPhysics(float fixedDelta) override;
    void Animate(float delta) override;

    Vec3 gravity() const;
    void SetGravity(const Vec3& g);

    // The layer matrix belongs to the program; these forward to runtime.layers().
    void IgnoreLayerCollision(int a, int b, bool ignore = true);
    bool GetIgnoreLayerCollision(int a, int b) const;
    // Per pair of colliders; a pair of colliders on two bodies keeps the two bodies apart.
    void IgnoreCollision(Collider& a, Collider& b, bool ignore = true);
    bool GetIgnoreCollision(const Collider& a, const Collider& b) const;

    // Queries. Rays that start inside a collider do not report it; a sphere cast does not
    // report what the sphere overlaps where it starts. Directions need not be unit length.
    bool Raycast(const Vec3& origin, const Vec3& direction, RaycastHit* hit = nullptr,
                 float maxDistance = INFINITY, uint32_t layerMask = kDefaultRaycastLayers,
                 QueryTriggers triggers = QueryTriggers::Ignore);
    // Every collider the ray crosses, nearest first (ties in creation order).
    std::vector<RaycastHit> RaycastAll(const Vec3& origin, const Vec3& direction,
                                       float maxDistance = INFINITY,
                                       uint32_t layerMask = kDefaultRaycastLayers,
                                       QueryTriggers triggers = QueryTriggers::Ignore);
    bool Linecast(const Vec3& start, const Vec3& end, RaycastHit* hit = nullptr,
                  uint32_t layerMask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::Ignore);
    bool SphereCast(const Vec3& origin, float radius, const Vec3& direction, RaycastHit* hit = nullptr,
                    float maxDistance = INFINITY, uint32_t layerMask = kDefaultRaycastLayers,
                    QueryTriggers triggers = QueryTriggers::Ignore);
    // Colliders touching the sphere, in creation order.
    std::vector<Collider*> OverlapSphere(const Vec3& centre, float radius, uint32_t layerMask = kAllLayers,
                                         QueryTriggers triggers = QueryTriggers::Ignore);
    bool CheckSphere(const Vec3& centre, float radius, uint32_t layerMask = kAllLayers,
                     QueryTriggers triggers = QueryTriggers::Ignore);

    Scene& scene() const { return *scene_; }
    size_t bodyCount() const;
    physics::WorldImpl& impl() { return *impl_; }

private:
    Scene* scene_;
    std::unique_ptr<physics::WorldImpl> impl_;
};

} // namespace nagar
