#pragma once
// The weapon the player holds: the eleven-slot wheel that picks it, the aim and hold-gun
// layers, the crosshair, the fire input with each weapon's pacing, muzzle flashes, cartridge
// cases and thrown projectiles, and the drop on death. Shots are single rays from the weapon
// camera; what they do to what they meet is an ordered list of hit rows (ShotHits.h).
//
// Weapon numbers: 0 pistol, 1 sniper rifle, 2 assault rifle, 3 sub-machine gun, 4 fists,
// 5 machine gun, 6 shotgun, 7 grenade, 8 rocket launcher, 9 smoke grenade, 10 sticky bomb.

#include "ShotHits.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Template.h"
#include "game/player/CarriedGun.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nagar {

class Animator;
class AudioClip;
class AudioSource;
class Camera;
class Input;
class Light;
class MeshRenderer;
class PlayerCamAnim;
class PlayerCellphone;
class PlayerControl;
class PlayerDeath;
class PlayerSpecialAbility;
class SmoothFollowClip;
namespace ui {
class Button;
class CanvasGroup;
class Image;
} // namespace ui

class PlayerGun : public CarriedGun {
public:
    static constexpr int kWeaponCount = 11;
    static constexpr int kPistol = 0, kSniper = 1, kAssaultRifle = 2, kSmg = 3, kMachineGun = 5, kShotgun = 6,
                         kGrenade = 7, kRocketLauncher = 8, kSmokeGrenade = 9, kStickyBomb = 10;
    static constexpr int kAimLayer = 3, kHoldGunLayer = 9;
    static constexpr float kShotRange = 500.0f;
    // One wheel slot of the right stick, degrees.
    static constexpr float kStickSlot = 51.4f;
    // The raw key that slows time while held (a tester's key the game keeps).
    static constexpr const char* kSlowMotionKey = "c";

    Ref<SceneObject> hipsActive;
    Ref<SmoothFollowClip> CamersmoothScript;
    Ref<PlayerCellphone> cellphone; // empty: the phone is put away
    Ref<SceneObject> camerafps;
    TemplateRef ThrowObject, ThrowRPG, ThrowSmoke, ThrowSticky;
    Ref<SceneObject> DemoRPG, DemoThrow, DemoSmoke, DemoSticky;
    Ref<Transform> ObjectfirePoint, RPGfirePoint, StickyPoint;
    float throwreloadTime = 0.0f; // seconds until the in-hand projectile shows again
    bool showWheel = false;
    float wheelFade = 0.0f;
    bool droppedOnce = false;
    bool canShoot = true;
    bool isShooting = false;
    Ref<ui::CanvasGroup> canvasGroup, canvasGroupNew;
    std::vector<Ref<SceneObject>> meshes;
    std::vector<Ref<ui::Button>> wheelButtons;
    std::vector<Ref<SceneObject>> controlButts; // [0] aim, [1] fire, [2] punch
    Ref<AudioSource> wheelFx;
    uint32_t gunLayerMask = 0;
    int weapon = 0;
    float steadiness = 120.0f;
    float coolDown = 0.0f;
    float aimWeight = 0.0f, holdGunWeight = 0.0f;
    Ref<AudioSource> gunSound;
    std::vector<std::shared_ptr<AudioClip>> gunSoundClips;
    TemplateRef wallImpact, sparkImpact, glassImpact, bulletHole, bloodHole, bloodImpact, bulletShell;
    std::vector<Ref<MeshRenderer>> muzzleRenderer;
    std::vector<Ref<Light>> muzzleLight;
    std::vector<Ref<Transform>> shellPos;
    Ref<ui::Image> crossHair, vignette, green;
    std::vector<Ref<Animator>> _weaponsAnim;
    Ref<PlayerCamAnim> _camAnim;
    Ref<Animator> _anim;
    Ref<PlayerControl> playerControl;
    Ref<PlayerSpecialAbility> ability;
    Ref<SmoothFollowClip> smoothFollowClip;
    Ref<PlayerDeath> playerDeath;
    Ref<Camera> weaponCam;
    Ref<Transform> lastHit;
    float _joyDir = 0.0f;

    void Start() override;
    void OnDestroy() override;
    void Tick() override;
    void LateTick() override;

    void SwitchWeapon(int w);
    void ShowWheel(bool enable);
    void Wheel();
    void JoystickWheelSelector();
    void AimButtons(bool aim, bool shoot);
    void CrossHair(bool show);
    void WeaponCheck();
    void AimCheck();

    void PistolShoot();
    void SniperShoot();
    void AkShoot();
    void SMGShoot();
    void MachineShoot();
    void ShotGunShoot();
    void GranadeShoot();
    void RPGgunShoot();
    void SmokeShoot();
    void StickyShoot();
    // The fire operation of weapon `w`; nothing for the fists or a number outside 0..10.
    void Fire(int w);

    void Shoot();
    void ShootSniper();
    void Muzzle();
    Sequence ShootDelay();
    Sequence ShootSniperOn();
    Sequence StopMuzzle();
    Sequence BulletForce();
    Sequence ReloadRPG();
    Sequence ReloadThroowGranade();
    Sequence ReloadThroowSmoke();
    Sequence ReloadThroowSticky();

    void DropWeapon(int w);
    void HideMeshes();

    // The wheel slot 0..7 a stick heading points at (degrees from straight up, clockwise).
    static int WheelSlotOfHeading(float headingDeg);
    // The heading, 0..360, of the right stick's (RH, RV), pushing up reading RV = -1.
    static float StickHeading(float rh, float rv);

    // What a shot meets, row by row; other subsystems add the rows of their own targets.
    ShotHitRows& hitRows() { return hitRows_; }

    // False, with one log line per field the first time, when scene data the step needs is
    // missing; the step is then skipped.
    bool Present(bool present, const char* field);

    int SelectedWeapon() const override { return weapon; }
    SceneObject* WeaponButton(int index) const override;
    void SetWeaponCamera(Camera* camera) override;

private:
    bool Aiming() const;
    bool Falling() const;
    bool Dead() const;
    bool AbilityActive() const;
    bool FireInput() const;
    void SetTimeScale(float scale);
    void GunFire(int w, const char* clip);
    void LockOutFire(int w, const char* clip);
    void Throw(int w);
    void ShootRay(bool sniper);
    void EjectShell();
    void PlayOnPlayer(const char* state);
    void Record(const char* kind, int w);
    // Per-weapon entries, with one log line per field the first time one is missing.
    template <class T> T* Entry(const std::vector<Ref<T>>& list, int w, const char* field);

    Input* input_ = nullptr;
    ShotHitRows hitRows_ = DefaultShotHitRows();
    std::vector<std::string> reported_;
    uint32_t muzzleStoppedThisFall_ = 0; // one bit per weapon
};

} // namespace nagar
