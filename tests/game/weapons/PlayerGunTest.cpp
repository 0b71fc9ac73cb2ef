// The gun in the player's hands: selection, the wheel and its time scale, the stick, fire
// pacing for every weapon, throws, the drop on death, the weapon holder's pose and bad data.
#include "GunFixture.h"

#include "engine/base/Log.h"

#include <cmath>

namespace nagar::testing {
namespace {

// --- selection ----------------------------------------------------------------------------

struct SwitchCase {
    // Index passed to SwitchWeapon. The table also feeds it -1, which names no slot, to pin down
    // that the number is still stored and the wheel still closes.
    int weapon;
    bool aim, fire, punch; // the three weapon buttons shown afterwards
    float coolDown;        // < 0: left as it was
    bool sniper;
    const char* pose; // state cross-faded on the aim layer, or nullptr
};

TEST(PlayerGunSelection, SwitchWeaponTable) {
    const SwitchCase cases[] = {
        {0, true, true, false, 0.4f, false, "AimPistol"},   {1, true, true, false, 0.08f, true, "AimRifleAK"},
        {2, true, true, false, 0.08f, false, "AimRifleAK"}, {4, false, false, true, -1, false, nullptr},
        {6, true, true, false, 0.08f, false, "AimRifleAK"}, {7, true, true, false, 0.08f, false, "AIM"},
        {10, true, true, false, 0.08f, false, "AIM"},       {11, false, false, false, -1, false, nullptr},
        {-1, false, false, false, -1, false, nullptr},
    };
    for (const SwitchCase& c : cases) {
        GunWorld w;
        // 7.0 matches no cool-down in the table, so a row marked -1 can prove that SwitchWeapon
        // left the value alone. Rows with a real pace must overwrite it with 0.4 or 0.08. Each row
        // gets its own GunWorld, so nothing carries over from the weapon before.
        w.gun->coolDown = 7.0f;
        w.follow->aiming = true;
        w.gun->ShowWheel(true);
        w.gun->SwitchWeapon(c.weapon);
        w.Frames(15); // the cross-fades play out
        const std::string what = "weapon " + std::to_string(c.weapon);
        EXPECT_EQ(w.gun->weapon, c.weapon) << what;
        EXPECT_EQ(w.weaponButtons[0]->activeSelf(), c.aim) << what;
        EXPECT_EQ(w.weaponButtons[1]->activeSelf(), c.fire) << what;
        EXPECT_EQ(w.weaponButtons[2]->activeSelf(), c.punch) << what;
        EXPECT_FLOAT_EQ(w.gun->coolDown, c.coolDown < 0 ? 7.0f : c.coolDown) << what;
        EXPECT_EQ(w.follow->Sniperhai, c.sniper) << what;
        EXPECT_FALSE(w.gun->showWheel) << what;
        EXPECT_FLOAT_EQ(w.rt.timeScale(), 1.0f) << what;
        if (c.weapon == PlayerGun::kFists) {
            EXPECT_FALSE(w.follow->aiming) << what;
        }
        // The fists have a slot in the model list but nothing to show, so their row expects every
        // model hidden. So does the -1 row, because no m equals it.
        for (int m = 0; m < PlayerGun::kWeaponCount; ++m)
            EXPECT_EQ(w.models[size_t(m)]->activeSelf(), m == c.weapon && m != PlayerGun::kFists)
                << what << ", model " << m;
        // Rows without a pose skip the sound checks too. For -1 this guard matters: the cast to
        // size_t would turn it into a huge index into the clips.
        if (c.pose) {
            EXPECT_TRUE(w.player->_animator->IsInState(PlayerGun::kAimLayer, c.pose)) << what;
            EXPECT_EQ(w.gun->gunSound->clip, w.clips[size_t(c.weapon)]) << what;
            EXPECT_FALSE(w.gun->gunSound->loop) << what;
        }
    }
}

TEST_F(GunTest, StartsWithTheFistsAndItsModelsHidden) {
    EXPECT_EQ(gun->weapon, PlayerGun::kFists);
    EXPECT_EQ(gun->weaponCam.Get(), camera) << "the main camera";
    for (SceneObject* m : models) EXPECT_FALSE(m->activeSelf());
    EXPECT_TRUE(weaponButtons[2]->activeSelf());
    EXPECT_FALSE(weaponButtons[1]->activeSelf());
}

TEST_F(GunTest, AWheelButtonSelectsItsWeaponAndClosesTheWheel) {
    script.Press("Tab");
    Frames(1);
    EXPECT_TRUE(gun->showWheel);
    EXPECT_FLOAT_EQ(rt.timeScale(), 0.1f);
    EXPECT_TRUE(gun->green->enabled);
    EXPECT_TRUE(gun->vignette->enabled);
    EXPECT_TRUE(input.pointerWanted()) << "the pointer picks from the wheel";
    // The wheel runs at a tenth of normal speed, so two real seconds are about 0.2 s of game time.
    // The fade has to be complete by then, which is a stricter demand than two seconds at full
    // speed.
    Seconds(2.0f);
    EXPECT_FLOAT_EQ(gun->wheelFade, 1.0f);
    EXPECT_FLOAT_EQ(gun->canvasGroupNew->alpha, 1.0f);
    EXPECT_TRUE(gun->canvasGroupNew->interactable);
    wheel[PlayerGun::kShotgun]->onClick.Invoke();
    EXPECT_EQ(gun->weapon, PlayerGun::kShotgun);
    EXPECT_FALSE(gun->showWheel);
    EXPECT_FLOAT_EQ(rt.timeScale(), 1.0f);
    EXPECT_FALSE(gun->green->enabled);
    EXPECT_FALSE(input.pointerWanted()) << "the mouse looks around again";
    // Closing restores the time scale, the green effect and the pointer at once, but the fade
    // takes time. That is why the wheel's alpha and its click handling are checked a second later
    // and the rest directly after the click.
    Seconds(1.0f);
    EXPECT_FLOAT_EQ(gun->wheelFade, 0.0f);
    EXPECT_FALSE(gun->canvasGroupNew->interactable) << "a closed wheel takes no clicks";
    EXPECT_FALSE(gun->canvasGroup->blocksRaycasts);
}

TEST_F(GunTest, AFallClosesTheWheel) {
    gun->ShowWheel(true);
    // loseControl stays set to the end of the test. The first frame shows that an open wheel is
    // shut, and the Tab press afterwards shows that the same state also refuses a new one.
    player->loseControl = true;
    Frames(1);
    EXPECT_FALSE(gun->showWheel);
    EXPECT_FALSE(input.pointerWanted());
    script.Press("Tab");
    Frames(1);
    EXPECT_FALSE(gun->showWheel) << "no wheel while falling";
}

TEST_F(GunTest, AGunDestroyedWithItsWheelOpenGivesTheMouseBackToLooking) {
    gun->ShowWheel(true);
    // Without this check the last expectation could pass simply because the wheel had never asked
    // for the pointer.
    ASSERT_TRUE(input.pointerWanted());
    scene.Destroy(*gun);
    Frames(1);
    EXPECT_FALSE(input.pointerWanted());
}

TEST_F(GunTest, HoldingTheSlowMotionKeySlowsTime) {
    script.SetKey(Key::C, true);
    Frames(1);
    EXPECT_FLOAT_EQ(rt.timeScale(), 0.1f);
    script.SetKey(Key::C, false);
    Frames(1);
    EXPECT_FLOAT_EQ(rt.timeScale(), 0.1f) << "nothing here brings it back";
}

struct TimeScaleCase {
    bool open, abilityActive, dead;
    float expected; // starting from 0.5
};

// The scale starts at 0.5 because opening writes 0.1 and closing writes 1.0, so an untouched scale
// can be told from either. An active ability blocks both writes, while death blocks just the
// return to 1.0: opening while dead still gives 0.1. The showWheel flag follows the call in all
// eight rows, even where the scale does not move.
TEST(PlayerGunWheel, TimeScaleTable) {
    const TimeScaleCase cases[] = {
        {true, false, false, 0.1f}, {true, true, false, 0.5f},   {true, false, true, 0.1f},
        {true, true, true, 0.5f},   {false, false, false, 1.0f}, {false, true, false, 0.5f},
        {false, false, true, 0.5f}, {false, true, true, 0.5f},
    };
    for (const TimeScaleCase& c : cases) {
        GunWorld w;
        w.ability->active = c.abilityActive;
        w.death->died = c.dead;
        w.rt.SetTimeScale(0.5f);
        w.gun->ShowWheel(c.open);
        EXPECT_FLOAT_EQ(w.rt.timeScale(), c.expected)
            << (c.open ? "open" : "close") << ", ability " << c.abilityActive << ", dead " << c.dead;
        EXPECT_EQ(w.gun->showWheel, c.open);
    }
}

// --- the right stick ----------------------------------------------------------------------

TEST(PlayerGunStick, HeadingsToWheelSlots) {
    // The expected slots fit heading * 7 / 360 rounded to the nearest whole number, giving 0 to 7.
    // 25.7 gives 0.4997 and stays in slot 0, 25.8 gives 0.5017 and moves to 1, 180 gives 3.5 and
    // lands on 4, and 334 gives 6.49 and stays on 6. Slots 0 and 7 are therefore half as wide as
    // the others and meet at straight up, so 359 is slot 7 and does not wrap to 0.
    const struct {
        float heading;
        int slot;
    } cases[] = {{0, 0}, {25.7f, 0}, {25.8f, 1}, {180, 4}, {334, 6}, {359, 7}, {359.99f, 7}};
    for (const auto& c : cases) EXPECT_EQ(PlayerGun::WheelSlotOfHeading(c.heading), c.slot) << c.heading;

    // Up reads -1 on the pad's vertical axis.
    EXPECT_NEAR(PlayerGun::StickHeading(0, -1), 0.0f, 1e-4f);
    EXPECT_NEAR(PlayerGun::StickHeading(1, 0), 90.0f, 1e-4f);
    EXPECT_NEAR(PlayerGun::StickHeading(0, 1), 180.0f, 1e-4f);
    EXPECT_NEAR(PlayerGun::StickHeading(-1, 0), 270.0f, 1e-4f);
    // Slightly left of up is about -0.57 degrees and must come back as 359.43. A negative heading
    // would fall outside the range that WheelSlotOfHeading is tested with. Together the two put
    // this stick position in slot 7, not 0.
    EXPECT_NEAR(PlayerGun::StickHeading(-0.01f, -1), 359.43f, 0.01f);
}

TEST_F(GunTest, HoldingL1AndPointingPicksASlotOnRelease) {
    script.Hold("PS4_L1");
    Frames(1);
    EXPECT_TRUE(gun->showWheel);
    script.Axis("Ps4_RH", 1.0f); // right: 90°, slot 2 (1.75 rounds up)
    Frames(3);
    // _joyDir holds the rounded slot number, not the angle. While L1 is down the slot is merely
    // highlighted; the weapon changes on release.
    EXPECT_FLOAT_EQ(gun->_joyDir, 2.0f);
    EXPECT_TRUE(wheel[2]->highlighted);
    EXPECT_FALSE(wheel[0]->highlighted);
    script.Release("PS4_L1");
    Frames(1);
    EXPECT_EQ(gun->weapon, PlayerGun::kAssaultRifle);
    EXPECT_FALSE(gun->showWheel);
    EXPECT_FLOAT_EQ(rt.timeScale(), 1.0f);
}

TEST_F(GunTest, AnL1TapSelectsTheLastSlotPointedAt) {
    // The gun starts with the fists, so ending on the pistol proves that the tap made a selection.
    // Slot 0 is what _joyDir holds before the stick has been used.
    script.Press("PS4_L1");
    Frames(3);
    EXPECT_EQ(gun->weapon, PlayerGun::kPistol) << "slot 0 without the stick ever moving";
}

// --- firing -------------------------------------------------------------------------------

bool IsThrow(int w) {
    return w == PlayerGun::kGrenade || w == PlayerGun::kRocketLauncher || w == PlayerGun::kSmokeGrenade ||
           w == PlayerGun::kStickyBomb;
}
// Call this for weapons that pass IsThrow. The default branch answers StickyBomb for any other
// number, a pistol included, so a new throwable needs its own case here as well as an entry in
// IsThrow.
const char* ProjectileOf(int w) {
    switch (w) {
    case PlayerGun::kGrenade:
        return "Grenade";
    case PlayerGun::kRocketLauncher:
        return "Rocket";
    case PlayerGun::kSmokeGrenade:
        return "SmokeGrenade";
    default:
        return "StickyBomb";
    }
}

TEST(PlayerGunFiring, FirePacingOfEveryWeapon) {
    struct Rate {
        float fps, timeScale;
    };
    const Rate rates[] = {{30, 1}, {60, 1}, {144, 1}, {60, 0.1f}};
    for (const Rate& rate : rates)
        for (int weapon = 0; weapon < PlayerGun::kWeaponCount; ++weapon) {
            GunWorld w;
            w.gun->SwitchWeapon(weapon);
            // This has to follow SwitchWeapon, which closes the wheel and can put the time scale
            // back to 1. Set earlier, the 0.1 rate could quietly run at full speed.
            w.rt.SetTimeScale(rate.timeScale);
            w.follow->aiming = true;
            w.ClearEvents();
            w.script.Hold("Q");
            const float realDt = 1.0f / rate.fps;
            // Three seconds of game time, not real time: at scale 0.1 they take about thirty real
            // seconds. The bounds below count in the same unit, so one formula serves all four
            // rates.
            w.GameSeconds(3.0, realDt);
            const std::string what = "weapon " + std::to_string(weapon) + " at " +
                                     std::to_string(int(rate.fps)) + " fps, scale " +
                                     std::to_string(rate.timeScale);
            const int shots = w.Count("shot", std::to_string(weapon));
            EXPECT_EQ(w.Count("shot"), shots) << what << ": only the held weapon fires";
            if (weapon == PlayerGun::kFists) {
                EXPECT_EQ(shots, 0) << what;
                continue;
            }
            EXPECT_TRUE(w.gun->isShooting) << what;
            const double step = realDt * rate.timeScale;
            // These weapons wait a full second between shots even though SwitchWeapon gives
            // several of them a coolDown of 0.08. For them the lock-out sets the pace, not
            // coolDown.
            const bool lockOut = weapon == 1 || weapon >= 6;
            // Pistol at 60 fps: the step is 1/60, so the lower bound is floor(3 / 0.4333) = 6 and
            // the upper is ceil(7.5) + 1 = 9. The rifle at 30 fps may lose two frames of 0.033 s
            // per shot, which gives floor(3 / 0.1467) = 20 against an upper bound of 39.
            const double pace = lockOut ? 1.0 : weapon == 0 ? 0.4 : 0.08;
            // A shot, then the pace, then the frame in which the gate opens, then the next tick.
            EXPECT_GE(shots, int(std::floor(3.0 / (pace + 2 * step)))) << what;
            // The extra one covers the shot fired at the very start, before any pace has had to
            // pass.
            EXPECT_LE(shots, int(std::ceil(3.0 / pace)) + 1) << what;
            if (IsThrow(weapon)) {
                EXPECT_EQ(w.Count("spawn", ProjectileOf(weapon)), shots) << what;
            }
        }
}

TEST_F(GunTest, NothingFiresWithoutAiming) {
    gun->SwitchWeapon(PlayerGun::kAssaultRifle);
    gun->isShooting = true; // left from earlier fire: not aiming leaves it as it was
    ClearEvents();
    script.Hold("Q");
    Seconds(1.0f);
    CollectEvents();
    EXPECT_EQ(Count("shot"), 0);
    EXPECT_TRUE(gun->isShooting);
    // Letting go of the button clears isShooting even without aiming, whereas holding it without
    // aiming neither sets nor clears the flag.
    script.Release("Q");
    Frames(1);
    EXPECT_FALSE(gun->isShooting);
}

TEST_F(GunTest, TheTriggerFiresOnlyWhenFullyPulled) {
    gun->SwitchWeapon(PlayerGun::kPistol);
    follow->aiming = true;
    ClearEvents();
    script.Axis("PS4_R2", 0.9f);
    // Half a second is longer than the pistol's 0.4 s pace, so a trigger that counted at 0.9 would
    // have fired by now. The two frames after the full pull are too short for a second shot, hence
    // exactly one.
    Seconds(0.5f);
    CollectEvents();
    EXPECT_EQ(Count("shot"), 0);
    script.Axis("PS4_R2", 1.0f);
    Frames(2);
    CollectEvents();
    EXPECT_EQ(Count("shot"), 1);
}

TEST_F(GunTest, AShotFlashesShakesEjectsAShellAndPlaysItsSound) {
    gun->SwitchWeapon(PlayerGun::kAssaultRifle);
    follow->aiming = true;
    ClearEvents();
    gun->AkShoot();
    CollectEvents();
    EXPECT_FALSE(gun->canShoot);
    EXPECT_TRUE(gun->muzzleRenderer[2]->enabled);
    EXPECT_TRUE(gun->muzzleLight[2]->enabled);
    EXPECT_TRUE(shake->shakeCam);
    EXPECT_TRUE(gun->gunSound->isPlaying());
    // The pitch is drawn from 0.8 to 0.9 and multiplied by 1.2, so it lies between 0.96 and 1.08.
    // The small margin absorbs float rounding.
    EXPECT_GE(gun->gunSound->pitch, 0.8f * 1.2f - 1e-5f);
    EXPECT_LE(gun->gunSound->pitch, 0.9f * 1.2f + 1e-5f);
    EXPECT_EQ(Count("spawn", "Shell"), 1);
    Frames(1);
    EXPECT_TRUE(models[2]->GetComponent<Animator>()->IsInState(0, "Slide"));
    SceneObject* shell = scene.Find("Shell");
    ASSERT_NE(shell, nullptr);
    // Player-local (a + 3, b + 3, w + 1): x 1..4, y 2..4, z 0..1; the player faces +Z.
    const Vec3 v = shell->GetComponent<RigidBody>()->velocity();
    // The limits are looser than the launch range because a frame has passed since the shot and
    // gravity has already taken some of the upward speed.
    EXPECT_GE(v.x, 0.5f);
    EXPECT_LE(v.x, 4.5f);
    EXPECT_GE(v.y, 1.0f);
    Seconds(0.1f);
    EXPECT_FALSE(gun->muzzleRenderer[2]->enabled) << "the flash is out after 0.05 s";
    EXPECT_FALSE(gun->muzzleLight[2]->enabled);
    Seconds(0.3f);
    EXPECT_FALSE(shake->shakeCam);
    Seconds(1.0f);
    EXPECT_EQ(scene.Find("Shell"), nullptr) << "a shell lasts a second";
}

TEST_F(GunTest, AGrenadeLeavesTheHandAndTheNextOneShowsAfterTheReload) {
    gun->SwitchWeapon(PlayerGun::kGrenade);
    follow->aiming = true;
    Frames(1);
    // A quarter turn about Y points the hand's forward along +X, away from the player's +Z. The
    // throw speed of 20 then shows up in velocity.x, which proves that the direction comes from
    // grenadePoint and not from the body.
    grenadePoint->transform().SetRotation(Quat::Euler(0, 90, 0));
    ClearEvents();
    gun->GranadeShoot();
    CollectEvents();
    EXPECT_EQ(Count("spawn", "Grenade"), 1);
    EXPECT_FALSE(gun->DemoThrow->activeSelf());
    Frames(2);
    SceneObject* grenade = scene.Find("Grenade");
    ASSERT_NE(grenade, nullptr);
    EXPECT_NEAR(grenade->GetComponent<RigidBody>()->velocity().x, 20.0f, 0.5f) << "along the point's forward";
    // This wait sits between two limits: long enough for the next grenade to show in the hand, yet
    // short of the one-second lock-out. The second GranadeShoot must therefore spawn nothing
    // although the hand looks ready.
    Seconds(0.6f);
    EXPECT_TRUE(gun->DemoThrow->activeSelf()) << "shown again after throwreloadTime";
    gun->GranadeShoot();
    CollectEvents();
    EXPECT_EQ(Count("spawn", "Grenade"), 1) << "the lock-out holds the second throw";
    Seconds(5.0f);
    EXPECT_EQ(scene.Find("Grenade"), nullptr) << "gone after five seconds";
}

TEST_F(GunTest, TheRocketLauncherReloadsOnThePlayer) {
    gun->SwitchWeapon(PlayerGun::kRocketLauncher);
    Frames(1);
    gun->RPGgunShoot();
    Frames(1);
    EXPECT_TRUE(player->_animator->IsInState(PlayerGun::kAimLayer, "RPG_Reload"));
    EXPECT_FALSE(gun->DemoRPG->activeSelf());
}

TEST_F(GunTest, AFallStopsTheMuzzleOncePerWeapon) {
    gun->SwitchWeapon(PlayerGun::kPistol);
    Frames(1);
    auto fall = [&](bool falling) {
        player->controlable = !falling;
        player->loseControl = falling;
    };
    auto flash = [&]() -> MeshRenderer& { return *gun->muzzleRenderer[0]; };
    fall(true);
    flash().enabled = true;
    Seconds(0.1f);
    EXPECT_FALSE(flash().enabled) << "a fall puts the flash out";
    // The flash is lit again by hand, within the same fall and with the same weapon. If the gun
    // stopped the muzzle every frame it would go dark again; staying lit shows that the stop has
    // been spent.
    flash().enabled = true;
    Seconds(0.2f);
    EXPECT_TRUE(flash().enabled) << "once per fall, not a new stop every frame";
    gun->SwitchWeapon(PlayerGun::kAssaultRifle);
    gun->muzzleRenderer[2]->enabled = true;
    Seconds(0.1f);
    EXPECT_FALSE(gun->muzzleRenderer[2]->enabled) << "and once for the next weapon";
    fall(false);
    // The gun needs a frame in control to notice that the fall has ended. Without it, the two
    // calls to fall would look like one long fall and the stop would not be ready again.
    Frames(1);
    fall(true);
    gun->muzzleRenderer[2]->enabled = true;
    Seconds(0.1f);
    EXPECT_FALSE(gun->muzzleRenderer[2]->enabled) << "a new fall stops it again";
}

// --- death --------------------------------------------------------------------------------

TEST(PlayerGunDeath, TheHeldGunDropsOnceAndTheFistsDropNothing) {
    for (int weapon : {PlayerGun::kAssaultRifle, PlayerGun::kFists}) {
        GunWorld w;
        w.gun->SwitchWeapon(weapon);
        w.Frames(2);
        w.ClearEvents();
        const float heldAt = w.models[2]->transform().position().y;
        w.player->playerHealth = 0;
        // Seconds counts real time, so dividing by the death's time scale yields one second of
        // game time, enough for the body to drop the 0.3 units checked below. It also spans many
        // frames, which gives a repeated drop the chance to show up in the event count.
        w.Seconds(1.0f / PlayerDeath::kDeathTimeScale); // a second of the death's slow motion
        w.CollectEvents();
        EXPECT_TRUE(w.death->died) << weapon;
        if (weapon == PlayerGun::kFists) {
            EXPECT_EQ(w.Count("weaponDrop"), 0);
            for (SceneObject* m : w.models) EXPECT_EQ(m->transform().parent(), &w.holder->transform());
            continue;
        }
        EXPECT_EQ(w.Count("weaponDrop", "2"), 1);
        SceneObject* gun = w.models[2];
        EXPECT_EQ(gun->transform().parent(), nullptr);
        RigidBody* body = gun->GetComponent<RigidBody>();
        ASSERT_NE(body, nullptr);
        EXPECT_FLOAT_EQ(body->mass(), 3.0f);
        EXPECT_EQ(body->interpolation, RigidbodyInterpolation::Interpolate);
        EXPECT_FALSE(gun->GetComponent<BoxCollider>()->isTrigger());
        EXPECT_LT(gun->transform().position().y, heldAt - 0.3f) << "it falls";
        EXPECT_TRUE(w.gun->droppedOnce);
    }
}

TEST_F(GunTest, AModelWithoutABoxStillDropsWithItsBody) {
    gun->SwitchWeapon(PlayerGun::kPistol);
    // The box is removed before the drop, and the frame lets the removal take effect. DropWeapon
    // must then unparent the model and give it a body without relying on a collider.
    scene.Destroy(*models[0]->GetComponent<BoxCollider>());
    Frames(1);
    gun->DropWeapon(PlayerGun::kPistol);
    EXPECT_EQ(models[0]->transform().parent(), nullptr);
    EXPECT_NE(models[0]->GetComponent<RigidBody>(), nullptr);
}

TEST_F(GunTest, ANumberOutsideTheWheelIndexesNothingAtTheDrop) {
    LogCapture log;
    gun->SwitchWeapon(42);
    death->died = true;
    Frames(3);
    // The flag shows that the drop was attempted. The models still hanging on the holder therefore
    // mean that 42 was rejected as an index, not that the drop was never reached.
    EXPECT_TRUE(gun->droppedOnce);
    for (SceneObject* m : models) EXPECT_EQ(m->transform().parent(), &holder->transform());
}

// --- presentation -------------------------------------------------------------------------

TEST_F(GunTest, AimingFadesTheCrosshairInAndRaisesTheAimLayer) {
    gun->SwitchWeapon(PlayerGun::kPistol);
    follow->aiming = true;
    Seconds(1.0f);
    EXPECT_NEAR(gun->crossHair->color.w, 1.0f, 1e-3f);
    EXPECT_NEAR(gun->aimWeight, 1.0f, 1e-3f);
    EXPECT_NEAR(player->_animator->GetLayerWeight(PlayerGun::kAimLayer), gun->aimWeight, 1e-6f);
    follow->aiming = false;
    Seconds(1.0f);
    EXPECT_NEAR(gun->crossHair->color.w, 0.0f, 1e-3f);
    // The falling weight may still be 0.01 from zero after a second, ten times the margin given to
    // the crosshair.
    EXPECT_NEAR(gun->aimWeight, 0.0f, 1e-2f);
}

// The gun starts with the fists, so no setup is needed here. It follows that a test which wants to
// aim has to select another weapon first, or the flag is gone after the next frame.
TEST_F(GunTest, AimingWithTheFistsIsClearedEveryFrame) {
    follow->aiming = true;
    Frames(1);
    EXPECT_FALSE(follow->aiming);
}

TEST_F(GunTest, TheRifleIsHeldUpOnlyWhileNotAimingOrRiding) {
    gun->SwitchWeapon(PlayerGun::kAssaultRifle);
    Seconds(1.0f);
    // Unlike aimWeight, this weight must reach its end values exactly within a second, so a change
    // to an easing that merely approaches them would fail here.
    EXPECT_FLOAT_EQ(gun->holdGunWeight, 1.0f);
    follow->aiming = true;
    Seconds(1.0f);
    EXPECT_FLOAT_EQ(gun->holdGunWeight, 0.0f);
}

TEST_F(GunTest, TheHolsterShowsWhenAnythingButBareHandedWalking) {
    Frames(1);
    EXPECT_FALSE(gun->hipsActive->activeSelf());
    player->iships = true;
    Frames(1);
    EXPECT_TRUE(gun->hipsActive->activeSelf());
    // Cleared before the pistol is selected, so that the weapon alone has to bring the holster
    // back.
    player->iships = false;
    gun->SwitchWeapon(PlayerGun::kPistol);
    Frames(1);
    EXPECT_TRUE(gun->hipsActive->activeSelf());
}

TEST_F(GunTest, RidingHidesTheWeaponButtons) {
    // The pistol shows the aim and fire buttons, so there is something for riding to hide.
    gun->SwitchWeapon(PlayerGun::kPistol);
    player->controlable = false;
    player->handsOnHandle = true;
    Seconds(0.1f);
    for (SceneObject* b : weaponButtons) EXPECT_FALSE(b->activeSelf());
}

TEST_F(GunTest, ShotsLeaveFromWhicheverViewIsShown) {
    SceneObject& carCam = scene.CreateObject("CarCam");
    Camera& inside = carCam.AddChild("Inside").AddComponent<Camera>();
    carCam.SetActive(false);
    player->carCam = Ref<SceneObject>(carCam);
    Camera* firstPerson = player->fpsCamera->GetComponent<Camera>();
    // The rows run in order on one gun and each depends on the one before. V toggles between the
    // main camera and the close view, and ridingCar decides which close view that is: the
    // first-person camera on foot, the one inside CarCam when riding. Reordering or dropping a row
    // changes what the later ones should expect.
    const struct {
        bool riding;
        Camera* shots;
    } presses[] = {{false, firstPerson}, {false, camera}, {true, &inside}, {true, camera}, {true, &inside}};
    for (const auto& p : presses) {
        player->ridingCar = p.riding;
        script.Press("V");
        Frames(3);
        EXPECT_EQ(gun->weaponCam.Get(), p.shots) << "riding " << p.riding;
    }
}

// --- bad data -----------------------------------------------------------------------------

TEST(PlayerGunData, ShortListsAndMissingPartsSkipTheirStepsWithOneLineEach) {
    // Created before the world so that lines logged during its setup are counted as well.
    LogCapture log;
    GunWorld w;
    w.gun->meshes.resize(3);
    w.gun->muzzleRenderer.clear();
    w.gun->_weaponsAnim.resize(1);
    w.gun->gunSoundClips.resize(2);
    w.gun->ThrowObject = TemplateRef();
    w.gun->weaponCam = nullptr;
    w.gun->crossHair = nullptr;
    w.ClearEvents();
    // Two weapons and many shots run into the same gaps, yet one line per field is expected in
    // total. A report per shot or per weapon would push the count above one.
    for (int weapon : {PlayerGun::kSmg, PlayerGun::kGrenade}) {
        w.gun->SwitchWeapon(weapon);
        w.follow->aiming = true;
        w.script.Hold("Q");
        w.Seconds(1.5f);
        w.script.Release("Q");
        w.Frames(2);
    }
    w.CollectEvents();
    EXPECT_GT(w.Count("shot"), 2) << "the rest of the shot still happens";
    EXPECT_EQ(w.Count("spawn", "Grenade"), 0) << "nothing fires from nowhere";
    for (const char* field : {"meshes", "muzzleRenderer", "_weaponsAnim", "gunSoundClips", "ThrowObject",
                              "weaponCam", "crossHair"}) {
        int lines = 0;
        // The semicolon closes the field name in the message, so a longer name that starts with
        // the same letters is not counted by mistake.
        for (const std::string& l : log.Lines())
            if (l.find(std::string("has no ") + field + ";") != std::string::npos) ++lines;
        EXPECT_EQ(lines, 1) << field;
    }
}

// --- the weapon holder --------------------------------------------------------------------

TEST(PlayerWeaponRotFixTest, RestoresPosesWhileNotInControlAndLeavesTheFirstPersonCameraAlone) {
    PlayerWorld w;
    SceneObject& holder = w.player->gameObject().AddChild("WeaponHolder");
    SceneObject& gun = holder.AddChild("Gun");
    SceneObject& fps = holder.AddChild("FPSCamera");
    SceneObject& lens = fps.AddChild("Lens");
    // The gun is turned before the component is added, so these 30 degrees are the rest pose it
    // has to bring back. The holder and the lens rest at identity, and the twisted pose used later
    // differs from both.
    gun.transform().SetLocalRotation(Quat::Euler(0, 30, 0));
    holder.AddComponent<PlayerWeaponRotFix>();
    w.Frames(1);

    const Quat twisted = Quat::Euler(40, 10, 0);
    auto twist = [&] {
        for (SceneObject* o : {&holder, &gun, &fps, &lens}) o->transform().SetLocalRotation(twisted);
    };
    twist();
    w.Frames(3);
    EXPECT_LT(Quat::Angle(gun.transform().localRotation(), twisted), 0.05f) << "in control: left as it is";

    w.player->controlable = false;
    w.Frames(3);
    EXPECT_LT(Quat::Angle(holder.transform().localRotation(), Quat::Identity()), 0.05f);
    EXPECT_LT(Quat::Angle(gun.transform().localRotation(), Quat::Euler(0, 30, 0)), 0.05f);
    // The lens is restored even though its parent is left alone: the exception covers the
    // FPSCamera object itself, not its children.
    EXPECT_LT(Quat::Angle(lens.transform().localRotation(), Quat::Identity()), 0.05f);
    EXPECT_LT(Quat::Angle(fps.transform().localRotation(), twisted), 0.05f)
        << "the camera keeps its own pose";

    // controlable is still false here, so the poses would be restored if the player were alive.
    // Being dead takes precedence over lost control.
    w.player->died = true;
    twist();
    w.Frames(3);
    EXPECT_LT(Quat::Angle(gun.transform().localRotation(), twisted), 0.05f) << "the dead are let go";
}

TEST(PlayerCamAnimTest, EachPulseRaisesTheFlagForItsDuration) {
    PlayerWorld w;
    PlayerCamAnim& shake = w.follow->gameObject().AddComponent<PlayerCamAnim>();
    w.Frames(1);
    // The first pulse would end at 0.3 s. The second starts at 0.2 s and runs to 0.5 s, so the
    // flag must still be up at 0.4 s and down at 0.6 s. An older countdown that was left running
    // would lower it too early.
    shake.HardShake(0.3f);
    EXPECT_TRUE(shake.shakeCam);
    w.Seconds(0.2f);
    shake.HardShake(0.3f);
    w.Seconds(0.2f);
    EXPECT_TRUE(shake.shakeCam) << "a new pulse starts the count again";
    w.Seconds(0.2f);
    EXPECT_FALSE(shake.shakeCam);
}

} // namespace
} // namespace nagar::testing
