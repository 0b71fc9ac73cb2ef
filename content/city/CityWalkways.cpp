#include "CityWalkways.h"

#include "CityLayout.h"

#include "engine/base/MathUtil.h"
#include "engine/nav/NavMesh.h"

#include <algorithm>
#include <cmath>

namespace nagar {

namespace {

constexpr float kSlab = 0.1f; // walkable boxes are this thick, their tops on the walking surface
// Obstacles only need to stand a head taller than a walker to cut their footprint out; a tower's
// full height would cost its walls' every metre in the rasterizer and change nothing.
constexpr float kObstacleHeight = 2.5f;

void Walk(NavMesh& nav, const GroundRect& r, float top) {
    if (r.width() <= 0 || r.depth() <= 0) return;
    nav.AddBox(r.Centre(top - kSlab * 0.5f), {r.width(), kSlab, r.depth()}, Quat::Identity(), true);
}

void Block(NavMesh& nav, const BlockPlan& b, float top) {
    if (b.district == District::Park) {
        // The pavement round the park and its paths; the lawns are left to the trees.
        Walk(nav, {b.pad.minX, b.pad.minZ, b.pad.maxX, b.inner.minZ}, top);
        Walk(nav, {b.pad.minX, b.inner.maxZ, b.pad.maxX, b.pad.maxZ}, top);
        Walk(nav, {b.pad.minX, b.inner.minZ, b.inner.minX, b.inner.maxZ}, top);
        Walk(nav, {b.inner.maxX, b.inner.minZ, b.pad.maxX, b.inner.maxZ}, top);
        for (const GroundRect& p : b.paths) Walk(nav, p, top);
    } else {
        // Pavements and the paved ground between the buildings.
        Walk(nav, b.pad, top);
    }
    auto obstacle = [&](const Vec3& centre, Vec3 size, float yaw = 0) {
        size.y = std::min(size.y, kObstacleHeight);
        nav.AddBox(centre + Vec3{0, top + size.y * 0.5f, 0}, size, Quat::Euler(0, yaw, 0), false);
    };
    for (const BuildingPlan& house : b.buildings)
        obstacle(house.footprint.Centre(), {house.footprint.width(), house.height, house.footprint.depth()});
    for (const TreePlan& t : b.trees) obstacle(t.base, {0.4f, 3.0f, 0.4f});
    for (const LampPlan& l : b.lamps) obstacle(l.base, {0.2f, 3.0f, 0.2f});
    for (const BenchPlan& bench : b.benches) obstacle(bench.centre, {1.8f, 0.9f, 0.5f}, bench.yaw);
    for (const StallPlan& st : b.stalls) obstacle(st.centre, {2.6f, 1.0f, 1.1f}, st.yaw);
    if (b.hasPond) obstacle(b.pond.Centre(), {b.pond.width() + 1.0f, 1.0f, b.pond.depth() + 1.0f});
}

// A zebra crossing across road `r`, `from` to `to` metres from its start.
void Crossing(NavMesh& nav, const RoadPlan& r, float from, float to) {
    const Vec3 span = r.end - r.start;
    const float length = span.Magnitude();
    if (length <= 0) return;
    const Vec3 dir = span / length;
    const Vec3 centre = r.start + dir * ((from + to) * 0.5f) + Vec3{0, -kSlab * 0.5f, 0};
    const float yaw = std::atan2(dir.x, dir.z) * kRad2Deg;
    // Across the road and a little onto each kerb, so it meets the pavements.
    nav.AddBox(centre, {r.width + 0.6f, kSlab, to - from}, Quat::Euler(0, yaw, 0), true);
}

} // namespace

void AddCityWalkways(NavMesh& nav, const CityLayout& city) {
    const float top = city.params.kerbHeight;
    for (const BlockPlan& b : city.blocks) Block(nav, b, top);
    for (const RoadPlan& r : city.roads) {
        const float length = (r.end - r.start).Magnitude();
        Crossing(nav, r, 1.0f, 4.0f);
        Crossing(nav, r, length - 4.0f, length - 1.0f);
    }
    // The promenades along the water and the pavements outside the outer avenues.
    const GroundRect& s = city.streets;
    const float pave = city.params.pavementWidth;
    Walk(nav, {city.quayX, city.quayZ, s.minX, s.maxZ + pave}, top);
    Walk(nav, {s.minX, city.quayZ, s.maxX + pave, s.minZ}, top);
    Walk(nav, {s.minX, s.maxZ, s.maxX + pave, s.maxZ + pave}, top);
    Walk(nav, {s.maxX, s.minZ, s.maxX + pave, s.maxZ}, top);
}

} // namespace nagar
