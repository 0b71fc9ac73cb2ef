// The player's guns in the world scene: the wheel picks a weapon in slow motion, the rifle
// fires into the street, a grenade leaves the hand, and copies share what was generated.
#include "content/Content.h"
#include "content/ui/WeaponHud.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Runtime.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputBridge.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/UiSystem.h"
#include "game/cameras/SmoothFollowClip.h"
#include "game/core/Controls.h"
#include "game/core/Tags.h"
#include "game/player/PlayerControl.h"
#include "game/weapons/PlayerGun.h"

#include <gtest/gtest.h>

namespace nagar {
namespace {

// Gives each test its own runtime with the world scene running and a scripted input device in
// place of a player. Tests set input through the device, let time pass with Seconds, then look at
// the gun's fields or count the events gathered on the way. Seconds is what moves events out of
// the runtime into the list, so a count covers everything from the scene's start up to the last
// step made through it.
struct WeaponsWorld : ::testing::Test {
    Runtime rt{7};
    // Members are initialised in the order they are declared: the input needs the runtime, and the
    // scripted device needs the input. Keep the three in this order.
    Input& input = rt.AddService<Input>(&rt, GameControls());
    ScriptedInput& script = input.AddDevice<ScriptedInput>(input);
    PlayerGun* gun = nullptr;
    std::vector<GameEvent> events;

    // A failed assert in here keeps the test body from running, so the tests can use gun without
    // checking it.
    void SetUp() override {
        RegisterContent(rt);
        rt.events().SetEnabled(true);
        ASSERT_TRUE(rt.StartScene("World"));
        SceneObject* p = rt.activeScene()->FindWithTag(tags::Player);
        ASSERT_NE(p, nullptr);
        gun = p->GetComponent<PlayerGun>();
        ASSERT_NE(gun, nullptr);
        Seconds(0.2f);
    }
    void Seconds(float s) {
        // Adding a half rounds to the nearest frame, where a bare cast could drop one when the
        // product falls just short: 0.05 s gives 3 steps, 0.2 s gives 12. These are real frames,
        // so slow motion does not make the wait longer.
        for (int i = 0; i < int(s * 60.0f + 0.5f); ++i) {
            rt.Step(1.0f / 60.0f);
            for (GameEvent& e : rt.events().Take()) events.push_back(std::move(e));
        }
    }
    int Count(std::string_view kind, std::string_view name) const {
        int n = 0;
        for (const GameEvent& e : events) n += e.kind == kind && e.name == name;
        return n;
    }
};

TEST_F(WeaponsWorld, EveryWeaponHasItsPartsAndThePlayerItsPoses) {
    // The lists run in parallel: entry i of each belongs to weapon i, so they must all have this
    // length.
    const size_t n = PlayerGun::kWeaponCount;
    EXPECT_EQ(gun->meshes.size(), n);
    EXPECT_EQ(gun->_weaponsAnim.size(), n);
    EXPECT_EQ(gun->muzzleRenderer.size(), n);
    EXPECT_EQ(gun->muzzleLight.size(), n);
    EXPECT_EQ(gun->shellPos.size(), n);
    EXPECT_EQ(gun->gunSoundClips.size(), n);
    ASSERT_EQ(gun->wheelButtons.size(), n);
    for (size_t i = 0; i < n; ++i) {
        EXPECT_TRUE(gun->meshes[i] && gun->_weaponsAnim[i] && gun->muzzleRenderer[i] && gun->muzzleLight[i] &&
                    gun->shellPos[i] && gun->gunSoundClips[i] && gun->wheelButtons[i])
            << "weapon " << i;
        // The buttons must stand in the order of the name table, since a weapon's number picks its
        // button.
        EXPECT_EQ(gun->wheelButtons[i]->gameObject().name(), kWheelButtonNames[i]);
        EXPECT_TRUE(gun->_weaponsAnim[i]->HasState("Slide"));
        EXPECT_FALSE(gun->meshes[i]->activeSelf()) << "no weapon shows before it is chosen";
    }
    EXPECT_EQ(gun->controlButts.size(), 3u);
    for (const char* state : {"NoGun", "AimPistol", "AimRifleAK", "AIM", "RifleIdle", "Shooting_pistol",
                              "Shooting_rifle", "Throw", "RPG_Reload"})
        EXPECT_TRUE(gun->_anim->HasState(state)) << state;
    EXPECT_TRUE(gun->crossHair && gun->vignette && gun->green && gun->canvasGroup && gun->canvasGroupNew &&
                gun->wheelFx && gun->_camAnim && gun->weaponCam);
    EXPECT_EQ(rt.activeScene()->CountActiveWithTag(tags::Weapon), 0) << "no weapon lies in the city";
}

TEST_F(WeaponsWorld, TheWheelPicksTheRifleInSlowMotionAndItFiresIntoTheStreet) {
    script.Press(controls::WeaponWheel);
    Seconds(0.1f);
    EXPECT_TRUE(gun->showWheel);
    EXPECT_FLOAT_EQ(rt.timeScale(), 0.1f);
    // Calls the button's handler directly, without pointer or layout; the finger test below covers
    // that way in.
    gun->wheelButtons[PlayerGun::kAssaultRifle]->onClick.Invoke();
    // No step lies between the click and this check, so the click itself must restore the time
    // scale.
    EXPECT_FLOAT_EQ(rt.timeScale(), 1.0f);
    EXPECT_TRUE(gun->meshes[PlayerGun::kAssaultRifle]->activeSelf());
    EXPECT_TRUE(gun->controlButts[1]->activeSelf()) << "the fire button shows";
    EXPECT_FALSE(gun->controlButts[2]->activeSelf()) << "the punch button goes";
    script.Press(controls::Aim);
    Seconds(0.5f);
    EXPECT_TRUE(gun->smoothFollowClip->aiming);
    script.Hold(controls::Fire);
    Seconds(1.0f);
    script.Release(controls::Fire);
    // At least 8 shots in 60 frames, a lower bound rather than the exact rate of fire.
    EXPECT_GE(Count("shot", "2"), 8);
    EXPECT_EQ(Count("spawn", "BulletShell"), Count("shot", "2"));
    EXPECT_GT(Count("spawn", "WallImpact"), 0) << "the shots land on the street";
}

TEST_F(WeaponsWorld, AFingerOnAWheelButtonPicksItsWeapon) {
    // The height must agree with the 1080 that fingerOn subtracts from.
    input.SetScreenSize({1920, 1080});
    ui::ConnectUiToInput(rt, input);
    script.Press(controls::WeaponWheel);
    Seconds(0.1f);
    ui::UiSystem* ui = rt.activeScene()->FindService<ui::UiSystem>();
    ASSERT_NE(ui, nullptr);
    // The UI counts pixels down from the top, the input up from the bottom.
    auto fingerOn = [&](int weapon) {
        // Brings the layout up to date first, so the rectangle read next is the current one.
        ui->UpdateLayout();
        const Vec2 c = gun->wheelButtons[size_t(weapon)]->GetComponent<ui::UiRect>()->screenRect().center();
        // A button centred 300 pixels below the top is touched at 1080 - 300 = 780.
        return Vec2{c.x, 1080 - c.y};
    };
    const Vec2 at = fingerOn(PlayerGun::kShotgun);
    script.TouchAt(0, at, TouchPhase::Began);
    Seconds(0.05f);
    // The finger lifts where it came down, three frames later, which makes it a tap.
    script.TouchAt(0, at, TouchPhase::Ended);
    Seconds(0.05f);
    EXPECT_EQ(gun->weapon, PlayerGun::kShotgun);
    EXPECT_FALSE(gun->showWheel);

    // Closed, the wheel lets fingers through to the game.
    Seconds(1.0f);
    // The same tap as before, now on the pistol's button with the wheel closed. If the wheel still
    // took touches, the weapon would change from the shotgun.
    const Vec2 pistol = fingerOn(PlayerGun::kPistol);
    script.TouchAt(1, pistol, TouchPhase::Began);
    Seconds(0.05f);
    script.TouchAt(1, pistol, TouchPhase::Ended);
    Seconds(0.05f);
    EXPECT_EQ(gun->weapon, PlayerGun::kShotgun);
}

TEST_F(WeaponsWorld, ShotsAimedDownPastThePlayerNeverHitTheirOwnBody) {
    // Chooses the rifle directly, so this test does not depend on the wheel.
    gun->SwitchWeapon(PlayerGun::kAssaultRifle);
    script.Press(controls::Aim);
    Seconds(0.3f);
    PlayerControl* player = gun->gameObject().GetComponent<PlayerControl>();
    player->slideY = -45.0f; // looking down at the pavement in front of the feet
    // Lets the aim settle at the new angle before the first shot.
    Seconds(0.5f);
    script.Hold(controls::Fire);
    Seconds(1.0f);
    // Without this the two checks below would also hold if no shot were fired, as zero impacts
    // equal zero shots.
    EXPECT_GE(Count("shot", "2"), 8);
    EXPECT_EQ(Count("spawn", "BloodImpact"), 0);
    EXPECT_EQ(Count("spawn", "WallImpact"), Count("shot", "2")) << "every shot meets the ground";
}

TEST_F(WeaponsWorld, AGrenadeLeavesTheHand) {
    gun->SwitchWeapon(PlayerGun::kGrenade);
    script.Press(controls::Aim);
    Seconds(0.3f);
    // Copied before the throw, as the point the flight is measured from.
    const Vec3 from = gun->transform().position();
    script.Press(controls::Fire);
    Seconds(0.1f);
    ASSERT_EQ(Count("spawn", "Grenade"), 1);
    SceneObject* grenade = rt.activeScene()->Find("Grenade");
    ASSERT_NE(grenade, nullptr);
    EXPECT_FALSE(gun->DemoThrow->activeSelf());
    Seconds(0.5f);
    // The grenade pointer is used again here, 0.5 s after it was found, so the object has to
    // outlast the wait above. Take care when making that wait longer.
    EXPECT_GT(Vec3::Distance(grenade->transform().position(), from), 3.0f);
}

TEST_F(WeaponsWorld, CopiesShareTheGeneratedWeapons) {
    SceneObject* copy = rt.activeScene()->Spawn("Player", Vec3{3, 0, 3}, Quat{});
    ASSERT_NE(copy, nullptr);
    PlayerGun* other = copy->GetComponent<PlayerGun>();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->gunSoundClips, gun->gunSoundClips);
    // No weapon has been chosen yet, so the pistol's object is switched off; the lookup has to
    // find its renderer all the same.
    auto firstMesh = [](PlayerGun& g) {
        return g.meshes[PlayerGun::kPistol]->GetComponentInChildren<MeshRenderer>(true)->mesh;
    };
    // Compares the mesh pointers: both guns must hold the very same mesh, and a second one of
    // equal shape would fail.
    EXPECT_EQ(firstMesh(*other), firstMesh(*gun));
}

} // namespace
} // namespace nagar
