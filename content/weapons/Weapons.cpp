/*
 * Turns tables of simple shapes and a few synthesis formulas into the player's weapons,
 * projectiles, impact effects and shot sounds. BuildWeapons walks Models() once, hangs each model
 * under the right hand and fills the gun's lists in the same order, so a weapon's number is its
 * place in the model table, the gun's lists and the shot sounds alike. RegisterWeaponTemplates
 * stores builders under the same names that BuildWeapons hands to the gun. Materials, meshes and
 * clips come from the asset cache through SharedLook, MeshOf and SharedWeaponSounds, which make
 * them on first use.
 */
#include "Weapons.h"

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Decal.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Texture.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/SceneObject.h"
#include "game/core/Layers.h"
#include "game/core/Tags.h"
#include "game/weapons/PlayerGun.h"
#include "game/weapons/PlayerWeaponRotFix.h"
#include "game/weapons/ProjectileStart.h"

#include <cmath>
#include <string>

namespace nagar {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Samples per second of every clip made here; a clip's sample count is its length times this, cut
// to a whole number, so 0.35 s gives 7717.
constexpr int kRate = 22050;

// --- looks --------------------------------------------------------------------------------

enum class Finish { Metal, Dark, Wood, Olive, Brass, Red, Flash };

std::shared_ptr<Material> Paint(const char* name, Vec3 c, float specular, float smoothness) {
    auto m = std::make_shared<Material>(name, Vec4{c.x, c.y, c.z, 1});
    m->specular = specular;
    m->smoothness = smoothness;
    return m;
}

// Materials and meshes every weapon copy shares; nothing tints them.
struct WeaponLook {
    // Indexed by the Finish value, so the array size has to grow with the enum and SharedLook has
    // to fill every place.
    std::shared_ptr<Material> finishes[7];
    std::shared_ptr<Material> hole, blood;
    std::shared_ptr<Mesh> flashQuad;
    std::shared_ptr<const AnimatorController> slide;
};

// Builds the two-state controller each weapon's Animator runs. Its one transition leads from Slide
// back to Idle; nothing in it leads into Slide, so that state has to be started from outside.
std::shared_ptr<const AnimatorController> MakeSlideController() {
    // The moving part kicks back 4 cm and returns, a tenth of a second.
    auto clip = std::make_shared<AnimationClip>();
    clip->name = "Slide";
    clip->length = 0.1f;
    BoneCurve curve;
    // Names the child object the curve moves: it must stay equal to the "Slide" child BuildWeapons
    // adds under each model.
    curve.path = "Slide";
    // Barrels point along +Z, so -0.04 is a kick towards the shooter. It peaks after 0.03 s and
    // takes the remaining 0.07 s to return, a fast recoil and a slower recovery. The first and
    // last keys are zero, so the part ends where it began.
    curve.positions = {{0.0f, {}}, {0.03f, {0, 0, -0.04f}}, {0.1f, {}}};
    clip->curves.push_back(std::move(curve));
    AnimatorController c;
    c.name = "WeaponSlide";
    AnimatorLayer base;
    base.name = "Base";
    base.defaultWeight = 1;
    base.defaultState = "Idle";
    AnimatorState idle;
    idle.name = "Idle";
    AnimatorState slide;
    slide.name = "Slide";
    slide.motion = Motion::Of(clip);
    base.states = {idle, slide};
    AnimatorTransition back;
    back.from = "Slide";
    back.to = "Idle";
    back.hasExitTime = true;
    back.exitTime = 1.0f;
    back.duration = 0.02f;
    base.transitions = {back};
    c.layers = {base};
    return MakeController(std::move(c));
}

// Returns the one look kept under a fixed key. The const covers the struct and its pointers, not
// the materials they point to: changing a material through them would show on everything that
// shares it.
std::shared_ptr<const WeaponLook> SharedLook(AssetCache& assets) {
    return assets.Get("Weapons.Look", 0, [] {
        WeaponLook l;
        l.finishes[int(Finish::Metal)] = Paint("GunMetal", {0.32f, 0.33f, 0.35f}, 0.6f, 0.7f);
        l.finishes[int(Finish::Dark)] = Paint("GunDark", {0.1f, 0.1f, 0.11f}, 0.3f, 0.5f);
        l.finishes[int(Finish::Wood)] = Paint("GunWood", {0.45f, 0.27f, 0.13f}, 0.15f, 0.3f);
        l.finishes[int(Finish::Olive)] = Paint("GunOlive", {0.3f, 0.36f, 0.2f}, 0.1f, 0.3f);
        l.finishes[int(Finish::Brass)] = Paint("Brass", {0.8f, 0.6f, 0.25f}, 0.7f, 0.7f);
        l.finishes[int(Finish::Red)] = Paint("Signal", {0.85f, 0.1f, 0.08f}, 0.2f, 0.4f);
        auto flash = std::make_shared<Material>("MuzzleFlash", Vec4{1.0f, 0.8f, 0.35f, 1});
        // Unlit keeps the flash bright in a dark street, and double-sided lets the flat quad be
        // seen from behind as well as from the front.
        flash->unlit = true;
        flash->doubleSided = true;
        flash->renderMode = RenderMode::Transparent;
        flash->mainTexture = Texture::RadialSpot(64, {1, 0.9f, 0.5f, 1});
        flash->emissionColor = {1.0f, 0.7f, 0.3f, 1};
        l.finishes[int(Finish::Flash)] = flash;
        auto hole = std::make_shared<Material>("BulletHole", Vec4{0.05f, 0.05f, 0.05f, 0.9f});
        hole->renderMode = RenderMode::Transparent;
        hole->mainTexture = Texture::RadialSpot(32, {1, 1, 1, 1});
        l.hole = hole;
        auto blood = std::make_shared<Material>("BloodHole", Vec4{0.45f, 0.02f, 0.02f, 0.95f});
        blood->renderMode = RenderMode::Transparent;
        blood->mainTexture = Texture::RadialSpot(32, {1, 1, 1, 1});
        l.blood = blood;
        l.flashQuad = Mesh::Quad(0.22f, 0.22f);
        l.slide = MakeSlideController();
        return l;
    });
}

enum class Shape { Box, Cylinder, Sphere, Cone };

struct Segment {
    Shape shape;
    Vec3 size; // box: extents; cylinder and cone: (radius, length along the barrel); sphere: radius
    Vec3 at;
    Finish finish;
    Vec3 euler{};
};

// Gives the mesh for a segment, built once for each shape and size. Place, rotation and finish
// stay out of the key because the object and its renderer carry them, so the 3 x 8 x 4 cm grip box
// of the rifles, the SMG, the shotgun and others is a single mesh.
std::shared_ptr<Mesh> MeshOf(AssetCache& assets, const Segment& s) {
    // All three size numbers enter the key, even those the shape ignores. Leave unused ones at
    // zero, or two equal spheres would be cached as two meshes.
    const uint64_t seed = AssetCache::SeedOf({float(int(s.shape)), s.size.x, s.size.y, s.size.z});
    return assets.Get("Weapons.Mesh", seed, [&] {
        switch (s.shape) {
        case Shape::Cylinder:
            return Mesh::Cylinder(s.size.x, s.size.y, 12);
        case Shape::Sphere:
            return Mesh::Sphere(s.size.x, 12, 8);
        case Shape::Cone:
            return Mesh::Cone(s.size.x, s.size.y, 12);
        default:
            return Mesh::Box(s.size);
        }
    });
}

// One weapon, grip at the origin, barrel along +Z.
struct Model {
    // BuildWeapons names the model's object after this with "Model" added, as in "PistolModel".
    const char* name;
    std::vector<Segment> body;   // fixed parts
    std::vector<Segment> slide;  // the part that kicks back on a shot
    std::vector<Segment> inHand; // the projectile shown before a throw
    // Points in the model's own space: where the flash and its light sit, and where the empty case
    // starts.
    Vec3 muzzle, shell;
    float length; // of the trigger box along the barrel
};

// Cylinders and cones lie along the barrel.
constexpr Vec3 kAlong{90, 0, 0};

// The table of weapons, built on the first call and kept for the whole run. Its order is a
// contract with the PlayerGun constants that index it and with the clip list in
// SharedWeaponSounds, so a weapon inserted in the middle shifts every number after it in all
// three.
const std::vector<Model>& Models() {
    using S = Segment;
    using enum Shape;
    using enum Finish;
    // Shapes are centred on their position, so a barrel ends at its z plus half its length. The
    // sniper's ends at 0.55 + 0.275 = 0.825 and its muzzle sits just past that, at 0.84. The
    // rocket launcher differs: its tube runs from -0.4 to 0.6 and its muzzle point lies behind the
    // rear end, at -0.42.
    static const std::vector<Model> kModels = {
        {"Pistol",
         {S{Box, {0.03f, 0.1f, 0.045f}, {0, -0.04f, -0.01f}, Dark, {15, 0, 0}},
          S{Box, {0.032f, 0.035f, 0.17f}, {0, 0.02f, 0.05f}, Dark}},
         {S{Box, {0.034f, 0.028f, 0.18f}, {0, 0.05f, 0.05f}, Metal}},
         {},
         {0, 0.045f, 0.16f},
         {0.03f, 0.06f, 0.04f},
         0.22f},
        {"SniperRifle",
         {S{Box, {0.04f, 0.08f, 0.25f}, {0, -0.01f, -0.2f}, Wood},
          S{Box, {0.045f, 0.06f, 0.35f}, {0, 0.02f, 0.1f}, Dark},
          S{Cylinder, {0.011f, 0.55f, 0}, {0, 0.03f, 0.55f}, Metal, kAlong},
          S{Cylinder, {0.02f, 0.25f, 0}, {0, 0.085f, 0.1f}, Dark, kAlong},
          S{Box, {0.03f, 0.08f, 0.04f}, {0, -0.05f, 0}, Dark}},
         {S{Box, {0.05f, 0.015f, 0.03f}, {0.03f, 0.04f, 0}, Metal}},
         {},
         {0, 0.03f, 0.84f},
         {0.04f, 0.06f, 0.05f},
         1.0f},
        {"AssaultRifle",
         {S{Box, {0.035f, 0.07f, 0.22f}, {0, -0.01f, -0.2f}, Wood},
          S{Box, {0.045f, 0.07f, 0.3f}, {0, 0.02f, 0.1f}, Dark},
          S{Cylinder, {0.01f, 0.3f, 0}, {0, 0.035f, 0.4f}, Metal, kAlong},
          S{Box, {0.05f, 0.05f, 0.15f}, {0, 0.025f, 0.3f}, Wood},
          S{Box, {0.03f, 0.14f, 0.06f}, {0, -0.07f, 0.14f}, Dark, {-20, 0, 0}},
          S{Box, {0.03f, 0.08f, 0.04f}, {0, -0.05f, 0}, Dark}},
         {S{Box, {0.05f, 0.015f, 0.04f}, {0.03f, 0.045f, 0.08f}, Metal}},
         {},
         {0, 0.035f, 0.56f},
         {0.04f, 0.06f, 0.08f},
         0.8f},
        {"SMG",
         {S{Box, {0.04f, 0.07f, 0.25f}, {0, 0.02f, 0.07f}, Dark},
          S{Cylinder, {0.01f, 0.1f, 0}, {0, 0.03f, 0.24f}, Metal, kAlong},
          S{Box, {0.025f, 0.16f, 0.035f}, {0, -0.08f, 0.05f}, Dark},
          S{Box, {0.03f, 0.08f, 0.04f}, {0, -0.05f, -0.03f}, Dark},
          S{Box, {0.02f, 0.04f, 0.15f}, {0, 0.01f, -0.12f}, Metal}},
         {S{Box, {0.045f, 0.015f, 0.04f}, {0.025f, 0.045f, 0.06f}, Metal}},
         {},
         {0, 0.03f, 0.3f},
         {0.04f, 0.06f, 0.06f},
         0.5f},
        {"Fists", {}, {}, {}, {0, 0, 0.1f}, {0, 0, 0}, 0.1f},
        {"MachineGun",
         {S{Box, {0.07f, 0.1f, 0.45f}, {0, 0.02f, 0.1f}, Dark},
          S{Cylinder, {0.015f, 0.5f, 0}, {0, 0.04f, 0.55f}, Metal, kAlong},
          S{Box, {0.08f, 0.09f, 0.1f}, {-0.06f, -0.03f, 0.1f}, Olive},
          S{Box, {0.04f, 0.09f, 0.25f}, {0, 0, -0.2f}, Dark},
          S{Box, {0.03f, 0.08f, 0.04f}, {0, -0.05f, 0}, Dark}},
         {S{Box, {0.075f, 0.02f, 0.12f}, {0, 0.08f, 0.1f}, Metal}},
         {},
         {0, 0.04f, 0.81f},
         {0.05f, 0.07f, 0.1f},
         1.0f},
        {"Shotgun",
         {S{Box, {0.045f, 0.06f, 0.25f}, {0, 0.02f, 0.05f}, Dark},
          S{Cylinder, {0.014f, 0.5f, 0}, {0, 0.04f, 0.42f}, Metal, kAlong},
          S{Box, {0.04f, 0.08f, 0.28f}, {0, -0.01f, -0.22f}, Wood},
          S{Box, {0.03f, 0.08f, 0.04f}, {0, -0.05f, 0}, Dark}},
         {S{Box, {0.05f, 0.045f, 0.12f}, {0, 0.005f, 0.35f}, Wood}},
         {},
         {0, 0.04f, 0.68f},
         {0.04f, 0.06f, 0.05f},
         0.95f},
        {"Grenade",
         {},
         {},
         {S{Sphere, {0.04f, 0, 0}, {0, 0.02f, 0.03f}, Olive},
          S{Box, {0.012f, 0.05f, 0.012f}, {0.02f, 0.05f, 0.03f}, Metal}},
         {0, 0.02f, 0.1f},
         {0, 0.03f, 0},
         0.12f},
        {"RocketLauncher",
         {S{Cylinder, {0.045f, 1.0f, 0}, {0, 0.08f, 0.1f}, Olive, kAlong},
          S{Box, {0.03f, 0.08f, 0.04f}, {0, 0, 0}, Dark}, S{Box, {0.03f, 0.08f, 0.04f}, {0, 0, 0.3f}, Dark}},
         {},
         {S{Cone, {0.05f, 0.16f, 0}, {0, 0.08f, 0.6f}, Olive, kAlong},
          S{Cylinder, {0.035f, 0.1f, 0}, {0, 0.08f, 0.58f}, Dark, kAlong}},
         {0, 0.08f, -0.42f},
         {0, 0.08f, -0.3f},
         1.1f},
        {"SmokeGrenade",
         {},
         {},
         {S{Cylinder, {0.03f, 0.12f, 0}, {0, 0.03f, 0.03f}, Olive},
          S{Cylinder, {0.031f, 0.02f, 0}, {0, 0.08f, 0.03f}, Metal}},
         {0, 0.03f, 0.1f},
         {0, 0.03f, 0},
         0.12f},
        {"StickyBomb",
         {},
         {},
         {S{Box, {0.08f, 0.05f, 0.04f}, {0, 0.02f, 0.03f}, Dark},
          S{Box, {0.015f, 0.01f, 0.015f}, {0.02f, 0.05f, 0.03f}, Red}},
         {0, 0.02f, 0.1f},
         {0, 0.03f, 0},
         0.12f},
    };
    return kModels;
}

// Adds one drawn child per segment under `parent`, all on `layer`. An empty list adds nothing,
// which is how the fists stay invisible and the throwables have no fixed body.
void AddSegments(AssetCache& assets, const WeaponLook& look, SceneObject& parent,
                 const std::vector<Segment>& parts, int layer) {
    // Numbering restarts with each call, so part names are unique only within one call's segments.
    int n = 0;
    for (const Segment& s : parts) {
        SceneObject& o = parent.AddChild("Part" + std::to_string(n++));
        o.SetLayer(layer);
        o.transform().SetLocalPosition(s.at);
        o.transform().SetLocalRotation(Quat::Euler(s.euler));
        o.AddComponent<MeshRenderer>(MeshOf(assets, s), look.finishes[int(s.finish)]);
    }
}

// --- sounds -------------------------------------------------------------------------------

// A shot: a noise crack that decays with `decay` seconds, coloured by a one-pole low pass
// (`dark` 0 bright .. 1 dull), over a falling body thump at `thump` Hz.
std::shared_ptr<AudioClip> Shot(const std::string& name, float length, float decay, float dark, float thump,
                                float gain) {
    // The filter state starts at silence and carries over from sample to sample, so the samples
    // have to be computed in order.
    std::vector<float> samples(size_t(length * kRate));
    float low = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / kRate;
        // Moves the filter part of the way to the new noise value. With `dark` at 0 the factor is
        // 1 and the noise passes unchanged; at 1 it is 0.05 and only a dull rumble is left. The
        // rocket's 0.75 gives 0.2875.
        low += (SampleNoise(uint32_t(i) * 7919u + 13u) - low) * (1.0f - 0.95f * dark);
        const double crack = low * std::exp(-t / decay);
        // The bracket bends the phase, so the pitch heard at time t is thump * (1 - 0.8 * t /
        // length). The pistol's thump starts at 140 Hz and sinks to 28 Hz by the end. It fades 1.6
        // times more slowly than the crack, so the tail of the shot is mostly body.
        const double body =
            std::sin(2 * kPi * thump * t * (1.0 - 0.4 * t / length)) * std::exp(-t / (decay * 1.6));
        // A 2 ms ramp, about 44 samples, lets the clip start from zero; a jump straight to full
        // level would add a click of its own.
        const double attack = std::min(1.0, t / 0.002);
        samples[i] = float(gain * attack * (0.75 * crack + 0.5 * body));
    }
    return AudioClip::FromSamples(name, std::move(samples), 1, kRate);
}

// A throw: a short swish of band-limited noise rising and falling.
std::shared_ptr<AudioClip> Swish(const std::string& name, float length) {
    std::vector<float> samples(size_t(length * kRate));
    float low = 0, lower = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / kRate;
        low += (SampleNoise(uint32_t(i) * 104729u + 7u) - low) * 0.35f;
        // A second, slower filter follows the first. Subtracting it below removes the lowest
        // rumble while the first has already softened the hiss, which leaves the band between
        // them.
        lower += (low - lower) * 0.2f;
        // Half a sine over the clip, squared when applied: silent at both ends and loudest in the
        // middle, at 0.15 s for a 0.3 s throw.
        const double envelope = std::sin(kPi * t / length);
        samples[i] = float(0.6 * envelope * envelope * (low - lower));
    }
    return AudioClip::FromSamples(name, std::move(samples), 1, kRate);
}

// The wheel: a soft airy loop whose pitch the wheel raises as it closes.
std::shared_ptr<AudioClip> WheelWhoosh() {
    // Both sines below complete whole cycles in this time, one for the swell and 220 for the 110
    // Hz hum, so they meet themselves where the loop restarts. A new length should keep 110 *
    // length a whole number.
    const float length = 2.0f;
    std::vector<float> samples(size_t(length * kRate));
    float low = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / kRate;
        low += (SampleNoise(uint32_t(i) * 31337u + 3u) - low) * 0.08f;
        // Swings between 0.4 and 1.0, so the noise breathes without ever dropping out.
        const double swell = 0.7 + 0.3 * std::sin(2 * kPi * t / length);
        samples[i] = float(0.8 * swell * low + 0.05 * std::sin(2 * kPi * 110 * t));
    }
    return AudioClip::FromSamples("WeaponWheel", std::move(samples), 1, kRate);
}

// --- templates ----------------------------------------------------------------------------

struct ProjectileLook {
    // Its size.x also sets the collider's radius in Projectile, whatever the shape.
    Segment shape;
    float mass, speed;
    bool gravity;
};

// Builds the common form of everything thrown or launched: one visible segment, a rigid body, a
// sphere collider and the start component that holds its speed. The visible part takes the root's
// layer, so a layer wanted for both must be set on the root before this runs.
void Projectile(SceneObject& root, const ProjectileLook& p) {
    AssetCache& assets = root.scene().runtime().assets();
    auto look = SharedLook(assets);
    AddSegments(assets, *look, root, {p.shape}, root.layer());
    RigidBody& body = root.AddComponent<RigidBody>();
    body.SetMass(p.mass);
    body.SetUseGravity(p.gravity);
    // Physics moves the body in fixed steps; interpolation smooths the drawn position between
    // them, which matters for something small and fast.
    body.interpolation = RigidbodyInterpolation::Interpolate;
    // A sphere stands in for every shape, with a floor of 4 cm so that a slim object does not get
    // a tiny collider: the smoke grenade's 0.035 becomes 0.04.
    root.AddComponent<SphereCollider>().SetRadius(std::max(p.shape.size.x, 0.04f));
    ProjectileStart& start = root.AddComponent<ProjectileStart>();
    start.useConstantForce = true;
    start.constantForceSpeed = p.speed;
}

void Burst(SceneObject& root, ParticlePreset preset, int count, Vec4 colour) {
    ParticleSystem& ps = root.AddComponent<ParticleSystem>(preset);
    // Replaces whatever bursts the preset had with a single one of `count` particles at time zero,
    // so the effect appears at the moment of impact.
    ps.bursts = {{0, count}};
    ps.startColor = colour;
}

// Builds a mark for a spawned hole. The decal sits on a child so that its turn and offset stay
// apart from the root's pose, which the spawner sets from the surface that was hit.
void Hole(SceneObject& root, bool blood) {
    auto look = SharedLook(root.scene().runtime().assets());
    // The hole's up axis is the surface normal; a decal looks along its +Z into the surface.
    SceneObject& mark = root.AddChild("Mark");
    mark.transform().SetLocalRotation(Quat::Euler(90, 0, 0));
    mark.transform().SetLocalPosition({0, 0.002f, 0});
    mark.AddComponent<Decal>(blood ? look->blood : look->hole,
                             blood ? Vec2{0.18f, 0.18f} : Vec2{0.07f, 0.07f});
}

} // namespace

// Makes every weapon sound in one go on the first call, and later calls get the same set. The
// synthesis runs sample by sample, so that first call carries the whole cost.
std::shared_ptr<const WeaponSounds> SharedWeaponSounds(AssetCache& assets) {
    return assets.Get("Weapons.Sounds", 0, [] {
        WeaponSounds s;
        // One clip per entry of Models(), in that order. The fists get a short silent clip instead
        // of being left out, because a gap would give the machine gun and all later weapons the
        // wrong sound. The numbers for a shot are length, decay, darkness, thump and gain.
        s.shots = {
            Shot("PistolShot", 0.35f, 0.05f, 0.2f, 140, 0.9f),
            Shot("SniperShot", 0.9f, 0.14f, 0.35f, 70, 1.0f),
            Shot("RifleShot", 0.3f, 0.045f, 0.25f, 110, 0.85f),
            Shot("SmgShot", 0.22f, 0.03f, 0.15f, 160, 0.7f),
            AudioClip::FromSamples("Fists", std::vector<float>(64, 0.0f), 1, kRate),
            Shot("MachineGunShot", 0.35f, 0.05f, 0.4f, 90, 0.95f),
            Shot("ShotgunShot", 0.7f, 0.1f, 0.5f, 60, 1.0f),
            Swish("GrenadeThrow", 0.3f),
            Shot("RocketLaunch", 1.2f, 0.35f, 0.75f, 45, 0.9f),
            Swish("SmokeThrow", 0.3f),
            Swish("StickyThrow", 0.25f),
        };
        s.wheel = WheelWhoosh();
        return s;
    });
}

// Gives the template library one builder per name. A builder receives an object that already
// exists and adds the parts to it; nothing is built at the time of registration, so the shared
// look is only fetched when a template is first used.
void RegisterWeaponTemplates(Runtime& runtime) {
    using namespace weapontemplates;
    TemplateLibrary& t = runtime.templates();
    t.Register(Grenade, [](SceneObject& r) {
        Projectile(r, {{Shape::Sphere, {0.05f, 0, 0}, {}, Finish::Olive}, 0.4f, 12.0f, true});
    });
    t.Register(SmokeGrenade, [](SceneObject& r) {
        Projectile(r, {{Shape::Cylinder, {0.035f, 0.13f, 0}, {}, Finish::Olive}, 0.4f, 12.0f, true});
    });
    t.Register(StickyBomb, [](SceneObject& r) {
        Projectile(r, {{Shape::Box, {0.09f, 0.05f, 0.05f}, {}, Finish::Dark}, 0.5f, 12.0f, true});
    });
    // Gravity is off, so the rocket holds its line at speed 40 where the throws arc at 12. The
    // turn by kAlong points the cone along +Z, the way it flies.
    t.Register(Rocket, [](SceneObject& r) {
        Projectile(r, {{Shape::Cone, {0.05f, 0.3f, 0}, {}, Finish::Olive, kAlong}, 2.0f, 40.0f, false});
    });
    t.Register(BulletShell, [](SceneObject& r) {
        // Set on the root first, then passed again for the drawn part, so both are on the same
        // layer.
        r.SetLayer(layers::NoCol);
        AssetCache& assets = r.scene().runtime().assets();
        auto look = SharedLook(assets);
        AddSegments(assets, *look, r, {{Shape::Cylinder, {0.005f, 0.025f, 0}, {}, Finish::Brass, {0, 0, 90}}},
                    layers::NoCol);
        RigidBody& body = r.AddComponent<RigidBody>();
        body.SetMass(0.01f);
        body.maxAngularVelocity = 60.0f; // the ejection spin would otherwise be absurd
        // Slightly wider than the drawn case, whose radius is 0.005.
        r.AddComponent<CapsuleCollider>().SetRadius(0.006f);
    });
    t.Register(WallImpact, [](SceneObject& r) {
        Burst(r, ParticlePreset::Dust, 10, {0.75f, 0.7f, 0.6f, 0.8f});
    });
    t.Register(SparkImpact, [](SceneObject& r) { Burst(r, ParticlePreset::Sparks, 16, {1, 0.8f, 0.4f, 1}); });
    t.Register(GlassImpact, [](SceneObject& r) {
        Burst(r, ParticlePreset::Sparks, 20, {0.85f, 0.95f, 1, 1});
    });
    t.Register(BloodImpact, [](SceneObject& r) {
        Burst(r, ParticlePreset::Blood, 20, {0.6f, 0.03f, 0.03f, 1});
    });
    t.Register(BulletHole, [](SceneObject& r) { Hole(r, false); });
    t.Register(BloodHole, [](SceneObject& r) { Hole(r, true); });
}

// Assembles the arsenal for one character: first the holder and its models, then the points that
// projectiles leave from, the shot's audio source, and last the template names and the mask. The
// gun ends up with references into these objects, so they have to live as long as it uses them.
SceneObject& BuildWeapons(SceneObject& characterRoot, SceneObject& rightHand, PlayerGun& gun) {
    AssetCache& assets = characterRoot.scene().runtime().assets();
    const auto look = SharedLook(assets);
    const auto sounds = SharedWeaponSounds(assets);
    const int layer = layers::Player; // off the gun's own mask

    // In the palm, the barrel along the fingers: the hand's +X points forward when aiming.
    SceneObject& holder = rightHand.AddChild("WeaponHolder");
    holder.SetLayer(layer);
    holder.transform().SetLocalPosition({0.09f, -0.03f, 0.0f});
    // A yaw of 90 degrees carries the models' +Z barrel axis onto the hand's +X.
    holder.transform().SetLocalRotation(Quat::Euler(0, 90, 0));

    // The loop below appends to these lists, so leftovers from an earlier fill would push every
    // weapon away from its number.
    gun.meshes.clear();
    gun._weaponsAnim.clear();
    gun.muzzleRenderer.clear();
    gun.muzzleLight.clear();
    gun.shellPos.clear();
    // Collects one entry per model, guns included, although only four are used later. That keeps
    // the weapon constants valid as indices.
    std::vector<SceneObject*> inHand;
    for (const Model& m : Models()) {
        SceneObject& model = holder.AddChild(std::string(m.name) + "Model");
        model.SetLayer(layer);
        model.SetTag(std::string(tags::Weapon));
        AddSegments(assets, *look, model, m.body, layer);
        // Exists for every model, even those without moving parts, so the controller's curve has
        // its target. The curve writes this object's position around zero; the segments keep their
        // own offsets as its children, and would lose them if they were animated directly.
        SceneObject& slide = model.AddChild("Slide");
        slide.SetLayer(layer);
        AddSegments(assets, *look, slide, m.slide, layer);
        SceneObject& demo = model.AddChild("InHand");
        demo.SetLayer(layer);
        AddSegments(assets, *look, demo, m.inHand, layer);
        inHand.push_back(&demo);
        BoxCollider& box = model.AddComponent<BoxCollider>();
        box.SetSize({0.08f, 0.16f, m.length});
        // The box starts 15 cm behind the grip and reaches length - 0.15 ahead of it. For the
        // sniper rifle that is -0.15 to 0.85, which takes in the muzzle at 0.84.
        box.SetCenter({0, 0.0f, m.length * 0.5f - 0.15f});
        // As a trigger the box reports overlaps but pushes nothing, so a held weapon cannot shove
        // the player or the scenery.
        box.SetTrigger(true);
        Animator& animator = model.AddComponent<Animator>(look->slide);

        SceneObject& muzzle = model.AddChild("Muzzle");
        muzzle.SetLayer(layer);
        muzzle.transform().SetLocalPosition(m.muzzle);
        MeshRenderer& flash =
            muzzle.AddComponent<MeshRenderer>(look->flashQuad, look->finishes[int(Finish::Flash)]);
        flash.castShadows = false;
        // The flash and its light both start switched off; the gun reaches them through
        // muzzleRenderer and muzzleLight.
        flash.enabled = false;
        Light& light = muzzle.AddComponent<Light>(LightType::Point);
        light.color = {1.0f, 0.75f, 0.4f, 1};
        light.intensity = 3.0f;
        light.range = 6.0f;
        light.enabled = false;
        SceneObject& shell = model.AddChild("ShellPos");
        shell.transform().SetLocalPosition(m.shell);

        // Each pass adds exactly one entry to all five lists. Skipping one for a weapon that seems
        // not to need it, such as the fists, would break the shared numbering.
        gun.meshes.emplace_back(model);
        gun._weaponsAnim.emplace_back(animator);
        gun.muzzleRenderer.emplace_back(flash);
        gun.muzzleLight.emplace_back(light);
        gun.shellPos.emplace_back(shell.transform());
    }
    holder.AddComponent<PlayerWeaponRotFix>();

    // The constants index the list unchecked, so each must match its weapon's place in Models():
    // the grenade is entry 7, the rocket launcher 8, the smoke grenade 9 and the sticky bomb 10.
    gun.DemoThrow = Ref<SceneObject>(inHand[PlayerGun::kGrenade]);
    gun.DemoRPG = Ref<SceneObject>(inHand[PlayerGun::kRocketLauncher]);
    gun.DemoSmoke = Ref<SceneObject>(inHand[PlayerGun::kSmokeGrenade]);
    gun.DemoSticky = Ref<SceneObject>(inHand[PlayerGun::kStickyBomb]);

    // Throws leave from in front of the chest, a little upward; the rocket from the shoulder.
    auto point = [&](const char* name, Vec3 at, float pitch) -> Transform& {
        // Hung on the character's root and not on the hand, so the arm's animation does not swing
        // the launch direction about.
        SceneObject& p = characterRoot.AddChild(name);
        p.transform().SetLocalPosition(at);
        // A negative pitch tilts the forward axis up: -15 raises a grenade's start by 15 degrees,
        // and 0 leaves the rocket level.
        p.transform().SetLocalRotation(Quat::Euler(pitch, 0, 0));
        return p.transform();
    };
    gun.ObjectfirePoint = Ref<Transform>(point("ObjectfirePoint", {0.25f, 1.55f, 1.0f}, -15));
    gun.StickyPoint = Ref<Transform>(point("StickyPoint", {0.25f, 1.5f, 1.0f}, -10));
    gun.RPGfirePoint = Ref<Transform>(point("RPGfirePoint", {0.25f, 1.55f, 1.3f}, 0));
    gun.throwreloadTime = 0.8f;

    SceneObject& sound = characterRoot.AddChild("GunSound");
    AudioSource& shot = sound.AddComponent<AudioSource>();
    shot.playOnAwake = false;
    // Zero means no placement in space, so the player's own shots keep the same loudness wherever
    // the camera stands.
    shot.spatialBlend = 0.0f;
    gun.gunSound = Ref<AudioSource>(shot);
    // Indexed by weapon number like the lists above; the clips themselves stay shared with the
    // cached set.
    gun.gunSoundClips = sounds->shots;

    using namespace weapontemplates;
    // These are names, not objects: RegisterWeaponTemplates must have run on the same runtime
    // before the gun first spawns one of them.
    gun.ThrowObject = Grenade;
    gun.ThrowSmoke = SmokeGrenade;
    gun.ThrowSticky = StickyBomb;
    gun.ThrowRPG = Rocket;
    gun.wallImpact = WallImpact;
    gun.sparkImpact = SparkImpact;
    gun.glassImpact = GlassImpact;
    gun.bloodImpact = BloodImpact;
    gun.bulletHole = BulletHole;
    gun.bloodHole = BloodHole;
    gun.bulletShell = BulletShell;
    // Everything can be hit except the listed layers. Leaving out Player keeps a shot from
    // striking the shooter or the weapon models, which are on that layer too; leaving out Trigger
    // and RoadNode lets it pass through volumes that are not solid scenery.
    gun.gunLayerMask =
        ~LayerMask({layers::Player, layers::IgnoreRaycast, layers::UI, layers::Trigger, layers::RoadNode});
    return holder;
}

} // namespace nagar
