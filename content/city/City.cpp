// Turns the city plan into scene objects. The first slice lays the ground, promenades and
// water; each later slice builds one row of chunks: for every block its raised pad, buildings,
// trees, lamps and benches, and the roads that belong to it, merged per material into one mesh
// per chunk, with a box collider for everything solid.
#include "City.h"

#include "MeshMerge.h"

#include "engine/base/MathUtil.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderWorld.h"
#include "engine/scene/Runtime.h"
#include "game/core/Layers.h"
#include "game/core/Tags.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace nagar {
namespace {

// Blocks along one side of a chunk. AddSlices and BuildChunkRow both round the chunk count up from
// it, so 7 blocks give (7 + 2) / 3 = 3 chunks, the last one holding a single block.
constexpr int kChunkBlocks = 3;
// Heights of the flat layers above the ground, far enough apart not to flicker at a distance.
constexpr float kMarkingY = 0.02f;
// Measured from the pad top, not from the road. On a block the plaza lies at offset 0, the lawn at
// 0.02 and the path at 0.04, so where they overlap the path covers the lawn and the lawn covers
// the plaza.
constexpr float kLawnOffset = 0.02f;
constexpr float kPathOffset = 0.04f;
constexpr float kKerbStrip = 0.25f;

// Shared unit meshes, sized by the transform given to AddMesh. The cylinders have radius 0.5, so
// their x and z scale is a diameter; the crown sphere has radius 1, so its scale is a radius.
struct Shapes {
    std::shared_ptr<Mesh> trunk = Mesh::Cylinder(0.5f, 1.0f, 6);
    std::shared_ptr<Mesh> crown = Mesh::Sphere(1.0f, 7, 5);
    std::shared_ptr<Mesh> pole = Mesh::Cylinder(0.5f, 1.0f, 6);
    std::shared_ptr<Mesh> box = Mesh::Box();
};

// State handed from slice to slice. The first slice fills layout, root and the palette inside
// info; the chunk rows read them. Until then layout and root are null.
struct CityBuild {
    std::shared_ptr<CityInfo> info;
    std::shared_ptr<CityLayout> layout;
    CityParams params;
    uint64_t seed = 0;
    std::function<uint64_t(Scene&)> seedOf; // when set, asked for the seed by the first slice
    Shapes shapes;
    SceneObject* root = nullptr;
};

// Takes the centre in world space and turns it into an offset from the object. This subtracts the
// position alone, so the object must already be placed and must have no rotation or scale. One
// object may carry many boxes.
void AddStaticBox(SceneObject& object, const Vec3& centre, const Vec3& size, CityInfo& info) {
    auto& c = object.AddComponent<BoxCollider>();
    c.SetSize(size);
    c.SetCenter(centre - object.transform().position());
    ++info.colliders;
}

// Callers pass world positions even when the parent is itself offset, as a building under its
// block is, so the object is attached first and placed afterwards. A null parent makes a top-level
// object.
SceneObject& Child(SceneObject* parent, Scene& scene, std::string name, const Vec3& position, int layer = 0) {
    SceneObject& o = parent ? parent->AddChild(std::move(name)) : scene.CreateObject(std::move(name));
    o.SetLayer(layer);
    o.transform().SetPosition(position);
    return o;
}

// Counts go up only when a mesh was really made. Vertices must be in the object's own space:
// chunks and the promenade sit at the origin and use world coordinates, while WaterBody subtracts
// its centre first.
void AddRenderer(SceneObject& object, const MeshMerge& merge, CityInfo& info) {
    std::vector<std::shared_ptr<Material>> materials;
    auto mesh = merge.Build(object.name(), materials);
    if (!mesh) return;
    // The merged vertices are in world space; the object sits at the origin.
    auto& r = object.AddComponent<MeshRenderer>();
    r.mesh = mesh;
    r.SetSharedMaterials(std::move(materials));
    ++info.renderers;
    info.subMeshes += mesh->subMeshCount();
    info.triangles += int(mesh->triangleCount());
}

// A flat rectangle facing up.
void Flat(MeshMerge& m, int slot, const GroundRect& r, float y, float tile) {
    // Empty or inverted rectangles are dropped here, so Ring and other callers can pass strips of
    // zero width without testing them.
    if (r.width() <= 0 || r.depth() <= 0) return;
    // Texture coordinates come from the position rather than the rectangle's corner, so the
    // pattern runs on unbroken across neighbouring pieces. `tile` is the length of one repeat: x =
    // 24 with tile 16 gives u = 1.5.
    auto uv = [tile](float x, float z) { return Vec2{x / tile, z / tile}; };
    m.AddQuad(slot, {r.minX, y, r.minZ}, {r.maxX, y, r.minZ}, {r.maxX, y, r.maxZ}, {r.minX, y, r.maxZ},
              Vec3::Up(), uv(r.minX, r.minZ), uv(r.maxX, r.minZ), uv(r.maxX, r.maxZ), uv(r.minX, r.maxZ));
}

// The band between two nested rectangles.
void Ring(MeshMerge& m, int slot, const GroundRect& outer, const GroundRect& inner, float y, float tile) {
    // The first two strips take the full width with the corners; the other two fill just the inner
    // depth, so nothing overlaps. For 0..10 around 2..8 the areas are 20 + 20 + 12 + 12 = 64,
    // which is 100 - 36.
    Flat(m, slot, {outer.minX, outer.minZ, outer.maxX, inner.minZ}, y, tile);
    Flat(m, slot, {outer.minX, inner.maxZ, outer.maxX, outer.maxZ}, y, tile);
    Flat(m, slot, {outer.minX, inner.minZ, inner.minX, inner.maxZ}, y, tile);
    Flat(m, slot, {inner.maxX, inner.minZ, outer.maxX, inner.maxZ}, y, tile);
}

// `r` without `hole`, as up to four rectangles.
std::vector<GroundRect> Without(const GroundRect& r, const GroundRect& hole) {
    if (!r.Overlaps(hole)) return {r};
    // The hole is clipped to `r` first, so a hole that sticks out cannot produce pieces outside
    // `r`.
    const GroundRect h{std::max(r.minX, hole.minX), std::max(r.minZ, hole.minZ), std::min(r.maxX, hole.maxX),
                       std::min(r.maxZ, hole.maxZ)};
    // Pieces before and after the hole in z span the full width, the side pieces just the hole's
    // depth, so they never overlap. With r 0..10 both ways and a hole x 6..14, z 2..4, the result
    // is z 0..2, z 4..10 and x 0..6 beside the hole. A hole covering `r` gives an empty list.
    std::vector<GroundRect> out;
    if (h.minZ > r.minZ) out.push_back({r.minX, r.minZ, r.maxX, h.minZ});
    if (h.maxZ < r.maxZ) out.push_back({r.minX, h.maxZ, r.maxX, r.maxZ});
    if (h.minX > r.minX) out.push_back({r.minX, h.minZ, h.minX, h.maxZ});
    if (h.maxX < r.maxX) out.push_back({h.maxX, h.minZ, r.maxX, h.maxZ});
    return out;
}

// A raised slab with kerb-stone sides: the block pads and promenades.
void Pad(MeshMerge& m, const CityPalette& p, const GroundRect& pad, float top, float bottom,
         bool pavementRing, const GroundRect& inner) {
    // Just the sides are boxed; the top is laid below as a kerb strip plus pavement. With
    // `pavementRing` set nothing is laid inside `inner`, which leaves that area to the block's
    // plazas, lawns, paths and pond. Without it `inner` is not read.
    m.AddBox(m.Slot(p.kerb), {pad.minX, bottom, pad.minZ}, {pad.maxX, top, pad.maxZ}, kFaceSides, {1, 1});
    const GroundRect strip = pad.Shrunk(kKerbStrip);
    Ring(m, m.Slot(p.kerb), pad, strip, top, 1);
    if (pavementRing)
        Ring(m, m.Slot(p.pavement), strip, inner, top, 4);
    else
        Flat(m, m.Slot(p.pavement), strip, top, 4);
}

// A rectangle on a road given in the road's own frame: `a` along it from `origin`, `s` across
// it (positive to the right of `dir`).
void RoadMark(MeshMerge& m, int slot, const Vec3& origin, const Vec3& dir, float a0, float a1, float s0,
              float s1) {
    // `dir` must be a unit vector, or the distances along and across come out scaled. For a road
    // along +Z right is +X; for one along +X it is -Z.
    const Vec3 right = Vec3::Cross(Vec3::Up(), dir);
    auto at = [&](float a, float s) { return origin + dir * a + right * s + Vec3{0, kMarkingY, 0}; };
    m.AddQuad(slot, at(a0, s0), at(a1, s0), at(a1, s1), at(a0, s1), Vec3::Up());
}

void Dashes(MeshMerge& m, int slot, const Vec3& origin, const Vec3& dir, float from, float to, float dash,
            float gap, float s, float width) {
    // Lays whole dashes and stops before one would pass `to`. From 6 to 94 with dash 3 and gap 6,
    // the starts are 6, 15 and so on up to 87: ten dashes, the last ending at 90.
    for (float a = from; a + dash <= to; a += dash + gap)
        RoadMark(m, slot, origin, dir, a, a + dash, s - width * 0.5f, s + width * 0.5f);
}

// The asphalt comes from the road's area, but the markings are measured from start to end along
// its centre line, with negative `s` on the left of that direction.
void Road(MeshMerge& m, const CityPalette& p, const RoadPlan& r) {
    Flat(m, m.Slot(p.asphalt), r.area, 0, 16);
    const Vec3 span = r.end - r.start;
    const float length = span.Magnitude();
    const Vec3 dir = span / length;
    const float half = r.width * 0.5f;
    const int white = m.Slot(p.markingWhite), yellow = m.Slot(p.markingYellow);
    // Zebra crossings at both ends, kerb to kerb; stop lines before them on the incoming lanes.
    for (int end = 0; end < 2; ++end) {
        // Both crossings are 3 m long and leave 1 m to the road's end: 1..4 at the start, and
        // length - 4 to length - 1 at the far end.
        const float a0 = end == 0 ? 1.0f : length - 4.0f, a1 = a0 + 3.0f;
        // Stripes are 0.5 wide, one per 1.1. On a road 12 wide they start at -5.4 and the last
        // begins at 4.5, ten in all, since another at 5.6 would run past the margin of 0.4 at the
        // far kerb.
        for (float s = -half + 0.6f; s + 0.5f <= half - 0.4f; s += 1.1f)
            RoadMark(m, white, r.start, dir, a0, a1, s, s + 0.5f);
        // Traffic keeps to the right, as in LaneCentre. Cars reaching the start drive against
        // `dir`, so their half is negative `s`; at the far end it is positive. The line lies 0.6 m
        // short of the crossing, which ends at 4.0.
        if (end == 0)
            RoadMark(m, white, r.start, dir, 4.6f, 5.0f, -half + 0.3f, 0.0f);
        else
            RoadMark(m, white, r.start, dir, length - 5.0f, length - 4.6f, 0.0f, half - 0.3f);
    }
    // Lengthwise lines begin 1 m past the stop lines, so they stay clear of the stop lines and the
    // crossings.
    const float from = 6.0f, to = length - 6.0f;
    if (r.avenue) {
        RoadMark(m, yellow, r.start, dir, from, to, -0.22f, -0.1f);
        RoadMark(m, yellow, r.start, dir, from, to, 0.1f, 0.22f);
        // Dividers lie between lanes of the same direction, mirrored about the centre. Two lanes
        // each way give one dashed line per side at `laneWidth`; a single lane gives none.
        for (int lane = 1; lane < r.lanesEachWay; ++lane) {
            Dashes(m, white, r.start, dir, from, to, 3, 6, r.laneWidth * float(lane), 0.12f);
            Dashes(m, white, r.start, dir, from, to, 3, 6, -r.laneWidth * float(lane), 0.12f);
        }
    } else {
        Dashes(m, yellow, r.start, dir, from, to, 3, 3, 0, 0.15f);
    }
}

void Tree(MeshMerge& m, const CityPalette& p, const Shapes& s, const TreePlan& t, float ground) {
    // The trunk ends inside the crown. With height 6 and crown radius 2 it reaches 2.7, while the
    // crown is centred at 4 and stretched to 2.2 vertically, so it starts at 1.8 and hides the
    // trunk's top.
    const float trunkHeight = t.height * 0.45f, trunkRadius = 0.12f + t.crownRadius * 0.04f;
    m.AddMesh(m.Slot(p.trunk), *s.trunk,
              Mat4::TRS(t.base + Vec3{0, ground + trunkHeight * 0.5f, 0}, Quat::Identity(),
                        {trunkRadius * 2, trunkHeight, trunkRadius * 2}));
    const float crownY = ground + t.height - t.crownRadius;
    // The crown's turn is derived from the tree's x position, so trees look different from each
    // other without drawing a random number, and the same plan gives the same result.
    m.AddMesh(m.Slot(t.dark ? p.crownDark : p.crownLight), *s.crown,
              Mat4::TRS(t.base + Vec3{0, crownY, 0}, Quat::Euler(0, t.base.x * 37.0f, 0),
                        {t.crownRadius, t.crownRadius * 1.1f, t.crownRadius}),
              true);
}

void Lamp(MeshMerge& m, const CityPalette& p, const Shapes& s, const LampPlan& l, float ground) {
    // BuildBlock gives the post a collider of 6.5, so a change of height here has to be made there
    // too.
    const float height = 6.5f, reach = 1.4f;
    const int pole = m.Slot(p.lampPole);
    m.AddMesh(
        pole, *s.pole,
        Mat4::TRS(l.base + Vec3{0, ground + height * 0.5f, 0}, Quat::Identity(), {0.18f, height, 0.18f}));
    const Vec3 top = l.base + Vec3{0, ground + height, 0};
    const Vec3 side = Vec3::Cross(Vec3::Up(), l.armDirection);
    // Builds a box from sizes along, above and across the arm. AddBox gets axis-aligned corners,
    // so the sizes hold for arms along X or Z. An arm toward -X or -Z swaps the corners, which is
    // why Min and Max put them in order again.
    auto box = [&](int slot, const Vec3& centre, float along, float up, float across) {
        const Vec3 a = l.armDirection * (along * 0.5f), u{0, up * 0.5f, 0}, c = side * (across * 0.5f);
        const Vec3 lo = centre - a - u - c, hi = centre + a + u + c;
        m.AddBox(slot, Vec3::Min(lo, hi), Vec3::Max(lo, hi), kFaceAll, {1, 1});
    };
    box(pole, top + l.armDirection * (reach * 0.5f), reach, 0.1f, 0.1f);
    box(m.Slot(p.lampHead), top + l.armDirection * reach + Vec3{0, -0.1f, 0}, 0.6f, 0.14f, 0.32f);
}

void Bench(MeshMerge& m, const CityPalette& p, const Shapes& s, const BenchPlan& b, float ground) {
    const Quat q = Quat::Euler(0, b.yaw, 0);
    const int wood = m.Slot(p.bench), iron = m.Slot(p.lampPole);
    // The same rotation turns the part and its offset, so the bench stays rigid at any yaw. The
    // backrest lies at local -Z, so someone sitting on it looks along local +Z.
    auto part = [&](int slot, const Vec3& local, const Vec3& size) {
        m.AddMesh(slot, *s.box, Mat4::TRS(b.centre + Vec3{0, ground, 0} + q * local, q, size));
    };
    part(wood, {0, 0.45f, 0}, {1.8f, 0.08f, 0.5f});
    part(wood, {0, 0.75f, -0.24f}, {1.8f, 0.4f, 0.06f});
    part(iron, {-0.75f, 0.22f, 0}, {0.08f, 0.44f, 0.45f});
    part(iron, {0.75f, 0.22f, 0}, {0.08f, 0.44f, 0.45f});
}

void Stall(MeshMerge& m, const CityPalette& p, const Shapes& s, const StallPlan& st, float ground) {
    const Quat q = Quat::Euler(0, st.yaw, 0);
    auto part = [&](const std::shared_ptr<Material>& mat, const Vec3& local, const Vec3& size) {
        m.AddMesh(m.Slot(mat), *s.box, Mat4::TRS(st.centre + Vec3{0, ground, 0} + q * local, q, size));
    };
    // The counter. Its 2.6 x 1.0 x 1.1 size is repeated in BuildBlock for the collider, which does
    // not cover the canopy or the posts.
    part(p.bench, {0, 0.5f, 0}, {2.6f, 1.0f, 1.1f});
    // The remainder wraps the plan's number into the palette's list, so the plan need not know how
    // many awnings there are: with four of them, number 6 uses entry 2. The list must not be
    // empty.
    part(p.awnings[size_t(st.canopy) % p.awnings.size()], {0, 2.45f, 0.1f}, {3.0f, 0.12f, 2.0f});
    for (float x : {-1.35f, 1.35f})
        for (float z : {-0.5f, 0.8f}) part(p.lampPole, {x, 1.2f, z}, {0.07f, 2.4f, 0.07f});
}

void Building(MeshMerge& m, const CityPalette& p, const BuildingPlan& b, float ground) {
    const GroundRect& f = b.footprint;
    const Vec2 tile{kWindowTileWidth, kWindowTileHeight};
    const auto& wall = b.style == BuildingStyle::Tower ? p.glass[size_t(b.colour) % p.glass.size()]
                                                       : p.facades[size_t(b.colour) % p.facades.size()];
    const int walls = m.Slot(wall);
    // The building's height includes the setback. At height 40 with a setback of 10 and ground
    // 0.15, the lower part ends at 30.15 and the upper part at 40.15. Without a setback this is
    // simply the roof level.
    const float lowTop = ground + b.height - b.setbackHeight;
    float wallBase = ground;
    if (b.style == BuildingStyle::Shop) {
        // Shop windows along the ground storey; the painted storeys start above them.
        wallBase = ground + kStoreyHeight;
        m.AddBox(m.Slot(p.shopfront), {f.minX, ground, f.minZ}, {f.maxX, wallBase, f.maxZ}, kFaceSides,
                 {kShopfrontWidth, kStoreyHeight});
    }
    m.AddBox(walls, {f.minX, wallBase, f.minZ}, {f.maxX, lowTop, f.maxZ}, kFaceSides, tile);
    if (b.setbackHeight > 0) {
        // The upper part is inset by 15 percent of the shorter side, so it keeps its proportions
        // on narrow plots: a 20 x 30 footprint is inset by 3 to 14 x 24.
        const GroundRect top = f.Shrunk(std::min(f.width(), f.depth()) * 0.15f);
        m.AddBox(m.Slot(p.roofFlat), {f.minX, lowTop, f.minZ}, {f.maxX, lowTop, f.maxZ}, kFaceTop, tile);
        m.AddBox(walls, {top.minX, lowTop, top.minZ}, {top.maxX, ground + b.height, top.maxZ}, kFaceSides,
                 tile);
        m.AddBox(m.Slot(p.roofFlat), {top.minX, lowTop, top.minZ}, {top.maxX, ground + b.height, top.maxZ},
                 kFaceTop, {8, 8});
    } else if (b.pitchedRoof) {
        // A gable roof with its ridge along the longer side and a small overhang.
        const float o = 0.35f, h0 = ground + b.height;
        // Running the ridge along the longer side keeps the span, and with it the roof, low: a 10
        // x 16 house spans 10 and rises 3.2. A square footprint takes the X direction.
        const bool ridgeX = f.width() >= f.depth();
        const float span = ridgeX ? f.depth() : f.width();
        const float rise = span * 0.32f;
        const int tiles = m.Slot(p.roofTiles);
        if (ridgeX) {
            const float zc = (f.minZ + f.maxZ) * 0.5f, x0 = f.minX - o, x1 = f.maxX + o;
            const Vec3 r0{x0, h0 + rise, zc}, r1{x1, h0 + rise, zc};
            // Going up the slope means `rise` for half the span, so swapping the two and flipping
            // one sign gives the perpendicular. Both normals tilt outward from the ridge.
            const Vec3 nS = Vec3{0, span * 0.5f, -rise}.Normalized(),
                       nN = Vec3{0, span * 0.5f, rise}.Normalized();
            // The eaves drop by 0.21 as they reach out 0.35. The slope is 0.32 / 0.5 = 0.64, which
            // would drop 0.224, so the roof plane passes close to the top of the wall instead of
            // cutting through it.
            m.AddQuad(tiles, {x0, h0 - o * 0.6f, f.minZ - o}, {x1, h0 - o * 0.6f, f.minZ - o}, r1, r0, nS);
            m.AddQuad(tiles, {x1, h0 - o * 0.6f, f.maxZ + o}, {x0, h0 - o * 0.6f, f.maxZ + o}, r0, r1, nN);
            // The gable ends close the wall under the roof. They use the wall's material and stand
            // on the footprint itself, while the tiles reach past them by the overhang.
            m.AddTriangle(walls, {f.minX, h0, f.minZ}, {f.minX, h0, f.maxZ}, {f.minX, h0 + rise, zc},
                          Vec3::Left());
            m.AddTriangle(walls, {f.maxX, h0, f.maxZ}, {f.maxX, h0, f.minZ}, {f.maxX, h0 + rise, zc},
                          Vec3::Right());
        } else {
            // The same roof turned a quarter: the ridge runs along Z, the slopes face -X and +X,
            // and the gables stand at the two Z ends.
            const float xc = (f.minX + f.maxX) * 0.5f, z0 = f.minZ - o, z1 = f.maxZ + o;
            const Vec3 r0{xc, h0 + rise, z0}, r1{xc, h0 + rise, z1};
            const Vec3 nW = Vec3{-rise, span * 0.5f, 0}.Normalized(),
                       nE = Vec3{rise, span * 0.5f, 0}.Normalized();
            m.AddQuad(tiles, {f.minX - o, h0 - o * 0.6f, z1}, {f.minX - o, h0 - o * 0.6f, z0}, r0, r1, nW);
            m.AddQuad(tiles, {f.maxX + o, h0 - o * 0.6f, z0}, {f.maxX + o, h0 - o * 0.6f, z1}, r1, r0, nE);
            m.AddTriangle(walls, {f.maxX, h0, f.minZ}, {f.minX, h0, f.minZ}, {xc, h0 + rise, f.minZ},
                          Vec3::Back());
            m.AddTriangle(walls, {f.minX, h0, f.maxZ}, {f.maxX, h0, f.maxZ}, {xc, h0 + rise, f.maxZ},
                          Vec3::Forward());
        }
    } else {
        m.AddBox(m.Slot(p.roofFlat), {f.minX, lowTop, f.minZ}, {f.maxX, lowTop, f.maxZ}, kFaceTop, {8, 8});
        // A parapet lip so flat roofs read as roofs from the street.
        m.AddBox(m.Slot(p.kerb), {f.minX - 0.15f, lowTop - 0.1f, f.minZ - 0.15f},
                 {f.maxX + 0.15f, lowTop + 0.25f, f.maxZ + 0.15f}, kFaceSides, {1, 1});
    }
    // A negative street side means the shop gets no awning. Side 0 faces -Z, 2 faces +Z, 3 faces
    // -X, and other values fall to +X. The awning reaches 1.8 out from the wall and stops 0.6
    // short of the corners.
    if (b.style == BuildingStyle::Shop && b.streetSide >= 0) {
        // The shop's awning over the pavement, above head height.
        const float y0 = ground + 3.0f, y1 = y0 + 0.3f, out = 1.8f, in = 0.6f;
        Vec3 lo, hi;
        switch (b.streetSide) {
        case 0:
            lo = {f.minX + in, y0, f.minZ - out};
            hi = {f.maxX - in, y1, f.minZ};
            break;
        case 2:
            lo = {f.minX + in, y0, f.maxZ};
            hi = {f.maxX - in, y1, f.maxZ + out};
            break;
        case 3:
            lo = {f.minX - out, y0, f.minZ + in};
            hi = {f.minX, y1, f.maxZ - in};
            break;
        default:
            lo = {f.maxX, y0, f.minZ + in};
            hi = {f.maxX + out, y1, f.maxZ - in};
            break;
        }
        m.AddBox(m.Slot(p.awnings[size_t(b.awning) % p.awnings.size()]), lo, hi, kFaceAll, {1, 1});
    }
}

void Pond(MeshMerge& m, const CityPalette& p, SceneObject& block, const BlockPlan& b, float ground,
          CityInfo& info) {
    const GroundRect& q = b.pond;
    // The floor and water heights are absolute, while the rim's top follows the pad. A changed
    // kerb height moves the rim and stretches the inner walls but leaves the water where it is.
    const float floorY = -0.8f, waterY = -0.15f, rim = 0.5f, rimTop = ground + 0.3f;
    const int stone = m.Slot(p.quay);
    // Rim stones round the pond; walls down to its floor.
    const GroundRect outer = q.Shrunk(-rim);
    // The rim grows outward from the pond, so its stones rest on the pad. That is why their bottom
    // faces are left out, and why the lawns in BuildBlock are cut back by the same 0.5.
    for (const GroundRect& r : Without(outer, q)) {
        m.AddBox(stone, {r.minX, ground, r.minZ}, {r.maxX, rimTop, r.maxZ}, kFaceAll & ~kFaceBottom, {1, 1});
        AddStaticBox(block,
                     Vec3{(r.minX + r.maxX) * 0.5f, (ground + rimTop) * 0.5f, (r.minZ + r.maxZ) * 0.5f},
                     {r.width(), rimTop - ground, r.depth()}, info);
    }
    // Inner walls face the water.
    m.AddQuad(stone, {q.minX, floorY, q.minZ}, {q.maxX, floorY, q.minZ}, {q.maxX, ground, q.minZ},
              {q.minX, ground, q.minZ}, Vec3::Forward());
    m.AddQuad(stone, {q.maxX, floorY, q.maxZ}, {q.minX, floorY, q.maxZ}, {q.minX, ground, q.maxZ},
              {q.maxX, ground, q.maxZ}, Vec3::Back());
    m.AddQuad(stone, {q.minX, floorY, q.maxZ}, {q.minX, floorY, q.minZ}, {q.minX, ground, q.minZ},
              {q.minX, ground, q.maxZ}, Vec3::Right());
    m.AddQuad(stone, {q.maxX, floorY, q.minZ}, {q.maxX, floorY, q.maxZ}, {q.maxX, ground, q.maxZ},
              {q.maxX, ground, q.minZ}, Vec3::Left());
    Flat(m, m.Slot(p.courtyard), q, floorY, 4);
    Flat(m, m.Slot(p.water), q, waterY, 8);
    AddStaticBox(block, q.Centre(floorY - 0.5f), {q.width(), 1.0f, q.depth()}, info);
    SceneObject& water = Child(&block, block.scene(), "Pond", q.Centre(floorY), layers::Water);
    water.SetTag(std::string(tags::Water));
    auto& trigger = water.AddComponent<BoxCollider>();
    trigger.SetTrigger(true);
    // The object sits at the pond's floor, so the trigger is lifted by half its height: 0.65 high
    // and centred at 0.325, it ends exactly at the water's surface.
    trigger.SetSize({q.width(), waterY - floorY, q.depth()});
    trigger.SetCenter({0, (waterY - floorY) * 0.5f, 0});
    ++info.colliders;
}

// The visible geometry goes into the chunk's merge `m`; the block object and its children carry
// just colliders, tags and names. Moving a block object later would therefore shift what is solid
// but not what is drawn.
void BuildBlock(CityBuild& cb, Scene& scene, MeshMerge& m, const BlockPlan& b) {
    CityInfo& info = *cb.info;
    const CityPalette& p = info.palette;
    const float ground = cb.params.kerbHeight;
    SceneObject& block =
        Child(cb.root, scene, "Block " + std::to_string(b.ix) + "-" + std::to_string(b.iz), b.pad.Centre());

    Pad(m, p, b.pad, ground, 0, true, b.inner);
    // The raised pad is the walkable ground; around a pond it is four boxes round the hole.
    const std::vector<GroundRect> solid = b.hasPond ? Without(b.pad, b.pond) : std::vector<GroundRect>{b.pad};
    for (const GroundRect& r : solid)
        AddStaticBox(block, r.Centre(ground * 0.5f), {r.width(), ground, r.depth()}, info);
    if (b.hasPond) Pond(m, p, block, b, ground, info);

    const auto& plazaMaterial = b.district == District::Residential ? p.courtyard : p.plaza;
    for (const GroundRect& r : b.plazas) Flat(m, m.Slot(plazaMaterial), r, ground, 4);
    // The cut is the pond grown by 0.5, the width of its rim, so the grass ends at the outer edge
    // of the stones. Lawns away from the pond come back from Without in one piece.
    for (const GroundRect& lawn : b.lawns)
        for (const GroundRect& r :
             b.hasPond ? Without(lawn, b.pond.Shrunk(-0.5f)) : std::vector<GroundRect>{lawn})
            Flat(m, m.Slot(p.lawn), r, ground + kLawnOffset, 6);
    for (const GroundRect& r : b.paths) Flat(m, m.Slot(p.path), r, ground + kPathOffset, 4);

    int n = 0;
    for (const BuildingPlan& plan : b.buildings) {
        Building(m, p, plan, ground);
        const GroundRect& f = plan.footprint;
        SceneObject& o = Child(&block, scene, "Building " + std::to_string(++n), f.Centre(ground));
        // The collider is the plain footprint up to the wall height. A gable roof, a parapet or a
        // shop's awning is drawn but not solid.
        AddStaticBox(o, f.Centre(ground + plan.height * 0.5f), {f.width(), plan.height, f.depth()}, info);
    }
    SceneObject& props = Child(&block, scene, "Street Furniture", b.pad.Centre());
    for (const TreePlan& t : b.trees) {
        Tree(m, p, cb.shapes, t, ground);
        // A fixed box of 0.4 x 3 x 0.4 stands for the trunk whatever the tree's size; the crown
        // blocks nothing.
        AddStaticBox(props, t.base + Vec3{0, ground + 1.5f, 0}, {0.4f, 3.0f, 0.4f}, info);
    }
    for (const LampPlan& l : b.lamps) {
        Lamp(m, p, cb.shapes, l, ground);
        AddStaticBox(props, l.base + Vec3{0, ground + 3.25f, 0}, {0.2f, 6.5f, 0.2f}, info);
    }
    for (const BenchPlan& bench : b.benches) Bench(m, p, cb.shapes, bench, ground);
    for (const StallPlan& st : b.stalls) {
        Stall(m, p, cb.shapes, st, ground);
        // The props object is not rotated, so its boxes lie along the axes. A stall turned by 90
        // or 270 degrees gives a sine of size 1 and swaps width and depth; 0 or 180 gives about 0
        // and keeps them.
        const bool turned = std::fabs(std::sin(st.yaw * kDeg2Rad)) > 0.7f;
        AddStaticBox(props, st.centre + Vec3{0, ground + 0.5f, 0},
                     turned ? Vec3{1.1f, 1.0f, 2.6f} : Vec3{2.6f, 1.0f, 1.1f}, info);
    }
}

int ChunkOf(int index, int blocks) { return std::min(index, blocks - 1) / kChunkBlocks; }

void BuildChunkRow(CityBuild& cb, Scene& scene, int row) {
    const CityLayout& city = *cb.layout;
    const int n = city.params.blocks;
    const int chunks = (n + kChunkBlocks - 1) / kChunkBlocks;
    for (int col = 0; col < chunks; ++col) {
        // One merge per chunk. The loops below scan the whole plan and keep what falls in this
        // column and row; as ChunkOf gives a single answer per index, an item lands in exactly one
        // chunk.
        MeshMerge m;
        for (const BlockPlan& b : city.blocks)
            if (ChunkOf(b.ix, n) == col && ChunkOf(b.iz, n) == row) BuildBlock(cb, scene, m, b);
        for (const RoadPlan& r : city.roads) {
            const Vec3 c = (r.start + r.end) * 0.5f;
            // A road belongs to the chunk of the block on its east or north side (or the last).
            int ix = 0, iz = 0;
            // The last line at or before the road's midpoint wins, with 0.01 of slack so that
            // rounding cannot push a road lying on a line into the block before it. With lines at
            // 0, 100 and 200, a midpoint of 100 gives index 1.
            for (int i = 0; i < n; ++i) {
                if (c.x > city.lines[size_t(i)] - 0.01f) ix = i;
                if (c.z > city.lines[size_t(i)] - 0.01f) iz = i;
            }
            if (ChunkOf(ix, n) == col && ChunkOf(iz, n) == row) Road(m, cb.info->palette, r);
        }
        for (const JunctionPlan& j : city.junctions)
            if (ChunkOf(j.lineX, n) == col && ChunkOf(j.lineZ, n) == row)
                Flat(m, m.Slot(cb.info->palette.asphalt), j.area, 0, 16);
        SceneObject& chunk =
            Child(cb.root, scene, "Chunk " + std::to_string(col) + "-" + std::to_string(row), {});
        AddRenderer(chunk, m, *cb.info);
    }
}

SceneObject& WaterBody(CityBuild& cb, Scene& scene, const char* name, const GroundRect& r) {
    const CityLayout& city = *cb.layout;
    // The sea floor collider in BuildGround has its top at the same depth: centred 7 below the
    // water and 2 high, it ends 6 below. Change the two together.
    const float seaFloor = city.waterLevel - 6.0f;
    SceneObject& water = Child(cb.root, scene, name, r.Centre(city.waterLevel), layers::Water);
    water.SetTag(std::string(tags::Water));
    auto& trigger = water.AddComponent<BoxCollider>();
    trigger.SetTrigger(true);
    trigger.SetSize({r.width(), city.waterLevel - seaFloor, r.depth()});
    // The object sits at the surface, so the trigger is pushed down by half its depth of 6 and
    // fills the space from sea floor to surface.
    trigger.SetCenter({0, (seaFloor - city.waterLevel) * 0.5f, 0});
    ++cb.info->colliders;
    MeshMerge m;
    // This object is not at the origin, so the rectangle is moved to be centred on it, at height
    // 0, before merging.
    Flat(m, m.Slot(cb.info->palette.water),
         {r.minX - r.Centre().x, r.minZ - r.Centre().z, r.maxX - r.Centre().x, r.maxZ - r.Centre().z}, 0, 20);
    AddRenderer(water, m, *cb.info);
    return water;
}

// Has to run before the chunk rows: it settles the seed, makes the layout and the palette, and
// creates the root object that the blocks and chunks hang under.
void BuildGround(CityBuild& cb, Scene& scene) {
    if (cb.seedOf) cb.seed = cb.seedOf(scene);
    cb.layout = std::make_shared<CityLayout>(GenerateCityLayout(cb.seed, cb.params));
    const CityLayout& city = *cb.layout;
    CityInfo& info = *cb.info;
    info.seed = cb.seed;
    info.layout = cb.layout;
    info.palette = MakeCityPalette(cb.seed);
    Bounds park{}, downtown{};
    bool havePark = false, haveDowntown = false;
    for (const BlockPlan& b : city.blocks) {
        const Vec3 c = b.pad.Centre(cb.params.kerbHeight);
        auto add = [&](Bounds& bounds, bool& have) {
            // The bounds start at the first centre found. Growing them from the default value
            // would pull the origin into the result.
            if (!have) bounds = {c, {}};
            bounds.Encapsulate(c);
            have = true;
        };
        if (b.district == District::Park) add(park, havePark);
        if (b.district == District::Downtown) add(downtown, haveDowntown);
        if (b.district == District::MarketPlaza) info.marketPlaza = c;
        if (b.district == District::Plaza) info.fairgroundPlaza = c;
    }
    // These are the middles of the surrounding boxes, not averages: centres at x = 0, 100 and 400
    // give 200. A district without blocks leaves the default bounds' centre.
    info.parkCentre = park.center;
    info.downtownCentre = downtown.center;
    info.overviewPoint = city.playerStart + Vec3{-60, 150, -150};

    const CityPalette& p = info.palette;
    cb.root = &scene.CreateObject("City");
    SceneObject& ground = Child(cb.root, scene, "Ground", city.land.Centre(-1.0f));
    // Two metres thick and centred at -1, so its top is height 0, the level the roads and the
    // grass are drawn at.
    AddStaticBox(ground, city.land.Centre(-1.0f), {city.land.width(), 2.0f, city.land.depth()}, info);
    SceneObject& sea = Child(cb.root, scene, "Sea Floor", {});
    const GroundRect seaRect{city.quayX - 1600, city.quayZ - 1600, city.land.maxX, city.land.maxZ};
    AddStaticBox(sea, seaRect.Centre(city.waterLevel - 7.0f), {seaRect.width(), 2.0f, seaRect.depth()}, info);
    // The western water takes the whole corner where both coasts meet, and the southern one starts
    // at `quayX`, so the two surfaces touch without overlapping.
    WaterBody(cb, scene, "Water West", {city.quayX - 1600, city.quayZ - 1600, city.quayX, city.land.maxZ});
    WaterBody(cb, scene, "Water South", {city.quayX, city.quayZ - 1600, city.land.maxX, city.quayZ});

    // Promenades along the water (their kerb stones go down to below the water line), pavements
    // outside the outer avenues, and open grass beyond.
    MeshMerge m;
    SceneObject& shore = Child(cb.root, scene, "Promenade", {});
    const float top = cb.params.kerbHeight, pave = cb.params.pavementWidth;
    const GroundRect& s = city.streets;
    // The order matters: the first two border the water and get the deep kerb below, the last two
    // are the northern and eastern pavements. Their edges meet without overlapping, so no two
    // surfaces share a place.
    const GroundRect pads[] = {{city.quayX, city.quayZ, s.minX, s.maxZ + pave},
                               {s.minX, city.quayZ, s.maxX + pave, s.minZ},
                               {s.minX, s.maxZ, s.maxX + pave, s.maxZ + pave},
                               {s.maxX, s.minZ, s.maxX + pave, s.maxZ}};
    for (int i = 0; i < 4; ++i) {
        const GroundRect& r = pads[i];
        const float bottom = i < 2 ? city.waterLevel - 0.6f : 0.0f;
        Pad(m, p, r, top, bottom, false, r);
        AddStaticBox(shore, r.Centre((top + bottom) * 0.5f), {r.width(), top - bottom, r.depth()}, info);
    }
    Flat(m, m.Slot(p.grass), {s.maxX + pave, city.quayZ, city.land.maxX, city.land.maxZ}, 0, 12);
    Flat(m, m.Slot(p.grass), {city.quayX, s.maxZ + pave, s.maxX + pave, city.land.maxZ}, 0, 12);
    // Lamps and benches along the waterfront.
    const float quayLamp = 1.0f;
    // A lamp comes every 30 m with a bench halfway to the next. The lamp arms point inland, while
    // a yaw of 270 here, and 180 on the southern side, turns the benches to face the water.
    for (float z = s.minZ + 20; z < s.maxZ; z += 30) {
        Lamp(m, p, cb.shapes, {{city.quayX + quayLamp, 0, z}, Vec3::Right()}, top);
        Bench(m, p, cb.shapes, {{city.quayX + 3.0f, 0, z + 15}, 270}, top);
    }
    for (float x = s.minX + 20; x < s.maxX; x += 30) {
        Lamp(m, p, cb.shapes, {{x, 0, city.quayZ + quayLamp}, Vec3::Forward()}, top);
        Bench(m, p, cb.shapes, {{x + 15, 0, city.quayZ + 3.0f}, 180}, top);
    }
    AddRenderer(shore, m, info);
}

// The object count covers the whole scene, so it includes things that were in it besides the city.
void FinishCounts(CityInfo& info, Scene& scene) {
    info.objects = int(scene.objectCount());
    info.complete = true;
}

void AddSlices(SceneBuild& build, std::shared_ptr<CityBuild> cb) {
    // The slices hold the shared state by shared pointer, which keeps it alive until the last of
    // them is gone, long after the function that queued them has returned.
    build.Add("city ground and water", [cb](Scene& scene) { BuildGround(*cb, scene); });
    // Rows are counted before a layout exists, from the requested block count but at least 2.
    // BuildChunkRow counts its columns from the layout's own parameters, so both must agree or
    // rows of blocks would be left out.
    const int chunks = (std::max(2, cb->params.blocks) + kChunkBlocks - 1) / kChunkBlocks;
    for (int row = 0; row < chunks; ++row)
        build.Add("city blocks " + std::to_string(row + 1) + "/" + std::to_string(chunks),
                  [cb, row, chunks](Scene& scene) {
                      // Without a layout there is nothing to build, and `complete` stays false
                      // because the counts are not finished either.
                      if (!cb->layout) return;
                      BuildChunkRow(*cb, scene, row);
                      if (row == chunks - 1) FinishCounts(*cb->info, scene);
                  });
}

} // namespace

// For the backward direction the ends are swapped, so `right` is the driver's right and both
// directions use the same offset formula.
Vec3 LaneCentre(const RoadPlan& r, bool forward, int lane, float t) {
    const Vec3 a = forward ? r.start : r.end, b = forward ? r.end : r.start;
    const Vec3 span = b - a;
    const float length = span.Magnitude();
    // A road without length has no direction to divide out, so its starting point is returned.
    if (length <= 0) return a;
    const Vec3 right = Vec3::Cross(Vec3::Up(), span / length);
    // A lane number out of range is moved to the nearest real lane. With lanes 3.5 wide, lane 1
    // then lies 1.5 x 3.5 = 5.25 to the right of the centre line.
    lane = std::clamp(lane, 0, std::max(0, r.lanesEachWay - 1));
    return Vec3::Lerp(a, b, t) + right * (r.laneWidth * (float(lane) + 0.5f));
}

// The one overload that takes city parameters; the other two build with the defaults. `seedOf`
// stays empty here, so the first slice keeps the given seed. A null `info` is replaced by a
// private one, which the caller cannot read.
void AddCitySlices(SceneBuild& build, std::shared_ptr<CityInfo> info, uint64_t seed,
                   const CityParams& params) {
    auto cb = std::make_shared<CityBuild>();
    cb->info = info ? std::move(info) : std::make_shared<CityInfo>();
    cb->params = params;
    cb->seed = seed;
    AddSlices(build, cb);
}

void AddCitySlices(SceneBuild& build, std::shared_ptr<CityInfo> info) {
    auto cb = std::make_shared<CityBuild>();
    cb->info = info ? std::move(info) : std::make_shared<CityInfo>();
    cb->seedOf = DrawCitySeed;
    AddSlices(build, cb);
}

void AddCitySlices(SceneBuild& build, std::shared_ptr<CityInfo> info,
                   std::function<uint64_t(Scene&)> seedOf) {
    auto cb = std::make_shared<CityBuild>();
    cb->info = info ? std::move(info) : std::make_shared<CityInfo>();
    // An empty function falls back to the scene's random stream, since an empty `seedOf` in the
    // build state would mean the fixed seed 0.
    cb->seedOf = seedOf ? std::move(seedOf) : DrawCitySeed;
    AddSlices(build, cb);
}

uint64_t DrawCitySeed(Scene& scene) {
    // The high half is drawn in its own statement because the operands of | may be evaluated in
    // either order. Two draws in one expression could give different cities from the same stream.
    // The call moves the stream on by two numbers.
    const uint64_t high = scene.random().NextU32();
    return (high << 32) | scene.random().NextU32();
}

void SetupCityLook(Scene& scene) {
    RenderSettings& s = RenderWorld::Of(scene).settings;
    auto sky = std::make_shared<SkyMaterial>();
    sky->name = "Day Sky";
    sky->zenithColor = {0.26f, 0.5f, 0.86f, 1};
    sky->horizonColor = {0.8f, 0.87f, 0.93f, 1};
    sky->groundColor = {0.66f, 0.74f, 0.8f, 1}; // haze below the horizon, out past the sea
    sky->exponent = 0.55f;
    sky->sunColor = {1.0f, 0.95f, 0.82f, 1};
    s.skybox = sky;
    s.ambientMode = AmbientMode::Trilight;
    s.ambientSkyColor = {0.56f, 0.63f, 0.74f, 1};
    s.ambientEquatorColor = {0.5f, 0.48f, 0.44f, 1};
    s.ambientGroundColor = {0.3f, 0.27f, 0.22f, 1};
    s.ambientIntensity = 1.0f;
    s.fog = true;
    s.fogMode = FogMode::Linear;
    // Taking the horizon's colour lets distant buildings and water fade into the sky instead of
    // ending at a visible edge.
    s.fogColor = sky->horizonColor;
    s.fogStartDistance = 220;
    s.fogEndDistance = 1100;

    SceneObject& sun = scene.CreateObject("Sun");
    sun.transform().SetRotation(Quat::Euler(50, -35, 0));
    Light& light = sun.AddComponent<Light>(LightType::Directional);
    light.color = {1.0f, 0.95f, 0.84f, 1};
    light.intensity = 1.05f;
    light.shadows = LightShadows::Soft;
    light.shadowStrength = 0.75f;
    s.sun = Ref<Light>(&light);
}

// Works through the palette, which the ground slice fills, so call it after that slice has run.
void SetCityNight(const CityInfo& info, bool night) { SetCityNightLights(info.palette, night); }

void PlanCityScene(SceneBuild& build) {
    auto info = std::make_shared<CityInfo>();
    AddCitySlices(build, info);
    // Added after the city's slices because it reads the overview point and the layout, which
    // exist once the ground slice has run. The capture shares the same info those slices fill.
    build.Add("city look and camera", [info](Scene& scene) {
        SetupCityLook(scene);
        SceneObject& cam = scene.CreateObject("Overview Camera");
        cam.SetTag("MainCamera");
        cam.transform().SetPosition(info->overviewPoint);
        cam.transform().LookAt(info->layout->playerStart + Vec3{60, 0, 120});
        Camera& camera = cam.AddComponent<Camera>();
        // Lies beyond the fog's end at 1100, so geometry is fully fogged before the far plane cuts
        // it off.
        camera.farClipPlane = 1400;
        camera.fieldOfView = 55;
    });
}

void RegisterCity(Runtime& runtime) { runtime.scenes().Register({"City", -1, PlanCityScene}); }

} // namespace nagar
