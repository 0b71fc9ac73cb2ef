/*
 * Turns a car kind, a small set of sizes and tuning numbers, into a complete car under a scene
 * object. RegisterCarTemplates stores builders that look a kind up by name when they run and pass
 * it to BuildCar. BuildCar has CarKindProblems check the kind, takes meshes, materials and clips
 * from the asset cache so that copies share them, and then hangs parts on the root and wires
 * references between them. Order matters inside it: the root's body exists before the hinges that
 * connect to it, and the seat before the steering wheel, interior camera and boarding sphere
 * placed from it.
 */
#include "Cars.h"

#include "VehicleParts.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/base/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joints.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/Camera.h"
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
#include "game/npc/KillOnTrigger.h"
#include "game/vehicles/CarControl.h"
#include "game/vehicles/CarJointControl.h"
#include "game/vehicles/GlassGlobal.h"
#include "game/vehicles/RidingCar.h"

#include <algorithm>
#include <cmath>

namespace nagar {

namespace {

using vehicles::Noise;
using vehicles::Part;

// Samples per second for the synthesised clips. The highest steady tone below is 165 Hz, far under
// the 11025 Hz this rate can carry.
constexpr int kRate = 22050;
// Wheel travel in metres. Half of it, 0.15, is also baked into the wheel mount height in BuildCar,
// so a change here needs the 0.35 there adjusted as well.
constexpr float kSuspension = 0.3f;
constexpr float kMountHeight = 0.5f; // suspension top above the ground, before the radius
// A seated player, from the seat point: the top of the head above it, the elbows out to the
// side before the hands reach the wheel; and the room left under the roof.
constexpr float kSeatedHeadTop = 1.32f;
// Limits how far the seat may move sideways: seat offset plus this must not exceed half the cabin
// width.
constexpr float kSeatedElbowOut = 0.5f;
// Three centimetres between the top of the head and the roof, taken off when the seat height is
// chosen.
constexpr float kHeadRoom = 0.03f;
// Offset from the seat point to the interior camera, 0.12 below the top of the head.
constexpr Vec3 kSeatedEyes{0.0f, 1.2f, 0.0f};

// The look and sound every copy of a kind shares.
struct CarLook {
    // The struct is handed out as const, but the pointers still lead to writable meshes and
    // materials, so altering one through them alters the single copy that other cars use.
    // crackedPane is not drawn when the car is built; it is held ready as the replacement for
    // pane.
    std::shared_ptr<Mesh> body, cabin, tyre, door, caput, pane, crackedPane, steering, needle;
    std::shared_ptr<Material> paint, glass, rubber, dark, chrome;
};

// Shut comes before open and off before on, the same order in which BuildCar fills the door and
// headlight sound lists.
struct CarSounds {
    std::shared_ptr<AudioClip> engineLoop, engineLoad, start, doorShut, doorOpen, lightOff, lightOn;
};

// A flat pane broken into wedges about an impact point, each wedge pulled in a little so the
// cracks show as gaps.
std::shared_ptr<Mesh> CrackedPane(const Vec2& size) {
    // The mesh lies in the plane z = 0 and is centred on the origin, so it can take the place of
    // the whole pane without moving the object.
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "CrackedPane";
    const Vec2 half{size.x * 0.5f, size.y * 0.5f};
    // Off centre, to the left and a little above the middle, so the wedges differ in size.
    const Vec3 impact{-half.x * 0.3f, half.y * 0.2f, 0};
    constexpr int kWedges = 9;
    std::vector<Vec3> rim;
    for (int i = 0; i < kWedges; ++i) {
        // Rays are 40 degrees apart, with odd ones turned a further 0.3 radians for an uneven
        // look. The shift must stay below the step of about 0.698 radians: ray 1 lies at 0.998 and
        // ray 2 at 1.396, so the rim points keep their order and neighbouring wedges do not cross.
        const float a = 2.0f * kPi * float(i) / kWedges + 0.3f * float(i % 2);
        Vec3 d{std::cos(a), std::sin(a), 0};
        // A ray parallel to an axis never meets that pair of edges, so a huge distance stands in
        // and the other axis wins the minimum. Ray 0 needs this, as its y is exactly zero.
        const float tx = d.x != 0 ? std::fabs(half.x / d.x) : 1e6f;
        const float ty = d.y != 0 ? std::fabs(half.y / d.y) : 1e6f;
        float t = std::min(tx, ty);
        Vec3 p = impact + d * t;
        // The distance was measured from the middle of the pane but the ray starts at the impact
        // point, so a point can overshoot. Straight left gives -0.3 - 1.0 = -1.3 half widths,
        // which is brought back to -1.0.
        p.x = std::clamp(p.x, -half.x, half.x);
        p.y = std::clamp(p.y, -half.y, half.y);
        rim.push_back(p);
    }
    for (int i = 0; i < kWedges; ++i) {
        // The modulo closes the ring: wedge 8 runs from rim point 8 back to rim point 0.
        const Vec3 a = impact, b = rim[size_t(i)], c = rim[size_t((i + 1) % kWedges)];
        const Vec3 centroid = (a + b + c) * (1.0f / 3.0f);
        // Each wedge is written twice with opposite winding so it shows from both sides. The sides
        // have their own vertices, 54 in all, because shared ones would average two opposite
        // normals to nothing.
        for (int side = 0; side < 2; ++side) {
            const uint32_t base = uint32_t(mesh->vertices.size());
            // Each corner moves 7 percent of the way towards its own wedge's centroid, which opens
            // the gap between neighbours.
            for (const Vec3& p : {a, b, c}) mesh->vertices.push_back(centroid + (p - centroid) * 0.93f);
            if (side == 0)
                mesh->indices.insert(mesh->indices.end(), {base, base + 1, base + 2});
            else
                mesh->indices.insert(mesh->indices.end(), {base, base + 2, base + 1});
        }
    }
    mesh->RecalculateNormals();
    mesh->MarkChanged();
    return mesh;
}

// Every number the builder below reads from the kind is part of the seed. A new dimension used
// there must be added to it, or two kinds differing only in that dimension would be given the same
// look.
std::shared_ptr<const CarLook> SharedLook(AssetCache& assets, const CarKind& kind) {
    const uint64_t seed = AssetCache::SeedOf({kind.bodySize.x, kind.bodySize.y, kind.bodySize.z,
                                              kind.cabinSize.x, kind.cabinSize.y, kind.cabinSize.z,
                                              kind.wheelRadius, kind.colour.x, kind.colour.y, kind.colour.z});
    return assets.Get("Cars.Look", seed, [&] {
        CarLook l;
        l.body = Mesh::Box(kind.bodySize);
        l.cabin = Mesh::Box(kind.cabinSize);
        l.tyre = Mesh::Cylinder(kind.wheelRadius, 0.24f, 16);
        l.door = Mesh::Box({0.06f, kind.bodySize.y * 0.9f, 1.0f});
        l.caput = Mesh::Box({kind.bodySize.x * 0.9f, 0.05f, 1.1f});
        // The pane and its cracked form take the same 0.95 share of the cabin face, as does the
        // windscreen's collider in BuildCar, so breaking the glass does not change its outline.
        // Keep the three in step.
        l.pane = Mesh::Box({kind.cabinSize.x * 0.95f, kind.cabinSize.y * 0.95f, 0.02f});
        l.crackedPane = CrackedPane({kind.cabinSize.x * 0.95f, kind.cabinSize.y * 0.95f});
        l.steering = Mesh::Cylinder(0.19f, 0.03f, 16);
        l.needle = Mesh::Box({0.01f, 0.06f, 0.005f});
        l.paint = std::make_shared<Material>(kind.name + "Paint",
                                             Vec4{kind.colour.x, kind.colour.y, kind.colour.z, 1});
        l.glass = std::make_shared<Material>("CarGlass", Vec4{0.55f, 0.7f, 0.8f, 0.45f});
        l.glass->renderMode = RenderMode::Transparent; // the road shows through the windscreen
        l.rubber = std::make_shared<Material>("Tyre", Vec4{0.06f, 0.06f, 0.06f, 1});
        l.dark = std::make_shared<Material>("CarTrim", Vec4{0.12f, 0.12f, 0.13f, 1});
        l.chrome = std::make_shared<Material>("Needle", Vec4{0.9f, 0.3f, 0.1f, 1});
        return l;
    });
}

// The seed is a constant because nothing here depends on the kind: one set of clips serves all
// cars.
std::shared_ptr<const CarSounds> SharedSounds(AssetCache& assets) {
    return assets.Get("Cars.Sounds", 0, [] {
        CarSounds s;
        // Whole cycles of the base tone in the loop, so it repeats without a click.
        s.engineLoop = AudioClip::Synthesize("EngineLoop", 1.0f, kRate, [](double t) {
            // One second holds 55, 110 and 165 cycles of the three tones. The amplitudes add up to
            // 0.65 at most, so the sum cannot clip.
            const double f = 55.0;
            return float(0.35 * std::sin(2 * kPi * f * t) + 0.2 * std::sin(2 * kPi * 2 * f * t) +
                         0.1 * std::sin(2 * kPi * 3 * f * t));
        });
        // Noise state starts from a fixed number and is captured by copy in a mutable lambda, so
        // it carries on from sample to sample while the clip comes out the same each time it is
        // made. The other noisy clips work alike.
        uint32_t grain = 7;
        s.engineLoad = AudioClip::Synthesize("EngineLoad", 1.0f, kRate, [grain](double t) mutable {
            return float(0.25 * std::sin(2 * kPi * 110.0 * t) * (0.7 + 0.3 * Noise(grain)));
        });
        uint32_t crank = 11;
        s.start = AudioClip::Synthesize("EngineStart", 0.9f, kRate, [crank](double t) mutable {
            // Swings between 0 and 1 nine times a second, giving about eight bursts in 0.9
            // seconds, while the decay lets the last ones fall to about a quarter of full
            // strength.
            const double chug = 0.5 + 0.5 * std::sin(2 * kPi * 9.0 * t);
            return float(0.4 * chug * Noise(crank) * std::exp(-t * 1.5));
        });
        uint32_t thud = 3;
        s.doorShut = AudioClip::Synthesize("DoorShut", 0.25f, kRate, [thud](double t) mutable {
            // The decay has reached about 0.0006 by the end of the quarter second, so the clip
            // stops without an audible cut. The other short clips also fade out before they end.
            return float(std::exp(-t * 30.0) * (0.6 * std::sin(2 * kPi * 70.0 * t) + 0.3 * Noise(thud)));
        });
        uint32_t click = 5;
        s.doorOpen = AudioClip::Synthesize("DoorOpen", 0.2f, kRate, [click](double t) mutable {
            return float(std::exp(-t * 40.0) * 0.4 * Noise(click));
        });
        s.lightOff = AudioClip::Synthesize("LightOff", 0.05f, kRate,
                                           [](double t) { return float(0.5 * std::exp(-t * 200.0)); });
        s.lightOn = AudioClip::Synthesize("LightOn", 0.05f, kRate,
                                          [](double t) { return float(0.5 * std::exp(-t * 150.0)); });
        return s;
    });
}

// Gives a swinging part its own body. Call it before adding the part's HingeJoint, and before
// BuildCar dereferences the part's RigidBody for CarJointControl.
RigidBody& HingedBody(SceneObject& part, float mass) {
    RigidBody& rb = part.AddComponent<RigidBody>();
    rb.SetMass(mass);
    rb.maxAngularVelocity = 60.0f; // so a part spun hard enough can tear off
    rb.angularDrag = 0.5f;
    return rb;
}

} // namespace

// The list is built on the first call and never changes afterwards, so the pointers FindCarKind
// returns into it stay valid while the program runs. The sedan sets just its name and keeps the
// defaults of CarKind for the rest.
const std::vector<CarKind>& CarKinds() {
    static const std::vector<CarKind> kinds = [] {
        CarKind sedan;
        sedan.name = cartemplates::CarSedan;
        CarKind compact;
        compact.name = cartemplates::CarCompact;
        compact.bodySize = {1.7f, 0.65f, 3.8f};
        compact.cabinSize = {1.5f, 0.55f, 1.9f};
        compact.mass = 1000.0f;
        compact.maxTorque = 650.0f;
        compact.wheelBase = 2.4f;
        compact.track = 1.48f;
        compact.colour = {0.1f, 0.35f, 0.6f};
        CarKind pickup;
        pickup.name = cartemplates::CarPickup;
        pickup.bodySize = {1.9f, 0.8f, 5.0f};
        pickup.cabinSize = {1.7f, 0.6f, 1.6f};
        // Moves the cabin forward: it spans -0.3 to 1.3 on a body from -2.5 to 2.5, which leaves
        // 2.2 m of open bed behind it.
        pickup.cabinOffset = 0.5f;
        pickup.mass = 1700.0f;
        pickup.maxTorque = 1150.0f;
        pickup.wheelRadius = 0.38f;
        pickup.wheelBase = 3.1f;
        pickup.track = 1.64f;
        pickup.centerOfMassHeight = 0.35f;
        pickup.colour = {0.85f, 0.85f, 0.8f};
        return std::vector<CarKind>{sedan, compact, pickup};
    }();
    return kinds;
}

// The match is exact, and an unknown name gives null, which callers must check.
const CarKind* FindCarKind(std::string_view name) {
    for (const CarKind& k : CarKinds())
        if (k.name == name) return &k;
    return nullptr;
}

// Reports the first problem found, and an empty string means the kind can be built. The empty
// check has to come first because front() on an empty vector is undefined.
std::string CarKindProblems(const CarKind& kind) {
    if (kind.gears.empty()) return "no gears";
    // Equal neighbours are refused too, so 25, 25, 50 fails. Together with the check that the
    // first gear is above zero, this makes every gear positive.
    for (size_t i = 1; i < kind.gears.size(); ++i)
        if (kind.gears[i] <= kind.gears[i - 1]) return "gears do not ascend";
    if (kind.gears.front() <= 0) return "a gear tops out at no speed";
    // Written as a negated comparison so that a NaN is refused as well; a plain test for zero or
    // less would let it through.
    if (!(kind.mass > 0)) return "no mass";
    if (!(kind.maxTorque > 0)) return "no torque";
    if (!(kind.topSpeed > 0)) return "no top speed";
    if (!(kind.wheelRadius > 0.05f)) return "wheels too small";
    return {};
}

CarControl* BuildCar(SceneObject& root, const CarKind& kind, bool cityVariant) {
    // Checked before anything is added, so a refused kind leaves root as it was.
    if (std::string problem = CarKindProblems(kind); !problem.empty()) {
        LogError("car kind \"" + kind.name + "\" refused: " + problem);
        return nullptr;
    }
    AssetCache& assets = root.scene().runtime().assets();
    const auto look = SharedLook(assets, kind);
    const auto sounds = SharedSounds(assets);
    root.SetLayer(layers::Car);
    const Vec3 b = kind.bodySize;
    // Comes to 0.35 m. The body, cabin, roof, seat and bonnet heights are all stacked from it: for
    // the compact the body centre is at 0.35 + 0.325 = 0.675 and the cabin centre at 0.35 + 0.65 +
    // 0.275 = 1.275.
    const float floor = kMountHeight - 0.15f; // underside of the body
    const float bodyY = floor + b.y * 0.5f;
    const float cabinY = floor + b.y + kind.cabinSize.y * 0.5f;

    RigidBody& rb = root.AddComponent<RigidBody>();
    rb.SetMass(kind.mass);
    rb.drag = 0.05f;
    rb.interpolation = RigidbodyInterpolation::Interpolate;
    SceneObject& shell = Part(root, "Body", {0, bodyY, 0}, look->body, look->paint);
    shell.AddComponent<BoxCollider>().SetSize(b);
    SceneObject& cabin = Part(root, "Cabin", {0, cabinY, kind.cabinOffset}, look->cabin, look->dark);
    cabin.AddComponent<BoxCollider>().SetSize(kind.cabinSize);
    // An empty marker handed to CarControl as a transform. For the pickup it lies at 0.35, level
    // with the underside of the body, and a low centre of mass helps a car resist rolling over.
    SceneObject& com = Part(root, "CenterOfMass", {0, kind.centerOfMassHeight, 0});

    // This reference and rb are used until the end of the function while more components are added
    // to root, so it relies on components keeping their address.
    CarControl& car = root.AddComponent<CarControl>();
    car.maxTorque = kind.maxTorque;
    car.topSpeed = kind.topSpeed;
    car.gears = kind.gears;
    car.centerOfMass = Ref<Transform>(com.transform());
    car.bodyInterpolation = RigidbodyInterpolation::Interpolate;

    const char* wheelNames[4] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    const char* tyreNames[4] = {"TyreFL", "TyreFR", "TyreRL", "TyreRR"};
    const float hx = kind.track * 0.5f, hz = kind.wheelBase * 0.5f;
    // Front left, front right, rear left, rear right, matching both name lists. wheelColliders and
    // tireMeshes are filled in this order, so one index means the same wheel in both.
    const Vec3 mounts[4] = {{-hx, 0, hz}, {hx, 0, hz}, {-hx, 0, -hz}, {hx, 0, -hz}};
    for (int i = 0; i < 4; ++i) {
        // At rest the wheel centre sits a radius above the ground under the body's origin.
        const Vec3 mount = mounts[i] + Vec3{0, kMountHeight + kind.wheelRadius - 0.35f, 0};
        // The mount sits 0.15 above the wheel radius, half the suspension travel. For the pickup
        // that is 0.5 + 0.38 - 0.35 = 0.53, and dropping 0.15 at rest puts the wheel centre at
        // 0.38.
        SceneObject& w = Part(root, wheelNames[i], mount);
        WheelCollider& wc = w.AddComponent<WheelCollider>();
        wc.radius = kind.wheelRadius;
        wc.suspensionDistance = kSuspension;
        // Spring and damper grow with the mass so that light and heavy kinds ride alike: 25000 and
        // 3000 per wheel for the compact's 1000 kg, 42500 and 5100 for the pickup's 1700.
        wc.suspensionSpring = {kind.mass * 25.0f, kind.mass * 3.0f, 0.5f};
        // A spinning tyre keeps most of its pull: the motor outruns the tyre for the first metres
        // of every launch, and a grip that fell to half there left the car crawling.
        wc.forwardFriction = {0.4f, 1.0f, 0.8f, 0.8f, 1.0f};
        wc.sidewaysFriction = {0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
        car.wheelColliders.push_back(Ref<WheelCollider>(wc));
        SceneObject& tyre = Part(root, tyreNames[i], mount);
        // The cylinder hangs on a child because its quarter turn, which lays its axis along the
        // axle, must survive when the tyre's own transform is moved or spun.
        SceneObject& rim = Part(tyre, "Rim", {}, look->tyre, look->rubber);
        rim.transform().SetLocalRotation(Quat::AngleAxis(90.0f, Vec3::Forward()));
        car.tireMeshes.push_back(Ref<Transform>(tyre.transform()));
    }

    // Right-hand drive: the driver sits on the right, the kerb side; the wheel, grips and
    // dashboard are in front of the seat. The seat is low and in enough that a seated player's
    // head stays under the roof and the elbows inside the cabin.
    const float seatX = std::min(b.x * 0.22f, kind.cabinSize.x * 0.5f - kSeatedElbowOut);
    const float roof = floor + b.y + kind.cabinSize.y;
    // Normally 0.1 above the floor, lowered when the roof is too close. The compact's roof is at
    // 1.55, so the seat drops from 0.45 to 1.55 - 1.32 - 0.03 = 0.20.
    const float seatY = std::min(floor + 0.1f, roof - kSeatedHeadTop - kHeadRoom);
    const float dashZ = kind.cabinOffset + kind.cabinSize.z * 0.5f - 0.25f;
    SceneObject& sit = Part(root, "SitPos", {seatX, seatY, kind.cabinOffset - 0.1f});
    // Placed from the seat, where a seated player's hands reach it at full weight.
    SceneObject& handel = Part(root, "SteeringWheel", sit.transform().localPosition() + Vec3{0, 0.9f, 0.4f},
                               look->steering, look->dark);
    handel.transform().SetLocalRotation(Quat::AngleAxis(-60.0f, Vec3::Right()));
    car.handel = Ref<Transform>(handel.transform());
    // The grips are children of the wheel, so the hand targets turn with it. At 0.18 from the
    // centre they lie just inside its 0.19 radius.
    SceneObject& leftGrip = Part(handel, "LeftGrip", {-0.18f, 0, 0});
    SceneObject& rightGrip = Part(handel, "RightGrip", {0.18f, 0, 0});
    SceneObject& dash = Part(root, "Dashboard", {seatX, floor + b.y + 0.12f, dashZ});
    SceneObject& rpmNeedle = Part(dash, "RpmNeedle", {-0.07f, 0, 0}, look->needle, look->chrome);
    SceneObject& speedNeedle = Part(dash, "SpeedNeedle", {0.07f, 0, 0}, look->needle, look->chrome);
    car.rpmSpeedometer = Ref<Transform>(rpmNeedle.transform());
    car.speedSpeedometer = Ref<Transform>(speedNeedle.transform());

    // Just behind the rear face and above the underside; the half turn below makes it face
    // backwards.
    SceneObject& exhaust = Part(root, "Exhaust", {hx * 0.6f, floor + 0.05f, -b.z * 0.5f - 0.05f});
    ParticleSystem& smoke = exhaust.AddComponent<ParticleSystem>();
    smoke.ApplyPreset(ParticlePreset::Smoke);
    smoke.startSize = 0.25f;
    smoke.startSpeed = 0.5f;
    smoke.startLifetime = 1.2f;
    exhaust.transform().SetLocalRotation(Quat::AngleAxis(180.0f, Vec3::Up()));
    car.exhaustSmokes.push_back(Ref<ParticleSystem>(smoke));

    SceneObject& lightHolder = Part(root, "HeadlightHolder", {0, bodyY + 0.1f, b.z * 0.5f});
    SceneObject& lamp = Part(lightHolder, "HeadLight", {});
    Light& light = lamp.AddComponent<Light>();
    light.type = LightType::Spot;
    light.range = 30.0f;
    light.spotAngle = 60.0f;
    light.intensity = 2.0f;
    light.enabled = false;
    car.headLights = Ref<Light>(light);
    AudioSource& lightClick =
        Part(root, "HeadlightSwitch", {seatX, floor + b.y, dashZ}).AddComponent<AudioSource>();
    lightClick.playOnAwake = false;
    car.headlightAudio = Ref<AudioSource>(lightClick);
    // Off is at index 0 and on at index 1. The source itself is given no clip here.
    car.headlightSounds = {sounds->lightOff, sounds->lightOn};

    // Hidden until someone drives: parked cars stay silent.
    SceneObject& engine = Part(root, "EngineSound", {0, bodyY, b.z * 0.35f});
    // Both layers start at zero volume and sit under one parent, so hiding that parent stops the
    // pair together.
    for (int i = 0; i < 2; ++i) {
        AudioSource& s = engine.AddChild(i == 0 ? "EngineLoop" : "EngineLoad").AddComponent<AudioSource>();
        s.clip = i == 0 ? sounds->engineLoop : sounds->engineLoad;
        s.loop = true;
        s.playOnAwake = false;
        s.spatialBlend = 1.0f;
        s.volume = 0.0f;
        (i == 0 ? car.engineLoop : car.engineLoad) = Ref<AudioSource>(s);
    }
    engine.SetActive(false);

    // Driver's door, on the right: hinged at its front edge about local y, closed at identity,
    // opening outward to negative angles; locking closes the lower limit.
    const float doorZ = kind.cabinOffset + 0.1f;
    SceneObject& door =
        Part(root, "Door0", {b.x * 0.5f + 0.1f, bodyY + 0.02f, doorZ}, look->door, look->paint);
    // Same size as the door mesh. The panel's inner face is 0.07 m clear of the body's side, so
    // the closed door does not overlap the body's collider.
    door.AddComponent<BoxCollider>().SetSize({0.06f, b.y * 0.9f, 1.0f});
    HingedBody(door, 20.0f);
    HingeJoint& doorHinge = door.AddComponent<HingeJoint>();
    doorHinge.connectedBody = Ref<RigidBody>(rb);
    // Half the door's 1.0 m length, which puts the hinge on its front edge; a longer door needs
    // this changed too.
    doorHinge.anchor = {0, 0, 0.5f};
    doorHinge.axis = {0, 1, 0};
    doorHinge.useLimits = true;
    doorHinge.limits = {-70.0f, 0.0f, 0.0f};
    AudioSource& doorAudio = door.AddComponent<AudioSource>();
    doorAudio.playOnAwake = false;
    doorAudio.spatialBlend = 1.0f;
    CarJointControl& doorJoint = door.AddComponent<CarJointControl>();
    doorJoint.hingJoint = Ref<HingeJoint>(doorHinge);
    doorJoint._rigidbody = Ref<RigidBody>(*door.GetComponent<RigidBody>());
    doorJoint.isDoor = true;
    doorJoint.doorSounds = {sounds->doorShut, sounds->doorOpen};
    doorJoint.doorAudio = Ref<AudioSource>(doorAudio);

    // Bonnet: hinged at its rear edge; the axis points left so opening (front up) is positive,
    // and locking closes the upper limit.
    SceneObject& caput =
        Part(root, "Caput", {0, floor + b.y + 0.03f, b.z * 0.5f - 0.6f}, look->caput, look->paint);
    // The panel's underside is 5 mm above the body. On the pickup it spans 1.35 to 2.45, so it
    // clears the cabin front at 1.3 and stops 5 cm short of the nose.
    caput.AddComponent<BoxCollider>().SetSize({b.x * 0.9f, 0.05f, 1.1f});
    HingedBody(caput, 12.0f);
    HingeJoint& caputHinge = caput.AddComponent<HingeJoint>();
    caputHinge.connectedBody = Ref<RigidBody>(rb);
    // Half of the 1.1 m length, backwards, so the pivot stays on the rear edge.
    caputHinge.anchor = {0, 0, -0.55f};
    caputHinge.axis = {-1, 0, 0};
    caputHinge.useLimits = true;
    caputHinge.limits = {0.0f, 60.0f, 0.0f};
    CarJointControl& caputJoint = caput.AddComponent<CarJointControl>();
    caputJoint.hingJoint = Ref<HingeJoint>(caputHinge);
    caputJoint._rigidbody = Ref<RigidBody>(*caput.GetComponent<RigidBody>());
    caputJoint.isDoor = true;
    caputJoint.swingOnX = true;
    caputJoint.maxLock = true;

    // Windscreen: a pane on the body that shots and the thrown-out driver break.
    SceneObject& pane =
        Part(root, "GlassCollider", {0, cabinY, kind.cabinOffset + kind.cabinSize.z * 0.5f + 0.02f},
             look->pane, look->glass);
    pane.transform().SetLocalRotation(Quat::AngleAxis(-25.0f, Vec3::Right()));
    pane.AddComponent<BoxCollider>().SetSize({kind.cabinSize.x * 0.95f, kind.cabinSize.y * 0.95f, 0.02f});
    GlassGlobal& glass = pane.AddComponent<GlassGlobal>();
    // Relies on Part having added a MeshRenderer for the mesh it was given, since the result is
    // dereferenced without a check.
    glass.meshFilter = Ref<MeshRenderer>(*pane.GetComponent<MeshRenderer>());
    glass.replacedGlass = look->crackedPane;

    SceneObject& camTarget = Part(root, "CamTarget", {0, cabinY, 0});
    CamPos& campos = camTarget.AddComponent<CamPos>();
    // Scales the camera distance with the length of the car, 4.4 m counting as 1: about 0.86 for
    // the compact and 1.14 for the pickup.
    campos.distanceMulti = kind.bodySize.z / 4.4f;
    campos.HeightMulti = 1.0f;

    // Boarding: the door point beside the driver's door, the interior view, the knock-down
    // volume and the trigger sphere about the seat that notices the player.
    SceneObject& doorPoint = Part(root, "DoorPos", {b.x * 0.5f + 0.7f, 0.0f, doorZ - 0.2f});
    // The interior view: a rig whose first child is the camera, at the driver's eyes (the head
    // round it falls inside the near plane); drawn above the follow camera while shown.
    SceneObject& interior = Part(root, "InteriorCamera", sit.transform().localPosition() + kSeatedEyes);
    SceneObject& interiorLens = Part(interior, "Camera", {});
    Camera& lens = interiorLens.AddComponent<Camera>();
    lens.fieldOfView = 70.0f;
    lens.depth = 1.0f;
    // Starts disabled so that showing the interior rig does not by itself add a second active
    // listener to the scene.
    interiorLens.AddComponent<AudioListener>().enabled = false;
    interior.SetActive(false);
    SceneObject& kill = Part(root, "Killtrigger", {0, bodyY, b.z * 0.5f + 0.3f});
    kill.SetLayer(layers::Trigger);
    // The box is 0.6 deep and centred 0.3 ahead of the nose, so it begins exactly at the front
    // face and reaches 0.6 m beyond it.
    kill.AddComponent<BoxCollider>().SetSize({b.x, b.y, 0.6f});
    kill.GetComponent<BoxCollider>()->SetTrigger(true);
    SceneObject& volume = Part(root, "BoardingTrigger", sit.transform().localPosition());
    volume.SetLayer(layers::Trigger);
    SphereCollider& sphere = volume.AddComponent<SphereCollider>();
    // Measured from the seat, not from the car's origin, so it reaches a little further on the
    // driver's side.
    sphere.SetRadius(cityVariant ? 5.8f : 4.8f);
    sphere.SetTrigger(true);

    CarBoarding* boarding = nullptr;
    // Either branch leaves a CarBoarding for the shared wiring below. The city variant gets no
    // KillOnTrigger and no start sound here, so its front volume is a bare trigger.
    if (cityVariant) {
        boarding = &root.AddComponent<RidingCarP>();
    } else {
        RidingCar& riding = root.AddComponent<RidingCar>();
        // Shown only while the player drives; it fells the people the car runs into, never
        // the driver sitting behind it.
        kill.AddComponent<KillOnTrigger>().onlyNpc = true;
        riding.Killtrigger = Ref<SceneObject>(kill);
        riding.enginesound = Ref<SceneObject>(engine);
        AudioSource& start = root.AddChild("StartAudio").AddComponent<AudioSource>();
        start.clip = sounds->start;
        start.playOnAwake = false;
        start.spatialBlend = 1.0f;
        riding.StartAudio = Ref<AudioSource>(start);
        boarding = &riding;
    }
    boarding->leftHand = Ref<Transform>(leftGrip.transform());
    boarding->rightHand = Ref<Transform>(rightGrip.transform());
    boarding->sitPos = Ref<Transform>(sit.transform());
    boarding->doorPos = Ref<Transform>(doorPoint.transform());
    boarding->camTarget = Ref<Transform>(camTarget.transform());
    boarding->interiorCam = Ref<SceneObject>(interior);
    boarding->_car = Ref<CarControl>(car);
    boarding->frontGlass = Ref<GlassGlobal>(glass);
    boarding->doorsHings = {Ref<HingeJoint>(doorHinge)};
    return &car;
}

// Registers each kind twice, under its name and under its name with a "P" added for the city
// variant. The builders keep a copy of the name and look the kind up when they run, so they hold
// no reference to the loop variable.
void RegisterCarTemplates(Runtime& runtime) {
    for (const CarKind& kind : CarKinds()) {
        runtime.templates().Register(kind.name, [name = kind.name](SceneObject& root) {
            if (const CarKind* k = FindCarKind(name)) BuildCar(root, *k);
        });
        runtime.templates().Register(kind.name + "P", [name = kind.name](SceneObject& root) {
            if (const CarKind* k = FindCarKind(name)) BuildCar(root, *k, true);
        });
    }
}

} // namespace nagar
