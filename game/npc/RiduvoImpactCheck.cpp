/*
 * Turns collisions of a pedestrian's bone into a fall, lost health, blood and a thud.
 * OnCollisionEnter judges the knock by its relative speed and by the tag of the struck object's
 * root, and sets flags on the pedestrian that its own update acts on. Splatter then dresses up the
 * hit at the contact points.
 */
#include "RiduvoImpactCheck.h"

#include "RiduvoNPC.h"

#include "engine/audio/AudioSource.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"
#include "game/core/Easing.h"
#include "game/core/Tags.h"

namespace nagar {

void RiduvoImpactCheck::OnCollisionEnter(const Collision& collision) {
    if (!player || !collision.collider) return;
    SceneObject& other = collision.collider->gameObject();
    Transform& otherRoot = other.transform().root();
    // The pedestrian's own limbs knock each other as it falls; that is no impact.
    if (&otherRoot == &transform().root()) return;
    const float speed = collision.relativeVelocity.Magnitude();
    const std::string& rootTag = otherRoot.gameObject().tag();
    if (rootTag != tags::Player && rootTag != tags::NPC && speed > kFellSpeed) {
        player->loseControl = true;
        player->hitSomething = true;
        // A knock at 62.5 m/s costs 62, because halves go to the even number.
        player->health -= RoundHalfToEven(speed);
    }
    // This has no speed limit, so even a slow touch fells. It stands before the blood test, which
    // reads the flag it may set.
    if (rootTag == tags::Vehicle) player->loseControl = true;
    if (BloodSplatter && other.CompareTag(tags::Untagged) && player->loseControl && speed > kBloodSpeed)
        Splatter(collision, speed);
}

void RiduvoImpactCheck::Splatter(const Collision& collision, float /*speed*/) {
    Scene& s = scene();
    SceneObject& struck = collision.collider->gameObject();
    for (const ContactPoint& contact : collision.contacts) {
        // The normal points from the surface toward this bone; the decal faces into the surface.
        const Vec3 into = contact.normal * -1.0f;
        // The decal sits 1 cm off the surface on the bone's side, so the two do not flicker
        // through each other. It becomes a child of the struck object and moves with it.
        if (!bloodFx.empty()) {
            const Quat facing = Quat::LookRotation(into);
            if (SceneObject* fx = s.Spawn(bloodFx, contact.point - into * 0.01f, facing))
                fx->transform().SetParent(&struck.transform(), true);
        }
        if (!bloodParticle.empty())
            if (SceneObject* p = s.Spawn(bloodParticle, contact.point, Quat::LookRotation(contact.normal)))
                s.Destroy(*p, 2.0f);
    }
    // Blood is made for each contact but only one thud for the whole collision, at the first
    // contact.
    auto clip = RandomClip(s, bodySounds);
    if (!clip || collision.contacts.empty()) return;
    SceneObject& thud = s.CreateObject("Thud");
    thud.transform().SetPosition(collision.contacts.front().point);
    AudioSource& source = thud.AddComponent<AudioSource>();
    source.playOnAwake = false;
    source.spatialBlend = 1;
    source.volume = 0.5f;
    source.clip = clip;
    source.pitch =
        s.time().scale < 1 ? RandomReal(s.random(), 0.1f, 0.2f) : RandomReal(s.random(), 0.8f, 1.0f);
    source.Play();
    s.Destroy(thud, 2.0f);
}

} // namespace nagar
