// The wheel model. All wheels of a world run in one action of our own, from Bullet's pre-tick
// callback (so their impulses go through this step's integration with gravity, and the body's
// velocity read between steps is the true one), in creation order; per wheel:
//  1. place the suspension top on the body's new pose and sweep a sphere of the wheel's radius
//     down the suspension travel (a sphere, so the wheel rides over seams instead of dropping
//     into them; triggers and the car's own colliders are skipped);
//  2. suspension force = sprung mass × gravity + spring × (compression − rest compression)
//     + damper × compression speed, never pulling; pushed into the body at the contact;
//  3. spin: the motor torque accelerates the wheel's inertia (½ m r²);
//  4. slips as the game defines them: forward (ω·r − v_forward) / max(|v_forward|, 1) and
//     sideways v_side / max(|v_forward|, 1); tyre force = curve(slip) × stiffness × load;
//  5. the forward impulse is capped at what cancels its slip this step (shared among the body's
//     grounded wheels), so large curve values stay stable and low speeds do not jitter; it also
//     turns the wheel back (the road torque);
//  5b. the sideways impulses of a body's wheels (and the forward ones of wheels the brake
//     locks) are solved together, a few passes over them with each wheel's total kept within
//     its curve force (up to the curve's peak while the contact is nearly still): they cancel
//     the slip each wheel will have once this step's gathered forces act, so a tyre holds a
//     steady load (a parked bike's lean on its springs, a car across a slope) instead of letting
//     it move the body a little every step. Each wheel cancelling only its share of its own slip
//     left about half of a two-wheeler's side push each step: a parked bike crept sideways;
//  6. the brake acts before the tyre: it takes up to brakeTorque·dt of spin, never reversing
//     it, and a wheel it holds still keeps holding against the road torque (so a locked wheel
//     brakes the whole body, not just its own inertia); then spin damping.
// rpm is the integrated spin, so it is real while the tyre slips.

#include "WheelCollider.h"

#include "internal/World.h"

#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <BulletDynamics/Dynamics/btActionInterface.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace nagar {

using namespace physics;

namespace {

// Enough for two to four wheels on one body to agree on their sideways shares.
constexpr int kSidePasses = 6;
constexpr float kSettled = 1e-4f; // N·s: a pass that changes no total by more has converged
// Below this ground speed at the contact (m/s) a tyre sticks more, up to its peak at rest.
constexpr float kStickSpeed = 1.0f;

class WheelSystem : public btActionInterface {
public:
    explicit WheelSystem(WorldImpl& w) : world_(&w) {}
    void updateAction(btCollisionWorld*, btScalar dt) override {
        // Grounded wheels per body share the slip-cancelling impulse.
        std::map<RigidBody*, int> perBody;
        auto wheels = world_->wheels;
        std::vector<RigidBody*> bodies(wheels.size());
        for (size_t i = 0; i < wheels.size(); ++i)
            if ((bodies[i] = wheels[i]->attachedRigidbody())) ++perBody[bodies[i]];
        std::vector<int> shares(wheels.size());
        for (size_t i = 0; i < wheels.size(); ++i) shares[i] = bodies[i] ? perBody[bodies[i]] : 1;
        // Loads first, then all springs push, then the tyres grip: each tyre sees the body's
        // velocity after every spring, not a roll half-way through the set. The sideways passes
        // run over all wheels in turn, so the wheels of one body settle their shares together.
        for (int phase = 0; phase < WheelCollider::kStepPhases; ++phase) {
            const int passes = phase == WheelCollider::kSidePhase ? kSidePasses : 1;
            for (int pass = 0; pass < passes; ++pass) {
                float moved = 0;
                for (size_t i = 0; i < wheels.size(); ++i)
                    moved = std::max(moved, wheels[i]->StepWheel(*world_, dt, shares[i], phase));
                if (moved < kSettled) break; // every total stayed put (or sits at its limit)
            }
        }
    }
    void debugDraw(btIDebugDraw*) override {}

private:
    WorldImpl* world_;
};

} // namespace

namespace physics {
std::unique_ptr<btActionInterface> MakeWheelSystem(WorldImpl& w) { return std::make_unique<WheelSystem>(w); }
} // namespace physics

float WheelFrictionCurve::Evaluate(float slip) const {
    float s = std::fabs(slip);
    float exS = std::max(1e-4f, extremumSlip);
    float asS = std::max(exS + 1e-4f, asymptoteSlip);
    float v;
    if (s <= exS) {
        float t = s / exS;
        v = extremumValue * t * (2.0f - t); // rises with a flat top at the extremum
    } else if (s < asS) {
        float t = (s - exS) / (asS - exS);
        t = t * t * (3.0f - 2.0f * t);
        v = extremumValue + (asymptoteValue - extremumValue) * t;
    } else {
        v = asymptoteValue;
    }
    return std::copysign(v * std::max(0.0f, stiffness), slip);
}

void WheelCollider::OnEnable() {
    WorldImpl& w = scene().Service<PhysicsWorld>().impl();
    if (std::find(w.wheels.begin(), w.wheels.end(), this) == w.wheels.end()) {
        auto at =
            std::upper_bound(w.wheels.begin(), w.wheels.end(), this, [](WheelCollider* a, WheelCollider* b) {
                return a->creationSerial() < b->creationSerial();
            });
        w.wheels.insert(at, this);
    }
    if (!w.wheelAction) w.wheelAction = MakeWheelSystem(w);
}

void WheelCollider::OnDisable() {
    grounded_ = false;
    rpm_ = 0;
    omega_ = 0;
    if (PhysicsWorld* pw = scene().FindService<PhysicsWorld>()) {
        auto& list = pw->impl().wheels;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

RigidBody* WheelCollider::attachedRigidbody() const {
    for (const Transform* t = &transform(); t; t = t->parent())
        if (RigidBody* b = t->gameObject().GetComponent<RigidBody>(); b && b->slot.ptr) return b;
    return nullptr;
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
    if (!grounded_) return false;
    hit = hit_;
    return true;
}

void WheelCollider::GetWorldPose(Vec3& position, Quat& rotation) const {
    if (posed_) {
        position = drawnCentre_;
        rotation = drawnRotation_;
        return;
    }
    position = transform().TransformPoint(center) - transform().up() * suspensionDistance;
    rotation = transform().rotation() * Quat::AngleAxis(steerAngle, Vec3::Up());
}

float WheelCollider::StepWheel(WorldImpl& w, float dt, int wheelsOnBody, int phase) {
    if (!(dt > 0)) return 0;
    if (phase == 0)
        Prepare(w, dt, wheelsOnBody);
    else if (phase == 1)
        PushSuspension(dt);
    else if (phase == 2)
        Grip(w, dt, wheelsOnBody);
    else if (phase == kSidePhase)
        return HoldSideways();
    else
        PassSidewaysOn();
    return 0;
}

void WheelCollider::Prepare(WorldImpl& w, float dt, int wheelsOnBody) {
    step_ = {};
    RigidBody* body = attachedRigidbody();
    Record* rec = body ? body->slot.ptr->record : nullptr;
    const float r = std::max(0.01f, radius);
    const float travel = std::max(0.0f, suspensionDistance);
    if (!rec || !rec->inWorld) {
        SpinFree(dt);
        grounded_ = false;
        return;
    }
    auto* rb = static_cast<btRigidBody*>(rec->object.get());
    bool dynamic = !body->isKinematic();
    if (dynamic && !rec->neverSleep) {
        rec->neverSleep = true; // a parked car must still feel its wheels
        rb->forceActivationState(DISABLE_DEACTIVATION);
    }

    // Where the wheel sits on the body now.
    Vec3 bodyPos;
    Quat bodyRot;
    w.ObjectPose(*rec, bodyPos, bodyRot);
    Transform& bt = body->transform();
    Transform& t = transform();
    Quat invBody = Quat::Inverse(bt.rotation());
    Vec3 relPos = invBody * (t.position() - bt.position());
    Quat wheelRot = (bodyRot * (invBody * t.rotation())).Normalized();
    Vec3 up = wheelRot * Vec3::Up();
    Vec3 mount = bodyPos + bodyRot * relPos + wheelRot * center;
    Quat steerRot = wheelRot * Quat::AngleAxis(steerAngle, Vec3::Up());

    // 1. The suspension sweep.
    const LayerMatrix& layers = scene().runtime().layers();
    uint32_t mask = layers.CollisionMask(body->gameObject().layer());
    auto accept = [&](Collider& c, const Record& other) {
        if (c.isTrigger() || other.body == body) return false;
        return ((mask >> other.layer) & 1u) != 0;
    };
    btSphereShape sphere(r);
    RaycastHit ground;
    float fraction = 1;
    Vec3 from = mount + up * r;
    bool grounded = w.SweepConvex(sphere, ToBt(from, Quat{}), ToBt(mount - up * travel, Quat{}), accept,
                                  ground, fraction);
    float reach = std::clamp((travel + r) * fraction - r, 0.0f, travel); // mount to wheel centre
    Vec3 centre = mount - up * (grounded ? reach : travel);
    sprungMass_ = dynamic ? body->mass() / float(std::max(1, wheelsOnBody)) : 0;
    drawnCentre_ = centre;
    drawnSteer_ = steerRot;

    if (!grounded || !dynamic) {
        SpinFree(dt);
        grounded_ = false;
        hadContact_ = false;
        compression_ = 0;
        return;
    }
    // 2. Suspension load.
    float compression = travel - reach;
    float rate = hadContact_ ? (compression - compression_) / dt : 0.0f;
    compression_ = compression;
    hadContact_ = true;
    float gAlong = std::max(0.0f, -Vec3::Dot(FromBt(w.world->getGravity()), up));
    const JointSpring& s = suspensionSpring;
    float load = sprungMass_ * gAlong +
                 s.spring * (compression - std::clamp(s.targetPosition, 0.0f, 1.0f) * travel) +
                 s.damper * rate;
    step_.active = true;
    step_.rbHandle = rb;
    step_.load = std::max(0.0f, load);
    step_.up = up;
    step_.ground = ground;
    step_.steer = steerRot;
}

void WheelCollider::PushSuspension(float dt) {
    if (!step_.active) return;
    auto* rb = static_cast<btRigidBody*>(step_.rbHandle);
    rb->applyImpulse(ToBt(step_.up * (step_.load * dt)),
                     ToBt(step_.ground.point) - rb->getCenterOfMassPosition());
    if (RigidBody* other = step_.ground.body; other && !other->isKinematic())
        other->AddForceAtPosition(-step_.up * (step_.load * dt), step_.ground.point, ForceMode::Impulse);
}

void WheelCollider::Grip(WorldImpl&, float dt, int wheelsOnBody) {
    if (!step_.active) {
        FinishSpin(dt);
        return;
    }
    auto* rb = static_cast<btRigidBody*>(step_.rbHandle);
    const float r = std::max(0.01f, radius);
    const float inertia = std::max(1e-4f, 0.5f * std::max(0.01f, mass) * r * r);
    const RaycastHit& ground = step_.ground;
    float load = step_.load;
    btVector3 com = rb->getCenterOfMassPosition();
    Vec3 contact = ground.point;
    Vec3 apply = contact + step_.up * forceAppPointDistance;

    // 3–5. Tyre.
    Vec3 n = ground.normal;
    Vec3 fwd = Vec3::ProjectOnPlane(step_.steer * Vec3::Forward(), n).Normalized();
    Vec3 side = Vec3::ProjectOnPlane(step_.steer * Vec3::Right(), n).Normalized();
    Vec3 v = FromBt(rb->getVelocityInLocalPoint(ToBt(contact) - com));
    RigidBody* other = ground.body && !ground.body->isKinematic() ? ground.body : nullptr;
    if (other) v -= other->GetPointVelocity(contact);
    float vLong = Vec3::Dot(v, fwd), vLat = Vec3::Dot(v, side);
    omega_ += motorTorque * dt / inertia;
    // The brake first: a wheel it holds still stays held against the road, so the tyre can take
    // the whole body's slip instead of just spinning the wheel up.
    float brake = std::max(0.0f, brakeTorque) * dt / inertia; // rad/s it can take this step
    bool held = std::fabs(omega_) <= brake;
    if (held) {
        brake -= std::fabs(omega_);
        omega_ = 0;
    } else {
        omega_ -= std::copysign(brake, omega_);
        brake = 0;
    }
    float denom = std::max(std::fabs(vLong), 1.0f);
    float forwardSlip = (omega_ * r - vLong) / denom;
    float sidewaysSlip = vLat / denom;
    float share = float(std::max(1, wheelsOnBody));
    float jx = 0;
    btVector3 rel = ToBt(contact) - com;
    const btMatrix3x3& invI = rb->getInvInertiaTensorWorld();
    // What this step's gathered forces (gravity, the game's forces and torques) will add to the
    // contact's speed: the slip to hold is the one the wheel is about to have.
    btVector3 dv = (rb->getTotalForce() * rb->getInvMass() + (invI * rb->getTotalTorque()).cross(rel)) * dt;
    auto row = [&](const Vec3& dir, float limit) {
        TyreRow& t = step_.rows[step_.rowCount++];
        t.dir = dir;
        t.ahead = Vec3::Dot(FromBt(dv), dir);
        t.ground = other ? Vec3::Dot(other->GetPointVelocity(contact), dir) : 0.0f;
        // Speed at the contact per unit impulse at the application point.
        btVector3 d = ToBt(dir);
        float k = rb->getInvMass() + d.dot((invI * (ToBt(apply) - com).cross(d)).cross(rel));
        t.mass = k > 1e-9f ? 1.0f / k : 0.0f;
        t.limit = limit;
    };
    step_.apply = apply;
    step_.contact = contact;
    step_.other = other;
    // What a row may push: the curve force at the coming slip, and with the contact nearly still
    // up to the curve's peak, as a tyre that is not sliding holds: at a crawl the slip of a steady load is
    // a few mm/s, where the curve gives next to nothing, so the load would creep the body along.
    // A wheel lying over (past 60 degrees from the ground's normal) is on its sidewall and
    // slides: a fallen bike must not be levered up by its own tyres.
    float onTread = std::clamp(2.0f * Vec3::Dot(step_.up, n) - 1.0f, 0.0f, 1.0f);
    float still = std::clamp(1.0f - std::hypot(vLong, vLat) / kStickSpeed, 0.0f, 1.0f) * onTread;
    auto grip = [&](const WheelFrictionCurve& curve, float coming) {
        float peak = std::max(std::fabs(curve.Evaluate(curve.extremumSlip)),
                              std::fabs(curve.Evaluate(std::max(curve.asymptoteSlip, curve.extremumSlip))));
        return std::max(std::fabs(curve.Evaluate(coming / denom)), peak * still) * load * dt;
    };
    // A wheel the brake locks (it can hold all the tyre gives) grips forward like the side does.
    float lockedGrip = grip(forwardFriction, vLong + Vec3::Dot(FromBt(dv), fwd));
    if (fwd != Vec3{} && held && brake * inertia >= lockedGrip * r && brake > 0) {
        row(fwd, lockedGrip);
    } else if (fwd != Vec3{}) {
        float bodyMass =
            1.0f / std::max(1e-9f, rb->computeImpulseDenominator(ToBt(apply), ToBt(fwd))) / share;
        float mLong = held ? bodyMass : 1.0f / (1.0f / bodyMass + r * r / inertia);
        float cap = std::fabs(omega_ * r - vLong) * mLong;
        jx = std::clamp(forwardFriction.Evaluate(forwardSlip) * load * dt, -cap, cap);
    }
    if (side != Vec3{}) {
        row(side, grip(sidewaysFriction, vLat + Vec3::Dot(FromBt(dv), side)));
    }
    Vec3 impulse = fwd * jx;
    rb->applyImpulse(ToBt(impulse), ToBt(apply) - com);
    if (other) other->AddForceAtPosition(-impulse, contact, ForceMode::Impulse);
    omega_ -= jx * r / inertia; // the road turns the wheel
    // What is left of the brake holds against that.
    omega_ = std::fabs(omega_) <= brake ? 0.0f : omega_ - std::copysign(brake, omega_);
    omega_ -= omega_ * std::min(1.0f, std::max(0.0f, wheelDampingRate) * dt / inertia);

    grounded_ = true;
    hit_.point = contact;
    hit_.normal = n;
    hit_.forwardDir = fwd;
    hit_.sidewaysDir = side;
    hit_.force = load;
    hit_.forwardSlip = forwardSlip;
    hit_.sidewaysSlip = sidewaysSlip;
    hit_.collider = ground.collider;
    FinishSpin(dt);
}

// One pass of the body's sideways solve: this wheel's total impulse moves toward what cancels its
// coming slip, within the curve force.
float WheelCollider::HoldSideways() {
    if (!step_.active) return 0;
    float moved = 0;
    auto* rb = static_cast<btRigidBody*>(step_.rbHandle);
    btVector3 com = rb->getCenterOfMassPosition();
    for (int i = 0; i < step_.rowCount; ++i) {
        TyreRow& t = step_.rows[i];
        Vec3 v = FromBt(rb->getVelocityInLocalPoint(ToBt(step_.contact) - com));
        float coming = Vec3::Dot(v, t.dir) - t.ground + t.ahead;
        float total = std::clamp(t.impulse - coming * t.mass, -t.limit, t.limit);
        float delta = total - t.impulse;
        moved = std::max(moved, std::fabs(delta));
        if (delta == 0) continue;
        t.impulse = total;
        rb->applyImpulse(ToBt(t.dir * delta), ToBt(step_.apply) - com);
    }
    return moved;
}

// The ground under a dynamic body takes the opposite of the tyre's sideways push.
void WheelCollider::PassSidewaysOn() {
    if (!step_.active || !step_.other) return;
    Vec3 impulse;
    for (int i = 0; i < step_.rowCount; ++i) impulse += step_.rows[i].dir * step_.rows[i].impulse;
    if (impulse != Vec3{}) step_.other->AddForceAtPosition(-impulse, step_.contact, ForceMode::Impulse);
}

void WheelCollider::SpinFree(float dt) {
    const float r = std::max(0.01f, radius);
    const float inertia = std::max(1e-4f, 0.5f * std::max(0.01f, mass) * r * r);
    omega_ += motorTorque * dt / inertia;
    BrakeAndDamp(dt);
}

// 6. The brake never reverses the spin; damping is a torque proportional to it.
void WheelCollider::BrakeAndDamp(float dt) {
    const float r = std::max(0.01f, radius);
    const float inertia = std::max(1e-4f, 0.5f * std::max(0.01f, mass) * r * r);
    float b = std::max(0.0f, brakeTorque) * dt / inertia;
    omega_ = std::fabs(omega_) <= b ? 0.0f : omega_ - std::copysign(b, omega_);
    omega_ -= omega_ * std::min(1.0f, std::max(0.0f, wheelDampingRate) * dt / inertia);
}

void WheelCollider::FinishSpin(float dt) {
    if (!std::isfinite(omega_)) omega_ = 0;
    rpm_ = omega_ * 60.0f / (2 * 3.14159265f);
    spinAngle_ = std::fmod(spinAngle_ + omega_ * dt * 57.2957795f, 360.0f);
    drawnRotation_ = (drawnSteer_ * Quat::AngleAxis(spinAngle_, Vec3::Right())).Normalized();
    posed_ = true;
}

} // namespace nagar
