/*
 * Each builder here turns an empty SceneObject into a finished character, pickup, effect or
 * animal, and RegisterPedestrians files the builders under the names that Spawn calls and the
 * character's own string fields use, so registration has to come before any spawning.
 * PedestrianSpots works out positions from the city layout without drawing random numbers, and
 * PlacePedestrians then spawns at those positions. Looks and headings come from the scene's one
 * Random, so the order of draws decides who appears where. Meshes, sounds and some materials come
 * from the runtime's AssetCache and are shared, while a character's cap and an animal's coat get
 * materials of their own.
 */
#include "Pedestrian.h"

#include <algorithm>

#include "content/characters/HumanoidModel.h"
#include "content/characters/PlayerAnimations.h"
#include "content/characters/PlayerSounds.h"
#include "content/city/City.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/nav/NavAgent.h"
#include "engine/physics/Collider.h"
#include "engine/render/Decal.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/AssetCache.h"
#include "engine/scene/Runtime.h"
#include "game/core/Easing.h"
#include "game/core/Layers.h"
#include "game/core/Tags.h"
#include "game/npc/Animals.h"
#include "game/npc/RiduvoFixRot.h"
#include "game/npc/RiduvoImpactCheck.h"
#include "game/npc/RiduvoNPC.h"
#include "game/player/MeleeSound.h"
#include "game/player/PlayerControl.h"
#include "game/player/RagdollHelper.h"
#include "game/player/RagdollStability.h"

#include <cmath>
#include <functional>
#include <string>

namespace nagar {

namespace {

// Clothes and skins the crowd is dressed from.
constexpr Vec3 kSkins[] = {{0.93f, 0.78f, 0.66f},
                           {0.80f, 0.62f, 0.50f},
                           {0.66f, 0.47f, 0.34f},
                           {0.52f, 0.36f, 0.25f},
                           {0.38f, 0.26f, 0.18f}};
constexpr Vec3 kShirts[] = {{0.86f, 0.86f, 0.82f}, {0.22f, 0.45f, 0.70f}, {0.85f, 0.62f, 0.20f},
                            {0.30f, 0.55f, 0.35f}, {0.62f, 0.22f, 0.42f}, {0.92f, 0.48f, 0.38f},
                            {0.25f, 0.25f, 0.30f}, {0.55f, 0.70f, 0.85f}};
constexpr Vec3 kTrousers[] = {{0.18f, 0.22f, 0.35f},
                              {0.30f, 0.28f, 0.24f},
                              {0.12f, 0.12f, 0.13f},
                              {0.55f, 0.50f, 0.40f},
                              {0.35f, 0.38f, 0.42f}};
constexpr Vec3 kHair[] = {
    {0.08f, 0.06f, 0.05f}, {0.25f, 0.16f, 0.08f}, {0.55f, 0.45f, 0.30f}, {0.6f, 0.6f, 0.6f}};
constexpr Vec3 kCaps[] = {
    {0.75f, 0.15f, 0.15f}, {0.15f, 0.25f, 0.6f}, {0.95f, 0.92f, 0.85f}, {0.2f, 0.45f, 0.25f}};

// N comes from the array's type, so a table can grow without touching the callers. RandomWhole is
// given the last index, not the count, as its upper bound.
template <class T, size_t N> const T& Pick(Random& r, const T (&items)[N]) {
    return items[size_t(RandomWhole(r, 0, int(N) - 1))];
}

// Makes a new opaque material on each call, so tinting one object leaves the others alone; callers
// that want sharing wrap it in the asset cache.
std::shared_ptr<Material> Plain(const std::string& name, const Vec3& c) {
    return std::make_shared<Material>(name, Vec4{c.x, c.y, c.z, 1});
}

// The cache key is `kind` with a fixed variant of 0, so two different shapes need two different
// names, and `make` must not depend on anything that varies between calls with the same name.
std::shared_ptr<Mesh> SharedMesh(AssetCache& assets, const char* kind,
                                 std::function<std::shared_ptr<Mesh>()> make) {
    return assets.Get(kind, 0, make);
}

// The pedestrian's values, in one place.
void BuildPedestrian(SceneObject& root) {
    Scene& scene = root.scene();
    Random& random = scene.random();
    AssetCache& assets = scene.runtime().assets();
    root.SetTag(std::string(tags::NPC));

    HumanoidLook look;
    look.body = BodyOfHeight(Pick(random, kPedestrianHeights));
    // The colours go in after BodyOfHeight, because that returns a whole new body and would
    // overwrite them.
    look.body.skinColour = Pick(random, kSkins);
    look.body.shirtColour = Pick(random, kShirts);
    look.body.trouserColour = Pick(random, kTrousers);
    look.hairColour = Pick(random, kHair);
    look.shortSleeves = RandomWhole(random, 0, 1) == 0;
    // Mass grows linearly with hip height and is not clamped: hips at 0.87 give 55, at 0.955 give
    // 67.5 and at 1.04 give 80.
    look.totalMass = 55.0f + 25.0f * (look.body.hipsHeight - 0.87f) / 0.17f;
    look.ragdollLayer = layers::OtherRagdoll;
    look.rootLayer = layers::OtherRagdoll;
    look.characterMover = false; // the navigation agent walks it
    // The look must be complete by now: both the skeleton and the shared controller are made from
    // look.body, so a later change to its lengths would reach neither.
    BuiltHumanoid body = BuildHumanoid(root, look, SharedPedestrianController(assets, look.body));
    const std::shared_ptr<const PedestrianSounds> voice = SharedPedestrianSounds(assets);
    const std::shared_ptr<const PlayerSounds> steps = SharedPlayerSounds(assets);

    // Sounds hang off one holder, which goes a while after death.
    SceneObject& sounds = root.AddChild("Sounds");
    // Voice and footsteps have separate sources, so a cry does not interrupt the looping steps;
    // both sit under the one holder, so removing that silences the character entirely.
    SceneObject& voiceHolder = sounds.AddChild("Voice");
    AudioSource& vocal = voiceHolder.AddComponent<AudioSource>();
    vocal.playOnAwake = false;
    vocal.spatialBlend = 1;
    vocal.maxDistance = 40;
    SceneObject& stepHolder = sounds.AddChild("Footsteps");
    AudioSource& footstep = stepHolder.AddComponent<AudioSource>();
    footstep.playOnAwake = false;
    footstep.loop = true;
    footstep.spatialBlend = 1;
    footstep.maxDistance = 20;

    // The hat, on the head; it gets a body of its own only when it falls.
    SceneObject& cap = body.head->gameObject().AddChild("Cap");
    cap.SetLayer(layers::OtherRagdoll);
    // Set at 82% of the head's height, so the cap rises with taller builds, although its meshes
    // keep one size for everybody.
    cap.transform().SetLocalPosition({0, look.body.headHeight * 0.82f, -0.01f});
    // One material serves crown and brim, so the two match, and it is made per pedestrian, so caps
    // differ in colour.
    auto capColour = Plain("Cap", Pick(random, kCaps));
    SceneObject& crown = cap.AddChild("Crown");
    crown.AddComponent<MeshRenderer>(
        SharedMesh(assets, "PedestrianCap.Crown", [] { return Mesh::Cylinder(0.105f, 0.09f, 14); }),
        capColour);
    SceneObject& brim = cap.AddChild("Brim");
    // The brim is 0.14 deep and centred 0.07 forward, so it runs from the cap's middle to 0.14 in
    // front.
    brim.transform().SetLocalPosition({0, -0.035f, 0.07f});
    brim.AddComponent<MeshRenderer>(SharedMesh(assets, "PedestrianCap.Brim",
                                               [] {
                                                   return Mesh::Box({0.18f, 0.015f, 0.14f});
                                               }),
                                    capColour);

    // A child of the hips rather than the root, so the drop point stays with the body when the
    // ragdoll carries it away from where the root stands.
    SceneObject& moneyDrop = body.hips->gameObject().AddChild("MoneyDrop");
    moneyDrop.transform().SetLocalPosition({0, 0.1f, 0});

    // The balance animation: a pose target the ragdoll's balance mode follows.
    SceneObject& balance = root.AddChild("Balance");
    Animator& euphoria = balance.AddComponent<Animator>();

    // The melee box: what a fist or the player's capsule meets. Deep enough that a blow
    // stepped in from the fighting distance (2.1 m, hips to feet) lands.
    BoxCollider& box = root.AddComponent<BoxCollider>();
    box.SetSize({0.5f, 1.7f, 0.6f});
    // Half the height, which puts the box's bottom at the root's feet and its top at 1.7. The same
    // box is used for all builds.
    box.SetCenter({0, 0.85f, 0});

    NavAgent& agent = root.AddComponent<NavAgent>();
    agent.speed = 2.8f;
    agent.acceleration = 6.0f;
    agent.angularSpeed = 300.0f;
    agent.radius = 0.35f;
    agent.height = 1.8f;
    agent.stoppingDistance = 3.0f;

    RagdollHelper& ragdoll = root.AddComponent<RagdollHelper>();
    // The same ground mask the player uses, so a fallen pedestrian looks for footing on the same
    // layers.
    ragdoll.layer = PlayerControl::kGroundProbeMask;
    ragdoll.anim = body.animator;
    RagdollStability& stability = root.AddComponent<RagdollStability>();
    // Starts switched off; the NPC below gets a reference to it.
    stability.enabled = false;

    RiduvoNPC& npc = root.AddComponent<RiduvoNPC>();
    npc.ThisDestroy = Ref<SceneObject>(sounds);
    npc.IsNPC = true;
    // This and the other quoted names below are template names, resolved at spawn time, so they
    // must match the strings in RegisterPedestrians exactly.
    npc.MoneyTemplate = "MoneyPickup";
    npc.moneyDropPosition = Ref<Transform>(moneyDrop.transform());
    npc.vocalNegative = voice->replies;
    // OtherRagdoll is also the layer of this character's own root and bones, so the mask by itself
    // does not tell the attacker from other pedestrians.
    npc.combatMask = LayerMask({layers::Player, layers::OtherRagdoll});
    npc.meleeSounds = "MeleeSounds";
    npc.punchPainSound = steps->hitSounds;
    npc.boxCollider = Ref<BoxCollider>(box);
    npc.ragdoll = Ref<RagdollHelper>(ragdoll);
    npc._anim = body.animator;
    npc.navAgent = Ref<NavAgent>(agent);
    npc.footstep = Ref<AudioSource>(footstep);
    npc.footstepClip = {steps->footstep};
    npc.vocal = Ref<AudioSource>(vocal);
    npc.vocalPain = voice->cries;
    npc._animEuphoria = Ref<Animator>(euphoria);
    npc.ragdollStability = Ref<RagdollStability>(stability);
    npc.cap = Ref<SceneObject>(cap);

    // Every bone reports its knocks; the loose ones hold their pose while the body lies down.
    std::function<void(Transform&)> bones = [&](Transform& t) {
        for (Transform* child : t.children()) {
            // rfind with position 0 is a starts-with test. The walk goes on below children that
            // fail it, so a bone hanging under an unprefixed object is still found; the root
            // itself is not tested. It runs after the body is complete, since bones added later
            // would get no impact check.
            if (child->gameObject().name().rfind(kRigPrefix, 0) == 0) {
                RiduvoImpactCheck& impact = child->gameObject().AddComponent<RiduvoImpactCheck>();
                impact.player = Ref<RiduvoNPC>(npc);
                impact.BloodSplatter = true;
                impact.bloodFx = "BloodDecal";
                impact.bloodParticle = "BloodParticle";
                impact.bodySounds = voice->thuds;
            }
            bones(*child);
        }
    };
    bones(root.transform());
    RiduvoFixRot& fix = root.AddComponent<RiduvoFixRot>();
    fix.player = Ref<RiduvoNPC>(npc);
}

void BuildMoneyPickup(SceneObject& root) {
    AssetCache& assets = root.scene().runtime().assets();
    root.SetLayer(layers::Trigger);
    BoxCollider& trigger = root.AddComponent<BoxCollider>();
    trigger.SetTrigger(true);
    trigger.SetSize({0.8f, 0.8f, 0.8f});
    // The trigger reaches from the ground to 0.8 and is far wider than the 0.16 bundle, so walking
    // close by is enough to touch it.
    trigger.SetCenter({0, 0.4f, 0});
    // Cached, so all pickups share one material and a change made to it at run time shows on all
    // of them.
    auto notes = assets.Get("MoneyPickup.Notes", 0, [] {
        auto m = std::make_shared<Material>("Banknotes", Vec4{0.45f, 0.7f, 0.42f, 1});
        m->emissionColor = {0.05f, 0.1f, 0.05f, 1};
        return m;
    });
    auto band = assets.Get("MoneyPickup.Band", 0, [] { return Plain("Band", {0.9f, 0.85f, 0.6f}); });
    SceneObject& bundle = root.AddChild("Bundle");
    bundle.SetLayer(layers::Trigger);
    bundle.transform().SetLocalPosition({0, 0.06f, 0});
    bundle.AddComponent<MeshRenderer>(SharedMesh(assets, "MoneyPickup.Stack",
                                                 [] {
                                                     return Mesh::Box({0.16f, 0.08f, 0.07f});
                                                 }),
                                      notes);
    SceneObject& strap = bundle.AddChild("Band");
    strap.SetLayer(layers::Trigger);
    strap.AddComponent<MeshRenderer>(SharedMesh(assets, "MoneyPickup.Strap",
                                                [] {
                                                    // Slightly taller and deeper than the stack (0.085
                                                    // against 0.08, 0.075 against 0.07), so the strap
                                                    // stands 2.5 mm proud on each side and its faces do
                                                    // not flicker against the notes.
                                                    return Mesh::Box({0.03f, 0.085f, 0.075f});
                                                }),
                                     band);
}

void BuildMeleeSounds(SceneObject& root) {
    auto voice = SharedPedestrianSounds(root.scene().runtime().assets());
    AudioSource& source = root.AddComponent<AudioSource>();
    source.playOnAwake = false;
    source.spatialBlend = 1;
    MeleeSound& melee = root.AddComponent<MeleeSound>();
    melee.punchFaceClip = voice->facePunches;
    melee.punchClip = voice->punches;
    melee.kickClip = voice->kicks;
    melee.audioSource = Ref<AudioSource>(source);
}

void BuildBloodDecal(SceneObject& root) {
    auto blood = root.scene().runtime().assets().Get("BloodDecal.Material", 0, [] {
        auto m = std::make_shared<Material>("Blood", Vec4{0.42f, 0.02f, 0.03f, 0.9f});
        // The colour's alpha of 0.9 needs transparent rendering to blend with the surface beneath.
        m->renderMode = RenderMode::Transparent;
        return m;
    });
    root.AddComponent<Decal>(blood, Vec2{0.45f, 0.45f});
}

void BuildBloodParticle(SceneObject& root) {
    ParticleSystem& p = root.AddComponent<ParticleSystem>(ParticlePreset::Blood);
    // A single half-second burst; looping would keep the wound spraying.
    p.loop = false;
    p.duration = 0.5f;
}

// A dog: body, head, legs and a tail, standing.
void BuildDog(SceneObject& root) {
    AssetCache& assets = root.scene().runtime().assets();
    auto fur = Plain("Fur", {0.55f, 0.38f, 0.22f});
    auto box = [&](const char* name, const Vec3& at, const Vec3& size) {
        SceneObject& part = root.AddChild(name);
        part.transform().SetLocalPosition(at);
        part.AddComponent<MeshRenderer>(
            SharedMesh(assets, (std::string("Dog.") + name).c_str(), [size] { return Mesh::Box(size); }),
            fur);
    };
    box("Body", {0, 0.45f, 0}, {0.28f, 0.26f, 0.7f});
    box("Head", {0, 0.62f, 0.42f}, {0.2f, 0.2f, 0.24f});
    box("Snout", {0, 0.57f, 0.58f}, {0.11f, 0.1f, 0.12f});
    box("Tail", {0, 0.55f, -0.42f}, {0.05f, 0.05f, 0.22f});
    // Legs 0.34 tall centred at 0.17 stand on the ground and reach 0.02 into the body, whose
    // underside is at 0.32, so no gap shows.
    for (float x : {-0.1f, 0.1f})
        for (float z : {-0.26f, 0.26f}) box("Leg", {x, 0.17f, z}, {0.07f, 0.34f, 0.07f});
    BoxCollider& c = root.AddComponent<BoxCollider>();
    c.SetSize({0.3f, 0.7f, 0.9f});
    // Shifted forward to take in the head: the box covers z from -0.40 to 0.50, leaving the tip of
    // the snout (0.64) and of the tail (-0.53) outside.
    c.SetCenter({0, 0.35f, 0.05f});
    root.AddComponent<DogAI>();
    root.AddComponent<DogSit>();
}

// A pigeon on the ground.
void BuildBird(SceneObject& root) {
    AssetCache& assets = root.scene().runtime().assets();
    auto feathers = Plain("Feathers", {0.5f, 0.52f, 0.58f});
    SceneObject& body = root.AddChild("Body");
    body.transform().SetLocalPosition({0, 0.1f, 0});
    // The sphere has radius 0.5, so its diameter is 1 and the local scale reads directly as the
    // body's size in metres.
    body.transform().SetLocalScale({0.12f, 0.1f, 0.2f});
    body.AddComponent<MeshRenderer>(SharedMesh(assets, "Bird.Body", [] { return Mesh::Sphere(0.5f, 10, 8); }),
                                    feathers);
    SceneObject& head = root.AddChild("Head");
    head.transform().SetLocalPosition({0, 0.18f, 0.08f});
    head.transform().SetLocalScale({0.07f, 0.07f, 0.07f});
    head.AddComponent<MeshRenderer>(SharedMesh(assets, "Bird.Head", [] { return Mesh::Sphere(0.5f, 8, 6); }),
                                    feathers);
    root.AddComponent<BirdAI>();
    root.AddComponent<LookAtPlayer>();
}

} // namespace

// Sums the four stacked lengths that make up standing height, then scales those and the limb and
// width measures by the same ratio, which keeps the proportions. For example, if the standard
// build summed to 1.80, a height of 1.65 would give k = 0.917. Fields not in the list keep their
// standard values, so a new length must be added there to scale with the rest.
HumanoidBody BodyOfHeight(float height) {
    const HumanoidBody standard;
    const float tall = standard.hipsHeight + standard.spineLength + standard.neckLength + standard.headHeight;
    const float k = height / tall;
    HumanoidBody b = standard;
    for (float* length : {&b.hipsHeight, &b.spineLength, &b.neckLength, &b.headHeight, &b.shoulderWidth,
                          &b.hipWidth, &b.upperArm, &b.forearm, &b.hand, &b.footHeight, &b.toeForward})
        *length *= k;
    return b;
}

void RegisterPedestrians(Runtime& runtime) {
    TemplateLibrary& t = runtime.templates();
    t.Register("Pedestrian", BuildPedestrian);
    t.Register("MoneyPickup", BuildMoneyPickup);
    t.Register("MeleeSounds", BuildMeleeSounds);
    t.Register("BloodDecal", BuildBloodDecal);
    t.Register("BloodParticle", BuildBloodParticle);
    t.Register("Dog", BuildDog);
    t.Register("Bird", BuildBird);
}

// Returns the park spots first, then the street spots. The counts are upper limits: without a
// layout the result is empty, and spots too near the start are dropped, so fewer may come back.
std::vector<Vec3> PedestrianSpots(const CityInfo& city, int parkCount, int streetCount) {
    std::vector<Vec3> spots;
    if (!city.layout) return spots;
    const CityLayout& layout = *city.layout;
    const float y = layout.params.kerbHeight;
    // Measures on the ground plane, ignoring height; a spot exactly at the limit counts as clear.
    auto clear = [&](const Vec3& p) {
        return (Vec3{p.x, 0, p.z} - Vec3{layout.playerStart.x, 0, layout.playerStart.z}).Magnitude() >=
               kClearOfStart;
    };
    // The park's paths, spread along their length, and the pavement round it.
    std::vector<const BlockPlan*> park, streets;
    for (const BlockPlan& b : layout.blocks) {
        if (b.district == District::Park) park.push_back(&b);
        if (b.district == District::Market || b.district == District::MarketPlaza ||
            b.district == District::Downtown || b.district == District::Residential)
            streets.push_back(&b);
    }
    // Only accepted spots advance `i`, so the cap of four tries per wanted spot (80 for 20) is
    // what ends the loop when the paths lie mostly too near the start.
    for (int i = 0, tries = 0; i < parkCount && !park.empty() && tries < parkCount * 4; ++tries) {
        const BlockPlan& b = *park[size_t(tries) % park.size()];
        // Takes the parks in turn and moves to the next path once each park has had a go: with two
        // parks, tries 0 and 1 use path 0 of each, tries 2 and 3 path 1. A park block must have at
        // least one path, as its path count is the divisor.
        const GroundRect& path = b.paths[size_t(tries / int(park.size())) % b.paths.size()];
        // Because 7 and 11 share no factor, eleven successive tries give eleven different places
        // before repeating, all between 10% and 90% of the path: tries 0, 1, 2 and 3 give 0.10,
        // 0.66, 0.34 and 0.90.
        const float t = 0.1f + 0.8f * float((tries * 7) % 11) / 10.0f;
        const bool alongX = path.width() > path.depth();
        const Vec3 p = alongX ? Vec3{path.minX + path.width() * t, y, path.Centre().z}
                              : Vec3{path.Centre().x, y, path.minZ + path.depth() * t};
        if (!clear(p)) continue;
        spots.push_back(p);
        ++i;
    }
    // The pavements nearest the start, so a player who walks off the plaza meets people within
    // the first minute: two spots on each side of a block, a quarter of the way in from each
    // corner and 2 m in from the kerb.
    std::vector<Vec3> pavement;
    for (const BlockPlan* b : streets) {
        const GroundRect& r = b->pad;
        const float in = 2.0f, qx = r.width() * 0.25f, qz = r.depth() * 0.25f;
        // A 40 m wide pad gives t = 10 and 30. With the second loop, each block offers eight
        // candidates.
        for (float t : {qx, r.width() - qx}) {
            pavement.push_back({r.minX + t, y, r.minZ + in});
            pavement.push_back({r.minX + t, y, r.maxZ - in});
        }
        for (float t : {qz, r.depth() - qz}) {
            pavement.push_back({r.minX + in, y, r.minZ + t});
            pavement.push_back({r.maxX - in, y, r.minZ + t});
        }
    }
    // Lifted to kerb height like the candidates, so height adds nothing to the distances compared
    // below. The stable sort keeps equally distant spots in block order, which makes the choice
    // repeatable.
    const Vec3 start{layout.playerStart.x, y, layout.playerStart.z};
    std::stable_sort(pavement.begin(), pavement.end(), [&](const Vec3& a, const Vec3& b) {
        return (a - start).SqrMagnitude() < (b - start).SqrMagnitude();
    });
    int onStreets = 0;
    for (const Vec3& p : pavement) {
        if (onStreets >= streetCount) break;
        // Candidates inside the clear radius are skipped without using up the count, so the people
        // land just beyond it, nearest first.
        if (!clear(p)) continue;
        spots.push_back(p);
        ++onStreets;
    }
    return spots;
}

void PlacePedestrians(Scene& scene, const CityInfo& city, const std::vector<Vec3>& spots) {
    Random& random = scene.random();
    for (const Vec3& at : spots) {
        // The heading is drawn for each spot even if the spawn yields nothing, so one failure does
        // not shift the draws here.
        SceneObject* p = scene.Spawn("Pedestrian", at, Quat::Euler(0, RandomReal(random, 0, 360), 0));
        if (RiduvoNPC* npc = p ? p->GetComponent<RiduvoNPC>() : nullptr) npc->idleAround = true;
    }
    if (!city.layout) return;
    // A dog by a park's crossing of paths and a few pigeons on the path.
    const BlockPlan* park = nullptr;
    // There is no break, so with several parks without a pond the last one in the layout is used.
    for (const BlockPlan& b : city.layout->blocks)
        if (b.district == District::Park && !b.hasPond) park = &b;
    if (!park) return;
    const Vec3 c = park->pad.Centre(city.layout->params.kerbHeight);
    // The player has to be in the scene before this call for the dog to be given a target;
    // otherwise the dog is still spawned, just without one.
    SceneObject* player = scene.FindWithTag(tags::Player);
    if (SceneObject* dog = scene.Spawn("Dog", c + Vec3{3.5f, 0, 1.0f}, Quat::Euler(0, 200, 0)))
        if (DogAI* ai = dog->GetComponent<DogAI>(); ai && player)
            ai->player = Ref<Transform>(player->transform());
    // Birds stand 0.7 m apart in x, from -6.0 to -3.2, while i % 3 staggers z through -1.0, 0.2,
    // 1.4, -1.0 and 0.2, so they do not form a straight line.
    for (int i = 0; i < 5; ++i)
        scene.Spawn("Bird", c + Vec3{-6.0f + 0.7f * float(i), 0, 1.2f * float(i % 3) - 1.0f},
                    Quat::Euler(0, RandomReal(random, 0, 360), 0));
}

} // namespace nagar
