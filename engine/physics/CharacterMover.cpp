// The capsule mover, as a function of (position, motion, world) → (position, flags):
//  1. push out of anything the capsule already overlaps (bodies may have moved into it);
//  2. lift by the step offset (only when moving sideways) or by the upward part of the motion;
//  3. slide the horizontal motion: sweep, stop a skin width short, keep the part of the motion
//     along the surface, up to four times; surfaces steeper than the slope limit act as walls;
//  4. settle down by the lift plus the downward part of the motion; landing on a walkable
//     surface sets "below". If the step lift ended on a steep surface, the move is redone
//     without the lift, so steps never become a way up steep slopes.
// Sweeps ignore triggers, the mover itself and bodies on its own hierarchy, and honour the layer
// matrix for the mover's layer. What a move can reach is gathered from the broadphase once, and
// its sweeps test only that.

#include "CharacterMover.h"

#include "internal/World.h"

#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace nagar {

using namespace physics;

namespace {

struct MoveContext {
    WorldImpl& world;
    btCapsuleShape shape;
    Vec3 offset; // capsule centre relative to the object origin
    float skin;
    float cosSlope;
    float stepTop; // highest corner a step may have: the foot at the start plus the step offset
    std::function<bool(Collider&, const Record&)> accept;
    Neighbourhood near; // what the move can reach, gathered once
};

struct SweepResult {
    bool hit = false;
    float distance = 0;
    Vec3 normal;
    Vec3 point;
};

SweepResult Sweep(MoveContext& m, const Vec3& from, const Vec3& delta) {
    SweepResult r;
    float len = delta.Magnitude();
    if (len < 1e-6f) return r;
    RaycastHit h;
    float fraction = 1;
    btTransform a = ToBt(from + m.offset, Quat{}), b = ToBt(from + m.offset + delta, Quat{});
    if (!m.world.SweepConvex(m.shape, a, b, m.accept, h, fraction, &m.near)) return r;
    Vec3 dir = delta / len;
    // Surfaces we are leaving do not block.
    if (Vec3::Dot(h.normal, dir) > 0) return r;
    r.hit = true;
    r.distance = len * fraction;
    r.normal = h.normal;
    r.point = h.point;
    return r;
}

// Moves along `delta` until blocked, keeping the skin; returns the blocking normal if any.
Vec3 SweepMove(MoveContext& m, Vec3& pos, const Vec3& delta, bool& hit) {
    SweepResult s = Sweep(m, pos, delta);
    float len = delta.Magnitude();
    if (!s.hit) {
        pos += delta;
        hit = false;
        return {};
    }
    float travel = std::max(0.0f, s.distance - m.skin);
    pos += delta / len * travel;
    hit = true;
    return s.normal;
}

void Depenetrate(MoveContext& m, Vec3& pos) {
    for (int iter = 0; iter < 4; ++iter) {
        auto found = m.world.Overlaps(m.shape, ToBt(pos + m.offset, Quat{}), m.accept, &m.near);
        float deepest = 0;
        Vec3 push;
        for (auto& p : found)
            if (p.depth > deepest) {
                deepest = p.depth;
                push = p.normal * (p.depth + m.skin * 0.5f);
            }
        if (deepest <= 1e-4f) return;
        pos += push;
    }
}

// A capsule landing on the edge of a step touches the corner with a tilted normal. What counts
// is the surface past the corner: a short drop straight down just beyond it (away from the
// capsule's axis) finds a step's flat top, but the same steep face on a slope.
bool GroundBelowEdge(MoveContext& m, const Vec3& pos, const SweepResult& s) {
    if (s.point.y > m.stepTop) return false;
    Vec3 axis = pos + m.offset;
    Vec3 toAxis{axis.x - s.point.x, 0, axis.z - s.point.z};
    if (toAxis.SqrMagnitude() < 1e-8f) return false;
    Vec3 from = s.point - toAxis.Normalized() * 0.03f + Vec3{0, 0.1f, 0};
    btSphereShape dot(0.005f);
    RaycastHit h;
    float fraction = 1;
    if (!m.world.SweepConvex(dot, ToBt(from, Quat{}), ToBt(from + Vec3{0, -0.25f, 0}, Quat{}), m.accept, h,
                             fraction, &m.near))
        return false;
    return h.normal.y >= m.cosSlope;
}

struct Outcome {
    Vec3 pos;
    uint32_t flags = 0;
    bool steepLanding = false;
    bool slidFreely = false; // the whole horizontal motion went through without a hit
};

Outcome Attempt(MoveContext& m, Vec3 pos, const Vec3& motion, float stepUp) {
    Outcome o;
    Vec3 horizontal{motion.x, 0, motion.z};
    float up = std::max(0.0f, motion.y) + stepUp;
    float down = stepUp + std::max(0.0f, -motion.y);
    bool hit = false;
    if (up > 0) {
        Vec3 start = pos;
        SweepMove(m, pos, Vec3{0, up, 0}, hit);
        if (hit) o.flags |= kCollidedAbove;
        // Whatever of the lift we did not get does not have to come back down.
        down = std::max(0.0f, down - (up - (pos.y - start.y)) * (stepUp > 0 ? 1.0f : 0.0f));
    }
    Vec3 remaining = horizontal;
    o.slidFreely = true;
    for (int i = 0; i < 4 && remaining.SqrMagnitude() > 1e-10f; ++i) {
        Vec3 before = pos;
        Vec3 n = SweepMove(m, pos, remaining, hit);
        if (!hit) break;
        o.slidFreely = false;
        Vec3 moved = pos - before;
        remaining -= Vec3::Project(moved, remaining.Normalized());
        if (n.y < m.cosSlope) {
            // Too steep to walk: a wall, whatever its tilt.
            o.flags |= kCollidedSides;
            n.y = 0;
            n = n.Normalized();
            if (n == Vec3{}) break;
        }
        remaining = Vec3::ProjectOnPlane(remaining, n);
        remaining.y = std::max(0.0f, remaining.y); // walkable slopes carry us up, never down
    }
    // Settle, and probe a little further so standing still still finds the ground.
    float probe = down + m.skin * 2.0f;
    SweepResult s = Sweep(m, pos, Vec3{0, -probe, 0});
    if (s.hit) {
        float travel = std::max(0.0f, s.distance - m.skin);
        if (s.normal.y >= m.cosSlope || GroundBelowEdge(m, pos, s)) {
            pos.y -= std::min(travel, probe);
            o.flags |= kCollidedBelow;
        } else {
            pos.y -= std::min(travel, down);
            o.flags |= kCollidedSides;
            o.steepLanding = true;
        }
    } else {
        pos.y -= down;
    }
    o.pos = pos;
    return o;
}

} // namespace

ColliderShapeDesc CharacterMover::Describe() const {
    ColliderShapeDesc d;
    d.shape = ColliderShape::Capsule;
    d.center = centre;
    d.radius = std::max(0.01f, radius);
    d.height = std::max(height, 2 * d.radius);
    d.direction = 1;
    return d;
}

namespace {

// Adds a move's time to the scene's profile when it is on.
class MoveClock {
public:
    explicit MoveClock(FrameProfile& p) : p_(p) {
        if (p_.enabled) start_ = std::chrono::steady_clock::now();
    }
    ~MoveClock() {
        if (!p_.enabled) return;
        p_.moverSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        ++p_.moves;
    }

private:
    FrameProfile& p_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace

uint32_t CharacterMover::Move(const Vec3& motion) {
    if (!isActiveAndEnabled()) return kCollidedNone;
    if (!motion.IsFinite()) {
        nonFinite_.Refused(
            "Move", [this] { return "CharacterMover on '" + gameObject().name() + "'"; },
            "motion " + ValueText(motion));
        return kCollidedNone;
    }
    MoveClock clock(scene().profile());
    PhysicsWorld& front = scene().Service<PhysicsWorld>();
    WorldImpl& w = front.impl();
    if (height != builtHeight_ || radius != builtRadius_ || centre != builtCentre_) {
        builtHeight_ = height;
        builtRadius_ = radius;
        builtCentre_ = centre;
        ShapeChanged();
    }
    w.Sync();
    float r = std::max(0.01f, radius);
    float h = std::max(height, 2 * r);
    float skin = std::clamp(skinWidth, 0.001f, r * 0.5f);
    // The swept capsule is the skin smaller, so a skin of space stays between us and the world.
    MoveContext m{w,    btCapsuleShape(r - skin * 0.5f, std::max(0.0f, h - 2 * r)), centre,
                  skin, std::cos(std::clamp(slopeLimit, 0.0f, 90.0f) * 0.0174533f), 0.0f,
                  {}};
    SceneObject& self = gameObject();
    const LayerMatrix& layers = scene().runtime().layers();
    uint32_t mask = layers.CollisionMask(self.layer());
    m.accept = [&](Collider& c, const Record& rec) {
        if (&c == this || c.isTrigger()) return false;
        if (!((mask >> rec.layer) & 1u)) return false;
        if (rec.owner && rec.owner->transform().IsChildOf(self.transform())) return false;
        if (front.GetIgnoreCollision(*this, c)) return false;
        return true;
    };

    Vec3 start = transform().position();
    if (motion.SqrMagnitude() < minMoveDistance * minMoveDistance && minMoveDistance > 0) return flags_;
    {
        // Everything the move's sweeps can reach: the capsule's box stretched along the motion,
        // grown by the step lift, the settling probe and room for the push out and edge checks.
        btVector3 lo, hi;
        m.shape.getAabb(ToBt(start + centre, Quat{}), lo, hi);
        const btVector3 d = ToBt(motion);
        const float pad = std::max(0.0f, stepOffset) + 2 * skin + 0.15f;
        lo += btVector3(std::min(0.0f, d.x()), std::min(0.0f, d.y()), std::min(0.0f, d.z())) -
              btVector3(pad, pad, pad);
        hi += btVector3(std::max(0.0f, d.x()), std::max(0.0f, d.y()), std::max(0.0f, d.z())) +
              btVector3(pad, pad, pad);
        w.Gather(m.near, lo, hi, m.accept);
    }
    Vec3 pos = start;
    Depenetrate(m, pos);
    m.stepTop = pos.y + centre.y - h * 0.5f + std::max(0.0f, stepOffset) + skin;
    bool sideways = motion.x * motion.x + motion.z * motion.z > 1e-10f;
    float stepUp = sideways ? std::max(0.0f, stepOffset) : 0.0f;
    Outcome o = Attempt(m, pos, motion, 0.0f);
    // A lifted move can get no further than one that met nothing on the way.
    if (stepUp > 0 && !o.slidFreely) {
        // The lifted move wins only if it gets further and does not end on a steep surface
        // (a low ceiling ahead, or a slope, make the plain move the better one).
        Outcome lifted = Attempt(m, pos, motion, stepUp);
        auto progress = [&](const Outcome& x) {
            return Vec3{x.pos.x - pos.x, 0, x.pos.z - pos.z}.SqrMagnitude();
        };
        if (!lifted.steepLanding && progress(lifted) > progress(o) + 1e-8f) o = lifted;
    }
    flags_ = o.flags;
    grounded_ = (flags_ & kCollidedBelow) != 0;
    transform().SetPosition(o.pos);
    float dt = time().delta;
    velocity_ = dt > 0 ? (o.pos - start) / dt : Vec3{};
    // The proxy follows at once, so queries later this frame see the character where it is.
    if (slot.ptr && slot.ptr->record && slot.ptr->record->object) {
        Record& rec = *slot.ptr->record;
        rec.placedPos = transform().position();
        rec.placedRot = transform().rotation();
        WorldImpl::PlaceStill(*rec.object, ToBt(rec.placedPos, rec.placedRot) * rec.offset);
        if (rec.inWorld) w.world->updateSingleAabb(rec.object.get());
    }
    return flags_;
}

} // namespace nagar
