// Joints over Bullet's 6-DoF spring constraint: the joint frame's X is the main axis (hinge
// axis or twist), Y the swing axis. The constraint is made when both bodies are in the world,
// re-made if a body's record goes away, and its limits, motor and spring are refreshed from the
// fields before every step.

#include "Joints.h"

#include "RigidBody.h"
#include "internal/World.h"

#include "engine/base/Log.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <algorithm>
#include <cmath>

namespace nagar {

using namespace physics;

namespace {
constexpr float kDeg = 0.0174532925f;

btRigidBody* BulletBody(RigidBody* b) {
    if (!b || !b->slot.ptr || !b->slot.ptr->record || !b->slot.ptr->record->inWorld) return nullptr;
    return static_cast<btRigidBody*>(b->slot.ptr->record->object.get());
}

btGeneric6DofSpring2Constraint* Of(void* c) { return static_cast<btGeneric6DofSpring2Constraint*>(c); }
} // namespace

Joint::Joint(const Joint& o)
    : Component(o), connectedBody(o.connectedBody), anchor(o.anchor), axis(o.axis), breakForce(o.breakForce),
      breakTorque(o.breakTorque), enableCollision(o.enableCollision) {}

Joint::~Joint() {
    if (constraint_)
        if (PhysicsWorld* w = scene().FindService<PhysicsWorld>()) Drop(w->impl());
}

void Joint::OnEnable() {
    WorldImpl& w = scene().Service<PhysicsWorld>().impl();
    if (std::find(w.joints.begin(), w.joints.end(), this) == w.joints.end()) w.joints.push_back(this);
}

void Joint::OnDisable() {
    if (PhysicsWorld* pw = scene().FindService<PhysicsWorld>()) {
        WorldImpl& w = pw->impl();
        Drop(w);
        w.joints.erase(std::remove(w.joints.begin(), w.joints.end(), this), w.joints.end());
    }
}

bool Joint::Uses(const void* bulletBody) const {
    return constraint_ && (bodyA_ == bulletBody || bodyB_ == bulletBody);
}

void Joint::Drop(WorldImpl& w) {
    if (!constraint_) return;
    w.world->removeConstraint(Of(constraint_));
    delete Of(constraint_);
    constraint_ = nullptr;
    bodyA_ = bodyB_ = nullptr;
}

bool Joint::BrokeThisStep(WorldImpl& w) {
    if (broken_ || !constraint_ || Of(constraint_)->isEnabled()) return false;
    broken_ = true;
    LogInfo("physics: joint on '" + gameObject().name() + "' broke");
    Drop(w);
    return true;
}

Quat Joint::FrameRotation() const {
    Vec3 x = axis.Normalized();
    if (x == Vec3{}) x = Vec3::Right();
    return Quat::FromToRotation(Vec3::Right(), x);
}

void Joint::StepJoint(WorldImpl& w, float dt) {
    if (broken_) return;
    lastDt_ = dt;
    RigidBody* self = GetComponent<RigidBody>();
    btRigidBody* a = BulletBody(self);
    btRigidBody* b = BulletBody(connectedBody.Get());
    if (connectedBody && !b) a = nullptr; // wait until the connected body is in the world too
    if (!a) {
        Drop(w);
        return;
    }
    if (constraint_ && (bodyA_ != a || bodyB_ != b)) Drop(w);
    if (!constraint_) {
        // Frames from the current poses, so the joint's zero is the pose it was made in.
        Record& ra = *self->slot.ptr->record;
        btTransform local(ToBt(FrameRotation()), ToBt(anchor - ra.com));
        btTransform world = a->getWorldTransform() * local;
        // The connected body (or the world) is Bullet's A, so Bullet's angles are this body's
        // rotation about the axis, with the sign our rotations have.
        btRigidBody& other = b ? *b : btTypedConstraint::getFixedBody();
        auto* c =
            new btGeneric6DofSpring2Constraint(other, *a, other.getWorldTransform().inverse() * world, local);
        for (int i = 0; i < 3; ++i) c->setLimit(i, 0, 0);
        constraint_ = c;
        bodyA_ = a;
        bodyB_ = b;
        w.world->addConstraint(c, !enableCollision);
    }
    auto* c = Of(constraint_);
    float threshold = std::min(breakForce, breakTorque) * dt;
    c->setBreakingImpulseThreshold(std::isfinite(threshold) ? std::max(0.0f, threshold) : SIMD_INFINITY);
    Configure(constraint_, dt);
}

void HingeJoint::Configure(void* constraint, float) {
    auto* c = Of(constraint);
    c->setAngularLowerLimit(btVector3(1, 0, 0));
    c->setAngularUpperLimit(btVector3(-1, 0, 0)); // X free unless limited
    if (useLimits) {
        // Bullet's hinge angle runs against ours (see angle()).
        float lo = std::min(limits.min, limits.max) * kDeg, hi = std::max(limits.min, limits.max) * kDeg;
        c->setLimit(3, -hi, -lo);
        c->setBounce(3, std::clamp(limits.bounciness, 0.0f, 1.0f));
    }
    c->enableMotor(3, useMotor);
    if (useMotor) {
        c->setTargetVelocity(3, -motor.targetVelocity * kDeg);
        c->setMaxMotorForce(3, motor.freeSpin ? 0.0f : std::max(0.0f, motor.force));
    }
    c->enableSpring(3, useSpring);
    if (useSpring) {
        c->setStiffness(3, std::max(0.0f, spring.spring));
        c->setDamping(3, std::max(0.0f, spring.damper));
        c->setEquilibriumPoint(3, -spring.targetPosition * kDeg);
    }
}

float HingeJoint::angle() const {
    if (!constraint_) return 0;
    auto* c = Of(constraint_);
    c->calculateTransforms();
    return -c->getAngle(0) / kDeg; // Bullet measures it the other way round
}

float HingeJoint::velocity() const {
    if (!constraint_) return 0;
    auto* c = Of(constraint_);
    btVector3 ax =
        c->getRigidBodyB().getWorldTransform().getBasis() * c->getFrameOffsetB().getBasis().getColumn(0);
    btVector3 rel = c->getRigidBodyB().getAngularVelocity() - c->getRigidBodyA().getAngularVelocity();
    return rel.dot(ax) / kDeg;
}

Quat CharacterJoint::FrameRotation() const {
    Vec3 x = axis.Normalized();
    if (x == Vec3{}) x = Vec3::Right();
    Vec3 y = Vec3::ProjectOnPlane(swingAxis, x).Normalized();
    if (y == Vec3{})
        y = std::fabs(x.y) < 0.9f ? Vec3::ProjectOnPlane(Vec3::Up(), x).Normalized()
                                  : Vec3::ProjectOnPlane(Vec3::Forward(), x).Normalized();
    Vec3 z = Vec3::Cross(x, y);
    // Rotation whose columns are x, y, z.
    return Quat::LookRotation(z, y);
}

void CharacterJoint::Configure(void* constraint, float) {
    auto* c = Of(constraint);
    float lo = lowTwistLimit.limit, hi = highTwistLimit.limit;
    if (lo > hi) std::swap(lo, hi);
    float s1 = std::clamp(std::fabs(swing1Limit.limit), 0.0f, 85.0f);
    float s2 = std::clamp(std::fabs(swing2Limit.limit), 0.0f, 175.0f);
    c->setLimit(3, std::clamp(lo, -180.0f, 180.0f) * kDeg, std::clamp(hi, -180.0f, 180.0f) * kDeg);
    c->setLimit(4, -s1 * kDeg, s1 * kDeg);
    c->setLimit(5, -s2 * kDeg, s2 * kDeg);
    c->setBounce(3, std::clamp(std::max(lowTwistLimit.bounciness, highTwistLimit.bounciness), 0.0f, 1.0f));
    c->setBounce(4, std::clamp(swing1Limit.bounciness, 0.0f, 1.0f));
    c->setBounce(5, std::clamp(swing2Limit.bounciness, 0.0f, 1.0f));
}

} // namespace nagar
