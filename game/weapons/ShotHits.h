#pragma once
// What a shot does to the first thing its ray meets: an ordered list of rows, each testing the
// hit by tag, name or component and acting on it. Several rows may act on one hit (a car body
// takes a push and a spark); a row may end the shot so the rows after it never see the hit.
// Each subsystem with shootable targets adds its own rows at their place in the order, so the
// list grows without the rows already there changing.

#include "engine/physics/PhysicsTypes.h"
#include "engine/scene/FrameSystem.h"
#include "engine/scene/Ref.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace nagar {

class PhysicsWorld;
class PlayerGun;
class Scene;
class SceneObject;
struct TemplateRef;

struct ShotHit {
    const RaycastHit& ray;
    SceneObject& object; // carries the hit collider
    SceneObject& root;   // the object's topmost ancestor
    bool sniper;         // the sniper rifle's shot, with its own numbers and special cases
};

enum class RowEnd { Next, EndShot };

struct ShotHitRow {
    float step = 0; // place in the order: rows run by ascending step
    std::string name;
    std::function<RowEnd(PlayerGun&, const ShotHit&)> apply;
};

class ShotHitRows {
public:
    // Placed by step; after any rows of the same step already there.
    void Add(ShotHitRow row);
    RowEnd Resolve(PlayerGun& gun, const ShotHit& hit) const;
    const std::vector<ShotHitRow>& rows() const { return rows_; }

private:
    std::vector<ShotHitRow> rows_;
};

// Row steps of the rows every world has.
namespace shotrows {
inline constexpr float SelfHit = 1.5f; // sniper only: the player's own body ends the shot
inline constexpr float Bodies = 2;
inline constexpr float RagdollBlood = 10;
inline constexpr float WallSparks = 11;
inline constexpr float Surfaces = 12;
} // namespace shotrows

// Rows for bodies, the player's own body (sniper), ragdoll blood, weapons and vehicles,
// and plain surfaces.
ShotHitRows DefaultShotHitRows();

// How an impact effect is turned at the hit point.
enum class ImpactFacing {
    AlongNormal,   // glass and sparks: facing out of the surface
    RandomOnNormal // dust and blood: a random turn brought onto the normal
};

// Spawns an impact effect 1 cm out of the surface; removed after `lifetime` seconds.
void SpawnImpact(PlayerGun& gun, const TemplateRef& effect, const char* field, const RaycastHit& hit,
                 ImpactFacing facing, float lifetime);
// Lays a hole on the hit object, its up axis along the normal. Permanent holes are kept up to
// a cap per scene; temporary ones go after a second.
void SpawnHole(PlayerGun& gun, const TemplateRef& hole, const char* field, const RaycastHit& hit,
               bool permanent);
// The rigid body of every collider within `reach` of `centre` gets an explosion force.
void PushBodiesAround(PhysicsWorld& physics, const Vec3& centre, float reach, float force, float radius);

// The permanent marks shots leave in a scene. Without a cap a long fire fight on one wall
// would pile them up for good; past the cap the oldest goes.
class PermanentHoles : public FrameSystem {
public:
    static constexpr size_t kMaxPerScene = 150;
    explicit PermanentHoles(Scene& scene) : scene_(&scene) {}
    void Keep(SceneObject& hole);
    size_t count() const;

private:
    Scene* scene_;
    std::deque<Ref<SceneObject>> holes_;
};

} // namespace nagar
