/*
 * Extends the player world with a fully wired PlayerGun, so tests can press buttons or call the
 * gun directly and then read its state. The constructor registers the spawn templates, adds the
 * components, builds one model per weapon and the HUD pieces, hands them to the gun, and steps two
 * frames so that the gun starts with everything assigned. Shots, spawns and drops come back as
 * runtime events: they have to be collected into the world's own list before Count can see them.
 * Lists indexed by weapon number must stay in the same order.
 */
#pragma once
// The player fixture with a gun: eleven weapon models (each with a trigger box, a "Slide"
// controller, a muzzle flash and light and a shell point), the HUD's weapon buttons, the wheel's
// two canvas groups and buttons, the crosshair and tints, sounds, effect and projectile
// templates, the shake component on the camera rig, and the death and ability holders.

#include "../player/PlayerFixture.h"

#include "engine/audio/AudioClip.h"
#include "engine/render/Light.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "game/cameras/FollowPlayerHead.h"
#include "game/cameras/PlayerCamAnim.h"
#include "game/player/PlayerDeath.h"
#include "game/player/PlayerSpecialAbility.h"
#include "game/weapons/PlayerGun.h"
#include "game/weapons/PlayerWeaponRotFix.h"
#include "game/weapons/ProjectileStart.h"

#include <string>

namespace nagar::testing {

// The player's layers with the poses and shots a gun asks for.
inline std::shared_ptr<const AnimatorController> GunPlayerController() {
    // The numbers are animator layers. The list under 3 holds the aim, shooting and reload poses
    // that the gun cross-fades to; a pose missing here could not be checked by the tests.
    return MinimalPlayerController({{3,
                                     {"NoAim", "AimPistol", "AimRifleAK", "AIM", "Shooting_pistol",
                                      "Shooting_rifle", "Throw", "RPG_Reload"}},
                                    {4, {"NoGun"}},
                                    {9, {"NoHoldGun", "RifleIdle"}}});
}

inline std::shared_ptr<const AnimatorController> SlideController() {
    AnimatorController c;
    c.name = "TestSlide";
    AnimatorLayer layer;
    layer.name = "Base";
    // A shot moves the model's animator into "Slide", which tests look for on layer 0.
    layer.states = {{"Idle"}, {"Slide"}};
    c.layers.push_back(std::move(layer));
    return MakeController(std::move(c));
}

// Templates the gun spawns, each a bare object with the name of its kind.
inline void RegisterGunTemplates(Runtime& rt) {
    // Empty builders are enough, because the spawn itself is what gets recorded. The names must
    // match the ones GunWorld assigns to the gun.
    for (const char* fx : {"WallImpact", "Spark", "GlassImpact", "BulletHole", "BloodHole", "BloodImpact"})
        rt.templates().Register(fx, [](SceneObject&) {});
    rt.templates().Register("Shell", [](SceneObject& root) {
        root.SetLayer(layers::NoCol);
        // The shell needs a body because the gun throws it and a test reads its velocity.
        root.AddComponent<RigidBody>().SetMass(0.01f);
        root.AddComponent<SphereCollider>().SetRadius(0.01f);
    });
    for (const char* p : {"Grenade", "Rocket", "SmokeGrenade", "StickyBomb"})
        rt.templates().Register(p, [](SceneObject& root) {
            root.SetLayer(layers::NoCol);
            // Without gravity a projectile keeps its launch direction, so a test can compare its
            // velocity with the fire point's forward.
            root.AddComponent<RigidBody>().SetUseGravity(false);
            root.AddComponent<SphereCollider>().SetRadius(0.05f);
            ProjectileStart& start = root.AddComponent<ProjectileStart>();
            start.useConstantForce = true;
            // The grenade test expects this same speed of 20 along the point's forward; change
            // both together.
            start.constantForceSpeed = 20.0f;
        });
}

// The pointers and lists are shortcuts to what the constructor builds, so tests needn't search the
// scene.
struct GunWorld : PlayerWorld {
    PlayerGun* gun = nullptr;
    PlayerDeath* death = nullptr;
    PlayerSpecialAbility* ability = nullptr;
    PlayerCamAnim* shake = nullptr;
    SceneObject* holder = nullptr;
    std::vector<SceneObject*> models;
    std::vector<SceneObject*> weaponButtons; // aim, fire, punch
    std::vector<ui::Button*> wheel;
    std::vector<std::shared_ptr<AudioClip>> clips;
    SceneObject* grenadePoint = nullptr;

    GunWorld() {
        // Recording is switched on before anything is built; the events that start-up leaves
        // behind are dropped by ClearEvents in tests that count.
        rt.events().SetEnabled(true);
        RegisterGunTemplates(rt);
        SceneObject& root = player->gameObject();
        player->_animator->SetController(GunPlayerController());
        player->fpsCamera->AddComponent<FollowPlayerHead>();
        death = &root.AddComponent<PlayerDeath>();
        ability = &root.AddComponent<PlayerSpecialAbility>();
        // The player and the gun refer to each other and to the death component, so the links are
        // set on both sides, here and further down.
        player->playerDeath = Ref<PlayerDeath>(death);
        // The shake sits on the follow camera's object, not on the player.
        shake = &follow->gameObject().AddComponent<PlayerCamAnim>();

        gun = &root.AddComponent<PlayerGun>();
        player->playerGun = Ref<CarriedGun>(gun);
        holder = &root.AddChild("WeaponHolder");
        holder->transform().SetLocalPosition({0.3f, 1.3f, 0.3f});
        auto flashMesh = Mesh::Plane(0.2f, 0.2f);
        // The loop index is the weapon number in the gun's parallel lists, so weapon 2 has
        // meshes[2], muzzleRenderer[2], shellPos[2] and clip 2. Every pass has to append to each
        // of them, or later weapons would shift.
        for (int w = 0; w < PlayerGun::kWeaponCount; ++w) {
            const std::string name = "Weapon" + std::to_string(w);
            SceneObject& model = holder->AddChild(name);
            model.SetLayer(layers::Player);
            model.SetTag("Weapon");
            BoxCollider& box = model.AddComponent<BoxCollider>();
            box.SetSize({0.06f, 0.15f, 0.5f});
            // A trigger while held, so the model pushes nothing; dropping the weapon turns this
            // off.
            box.SetTrigger(true);
            Animator& slide = model.AddComponent<Animator>(SlideController());
            SceneObject& flash = model.AddChild("Muzzle");
            MeshRenderer& r = flash.AddComponent<MeshRenderer>();
            r.mesh = flashMesh;
            // Flash and light start disabled, so a test that finds them on knows that a shot did
            // it.
            r.enabled = false;
            Light& light = flash.AddComponent<Light>(LightType::Point);
            light.enabled = false;
            SceneObject& shell = model.AddChild("ShellPos");
            models.push_back(&model);
            gun->meshes.emplace_back(model);
            gun->_weaponsAnim.emplace_back(slide);
            gun->muzzleRenderer.emplace_back(r);
            gun->muzzleLight.emplace_back(light);
            gun->shellPos.emplace_back(shell.transform());
            // The clips are silent, but each is its own object, so a test can tell by pointer
            // which weapon's sound is loaded.
            clips.push_back(
                AudioClip::Synthesize("Shot" + std::to_string(w), 0.1f, 8000, [](double) { return 0.0f; }));
        }
        // The gun gets its own list, so a test that shortens the gun's list still has the full one
        // in clips.
        gun->gunSoundClips = clips;
        gun->gunSound = Ref<AudioSource>(root.AddChild("GunSound").AddComponent<AudioSource>());
        // Otherwise the source could be playing from start-up, and isPlaying would prove nothing
        // about a shot.
        gun->gunSound->playOnAwake = false;
        gun->wheelFx = Ref<AudioSource>(root.AddChild("WheelFx").AddComponent<AudioSource>());
        gun->wheelFx->playOnAwake = false;

        // The order fixes the indices in both lists: 0 aim, 1 fire, 2 punch.
        for (const char* b : {"AimButton", "FireButton", "PunchButton"}) {
            SceneObject& o = hud->AddChild(b);
            weaponButtons.push_back(&o);
            gun->controlButts.emplace_back(o);
        }
        SceneObject& wheelRoot = scene.CreateObject("WeaponWheel");
        gun->canvasGroup = Ref<ui::CanvasGroup>(wheelRoot.AddChild("Back").AddComponent<ui::CanvasGroup>());
        SceneObject& ring = wheelRoot.AddChild("Ring");
        gun->canvasGroupNew = Ref<ui::CanvasGroup>(ring.AddComponent<ui::CanvasGroup>());
        // Slot numbers equal weapon numbers, so wheel[w] selects weapon w.
        for (int w = 0; w < PlayerGun::kWeaponCount; ++w) {
            ui::Button& b = ring.AddChild("Slot" + std::to_string(w)).AddComponent<ui::Button>();
            wheel.push_back(&b);
            gun->wheelButtons.emplace_back(b);
        }
        gun->crossHair = Ref<ui::Image>(hud->AddChild("CrossHair").AddComponent<ui::Image>());
        // Starts fully transparent, so the fade-in test begins from zero.
        gun->crossHair->color.w = 0;
        gun->vignette = Ref<ui::Image>(wheelRoot.AddChild("Vignette").AddComponent<ui::Image>());
        gun->green = Ref<ui::Image>(wheelRoot.AddChild("Green").AddComponent<ui::Image>());

        grenadePoint = &holder->AddChild("ObjectfirePoint");
        SceneObject& rocketPoint = holder->AddChild("RPGfirePoint");
        SceneObject& stickyPoint = holder->AddChild("StickyPoint");
        gun->ObjectfirePoint = Ref<Transform>(grenadePoint->transform());
        gun->RPGfirePoint = Ref<Transform>(rocketPoint.transform());
        gun->StickyPoint = Ref<Transform>(stickyPoint.transform());
        // The in-hand copies hang under their weapon's model, so this has to come after the loop
        // that fills models.
        gun->DemoThrow = Ref<SceneObject>(models[PlayerGun::kGrenade]->AddChild("InHand"));
        gun->DemoRPG = Ref<SceneObject>(models[PlayerGun::kRocketLauncher]->AddChild("InHand"));
        gun->DemoSmoke = Ref<SceneObject>(models[PlayerGun::kSmokeGrenade]->AddChild("InHand"));
        gun->DemoSticky = Ref<SceneObject>(models[PlayerGun::kStickyBomb]->AddChild("InHand"));
        gun->ThrowObject = "Grenade";
        gun->ThrowRPG = "Rocket";
        gun->ThrowSmoke = "SmokeGrenade";
        gun->ThrowSticky = "StickyBomb";
        // Short enough for the grenade test to wait 0.6 s and see the next one in hand.
        gun->throwreloadTime = 0.5f;
        gun->wallImpact = "WallImpact";
        gun->sparkImpact = "Spark";
        gun->glassImpact = "GlassImpact";
        gun->bulletHole = "BulletHole";
        gun->bloodHole = "BloodHole";
        gun->bloodImpact = "BloodImpact";
        gun->bulletShell = "Shell";
        // The complement of the listed layers: shots hit everything except these. The weapon
        // models are on the Player layer, so a shot cannot stop on the gun itself.
        gun->gunLayerMask = ~LayerMask(
            {layers::Player, layers::IgnoreRaycast, layers::UI, layers::Trigger, layers::RoadNode});
        gun->_anim = player->_animator;
        gun->_camAnim = Ref<PlayerCamAnim>(shake);
        gun->playerControl = Ref<PlayerControl>(player);
        gun->ability = Ref<PlayerSpecialAbility>(ability);
        // Both camera fields get the same follow camera, so aiming set through either is seen by
        // the other.
        gun->smoothFollowClip = Ref<SmoothFollowClip>(follow);
        gun->CamersmoothScript = Ref<SmoothFollowClip>(follow);
        gun->playerDeath = Ref<PlayerDeath>(death);
        gun->camerafps = player->fpsCamera;
        gun->hipsActive = Ref<SceneObject>(player->hips->gameObject().AddChild("HipsActive"));
        Frames(2); // the gun's start-up and its hidden models
    }

    // Counts collected events only, so call CollectEvents first after plain Frames or Seconds. An
    // empty name matches any: Count("shot") covers all weapons, Count("shot", "2") just weapon 2.
    int Count(std::string_view kind, std::string_view name = {}) {
        int n = 0;
        for (const GameEvent& e : events_)
            if (e.kind == kind && (name.empty() || e.name == name)) ++n;
        return n;
    }
    // Takes what the frames since the last call recorded.
    void CollectEvents() {
        for (GameEvent& e : rt.events().Take()) events_.push_back(std::move(e));
    }
    void ClearEvents() {
        // Throws away what the runtime still holds as well as the collected list; clearing just
        // one would let old events into the next count.
        rt.events().Take();
        events_.clear();
    }
    // Steps until `gameSeconds` of scaled time have passed, collecting events.
    void GameSeconds(double gameSeconds, float realDt) {
        // The small tolerance keeps a sum that ends a rounding error short of the target from
        // costing one more frame. At 60 fps and scale 0.1 a frame adds 1/600 s, so three seconds
        // take about 1800 steps. A time scale of zero would never finish.
        const double until = scene.time().time + gameSeconds - 1e-9;
        while (scene.time().time < until) {
            scene.Step(realDt);
            CollectEvents();
        }
    }

private:
    std::vector<GameEvent> events_;
};

// Each TEST_F gets a fresh world and uses its members by bare name. Table tests build a GunWorld
// per row instead, so that no row inherits state.
struct GunTest : ::testing::Test, GunWorld {};

} // namespace nagar::testing
