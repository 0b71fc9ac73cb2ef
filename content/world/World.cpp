#include "World.h"

#include "content/city/City.h"
#include "content/city/CityLayout.h"
#include "content/city/CityWalkways.h"
#include "content/npc/Pedestrian.h"
#include "content/player/Player.h"
#include "content/vehicles/Bikes.h"
#include "content/vehicles/Cars.h"
#include "engine/base/Log.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/Collider.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/scene/Runtime.h"
#include "game/core/Layers.h"
#include "game/core/Tags.h"
#include "game/npc/KillOnTrigger.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace nagar {

namespace {

// Where a fall can be tried: a marked patch on the plaza, left of the player's start and off
// the walk to the parked car, that knocks down whoever steps on it, player or pedestrian.
constexpr Vec3 kFallPatchFromStart{-5.0f, 0.0f, 0.5f};
constexpr Vec3 kFallPatchSize{2.5f, 1.6f, 2.5f};

void PlaceFallPatch(Scene& scene, const CityInfo& city) {
    SceneObject& patch = scene.CreateObject("FallPatch");
    patch.SetTag(std::string(tags::LoseControl));
    patch.SetLayer(layers::Trigger); // off the ground probes' layers 0 and 2
    patch.transform().SetPosition(city.layout->playerStart + kFallPatchFromStart);
    BoxCollider& volume = patch.AddComponent<BoxCollider>();
    volume.SetSize(kFallPatchSize);
    volume.SetCenter({0, kFallPatchSize.y * 0.5f, 0});
    volume.SetTrigger(true);
    patch.AddComponent<KillOnTrigger>().onlyNpc = false;

    // Hazard paint, a hair above the paving so it never flickers into it.
    auto paint = std::make_shared<Material>("FallPatchPaint", Vec4{0.95f, 0.62f, 0.08f, 1});
    paint->smoothness = 0.1f;
    SceneObject& marking = patch.AddChild("Marking");
    marking.SetLayer(layers::Trigger);
    marking.transform().SetLocalPosition({0, 0.012f, 0});
    marking.AddComponent<MeshRenderer>(Mesh::Box({kFallPatchSize.x, 0.02f, kFallPatchSize.z}), paint);
    auto dark = std::make_shared<Material>("FallPatchStripe", Vec4{0.12f, 0.11f, 0.1f, 1});
    for (int i = -1; i <= 1; ++i) {
        SceneObject& stripe = marking.AddChild("Stripe");
        stripe.SetLayer(layers::Trigger);
        stripe.transform().SetLocalPosition({i * 0.7f, 0.004f, 0});
        stripe.transform().SetLocalRotation(Quat::Euler(0, 45, 0));
        stripe.AddComponent<MeshRenderer>(Mesh::Box({0.26f, 0.02f, 1.2f}), dark);
    }
}

// A burning oil drum on the park's lawn, beside the first bench along a path: somewhere to
// stand and warm a hand (the player reaches toward whatever is tagged "Fire").
constexpr float kBarrelRadius = 0.3f;
constexpr float kBarrelHeight = 0.9f;
constexpr float kWarmthAboveRim = 0.3f;
constexpr Vec3 kBarrelFromBench{2.6f, 0.0f, 0.3f};

void PlaceFireBarrel(Scene& scene, const CityInfo& city) {
    if (!city.layout) return;
    const BenchPlan* bench = nullptr;
    for (const BlockPlan& b : city.layout->blocks)
        if (b.district == District::Park && !b.benches.empty()) {
            bench = &b.benches.front();
            break;
        }
    if (!bench) return;
    const float ground = city.layout->params.kerbHeight;
    SceneObject& barrel = scene.CreateObject("FireBarrel");
    barrel.transform().SetPosition(bench->centre + kBarrelFromBench + Vec3{0, ground, 0});
    CapsuleCollider& body = barrel.AddComponent<CapsuleCollider>();
    body.SetRadius(kBarrelRadius);
    body.SetHeight(kBarrelHeight);
    body.SetCenter({0, kBarrelHeight * 0.5f, 0});
    AssetCache& assets = scene.runtime().assets();
    auto drum = assets.Get("Mesh.FireBarrel", 0, [] { return Mesh::Cylinder(kBarrelRadius, kBarrelHeight); });
    auto rust = assets.Get("Material.FireBarrel", 0, [] {
        auto m = std::make_shared<Material>("FireBarrelRust", Vec4{0.42f, 0.2f, 0.12f, 1});
        m->smoothness = 0.2f;
        return m;
    });
    SceneObject& shell = barrel.AddChild("Drum");
    shell.transform().SetLocalPosition({0, kBarrelHeight * 0.5f, 0});
    shell.AddComponent<MeshRenderer>(drum, rust);

    // What a hand reaches toward: the warmth just above the flames, within a standing
    // character's reach of the rim.
    SceneObject& warmth = barrel.AddChild("Warmth");
    warmth.SetTag(std::string(tags::Fire));
    warmth.transform().SetLocalPosition({0, kBarrelHeight + kWarmthAboveRim, 0});

    // Particles leave along +Z: turned to rise from the open top.
    SceneObject& flames = barrel.AddChild("Flames");
    flames.transform().SetLocalPosition({0, kBarrelHeight, 0});
    flames.transform().SetLocalRotation(Quat::Euler(-90, 0, 0));
    flames.AddComponent<ParticleSystem>(ParticlePreset::Fire).shapeRadius = kBarrelRadius * 0.8f;
    SceneObject& smoke = flames.AddChild("Smoke");
    smoke.transform().SetLocalPosition({0, 0, 0.4f});
    ParticleSystem& plume = smoke.AddComponent<ParticleSystem>(ParticlePreset::Smoke);
    plume.emissionRate = 6;
}

SceneObject* PlaceCar(Scene& scene, const char* kindName, const Vec3& at, float yaw, bool cityVariant) {
    const CarKind* kind = FindCarKind(kindName);
    if (!kind) return nullptr;
    SceneObject& car = scene.CreateObject(kind->name);
    car.transform().SetPositionAndRotation(at, Quat::Euler(0, yaw, 0));
    return BuildCar(car, *kind, cityVariant) ? &car : nullptr;
}

// A kerb-side spot on `road` at `fraction` of its length, in the lane of its start -> end
// direction (or the other), facing along that lane.
void KerbSpot(const RoadPlan& road, float fraction, bool reverse, Vec3& at, float& yaw) {
    Vec3 dir = (road.end - road.start).Normalized();
    if (reverse) dir = dir * -1.0f;
    const Vec3 right{dir.z, 0, -dir.x};
    at = road.start + (road.end - road.start) * fraction + right * (road.width * 0.5f - 1.2f);
    at.y = 0;
    yaw = std::atan2(dir.x, dir.z) * 57.2957795f;
}

// How far past the corner the pickup stands: within a short walk of the start.
constexpr float kPastTheCorner = 15.0f;

// The cross street that the sedan's street meets ahead of `spot`, on the start's side of it,
// and whether its end (rather than its start) is at that corner.
struct CrossStreet {
    const RoadPlan* road = nullptr;
    bool endAtCorner = false;
};

CrossStreet CrossStreetAhead(const CityLayout& layout, const Vec3& spot, const Vec3& forward) {
    const RoadPlan* home = nullptr;
    for (const RoadPlan& road : layout.roads)
        if (road.area.Contains(spot.x, spot.z)) home = &road;
    if (!home) return {};
    const Vec3 along = (home->end - home->start).Normalized();
    const Vec3 corner = Vec3::Dot(forward, along) > 0.0f ? home->end : home->start;
    const Vec3 toStart = layout.playerStart - spot;
    for (const RoadPlan& road : layout.roads) {
        const Vec3 dir = (road.end - road.start).Normalized();
        if (std::fabs(Vec3::Dot(dir, along)) > 0.1f) continue; // not across
        const float reach = home->width + road.width;          // both touch the corner's junction
        const bool endAtCorner = Vec3::Distance(road.end, corner) < reach;
        if (!endAtCorner && Vec3::Distance(road.start, corner) >= reach) continue;
        const Vec3 away = endAtCorner ? road.start - road.end : road.end - road.start;
        if (Vec3::Dot(away, toStart) > 0.0f) return {&road, endAtCorner};
    }
    return {};
}

// The sedan at the kerb spot by the start, facing along its lane; the compact across the road
// facing the other way; the pickup round the corner ahead of the sedan, at the kerb of the cross
// street on the start's side, facing away from the sedan's street; and a few of the city's own
// cars, boarded the city's way, at kerbs further off. Each of the three faces a long straight of
// open road, none in another's way out nor in the bikes' (which stand by the sedan).
void PlaceCars(Scene& scene, const CityInfo& city) {
    const CityLayout& layout = *city.layout;
    const Vec3 spot = layout.parkedCarSpot;
    const float yaw = layout.parkedCarYaw;
    PlaceCar(scene, cartemplates::CarSedan, spot, yaw, false);
    const Quat facing = Quat::Euler(0, yaw, 0);
    const Vec3 forward = facing * Vec3::Forward();
    for (const RoadPlan& road : layout.roads) {
        if (!road.area.Contains(spot.x, spot.z)) continue;
        // Mirror the spot about the road's centre line into the other lane.
        const Vec3 along = (road.end - road.start).Normalized();
        const Vec3 fromStart = spot - road.start;
        const Vec3 onLine = road.start + along * Vec3::Dot(fromStart, along);
        Vec3 across = onLine * 2.0f - spot;
        across.y = 0;
        PlaceCar(scene, cartemplates::CarCompact, across - forward * 6.0f, yaw + 180.0f, false);
        break;
    }
    // Facing away from the corner, so its way out runs down the cross street.
    if (const CrossStreet cross = CrossStreetAhead(layout, spot, forward); cross.road) {
        const float length = Vec3::Distance(cross.road->start, cross.road->end);
        const float past = std::clamp(kPastTheCorner / std::max(length, 1.0f), 0.0f, 1.0f);
        Vec3 at;
        float pickupYaw = 0;
        KerbSpot(*cross.road, cross.endAtCorner ? 1.0f - past : past, cross.endAtCorner, at, pickupYaw);
        PlaceCar(scene, cartemplates::CarPickup, at, pickupYaw, false);
    } else {
        LogError("world: no cross street ahead of the parked car; the pickup is left out");
    }
    const char* kinds[3] = {cartemplates::CarCompact, cartemplates::CarSedan, cartemplates::CarPickup};
    const size_t count = layout.roads.size();
    for (size_t i = 0; i < 4 && count > 0; ++i) {
        const RoadPlan& road = layout.roads[(i * 7 + 3) % count];
        if (road.area.Contains(spot.x, spot.z)) continue;
        Vec3 at;
        float carYaw = 0;
        KerbSpot(road, 0.5f, i % 2 == 1, at, carYaw);
        PlaceCar(scene, kinds[i % 3], at, carYaw, true);
    }
}

// A bike of each kind beside the sedan, back to back, each facing a long clear run of street.
void PlaceBikes(Scene& scene, const CityLayout& layout) {
    const struct {
        const char* kind;
        Vec3 at;
        float yaw;
    } bikes[] = {{biketemplates::BikeStreet, layout.motorbikeSpot, layout.motorbikeYaw},
                 {biketemplates::BikeScooter, layout.scooterSpot, layout.scooterYaw}};
    auto place = [&scene](const char* kindName, const Vec3& at, float yaw) {
        SceneObject& root = scene.CreateObject(kindName);
        root.transform().SetPositionAndRotation(at, Quat::Euler(0, yaw, 0));
        if (const BikeKind* kind = FindBikeKind(kindName)) BuildBike(root, *kind);
    };
    for (const auto& b : bikes) place(b.kind, b.at, b.yaw);
    // A few more at kerbs of the residential streets (no avenues), a quarter of the way along,
    // so most of the street lies ahead; streets that hold a parked car or the start are skipped.
    const size_t count = layout.roads.size();
    std::vector<size_t> taken;
    for (size_t i = 0; i < 4 && count > 0; ++i) taken.push_back((i * 7 + 3) % count);
    int placed = 0;
    for (size_t i = 0; i < count && placed < 3; ++i) {
        const size_t index = (i * 11 + 5) % count;
        const RoadPlan& road = layout.roads[index];
        if (road.avenue || std::find(taken.begin(), taken.end(), index) != taken.end()) continue;
        if (road.area.Contains(layout.parkedCarSpot.x, layout.parkedCarSpot.z)) continue;
        Vec3 at;
        float yaw = 0;
        KerbSpot(road, 0.25f, placed % 2 == 1, at, yaw);
        place(placed % 2 == 0 ? biketemplates::BikeStreet : biketemplates::BikeScooter, at, yaw);
        taken.push_back(index);
        ++placed;
    }
}

// The walkways' mesh: 0.6 m cells keep a 4 m pavement several cells wide after the agents'
// margin, and build the 1.44 km² city within the world's load budget (see bench/world).
NavMeshBuildSettings WalkwaySettings() {
    NavMeshBuildSettings s;
    s.cellSize = kWalkwayCellSize;
    s.tileSize = kWalkwayTileCells;
    return s;
}

// The world's city: drawn from the first load's random stream, then kept by the runtime, so
// the respawn restarts the same city (on the same walkways, reused rather than built again).
uint64_t WorldCitySeed(Scene& scene) {
    const uint64_t drawn = DrawCitySeed(scene);
    return *scene.runtime().assets().Get("World.CitySeed", 0, [drawn] { return drawn; });
}

// The walkways' mesh follows from the city's plan and the build settings alone (no scene
// colliders feed it), so those are its key.
uint64_t WalkwaysKey(const CityLayout& layout, const NavMeshBuildSettings& s) {
    const CityParams& p = layout.params;
    const uint64_t shape = AssetCache::SeedOf(
        {float(p.blocks), p.blockSize, p.avenueWidth, p.streetWidth, float(p.avenueEvery), p.pavementWidth,
         p.kerbHeight, p.promenadeWidth, p.landBeyond, s.agentRadius, s.agentHeight, s.agentMaxClimb,
         s.agentMaxSlope, s.cellSize, s.cellHeight, float(s.tileSize), s.minRegionSize});
    return shape ^ (layout.seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull);
}

constexpr const char* kWalkwaysMesh = "NavMesh.Walkways";

// The walkways' mesh: made from the runtime's kept tiles when this city had them built before
// (the respawn), else built over the navigation slices and kept once complete.
void AddWalkwaySlices(SceneBuild& build, std::shared_ptr<CityInfo> city) {
    const NavMeshBuildSettings settings = WalkwaySettings();
    auto reused = std::make_shared<bool>(false);
    build.Add("walkways", [city, reused, settings](Scene& scene) {
        if (!city->layout) return;
        NavMesh& nav = scene.Service<NavMesh>();
        const uint64_t key = WalkwaysKey(*city->layout, settings);
        if (auto kept = scene.runtime().assets().Find<NavMeshData>(kWalkwaysMesh, key)) {
            *reused = nav.Load(*kept);
            if (*reused) return;
        }
        AddCityWalkways(nav, *city->layout);
    });
    SceneBuild navigation;
    NavMesh::AddBuildSlices(navigation, 8, settings);
    for (const SceneBuild::Slice& slice : navigation.slices()) {
        const bool last = &slice == &navigation.slices().back();
        build.Add(slice.label, [city, reused, settings, run = slice.run, last](Scene& scene) {
            if (*reused) return;
            run(scene);
            NavMesh& nav = scene.Service<NavMesh>();
            if (!last || !city->layout || !nav.built()) return;
            scene.runtime().assets().Get(kWalkwaysMesh, WalkwaysKey(*city->layout, settings),
                                         [&nav] { return nav.data(); });
        });
    }
}

void PlanWorldOn(SceneBuild& build, std::function<uint64_t(Scene&)> citySeed) {
    auto city = std::make_shared<CityInfo>();
    AddCitySlices(build, city, std::move(citySeed));
    build.Add("look", [](Scene& scene) { SetupCityLook(scene); });
    build.Add("fall patch", [city](Scene& scene) { PlaceFallPatch(scene, *city); });
    build.Add("fire barrel", [city](Scene& scene) { PlaceFireBarrel(scene, *city); });
    build.Add("cars", [city](Scene& scene) { PlaceCars(scene, *city); });
    build.Add("bikes", [city](Scene& scene) { PlaceBikes(scene, *city->layout); });
    AddWalkwaySlices(build, city);
    build.Add("player", [city](Scene& scene) {
        NavMesh& nav = scene.Service<NavMesh>();
        // Destinations off the walkways (a wander ray that lands on the road or a lawn) go to
        // the nearest walkable point within a few metres.
        nav.crowdSettings.queryExtents = {5.0f, 4.0f, 5.0f};
        nav.ApplyCrowdSettings();
        SceneObject* player = PlacePlayer(scene, city->layout->playerStart, city->layout->playerStartYaw);
        nav.SetFocus(player);
    });
    build.Add("pedestrians",
              [city](Scene& scene) { PlacePedestrians(scene, *city, PedestrianSpots(*city)); });
}

} // namespace

void PlanWorld(SceneBuild& build) { PlanWorldOn(build, WorldCitySeed); }

void PlanWorld(SceneBuild& build, uint64_t citySeed) {
    PlanWorldOn(build, [citySeed](Scene&) { return citySeed; });
}

void RegisterWorld(Runtime& runtime) {
    RegisterPlayer(runtime);
    RegisterBikeTemplates(runtime);
    RegisterPedestrians(runtime);
    runtime.scenes().Register({"World", 2, [](SceneBuild& build) { PlanWorld(build); }});
}

} // namespace nagar
