// The PhysicsWorld front: the frame slots, gravity, layers and the queries.

#include "internal/World.h"

#include "Joints.h"

#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <algorithm>
#include <cmath>

namespace nagar {

using namespace physics;

namespace {

constexpr float kFar = 1e5f; // rays of "infinite" length stop here

// Both casts compare the result with the zero vector afterwards, so a direction without length
// ends the query before any endpoint is computed from it.
Vec3 Dir(const Vec3& d) { return d.Normalized(); }

// Gathers ray hits, at most one per collider. Bullet calls addSingleResult for shapes it tests
// itself, while boxes outside body records are tested by HitBox from within needsCollision, so
// hits can already hold entries before any narrowphase runs. With closestOnly set, each hit
// shortens the ray for what follows.
struct RayCollector : btCollisionWorld::RayResultCallback {
    RayCollector(const WorldImpl& w, const Vec3& from, const Vec3& to, uint32_t mask, QueryTriggers t,
                 bool closest)
        : world(w), from(from), to(to), mask(mask), triggers(t), closestOnly(closest) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        Record* r = WorldImpl::RecordOf(o);
        if (!r || r->colliders.empty()) return false;
        // A body can carry several colliders with different layers and trigger flags, so the
        // filter cannot be settled for the object as a whole. It waits for addSingleResult, where
        // the collider that was struck is known.
        if (r->kind == RecordKind::Body) return true;
        if (!QueryAccepts(*r->colliders[0], mask, triggers)) return false;
        // Bullet casts rays at a box as at any convex shape, by an iterative method whose error
        // grows with the box: over the city's kilometre-wide ground it hit the top tens of
        // centimetres high, or missed it from a few centimetres above. Boxes get an exact test.
        if (o->getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE) {
            const_cast<RayCollector*>(this)->HitBox(*o); // the results are ours to fill
            return false;
        }
        return true;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& res, bool normalInWorld) override {
        // For a compound, Bullet passes the index of the child struck in m_triangleIndex. A single
        // convex shape comes without shape info, and index 0 is used for it.
        int child = res.m_localShapeInfo ? res.m_localShapeInfo->m_triangleIndex : 0;
        Collider* c = world.ColliderOf(res.m_collisionObject, child);
        // Returning the fraction unchanged tells Bullet that the ray was not shortened, so a
        // refused collider does not hide what lies behind it.
        if (!c || !QueryAccepts(*c, mask, triggers)) return m_closestHitFraction;
        if (c->ContainsPoint(from)) return m_closestHitFraction;
        // The normal may arrive in the object's own frame. It is a direction, so only the rotation
        // applies and not the translation.
        btVector3 n = normalInWorld
                          ? res.m_hitNormalLocal
                          : res.m_collisionObject->getWorldTransform().getBasis() * res.m_hitNormalLocal;
        Add(c, res.m_hitFraction, n, res.m_collisionObject);
        return m_closestHitFraction;
    }
    // The segment against the box in the box's frame, slab by slab.
    void HitBox(const btCollisionObject& o) {
        // Bullet keeps a box's stored half extents reduced by the collision margin. Including the
        // margin gives the full box.
        const btVector3 half =
            static_cast<const btBoxShape*>(o.getCollisionShape())->getHalfExtentsWithMargin();
        const btTransform& t = o.getWorldTransform();
        // A rigid transform keeps proportions along the segment, so a fraction found in the box's
        // frame holds for the world ray as well.
        const btVector3 a = t.invXform(ToBt(from)), d = t.invXform(ToBt(to)) - a;
        // The part of the segment inside all slabs seen so far is [enter, leave]. With half extent
        // 1, a = -3 and d = 4 on one axis, t0 = (-1 + 3) / 4 = 0.5 and t1 = (1 + 3) / 4 = 1: the
        // ray enters halfway, through the minus face.
        btScalar enter = 0, leave = 1;
        int axis = -1;
        btScalar side = 0;
        for (int i = 0; i < 3; ++i) {
            // The segment hardly moves along this axis, so dividing by d would give huge or
            // undefined values. It is either within the slab for its whole length, and the slab
            // sets no limit, or never in it.
            if (std::fabs(d[i]) < btScalar(1e-12)) {
                if (a[i] < -half[i] || a[i] > half[i]) return; // parallel, outside the slab
                continue;
            }
            btScalar t0 = (-half[i] - a[i]) / d[i], t1 = (half[i] - a[i]) / d[i];
            btScalar s = -1; // in through the face on the minus side
            if (t0 > t1) {
                std::swap(t0, t1);
                s = 1;
            }
            // The comparison is strict against a start of 0, so axis is set only when a face is
            // crossed after the start. A ray that begins inside, or exactly on a face it goes in
            // through, leaves axis at -1.
            if (t0 > enter) {
                enter = t0;
                axis = i;
                side = s;
            }
            // A box behind the start drops out here: with half extent 1, a = 3 and d = 4, t1 =
            // (-1) ... (1 - 3) / 4 = -0.5, so leave falls below enter, which is still 0.
            leave = std::min(leave, t1);
            if (enter > leave) return;
        }
        if (axis < 0) return; // starts inside: not reported, like any collider a ray starts in
        Collider* c = world.ColliderOf(&o, 0);
        if (!c || !QueryAccepts(*c, mask, triggers)) return;
        // The entry face gives the normal in the box's frame: one component of 1 or -1 on the
        // entry axis, turned into the world by the box's rotation.
        btVector3 n(0, 0, 0);
        n[axis] = side;
        Add(c, float(enter), t.getBasis() * n, &o);
    }
    // The same collider can be reported more than once, for example by several triangles of a
    // mesh. The nearest report wins, which keeps hits free of duplicates for RaycastAll.
    void Add(Collider* c, float f, const btVector3& n, const btCollisionObject* o) {
        auto it = std::find_if(hits.begin(), hits.end(), [&](const Hit& h) { return h.collider == c; });
        if (it == hits.end())
            hits.push_back({c, f, FromBt(n).Normalized()});
        else if (f < it->fraction)
            *it = {c, f, FromBt(n).Normalized()};
        // Bullet skips whatever lies beyond m_closestHitFraction. When all hits are wanted it has
        // to stay at its initial 1, or farther colliders would be lost.
        if (closestOnly) m_closestHitFraction = std::min(m_closestHitFraction, f);
        m_collisionObject = o;
    }
    struct Hit {
        Collider* collider;
        float fraction;
        Vec3 normal;
    };
    const WorldImpl& world;
    Vec3 from, to;
    uint32_t mask;
    QueryTriggers triggers;
    bool closestOnly;
    std::vector<Hit> hits;
};

// The closest hit of a ray: objects are tested in the order the ray enters their bounds, and the
// test stops at the first whose bounds start beyond the nearest hit so far. A long ground probe
// otherwise runs the narrowphase on everything under it (kerbs, roads, the ground slab).
void NearestFirst(const WorldImpl& w, RayCollector& cb, const btVector3& from, const btVector3& to) {
    // Only collects candidates; their narrowphase runs later, in sorted order. The filter call in
    // process may already record the hit of a box outside a body record. Such a box never enters
    // found, but its hit shortens the ray and can end the sorted loop sooner.
    struct Candidates : btBroadphaseRayCallback {
        const RayCollector& filter;
        btVector3 from, to;
        std::vector<std::pair<btScalar, btCollisionObject*>> found; // entry fraction, object
        Candidates(const RayCollector& f, const btVector3& a, const btVector3& b)
            : filter(f), from(a), to(b) {
            btVector3 dir = (b - a).normalized();
            for (int i = 0; i < 3; ++i) {
                // The broadphase reads the inverse direction, the signs and m_lambda_max from the
                // callback while it walks its tree, so all three must be set before rayTest. An
                // axis with no movement gets a very large number instead of a division by zero.
                m_rayDirectionInverse[i] = dir[i] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
                m_signs[i] = m_rayDirectionInverse[i] < 0;
            }
            // The direction has unit length, so this projection is the length of the ray and the
            // limit for the tree walk.
            m_lambda_max = dir.dot(b - a);
        }
        bool process(const btBroadphaseProxy* proxy) override {
            if (!filter.needsCollision(const_cast<btBroadphaseProxy*>(proxy))) return true;
            auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
            btVector3 mn, mx, normal;
            o->getCollisionShape()->getAabb(o->getWorldTransform(), mn, mx);
            // btRayAabb takes entry as the upper limit, here the whole ray, and overwrites it with
            // the fraction at which the ray enters the bounds.
            btScalar entry = 1;
            if (btRayAabb(from, to, mn, mx, entry, normal))
                found.push_back({entry, o});
            else if (TestPointAgainstAabb2(mn, mx, from))
                found.push_back({0, o}); // starts inside
            return true;
        }
    };
    Candidates near(cb, from, to);
    w.broadphase->rayTest(from, to, near);
    std::stable_sort(near.found.begin(), near.found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    btTransform a(btQuaternion::getIdentity(), from), b(btQuaternion::getIdentity(), to);
    constexpr btScalar kEntrySlack = 1e-4f; // bounds and narrowphase round differently
    for (const auto& [entry, o] : near.found) {
        // Candidates are sorted by entry, so once one starts too far away all later ones do too.
        // With the nearest hit at 0.3, bounds entered at 0.30005 are still tested and bounds
        // entered at 0.31 end the loop.
        if (!cb.hits.empty() && entry > cb.m_closestHitFraction + kEntrySlack) break;
        btCollisionWorld::rayTestSingle(a, b, o, o->getCollisionShape(), o->getWorldTransform(), cb);
    }
}

// The shared path of Raycast and RaycastAll. Non-finite origins or directions and a NaN length are
// refused with a message; a zero direction or a length that is not positive just finds nothing.
// With closestOnly the result holds at most one hit.
std::vector<RaycastHit> CastRay(WorldImpl& w, const Vec3& origin, const Vec3& direction, float maxDistance,
                                uint32_t mask, QueryTriggers triggers, bool closestOnly) {
    std::vector<RaycastHit> out;
    if (!origin.IsFinite() || !direction.IsFinite() || std::isnan(maxDistance)) {
        w.Refuse(closestOnly ? "Raycast" : "RaycastAll", "ray from " + ValueText(origin) + " along " +
                                                             ValueText(direction) + " for " +
                                                             ValueText(maxDistance));
        return out;
    }
    Vec3 d = Dir(direction);
    if (d == Vec3{} || !(maxDistance > 0)) return out;
    // This keeps the endpoint finite when maxDistance is infinite. It also cuts finite lengths
    // above 100000, so nothing farther than that is found.
    float len = std::min(maxDistance, kFar);
    Vec3 to = origin + d * len;
    w.Sync();
    RayCollector cb(w, origin, to, mask, triggers, closestOnly);
    if (closestOnly)
        NearestFirst(w, cb, ToBt(origin), ToBt(to));
    else
        w.world->rayTest(ToBt(origin), ToBt(to), cb);
    // Equal fractions fall back to creation order, so the result does not depend on the order in
    // which the broadphase visited the objects.
    std::sort(cb.hits.begin(), cb.hits.end(), [](const auto& a, const auto& b) {
        if (a.fraction != b.fraction) return a.fraction < b.fraction;
        return a.collider->creationSerial() < b.collider->creationSerial();
    });
    for (auto& h : cb.hits) {
        RaycastHit hit;
        // The direction has unit length, so fractions turn into distances through len alone: a hit
        // at 0.2 of a 50 unit ray is 10 units away.
        FillHit(hit, *h.collider, origin + d * (len * h.fraction), h.normal, len * h.fraction);
        out.push_back(hit);
        // Several hits can be present even in closest mode, since a nearer one does not remove
        // those recorded before it. After the sort the first is the nearest.
        if (closestOnly) break;
    }
    return out;
}

} // namespace

PhysicsWorld::PhysicsWorld(Scene& scene) : scene_(&scene), impl_(std::make_unique<WorldImpl>(*this, scene)) {}
// Defined here and not in the header because unique_ptr needs the complete WorldImpl to delete it,
// and the header only declares that type.
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::BeginPhysicsStep() {
    // Interpolated bodies show their physics pose again during the step. Which ones game code
    // moved is decided before any is put back: putting a parent back moves its children too.
    std::vector<Record*> restore;
    // Undoes what Animate did since the last step. The drawn flag is cleared even for a body that
    // game code moved, which keeps its new transform and is not put back.
    for (Record* r : impl_->bodiesByDepth) {
        if (!r->drawnInterpolated) continue;
        r->drawnInterpolated = false;
        const Transform& t = r->owner->transform();
        if (t.position() != r->writtenPos || t.rotation() != r->writtenRot) continue; // moved by game code
        restore.push_back(r);
    }
    for (Record* r : restore) {
        Transform& t = r->owner->transform();
        t.SetPositionAndRotation(r->curPos, r->curRot);
        // The pose is read back from the transform and not copied from curPos, because later
        // checks compare for exact equality and the transform may return slightly different
        // numbers than it was given.
        r->writtenPos = t.position();
        r->writtenRot = t.rotation();
    }
}

void PhysicsWorld::StepPhysics(float fixedDelta) {
    WorldImpl& w = *impl_;
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // steps.
    if (!(fixedDelta > 0)) return;
    w.stepping = true;
    w.SyncIn(fixedDelta);
    w.ApplyForces(fixedDelta);
    for (auto& hook : w.preStep) hook(fixedDelta);
    // The loop runs over a copy of the list, so a joint added to or removed from w.joints
    // meanwhile does not invalidate the iteration.
    for (Joint* j : std::vector<Joint*>(w.joints)) j->StepJoint(w, fixedDelta);
    // This call and StopFastBodiesAtSurfaces must enclose the simulation step: one runs on the
    // state before it, the other on the result. Both come ahead of WriteOut, so the transforms
    // receive the poses as they stand after the stop.
    w.RememberFastBodies(fixedDelta);
    // Zero substeps makes Bullet advance by exactly fixedDelta in one go. Otherwise it would
    // collect time in its own accumulator and interpolate, which Animate already does here.
    w.world->stepSimulation(fixedDelta, 0);
    w.StopFastBodiesAtSurfaces();
    // Joints pushed past their break values are disabled by Bullet; the component goes too.
    for (Joint* j : std::vector<Joint*>(w.joints))
        if (j->BrokeThisStep(w)) scene_->Destroy(*j);
    w.WriteOut(fixedDelta);
    // Cleared before the events go out, so the callbacks run with the step marked as finished and
    // the new poses already written.
    w.stepping = false;
    w.GatherAndDispatch();
}

void PhysicsWorld::Animate(float) {
    float t = std::clamp(scene_->time().interpolation, 0.0f, 1.0f);
    // Decide first, then write parents before children: a parent's drawn pose moves its children,
    // which must not then read as moved by game code.
    std::vector<Record*> drawn;
    for (Record* r : impl_->bodiesByDepth) {
        if (r->body->interpolation != RigidbodyInterpolation::Interpolate || !r->inWorld || !r->hasPrev)
            continue;
        const Transform& tr = r->owner->transform();
        // The transform no longer holds what was last written, so game code has moved it. Drawing
        // an interpolated pose would overwrite that move before the next step.
        if (tr.position() != r->writtenPos || tr.rotation() != r->writtenRot) continue;
        drawn.push_back(r);
    }
    for (Record* r : drawn) {
        Transform& tr = r->owner->transform();
        // What is drawn lies between the last two physics poses and so trails the newest by up to
        // one step. With x going from 2 to 4 and t at 0.25, the body is drawn at 2.5.
        tr.SetPositionAndRotation(Vec3::LerpUnclamped(r->prevPos, r->curPos, t),
                                  Quat::Slerp(r->prevRot, r->curRot, t));
        r->writtenPos = tr.position();
        r->writtenRot = tr.rotation();
        // BeginPhysicsStep looks for this flag, and for the written pose above, to restore the
        // physics pose before the next step.
        r->drawnInterpolated = true;
    }
}

Vec3 PhysicsWorld::gravity() const { return FromBt(impl_->world->getGravity()); }

void PhysicsWorld::SetGravity(const Vec3& g) {
    if (!g.IsFinite()) return impl_->Refuse("SetGravity", "gravity " + ValueText(g));
    impl_->world->setGravity(ToBt(g));
    // Bullet's own setGravity hands the new value only to bodies that are awake. Sleeping bodies
    // get it here and are woken, or they would rest on as if nothing had changed. Bodies that do
    // not use gravity are left alone.
    for (Record* r : impl_->bodiesByDepth)
        if (r->body->useGravity()) {
            auto* rb = static_cast<btRigidBody*>(r->object.get());
            rb->setGravity(ToBt(g));
            rb->activate(true);
        }
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
    scene_->runtime().layers().IgnoreLayerCollision(a, b, ignore);
}
bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
    return scene_->runtime().layers().GetIgnoreLayerCollision(a, b);
}

void PhysicsWorld::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
    WorldImpl& w = *impl_;
    uint64_t s1 = a.creationSerial(), s2 = b.creationSerial();
    // The smaller serial goes first, so the order of the arguments does not matter: serials 9 and
    // 4 give the key {4, 9} either way. GetIgnoreCollision builds its key the same way.
    PairKey key{std::min(s1, s2), std::max(s1, s2)};
    if (ignore)
        w.ignoredPairs.insert(key);
    else
        w.ignoredPairs.erase(key);
    w.Sync();
    for (Collider* c : {&a, &b})
        if (c->slot.ptr && c->slot.ptr->record) {
            Record& r = *c->slot.ptr->record;
            r.hasIgnores = true;
            // Bullet runs its pair filter when two bounds start to overlap. Re-adding the object
            // makes pairs that already overlap go through the filter again, both when ignoring
            // starts and when it ends.
            if (r.inWorld) w.Readd(r);
        }
}

bool PhysicsWorld::GetIgnoreCollision(const Collider& a, const Collider& b) const {
    uint64_t s1 = a.creationSerial(), s2 = b.creationSerial();
    return impl_->ignoredPairs.count({std::min(s1, s2), std::max(s1, s2)}) > 0;
}

size_t PhysicsWorld::bodyCount() const { return impl_->bodySlots.size(); }

bool PhysicsWorld::Raycast(const Vec3& origin, const Vec3& direction, RaycastHit* hit, float maxDistance,
                           uint32_t layerMask, QueryTriggers triggers) {
    auto hits = CastRay(*impl_, origin, direction, maxDistance, layerMask, triggers, true);
    if (hits.empty()) return false;
    // The caller's hit is written only on success; after a miss it keeps its old contents.
    if (hit) *hit = hits.front();
    return true;
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                                                 uint32_t layerMask, QueryTriggers triggers) {
    return CastRay(*impl_, origin, direction, maxDistance, layerMask, triggers, false);
}

bool PhysicsWorld::Linecast(const Vec3& start, const Vec3& end, RaycastHit* hit, uint32_t layerMask,
                            QueryTriggers triggers) {
    Vec3 d = end - start;
    float len = d.Magnitude();
    // Ends this close together give no usable direction. Non-finite ends pass this test and are
    // refused in CastRay, under the name Raycast.
    if (len < 1e-6f) return false;
    return Raycast(start, d, hit, len, layerMask, triggers);
}

bool PhysicsWorld::SphereCast(const Vec3& origin, float radius, const Vec3& direction, RaycastHit* hit,
                              float maxDistance, uint32_t layerMask, QueryTriggers triggers) {
    if (!origin.IsFinite() || !direction.IsFinite() || std::isnan(maxDistance) || !std::isfinite(radius)) {
        impl_->Refuse("SphereCast", "sphere of radius " + ValueText(radius) + " from " + ValueText(origin) +
                                        " along " + ValueText(direction) + " for " + ValueText(maxDistance));
        return false;
    }
    Vec3 d = Dir(direction);
    // Bad numbers have been refused above with a message. A zero direction, length or radius is
    // treated as an ordinary miss.
    if (d == Vec3{} || !(maxDistance > 0) || !(radius > 0)) return false;
    float len = std::min(maxDistance, kFar);
    btSphereShape sphere(radius);
    btTransform from = ToBt(origin, Quat{}), to = ToBt(origin + d * len, Quat{});
    RaycastHit h;
    float fraction = 1;
    bool found = impl_->SweepConvex(
        sphere, from, to,
        [&](Collider& c, const Record&) {
            // A collider that contains the centre is left out here. One that the sphere merely
            // overlaps at the start is dropped in SweepCollector, by its zero fraction.
            return QueryAccepts(c, layerMask, triggers) && !c.ContainsPoint(origin);
        },
        h, fraction);
    if (!found) return false;
    // The distance is how far the centre travels and not how far away the contact point is: a
    // sphere of radius 1 starting 10 units from a wall reports about 9.
    h.distance = len * fraction;
    if (hit) *hit = h;
    return true;
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const Vec3& centre, float radius, uint32_t layerMask,
                                                   QueryTriggers triggers) {
    std::vector<Collider*> out;
    if (!centre.IsFinite() || !std::isfinite(radius)) {
        impl_->Refuse("OverlapSphere", "sphere of radius " + ValueText(radius) + " at " + ValueText(centre));
        return out;
    }
    if (!(radius > 0)) return out;
    btSphereShape sphere(radius);
    // Overlaps returns an entry per contact point, so one collider can appear several times and is
    // added to the result only once.
    for (auto& p : impl_->Overlaps(sphere, ToBt(centre, Quat{}), [&](Collider&c, const Record&) {
             return QueryAccepts(c, layerMask, triggers);
         }))
        if (std::find(out.begin(), out.end(), p.collider) == out.end()) out.push_back(p.collider);
    std::sort(out.begin(), out.end(),
              [](Collider* a, Collider* b) { return a->creationSerial() < b->creationSerial(); });
    return out;
}

// Does the full work of OverlapSphere, and refused or non-positive input counts as touching
// nothing.
bool PhysicsWorld::CheckSphere(const Vec3& centre, float radius, uint32_t layerMask, QueryTriggers triggers) {
    return !OverlapSphere(centre, radius, layerMask, triggers).empty();
}

namespace physics {

namespace {

// The broadphase hands over objects by their fattened boxes; a sweep or overlap whose own bounds
// miss an object's tight bounds cannot touch it. The slack stays above Bullet's sweep tolerance
// (a cast reports a hit within a millimetre), so nothing the narrowphase would report is dropped.
// This skips the ground a character rests on a skin width above, and the walls it slides past.
constexpr float kBoundsSlack = 0.01f;

struct QueryBounds {
    // While false, the bounds are unknown and MayTouch lets everything through, so the query is
    // slower but misses nothing.
    bool valid = false;
    btVector3 min, max;
};

QueryBounds SweptBounds(const btConvexShape& shape, const btTransform& from, const btTransform& to) {
    QueryBounds b;
    // A turning sweep sweeps more than its end boxes; leave those to the broadphase alone.
    if (!(from.getBasis() == to.getBasis())) return b;
    btVector3 min1, max1;
    shape.getAabb(from, b.min, b.max);
    shape.getAabb(to, min1, max1);
    // For a pure translation the union of both end boxes encloses the whole path. A sphere of
    // radius 0.5 moving from x = 0 to x = 4 covers -0.5 to 4.5, and -0.51 to 4.51 with the slack.
    b.min.setMin(min1);
    b.max.setMax(max1);
    b.min -= btVector3(kBoundsSlack, kBoundsSlack, kBoundsSlack);
    b.max += btVector3(kBoundsSlack, kBoundsSlack, kBoundsSlack);
    b.valid = true;
    return b;
}

bool MayTouch(const QueryBounds& b, const btCollisionObject& o) {
    if (!b.valid) return true;
    btVector3 min, max;
    o.getCollisionShape()->getAabb(o.getWorldTransform(), min, max);
    return TestAabbAgainstAabb2(b.min, b.max, min, max);
}

// Broadphase-stage filter: an object none of whose colliders the query accepts is skipped before
// the narrowphase. The mover's own proxy sits exactly where its sweeps start, and sweeping a shape
// through a copy of itself sends Bullet into its deepest penetration solve every time.
bool AnyAccepted(const btBroadphaseProxy* proxy, const QueryBounds& bounds,
                 const std::function<bool(Collider&, const Record&)>& accept) {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    Record* r = WorldImpl::RecordOf(o);
    if (!r || !MayTouch(bounds, *o)) return false;
    for (Collider* c : r->colliders) {
        // Entries in the collider list may be null and are passed over. One accepted collider is
        // enough to keep the object; the collectors apply accept again to the collider actually
        // touched.
        if (c && accept(*c, *r)) return true;
        if (r->kind != RecordKind::Body) break; // the others are reported as their first collider
    }
    return false;
}

// Keeps only the nearest accepted hit of a sweep. accept is held by reference, so the collector
// must not outlive the call that made it.
struct SweepCollector : btCollisionWorld::ConvexResultCallback {
    SweepCollector(const WorldImpl& w, const QueryBounds& b,
                   const std::function<bool(Collider&, const Record&)>& a)
        : world(w), bounds(b), accept(a) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return AnyAccepted(proxy, bounds, accept);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& res, bool normalInWorld) override {
        int child = res.m_localShapeInfo ? res.m_localShapeInfo->m_triangleIndex : 0;
        Record* r = WorldImpl::RecordOf(res.m_hitCollisionObject);
        Collider* c = world.ColliderOf(res.m_hitCollisionObject, child);
        if (!r || !c || !accept(*c, *r)) return m_closestHitFraction;
        if (res.m_hitFraction <= 0.0f) return m_closestHitFraction; // overlapping where it starts
        // The fraction starts at 1, so a first hit at exactly 1 would fail the strict comparison.
        // The test for a missing collider lets it in.
        if (res.m_hitFraction < m_closestHitFraction || !collider) {
            m_closestHitFraction = res.m_hitFraction;
            collider = c;
            // Despite its name, Bullet gives this point in world space for convex sweeps, so it
            // needs no transform.
            point = FromBt(res.m_hitPointLocal);
            btVector3 n = normalInWorld ? res.m_hitNormalLocal
                                        : res.m_hitCollisionObject->getWorldTransform().getBasis() *
                                              res.m_hitNormalLocal;
            normal = FromBt(n).Normalized();
        }
        return m_closestHitFraction;
    }
    const WorldImpl& world;
    QueryBounds bounds;
    const std::function<bool(Collider&, const Record&)>& accept;
    Collider* collider = nullptr;
    Vec3 point, normal;
};

struct OverlapCollector : btCollisionWorld::ContactResultCallback {
    OverlapCollector(const WorldImpl& w, const btCollisionObject& q, const QueryBounds& b,
                     const std::function<bool(Collider&, const Record&)>& a)
        : world(w), query(q), bounds(b), accept(a) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return AnyAccepted(proxy, bounds, accept);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // Bullet may pass the pair in either order, so the query is recognised by its address, and
        // the other object's child index is taken from the matching side.
        bool queryIs0 = w0->getCollisionObject() == &query;
        const btCollisionObject* other = queryIs0 ? w1->getCollisionObject() : w0->getCollisionObject();
        int index = queryIs0 ? index1 : index0;
        Record* r = WorldImpl::RecordOf(other);
        Collider* c = world.ColliderOf(other, index);
        // Bullet also reports points that are close but still apart, with a positive distance.
        // Zero counts as touching.
        if (!r || !c || cp.getDistance() > 0 || !accept(*c, *r)) return 0;
        // Normal on B points from B toward A: push the query along it when it is A.
        Vec3 n = FromBt(cp.m_normalWorldOnB);
        // The distance is negative inside an overlap, so it is turned into a positive depth: -0.02
        // becomes 0.02. The normal is flipped when the query is the second object, so it points
        // out of the other collider.
        found.push_back({c, queryIs0 ? n : -n, -cp.getDistance()});
        return 0;
    }
    const WorldImpl& world;
    const btCollisionObject& query;
    QueryBounds bounds;
    const std::function<bool(Collider&, const Record&)>& accept;
    std::vector<WorldImpl::Penetration> found;
};

} // namespace

// Collects the objects near a region once, so that a series of SweepConvex and Overlaps calls can
// skip the broadphase. The bounds are stored as they are now and accept is applied now, so gather
// again once objects have moved, and do not reuse the result for a query that accepts more.
void WorldImpl::Gather(Neighbourhood& n, const btVector3& min, const btVector3& max,
                       const std::function<bool(Collider&, const Record&)>& accept) {
    Sync();
    n.min = min;
    n.max = max;
    n.near.clear();
    struct Collect : btBroadphaseAabbCallback {
        Neighbourhood& n;
        const QueryBounds bounds;
        const std::function<bool(Collider&, const Record&)>& accept;
        Collect(Neighbourhood& n, const QueryBounds& b,
                const std::function<bool(Collider&, const Record&)>& a)
            : n(n), bounds(b), accept(a) {}
        bool process(const btBroadphaseProxy* proxy) override {
            if (!AnyAccepted(proxy, bounds, accept)) return true;
            auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
            Neighbourhood::Near near{o, {}, {}};
            o->getCollisionShape()->getAabb(o->getWorldTransform(), near.min, near.max);
            n.near.push_back(near);
            return true;
        }
    };
    // No slack is added here, but the later queries ask Covers about bounds already widened by
    // kBoundsSlack, so the region passed in needs room for that.
    QueryBounds bounds{true, min, max};
    Collect collect(n, bounds, accept);
    broadphase->aabbTest(min, max, collect);
}

namespace {

// The neighbourhood's objects whose tight bounds meet the query's.
template <class Fn> void ForNear(const Neighbourhood& n, const QueryBounds& b, Fn&& fn) {
    for (const Neighbourhood::Near& near : n.near)
        if (TestAabbAgainstAabb2(b.min, b.max, near.min, near.max)) fn(*near.object);
}

} // namespace

bool WorldImpl::SweepConvex(const btConvexShape& shape, const btTransform& from, const btTransform& to,
                            const std::function<bool(Collider&, const Record&)>& accept, RaycastHit& hit,
                            float& fraction, const Neighbourhood* near) {
    Sync();
    QueryBounds bounds = SweptBounds(shape, from, to);
    SweepCollector cb(*this, bounds, accept);
    // The neighbourhood is used only if it covers the entire sweep. A turning sweep has no valid
    // bounds and goes to the full world test, as does one that leaves the region.
    if (near && bounds.valid && near->Covers(bounds.min, bounds.max)) {
        ForNear(*near, bounds, [&](btCollisionObject& o) {
            // This call does not go through needsCollision. Gather has already filtered the
            // objects, and addSingleResult checks the collider once more.
            btCollisionWorld::objectQuerySingle(&shape, from, to, &o, o.getCollisionShape(),
                                                o.getWorldTransform(), cb, 0.0f);
        });
    } else {
        world->convexSweepTest(&shape, from, to, cb, 0.0f);
    }
    // On a miss, hit and fraction are left as the caller set them.
    if (!cb.collider) return false;
    fraction = cb.m_closestHitFraction;
    float len = (to.getOrigin() - from.getOrigin()).length();
    FillHit(hit, *cb.collider, cb.point, cb.normal, len * fraction);
    return true;
}

std::vector<WorldImpl::Penetration>
WorldImpl::Overlaps(btCollisionShape& shape, const btTransform& pose,
                    const std::function<bool(Collider&, const Record&)>& accept, const Neighbourhood* near) {
    Sync();
    // A temporary object that is never added to the world. It borrows the caller's shape, which
    // has to live until the test is done.
    btCollisionObject query;
    query.setCollisionShape(&shape);
    query.setWorldTransform(pose);
    QueryBounds bounds;
    shape.getAabb(pose, bounds.min, bounds.max);
    bounds.min -= btVector3(kBoundsSlack, kBoundsSlack, kBoundsSlack);
    bounds.max += btVector3(kBoundsSlack, kBoundsSlack, kBoundsSlack);
    bounds.valid = true;
    OverlapCollector cb(*this, query, bounds, accept);
    if (near && near->Covers(bounds.min, bounds.max))
        ForNear(*near, bounds, [&](btCollisionObject& o) { world->contactPairTest(&query, &o, cb); });
    else
        world->contactTest(&query, cb);
    // found is a member of a local object, so without the explicit move it would be copied.
    return std::move(cb.found);
}

} // namespace physics

} // namespace nagar
