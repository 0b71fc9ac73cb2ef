// The world over Bullet. One record per Bullet object: a body's compound, a static collider,
// a trigger volume or a mover's proxy. Components only mark what changed; Sync() rebuilds the
// records that need it before any query or step, so changes take effect at once.
//
// A step: sync poses in (kinematic and teleported bodies, moved static colliders, triggers that
// ride on bodies), apply accumulated forces, impulses and our drag, stepSimulation exactly once,
// write dynamic poses out parents first, then diff the manifold pairs against the last step's
// and dispatch enter/stay/exit in key order. Pairs whose sides all sleep are set aside as
// resting: their manifolds are not read and nothing is sent, so a settled pile costs next to
// nothing a step; a side that wakes or leaves the world brings its pairs back.

#include "internal/World.h"

#include "CharacterMover.h"
#include "Joints.h"
#include "engine/base/Log.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace nagar::physics {

namespace {

// Bullet asks this filter when the bounds of two objects start to overlap and keeps the answer as
// long as the pair lives. A change to what PairAllowed() reads therefore shows only after the
// object is taken out of the world and added again.
struct LayerFilter : btOverlapFilterCallback {
    explicit LayerFilter(WorldImpl& w) : world(&w) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        Record* a = WorldImpl::RecordOf(static_cast<btCollisionObject*>(p0->m_clientObject));
        Record* b = WorldImpl::RecordOf(static_cast<btCollisionObject*>(p1->m_clientObject));
        // With this callback set, Bullet's pair cache no longer tests group against mask itself,
        // so an object without a record pairs with everything it overlaps.
        if (!a || !b) return true;
        return world->PairAllowed(*a, *b);
    }
    WorldImpl* world;
};

// Average, as designers expect from two surfaces, rather than Bullet's product.
btScalar CombineFriction(const btCollisionObject* a, const btCollisionObject* b) {
    // Surfaces of 0.6 and 0.2 give 0.4, where the product would give 0.12.
    return (a->getFriction() + b->getFriction()) * 0.5f;
}
// Colliders start with a bounciness of 0, so a product would cancel the bounce of a ball on a
// default floor. The average of 0.8 and 0 still gives 0.4.
btScalar CombineRestitution(const btCollisionObject* a, const btCollisionObject* b) {
    return (a->getRestitution() + b->getRestitution()) * 0.5f;
}

// A body's compound drops a child's contacts the moment the child's bounds stop overlapping
// the other shape's bounds. A body at rest sits with its bounds just touching the surface, so
// float noise broke its contact now and then: each time it sank a little, was pushed back out
// and never stayed still long enough to sleep. Children of compounds get bounds a little larger
// than the shape; contacts still come only from the shapes themselves.
constexpr btScalar kChildBoundsPad = 0.005f;

// A base that is not a template lets RebuildBody() find the pad with one dynamic_cast, whatever
// the shape type. It starts at zero because the bounds are first measured without it.
struct PaddedBounds {
    btScalar boundsPad = 0;
};

template <class Shape> struct Padded final : Shape, PaddedBounds {
    using Shape::Shape;
    // A box with a half extent of 0.5 reports 0.505 on each side. Only the bounds grow; the narrow
    // phase still works on the shape's own size.
    void getAabb(const btTransform& t, btVector3& mn, btVector3& mx) const override {
        Shape::getAabb(t, mn, mx);
        btVector3 pad(boundsPad, boundsPad, boundsPad);
        mn -= pad;
        mx += pad;
    }
};

// Adds no tolerance of its own. That works for bodies because WriteOut() stores the pose it reads
// back from the transform, so an untouched transform compares equal at the next step.
bool SamePose(const Vec3& p, const Quat& q, const Vec3& p2, const Quat& q2) { return p == p2 && q == q2; }

constexpr float kDefaultSleepThreshold = 0.1f;
// Bullet lets a body sleep when its speed is strictly below the threshold, so zero, and any
// negative value clamped to it, means it never falls asleep by itself. Infinity and NaN fall back
// to the default.
float SleepThreshold(float v) { return std::isfinite(v) ? std::max(0.0f, v) : kDefaultSleepThreshold; }

// A root has depth 0 and its child depth 1. The number only serves to sort bodies so that parents
// are written before their children.
int DepthOf(const SceneObject& o) {
    int d = 0;
    for (const Transform* t = o.transform().parent(); t; t = t->parent()) ++d;
    return d;
}

// Weighs a collider when RebuildBody() averages the centre of mass; the body's mass does not
// depend on it. The small floor keeps the sum above zero, since it is used as a divisor.
float Volume(const ColliderShapeDesc& d, const Vec3& s) {
    Vec3 a{std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    switch (d.shape) {
    case ColliderShape::Box:
        return std::max(1e-6f, d.size.x * a.x * d.size.y * a.y * d.size.z * a.z);
    case ColliderShape::Sphere: {
        float r = d.radius * std::max({a.x, a.y, a.z});
        return std::max(1e-6f, 4.18879f * r * r * r);
    }
    case ColliderShape::Capsule: {
        float r = d.radius * std::max({a.x, a.y, a.z});
        // Cylinder between the cap centres plus one full sphere: height 2 and radius 0.5 at scale
        // 1 give 0.785 + 0.524, about 1.309.
        return std::max(1e-6f, 3.14159f * r * r * (d.height * a[d.direction] - 2 * r) + 4.18879f * r * r * r);
    }
    case ColliderShape::Mesh:
        // The volume of a mesh is not computed. Next to other parts it weighs as much as a box of
        // one cubic metre, whatever its size.
        return 1.0f;
    }
    return 1.0f;
}

} // namespace

// Callbacks may add or destroy components, which would upset a loop over the live list. The
// references are collected first, and one whose component has gone by its turn is skipped.
// Components added meanwhile are not called in this round.
void SnapshotCall(SceneObject& o, const std::function<void(Component&)>& fn) {
    std::vector<Ref<Component>> list;
    for (const auto& c : o.components()) list.emplace_back(c.get());
    for (auto& r : list)
        if (Component* c = r.Get()) fn(*c);
}

bool QueryAccepts(const Collider& c, uint32_t mask, QueryTriggers triggers) {
    if (c.isTrigger() && triggers == QueryTriggers::Ignore) return false;
    // Layer 2 against kDefaultRaycastLayers reads bit 2, which is cleared there, so the collider
    // is left out.
    return (mask >> c.gameObject().layer()) & 1u;
}

void FillHit(RaycastHit& hit, Collider& c, const Vec3& point, const Vec3& normal, float distance) {
    hit.point = point;
    hit.normal = normal;
    hit.distance = distance;
    hit.collider = &c;
    hit.body = c.attachedRigidbody();
    hit.object = &c.gameObject();
    // With no body the root is the collider's own object, so callers can use rootObject without a
    // null check.
    hit.rootObject = hit.body ? &hit.body->gameObject() : &c.gameObject();
}

WorldImpl::WorldImpl(PhysicsWorld& w, Scene& s) : front(w), scene(s) {
    config = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                      config.get());
    world->setGravity(btVector3(0, -9.81f, 0));
    // Static colliders we move get their bounds refreshed one by one.
    world->setForceUpdateAllAabbs(false);
    // The pair cache keeps only a raw pointer to the filter, so the world must own it for as long
    // as the cache is in use.
    filter = std::make_unique<LayerFilter>(*this);
    world->getPairCache()->setOverlapFilterCallback(filter.get());
    // These two callbacks are globals in Bullet, so they hold for every dynamics world in the
    // process, not just this one.
    gCalculateCombinedFrictionCallback = &CombineFriction;
    gCalculateCombinedRestitutionCallback = &CombineRestitution;
    // Taken now so that the first SyncIn() does not see a new version and add every object again
    // for nothing.
    layerVersion = scene.runtime().layers().version();
    // The last argument makes this a pre-tick callback: the wheels act before the step is solved,
    // so what they apply counts in the same step. The argument before it is what
    // getWorldUserInfo() returns inside the callback.
    world->setInternalTickCallback(
        [](btDynamicsWorld* dw, btScalar dt) {
            auto* self = static_cast<WorldImpl*>(dw->getWorldUserInfo());
            if (self->wheelAction && !self->wheels.empty()) self->wheelAction->updateAction(dw, dt);
        },
        this, true);
}

WorldImpl::~WorldImpl() {
    // Joints and actions first, then the objects, then the world.
    for (Joint* j : std::vector<Joint*>(joints)) j->Drop(*this);
    // Must run while the colliders and resting pairs still exist, because removal looks up the
    // pairs by the colliders' serials.
    for (auto& r : records) RemoveFromWorld(*r);
    // Components can outlive the world. With the back pointer cleared, a later RemoveCollider() or
    // RemoveBody() finds no slot and returns.
    for (auto& s : colliderSlots) s->collider->slot.ptr = nullptr;
    for (auto& s : bodySlots) s->body->slot.ptr = nullptr;
    records.clear();
    world.reset();
}

// ---- registration ----

void WorldImpl::AddCollider(Collider& c) {
    // A filled slot means the collider is already registered, so a second call changes nothing.
    if (c.slot.ptr) return;
    auto slot = std::make_unique<ColliderSlot>();
    slot->collider = &c;
    c.slot.ptr = slot.get();
    colliderSlots.push_back(std::move(slot));
    // Nothing is built here. The next Sync() chooses the record, so a group of colliders added
    // together costs one rebuild of their body.
    topologyDirty = true;
}

void WorldImpl::RemoveCollider(Collider& c) {
    ColliderSlot* slot = c.slot.ptr;
    if (!slot) return;
    if (Record* r = slot->record) {
        // Brings the collider's resting pairs back among the checked ones, so they can end with an
        // exit. A part taken out of a compound needs this here, as the body's record itself stays.
        WakePairs(c.creationSerial());
        if (r->kind == RecordKind::Body) {
            auto& list = r->colliders;
            list.erase(std::remove(list.begin(), list.end(), &c), list.end());
            // The compound still holds the removed child until the rebuild, and its children must
            // match the collider list index for index.
            r->shapeDirty = true;
            topologyDirty = true;
        } else {
            DeleteRecord(r);
        }
    }
    // Only a collider being destroyed sends its exits at once. One that is merely disabled can
    // still be named later, so its pairs end in the next dispatch.
    if (!c.IsAlive()) DispatchGone(c);
    c.slot.ptr = nullptr;
    // The slot is searched for only now, since the exit callbacks above may have added or removed
    // other colliders and moved the vector's elements.
    auto it =
        std::find_if(colliderSlots.begin(), colliderSlots.end(), [&](auto& s) { return s.get() == slot; });
    if (it != colliderSlots.end()) colliderSlots.erase(it);
}

void WorldImpl::ColliderChanged(Collider& c) {
    if (!c.slot.ptr) return;
    c.slot.ptr->dirty = true;
    topologyDirty = true;
}

// A body that comes or goes changes which body is nearest for the colliders below it, so each
// registered one found is assigned again. Those with a closer body of their own just end up in the
// same record.
void WorldImpl::MarkSubtreeDirty(SceneObject& root) {
    for (Collider* c : root.GetComponentsInChildren<Collider>(false))
        if (c->slot.ptr) c->slot.ptr->dirty = true;
    topologyDirty = true;
}

void WorldImpl::AddBody(RigidBody& b) {
    if (b.slot.ptr) return;
    auto slot = std::make_unique<BodySlot>();
    slot->body = &b;
    b.slot.ptr = slot.get();
    // The Bullet body exists at once but has no shape, and AddToWorld() refuses a record without
    // one. It enters the world at the end of RebuildBody().
    Record* r = NewRecord(RecordKind::Body);
    r->body = &b;
    r->owner = &b.gameObject();
    // The inertia here is a placeholder; RebuildBody() works out the real one and ApplyBodyFlags()
    // sets it.
    btRigidBody::btRigidBodyConstructionInfo info(b.mass(), nullptr, nullptr, btVector3(1, 1, 1));
    auto rb = std::make_unique<btRigidBody>(info);
    rb->setUserPointer(r);
    rb->setLinearVelocity(ToBt(b.storedVelocity_));
    rb->setAngularVelocity(ToBt(b.storedAngularVelocity_));
    r->object = std::move(rb);
    slot->record = r;
    bodySlots.push_back(std::move(slot));
    depthOrderDirty = true;
    MarkSubtreeDirty(b.gameObject());
}

void WorldImpl::RemoveBody(RigidBody& b) {
    BodySlot* slot = b.slot.ptr;
    if (!slot) return;
    if (Record* r = slot->record) {
        auto* rb = btRigidBody::upcast(r->object.get());
        // Keeps the velocity so that AddBody() can give it back: a body disabled at 5 m/s goes on
        // at 5 m/s when enabled. A kinematic body keeps the stored value it already has.
        if (rb && !b.isKinematic()) {
            b.storedVelocity_ = FromBt(rb->getLinearVelocity());
            b.storedAngularVelocity_ = FromBt(rb->getAngularVelocity());
        }
        for (Collider* c : r->colliders)
            if (c->slot.ptr) {
                // Cut loose before the record is freed. At the next flush the collider joins a
                // body further up, or becomes static if there is none.
                c->slot.ptr->record = nullptr;
                c->slot.ptr->dirty = true;
            }
        // Triggers riding on this body look for a new owner.
        for (auto& rec : records)
            if (rec->kind == RecordKind::Trigger && rec->body == &b && rec->colliders[0]->slot.ptr)
                rec->colliders[0]->slot.ptr->dirty = true;
        r->colliders.clear();
        DeleteRecord(r);
    }
    b.slot.ptr = nullptr;
    auto it = std::find_if(bodySlots.begin(), bodySlots.end(), [&](auto& s) { return s.get() == slot; });
    if (it != bodySlots.end()) bodySlots.erase(it);
    depthOrderDirty = true;
    MarkSubtreeDirty(b.gameObject());
}

void WorldImpl::BodySettingsChanged(RigidBody& b) {
    if (!b.slot.ptr || !b.slot.ptr->record) return;
    Record& r = *b.slot.ptr->record;
    if (r.shapeDirty) return; // the rebuild applies everything
    bool wasInWorld = r.inWorld;
    // Bullet sorts objects by their static and kinematic flags when they are added, and the pair
    // filter is asked only when pairs form. Flags changed in place would leave old pairs and lists
    // behind, so the body leaves the world and comes back.
    RemoveFromWorld(r);
    ApplyBodyFlags(r);
    if (wasInWorld) AddToWorld(r);
}

Record* WorldImpl::NewRecord(RecordKind kind) {
    auto r = std::make_unique<Record>();
    r->kind = kind;
    // Serials only grow, which gives records an order that does not depend on their addresses;
    // SyncIn() sorts by it.
    r->serial = nextRecordSerial++;
    Record* raw = r.get();
    records.push_back(std::move(r));
    return raw;
}

void WorldImpl::DeleteRecord(Record* r) {
    // Constraints never outlive the bodies they hold.
    for (Joint* j : joints)
        if (j->Uses(r->object.get())) j->Drop(*this);
    RemoveFromWorld(*r);
    // Must come before the record is freed, otherwise the follower lists would keep a pointer to
    // it and the next move of the transform would follow that pointer.
    Unfollow(*r);
    for (Collider* c : r->colliders)
        if (c->slot.ptr && c->slot.ptr->record == r) c->slot.ptr->record = nullptr;
    auto it = std::find_if(records.begin(), records.end(), [&](auto& p) { return p.get() == r; });
    if (it != records.end()) records.erase(it);
    // The record is already freed here; only the pointer's value is compared, it is not read
    // through.
    bodiesByDepth.erase(std::remove(bodiesByDepth.begin(), bodiesByDepth.end(), r), bodiesByDepth.end());
}

void WorldImpl::Follow(Record& r) {
    // Bodies are left out because SyncIn() reads the pose of each one every step anyway.
    if (r.kind == RecordKind::Body || !r.owner) return;
    Transform& t = r.owner->transform();
    // An object can carry several colliders, hence a list of records for one transform.
    followers[&t].push_back(&r);
    t.SetMoveWatcher(this);
}

void WorldImpl::Unfollow(Record& r) {
    if (r.kind == RecordKind::Body || !r.owner) return;
    Transform* t = &r.owner->transform();
    auto it = followers.find(t);
    if (it == followers.end()) return;
    std::erase(it->second, &r);
    // The watcher belongs to the transform, not to one record, so it stays until the last record
    // that follows it has gone.
    if (!it->second.empty()) return;
    followers.erase(it);
    t->SetMoveWatcher(nullptr);
    // The transform may be about to be destroyed, and a move already noted would leave SyncIn()
    // with a pointer to it.
    std::erase(movedFollowed, t);
}

void WorldImpl::AddToWorld(Record& r) {
    if (r.inWorld || !r.object || !r.shape) return;
    // The layer is copied because it is the one the pairs were filtered with: PairAllowed() reads
    // the copy, and SyncIn() compares it with the owner's layer to notice a change.
    r.layer = r.owner ? r.owner->layer() : 0;
    // Layer 3 becomes group 8.
    int group = int(1u << r.layer);
    int mask = int(scene.runtime().layers().CollisionMask(r.layer));
    if (auto* rb = btRigidBody::upcast(r.object.get()))
        world->addRigidBody(rb, group, mask);
    else
        world->addCollisionObject(r.object.get(), group, mask);
    r.inWorld = true;
}

void WorldImpl::RemoveFromWorld(Record& r) {
    if (!r.inWorld) return;
    // Comes before the removal, which destroys the manifolds. Left among the resting pairs, these
    // would no longer be checked and their exit would not be sent.
    WakeRecordPairs(r);
    if (auto* rb = btRigidBody::upcast(r.object.get()))
        world->removeRigidBody(rb);
    else
        world->removeCollisionObject(r.object.get());
    r.inWorld = false;
}

// ---- building ----

void WorldImpl::Sync() {
    if (topologyDirty) FlushTopology();
}

void WorldImpl::FlushTopology() {
    // Cleared first, so a change marked while the flush runs is kept for the next one.
    topologyDirty = false;
    // Creation order keeps compounds and records deterministic.
    std::vector<ColliderSlot*> dirty;
    for (auto& s : colliderSlots)
        if (s->dirty) dirty.push_back(s.get());
    std::sort(dirty.begin(), dirty.end(), [](ColliderSlot* a, ColliderSlot* b) {
        return a->collider->creationSerial() < b->collider->creationSerial();
    });
    for (ColliderSlot* s : dirty) AssignCollider(*s);
    // Runs after all colliders have been assigned, so a body that gained five colliders is rebuilt
    // once, not five times.
    for (size_t i = 0; i < records.size(); ++i) {
        Record& r = *records[i];
        if (!r.shapeDirty) continue;
        if (r.kind == RecordKind::Body)
            RebuildBody(r);
        else
            RebuildSingle(r);
    }
    if (depthOrderDirty) {
        bodiesByDepth.clear();
        for (auto& r : records)
            if (r->kind == RecordKind::Body) {
                r->depth = DepthOf(*r->owner);
                bodiesByDepth.push_back(r.get());
            }
        // Parents sort before children, and the creation serial settles equal depths. WriteOut()
        // depends on this order, since moving a parent's transform carries its children along.
        std::stable_sort(bodiesByDepth.begin(), bodiesByDepth.end(), [](Record* a, Record* b) {
            if (a->depth != b->depth) return a->depth < b->depth;
            return a->body->creationSerial() < b->body->creationSerial();
        });
        depthOrderDirty = false;
    }
}

void WorldImpl::AssignCollider(ColliderSlot& slot) {
    slot.dirty = false;
    Collider& c = *slot.collider;
    RecordKind kind;
    RigidBody* body = nullptr;
    // A mover always gets a record of its own, even with a body above it, because Move() places it
    // and not the solver.
    if (dynamic_cast<CharacterMover*>(&c)) {
        kind = RecordKind::Mover;
    } else {
        for (Transform* t = &c.transform(); t; t = t->parent()) {
            RigidBody* b = t->gameObject().GetComponent<RigidBody>();
            // The search starts at the collider's own object and passes over bodies without a
            // slot, so a disabled body hands its colliders to the next one up.
            if (b && b->slot.ptr) {
                body = b;
                break;
            }
        }
        // Being a trigger wins over having a body: the collider stays out of the compound and gets
        // its own object, while the record still notes the body it rides on.
        kind = c.isTrigger() ? RecordKind::Trigger : (body ? RecordKind::Body : RecordKind::Static);
    }
    Record* cur = slot.record;
    // With the same kind and body the record is kept and only its shape is rebuilt, so joints on
    // that body and its velocity survive.
    if (cur && cur->kind == kind && cur->body == body) {
        cur->shapeDirty = true;
        return;
    }
    if (cur) {
        if (cur->kind == RecordKind::Body) {
            auto& list = cur->colliders;
            list.erase(std::remove(list.begin(), list.end(), &c), list.end());
            cur->shapeDirty = true;
        } else {
            DeleteRecord(cur);
        }
        slot.record = nullptr;
    }
    if (kind == RecordKind::Body) {
        Record* r = body->slot.ptr->record;
        auto& list = r->colliders;
        // The list stays sorted by serial, and RebuildBody() adds the compound's children in this
        // same order. ColliderOf() relies on it to turn Bullet's child index into a collider.
        auto at = std::upper_bound(list.begin(), list.end(), &c, [](Collider* a, Collider* b) {
            return a->creationSerial() < b->creationSerial();
        });
        list.insert(at, &c);
        r->shapeDirty = true;
        slot.record = r;
    } else {
        Record* r = NewRecord(kind);
        r->colliders = {&c};
        r->body = body;
        r->owner = &c.gameObject();
        slot.record = r;
        Follow(*r);
    }
}

std::unique_ptr<btCollisionShape> WorldImpl::MakeShape(const Collider& c, const ColliderShapeDesc& d,
                                                       const Vec3& scale, bool moving, Record& r,
                                                       btTransform& offset) {
    // Sizes use the absolute scale, the centre the signed one. At scale -2 on X, a centre at x = 1
    // moves to -2, while a size of 1 becomes a half extent of 1.
    Vec3 a{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
    offset = btTransform(btQuaternion::getIdentity(), ToBt(Vec3::Scale(d.center, scale)));
    constexpr float kMin = 1e-3f; // degenerate sizes still make a valid shape
    switch (d.shape) {
    case ColliderShape::Box: {
        Vec3 h = Vec3::Scale(d.size, a) * 0.5f;
        return std::make_unique<Padded<btBoxShape>>(
            btVector3(std::max(h.x, kMin), std::max(h.y, kMin), std::max(h.z, kMin)));
    }
    case ColliderShape::Sphere:
        return std::make_unique<Padded<btSphereShape>>(std::max(kMin, d.radius * std::max({a.x, a.y, a.z})));
    case ColliderShape::Capsule: {
        int axis = std::clamp(d.direction, 0, 2);
        float side = axis == 0 ? std::max(a.y, a.z) : axis == 1 ? std::max(a.x, a.z) : std::max(a.x, a.y);
        float radius = std::max(kMin, d.radius * side);
        // Bullet's capsule height is the distance between the cap centres. A total height of 2
        // with radius 0.5 gives 1; a height of 0.8 would give -0.2 and is held at 0, which leaves
        // a sphere.
        float cyl = std::max(0.0f, d.height * a[axis] - 2.0f * radius);
        if (axis == 0) return std::make_unique<Padded<btCapsuleShapeX>>(radius, cyl);
        if (axis == 2) return std::make_unique<Padded<btCapsuleShapeZ>>(radius, cyl);
        return std::make_unique<Padded<btCapsuleShape>>(radius, cyl);
    }
    case ColliderShape::Mesh: {
        const PhysicsMesh* m = d.mesh.get();
        if (!m || m->indices.size() < 3) {
            LogWarning(std::string("physics: ") + "mesh collider on '" + c.gameObject().name() +
                       "' has no triangles; it collides with nothing");
            return std::make_unique<btEmptyShape>();
        }
        // Bullet's triangle tree shape is meant for objects that do not move, so anything moving
        // gets the hull even when convex is off.
        if (d.convex || moving) {
            auto hull = std::make_unique<Padded<btConvexHullShape>>();
            // Passing false puts off the bounds, which would otherwise be worked out again for
            // each point; recalcLocalAabb() does it once after the loop.
            for (const Vec3& v : m->vertices) hull->addPoint(ToBt(Vec3::Scale(v, scale)), false);
            hull->recalcLocalAabb();
            // The margin is added around the hull. This is less than Bullet's default of 0.04, so
            // the gap to the visible surface stays small.
            hull->setMargin(0.01f);
            return hull;
        }
        auto tris = std::make_unique<btTriangleMesh>();
        size_t bad = 0;
        // Left-over indices that do not fill a triangle are ignored: 7 indices give two triangles.
        for (size_t i = 0; i + 2 < m->indices.size(); i += 3) {
            uint32_t i0 = m->indices[i], i1 = m->indices[i + 1], i2 = m->indices[i + 2];
            if (i0 >= m->vertices.size() || i1 >= m->vertices.size() || i2 >= m->vertices.size()) {
                ++bad;
                continue;
            }
            tris->addTriangle(ToBt(Vec3::Scale(m->vertices[i0], scale)),
                              ToBt(Vec3::Scale(m->vertices[i1], scale)),
                              ToBt(Vec3::Scale(m->vertices[i2], scale)), false);
        }
        if (bad)
            LogWarning(std::string("physics: ") + "mesh collider on '" + c.gameObject().name() +
                       "': " + std::to_string(bad) + " triangles index past the vertices and were left out");
        // All triangles may have been left out above, and a tree cannot be built over none.
        if (tris->getNumTriangles() == 0) return std::make_unique<btEmptyShape>();
        auto shape = std::make_unique<btBvhTriangleMeshShape>(tris.get(), true);
        // The shape keeps only a pointer to the triangle data, so the record has to hold it.
        // Moving the unique_ptr does not change the address the shape already has.
        r.meshes.push_back(std::move(tris));
        return shape;
    }
    }
    return std::make_unique<btEmptyShape>();
}

void WorldImpl::RebuildSingle(Record& r) {
    r.shapeDirty = false;
    RemoveFromWorld(r);
    Collider& c = *r.colliders[0];
    // Decides only how a mesh is built: movers and triggers that ride on a body get a hull, fixed
    // ones keep their triangles.
    bool moving = r.kind == RecordKind::Mover || (r.kind == RecordKind::Trigger && r.body);
    r.parts.clear();
    r.meshes.clear();
    Transform& t = c.transform();
    r.shape = MakeShape(c, c.Describe(), t.lossyScale(), moving, r, r.offset);
    // The Bullet object is made once and kept over later rebuilds; only its shape, flags and pose
    // are replaced.
    if (!r.object) {
        if (r.kind == RecordKind::Mover) {
            // A body of mass 0 rather than a plain collision object, because a mover needs a
            // velocity that others can read, as PointVelocity() does.
            btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, r.shape.get());
            r.object = std::make_unique<btRigidBody>(info);
        } else {
            r.object = std::make_unique<btCollisionObject>();
        }
        r.object->setUserPointer(&r);
    }
    r.object->setCollisionShape(r.shape.get());
    // The kind bits are cleared and set anew from the record, while Bullet's other flags are kept.
    int flags = r.object->getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                  btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (r.kind == RecordKind::Static) flags |= btCollisionObject::CF_STATIC_OBJECT;
    if (r.kind == RecordKind::Trigger)
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE |
                 (r.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT);
    if (r.kind == RecordKind::Mover) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    r.object->setCollisionFlags(flags);
    // Fixed objects count as asleep, so Bullet skips their pairs with sleeping bodies (those
    // contacts keep their last manifold, so nothing exits); moving ones never sleep.
    bool fixed = r.kind == RecordKind::Static || (r.kind == RecordKind::Trigger && !r.body);
    r.object->forceActivationState(fixed ? ISLAND_SLEEPING : DISABLE_DEACTIVATION);
    r.object->setFriction(c.friction());
    r.object->setRestitution(c.bounciness());
    r.placedPos = t.position();
    r.placedRot = t.rotation();
    btTransform pose = ToBt(r.placedPos, r.placedRot) * r.offset;
    r.object->setWorldTransform(pose);
    r.object->setInterpolationWorldTransform(pose);
    AddToWorld(r);
}

btTransform WorldImpl::BodyTransformFor(const Record& r, const Vec3& pos, const Quat& rot) const {
    // Bullet puts a body's origin at its centre of mass. With com (0, 1, 0), an unrotated object
    // at (5, 0, 0) has its Bullet body at (5, 1, 0).
    return ToBt(pos, rot) * btTransform(btQuaternion::getIdentity(), ToBt(r.com));
}

void WorldImpl::ObjectPose(const Record& r, Vec3& pos, Quat& rot) const {
    // The inverse of BodyTransformFor(): it steps back by the centre of mass in the body's own
    // frame, so (5, 1, 0) with com (0, 1, 0) gives (5, 0, 0) again.
    btTransform t = r.object->getWorldTransform() * btTransform(btQuaternion::getIdentity(), ToBt(-r.com));
    pos = FromBt(t.getOrigin());
    rot = FromBt(t.getRotation()).Normalized();
}

void WorldImpl::RebuildBody(Record& r) {
    r.shapeDirty = false;
    RemoveFromWorld(r);
    RigidBody& b = *r.body;
    Transform& owner = r.owner->transform();
    Vec3 pos = owner.position();
    Quat rot = owner.rotation();
    Quat inv = Quat::Inverse(rot);

    struct Part {
        std::unique_ptr<btCollisionShape> shape;
        btTransform local;
        float volume;
    };
    std::vector<Part> built;
    Vec3 weighted;
    float total = 0;
    for (Collider* c : r.colliders) {
        ColliderSlot& s = *c->slot.ptr;
        Transform& ct = c->transform();
        if (&c->gameObject() == r.owner) {
            // Set exactly rather than computed, so no rounding gets into the pose of colliders on
            // the body's own object.
            s.relPos = Vec3{};
            s.relRot = Quat{};
        } else {
            // Kept in the slot as well as used here: SyncIn() compares it with the current
            // relative pose to tell whether a child has moved against the body.
            s.relPos = inv * (ct.position() - pos);
            s.relRot = (inv * ct.rotation()).Normalized();
        }
        ColliderShapeDesc d = c->Describe();
        btTransform offset;
        Part p;
        p.shape = MakeShape(*c, d, ct.lossyScale(), true, r, offset);
        p.local = ToBt(s.relPos, s.relRot) * offset;
        p.volume = Volume(d, ct.lossyScale());
        weighted += FromBt(p.local.getOrigin()) * p.volume;
        total += p.volume;
        built.push_back(std::move(p));
    }
    // Average of the part centres weighted by volume: volumes 1 at x = 0 and 3 at x = 4 give x =
    // 3. A centre set by hand replaces it.
    r.com = b.customCenterOfMass_ ? b.centerOfMass_ : (total > 0 ? weighted / total : Vec3{});

    auto compound = std::make_unique<btCompoundShape>(true, int(built.size()));
    // The children are shifted the other way, so that the compound's origin falls on the centre of
    // mass.
    btTransform shift(btQuaternion::getIdentity(), ToBt(-r.com));
    r.parts.clear();
    for (Part& p : built) {
        compound->addChildShape(shift * p.local, p.shape.get());
        r.parts.push_back(std::move(p.shape));
    }
    // This is 0.4·m·r² with r² = 0.25, so 0.2 for a body of 2 kg.
    r.inertia = btVector3(1, 1, 1) * (0.4f * 0.25f * b.mass()); // a 0.5 m ball until there are shapes
    if (compound->getNumChildShapes() > 0) {
        btVector3 mn, mx;
        compound->getAabb(btTransform::getIdentity(), mn, mx);
        // Box inertia of the compound's bounds, about the centre of mass.
        btVector3 e = (mx - mn) * 0.5f;
        btVector3 c = (mx + mn) * 0.5f;
        // Adds the distance from the centre of mass to the middle of the bounds, which gives the
        // farthest reach on each axis. Bounds from -0.2 to 0.8 have a half size of 0.5 and a
        // middle at 0.3, so 0.8.
        e += btVector3(std::fabs(c.x()), std::fabs(c.y()), std::fabs(c.z()));
        float m = b.mass();
        // The m/12 of the box formula becomes m/3 because these are half extents. A 1 kg unit cube
        // gets (0.25 + 0.25) / 3, about 0.167 on each axis.
        r.inertia =
            btVector3(m / 3 * (e.y() * e.y() + e.z() * e.z()), m / 3 * (e.x() * e.x() + e.z() * e.z()),
                      m / 3 * (e.x() * e.x() + e.y() * e.y()));
    }
    // Padded after the inertia, which comes from the shapes' own bounds.
    for (int i = 0; i < compound->getNumChildShapes(); ++i)
        if (auto* padded = dynamic_cast<PaddedBounds*>(compound->getChildShape(i))) {
            padded->boundsPad = kChildBoundsPad;
            // The transform does not change; setting it again makes the compound read the child's
            // padded bounds into its tree. The false leaves the overall bounds to the single call
            // after the loop.
            compound->updateChildTransform(i, compound->getChildTransform(i), false);
        }
    compound->recalculateLocalAabb();
    auto* rb = static_cast<btRigidBody*>(r.object.get());
    rb->setCollisionShape(compound.get());
    // The old compound is freed by this assignment, so the body must already point to the new one.
    r.shape = std::move(compound);
    btTransform t = BodyTransformFor(r, pos, rot);
    rb->setWorldTransform(t);
    rb->setInterpolationWorldTransform(t);
    rb->setCenterOfMassTransform(t);
    Collider* first = r.colliders.empty() ? nullptr : r.colliders.front();
    // A Bullet body has one friction and one bounciness for the whole compound, so the collider
    // created first decides for all.
    rb->setFriction(first ? first->friction() : 0.6f);
    rb->setRestitution(first ? first->bounciness() : 0.0f);
    // Bullet's own damping stays off because ApplyForces() applies the drag; with both, bodies
    // would be slowed twice.
    rb->setDamping(0, 0);
    r.writtenPos = pos;
    r.writtenRot = rot;
    if (!r.hasPrev) {
        r.prevPos = r.curPos = pos;
        r.prevRot = r.curRot = rot;
    }
    ApplyBodyFlags(r);
    AddToWorld(r);
}

void WorldImpl::PlaceStill(btCollisionObject& object, const btTransform& pose) {
    object.setWorldTransform(pose);
    // Bullet takes the velocity of a kinematic body from the difference between these two
    // transforms. With both set to the same pose it finds none, so a placed mover does not hit
    // others with the speed of its jump.
    object.setInterpolationWorldTransform(pose);
    if (auto* rb = btRigidBody::upcast(&object)) {
        rb->setLinearVelocity(btVector3(0, 0, 0));
        rb->setAngularVelocity(btVector3(0, 0, 0));
        rb->setInterpolationLinearVelocity(btVector3(0, 0, 0));
        rb->setInterpolationAngularVelocity(btVector3(0, 0, 0));
    }
}

void WorldImpl::ApplyBodyFlags(Record& r) {
    RigidBody& b = *r.body;
    auto* rb = static_cast<btRigidBody*>(r.object.get());
    int flags = rb->getCollisionFlags();
    if (b.isKinematic()) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        if (b.pushesWhileKinematic())
            flags &= ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
        else
            flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        rb->setCollisionFlags(flags);
        rb->setMassProps(0, btVector3(0, 0, 0));
        rb->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        // Read from the old flags before the next line clears them.
        bool wasKinematic = flags & btCollisionObject::CF_KINEMATIC_OBJECT;
        rb->setCollisionFlags(flags & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE));
        // Bullet treats a mass of 0 as a body that cannot move, so the floor keeps a dynamic body
        // dynamic.
        rb->setMassProps(std::max(b.mass(), 1e-6f), r.inertia);
        rb->forceActivationState(r.neverSleep ? DISABLE_DEACTIVATION : ACTIVE_TAG);
        rb->setDeactivationTime(0);
        rb->setSleepingThresholds(SleepThreshold(b.sleepLinearThreshold),
                                  SleepThreshold(b.sleepAngularThreshold));
        if (wasKinematic) {
            // The velocity written while kinematic becomes the velocity now.
            rb->setLinearVelocity(ToBt(b.storedVelocity_));
            rb->setAngularVelocity(ToBt(b.storedAngularVelocity_));
        }
    }
    // The inertia in world axes is derived from the local one and the rotation, and setMassProps()
    // does not refresh it.
    rb->updateInertiaTensor();
    uint32_t k = b.constraints();
    // A factor of 0 cancels what the solver and impulses add on that axis, in world axes.
    rb->setLinearFactor(
        btVector3(k & kFreezePositionX ? 0 : 1, k & kFreezePositionY ? 0 : 1, k & kFreezePositionZ ? 0 : 1));
    rb->setAngularFactor(
        btVector3(k & kFreezeRotationX ? 0 : 1, k & kFreezeRotationY ? 0 : 1, k & kFreezeRotationZ ? 0 : 1));
    if (b.useGravity()) {
        // Must follow setMassProps(), because Bullet turns the acceleration into a force with the
        // current mass.
        rb->setFlags(rb->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        rb->setGravity(world->getGravity());
    } else {
        // Zero gravity alone is not enough: adding a body to the world gives it the world's
        // gravity unless this flag is set.
        rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        rb->setGravity(btVector3(0, 0, 0));
    }
}

void WorldImpl::RefreshLayers() {
    layerVersion = scene.runtime().layers().version();
    // Group and mask are handed over only when an object is added, so a new layer matrix reaches
    // the objects already in the world only by adding them again.
    for (auto& r : records)
        if (r->inWorld) Readd(*r);
}

// ---- filtering ----

bool WorldImpl::PairAllowed(const Record& a, const Record& b) const {
    if (&a == &b) return false;
    auto staticLike = [](const Record& r) {
        return r.kind == RecordKind::Static || (r.kind == RecordKind::Trigger && !r.body);
    };
    if (staticLike(a) && staticLike(b)) return false;
    auto dynamic = [](const Record& r) { return r.kind == RecordKind::Body && !r.body->isKinematic(); };
    bool anyTrigger = a.kind == RecordKind::Trigger || b.kind == RecordKind::Trigger;
    // Without a dynamic side there is nothing to push. Triggers are exempt, so a kinematic door
    // still sets off a trigger it enters.
    if (!dynamic(a) && !dynamic(b) && !anyTrigger) return false;
    const LayerMatrix& layers = scene.runtime().layers();
    // For b on layer 3 this reads bit 3 of the mask of a's layer.
    if (!((layers.CollisionMask(a.layer) >> b.layer) & 1u)) return false;
    // Keeps a trigger that rides on a body from reporting that body's own colliders.
    if (a.body && a.body == b.body) return false;
    if (a.kind == RecordKind::Mover && b.owner && b.owner->transform().IsChildOf(a.owner->transform()))
        return false;
    if (b.kind == RecordKind::Mover && a.owner && a.owner->transform().IsChildOf(b.owner->transform()))
        return false;
    // The flags spare most pairs the nested loop over colliders.
    if ((a.hasIgnores || b.hasIgnores) && CollidersIgnored(a, b)) return false;
    return true;
}

bool WorldImpl::CollidersIgnored(const Record& a, const Record& b) const {
    for (Collider* x : a.colliders)
        for (Collider* y : b.colliders) {
            uint64_t s1 = x->creationSerial(), s2 = y->creationSerial();
            // Stored with the smaller serial first, so 7 and 3 are looked up as {3, 7} whichever
            // side asks. One match is enough to keep the two records apart.
            if (ignoredPairs.count({std::min(s1, s2), std::max(s1, s2)})) return true;
        }
    return false;
}

Collider* WorldImpl::ColliderOf(const btCollisionObject* o, int childIndex) const {
    Record* r = RecordOf(o);
    if (!r || r->colliders.empty()) return nullptr;
    // For a body the index names a child of the compound. For other kinds it may be a triangle
    // number or -1, so their single collider is the answer.
    if (r->kind == RecordKind::Body && childIndex >= 0 && childIndex < int(r->colliders.size()))
        return r->colliders[size_t(childIndex)];
    return r->colliders.front();
}

// ---- the step ----

void WorldImpl::SyncIn(float dt) {
    // Flushed first, so the loops below find records that already have an object and a shape.
    Sync();
    if (scene.runtime().layers().version() != layerVersion) RefreshLayers();
    if (scene.layerChanges() != seenLayerChanges) {
        seenLayerChanges = scene.layerChanges();
        for (auto& rp : records)
            if (rp->owner && rp->owner->layer() != rp->layer && rp->inWorld) Readd(*rp);
    }
    // Follow records (static colliders, triggers and movers) go where their transform is. Most
    // never move (a city's static boxes): only those whose transform was heard to move are read.
    std::vector<Record*> due;
    // The list is emptied as it is taken, so moves heard from here on collect in a fresh one.
    for (Transform* t : std::exchange(movedFollowed, {})) {
        t->poseStamp(); // read, so its next move is heard
        if (auto it = followers.find(t); it != followers.end())
            due.insert(due.end(), it->second.begin(), it->second.end());
    }
    // The moves arrive in the order they were made. Sorting by serial makes the result independent
    // of that order and puts duplicates side by side for unique().
    std::sort(due.begin(), due.end(), [](Record* a, Record* b) { return a->serial < b->serial; });
    due.erase(std::unique(due.begin(), due.end()), due.end());
    for (Record* rp : due) {
        Record& r = *rp;
        Transform& t = r.owner->transform();
        uint64_t stamp = t.poseStamp();
        if (stamp == r.placedStamp) continue;
        r.placedStamp = stamp;
        Vec3 p = t.position();
        Quat q = t.rotation();
        if (SamePose(p, q, r.placedPos, r.placedRot)) continue;
        r.placedPos = p;
        r.placedRot = q;
        PlaceStill(*r.object, ToBt(p, q) * r.offset);
        // Needed because the world was told not to refresh all bounds itself; without it the
        // object would go on being found at its old place.
        if (r.inWorld) world->updateSingleAabb(r.object.get());
    }
    for (Record* rp : bodiesByDepth) {
        Record& r = *rp;
        RigidBody& b = *r.body;
        auto* rb = static_cast<btRigidBody*>(r.object.get());
        // Children that moved against the body, or left it, rebuild the compound.
        for (Collider* c : r.colliders) {
            if (&c->gameObject() == r.owner) continue;
            ColliderSlot& s = *c->slot.ptr;
            Transform& ct = c->transform();
            if (!ct.IsChildOf(r.owner->transform())) {
                // A collider that left the hierarchy needs a new record, so its slot is marked;
                // marking only the body would rebuild it with the collider still in it.
                s.dirty = true;
                topologyDirty = true;
                continue;
            }
            Quat inv = Quat::Inverse(r.owner->transform().rotation());
            Vec3 rel = inv * (ct.position() - r.owner->transform().position());
            // The limit is on the squared distance, so it stands for 1e-5 m. Rounding in the
            // parent's pose stays below it and does not cause a rebuild each step.
            if ((rel - s.relPos).SqrMagnitude() > 1e-10f ||
                Quat::Angle(inv * ct.rotation(), s.relRot) > 0.01f) {
                r.shapeDirty = true;
                topologyDirty = true;
            }
        }
        Transform& t = r.owner->transform();
        Vec3 p = t.position();
        Quat q = t.rotation();
        auto& pend = b.pending_;
        if (b.isKinematic()) {
            if (pend.hasMove) p = pend.movePosition;
            if (pend.hasTurn) q = pend.moveRotation.Normalized();
            // Measured from the pose of the last step: 0.1 m in 0.02 s gives 5 m/s.
            // PointVelocity() reports it to collision callbacks.
            r.lastMotionVelocity = dt > 0 ? (p - r.curPos) / dt : Vec3{};
            btTransform target = BodyTransformFor(r, p, q);
            btVector3 lin, ang;
            btTransformUtil::calculateVelocity(rb->getWorldTransform(), target, dt, lin, ang);
            r.lastMotionAngular = FromBt(ang);
            // Only the world transform is set. The interpolation transform stays at the old pose,
            // and from the difference Bullet gets the velocity with which the body pushes others.
            rb->setWorldTransform(target);
            if (r.inWorld) world->updateSingleAabb(rb);
        } else {
            // A transform that differs from what WriteOut() left there was moved by someone else
            // since, so the body jumps to it. Its velocity is kept.
            bool teleport = !SamePose(p, q, r.writtenPos, r.writtenRot) || pend.hasMove || pend.hasTurn;
            if (teleport) {
                if (pend.hasMove) p = pend.movePosition;
                if (pend.hasTurn) q = pend.moveRotation.Normalized();
                btTransform target = BodyTransformFor(r, p, q);
                rb->setWorldTransform(target);
                rb->setInterpolationWorldTransform(target);
                rb->activate(true);
                // Makes the block below set previous and current pose to the new place, so
                // interpolation does not draw the body flying across the gap.
                r.hasPrev = false;
                if (r.inWorld) world->updateSingleAabb(rb);
            }
        }
        pend.hasMove = pend.hasTurn = false;
        if (!r.hasPrev) {
            r.prevPos = r.curPos = p;
            r.prevRot = r.curRot = q;
        }
    }
    // The loop above may have found children that moved or left; without this flush the step would
    // run with the old compounds.
    if (topologyDirty) FlushTopology();
}

void WorldImpl::ApplyForces(float dt) {
    for (Record* rp : bodiesByDepth) {
        Record& r = *rp;
        RigidBody& b = *r.body;
        auto& pend = b.pending_;
        auto* rb = static_cast<btRigidBody*>(r.object.get());
        // What was queued is dropped, not saved, so it does not burst out when the body turns
        // dynamic or returns to the world.
        if (b.isKinematic() || !r.inWorld) {
            pend.force = pend.torque = pend.deltaV = pend.deltaW = Vec3{};
            pend.impulse = pend.torqueImpulse = Vec3{};
            continue;
        }
        bool pushed = pend.force != Vec3{} || pend.torque != Vec3{} || pend.deltaV != Vec3{} ||
                      pend.deltaW != Vec3{} || pend.impulse != Vec3{} || pend.torqueImpulse != Vec3{};
        // Comes before the activity test, which would otherwise skip a sleeping body and leave its
        // push waiting.
        if (pushed) rb->activate(true);
        r.preLinear = r.preAngular = btVector3(0, 0, 0);
        if (!rb->isActive()) continue;
        // The velocity is set directly, so the factors of the frozen axes have to be applied by
        // hand; Bullet's impulse calls below do it themselves.
        btVector3 v = rb->getLinearVelocity() + ToBt(pend.deltaV) * rb->getLinearFactor();
        btVector3 w = rb->getAngularVelocity() + ToBt(pend.deltaW) * rb->getAngularFactor();
        rb->setLinearVelocity(v);
        rb->setAngularVelocity(w);
        if (pend.impulse != Vec3{}) rb->applyCentralImpulse(ToBt(pend.impulse));
        if (pend.torqueImpulse != Vec3{}) rb->applyTorqueImpulse(ToBt(pend.torqueImpulse));
        // Drag 0.5 with a step of 0.02 s keeps 0.99 of the speed. Drag 100 would give a factor of
        // -1 and turn the body round, so it stops at 0.
        v = rb->getLinearVelocity() * std::max(0.0f, 1.0f - b.drag * dt);
        w = rb->getAngularVelocity() * std::max(0.0f, 1.0f - b.angularDrag * dt);
        float maxW = std::max(0.0f, b.maxAngularVelocity);
        // Scales the length and keeps the axis: 14 rad/s with a limit of 7 is halved. The test
        // also rules out a division by zero.
        if (w.length2() > maxW * maxW) w *= maxW / w.length();
        rb->setLinearVelocity(v);
        rb->setAngularVelocity(w);
        // Forces come after the drag, and Bullet integrates them during the step, so this step's
        // force is not damped.
        if (pend.force != Vec3{}) rb->applyCentralForce(ToBt(pend.force));
        if (pend.torque != Vec3{}) rb->applyTorque(ToBt(pend.torque));
        // Kept because the solver has already taken out the impact speed when callbacks are sent;
        // relativeVelocity is worked out from these values.
        r.preLinear = v;
        r.preAngular = w;
        pend.force = pend.torque = pend.deltaV = pend.deltaW = pend.impulse = pend.torqueImpulse = Vec3{};
    }
}

void WorldImpl::WriteOut(float) {
    for (Record* rp : bodiesByDepth) {
        Record& r = *rp;
        RigidBody& b = *r.body;
        if (!r.inWorld) continue;
        auto* rb = static_cast<btRigidBody*>(r.object.get());
        Vec3 p;
        Quat q;
        if (b.isKinematic()) {
            ObjectPose(r, p, q);
        } else {
            if (!rb->isActive()) {
                if (!r.sleeping) {
                    r.sleeping = true;
                    r.sleptAt = dispatchStep + 1; // the dispatch that follows
                }
                // Previous and current pose become equal, so an interpolated body stands still
                // instead of repeating its last movement.
                r.prevPos = r.curPos;
                r.prevRot = r.curRot;
                continue;
            }
            if (r.sleeping) {
                r.sleeping = false;
                // The pairs of a woken body have to be checked again, or the end of a contact
                // would go unnoticed.
                WakeRecordPairs(r);
            }
            btVector3 w = rb->getAngularVelocity();
            float maxW = std::max(0.0f, b.maxAngularVelocity);
            // Contacts can spin a body up during the step, so the limit from ApplyForces() is
            // enforced once more on the result.
            if (w.length2() > maxW * maxW) rb->setAngularVelocity(w * (maxW / w.length()));
            ObjectPose(r, p, q);
        }
        r.prevPos = r.hasPrev ? r.curPos : p;
        r.prevRot = r.hasPrev ? r.curRot : q;
        r.curPos = p;
        r.curRot = q;
        r.hasPrev = true;
        Transform& t = r.owner->transform();
        t.SetPositionAndRotation(p, q);
        // Read back instead of copying p and q, because going through the parent's frame can
        // round. Otherwise the next SyncIn() would take the difference for a teleport.
        r.writtenPos = t.position();
        r.writtenRot = t.rotation();
        r.drawnInterpolated = false;
    }
}

namespace {

// What one step found out about a pair of colliders. forA is what a's side will hear, so it
// describes b, and the other way round.
struct Gathered {
    Collider* a;
    Collider* b;
    bool trigger;
    Collision forA, forB;
};

Vec3 PointVelocity(const Record* r, const btVector3& point) {
    if (!r) return {};
    // A plain collision object is no rigid body, so static colliders and triggers have a velocity
    // of zero.
    if (auto* rb = btRigidBody::upcast(r->object.get())) {
        if (r->kind == RecordKind::Body && r->body->isKinematic()) return r->lastMotionVelocity;
        if (r->kind == RecordKind::Body)
            return FromBt(r->preLinear + r->preAngular.cross(point - rb->getCenterOfMassPosition()));
        return FromBt(rb->getVelocityInLocalPoint(point - rb->getCenterOfMassPosition()));
    }
    return {};
}

} // namespace

void WorldImpl::GatherAndDispatch() {
    std::map<PairKey, Gathered> current;
    ++dispatchStep;
    int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        Record* r0 = RecordOf(m->getBody0());
        Record* r1 = RecordOf(m->getBody1());
        if (!r0 || !r1 || !r0->inWorld || !r1->inWorld) continue;
        bool trigger = r0->kind == RecordKind::Trigger || r1->kind == RecordKind::Trigger;
        bool asleep = !m->getBody0()->isActive() && !m->getBody1()->isActive();
        // Both sides slept through the last dispatch too: their pair (if any) already rests, and
        // Bullet has not touched the manifold since. Nothing to read.
        if (asleep && SettledAsleep(*r0) && SettledAsleep(*r1)) continue;
        PairKey lastResting{0, 0};
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            // Solid contacts count up to a gap of 1 cm, so a body resting a few millimetres off
            // the surface does not flicker between enter and exit. A trigger needs touch or
            // overlap.
            if (pt.getDistance() > (trigger ? 0.0f : 0.01f)) continue;
            Collider* c0 = ColliderOf(m->getBody0(), pt.m_index0);
            Collider* c1 = ColliderOf(m->getBody1(), pt.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            // The collider with the smaller serial is always a, so a pair has one key whichever
            // body Bullet lists first.
            bool swap = c0->creationSerial() > c1->creationSerial();
            Collider* a = swap ? c1 : c0;
            Collider* b = swap ? c0 : c1;
            PairKey key{a->creationSerial(), b->creationSerial()};
            if (asleep) {
                // Pairs whose bodies all sleep are kept without a stay each step: they rest until
                // a side wakes or leaves the world.
                if (key == lastResting) continue;
                if (auto it = pairs.find(key); it != pairs.end()) {
                    // The resting pairs are ordered by their first serial; this reversed entry
                    // lets WakePairs() find them by the second one too.
                    restingByB.insert({key.second, key.first});
                    resting.insert(pairs.extract(it));
                    lastResting = key;
                    continue;
                }
                if (resting.count(key)) {
                    lastResting = key;
                    continue;
                }
            }
            const Record* ra = swap ? r1 : r0;
            const Record* rb = swap ? r0 : r1;
            // Several points, and several manifolds, can belong to one pair. They add up in one
            // entry, while the relative velocity comes from the first point only.
            auto [it, fresh] = current.try_emplace(key);
            Gathered& g = it->second;
            if (fresh) {
                g.a = a;
                g.b = b;
                g.trigger = trigger;
                auto side = [&](Collision& col, Collider* other, const Record* mine, const Record* theirs) {
                    col.collider = other;
                    col.body = other->attachedRigidbody();
                    col.gameObject = &other->gameObject();
                    btVector3 at = pt.getPositionWorldOnB();
                    col.relativeVelocity = PointVelocity(mine, at) - PointVelocity(theirs, at);
                };
                side(g.forA, b, ra, rb);
                side(g.forB, a, rb, ra);
            }
            if (trigger) continue;
            // Normal on B points from body1 toward body0.
            Vec3 toBody0 = FromBt(pt.m_normalWorldOnB);
            // Without a swap a is on body 0 and the normal already points to it; with a swap a is
            // on body 1 and the sign turns.
            Vec3 toA = swap ? -toBody0 : toBody0;
            Vec3 p = FromBt(pt.getPositionWorldOnB());
            g.forA.contacts.push_back({p, toA, pt.getDistance(), a, b});
            g.forB.contacts.push_back({p, -toA, pt.getDistance(), b, a});
            // The impulse along the normal, with opposite signs for the two sides. Friction is not
            // part of it.
            g.forA.impulse += toA * pt.getAppliedImpulse();
            g.forB.impulse -= toA * pt.getAppliedImpulse();
        }
    }

    // One pass over the pairs in key order gives the dispatch order; records stay in `pairs`
    // (or `ended` for exits) and are looked up again at dispatch, so callbacks that change
    // the world cannot leave us reading freed data.
    enum Kind { Enter, Stay, Exit };
    struct Event {
        Kind kind;
        PairKey key;
        size_t ended; // index into `ended` for exits
    };
    std::vector<Event> events;
    std::vector<PairState> ended;
    for (auto& [key, g] : current) {
        // A resting pair that touches awake again carries on where it left off.
        if (auto r = resting.find(key); r != resting.end()) {
            restingByB.erase({key.second, key.first});
            pairs.insert(resting.extract(r));
        }
        auto [it, fresh] = pairs.try_emplace(key);
        PairState& st = it->second;
        if (fresh) {
            st.a = g.a;
            st.b = g.b;
            st.trigger = g.trigger;
            if (st.trigger) JoinTriggerGroups(st);
        }
        st.missing = 0;
        st.forA = std::move(g.forA);
        st.forB = std::move(g.forB);
    }
    for (auto it = pairs.begin(); it != pairs.end();) {
        PairState& st = it->second;
        // A side being destroyed keeps its pair until it leaves the world (DispatchGone).
        if (current.count(it->first)) {
            // The first touch is an enter and later ones are stays. A pair that comes back from
            // resting has the flag set already, so it does not enter twice.
            if (st.a && st.b) events.push_back({st.entered ? Stay : Enter, it->first, 0});
            st.entered = true;
            ++it;
            continue;
        }
        if (!st.a || !st.b) {
            LeaveTriggerGroups(st);
            it = pairs.erase(it);
            continue;
        }
        // A solid contact may be missing for one step: the count reaches 1 and a stay goes out
        // with the last contacts. At the second step in a row it reaches 2 and the pair exits.
        // Triggers exit at once.
        if (!st.trigger && ++st.missing < 2) {
            events.push_back({Stay, it->first, 0});
            ++it;
            continue;
        }
        st.forA.contacts.clear();
        st.forB.contacts.clear();
        st.forA.impulse = st.forB.impulse = Vec3{};
        LeaveTriggerGroups(st);
        // The size before the next line's push is the index the state will get.
        events.push_back({Exit, it->first, ended.size()});
        ended.push_back(std::move(st));
        it = pairs.erase(it);
    }

    auto recipients = [](Collider& c) {
        std::vector<SceneObject*> out{&c.gameObject()};
        // A collider on the body's own object yields one recipient, so its components do not hear
        // the same event twice.
        if (RigidBody* b = c.attachedRigidbody(); b && &b->gameObject() != &c.gameObject())
            out.push_back(&b->gameObject());
        return out;
    };
    for (const Event& e : events) {
        const PairState* st = nullptr;
        if (e.kind == Exit) {
            st = &ended[e.ended];
        } else {
            auto it = pairs.find(e.key);
            // An earlier callback in this loop may have destroyed a collider and with it the pair,
            // whose exit DispatchGone() has then sent.
            if (it == pairs.end()) continue;
            st = &it->second;
        }
        Collider* a = st->a.Get();
        Collider* b = st->b.Get();
        if (!a || !b) continue;
        Ref<Collider> refA(a), refB(b);
        if (st->trigger) {
            // Copies: the pair may change under a callback.
            std::vector<TriggerGroupKey> keysA = st->groupsA, keysB = st->groupsB;
            SendTriggerEvents(keysA, refB);
            SendTriggerEvents(keysB, refA);
            continue;
        }
        // Copied because a callback may erase the pair that st points into.
        Collision forA = st->forA;
        Collision forB = st->forB;
        auto send = [&](SceneObject& o, Ref<Collider>& otherRef, const Collision& col) {
            SnapshotCall(o, [&](Component& c) {
                // Asked again before each component, since the one before it may have destroyed
                // the other collider.
                if (!otherRef.Get()) return;
                if (e.kind == Enter)
                    c.OnCollisionEnter(col);
                else if (e.kind == Stay)
                    c.OnCollisionStay(col);
                else
                    c.OnCollisionExit(col);
            });
        };
        auto ra = recipients(*a);
        auto rb = recipients(*b);
        for (SceneObject* o : ra) send(*o, refB, forA);
        for (SceneObject* o : rb) send(*o, refA, forB);
    }
}

// The resting pairs of a collider go back to being checked each step (its body woke, or it left
// the world, whose manifolds go with it): the ones no longer touching end as usual.
void WorldImpl::WakePairs(uint64_t serial) {
    if (resting.empty()) return;
    // Starts at the first key with this serial in front. The iterator moves on before the extract,
    // which would invalidate it.
    for (auto it = resting.lower_bound({serial, 0}); it != resting.end() && it->first.first == serial;) {
        restingByB.erase({it->first.second, serial});
        pairs.insert(resting.extract(it++));
    }
    for (auto it = restingByB.lower_bound({serial, 0}); it != restingByB.end() && it->first == serial;) {
        // For serial 5 the loop above finds {5, 9}; a pair {2, 5} is reached here through the
        // reversed entry {5, 2}.
        if (auto r = resting.find({it->second, serial}); r != resting.end()) pairs.insert(resting.extract(r));
        it = restingByB.erase(it);
    }
}

void WorldImpl::WakeRecordPairs(const Record& r) {
    if (resting.empty()) return;
    for (const Collider* c : r.colliders)
        if (c) WakePairs(c->creationSerial());
}

// A collider going away for good: the other side hears the exit now, while it can still be named.
void WorldImpl::DispatchGone(Collider& gone) {
    uint64_t s = gone.creationSerial();
    // Afterwards the pairs of this collider are all in one map, so the loop below misses none.
    WakePairs(s);
    std::vector<std::pair<PairState, bool>> ended; // state, gone is side A
    for (auto it = pairs.begin(); it != pairs.end();) {
        if (it->first.first == s || it->first.second == s) {
            // The states are copied out and the pairs erased before anything is sent, so callbacks
            // that change the map do not disturb the loop.
            ended.push_back({it->second, it->first.first == s});
            it = pairs.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [st, goneIsA] : ended) {
        if (st.trigger) {
            // Both sides hear of it: the body a destroyed collider belonged to leaves too.
            for (const EmptiedGroup& g : LeaveTriggerGroups(st)) {
                // The side that hears of the gone collider names it while it still can be named.
                bool hearsOfGone = g.sideA != goneIsA;
                SendTriggerEvents({g.key}, hearsOfGone ? Ref<Collider>() : (goneIsA ? st.b : st.a),
                                  hearsOfGone ? &gone : nullptr);
            }
            continue;
        }
        // When the other side has gone as well, there is nobody left to tell.
        Collider* other = goneIsA ? st.b.Get() : st.a.Get();
        if (!other) continue;
        std::vector<SceneObject*> targets{&other->gameObject()};
        if (RigidBody* b = other->attachedRigidbody(); b && &b->gameObject() != &other->gameObject())
            targets.push_back(&b->gameObject());
        // The side that remains gets its own view: if the gone collider was a, the listener is b,
        // and forB describes a.
        Collision col = goneIsA ? st.forB : st.forA;
        col.contacts.clear();
        col.impulse = Vec3{};
        for (SceneObject* o : targets) SnapshotCall(*o, [&](Component& c) { c.OnCollisionExit(col); });
    }
}

} // namespace nagar::physics
