/*
 * Turns a collision of the player's body into damage, loss of control and blood. BodyImpact drops
 * hits without a player or struck object, then runs two separate speed tests: one changes
 * PlayerControl, the other calls Splatter, which works through the contacts.
 */
#include "PlayerImpactCheck.h"

#include "PlayerControl.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "game/core/Easing.h"
#include "game/core/Tags.h"

namespace nagar {

void PlayerImpactCheck::BodyImpact(const Collision& collision) {
    if (!player || !collision.gameObject) return;
    SceneObject& other = *collision.gameObject;
    // Limbs share the player's root, so ragdoll parts knocking together cost no health.
    if (&other.transform().root() == &player->transform().root()) return; // its own limbs
    const float speed = collision.relativeVelocity.Magnitude();
    // Harm goes by the tag of the struck object's root, the splatter below by the object's own
    // tag, so one can happen without the other.
    if (speed > kHurtSpeed && other.transform().root().gameObject().CompareTag(tags::Untagged)) {
        if (!player->died && player->vocal && !player->vocal->isPlaying() && !player->hitSounds.empty()) {
            const int pick = RandomWhole(scene().random(), 0, int(player->hitSounds.size()) - 1);
            player->vocal->PlayOneShot(player->hitSounds[size_t(pick)], 0.3f);
        }
        // Invincibility spares only the health: control is still lost.
        if (!player->Invincibility) player->playerHealth -= RoundHalfToEven(speed);
        player->loseControl = true;
    }
    if (BloodSplatter && other.CompareTag(tags::Untagged) && speed > kSplatterSpeed) Splatter(collision);
}

void PlayerImpactCheck::Splatter(const Collision& collision) {
    SceneObject& other = *collision.gameObject;
    const bool slow = time().scale < 1.0f;
    for (const ContactPoint& c : collision.contacts) {
        if (SceneObject* fx = bloodFx.empty()
                                  ? nullptr
                                  : scene().Spawn(bloodFx, c.point, Quat::LookRotation(-c.normal), &other)) {
            Transform& t = fx->transform();
            // Forward is against the contact normal here, so stepping back lifts the effect 0.01
            // along the normal.
            t.SetPosition(t.position() - t.forward() * 0.01f);
        }
        if (SceneObject* burst = bloodParticle.empty()
                                     ? nullptr
                                     : scene().Spawn(bloodParticle, c.point, Quat::LookRotation(c.normal)))
            scene().Destroy(*burst, 2.0f);
        // Sound must stay last in the loop, as this skips the rest of the pass.
        if (bodySounds.empty()) continue;
        SceneObject& sound = scene().CreateObject("BodySound");
        sound.transform().SetPosition(c.point);
        AudioSource& source = sound.AddComponent<AudioSource>();
        source.clip = bodySounds[size_t(RandomWhole(scene().random(), 0, int(bodySounds.size()) - 1))];
        source.volume = 0.5f;
        source.spatialBlend = 1.0f;
        source.rolloffMode = AudioRolloff::Linear;
        // At the death time scale of 0.1 the pitch falls between 0.1 and 0.2.
        source.pitch =
            slow ? RandomReal(scene().random(), 0.1f, 0.2f) : RandomReal(scene().random(), 0.8f, 1.0f);
        source.Play();
        scene().Destroy(sound, 2.0f);
    }
}

} // namespace nagar
