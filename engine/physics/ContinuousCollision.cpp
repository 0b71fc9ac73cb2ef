// Continuous collision for fast bodies. Bullet clamps only bodies with a single convex shape,
// and every body here is a compound, so the world does it: each step remembers where the
// centres of mass of fast bodies start, and after the step sweeps a sphere along each one's
// motion against what does not move on its own (static colliders, kinematic bodies, movers).
// A body whose sphere would have crossed a surface is put back where the sphere touched it and
// loses the speed it had into the surface; the contacts of the next step take it from there.
// Moving bodies are left out: a falling ragdoll's limbs would otherwise catch on each other.

#include "internal/World.h"

#include "engine/physics/Collider.h"
#include "engine/scene/SceneObject.h"

namespace nagar::physics {

void WorldImpl::RememberFastBodies(float dt) {
    sweepStarts.clear();
    for (Record* r : bodiesByDepth) {
        const RigidBody& b = *r->body;
        if (!r->inWorld || b.isKinematic() || b.ccdMotionThreshold() <= 0.0f) continue;
        auto* rb = static_cast<btRigidBody*>(r->object.get());
        if (!rb->isActive()) continue;
        // Only those that may cover their threshold this step; gravity adds little in one step.
        const btScalar reach = rb->getLinearVelocity().length() * dt + world->getGravity().length() * dt * dt;
        if (reach <= b.ccdMotionThreshold()) continue;
        sweepStarts.push_back({r, rb->getCenterOfMassPosition()});
    }
}

void WorldImpl::StopFastBodiesAtSurfaces() {
    for (const SweepStart& s : sweepStarts) {
        Record& r = *s.record;
        if (!r.inWorld || !r.body) continue;
        const RigidBody& b = *r.body;
        auto* rb = static_cast<btRigidBody*>(r.object.get());
        const btVector3 to = rb->getCenterOfMassPosition();
        const btVector3 motion = to - s.from;
        const float threshold = b.ccdMotionThreshold();
        if (motion.length2() <= threshold * threshold) continue;
        btSphereShape sphere(b.ccdSweptSphereRadius());
        btTransform from = btTransform::getIdentity(), end = btTransform::getIdentity();
        from.setOrigin(s.from);
        end.setOrigin(to);
        auto accept = [&](Collider& c, const Record& other) {
            if (c.isTrigger() || &other == &r || other.kind == RecordKind::Trigger) return false;
            if (other.kind == RecordKind::Body && !other.body->isKinematic()) return false;
            return PairAllowed(r, other);
        };
        RaycastHit hit;
        float fraction = 1.0f;
        if (!SweepConvex(sphere, from, end, accept, hit, fraction) || fraction >= 1.0f) continue;
        btTransform placed = rb->getCenterOfMassTransform();
        placed.setOrigin(s.from + motion * fraction);
        rb->setCenterOfMassTransform(placed);
        rb->setInterpolationWorldTransform(placed);
        const btVector3 n = ToBt(hit.normal);
        const btVector3 v = rb->getLinearVelocity();
        const btScalar into = v.dot(n);
        if (into < 0) rb->setLinearVelocity(v - n * into);
    }
    sweepStarts.clear();
}

} // namespace nagar::physics
