#pragma once
// The player's arsenal as content: eleven segmented weapon models (slot 4, the fists, an empty
// holder) built from shared meshes, with a trigger box, a "Slide" controller, a muzzle flash
// quad and light and a shell point each; the in-hand grenade, smoke grenade, sticky bomb and
// rocket; the thrown projectiles, the cartridge case and the impact effects as templates; and
// a synthesised shot sound per weapon and the wheel's whoosh. Everything generated is made
// once per kind and shared by every copy.

#include "engine/scene/Ref.h"

#include <memory>
#include <vector>

namespace nagar {

class AssetCache;
class AudioClip;
class Runtime;
class SceneObject;
class PlayerGun;

// Template names.
namespace weapontemplates {
inline constexpr const char* Grenade = "Grenade";
inline constexpr const char* SmokeGrenade = "SmokeGrenade";
inline constexpr const char* StickyBomb = "StickyBomb";
inline constexpr const char* Rocket = "Rocket";
inline constexpr const char* BulletShell = "BulletShell";
inline constexpr const char* WallImpact = "WallImpact";
inline constexpr const char* SparkImpact = "SparkImpact";
inline constexpr const char* GlassImpact = "GlassImpact";
inline constexpr const char* BloodImpact = "BloodImpact";
inline constexpr const char* BulletHole = "BulletHole";
inline constexpr const char* BloodHole = "BloodHole";
} // namespace weapontemplates

// The projectiles, the shell and the effects.
void RegisterWeaponTemplates(Runtime& runtime);

struct WeaponSounds {
    std::vector<std::shared_ptr<AudioClip>> shots; // by weapon number; the fists' is silent
    std::shared_ptr<AudioClip> wheel;              // a looping whoosh
};
std::shared_ptr<const WeaponSounds> SharedWeaponSounds(AssetCache& assets);

// Builds the weapon holder in the character's right hand and the throw points on its root,
// and fills the gun's per-weapon lists, in-hand objects, spawn points, sounds and templates.
// Returns the holder.
SceneObject& BuildWeapons(SceneObject& characterRoot, SceneObject& rightHand, PlayerGun& gun);

} // namespace nagar
