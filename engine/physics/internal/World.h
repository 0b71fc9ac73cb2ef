#pragma once
// Internal to engine/physics: the world's records over Bullet. Only the physics sources
// include this; no public header does.

#include "engine/base/NonFinite.h"
#include "engine/base/Quat.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

// Bullet's own inline code trips this warning once we derive from its shapes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <btBulletDynamicsCommon.h>
#pragma GCC diagnostic pop

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace nagar {
class CharacterMover;
class WheelCollider;
class Joint;
class SceneObject;
class Scene;
} // namespace nagar

namespace nagar::physics {

inline btVector3 ToBt(const Vec3& v) { return {v.x, v.y, v.z}; }
inline Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const Quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Quat FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline btTransform ToBt(const Vec3& p, const Quat& q) { return btTransform(ToBt(q), ToBt(p)); }

enum class RecordKind {
    Static,  // one collider with no body above it
    Body,    // a RigidBody and the compound of its solid colliders
    Trigger, // one trigger collider, static or following the body it belongs to
    Mover,   // a character mover's kinematic proxy
};

struct Record {
    RecordKind kind = RecordKind::Static;
    uint64_t serial = 0;                       // creation order
    std::unique_ptr<btCollisionObject> object; // a btRigidBody for Body and Mover
    std::unique_ptr<btCollisionShape> shape;   // the compound (Body) or the one shape
    std::vector<std::unique_ptr<btCollisionShape>> parts;
    std::vector<std::unique_ptr<btStridingMeshInterface>> meshes;
    std::vector<Collider*> colliders; // Body: child i of the compound
    RigidBody* body = nullptr;        // Body, or the body a Trigger belongs to
    SceneObject* owner = nullptr;     // the body's object, or the collider's object
    int layer = 0;
    bool inWorld = false;
    bool shapeDirty = true;
    int depth = 0; // hierarchy depth of the owner (write-out order)
    // Body: where the owner's origin sits in the Bullet body's frame (the centre of mass).
    Vec3 com;
    // Poses of the owner: the last two physics poses and what we last wrote to the transform.
    Vec3 prevPos, curPos, writtenPos;
    Quat prevRot, curRot, writtenRot;
    bool drawnInterpolated = false;
    bool hasPrev = false;
    // Follow records: the transform pose the Bullet object was last placed at.
    Vec3 placedPos, placedScale;
    Quat placedRot;
    uint64_t placedStamp = 0; // the transform's poseStamp when last checked: equal means unmoved
    Vec3 lastMotionVelocity, lastMotionAngular; // kinematic bodies: velocity of the last move
    bool hasIgnores = false;
    bool neverSleep = false;                         // vehicle bodies: wheels need them awake
    btTransform offset = btTransform::getIdentity(); // single shapes: the collider centre
    btVector3 inertia{1, 1, 1};
    // Velocity going into the step: impacts report this, not what the solver left.
    btVector3 preLinear{0, 0, 0}, preAngular{0, 0, 0};
    // Body: asleep as of the write-out, and the dispatch that first saw it so.
    bool sleeping = false;
    uint64_t sleptAt = 0;
};

struct ColliderSlot {
    Collider* collider = nullptr;
    Record* record = nullptr;
    int child = 0;
    bool dirty = true;
    // Body children on other objects: pose relative to the body's object when last built.
    Vec3 relPos;
    Quat relRot;
};

struct BodySlot {
    RigidBody* body = nullptr;
    Record* record = nullptr;
};

using PairKey = std::pair<uint64_t, uint64_t>; // collider creation serials, lower first

// Trigger contacts are counted per listening object and per body on the other side (per object
// for colliders with no body), so a body whose several colliders overlap one zone enters once
// and leaves once, when its last collider stops touching. Key: (listening object, other side).
using TriggerGroupKey = std::pair<uint64_t, uint64_t>;

struct TriggerGroup {
    Ref<SceneObject> listener;
    Ref<Collider> first; // the other side's collider that touched first: the one reported
    int pairs = 0;       // collider pairs touching
    bool entered = false;
    uint64_t sentStep = 0; // one callback per group and step
};

struct PairState {
    Ref<Collider> a, b;
    bool trigger = false;
    int missing = 0;       // steps without contact (collisions keep one step of grace)
    bool entered = false;  // enter sent
    Collision forA, forB;  // the last collision records, for stay during grace and exit
    // Triggers: the groups this pair counts in, on A's side (they hear of B) and on B's side.
    std::vector<TriggerGroupKey> groupsA, groupsB;
};

// The accepted objects near one place, gathered once for a run of queries there (the sweeps and
// overlaps of one character move) so that each query tests only these instead of searching the
// whole world again. A query reaching outside `min`..`max` searches the world as usual.
struct Neighbourhood {
    struct Near {
        btCollisionObject* object;
        btVector3 min, max; // its tight bounds
    };
    btVector3 min, max;
    std::vector<Near> near;
    bool Covers(const btVector3& lo, const btVector3& hi) const {
        return min.x() <= lo.x() && min.y() <= lo.y() && min.z() <= lo.z() && hi.x() <= max.x() &&
               hi.y() <= max.y() && hi.z() <= max.z();
    }
};

struct WorldImpl final : Transform::MoveWatcher {
    explicit WorldImpl(PhysicsWorld& world, Scene& scene);
    ~WorldImpl();

    PhysicsWorld& front;
    Scene& scene;
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btBroadphaseInterface> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::unique_ptr<btOverlapFilterCallback> filter;

    std::vector<std::unique_ptr<Record>> records;
    uint64_t nextRecordSerial = 1;
    // Records that follow their transform (static colliders, triggers, movers), by transform, and
    // the followed transforms that moved since the last step: only those are placed again.
    std::unordered_map<Transform*, std::vector<Record*>> followers;
    std::vector<Transform*> movedFollowed;
    uint64_t seenLayerChanges = 0;
    std::vector<std::unique_ptr<ColliderSlot>> colliderSlots;
    std::vector<std::unique_ptr<BodySlot>> bodySlots;
    std::vector<Record*> bodiesByDepth;
    bool topologyDirty = false;
    bool depthOrderDirty = true;
    NonFiniteLog nonFinite; // queries and gravity; bodies keep their own
    void Refuse(std::string_view site, const std::string& what) {
        nonFinite.Refused(
            site, [] { return std::string("PhysicsWorld"); }, what);
    }
    uint64_t layerVersion = 0;
    std::set<PairKey> ignoredPairs;
    std::map<PairKey, PairState> pairs;
    // Pairs whose sides all sleep: kept, but neither read nor sent anything each step. By key,
    // and the same keys the other way round, to find a collider's either way.
    std::map<PairKey, PairState> resting;
    std::set<PairKey> restingByB;
    std::map<TriggerGroupKey, TriggerGroup> triggerGroups;
    uint64_t dispatchStep = 0;
    std::vector<std::function<void(float)>> preStep; // run after forces, before the step
    std::vector<WheelCollider*> wheels;              // creation order
    std::vector<Joint*> joints;                      // in the order they were enabled
    std::unique_ptr<btActionInterface> wheelAction;
    bool stepping = false;
    // Fast bodies' centres of mass going into the step (continuous collision).
    struct SweepStart {
        Record* record;
        btVector3 from;
    };
    std::vector<SweepStart> sweepStarts;

    // Registration, from the components' enable and disable.
    void AddCollider(Collider& c);
    void RemoveCollider(Collider& c);
    void ColliderChanged(Collider& c);
    void AddBody(RigidBody& b);
    void RemoveBody(RigidBody& b);
    void BodySettingsChanged(RigidBody& b);
    void MarkSubtreeDirty(SceneObject& root);

    // Brings records up to date with the components (cheap when nothing changed).
    void Sync();
    // Puts a record that follows its transform (static collider, trigger, mover's proxy) at
    // `pose` as standing there: Bullet reads a kinematic object's velocity from how far it
    // moved since the last step, and a mover's proxy moved so would shove every body it
    // touches at walking (or teleport) speed with unlimited force. The mover stops at what it
    // meets; bodies that run into it still meet a wall.
    static void PlaceStill(btCollisionObject& object, const btTransform& pose);
    void FlushTopology();
    void AssignCollider(ColliderSlot& slot);
    Record* NewRecord(RecordKind kind);
    void DeleteRecord(Record* r);
    void Follow(Record& r);
    void Unfollow(Record& r);
    void TransformMoved(Transform& moved) override { movedFollowed.push_back(&moved); }
    void RebuildBody(Record& r);
    void RebuildSingle(Record& r);
    void ApplyBodyFlags(Record& r);
    void AddToWorld(Record& r);
    void RemoveFromWorld(Record& r);
    void Readd(Record& r) {
        RemoveFromWorld(r);
        AddToWorld(r);
    }
    std::unique_ptr<btCollisionShape> MakeShape(const Collider& c, const ColliderShapeDesc& d,
                                                const Vec3& scale, bool moving, Record& r,
                                                btTransform& offset);
    void RefreshLayers();

    // The step.
    void SyncIn(float dt);
    void ApplyForces(float dt);
    void WriteOut(float dt);
    // Continuous collision: before the step, then right after it (ContinuousCollision.cpp).
    void RememberFastBodies(float dt);
    void StopFastBodiesAtSurfaces();
    void GatherAndDispatch();
    void DispatchGone(Collider& c);
    void WakePairs(uint64_t colliderSerial);
    void WakeRecordPairs(const Record& r);
    // A manifold both of whose sides sleep, and slept at the last dispatch too (fixed objects
    // always do), has not changed since.
    bool SettledAsleep(const Record& r) const {
        return r.kind != RecordKind::Body || (r.sleeping && r.sleptAt < dispatchStep);
    }
    // Trigger groups (TriggerGroups.cpp).
    void JoinTriggerGroups(PairState& st);
    // Leaves the pair's groups (once, as the pair ends); returns those it emptied, with the side
    // that hears of it.
    struct EmptiedGroup {
        TriggerGroupKey key;
        bool sideA;
    };
    std::vector<EmptiedGroup> LeaveTriggerGroups(PairState& st);
    enum class TriggerEvent { None, Enter, Stay, Exit };
    // The one callback a group gets this step, its listener and the collider it names; None
    // once the group has had it or is gone. `other` stands in when the first collider is gone.
    TriggerEvent TakeTriggerEvent(const TriggerGroupKey& key, Collider* other, Ref<SceneObject>& listener,
                                  Ref<Collider>& reported);
    // Sends each group its callback; `gone` names a collider being destroyed.
    void SendTriggerEvents(const std::vector<TriggerGroupKey>& keys, const Ref<Collider>& other,
                           Collider* gone = nullptr);

    // Helpers.
    Collider* ColliderOf(const btCollisionObject* o, int childIndex) const;
    static Record* RecordOf(const btCollisionObject* o) {
        return o ? static_cast<Record*>(o->getUserPointer()) : nullptr;
    }
    bool PairAllowed(const Record& a, const Record& b) const;
    bool CollidersIgnored(const Record& a, const Record& b) const;
    void ObjectPose(const Record& r, Vec3& pos, Quat& rot) const; // owner pose from the Bullet body
    btTransform BodyTransformFor(const Record& r, const Vec3& pos, const Quat& rot) const;

    // Fills `n` with the objects in `min`..`max` that `accept` takes.
    void Gather(Neighbourhood& n, const btVector3& min, const btVector3& max,
                const std::function<bool(Collider&, const Record&)>& accept);
    // Sweeps a convex shape; `accept` filters colliders. Returns the nearest accepted hit. With a
    // neighbourhood gathered with the same `accept`, only its objects are tested when it covers
    // the sweep.
    bool SweepConvex(const btConvexShape& shape, const btTransform& from, const btTransform& to,
                     const std::function<bool(Collider&, const Record&)>& accept, RaycastHit& hit,
                     float& fraction, const Neighbourhood* near = nullptr);
    // Colliders a convex shape at `pose` penetrates, with the push that separates it.
    struct Penetration {
        Collider* collider;
        Vec3 normal; // push direction for the query shape
        float depth;
    };
    std::vector<Penetration> Overlaps(btCollisionShape& shape, const btTransform& pose,
                                      const std::function<bool(Collider&, const Record&)>& accept,
                                      const Neighbourhood* near = nullptr);
};

std::unique_ptr<btActionInterface> MakeWheelSystem(WorldImpl& w);

// Calls fn on each component the object has now, skipping those a call destroys.
void SnapshotCall(SceneObject& o, const std::function<void(Component&)>& fn);

// Shared by the queries: layer, trigger and enabled tests for one collider.
bool QueryAccepts(const Collider& c, uint32_t mask, QueryTriggers triggers);
void FillHit(RaycastHit& hit, Collider& c, const Vec3& point, const Vec3& normal, float distance);

} // namespace nagar::physics
