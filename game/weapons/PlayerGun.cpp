/*
 * Runs the weapon a player holds, from its choice on the wheel to the ray or projectile that
 * leaves it. Start hooks up the wheel buttons and selects the fists; from then on Tick handles
 * fire input, the drop on death, the animation layer weights and the wheel, in that order.
 * SwitchWeapon stores the number that indexes the per-weapon lists. Fire leads to GunFire, paced
 * by coolDown, or to LockOutFire, which blocks for a second; both take canShoot away until a
 * sequence returns it. Rays end in the hit rows, while thrown weapons and rockets spawn a
 * projectile.
 */
#include "PlayerGun.h"

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/base/Log.h"
#include "engine/base/MathUtil.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Runtime.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "game/cameras/PlayerCamAnim.h"
#include "game/cameras/SmoothFollowClip.h"
#include "game/core/Controls.h"
#include "game/core/Easing.h"
#include "game/player/PlayerControl.h"
#include "game/player/PlayerDeath.h"
#include "game/player/PlayerSpecialAbility.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nagar {

namespace {

// The poses a selection cross-fades to, by weapon number (the fists have none).
struct Poses {
    const char* first;
    const char* second;
};
// Rows stand in weapon-number order, so a new weapon needs its row at the matching index. A row
// left off the end would still compile, as null names. The null row is the fists', and
// SwitchWeapon must keep it away from the animator.
constexpr Poses kPoses[PlayerGun::kWeaponCount] = {{"NoGun", "AimPistol"},
                                                   {"RifleIdle", "AimRifleAK"},
                                                   {"RifleIdle", "AimRifleAK"},
                                                   {"RifleIdle", "AimRifleAK"},
                                                   {nullptr, nullptr},
                                                   {"RifleIdle", "AimRifleAK"},
                                                   {"RifleIdle", "AimRifleAK"},
                                                   {"AIM", "AIM"},
                                                   {"RifleIdle", "AimRifleAK"},
                                                   {"AIM", "AIM"},
                                                   {"AIM", "AIM"}};

// The fists count as in range, so code that needs a real gun tests kFists as well.
bool InRange(int w) { return w >= 0 && w < PlayerGun::kWeaponCount; }

} // namespace

// --- lookups ------------------------------------------------------------------------------

bool PlayerGun::Present(bool present, const char* field) {
    if (present) return true;
    // The field name alone is the key: a model missing for weapon 3 and another for weapon 5 give
    // one "meshes" line between them. This keeps checks that run on each frame or shot from
    // flooding the log.
    if (std::find(reported_.begin(), reported_.end(), field) == reported_.end()) {
        reported_.emplace_back(field);
        LogWarning(gameObject().name() + ": PlayerGun has no " + field + "; that step is skipped");
    }
    return false;
}

// Turns a negative number, a short list and an empty reference into the same null result, so
// callers test just the pointer. The sign is tested before the cast, because -1 as size_t would be
// a huge index.
template <class T> T* PlayerGun::Entry(const std::vector<Ref<T>>& list, int w, const char* field) {
    T* entry = w >= 0 && size_t(w) < list.size() ? list[size_t(w)].Get() : nullptr;
    return Present(entry != nullptr, field) ? entry : nullptr;
}

// These four queries read a missing component as "no", so a gun in a scene without a death or
// ability script still works.
bool PlayerGun::Aiming() const { return smoothFollowClip && smoothFollowClip->aiming; }
bool PlayerGun::Falling() const { return playerControl && playerControl->loseControl; }
bool PlayerGun::Dead() const { return playerDeath && playerDeath->died; }
bool PlayerGun::AbilityActive() const { return ability && ability->active; }

// The trigger counts only when pulled fully: an axis value of 0.99 does not fire.
bool PlayerGun::FireInput() const {
    return input_ && (input_->GetButton(controls::Fire) || input_->GetAxis(controls::RightTrigger) == 1.0f);
}

void PlayerGun::SetTimeScale(float scale) { scene().SetTimeScale(scale); }

SceneObject* PlayerGun::WeaponButton(int index) const {
    return index >= 0 && size_t(index) < controlButts.size() ? controlButts[size_t(index)].Get() : nullptr;
}

void PlayerGun::SetWeaponCamera(Camera* camera) { weaponCam = Ref<Camera>(camera); }

void PlayerGun::Record(const char* kind, int w) {
    scene().runtime().events().Record(time().time, kind, std::to_string(w));
}

// --- start-up -----------------------------------------------------------------------------

void PlayerGun::Start() {
    input_ = scene().runtime().FindService<Input>();
    weaponCam = Ref<Camera>(Camera::main(scene()));
    // The buttons can outlive the gun, so each listener holds a Ref and tests it before the call
    // instead of capturing a bare pointer.
    Ref<PlayerGun> self(this);
    for (int i = 0; i < kWeaponCount; ++i)
        if (ui::Button* button = Entry(wheelButtons, i, "wheelButtons"))
            button->onClick.AddListener([self, i] {
                if (self) self->SwitchWeapon(i);
            });
    Invoke("HideMeshes", 0.01f, [this] { HideMeshes(); });
    // The weapon field starts at 0, the pistol; this call makes the fists the real starting state
    // and brings the buttons and models into line with it.
    SwitchWeapon(kFists);
}

void PlayerGun::OnDestroy() {
    // A gun gone with its wheel open must not leave the mouse unable to look.
    if (showWheel && input_) input_->SetPointerWanted(false);
}

// --- selection ----------------------------------------------------------------------------

void PlayerGun::HideMeshes() {
    for (const Ref<SceneObject>& m : meshes)
        if (m) m->SetActive(false);
}

void PlayerGun::AimButtons(bool aim, bool shoot) {
    if (SceneObject* b = WeaponButton(kAimButton)) b->SetActive(aim);
    if (SceneObject* b = WeaponButton(kFireButton)) b->SetActive(shoot);
}

// Accepts any number and stores it before checking it, so readers of weapon must do their own
// range test. canShoot is left alone: after a sniper shot, changing to the rifle does not end the
// one-second lock.
void PlayerGun::SwitchWeapon(int w) {
    weapon = w;
    // Hiding the whole list first means the previous weapon need not be known, and no two models
    // stay visible together.
    HideMeshes();
    // Picking a weapon also closes the wheel, which gives back the pointer and normal speed under
    // the conditions in ShowWheel.
    ShowWheel(false);
    if (InRange(w) && w != kFists) {
        // Seconds between shots for weapons that go through GunFire: 0.4 allows 2.5 pistol shots a
        // second, 0.08 allows 12.5 for the automatics. The lock-out weapons get 0.08 too but never
        // wait on it.
        coolDown = w == kPistol ? 0.4f : 0.08f;
        AimButtons(true, true);
        if (SceneObject* model = Entry(meshes, w, "meshes")) model->SetActive(true);
        if (Present(bool(gunSound), "gunSound")) {
            const bool hasClip = size_t(w) < gunSoundClips.size() && gunSoundClips[size_t(w)];
            // With no clip for this weapon the source keeps the one it had.
            if (Present(hasClip, "gunSoundClips")) gunSound->clip = gunSoundClips[size_t(w)];
            gunSound->loop = false;
        }
        if (Present(bool(_anim), "_anim")) {
            _anim->CrossFadeInFixedTime(kPoses[w].first, 0.2f);
            _anim->CrossFadeInFixedTime(kPoses[w].second, 0.2f);
        }
        if (CamersmoothScript) CamersmoothScript->Sniperhai = w == kSniper;
    } else if (w == kFists) {
        AimButtons(false, false);
        if (smoothFollowClip) smoothFollowClip->aiming = false;
        CrossHair(false);
    } else {
        // A number no weapon has: nothing to aim or fire, and no list is indexed with it.
        AimButtons(false, false);
    }
    // Runs for all three branches, so the punch button also goes away for a number no weapon has.
    if (SceneObject* punch = WeaponButton(kPunchButton)) punch->SetActive(w == kFists);
}

// --- the wheel ----------------------------------------------------------------------------

void PlayerGun::ShowWheel(bool enable) {
    showWheel = enable;
    // The wheel is picked with the pointer on the desktop.
    if (input_) input_->SetPointerWanted(enable);
    if (green) green->enabled = enable;
    if (vignette) vignette->enabled = enable;
    if (enable && wheelFx) wheelFx->Play();
    // The ability keeps its own slow motion; and closing the wheel over a dead player leaves
    // death's slow motion running until the reload.
    if (AbilityActive()) return;
    if (enable)
        SetTimeScale(0.1f);
    else if (!Dead())
        SetTimeScale(1.0f);
}

void PlayerGun::Wheel() {
    const float dt = time().delta;
    // A falling player cannot open the wheel, and one already open is closed. The keyboard control
    // toggles, while the pad control shows the wheel only as long as it is held.
    if (!Falling()) {
        if (input_ && input_->GetButtonDown(controls::WeaponWheel))
            ShowWheel(!showWheel);
        else if (input_ && input_->GetButtonDown(controls::PadWeaponWheel))
            ShowWheel(true);
        else if (input_ && input_->GetButtonUp(controls::PadWeaponWheel))
            ShowWheel(false);
    } else if (showWheel) {
        ShowWheel(false);
    }

    auto setVignetteAlpha = [&](float target, float rate) {
        if (!vignette) return;
        ui::Color c = vignette->color;
        c.w = EaseToward(c.w, target, rate * dt);
        vignette->color = c;
    };
    // Switching on takes effect at once; switching off waits until the group's alpha has reached
    // 0. That alpha is written at the end of this method, so the test sees the previous frame's
    // value, and a fading wheel still takes input.
    auto setGroups = [&](bool on) {
        for (ui::CanvasGroup* g : {canvasGroup.Get(), canvasGroupNew.Get()}) {
            if (!g) continue;
            if (on || float(g->alpha) <= 0.0f) {
                g->blocksRaycasts = on;
                g->interactable = on;
            }
        }
    };
    if (showWheel) {
        setVignetteAlpha(0.3f, 20.0f);
        if (wheelFx) {
            wheelFx->pitch = 1.0f;
            wheelFx->volume = 1.0f;
        }
        setGroups(true);
        // Opens at 30 per second and closes at 3, so a full wheel needs a third of a second of
        // delta time to fade out.
        wheelFade = MoveTowards(wheelFade, 1.0f, 30.0f * dt);
    } else {
        setVignetteAlpha(0.0f, 10.0f);
        if (wheelFx) {
            wheelFx->pitch = EaseToward(wheelFx->pitch, 3.0f, 2.0f * dt);
            wheelFx->volume = EaseToward(wheelFx->volume, 0.0f, 3.0f * dt);
            // The closing sound glides up in pitch towards 3 while its volume falls, and is cut
            // once the pitch passes 2. During the ability it is left playing.
            if (wheelFx->pitch > 2.0f && !AbilityActive()) wheelFx->Stop();
        }
        setGroups(false);
        wheelFade = MoveTowards(wheelFade, 0.0f, 3.0f * dt);
    }
    if (canvasGroup) canvasGroup->alpha = wheelFade;
    if (canvasGroupNew) canvasGroupNew->alpha = wheelFade;
}

// Pushing right gives (1, 0), so atan2(1, 0) is 90. Pushing left gives -90, which the wrap turns
// into 270. Pulling down, with rv = 1, gives 180.
float PlayerGun::StickHeading(float rh, float rv) {
    // The compass heading of (rh, 0, -rv): up is 0, right 90.
    double deg = std::atan2(double(rh), double(-rv)) * 180.0 / std::numbers::pi;
    if (deg < 0) deg += 360.0;
    return float(deg);
}

// Heading 90 is 1.75 slots and rounds to 2, the assault rifle; 206 is 4.01 and gives 4, the fists.
// From about 334.1 upwards the result is 7. Headings of 0 to 360 therefore reach weapons 0 to 7;
// the later ones need their wheel buttons.
int PlayerGun::WheelSlotOfHeading(float headingDeg) {
    // Seven slots of 51.4° round to eight values: the last one, a half slot wide, is slot 7.
    return RoundHalfToEven(float(double(headingDeg) / double(kStickSlot)));
}

void PlayerGun::JoystickWheelSelector() {
    if (!input_) return;
    const float rh = input_->GetAxis(controls::PadLookX), rv = input_->GetAxis(controls::PadLookY);
    // A centred stick leaves the last slot in place, so letting the stick spring back before
    // releasing the button keeps the choice. Until the stick has moved, the value is the initial
    // 0, the pistol.
    if (rh != 0.0f || rv != 0.0f) _joyDir = float(WheelSlotOfHeading(StickHeading(rh, rv)));
    const int slot = int(_joyDir);
    if (input_->GetButton(controls::PadWeaponWheel)) {
        for (int i = 0; i < int(wheelButtons.size()); ++i)
            if (ui::Button* b = wheelButtons[size_t(i)].Get()) b->highlighted = i == slot;
    }
    // Wheel, which Tick calls earlier, has already closed the wheel on this same release; the
    // selection itself happens here.
    if (input_->GetButtonUp(controls::PadWeaponWheel)) {
        for (const Ref<ui::Button>& b : wheelButtons)
            if (b) b->highlighted = false;
        SwitchWeapon(slot);
    }
}

// --- aiming presentation ------------------------------------------------------------------

void PlayerGun::CrossHair(bool show) {
    // Moves the alpha one step per call, so a full fade needs a call on each frame, as Tick makes.
    // An open wheel overrides show and fades the crosshair ten times as fast.
    if (!Present(bool(crossHair), "crossHair")) return;
    const float dt = time().delta;
    ui::Color c = crossHair->color;
    if (showWheel)
        c.w = EaseToward(c.w, 0.0f, 100.0f * dt);
    else
        c.w = EaseToward(c.w, show ? 1.0f : 0.0f, 10.0f * dt);
    crossHair->color = c;
}

void PlayerGun::WeaponCheck() {
    const float dt = time().delta;
    const bool aiming = Aiming();
    const bool riding = playerControl && playerControl->handsOnHandle;
    const bool rifle = weapon == kAssaultRifle;
    // Only the assault rifle uses the hold-gun layer, and only while the hands are free: aiming,
    // riding and falling all bring it down.
    const float target = rifle && !aiming && !riding && !Falling() ? 1.0f : 0.0f;
    // In a jump the weight sinks at 1 per second instead of 3, so the arms leave the pose more
    // gently.
    if (rifle && !aiming && playerControl && playerControl->isJumping)
        holdGunWeight = MoveTowards(holdGunWeight, 0.0f, dt);
    else
        holdGunWeight = MoveTowards(holdGunWeight, target, 3.0f * dt);
    if (_anim) _anim->SetLayerWeight(kHoldGunLayer, holdGunWeight);
}

// Tick calls this after the aim layer has been set, so a cleared aim shows in the layer weight
// from the next frame.
void PlayerGun::AimCheck() {
    if ((Falling() || weapon == kFists) && smoothFollowClip) smoothFollowClip->aiming = false;
}

// --- frame tick ---------------------------------------------------------------------------

void PlayerGun::Tick() {
    const float dt = time().delta;
    // 1. The slow-motion key.
    if (input_ && input_->GetKey(kSlowMotionKey)) SetTimeScale(0.1f);

    // 2. Fire.
    const bool controllable = playerControl && playerControl->controlable;
    if (Falling() && !controllable) {
        // Once per weapon per fall: a flash left on when the fall began goes out.
        if (InRange(weapon) && weapon != kFists && !(muzzleStoppedThisFall_ & (1u << weapon))) {
            // Weapon 3 sets bit 8. Without the mark a new StopMuzzle would start on every frame of
            // the fall; the mask is cleared once the player is no longer both falling and out of
            // control.
            muzzleStoppedThisFall_ |= 1u << weapon;
            StartSequence("StopMuzzle", StopMuzzle());
        }
    } else {
        muzzleStoppedThisFall_ = 0;
        const bool fire = FireInput();
        if (canShoot && fire) {
            if (Aiming()) {
                isShooting = true;
                Fire(weapon);
            }
        } else if (canShoot && !fire) {
            // During the pause between shots neither branch runs, so isShooting stays true through
            // a burst and drops only when the trigger is up and the gun is ready again.
            isShooting = false;
        }
    }

    // 3. The dead drop what they hold.
    if (Dead() && weapon != kFists) DropWeapon(weapon);

    // 4. Aim layer.
    if (Aiming() && weapon != kFists) {
        CrossHair(true);
        aimWeight = EaseToward(aimWeight, 1.0f, 8.0f * dt);
    } else if (Aiming()) {
        // Aiming with bare fists lowers the layer and leaves the crosshair alone; AimCheck then
        // ends the aim in this same frame.
        aimWeight = EaseToward(aimWeight, 0.0f, 8.0f * dt);
    } else {
        CrossHair(false);
        aimWeight = EaseToward(aimWeight, 0.0f, 6.0f * dt);
    }
    if (_anim) _anim->SetLayerWeight(kAimLayer, aimWeight);

    WeaponCheck();
    AimCheck();
    Wheel();
    JoystickWheelSelector();
}

void PlayerGun::LateTick() {
    if (!hipsActive) return;
    const bool phoneOut = false; // the phone comes later; until then it is always put away
    const bool firstPersonHidden = camerafps && !camerafps->activeSelf();
    const bool iships = playerControl && playerControl->iships;
    // The hips are hidden only with bare fists on a standing player whose first-person camera
    // object exists and is inactive. Any other state shows them.
    const bool hide = weapon == kFists && !phoneOut && firstPersonHidden && !Falling() && !iships;
    hipsActive->SetActive(!hide);
}

// --- firing -------------------------------------------------------------------------------

void PlayerGun::Fire(int w) {
    switch (w) {
    case kPistol:
        PistolShoot();
        break;
    case kSniper:
        SniperShoot();
        break;
    case kAssaultRifle:
        AkShoot();
        break;
    case kSmg:
        SMGShoot();
        break;
    case kMachineGun:
        MachineShoot();
        break;
    case kShotgun:
        ShotGunShoot();
        break;
    case kGrenade:
        GranadeShoot();
        break;
    case kRocketLauncher:
        RPGgunShoot();
        break;
    case kSmokeGrenade:
        SmokeShoot();
        break;
    case kStickyBomb:
        StickyShoot();
        break;
    default:
        break; // the fists fight hand to hand; other numbers hold nothing
    }
}

void PlayerGun::PistolShoot() { GunFire(kPistol, "Shooting_pistol"); }
void PlayerGun::AkShoot() { GunFire(kAssaultRifle, "Shooting_rifle"); }
void PlayerGun::SMGShoot() { GunFire(kSmg, "Shooting_rifle"); }
void PlayerGun::MachineShoot() { GunFire(kMachineGun, "Shooting_rifle"); }
void PlayerGun::SniperShoot() { LockOutFire(kSniper, "Shooting_rifle"); }
void PlayerGun::ShotGunShoot() { LockOutFire(kShotgun, "Shooting_rifle"); }
void PlayerGun::GranadeShoot() { LockOutFire(kGrenade, "Throw"); }
void PlayerGun::RPGgunShoot() { LockOutFire(kRocketLauncher, "Shooting_rifle"); }
void PlayerGun::SmokeShoot() { LockOutFire(kSmokeGrenade, "Throw"); }
void PlayerGun::StickyShoot() { LockOutFire(kStickyBomb, "Throw"); }

void PlayerGun::PlayOnPlayer(const char* state) {
    if (!Present(bool(_anim), "_anim")) return;
    // The state name doubles as the log key, so each missing state is reported once.
    if (Present(_anim->HasState(state), state)) _anim->Play(state, -1, 0.0f);
}

// Does not test canShoot itself; Tick does that before calling Fire.
void PlayerGun::GunFire(int w, const char* clip) {
    if (Animator* slide = Entry(_weaponsAnim, w, "_weaponsAnim")) slide->Play("Slide", -1, 0.0f);
    PlayOnPlayer(clip);
    StartSequence("ShootDelay", ShootDelay());
    if (_camAnim) _camAnim->HardShake(0.3f);
    Record("shot", w);
    Shoot();
}

void PlayerGun::LockOutFire(int w, const char* clip) {
    if (!canShoot) return;
    if (Animator* slide = Entry(_weaponsAnim, w, "_weaponsAnim")) slide->Play("Slide", -1, 0.0f);
    PlayOnPlayer(clip);
    // Cleared directly, before the sequence that returns it is started, so a second call in the
    // same frame stops at the test above.
    canShoot = false;
    StartSequence("ShootSniperOn", ShootSniperOn());
    if (_camAnim) _camAnim->HardShake(0.3f);
    Record("shot", w);
    if (w == kSniper)
        ShootSniper();
    else if (w == kShotgun)
        Shoot();
    else
        Throw(w);
}

void PlayerGun::Throw(int w) {
    // Pointers to the gun's own fields, so that one code path serves four weapons and hiding the
    // in-hand model acts on the real member. Field names travel along for the log.
    struct Launch {
        const TemplateRef* projectile;
        const char* field;
        const Ref<Transform>* point;
        const char* pointField;
        Ref<SceneObject>* inHand;
    };
    const Launch launch =
        w == kGrenade ? Launch{&ThrowObject, "ThrowObject", &ObjectfirePoint, "ObjectfirePoint", &DemoThrow}
        : w == kSmokeGrenade
            ? Launch{&ThrowSmoke, "ThrowSmoke", &ObjectfirePoint, "ObjectfirePoint", &DemoSmoke}
        : w == kStickyBomb ? Launch{&ThrowSticky, "ThrowSticky", &StickyPoint, "StickyPoint", &DemoSticky}
                           : Launch{&ThrowRPG, "ThrowRPG", &RPGfirePoint, "RPGfirePoint", &DemoRPG};
    // A missing template or launch point skips only the spawn; the in-hand model is still hidden
    // and its reload still runs. The point is not checked when the template is missing.
    if (Present(!launch.projectile->empty(), launch.field) &&
        Present(bool(*launch.point), launch.pointField)) {
        const Transform& at = **launch.point;
        scene().Spawn(*launch.projectile, at.position(), at.rotation());
    }
    if (*launch.inHand) (*launch.inHand)->SetActive(false);
    switch (w) {
    case kGrenade:
        StartSequence("ReloadThroowGranade", ReloadThroowGranade());
        break;
    case kSmokeGrenade:
        StartSequence("ReloadThroowSmoke", ReloadThroowSmoke());
        break;
    case kStickyBomb:
        StartSequence("ReloadThroowSticky", ReloadThroowSticky());
        break;
    default:
        StartSequence("ReloadRPG", ReloadRPG());
        break;
    }
}

// coolDown is read as the wait begins, so changing weapon during the pause does not alter its
// length.
Sequence PlayerGun::ShootDelay() {
    canShoot = false;
    co_await Wait(coolDown);
    canShoot = true;
}

Sequence PlayerGun::ShootSniperOn() {
    co_await Wait(1.0);
    PlayOnPlayer("Shooting_rifle");
    canShoot = true;
}

// The wait governs just when the rocket in hand is shown again. Readiness to fire comes from
// ShootSniperOn after its own second, whatever throwreloadTime is.
Sequence PlayerGun::ReloadRPG() {
    PlayOnPlayer("RPG_Reload");
    co_await Wait(throwreloadTime);
    if (DemoRPG) DemoRPG->SetActive(true);
}

Sequence PlayerGun::ReloadThroowGranade() {
    co_await Wait(throwreloadTime);
    if (DemoThrow) DemoThrow->SetActive(true);
}

Sequence PlayerGun::ReloadThroowSmoke() {
    co_await Wait(throwreloadTime);
    if (DemoSmoke) DemoSmoke->SetActive(true);
}

Sequence PlayerGun::ReloadThroowSticky() {
    co_await Wait(throwreloadTime);
    if (DemoSticky) DemoSticky->SetActive(true);
}

void PlayerGun::Muzzle() {
    MeshRenderer* flash = Entry(muzzleRenderer, weapon, "muzzleRenderer");
    Light* light = Entry(muzzleLight, weapon, "muzzleLight");
    if (flash) {
        flash->transform().Rotate(Vec3{0, 0, 1}, float(RandomWhole(scene().random(), 0, 359)));
        // Toggles instead of switching on, so it relies on the previous flash being out.
        // StopMuzzle waits 0.05 s, shorter than the smallest coolDown of 0.08 s, which leaves time
        // for that between shots.
        flash->enabled = !bool(flash->enabled);
    }
    if (light) light->enabled = !bool(light->enabled);
    StartSequence("StopMuzzle", StopMuzzle());
}

Sequence PlayerGun::StopMuzzle() {
    co_await Wait(0.05);
    // The weapon can change during the wait, so the number is tested afterwards. Without this a
    // number outside the list would be logged as missing scene data.
    if (!InRange(weapon)) co_return;
    if (MeshRenderer* flash = Entry(muzzleRenderer, weapon, "muzzleRenderer")) flash->enabled = false;
    if (Light* light = Entry(muzzleLight, weapon, "muzzleLight")) light->enabled = false;
}

// --- one shot -----------------------------------------------------------------------------

void PlayerGun::Shoot() { ShootRay(false); }
void PlayerGun::ShootSniper() { ShootRay(true); }

void PlayerGun::EjectShell() {
    if (!Present(!bulletShell.empty(), "bulletShell")) return;
    Transform* at = Entry(shellPos, weapon, "shellPos");
    if (!at) return;
    Random& random = scene().random();
    // The position comes from the weapon's shell point but the rotation from the gun's own
    // transform, the same frame the velocity below is given in.
    SceneObject* shell = scene().Spawn(bulletShell, at->position(), transform().rotation());
    if (!shell) return;
    // Scheduled before the body is looked up, so a case without a rigid body disappears after a
    // second too.
    scene().Destroy(*shell, 1.0f);
    RigidBody* body = shell->GetComponent<RigidBody>();
    if (!body) return;
    // In the gun's frame this gives x from 1 to 4, y from 2 to 4 and z from 0 to 1: always to the
    // right and up, never backwards.
    const Vec3 local{float(RandomWhole(random, -2, 1) + 3), float(RandomWhole(random, -1, 1) + 3),
                     float(RandomWhole(random, -1, 0) + 1)};
    body->SetVelocity(transform().TransformDirection(local));
    const float k = float(RandomWhole(random, 1000, 4999));
    // Each axis gets either no spin or -k, so some cases fly without tumbling.
    body->AddRelativeTorque({float(RandomWhole(random, -1, 0)) * k, float(RandomWhole(random, -1, 0)) * k, 0},
                            ForceMode::Impulse);
}

void PlayerGun::ShootRay(bool sniper) {
    // Flash, sound and shell come before the ray, so a shot that meets nothing, or has no camera,
    // still looks and sounds fired.
    Muzzle();
    if (Present(bool(gunSound), "gunSound")) {
        // The pitch follows the time scale: 0.96 to 1.08 at normal speed, 0.24 to 0.27 at a scale
        // of 0.1. The added 0.2 keeps it above zero when time stands still.
        gunSound->pitch = RandomReal(scene().random(), 0.8f, 0.9f) * (time().scale + 0.2f);
        gunSound->Play();
    }
    EjectShell();

    // Two levels of spread: dead centre, or atan(1 / steadiness) off in a random direction.
    Random& random = scene().random();
    const float s = float(RandomWhole(random, 0, 1));
    const float theta = RandomReal(random, 0.0f, 2.0f * std::numbers::pi_v<float>);
    if (!Present(bool(weaponCam), "weaponCam")) return;
    const Transform& cam = weaponCam->transform();
    // With s = 1 and a steadiness of 120 the ray is about 0.48 degrees off, some 0.83 m at 100 m.
    // A higher steadiness narrows this; with s = 0 theta has no effect.
    const Vec3 local = Vec3{s * std::cos(theta), s * std::sin(theta), steadiness}.Normalized();
    RaycastHit hit;
    if (!scene().Service<PhysicsWorld>().Raycast(cam.position(), cam.TransformDirection(local), &hit,
                                                 kShotRange, gunLayerMask))
        return;
    if (!hit.collider) return;
    SceneObject& object = hit.collider->gameObject();
    // ShotHit holds references, here to the local hit, so it is valid only during this call and a
    // row must copy what it wants to keep.
    hitRows_.Resolve(*this, {hit, object, object.transform().root().gameObject(), sniper});
}

Sequence PlayerGun::BulletForce() {
    co_await Wait(0.01);
    // lastHit is tested after the wait, right before use. Bodies are gathered within 10 m, while
    // the explosion itself has a radius of 5.
    if (lastHit) PushBodiesAround(scene().Service<PhysicsWorld>(), lastHit->position(), 10.0f, 1.0f, 5.0f);
    co_await Wait(0.2);
}

// --- death --------------------------------------------------------------------------------

void PlayerGun::DropWeapon(int w) {
    if (droppedOnce) return;
    // Tick calls this on every frame of death, as weapon keeps its number. The flag is set before
    // the model is looked up, so a missing model also uses up the one drop.
    droppedOnce = true;
    SceneObject* model = InRange(w) ? Entry(meshes, w, "meshes") : nullptr;
    if (!model) return;
    // Detached before it gets physics, so the body falls freely instead of being carried along by
    // the hand.
    model->transform().SetParent(nullptr, true);
    RigidBody* body = model->GetComponent<RigidBody>();
    // A model that already has a rigid body keeps it; only its mass and interpolation are set.
    if (!body) body = &model->AddComponent<RigidBody>();
    body->SetMass(3.0f);
    body->interpolation = RigidbodyInterpolation::Interpolate;
    // As a trigger the box would pass through the ground; made solid, it lets the weapon come to
    // rest.
    if (auto* box = model->GetComponent<BoxCollider>()) box->SetTrigger(false);
    Record("weaponDrop", w);
}

} // namespace nagar
