/*
 * Builds rideable two-wheelers from a table of kinds and registers a template for each. A template
 * looks its kind up by name and passes it to BuildBike, which checks the numbers, fetches the
 * meshes, materials and sounds shared by copies of that kind, and assembles body, wheels,
 * controls, sounds and trigger under the root. BikeControl and RidingBike receive references to
 * those parts, so the parts must exist before they are wired. A last check runs on the wired
 * components, and a refused bike is logged and reported as nullptr.
 */
#include "Bikes.h"

#include "VehicleParts.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/base/Log.h"
#include "engine/base/MathUtil.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/AssetCache.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Template.h"
#include "game/cameras/CamPos.h"
#include "game/core/Layers.h"
#include "game/vehicles/BikeControl.h"
#include "game/vehicles/RidingBike.h"

#include <cmath>
#include <functional>

namespace nagar {

namespace {

using vehicles::Noise;
using vehicles::Part;

constexpr int kRate = 22050;
// Half of this travel is added to the wheels' mounting height, so changing it moves the mounts as
// well.
constexpr float kSuspension = 0.25f;
constexpr float kTyreWidth = 0.14f;
constexpr float kGravity = 9.81f;
constexpr float kUpsideDown = 180.0f; // degrees: the largest tilt, and the strongest push
// Seated astride, the character's feet are this far below the top of the seat.
constexpr float kRiderHipsAboveSeat = 0.75f;

// The look and sound every copy of a kind shares.
struct BikeLook {
    // Held by shared pointers and used by each bike of the kind: changing a material through one
    // bike would change the others too.
    std::shared_ptr<Mesh> frame, tank, seat, frontTyre, rearTyre, bar, grip, peg, needle, lamp;
    std::shared_ptr<Material> paint, rubber, dark, chrome, glass;
    std::shared_ptr<AudioClip> engine, secondLayer, fullThrottle;
    std::shared_ptr<AudioClip> switchOff, switchOn;
};

// The headlight switch: a short snap, higher when it goes on.
std::shared_ptr<AudioClip> SwitchClick(const std::string& name, double tone, uint32_t seed) {
    return AudioClip::Synthesize(name, 0.06f, kRate, [tone, seed](double t) mutable {
        // At the clip's end, 0.06 s, the factor is exp(-5.4), about 0.0045, so the snap has died
        // away before the sound stops.
        const double decay = std::exp(-t * 90.0);
        return float((0.5 * std::sin(2 * kPi * tone * t) + 0.4 * Noise(seed)) * decay);
    });
}

// Whole cycles of the base tone in one second, so every layer loops without a click.
std::shared_ptr<AudioClip> EngineLayer(const std::string& name, double base, double rough, uint32_t seed) {
    return AudioClip::Synthesize(name, 1.0f, kRate, [base, rough, seed](double t) mutable {
        // Swells between 0 and 1 at half the base frequency, which gives the tone its beat. With
        // an odd base it ends the second in mid-cycle, yet at 0.5, the value it began with, and
        // both sines are 0 there, so the loop still joins.
        const double firing = 0.5 + 0.5 * std::sin(2 * kPi * base * 0.5 * t);
        return float((0.3 * std::sin(2 * kPi * base * t) + 0.15 * std::sin(2 * kPi * 2 * base * t)) * firing +
                     rough * Noise(seed));
    });
}

std::shared_ptr<const BikeLook> SharedLook(AssetCache& assets, const BikeKind& kind) {
    // The seed gathers the kind's values that shape the meshes, paint and base tone. If the look
    // starts to depend on another field, add it here, or two differing kinds could share one seed.
    const uint64_t seed = AssetCache::SeedOf({kind.frameSize.x, kind.frameSize.y, kind.frameSize.z,
                                              kind.frontWheelRadius, kind.rearWheelRadius, kind.colour.x,
                                              kind.colour.y, kind.colour.z, float(kind.name.size())});
    return assets.Get("Bikes.Look." + kind.name, seed, [&] {
        BikeLook l;
        l.frame = Mesh::Box(kind.frameSize);
        l.tank = Mesh::Box({kind.frameSize.x * 1.3f, kind.frameSize.y * 0.5f, kind.frameSize.z * 0.3f});
        l.seat = Mesh::Box({kind.frameSize.x * 1.1f, 0.08f, kind.frameSize.z * 0.35f});
        l.frontTyre = Mesh::Cylinder(kind.frontWheelRadius, kTyreWidth, 20);
        l.rearTyre = Mesh::Cylinder(kind.rearWheelRadius, kTyreWidth * 1.3f, 20);
        l.bar = Mesh::Box({0.34f, 0.03f, 0.03f});
        l.grip = Mesh::Cylinder(0.02f, 0.12f, 8);
        l.peg = Mesh::Box({0.1f, 0.03f, 0.04f});
        l.needle = Mesh::Box({0.005f, 0.04f, 0.004f});
        l.lamp = Mesh::Cylinder(0.08f, 0.06f, 12);
        l.paint = std::make_shared<Material>(kind.name + "Paint",
                                             Vec4{kind.colour.x, kind.colour.y, kind.colour.z, 1});
        l.rubber = std::make_shared<Material>("BikeTyre", Vec4{0.06f, 0.06f, 0.06f, 1});
        l.dark = std::make_shared<Material>("BikeTrim", Vec4{0.12f, 0.12f, 0.13f, 1});
        l.chrome = std::make_shared<Material>("BikeNeedle", Vec4{0.9f, 0.3f, 0.1f, 1});
        l.glass = std::make_shared<Material>("BikeLamp", Vec4{0.95f, 0.95f, 0.8f, 1});
        // A smaller engine sounds higher: the base tone follows the rear wheel's size.
        const double base = 40.0 / double(kind.rearWheelRadius) * 0.33;
        // Gives each kind its own noise. std::hash need only be stable within one run, so the
        // exact grain may differ between standard libraries.
        const uint32_t grain = uint32_t(std::hash<std::string>{}(kind.name));
        // Rounding to whole hertz is what makes the one-second loops join. A rear wheel of 0.24
        // gives a base of 55, so the three layers sound at 55, 110 and 165.
        l.engine = EngineLayer(kind.name + "Engine", std::round(base), 0.03, grain);
        l.secondLayer = EngineLayer(kind.name + "EngineSecond", std::round(base * 2.0), 0.06, grain + 1);
        l.fullThrottle = EngineLayer(kind.name + "EngineFull", std::round(base * 3.0), 0.12, grain + 2);
        l.switchOff = SwitchClick("BikeLightOff", 1800.0, 7);
        l.switchOn = SwitchClick("BikeLightOn", 2600.0, 11);
        return l;
    });
}

// Every layer loops from the start, even one with volume 0, so a layer is brought in by raising
// its volume, not by starting it.
AudioSource& EngineSource(SceneObject& o, std::shared_ptr<AudioClip> clip, float volume) {
    AudioSource& s = o.AddComponent<AudioSource>();
    s.clip = std::move(clip);
    s.loop = true;
    s.playOnAwake = true;
    s.spatialBlend = 1.0f;
    s.volume = volume;
    return s;
}

} // namespace

// Built once, on the first call, and kept for the rest of the program, so references and the
// pointers from FindBikeKind stay valid. The street bike takes all but its name from BikeKind's
// defaults.
const std::vector<BikeKind>& BikeKinds() {
    static const std::vector<BikeKind> kinds = [] {
        BikeKind street;
        street.name = biketemplates::BikeStreet;
        BikeKind scooter;
        scooter.name = biketemplates::BikeScooter;
        scooter.frameSize = {0.36f, 0.4f, 1.3f};
        scooter.frameHeight = 0.5f;
        scooter.mass = 420.0f;
        scooter.maxTorque = 700.0f;
        scooter.topSpeed = 110.0f;
        scooter.frontWheelRadius = 0.24f;
        scooter.rearWheelRadius = 0.24f;
        scooter.wheelBase = 1.3f;
        scooter.centerOfMassHeight = 0.3f;
        scooter.handleXoffset = -30.0f;
        // The top speed of each gear, which must rise from one to the next; the last equals
        // topSpeed.
        scooter.gearRatio = {30, 60, 85, 110};
        scooter.colour = {0.2f, 0.55f, 0.75f};
        return std::vector<BikeKind>{street, scooter};
    }();
    return kinds;
}

const BikeKind* FindBikeKind(std::string_view name) {
    for (const BikeKind& k : BikeKinds())
        if (k.name == name) return &k;
    return nullptr;
}

// Returns the first problem found, or an empty string for a kind that can be built. Tests written
// as !(x > 0) also refuse NaN, which x <= 0 would let through.
std::string BikeKindProblems(const BikeKind& kind) {
    // Must come first: front() on an empty list is undefined.
    if (kind.gearRatio.empty()) return "no gears";
    if (kind.gearRatio.front() <= 0) return "a gear tops out at no speed";
    for (size_t i = 1; i < kind.gearRatio.size(); ++i)
        if (kind.gearRatio[i] <= kind.gearRatio[i - 1]) return "gears do not ascend";
    if (!(kind.mass > 0)) return "no mass";
    // The weight must exceed the push at its strongest, when the bike lies upside down. The
    // scooter weighs 420 * 9.81 = 4120, so it passes while kTipOverPush is below about 22.9.
    if (kind.mass * kGravity <= BikeControl::kTipOverPush * kUpsideDown)
        return "too light: the tip-over push would lift it";
    if (!(kind.maxTorque > 0)) return "no torque";
    if (!(kind.topSpeed > 0)) return "no top speed";
    if (!(kind.frontWheelRadius > 0.05f) || !(kind.rearWheelRadius > 0.05f)) return "wheels too small";
    if (!(kind.wheelBase > kind.frontWheelRadius + kind.rearWheelRadius)) return "the wheels overlap";
    return {};
}

// Expects a root without bike parts. A kind refused by the first check leaves the root untouched;
// one refused by the last check leaves the parts in place with both components disabled. Callers
// must test for nullptr either way.
BikeControl* BuildBike(SceneObject& root, const BikeKind& kind) {
    if (std::string problem = BikeKindProblems(kind); !problem.empty()) {
        LogError("bike kind \"" + kind.name + "\" refused: " + problem);
        return nullptr;
    }
    AssetCache& assets = root.scene().runtime().assets();
    const auto look = SharedLook(assets, kind);
    root.SetLayer(layers::Car);
    const Vec3 f = kind.frameSize;
    // The wheels sit half the wheelbase either side of the root, front at +z: 0.65 and -0.65 for
    // the scooter.
    const float hz = kind.wheelBase * 0.5f;

    RigidBody& rb = root.AddComponent<RigidBody>();
    rb.SetMass(kind.mass);
    rb.drag = 0.02f;
    rb.interpolation = RigidbodyInterpolation::Interpolate;
    SceneObject& frame = Part(root, "Frame", {0, kind.frameHeight, 0}, look->frame, look->paint);
    frame.AddComponent<BoxCollider>().SetSize(f);
    Part(frame, "Tank", {0, f.y * 0.5f, f.z * 0.2f}, look->tank, look->paint);
    // The seat is 0.08 thick and placed by its centre, so 0.04 above the frame's top rests it on
    // the frame.
    Part(frame, "Seat", {0, f.y * 0.5f + 0.04f, -f.z * 0.2f}, look->seat, look->dark);
    SceneObject& com = Part(root, "CenterOfMass", {0, kind.centerOfMassHeight, 0});

    BikeControl& bike = root.AddComponent<BikeControl>();
    bike.maxTorque = kind.maxTorque;
    bike.topSpeed = kind.topSpeed;
    bike.gearRatio = kind.gearRatio;
    bike.handleXoffset = kind.handleXoffset;
    bike.centerOfMass = Ref<Transform>(com.transform());
    // Emptied first, so that index 0 is the front wheel and 1 the rear in both lists, whatever the
    // component starts with.
    bike.wheelColliders.clear();
    bike.tireMeshes.clear();
    const char* wheelNames[2] = {"WheelFront", "WheelRear"};
    const char* tyreNames[2] = {"TyreFront", "TyreRear"};
    const float radii[2] = {kind.frontWheelRadius, kind.rearWheelRadius};
    const float z[2] = {hz, -hz};
    // The mount is half the suspension travel higher than the resting wheel. For the scooter that
    // is 0.24 + 0.125 = 0.365, and the wheel centre comes to 0.24 once the suspension is half
    // extended.
    for (int i = 0; i < 2; ++i) {
        // At rest the wheel centre sits a radius above the ground.
        const Vec3 mount{0, radii[i] + kSuspension * 0.5f, z[i]};
        SceneObject& w = Part(root, wheelNames[i], mount);
        WheelCollider& wc = w.AddComponent<WheelCollider>();
        wc.radius = radii[i];
        wc.mass = 15.0f;
        wc.suspensionDistance = kSuspension;
        // The first two values scale with mass, so heavy and light kinds settle alike; the scooter
        // gets 16800 and 1680.
        wc.suspensionSpring = {kind.mass * 40.0f, kind.mass * 4.0f, 0.5f};
        wc.forwardFriction = {0.4f, 1.0f, 0.8f, 0.8f, 1.0f};
        wc.sidewaysFriction = {0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
        bike.wheelColliders.push_back(Ref<WheelCollider>(wc));
        SceneObject& tyre = Part(root, tyreNames[i], mount);
        SceneObject& rim = Part(tyre, "Rim", {}, i == 0 ? look->frontTyre : look->rearTyre, look->rubber);
        // Turns the cylinder's axis onto the axle. The turn is on a child, so the tyre transform
        // given to BikeControl keeps the bike's own axes and can be posed without allowing for it.
        rim.transform().SetLocalRotation(Quat::AngleAxis(90.0f, Vec3::Forward()));
        bike.tireMeshes.push_back(Ref<Transform>(tyre.transform()));
    }

    // Handlebars: two halves turning about the head of the fork, each with its grip.
    const Vec3 head{0, kind.frameHeight + f.y * 0.5f + 0.35f, hz - 0.45f};
    const char* halfNames[2] = {"HandleLeft", "HandleRight"};
    const char* gripNames[2] = {"GripLeft", "GripRight"};
    Ref<Transform> grips[2];
    for (int i = 0; i < 2; ++i) {
        const float side = i == 0 ? -1.0f : 1.0f;
        SceneObject& half = Part(root, halfNames[i], head);
        // Each bar is 0.34 long and centred 0.17 out, so it starts at the pivot and the two halves
        // meet there. The grip, 0.12 long around 0.31, spans 0.25..0.37 and covers the outer end.
        Part(half, "Bar", {side * 0.17f, 0, 0}, look->bar, look->dark);
        SceneObject& grip = Part(half, gripNames[i], {side * 0.31f, 0, 0}, look->grip, look->dark);
        grip.transform().SetLocalRotation(Quat::AngleAxis(90.0f, Vec3::Forward()));
        grips[i] = Ref<Transform>(grip.transform());
        bike.handel.push_back(Ref<Transform>(half.transform()));
    }
    // A child of the root, not of a handlebar half, so the dials stay still when the bars turn.
    SceneObject& dash = Part(root, "Dashboard", head + Vec3{0, 0.06f, -0.05f});
    SceneObject& rpmNeedle = Part(dash, "RpmNeedle", {-0.05f, 0, 0}, look->needle, look->chrome);
    SceneObject& speedNeedle = Part(dash, "SpeedNeedle", {0.05f, 0, 0}, look->needle, look->chrome);
    bike.rpmSpeedometer = Ref<Transform>(rpmNeedle.transform());
    bike.speedSpeedometer = Ref<Transform>(speedNeedle.transform());

    // Where the rider sits, puts the feet and where the camera looks. The saddle point is where
    // the character's feet would be: seated astride, the hips come down onto the seat.
    const float seatTop = kind.frameHeight + f.y * 0.5f + 0.08f;
    // Scooter: the seat top is 0.5 + 0.2 + 0.08 = 0.78, so the point lies at 0.03, just above the
    // ground.
    SceneObject& sit = Part(root, "SitPos", {0, seatTop - kRiderHipsAboveSeat, -f.z * 0.2f});
    // Level with the frame's underside, 0.3 for the scooter.
    const float pegY = kind.frameHeight - f.y * 0.5f;
    SceneObject& pegLeft = Part(root, "PegLeft", {-0.22f, pegY, -0.1f}, look->peg, look->dark);
    SceneObject& pegRight = Part(root, "PegRight", {0.22f, pegY, -0.1f}, look->peg, look->dark);
    SceneObject& camTarget = Part(root, "BikeCamTarget", {0, kind.frameHeight + 0.6f, 0});
    camTarget.AddComponent<CamPos>();

    SceneObject& exhaust = Part(root, "Exhaust", {0.18f, kind.frameHeight - f.y * 0.4f, -f.z * 0.5f - 0.05f});
    ParticleSystem& smoke = exhaust.AddComponent<ParticleSystem>();
    // The preset goes first, so the values below override it and not the other way round.
    smoke.ApplyPreset(ParticlePreset::Smoke);
    smoke.startSize = 0.15f;
    smoke.startSpeed = 0.4f;
    smoke.startLifetime = 1.0f;
    exhaust.transform().SetLocalRotation(Quat::AngleAxis(180.0f, Vec3::Up()));
    bike.exhaustSmokes.push_back(Ref<ParticleSystem>(smoke));

    // The headlight is off until the rider switches it on.
    SceneObject& lamp = Part(root, "HeadLights", head + Vec3{0, -0.12f, 0.12f}, look->lamp, look->glass);
    // Lays the lamp's cylinder along the bike's length. The beam below is its child and turns back
    // by the same angle, so the light keeps the bike's forward direction.
    lamp.transform().SetLocalRotation(Quat::AngleAxis(90.0f, Vec3::Right()));
    Light& light = Part(lamp, "Beam", {}).AddComponent<Light>();
    light.type = LightType::Spot;
    light.range = 30.0f;
    light.spotAngle = 50.0f;
    light.intensity = 2.0f;
    light.gameObject().transform().SetLocalRotation(Quat::AngleAxis(-90.0f, Vec3::Right()));
    // Switches off the beam's object alone, so the lamp itself stays visible. RidingBike gets this
    // same object as headLights.
    light.gameObject().SetActive(false);
    AudioSource& click = Part(root, "HeadlightSwitch", head).AddComponent<AudioSource>();
    click.playOnAwake = false;

    // The base layer sits on the root, while the other two have child objects of their own and are
    // handed to BikeControl. They start at 0.4, 0.05 and 0, so the full-throttle layer is silent
    // at first.
    EngineSource(root, look->engine, 0.4f);
    SceneObject& engine = Part(root, "Engine", {0, kind.frameHeight - 0.1f, 0});
    bike.secEngine = Ref<AudioSource>(EngineSource(engine.AddChild("SecondLayer"), look->secondLayer, 0.05f));
    bike.thirdEngine =
        Ref<AudioSource>(EngineSource(engine.AddChild("FullThrottle"), look->fullThrottle, 0.0f));

    // The volume a player walks into to get on; triggers are skipped by the wheels and rays.
    SceneObject& trigger = Part(root, "RideTrigger", {});
    // As a trigger the sphere stops nothing, and on this layer it stays out of ray queries, so its
    // size does not affect the bike's own collisions.
    trigger.SetLayer(layers::IgnoreRaycast);
    SphereCollider& sphere = trigger.AddComponent<SphereCollider>();
    sphere.SetRadius(kBikeTriggerRadius);
    sphere.SetTrigger(true);

    RidingBike& riding = root.AddComponent<RidingBike>();
    riding.rightLeg = Ref<Transform>(pegRight.transform());
    riding.leftLeg = Ref<Transform>(pegLeft.transform());
    riding.sitPos = Ref<Transform>(sit.transform());
    riding.leftHand = grips[0];
    riding.rightHand = grips[1];
    riding.bike = Ref<BikeControl>(bike);
    riding.bikeCamTarget = Ref<Transform>(camTarget.transform());
    riding.headLights = Ref<SceneObject>(light.gameObject());
    riding.headlightAudio = Ref<AudioSource>(click);
    // Order matters: index 0 is the sound for off, 1 for on.
    riding.headlightSounds = {look->switchOff, look->switchOn};

    // Built parts that cannot ride (a kind the checks above let through) refuse the bike whole.
    std::string problem = BikeControlProblems(bike);
    // Runs only when the bike itself passed, so the log names the first cause.
    if (problem.empty()) problem = RidingBikeProblems(riding);
    if (!problem.empty()) {
        LogError("bike kind \"" + kind.name + "\" refused: " + problem);
        // The parts already hang under the root and are not removed, so both components are
        // disabled to keep them from running on a broken set-up.
        bike.enabled = false;
        riding.enabled = false;
        return nullptr;
    }
    return &bike;
}

void RegisterBikeTemplates(Runtime& runtime) {
    for (const BikeKind& kind : BikeKinds())
        runtime.templates().Register(kind.name, [name = kind.name](SceneObject& root) {
            // The template keeps a copy of the name and looks the kind up when an object is built;
            // a name no longer in the table leaves the root empty.
            if (const BikeKind* k = FindBikeKind(name)) BuildBike(root, *k);
        });
}

} // namespace nagar
