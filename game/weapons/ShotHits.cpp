/*
 * Resolves one shot by passing its hit through rows sorted by step until a row ends the shot or
 * the list runs out. The default rows push rigid bodies and choose effects by tag, taking the
 * templates from the gun, which also reports missing ones. Effects and temporary holes get a timed
 * removal, while permanent holes go to a scene service that evicts the oldest.
 */
#include "ShotHits.h"

#include "PlayerGun.h"
#include "engine/base/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Scene.h"
#include "game/core/Easing.h"
#include "game/core/Tags.h"
#include "game/player/PlayerControl.h"

#include <algorithm>

namespace nagar {

void ShotHitRows::Add(ShotHitRow row) {
    // upper_bound finds the first row with a larger step, which keeps the list sorted and equal
    // steps in the order they were added. With steps 2, 10, 11, a new 10 lands just before 11.
    auto at = std::upper_bound(rows_.begin(), rows_.end(), row.step,
                               [](float step, const ShotHitRow& r) { return step < r.step; });
    rows_.insert(at, std::move(row));
}

// A row without a function is skipped. Next comes back when no row ended the shot, which includes
// an empty list.
RowEnd ShotHitRows::Resolve(PlayerGun& gun, const ShotHit& hit) const {
    for (const ShotHitRow& row : rows_)
        if (row.apply && row.apply(gun, hit) == RowEnd::EndShot) return RowEnd::EndShot;
    return RowEnd::Next;
}

// --- effects ------------------------------------------------------------------------------

void SpawnImpact(PlayerGun& gun, const TemplateRef& effect, const char* field, const RaycastHit& hit,
                 ImpactFacing facing, float lifetime) {
    if (!gun.Present(!effect.empty(), field)) return;
    Scene& scene = gun.scene();
    Quat rotation = Quat::LookRotation(hit.normal);
    // The three random numbers form a direction rather than angles: (90, 0, 0) gives the rotation
    // that carries the x axis onto the normal.
    if (facing == ImpactFacing::RandomOnNormal) {
        Random& random = scene.random();
        const Vec3 turn{float(RandomWhole(random, 0, 359)), float(RandomWhole(random, 0, 359)),
                        float(RandomWhole(random, 0, 359))};
        // (0, 0, 0) has no direction to turn; it reads as facing up.
        rotation = Quat::FromToRotation(turn.SqrMagnitude() > 0 ? turn : Vec3::Up(), hit.normal);
    }
    if (SceneObject* fx = scene.Spawn(effect, hit.point + hit.normal * 0.01f, rotation))
        scene.Destroy(*fx, lifetime);
}

void SpawnHole(PlayerGun& gun, const TemplateRef& hole, const char* field, const RaycastHit& hit,
               bool permanent) {
    if (!gun.Present(!hole.empty(), field) || !hit.object) return;
    Scene& scene = gun.scene();
    SceneObject* mark =
        scene.Spawn(hole, hit.point, Quat::FromToRotation(Vec3::Up(), hit.normal), hit.object);
    if (!mark) return;
    if (permanent)
        scene.Service<PermanentHoles>().Keep(*mark);
    else
        scene.Destroy(*mark, 1.0f);
}

void PushBodiesAround(PhysicsWorld& physics, const Vec3& centre, float reach, float force, float radius) {
    // The push is given per collider, so a body with two colliders in reach receives it twice.
    // Colliders without a body are passed over.
    for (Collider* c : physics.OverlapSphere(centre, reach))
        if (RigidBody* body = c->attachedRigidbody()) body->AddExplosionForce(force, centre, radius);
}

void PermanentHoles::Keep(SceneObject& hole) {
    while (!holes_.empty() && !holes_.front()) holes_.pop_front();
    // The loop above drops holes already destroyed at the front, so they don't use up the cap.
    // Dead ones further back keep their place until they reach the front. At 150 held, adding one
    // makes 151 and the front, the oldest, is destroyed.
    holes_.emplace_back(hole);
    while (holes_.size() > kMaxPerScene) {
        if (SceneObject* oldest = holes_.front().Get()) scene_->Destroy(*oldest);
        holes_.pop_front();
    }
}

// Counts live holes only, so the result can be lower than the length of the queue.
size_t PermanentHoles::count() const {
    return size_t(
        std::count_if(holes_.begin(), holes_.end(), [](const Ref<SceneObject>& h) { return bool(h); }));
}

// --- the rows every world has -------------------------------------------------------------

namespace {

RowEnd SelfHit(PlayerGun&, const ShotHit& hit) {
    // Testing the root's tag catches a hit on any child collider of the player. Other weapons fall
    // through to the later rows.
    if (!hit.sniper || !hit.root.CompareTag(tags::Player)) return RowEnd::Next;
    LogInfo("Player Shot Himself");
    return RowEnd::EndShot;
}

RowEnd Bodies(PlayerGun& gun, const ShotHit& hit) {
    // The row needs a body on the hit object itself, yet the direct push goes to the body attached
    // to the collider.
    if (!hit.object.GetComponent<RigidBody>()) return RowEnd::Next;
    const Vec3 forward = gun.transform().forward();
    if (RigidBody* body = hit.ray.collider ? hit.ray.collider->attachedRigidbody() : nullptr)
        body->AddForceAtPosition(forward * 10.0f, hit.ray.point, ForceMode::Impulse);
    // The second push spreads from the object's origin, not from the hit point, and also reaches
    // neighbours within 5 units. Returning Next lets a tagged body still get its spark or blood.
    PushBodiesAround(gun.scene().Service<PhysicsWorld>(), hit.object.transform().position(), 5.0f, 10.0f,
                     5.0f);
    return RowEnd::Next;
}

RowEnd RagdollBlood(PlayerGun& gun, const ShotHit& hit) {
    if (!hit.object.CompareTag(tags::Ragdoll)) return RowEnd::Next;
    SpawnImpact(gun, gun.bloodImpact, "bloodImpact", hit.ray, ImpactFacing::RandomOnNormal, 2.0f);
    // Blood holes are permanent and count towards the scene's cap, unlike the bullet holes of
    // plain surfaces.
    SpawnHole(gun, gun.bloodHole, "bloodHole", hit.ray, true);
    return RowEnd::Next;
}

RowEnd WallSparks(PlayerGun& gun, const ShotHit& hit) {
    if (!hit.object.CompareTag(tags::Weapon) && !hit.object.CompareTag(tags::Vehicle)) return RowEnd::Next;
    SpawnImpact(gun, gun.wallImpact, "wallImpact", hit.ray, ImpactFacing::RandomOnNormal, 1.0f);
    return RowEnd::Next;
}

RowEnd Surfaces(PlayerGun& gun, const ShotHit& hit) {
    if (!hit.object.CompareTag(tags::Untagged) && !hit.object.CompareTag(tags::LoseControl))
        return RowEnd::Next;
    SpawnImpact(gun, gun.wallImpact, "wallImpact", hit.ray, ImpactFacing::RandomOnNormal, 1.0f);
    SpawnHole(gun, gun.bulletHole, "bulletHole", hit.ray, false);
    return RowEnd::Next;
}

} // namespace

ShotHitRows DefaultShotHitRows() {
    ShotHitRows rows;
    rows.Add({shotrows::SelfHit, "the player's own body", SelfHit});
    rows.Add({shotrows::Bodies, "rigid bodies", Bodies});
    rows.Add({shotrows::RagdollBlood, "ragdoll blood", RagdollBlood});
    rows.Add({shotrows::WallSparks, "weapons and vehicles", WallSparks});
    rows.Add({shotrows::Surfaces, "plain surfaces", Surfaces});
    return rows;
}

} // namespace nagar
