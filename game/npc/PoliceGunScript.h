#pragma once
// An armed officer's gun: a ray along `raycastPoint`'s forward every `fireRate` seconds while
// `autoFire` is on (the officer's brain switches it). A bullet that hits the player's own body
// costs the player 2 health, invincible or not; nothing else it hits is hurt.

#include "engine/scene/Component.h"
#include "engine/scene/Template.h"

#include "engine/physics/PhysicsTypes.h"

#include <cstdint>

namespace nagar {

class AudioSource;
class Transform;

class PoliceGunScript : public Component {
public:
    static constexpr int kBulletHurt = 2; // health a bullet takes from the player

    Ref<Transform> raycastPoint;
    int bulletDamage = 0; // carried with the gun's data; every bullet costs kBulletHurt
    float bulletRange = 100.0f;
    uint32_t bulletLayers = kDefaultRaycastLayers;
    float fireRate = 0.3f; // s between shots
    bool autoFire = false;
    Ref<AudioSource> audioSource;
    Ref<Transform> muzzleFlashPoint;
    float muzzleDuration = 0.1f; // s the flash lives
    double fireTimer = 0.0;      // game time of the next shot
    TemplateRef muzzleFlash;
    float muzzleFlashDuration = 0.0f; // carried; the flash lives muzzleDuration

    void Tick() override;
    // One shot: flash, ray, the hit (if any), the bang.
    void Fire();
};

} // namespace nagar
