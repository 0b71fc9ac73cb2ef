#pragma once
// A capsule that moves by collide-and-slide instead of by forces. Move() sweeps the capsule
// through the world (lift by the step offset, slide along what it meets, settle back down) and
// places the object there; a kinematic proxy follows, so rays, triggers and bodies see it.
// It never collides with bodies on its own hierarchy (its ragdoll bones).

#include "Collider.h"
#include "engine/base/NonFinite.h"

#include <cstdint>

namespace nagar {

enum CollisionFlags : uint32_t {
    kCollidedNone = 0,
    kCollidedSides = 1u << 0,
    kCollidedAbove = 1u << 1,
    kCollidedBelow = 1u << 2,
};

class CharacterMover final : public Collider {
public:
    // Metres, degrees. Writable every frame.
    float height = 2.0f; // total, caps included
    float radius = 0.5f;
    Vec3 centre{0, 1, 0}; // capsule centre in the object's frame (the capsule stays upright)
    float slopeLimit = 45.0f;
    float stepOffset = 0.3f;
    float skinWidth = 0.02f;
    float minMoveDistance = 0.0f;

    // Moves by `motion` (world metres), returns what it touched.
    uint32_t Move(const Vec3& motion);
    bool isGrounded() const { return grounded_; }
    uint32_t collisionFlags() const { return flags_; }
    // Velocity of the last move, m/s.
    Vec3 velocity() const { return velocity_; }

    ColliderShapeDesc Describe() const override;

private:
    bool grounded_ = false;
    uint32_t flags_ = kCollidedNone;
    Vec3 velocity_;
    float builtHeight_ = -1, builtRadius_ = -1;
    Vec3 builtCentre_;
    NonFiniteLog nonFinite_;
};

} // namespace nagar
