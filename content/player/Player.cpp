#include "Player.h"

#include "content/characters/CameraRig.h"
#include "content/characters/HumanoidModel.h"
#include "content/characters/PlayerAnimations.h"
#include "content/characters/PlayerSounds.h"
#include "content/ui/DeathHud.h"
#include "content/ui/PlayerHud.h"
#include "content/ui/WeaponHud.h"
#include "content/weapons/Weapons.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/CharacterMover.h"
#include "engine/render/ImageEffects.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/physics/Collider.h"
#include "engine/scene/AssetCache.h"
#include "engine/scene/Scene.h"
#include "engine/render/Texture.h"
#include "engine/scene/Runtime.h"
#include "game/cameras/BikeCamera.h"
#include "game/cameras/CameraSwitch.h"
#include "game/cameras/FollowPlayerHead.h"
#include "game/cameras/PlayerCamAnim.h"
#include "game/cameras/SmoothFollowClip.h"
#include "game/core/Layers.h"
#include "game/core/Tags.h"
#include "game/npc/PedestrianShotRow.h"
#include "game/player/CleanIK.h"
#include "game/player/HandIK.h"
#include "game/player/HipsActive.h"
#include "game/player/PlayerControl.h"
#include "game/player/PlayerDeath.h"
#include "game/player/PlayerHealth.h"
#include "game/player/PlayerSpecialAbility.h"
#include "game/player/RagdollHelper.h"
#include "game/weapons/PlayerGun.h"

#include <cmath>
#include <cstdint>

namespace nagar {

void AddLimbIK(SceneObject& root, const BuiltHumanoid& body, const HumanoidBody& proportions) {
    CleanIK& feet = root.AddComponent<CleanIK>();
    feet.ikenabled = true;
    feet.rotation = true;
    feet.LeftFoot = body.leftFoot;
    feet.RightFoot = body.rightFoot;
    feet.footOffset = proportions.footHeight;
    // The probes skip the character itself: its capsule and its ragdoll's bones.
    feet.layerMask = int(LayerMask({layers::Player, layers::OtherRagdoll, layers::RoadNode}));
    HandIK& warmHands = root.AddComponent<HandIK>();
    warmHands.anim = body.animator;
}

namespace {

// The skins' own textures: plain white, so the material's colour shows as it is.
std::shared_ptr<Texture> CleanSkin(AssetCache& assets) {
    return assets.Get("Texture.CleanSkin", 0, [] { return Texture::Solid({1, 1, 1, 1}); });
}

// White with dark red blotches and spatters, multiplied over a material's colour. Each variant
// puts its blood elsewhere, so the skin and the clothes do not match.
std::shared_ptr<Texture> BloodySkin(AssetCache& assets, int variant) {
    return assets.Get("Texture.BloodySkin", uint64_t(variant), [variant] {
        constexpr int kSize = 128;
        auto tex = Texture::Solid({1, 1, 1, 1}, kSize);
        tex->name = "BloodySkin" + std::to_string(variant);
        uint32_t state = 0x9E3779B9u * uint32_t(variant + 1);
        auto next = [&state] {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return float(state & 0xffffff) / float(0x1000000);
        };
        for (int blot = 0; blot < 14; ++blot) {
            const float cx = next() * kSize, cy = next() * kSize, r = 4.0f + next() * 14.0f;
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x) {
                    // Wrapped, so a blot crosses the texture's seams whole.
                    const float dx = std::fmod(std::fabs(x - cx) + kSize * 0.5f, float(kSize)) - kSize * 0.5f;
                    const float dy = std::fmod(std::fabs(y - cy) + kSize * 0.5f, float(kSize)) - kSize * 0.5f;
                    const float d = std::sqrt(dx * dx + dy * dy) / r;
                    if (d >= 1.0f) continue;
                    const float wet = std::min(1.0f, (1.0f - d) * 3.0f);
                    uint8_t* p = tex->image.Pixel(x, y);
                    p[0] = uint8_t(std::min<float>(p[0], 255.0f * (1.0f - wet * 0.55f)));
                    p[1] = uint8_t(std::min<float>(p[1], 255.0f * (1.0f - wet * 0.93f)));
                    p[2] = uint8_t(std::min<float>(p[2], 255.0f * (1.0f - wet * 0.92f)));
                }
        }
        tex->Apply();
        return tex;
    });
}

// The player's values, in one place.
// The riding helmet: a shell and a dark visor, on the player's layer while worn. Taken off, it
// gets a body and drops; the collider waits until then.
struct HelmetLook {
    std::shared_ptr<Mesh> shell, visor;
    std::shared_ptr<Material> paint, glass;
};

void BuildHelmet(SceneObject& root) {
    AssetCache& assets = root.scene().runtime().assets();
    const auto look = assets.Get("Player.Helmet", 0, [] {
        HelmetLook l;
        l.shell = Mesh::Sphere(0.15f, 18, 12);
        l.visor = Mesh::Box({0.2f, 0.08f, 0.04f});
        l.paint = std::make_shared<Material>("HelmetPaint", Vec4{0.92f, 0.9f, 0.85f, 1});
        l.glass = std::make_shared<Material>("HelmetVisor", Vec4{0.08f, 0.09f, 0.12f, 1});
        return l;
    });
    root.SetLayer(layers::Player);
    SceneObject& shell = root.AddChild("Shell");
    shell.SetLayer(layers::Player);
    shell.AddComponent<MeshRenderer>(look->shell, look->paint);
    shell.transform().SetLocalScale({1.0f, 1.05f, 1.12f});
    SceneObject& visor = shell.AddChild("Visor");
    visor.transform().SetLocalPosition({0, -0.03f, 0.13f});
    visor.AddComponent<MeshRenderer>(look->visor, look->glass);
    SphereCollider& collider = root.AddComponent<SphereCollider>();
    collider.SetRadius(0.15f);
    collider.enabled = false;
}

void BuildPlayer(SceneObject& root) {
    root.SetTag(std::string(tags::Player));
    HumanoidLook look;
    // The bones share the root's layer, which the player's own shots leave out.
    look.ragdollLayer = layers::Player;
    look.body.shirtColour = {0.82f, 0.28f, 0.22f}; // a red shirt reads well against the pastel city
    look.body.trouserColour = {0.18f, 0.22f, 0.35f};
    AssetCache& assets = root.scene().runtime().assets();
    BuiltHumanoid body = BuildHumanoid(root, look, SharedPlayerController(assets, look.body));
    const std::shared_ptr<const PlayerSounds> shared = SharedPlayerSounds(assets);
    const PlayerSounds& sounds = *shared;

    SceneObject& steps = root.AddChild("Footsteps");
    AudioSource& footStep = steps.AddComponent<AudioSource>();
    footStep.loop = true;
    footStep.playOnAwake = false;
    SceneObject& voice = root.AddChild("Voice");
    AudioSource& vocal = voice.AddComponent<AudioSource>();
    vocal.playOnAwake = false;

    FirstPersonCamera fps = BuildFirstPersonCamera(root);
    FollowPlayerHead& head = fps.object->AddComponent<FollowPlayerHead>();
    head.bikePos = {0, 1.55f, 0.05f};
    head.combatPos = {0, 1.6f, 0.1f};

    // The holster point the gun code shows and hides, riding on the hips.
    SceneObject& hipsActive = body.hips->gameObject().AddChild("HipsActive");
    hipsActive.SetLayer(body.hips->gameObject().layer());
    hipsActive.AddComponent<HipsActive>();

    // Before the controller, so its goals on a vehicle's pegs and grips win over the ground's.
    AddLimbIK(root, body, look.body);

    RagdollHelper& ragdoll = root.AddComponent<RagdollHelper>();
    ragdoll.layer = PlayerControl::kGroundProbeMask; // gets up on what the player walks on

    PlayerControl& p = root.AddComponent<PlayerControl>();
    p.ragdollHelper = Ref<RagdollHelper>(ragdoll);
    p.footStep = Ref<AudioSource>(footStep);
    p.footOffset = 0.0f;
    p.controlable = true;
    p._animator = body.animator;
    p._characterController = body.mover;
    p.hips = body.hips;
    p.camFollow = body.camFollow;
    p.aimPoint = body.aimPoint;
    p.fpsCamera = fps.object;
    p.helmetPos = body.helmetPos;
    p.helmetMesh = kHelmetTemplate;
    p.helmetHandPos = body.helmetHandPos;
    p.vocal = Ref<AudioSource>(vocal);
    p.clips = {sounds.footstep};
    p.fallSounds = sounds.fallSounds;
    p.hitSounds = sounds.hitSounds;
    p.getUpSounds = sounds.getUpSounds;
    p.punchPainSound = sounds.hitSounds; // the grunt of a blow landing on the player
    // What the forward probe of a jump can hit: the ground and whoever stands on it.
    p.layerMask = LayerMask({layers::Default, layers::OtherRagdoll});
    p.combatMask = LayerMask({layers::OtherRagdoll});
    p.meleeSounds = "MeleeSounds"; // the thud of a landed blow

    root.AddComponent<PlayerHealth>(); // its bar is handed over by PlacePlayer
    PlayerDeath& death = root.AddComponent<PlayerDeath>();
    // This character's own materials turn bloody; nobody else's share them.
    death.skinMaterials = {body.materials.skin, body.materials.shirt, body.materials.trousers};
    for (int i = 0; i < int(death.skinMaterials.size()); ++i) {
        death.normalTextures.push_back(CleanSkin(assets));
        death.bloodyTextures.push_back(BloodySkin(assets, i));
    }
    SceneObject& sting = root.AddChild("DeathSound");
    AudioSource& deathSound = sting.AddComponent<AudioSource>();
    deathSound.clip = sounds.deathSting;
    deathSound.playOnAwake = false;
    death.sound = Ref<AudioSource>(deathSound);
    PlayerSpecialAbility& ability = root.AddComponent<PlayerSpecialAbility>();
    p.playerDeath = Ref<PlayerDeath>(death);

    // The gun; the HUD, the wheel and the cameras are handed over by PlacePlayer.
    PlayerGun& gun = root.AddComponent<PlayerGun>();
    AddPedestrianShotRow(gun.hitRows());
    BuildWeapons(root, body.rightHand->gameObject(), gun);
    gun.hipsActive = Ref<SceneObject>(hipsActive);
    gun.camerafps = fps.object;
    gun._anim = body.animator;
    gun.playerControl = Ref<PlayerControl>(p);
    gun.ability = Ref<PlayerSpecialAbility>(ability);
    gun.playerDeath = Ref<PlayerDeath>(death);
    p.playerGun = Ref<CarriedGun>(gun);
}

} // namespace

void RegisterPlayer(Runtime& runtime) {
    runtime.templates().Register("Player", BuildPlayer);
    runtime.templates().Register(kHelmetTemplate, BuildHelmet);
    RegisterWeaponTemplates(runtime); // what the player's guns spawn
}

SceneObject* PlacePlayer(Scene& scene, const Vec3& position, float yawDeg) {
    CameraRig rig = BuildCameraRig(scene);
    SmoothFollowClip& follow = rig.root->AddComponent<SmoothFollowClip>();
    follow.cam = rig.camera;
    follow.smooth = 5.0f;    // the camera closes in within a fifth of a second
    follow.Mysmoothy = 5.0f; // and rests there
    follow.Mysmoothx = 2.0f;
    BikeCamera& bike = rig.root->AddComponent<BikeCamera>();
    bike.enabled = false; // the vehicles switch it on
    rig.root->AddComponent<CameraSwitch>();
    PlayerCamAnim& shake = rig.root->AddComponent<PlayerCamAnim>();

    // The death's grey and blur, off until the player dies.
    rig.mainCamera->AddComponent<GrayscaleEffect>().enabled = false;
    rig.mainCamera->AddComponent<BlurEffect>().enabled = false;

    PlayerHud hud = BuildPlayerHud(scene);
    const DeathHud deathHud = BuildDeathHud(scene);
    const Quat facing = Quat::Euler(0, yawDeg, 0);
    SceneObject* player = scene.Spawn("Player", position, facing);
    if (!player) return nullptr;
    PlayerControl* p = player->GetComponent<PlayerControl>();
    p->butts = hud.butts;
    p->bikeCanvas = hud.bikeCanvas;
    p->bikeSteerButts = hud.bikeSteerButts;
    p->slideX = yawDeg;
    if (PlayerHealth* health = player->GetComponent<PlayerHealth>()) {
        health->healthBar = hud.healthBar;
        health->healthBarFill = hud.healthBarFill;
        health->healthBarBG = hud.healthBarBG;
    }
    if (PlayerDeath* death = player->GetComponent<PlayerDeath>()) {
        death->vigg = deathHud.vigg;
        death->vigg1 = deathHud.vigg1;
        death->green = deathHud.green;
        death->wasted = deathHud.wasted;
    }
    if (PlayerGun* gun = player->GetComponent<PlayerGun>(); gun && hud.canvas) {
        WeaponHud wheel = BuildWeaponHud(scene, *hud.canvas);
        gun->controlButts = hud.controlButts;
        gun->canvasGroup = wheel.back;
        gun->canvasGroupNew = wheel.buttons;
        gun->wheelButtons = wheel.wheelButtons;
        gun->crossHair = wheel.crossHair;
        gun->vignette = wheel.vignette;
        gun->green = wheel.green;
        SceneObject& whoosh = rig.root->AddChild("WheelFx");
        AudioSource& fx = whoosh.AddComponent<AudioSource>();
        fx.clip = SharedWeaponSounds(scene.runtime().assets())->wheel;
        fx.loop = true;
        fx.playOnAwake = false;
        gun->wheelFx = Ref<AudioSource>(fx);
        gun->CamersmoothScript = Ref<SmoothFollowClip>(follow);
        gun->smoothFollowClip = Ref<SmoothFollowClip>(follow);
        gun->_camAnim = Ref<PlayerCamAnim>(shake);
    }
    follow.target = p->camFollow;
    follow.faceTo = p->aimPoint;
    // Start behind the player, where the camera would settle.
    rig.root->transform().SetPositionAndRotation(position + facing * Vec3{0, 2.5f, -4.0f}, facing);
    return player;
}

} // namespace nagar
