/*
 * Keeps a body's settings and velocities as plain members, so they can be read and written whether
 * or not the body is in a world, and passes changes on to Bullet while the slot holds a record.
 * Enabling joins the scene's world and disabling leaves it. Forces, torques and pose moves only
 * collect in `pending_` for the world's step, while velocity writes on a dynamic body reach Bullet
 * at once. Mass and centre of mass edits mark the record and the world dirty; the other setters
 * report through BodySettingsChanged. Non-finite vectors and rotations are refused before they
 * touch any state.
 */
#include "internal/World.h"

#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <algorithm>
#include <cmath>

namespace nagar {

using namespace physics;

namespace {
// Null when the scene has no PhysicsWorld, so callers check before use.
WorldImpl* WorldOf(const Component& c) {
    PhysicsWorld* w = c.scene().FindService<PhysicsWorld>();
    return w ? &w->impl() : nullptr;
}
// Null until the body has both a slot and a record; the accessors take that as the cue to use the
// stored members.
btRigidBody* BulletOf(const RigidBody& b) {
    if (!b.slot.ptr || !b.slot.ptr->record) return nullptr;
    return static_cast<btRigidBody*>(b.slot.ptr->record->object.get());
}
} // namespace

// The velocities come from the accessors rather than the stored members, so a copy of a moving
// body starts with its live motion, and a copy of a sleeping one at rest. `slot` and `pending_`
// start empty: the copy is in no world and inherits no queued forces.
RigidBody::RigidBody(const RigidBody& o)
    : Component(o), drag(o.drag), angularDrag(o.angularDrag), maxAngularVelocity(o.maxAngularVelocity),
      sleepLinearThreshold(o.sleepLinearThreshold), sleepAngularThreshold(o.sleepAngularThreshold),
      interpolation(o.interpolation), storedVelocity_(o.velocity()),
      storedAngularVelocity_(o.angularVelocity()), mass_(o.mass_), isKinematic_(o.isKinematic_),
      useGravity_(o.useGravity_), constraints_(o.constraints_), ccdMotionThreshold_(o.ccdMotionThreshold_),
      ccdSweptSphereRadius_(o.ccdSweptSphereRadius_), customCenterOfMass_(o.customCenterOfMass_),
      centerOfMass_(o.centerOfMass_) {}

RigidBody::~RigidBody() {
    if (slot.ptr)
        if (WorldImpl* w = WorldOf(*this)) w->RemoveBody(*this);
}

void RigidBody::OnEnable() { scene().Service<PhysicsWorld>().impl().AddBody(*this); }
void RigidBody::OnDisable() {
    if (WorldImpl* w = WorldOf(*this)) w->RemoveBody(*this);
}
void RigidBody::OnDestroy() { OnDisable(); }

void RigidBody::SetMass(float kg) {
    if (!std::isfinite(kg)) return;
    // Zero and negative masses become 1e-6 kg, which keeps the mass above zero.
    mass_ = std::max(kg, 1e-6f);
    if (slot.ptr && slot.ptr->record) {
        slot.ptr->record->shapeDirty = true;
        if (WorldImpl* w = WorldOf(*this)) w->topologyDirty = true;
    }
}

void RigidBody::SetKinematic(bool kinematic) {
    if (kinematic == isKinematic_) return;
    if (kinematic) {
        // Must run before the flag flips: velocity() reads Bullet's value only while the body is
        // dynamic, and afterwards would look at the last kinematic motion instead.
        storedVelocity_ = velocity();
        storedAngularVelocity_ = angularVelocity();
    }
    isKinematic_ = kinematic;
    if (WorldImpl* w = slot.ptr ? WorldOf(*this) : nullptr) w->BodySettingsChanged(*this);
}

void RigidBody::SetPushesWhileKinematic(bool pushes) {
    if (pushes == pushesWhileKinematic_) return;
    pushesWhileKinematic_ = pushes;
    if (WorldImpl* w = slot.ptr ? WorldOf(*this) : nullptr) w->BodySettingsChanged(*this);
}

void RigidBody::SetUseGravity(bool gravity) {
    useGravity_ = gravity;
    if (WorldImpl* w = slot.ptr ? WorldOf(*this) : nullptr) w->BodySettingsChanged(*this);
}

void RigidBody::SetConstraints(uint32_t freezeBits) {
    // Bits outside the six freeze flags are dropped, so 0xFF is stored as 0x7E.
    constraints_ = freezeBits & kFreezeAll;
    if (WorldImpl* w = slot.ptr ? WorldOf(*this) : nullptr) w->BodySettingsChanged(*this);
}

void RigidBody::SetContinuousCollision(float motionThreshold, float sweptSphereRadius) {
    // NaN, infinite and negative inputs all become 0, so a call with (0.5, -1) turns the sweep
    // off.
    auto sane = [](float v) { return std::isfinite(v) ? std::max(v, 0.0f) : 0.0f; };
    ccdMotionThreshold_ = sane(motionThreshold);
    ccdSweptSphereRadius_ = sane(sweptSphereRadius);
    // Either one missing leaves it off: the sweep needs both.
    if (ccdMotionThreshold_ == 0.0f || ccdSweptSphereRadius_ == 0.0f)
        ccdMotionThreshold_ = ccdSweptSphereRadius_ = 0.0f;
}

Vec3 RigidBody::velocity() const {
    btRigidBody* rb = BulletOf(*this);
    if (!rb) return storedVelocity_;
    if (isKinematic_) {
        Vec3 m = slot.ptr->record->lastMotionVelocity;
        // Measured motion wins over a written velocity, which shows only while the last motion is
        // exactly zero.
        return m != Vec3{} ? m : storedVelocity_;
    }
    // Bullet may still hold a small leftover velocity on a sleeping body; report rest instead.
    if (rb->getActivationState() == ISLAND_SLEEPING) return {};
    return FromBt(rb->getLinearVelocity());
}

// Logs a rejected call. The object's name is built in a lambda, so the string is made only if the
// log asks for it.
void RigidBody::Refuse(std::string_view site, const std::string& what) {
    nonFinite_.Refused(
        site, [this] { return "RigidBody on '" + gameObject().name() + "'"; }, what);
}

void RigidBody::SetVelocity(const Vec3& v) {
    if (!v.IsFinite()) return Refuse("SetVelocity", "velocity " + ValueText(v));
    storedVelocity_ = v;
    if (btRigidBody* rb = BulletOf(*this); rb && !isKinematic_) {
        rb->setLinearVelocity(ToBt(v));
        // Wakes the body; left asleep, it would read back zero from velocity() despite the write.
        rb->activate(true);
    }
}

Vec3 RigidBody::angularVelocity() const {
    btRigidBody* rb = BulletOf(*this);
    if (!rb) return storedAngularVelocity_;
    if (isKinematic_) {
        Vec3 m = slot.ptr->record->lastMotionAngular;
        return m != Vec3{} ? m : storedAngularVelocity_;
    }
    if (rb->getActivationState() == ISLAND_SLEEPING) return {};
    return FromBt(rb->getAngularVelocity());
}

void RigidBody::SetAngularVelocity(const Vec3& w) {
    if (!w.IsFinite()) return Refuse("SetAngularVelocity", "angular velocity " + ValueText(w));
    storedAngularVelocity_ = w;
    if (btRigidBody* rb = BulletOf(*this); rb && !isKinematic_) {
        rb->setAngularVelocity(ToBt(w));
        rb->activate(true);
    }
}

Vec3 RigidBody::centerOfMass() const {
    if (customCenterOfMass_) return centerOfMass_;
    if (WorldImpl* w = slot.ptr ? WorldOf(*this) : nullptr) {
        // Brings the record up to date before its centre is read; the slot is then checked again
        // instead of relying on the test made before the call.
        w->Sync();
        if (slot.ptr && slot.ptr->record) return slot.ptr->record->com;
    }
    return {};
}

void RigidBody::SetCenterOfMass(const Vec3& local) {
    if (!local.IsFinite()) return Refuse("SetCenterOfMass", "centre of mass " + ValueText(local));
    // The flag is tested too, because setting (0,0,0) for the first time equals the default member
    // yet must still replace the computed centre.
    if (customCenterOfMass_ && centerOfMass_ == local) return;
    customCenterOfMass_ = true;
    centerOfMass_ = local;
    if (slot.ptr && slot.ptr->record) {
        slot.ptr->record->shapeDirty = true;
        if (WorldImpl* w = WorldOf(*this)) w->topologyDirty = true;
    }
}

void RigidBody::ResetCenterOfMass() {
    customCenterOfMass_ = false;
    if (slot.ptr && slot.ptr->record) {
        slot.ptr->record->shapeDirty = true;
        if (WorldImpl* w = WorldOf(*this)) w->topologyDirty = true;
    }
}

Vec3 RigidBody::worldCenterOfMass() const {
    if (btRigidBody* rb = BulletOf(*this)) {
        if (WorldImpl* w = WorldOf(*this)) w->Sync();
        // Looked up again so that a pointer taken before Sync is not used after it.
        rb = BulletOf(*this);
        return FromBt(rb->getCenterOfMassPosition());
    }
    return transform().TransformPoint(centerOfMass());
}

Vec3 RigidBody::position() const {
    // Uses the simulated pose once there is one, since the transform may hold an interpolated pose
    // that lags behind.
    if (slot.ptr && slot.ptr->record && slot.ptr->record->hasPrev) return slot.ptr->record->curPos;
    return transform().position();
}

Quat RigidBody::rotation() const {
    if (slot.ptr && slot.ptr->record && slot.ptr->record->hasPrev) return slot.ptr->record->curRot;
    return transform().rotation();
}

void RigidBody::AddForce(const Vec3& f, ForceMode mode) {
    if (!f.IsFinite()) return Refuse("AddForce", "force " + ValueText(f));
    switch (mode) {
    case ForceMode::Force:
        pending_.force += f;
        break;
    case ForceMode::Acceleration:
        // Uses the mass at the time of the call: 3 m/s² on a 2 kg body queues 6 N, and a later
        // SetMass does not rescale it.
        pending_.force += f * mass_;
        break;
    case ForceMode::Impulse:
        pending_.impulse += f;
        break;
    case ForceMode::VelocityChange:
        pending_.deltaV += f;
        break;
    }
}

// The local direction is turned to world space now, so rotation between this call and the step
// does not steer the force.
void RigidBody::AddRelativeForce(const Vec3& f, ForceMode mode) { AddForce(rotation() * f, mode); }

void RigidBody::AddTorque(const Vec3& t, ForceMode mode) {
    if (!t.IsFinite()) return Refuse("AddTorque", "torque " + ValueText(t));
    switch (mode) {
    case ForceMode::Force:
        pending_.torque += t;
        break;
    case ForceMode::Acceleration: {
        // Angular acceleration: scale by the inertia so mass does not matter.
        btRigidBody* rb = BulletOf(*this);
        if (rb && !isKinematic_) {
            // The inverse inertia is diagonal only in Bullet's body frame, so the torque is turned
            // into local axes, divided per axis and turned back. With an inverse of 0.5, 3 rad/s²
            // becomes 6 N·m; an axis with inverse 0 cannot turn and gets none.
            btVector3 inv = rb->getInvInertiaDiagLocal();
            Quat q = rotation();
            Vec3 l = Quat::Inverse(q) * t;
            Vec3 scaled{inv.x() > 0 ? l.x / inv.x() : 0, inv.y() > 0 ? l.y / inv.y() : 0,
                        inv.z() > 0 ? l.z / inv.z() : 0};
            pending_.torque += q * scaled;
        } else {
            // Without a dynamic Bullet body there is no inertia to scale by, so one step's worth
            // of spin is queued directly.
            pending_.deltaW += t * time().fixedDelta;
        }
        break;
    }
    case ForceMode::Impulse:
        pending_.torqueImpulse += t;
        break;
    case ForceMode::VelocityChange:
        pending_.deltaW += t;
        break;
    }
}

void RigidBody::AddRelativeTorque(const Vec3& t, ForceMode mode) { AddTorque(rotation() * t, mode); }

void RigidBody::AddForceAtPosition(const Vec3& f, const Vec3& worldPoint, ForceMode mode) {
    // Checked up front so that a bad point does not leave the force applied without its torque.
    if (!f.IsFinite() || !worldPoint.IsFinite())
        return Refuse("AddForceAtPosition", "force " + ValueText(f) + " at " + ValueText(worldPoint));
    AddForce(f, mode);
    // For the two mass-independent modes this product is per kilogram, so it is multiplied by mass
    // and queued as a plain torque or impulse. A change of 3 m/s at a 1 m arm on 2 kg gives 6
    // N·m·s. Passing those modes straight to AddTorque would scale by inertia instead.
    Vec3 torque = Vec3::Cross(worldPoint - worldCenterOfMass(), f);
    if (mode == ForceMode::Force || mode == ForceMode::Impulse)
        AddTorque(torque, mode);
    else
        AddTorque(torque * mass_, mode == ForceMode::Acceleration ? ForceMode::Force : ForceMode::Impulse);
}

void RigidBody::AddExplosionForce(float force, const Vec3& centre, float radius, float upwardsModifier,
                                  ForceMode mode) {
    if (!std::isfinite(force) || !centre.IsFinite() || std::isnan(radius) || !std::isfinite(upwardsModifier))
        return Refuse("AddExplosionForce", "explosion " + ValueText(force) + " at " + ValueText(centre) +
                                               ", radius " + ValueText(radius) + ", lift " +
                                               ValueText(upwardsModifier));
    if (!(radius > 0)) return;
    Vec3 com = worldCenterOfMass();
    Vec3 from = centre - Vec3::Up() * upwardsModifier;
    Vec3 d = com - from;
    // Falloff uses the true centre, while the direction uses the lowered one. A force of 100 with
    // radius 10 at distance 4 pushes with 60, whatever the lift.
    float dist = (com - centre).Magnitude();
    if (dist >= radius) return;
    Vec3 dir = d.Normalized();
    // A body exactly at the lowered centre has no direction of its own, so it is pushed up.
    if (dir == Vec3{}) dir = Vec3::Up();
    AddForce(dir * (force * (1.0f - dist / radius)), mode);
}

void RigidBody::MovePosition(const Vec3& p) {
    if (!p.IsFinite()) return Refuse("MovePosition", "position " + ValueText(p));
    // A second call before the step replaces the first target. Move and turn have separate flags,
    // so either can be requested alone.
    pending_.hasMove = true;
    pending_.movePosition = p;
}

void RigidBody::MoveRotation(const Quat& q) {
    if (!q.IsFinite()) return Refuse("MoveRotation", "rotation " + ValueText(q));
    pending_.hasTurn = true;
    pending_.moveRotation = q.Normalized();
}

Vec3 RigidBody::GetPointVelocity(const Vec3& worldPoint) const {
    // Adds the spin's share, ω × r: turning at 2 rad/s about z, a point 1 m along x gains 2 m/s
    // along y.
    return velocity() + Vec3::Cross(angularVelocity(), worldPoint - worldCenterOfMass());
}

bool RigidBody::IsSleeping() const {
    btRigidBody* rb = BulletOf(*this);
    return rb && !isKinematic_ && rb->getActivationState() == ISLAND_SLEEPING;
}

void RigidBody::Sleep() {
    btRigidBody* rb = BulletOf(*this);
    if (!rb || isKinematic_ || slot.ptr->record->neverSleep) return;
    // Cleared so that the body does not resume its old motion when woken.
    rb->setLinearVelocity(btVector3(0, 0, 0));
    rb->setAngularVelocity(btVector3(0, 0, 0));
    rb->setActivationState(ISLAND_SLEEPING);
}

void RigidBody::WakeUp() {
    if (btRigidBody* rb = BulletOf(*this)) rb->activate(true);
}

} // namespace nagar
