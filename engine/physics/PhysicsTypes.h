#pragma once
// Plain data shared by the physics components and queries. No physics library type appears here.

#include "engine/base/Vec.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace nagar {

class Collider;
class RigidBody;
class SceneObject;

// How AddForce and friends read their vector.
enum class ForceMode {
    Force,          // N, over the step: Δv = F·dt/m
    Acceleration,   // m/s², over the step, mass ignored: Δv = a·dt
    Impulse,        // N·s, at once: Δv = J/m
    VelocityChange, // m/s, at once, mass ignored
};

// Whether a query reports trigger colliders.
enum class QueryTriggers { Ignore, Collide };

// Layer masks: bit n stands for layer n.
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr int kIgnoreRaycastLayer = 2;
constexpr uint32_t kDefaultRaycastLayers = kAllLayers & ~(1u << kIgnoreRaycastLayer);

// A query hit. The pointers are valid until the end of the frame the query ran in.
struct RaycastHit {
    Vec3 point;
    Vec3 normal;
    float distance = 0.0f;
    Collider* collider = nullptr;
    RigidBody* body = nullptr;         // the body the collider belongs to, if any
    SceneObject* object = nullptr;     // the collider's object
    SceneObject* rootObject = nullptr; // the body's object, or the collider's object when static
};

struct ContactPoint {
    Vec3 point;
    Vec3 normal;          // pointing from the other collider toward the receiving one
    float separation = 0; // negative while penetrating
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// What a component hears in OnCollisionEnter/Stay/Exit: everything is about the *other* side.
struct Collision {
    Collider* collider = nullptr;
    RigidBody* body = nullptr;
    SceneObject* gameObject = nullptr;
    // Velocity of the receiving side minus the other side's, at the first contact point (m/s).
    Vec3 relativeVelocity;
    std::vector<ContactPoint> contacts; // empty in an exit
    Vec3 impulse;                       // total impulse the solver applied this step (N·s)
};

// Triangle data for a mesh collider; shared so copies of an object share one mesh.
struct PhysicsMesh {
    std::vector<Vec3> vertices;
    std::vector<uint32_t> indices; // three per triangle
};

} // namespace nagar
