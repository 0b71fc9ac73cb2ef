#include "PoliceGunScript.h"

#include "engine/audio/AudioSource.h"
#include "engine/base/Log.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "game/core/Tags.h"
#include "game/player/PlayerControl.h"

#include <string>

namespace nagar {

void PoliceGunScript::Tick() {
    if (!autoFire) return;
    const double now = time().time;
    if (now < fireTimer) return;
    Fire();
    // The next shot is due one interval after this one was due, not after the frame that
    // happened to see it, so the rate holds at any frame rate. A gun that was idle (or a frame
    // longer than an interval) starts counting from now instead of firing to catch up.
    fireTimer = now - fireTimer < fireRate ? fireTimer + fireRate : now + fireRate;
}

void PoliceGunScript::Fire() {
    Scene& s = scene();
    if (muzzleFlashPoint && !muzzleFlash.empty())
        if (SceneObject* flash =
                s.Spawn(muzzleFlash, muzzleFlashPoint->position(), muzzleFlashPoint->rotation()))
            s.Destroy(*flash, muzzleDuration);

    if (raycastPoint) {
        RaycastHit hit;
        if (s.Service<PhysicsWorld>().Raycast(raycastPoint->position(), raycastPoint->forward(), &hit,
                                              bulletRange, bulletLayers) &&
            hit.object) {
            SceneObject& struck = *hit.object;
            LogInfo("Hit " + struck.name());
            // The player's capsule on its root; a bone of its ragdoll carries no player, so a
            // player lying down is not hurt.
            if (struck.CompareTag(tags::Player) || struck.CompareTag(tags::Ragdoll))
                if (PlayerControl* player = struck.GetComponent<PlayerControl>())
                    player->TakeDamage(kBulletHurt);
        }
    }
    if (audioSource) audioSource->Play();
}

} // namespace nagar
