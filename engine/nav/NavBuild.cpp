// Tiled navigation mesh building over Recast, and the Detour mesh and query behind NavMesh.

#include "engine/base/Log.h"
#include "internal/NavDetail.h"

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace nagar {
namespace nav {

// Detour objects come from its own allocator, so these deleters hand them back through the
// matching free calls instead of plain delete.
void MeshDeleter::operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
void QueryDeleter::operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
void CrowdDeleter::operator()(dtCrowd* c) const { dtFreeCrowd(c); }

namespace {

// Put on every walkable polygon. Detour's stock filter passes a polygon only if it shares a flag
// with the filter, so one left at 0 would never be found or crossed.
constexpr unsigned short kWalkFlag = 1;
// Detour's own limit per polygon; dtCreateNavMeshData refuses tiles built with more.
constexpr int kVertsPerPoly = 6;

// Recast's scratch objects, freed on every path out of a tile build.
struct TileScratch {
    // Each pointer is null until its step allocates it, and Recast's free functions accept null,
    // so a build can leave at any step.
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* cset = nullptr;
    rcPolyMesh* pmesh = nullptr;
    rcPolyMeshDetail* dmesh = nullptr;
    ~TileScratch() {
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
    }
};

// Whether `bytes` hold a whole tile: Detour checks the header's magic and version, then trusts
// its counts to lay out the sections after it.
bool TileBytesFit(const std::vector<unsigned char>& bytes) {
    // The size is tested before the header is copied out. The upper limit is there because addTile
    // takes the size as an int.
    if (bytes.size() < sizeof(dtMeshHeader) || bytes.size() > size_t(std::numeric_limits<int>::max()))
        return false;
    dtMeshHeader h;
    std::memcpy(&h, bytes.data(), sizeof h);
    if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return false;
    const int counts[] = {h.vertCount,       h.polyCount,      h.maxLinkCount, h.detailMeshCount,
                          h.detailVertCount, h.detailTriCount, h.bvNodeCount,  h.offMeshConCount};
    // A negative count would turn into a huge one in the unsigned sums below.
    for (int c : counts)
        if (c < 0) return false;
    // Detour pads each section to four bytes: 5 becomes 8, and 8 stays 8.
    auto align4 = [](uint64_t n) { return (n + 3) & ~uint64_t(3); };
    // Adds up the sections addTile will lay over the bytes, in 64 bits so that large counts do not
    // wrap. Ten vertices, for example, take 120 bytes. A missing section here would let a short
    // tile through.
    const uint64_t need =
        align4(sizeof(dtMeshHeader)) + align4(sizeof(float) * 3 * uint64_t(h.vertCount)) +
        align4(sizeof(dtPoly) * uint64_t(h.polyCount)) + align4(sizeof(dtLink) * uint64_t(h.maxLinkCount)) +
        align4(sizeof(dtPolyDetail) * uint64_t(h.detailMeshCount)) +
        align4(sizeof(float) * 3 * uint64_t(h.detailVertCount)) + align4(4 * uint64_t(h.detailTriCount)) +
        align4(sizeof(dtBVNode) * uint64_t(h.bvNodeCount)) +
        align4(sizeof(dtOffMeshConnection) * uint64_t(h.offMeshConCount));
    // Extra bytes at the end are accepted; only a shortage fails.
    return need <= bytes.size();
}

// The smallest number of bits whose power of two reaches `v`: 1 gives 0, 5 gives 3 and 8 gives 3.
int BitsFor(unsigned v) {
    int bits = 0;
    while ((1u << bits) < v) ++bits;
    return bits;
}

} // namespace
} // namespace nav

NavMesh::Impl::Impl() : filter(std::make_unique<dtQueryFilter>()) {}
NavMesh::Impl::~Impl() = default;

// The mesh goes last because the crowd and the query refer to it. `geometry` and the filter are
// kept: Plan resets first and then reads the geometry.
void NavMesh::Impl::Reset() {
    crowd.reset();
    query.reset();
    mesh.reset();
    tilesTotal = nextTile = tilesBuilt = polygons = 0;
    tileTris.clear();
    tileObstacles.clear();
    verts.clear();
    tris.clear();
    areas.clear();
}

// Prepares an empty mesh, the tile grid and the lists of what touches each tile; BuildNextTile
// then fills in one tile per call. On false the tile count is still 0, so BuildNextTile stops at
// once.
bool NavMesh::Impl::Plan(const NavMeshBuildSettings& s) {
    Reset();

    const nav::Geometry& g = geometry;
    verts.reserve(g.vertices.size() * 3);
    for (const Vec3& v : g.vertices) verts.insert(verts.end(), {v.x, v.y, v.z});
    // A unit normal's y is the cosine of the slope, so no angle is needed per triangle. A 45
    // degree limit gives about 0.707; a 60 degree face has y = 0.5 and is refused.
    const float cosSlope = std::cos(s.agentMaxSlope * float(M_PI) / 180.0f);
    bool anyWalkable = false;
    // Starts inside out so that the first walkable corner sets both ends.
    float wmin[3] = {1e30f, 1e30f, 1e30f}, wmax[3] = {-1e30f, -1e30f, -1e30f};
    for (size_t t = 0; t < g.triangles.size(); ++t) {
        const auto& tri = g.triangles[t];
        // Recast sees upward faces by the opposite winding to our meshes'.
        tris.insert(tris.end(), {int(tri[0]), int(tri[2]), int(tri[1])});
        // Takes the corners in the swapped order used for Recast, so an upward face has a positive
        // n.y here too.
        const Vec3 &a = g.vertices[tri[0]], &b = g.vertices[tri[2]], &c = g.vertices[tri[1]];
        Vec3 n = Vec3::Cross(b - a, c - a).Normalized();
        bool walk = g.walkable[t] && n.y >= cosSlope;
        // Unwalkable triangles stay in the list with a null area: nobody walks on them, but they
        // still block headroom and stand in the way.
        areas.push_back(walk ? RC_WALKABLE_AREA : RC_NULL_AREA);
        if (walk) {
            anyWalkable = true;
            for (const Vec3* p : {&a, &b, &c})
                for (int k = 0; k < 3; ++k)
                    wmin[k] = std::min(wmin[k], (*p)[k]), wmax[k] = std::max(wmax[k], (*p)[k]);
        }
    }
    if (!anyWalkable) {
        LogWarning("NavMesh: nothing walkable to build from (no NavMeshSource or walkable geometry)");
        return false;
    }
    // Tiles cover the walkable area; heights cover everything that can stand above it.
    rcCalcBounds(verts.data(), int(g.vertices.size()), bmin, bmax);
    // Walkable triangles alone set x and z, so distant scenery does not add tiles.
    bmin[0] = wmin[0], bmin[2] = wmin[2], bmax[0] = wmax[0], bmax[2] = wmax[2];
    bmin[1] = std::min(bmin[1], wmin[1]) - 1.0f;
    // Leaves room for a standing agent above the highest walkable point.
    bmax[1] = std::max(bmax[1], wmax[1] + s.agentHeight) + 1.0f;

    const float tileWorld = float(s.tileSize) * s.cellSize;
    // Rounded up, so the last tile may reach past the area: 100 m with 16 m tiles is 6.25 and
    // gives 7. At least one tile remains when the extent is zero.
    tilesX = std::max(1, int(std::ceil((bmax[0] - bmin[0]) / tileWorld)));
    tilesZ = std::max(1, int(std::ceil((bmax[2] - bmin[2]) / tileWorld)));
    // 7 by 5 tiles are 35, which needs 6 bits and so room for 64.
    const int tileBits = nav::BitsFor(unsigned(tilesX) * unsigned(tilesZ));
    if (tileBits > 14) {
        LogError("NavMesh: the area needs " + std::to_string(tilesX * tilesZ) +
                 " tiles, more than a mesh can hold; raise tileSize or cellSize");
        return false;
    }
    // Tile and polygon indices share 22 bits, which leaves 10 bits of a 32-bit reference for
    // Detour's salt. With 6 tile bits a tile may hold 65536 polygons; at the limit of 14 only 8
    // bits remain, or 256 polygons.
    const int polyBits = std::min(22 - tileBits, 16);

    dtNavMeshParams params{};
    // The grid starts at the same corner BuildNextTile uses for its bounds; the two must agree, or
    // tiles would be looked up in the wrong place.
    params.orig[0] = bmin[0], params.orig[1] = bmin[1], params.orig[2] = bmin[2];
    params.tileWidth = params.tileHeight = tileWorld;
    params.maxTiles = 1 << tileBits;
    params.maxPolys = 1 << polyBits;
    mesh.reset(dtAllocNavMesh());
    query.reset(dtAllocNavMeshQuery());
    // The mesh is initialised before the query, which is bound to it. The query may hold 4096
    // search nodes. On failure both are dropped, since a null mesh is how the other methods know
    // there is none.
    if (!mesh || dtStatusFailed(mesh->init(&params)) || !query ||
        dtStatusFailed(query->init(mesh.get(), 4096))) {
        LogError("NavMesh: could not set up the navigation mesh");
        mesh.reset();
        query.reset();
        return false;
    }

    // Bin triangles and obstacles by the tiles they touch, border included.
    const int border = int(std::ceil(s.agentRadius / s.cellSize)) + 3;
    const float pad = float(border) * s.cellSize;
    tilesTotal = tilesX * tilesZ;
    tileTris.assign(size_t(tilesTotal), {});
    tileObstacles.assign(size_t(tilesTotal), {});
    auto bin = [&](float x0, float z0, float x1, float z1, std::vector<std::vector<int>>& lists, int item) {
        // With 16 m tiles and that pad, an item from 17 to 17.5 m past the corner reaches back to
        // 15.75, so it is listed in tile 0 as well as tile 1. Items wholly outside the grid get an
        // empty range and are listed nowhere.
        int tx0 = std::max(0, int(std::floor((x0 - pad - bmin[0]) / tileWorld)));
        int tz0 = std::max(0, int(std::floor((z0 - pad - bmin[2]) / tileWorld)));
        int tx1 = std::min(tilesX - 1, int(std::floor((x1 + pad - bmin[0]) / tileWorld)));
        int tz1 = std::min(tilesZ - 1, int(std::floor((z1 + pad - bmin[2]) / tileWorld)));
        for (int z = tz0; z <= tz1; ++z)
            for (int x = tx0; x <= tx1; ++x) lists[size_t(z * tilesX + x)].push_back(item);
    };
    for (size_t t = 0; t < g.triangles.size(); ++t) {
        const auto& tri = g.triangles[t];
        float x0 = 1e30f, z0 = 1e30f, x1 = -1e30f, z1 = -1e30f;
        for (uint32_t i : tri) {
            const Vec3& p = g.vertices[i];
            x0 = std::min(x0, p.x), z0 = std::min(z0, p.z), x1 = std::max(x1, p.x), z1 = std::max(z1, p.z);
        }
        bin(x0, z0, x1, z1, tileTris, int(t));
    }
    for (size_t o = 0; o < g.obstacles.size(); ++o) {
        const auto& hull = g.obstacles[o].hull;
        // Fewer than three points enclose no area to cut.
        if (hull.size() < 3) continue;
        float x0 = 1e30f, z0 = 1e30f, x1 = -1e30f, z1 = -1e30f;
        for (const Vec3& p : hull)
            x0 = std::min(x0, p.x), z0 = std::min(z0, p.z), x1 = std::max(x1, p.x), z1 = std::max(z1, p.z);
        bin(x0, z0, x1, z1, tileObstacles, int(o));
    }
    return true;
}

// Returns whether tiles remain, not whether this one was built. Call it after Plan until it gives
// false; one tile per call lets the caller spread the work.
bool NavMesh::Impl::BuildNextTile(const NavMeshBuildSettings& s) {
    if (!mesh || nextTile >= tilesTotal) return false;
    // Advanced before any work, so a tile that fails is left out and not tried again.
    const int tile = nextTile++;
    // Tiles run along x first: with 7 across, tile 9 is x = 2, z = 1. Plan's lists use the same
    // order.
    const int tx = tile % tilesX, tz = tile / tilesX;
    const std::vector<int>& list = tileTris[size_t(tile)];
    bool anyWalkable = false;
    for (int t : list) anyWalkable |= areas[size_t(t)] == RC_WALKABLE_AREA;
    if (!anyWalkable) return nextTile < tilesTotal;

    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    // Rounding goes against the agent: height and radius up, climb down. With 0.5 m cells, a
    // height of 1.8 becomes 4 cells and a climb of 0.9 becomes 1, so the mesh does not promise a
    // passage the agent cannot take.
    cfg.walkableHeight = int(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = int(std::floor(s.agentMaxClimb / cfg.ch));
    cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = int(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // The setting is a side length and Recast wants an area in cells: 2 m with 0.25 m cells is 8
    // by 8, or 64.
    cfg.minRegionArea = int(std::ceil((s.minRegionSize / cfg.cs) * (s.minRegionSize / cfg.cs)));
    cfg.mergeRegionArea = 400;
    cfg.maxVertsPerPoly = nav::kVertsPerPoly;
    cfg.tileSize = s.tileSize;
    cfg.borderSize = cfg.walkableRadius + 3;
    // The border lies on both sides: 64 cells with a border of 5 make a field 74 wide.
    cfg.width = cfg.height = cfg.tileSize + cfg.borderSize * 2;
    cfg.detailSampleDist = cfg.cs * 6.0f;
    cfg.detailSampleMaxError = cfg.ch;
    const float tileWorld = float(s.tileSize) * s.cellSize;
    // Starts one border before the tile's own corner. Tile 2 of 16 m with a 1.25 m border starts
    // 30.75 m past the grid's corner. Neighbours thus see the same geometry near their shared
    // edge, and erosion does not open a gap there.
    cfg.bmin[0] = bmin[0] + float(tx) * tileWorld - float(cfg.borderSize) * cfg.cs;
    cfg.bmin[1] = bmin[1];
    cfg.bmin[2] = bmin[2] + float(tz) * tileWorld - float(cfg.borderSize) * cfg.cs;
    cfg.bmax[0] = bmin[0] + float(tx + 1) * tileWorld + float(cfg.borderSize) * cfg.cs;
    cfg.bmax[1] = bmax[1];
    cfg.bmax[2] = bmin[2] + float(tz + 1) * tileWorld + float(cfg.borderSize) * cfg.cs;

    rcContext ctx(false);
    nav::TileScratch w;
    // A failed step leaves a hole in the mesh and the build goes on; the result is the same "tiles
    // remain" answer as for a good tile.
    auto failed = [&](const char* step) {
        LogWarning("NavMesh: tile " + std::to_string(tx) + "," + std::to_string(tz) + " left out: " + step +
                   " failed");
        return nextTile < tilesTotal;
    };
    w.solid = rcAllocHeightfield();
    if (!w.solid ||
        !rcCreateHeightfield(&ctx, *w.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return failed("heightfield");
    // Only the triangles are picked out. Their indices still point into the full vertex array,
    // which is why all of `verts` is passed along.
    std::vector<int> subTris;
    std::vector<unsigned char> subAreas;
    subTris.reserve(list.size() * 3);
    for (int t : list) {
        subTris.insert(subTris.end(), tris.begin() + t * 3, tris.begin() + t * 3 + 3);
        subAreas.push_back(areas[size_t(t)]);
    }
    if (!rcRasterizeTriangles(&ctx, verts.data(), int(verts.size() / 3), subTris.data(), subAreas.data(),
                              int(subAreas.size()), *w.solid, cfg.walkableClimb))
        return failed("rasterizing");
    // The order matters: this pass makes low steps such as kerbs walkable again, then the next two
    // remove ledges and places without headroom, including any just restored.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *w.solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *w.solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *w.solid);
    w.chf = rcAllocCompactHeightfield();
    if (!w.chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *w.solid, *w.chf))
        return failed("compacting");
    rcFreeHeightField(w.solid);
    // Freed early to save memory; without the null the scratch destructor would free it a second
    // time.
    w.solid = nullptr;
    // Obstacles cut their whole footprint, so nothing is walkable inside a building; before the
    // erosion, so agents keep their radius from them too.
    for (int o : tileObstacles[size_t(tile)]) {
        const nav::Obstacle& ob = geometry.obstacles[size_t(o)];
        std::vector<float> pv;
        for (const Vec3& p : ob.hull) pv.insert(pv.end(), {p.x, p.y, p.z});
        // The range reaches one climb below the obstacle's base, so ground slightly under it is
        // cut too. A base at 2.0 with a climb of 0.4 cuts from 1.6 upward.
        rcMarkConvexPolyArea(&ctx, pv.data(), int(ob.hull.size()), ob.minY - s.agentMaxClimb, ob.maxY,
                             RC_NULL_AREA, *w.chf);
    }
    // Pulls the walkable area in by the agent's radius, so the finished mesh says where its centre
    // may be, not its edge.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *w.chf)) return failed("erosion");
    // Layer partitioning: no distance field (the costliest pass of a tile with watershed
    // regions), and for tiles it gives no overlapping regions and few long slivers.
    if (!rcBuildLayerRegions(&ctx, *w.chf, cfg.borderSize, cfg.minRegionArea)) return failed("regions");
    w.cset = rcAllocContourSet();
    if (!w.cset || !rcBuildContours(&ctx, *w.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *w.cset))
        return failed("contours");
    // Not a failure: cutting and erosion can leave nothing to walk on.
    if (w.cset->nconts == 0) return nextTile < tilesTotal;
    w.pmesh = rcAllocPolyMesh();
    if (!w.pmesh || !rcBuildPolyMesh(&ctx, *w.cset, cfg.maxVertsPerPoly, *w.pmesh)) return failed("polygons");
    w.dmesh = rcAllocPolyMeshDetail();
    if (!w.dmesh || !rcBuildPolyMeshDetail(&ctx, *w.pmesh, *w.chf, cfg.detailSampleDist,
                                           cfg.detailSampleMaxError, *w.dmesh))
        return failed("detail mesh");
    if (w.pmesh->nverts == 0 || w.pmesh->npolys == 0) return nextTile < tilesTotal;
    // Detour indexes a tile's vertices with 16 bits and would refuse this tile; testing here gives
    // a clearer message.
    if (w.pmesh->nverts >= 0xffff) {
        LogWarning("NavMesh: tile " + std::to_string(tx) + "," + std::to_string(tz) +
                   " has too many vertices");
        return nextTile < tilesTotal;
    }
    // Recast leaves the flags at zero, so they must be set before encoding for the filter to pass
    // these polygons.
    for (int i = 0; i < w.pmesh->npolys; ++i)
        w.pmesh->flags[i] = w.pmesh->areas[i] == RC_WALKABLE_AREA ? nav::kWalkFlag : 0;

    // These pointers only borrow from the scratch objects; dtCreateNavMeshData copies everything
    // into one block, so the scratch may go afterwards.
    dtNavMeshCreateParams p{};
    p.verts = w.pmesh->verts;
    p.vertCount = w.pmesh->nverts;
    p.polys = w.pmesh->polys;
    p.polyAreas = w.pmesh->areas;
    p.polyFlags = w.pmesh->flags;
    p.polyCount = w.pmesh->npolys;
    p.nvp = w.pmesh->nvp;
    p.detailMeshes = w.dmesh->meshes;
    p.detailVerts = w.dmesh->verts;
    p.detailVertsCount = w.dmesh->nverts;
    p.detailTris = w.dmesh->tris;
    p.detailTriCount = w.dmesh->ntris;
    // In world units here, unlike the cell counts in cfg.
    p.walkableHeight = s.agentHeight;
    p.walkableRadius = s.agentRadius;
    p.walkableClimb = s.agentMaxClimb;
    p.tileX = tx;
    // Detour's second tile axis is called y, but it is our z.
    p.tileY = tz;
    p.tileLayer = 0;
    // Recast has already taken the border off these bounds, so they are the tile's own and not
    // those in cfg.
    rcVcopy(p.bmin, w.pmesh->bmin);
    rcVcopy(p.bmax, w.pmesh->bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&p, &data, &size)) {
        LogWarning("NavMesh: tile " + std::to_string(tx) + "," + std::to_string(tz) +
                   " could not be encoded");
        return nextTile < tilesTotal;
    }
    // With this flag the mesh frees the block, but only once it has accepted the tile; on failure
    // it is still ours, hence the dtFree.
    if (dtStatusFailed(mesh->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) {
        dtFree(data);
        LogWarning("NavMesh: tile " + std::to_string(tx) + "," + std::to_string(tz) + " could not be added");
        return nextTile < tilesTotal;
    }
    // Counted only after the tile is in, so skipped and failed tiles do not show in the totals.
    ++tilesBuilt;
    polygons += w.pmesh->npolys;
    return nextTile < tilesTotal;
}

// Gives null when there is no mesh. It may be called between tiles and then saves those built so
// far.
std::shared_ptr<NavMeshData> NavMesh::Impl::Save(const NavMeshBuildSettings& s) const {
    if (!mesh) return nullptr;
    auto out = std::make_shared<NavMeshData>();
    const dtNavMeshParams& params = *mesh->getParams();
    out->settings = s;
    std::copy(params.orig, params.orig + 3, out->origin);
    out->tileWidth = params.tileWidth;
    out->tileHeight = params.tileHeight;
    out->maxTiles = params.maxTiles;
    out->maxPolys = params.maxPolys;
    // The tiles' bytes with the links Detour wrote into them, which it lays anew whenever a tile is
    // added; each keeps its reference, so a mesh made from them hands out the same polygon refs.
    const dtNavMesh& m = *mesh;
    for (int i = 0; i < m.getMaxTiles(); ++i) {
        const dtMeshTile* tile = m.getTile(i);
        // The slot count is a power of two, so some are usually empty: 35 tiles sit in 64 slots.
        if (!tile || !tile->header || !tile->data || tile->dataSize <= 0) continue;
        out->tiles.push_back({uint64_t(m.getTileRef(tile)),
                              std::vector<unsigned char>(tile->data, tile->data + tile->dataSize)});
    }
    return out;
}

// The old mesh is dropped before anything is checked, so a failed load leaves none at all. After a
// good one tilesTotal is still 0, and BuildNextTile has nothing to do.
bool NavMesh::Impl::Load(const NavMeshData& d) {
    Reset();
    // Resets again because some tiles may already be in; a half-loaded mesh is never kept.
    auto fail = [&](const std::string& why) {
        LogError("NavMesh: the saved mesh cannot be loaded: " + why);
        Reset();
        return false;
    };
    if (d.tiles.empty()) return fail("it has no tiles");
    // Written as !(x > 0) so that NaN is refused too, which x <= 0 would let through.
    if (d.maxTiles <= 0 || d.maxPolys <= 0 || !(d.tileWidth > 0) || !(d.tileHeight > 0) ||
        !std::isfinite(d.origin[0]) || !std::isfinite(d.origin[1]) || !std::isfinite(d.origin[2]))
        return fail("its layout is out of range");
    dtNavMeshParams params{};
    std::copy(d.origin, d.origin + 3, params.orig);
    params.tileWidth = d.tileWidth;
    params.tileHeight = d.tileHeight;
    params.maxTiles = d.maxTiles;
    params.maxPolys = d.maxPolys;
    mesh.reset(dtAllocNavMesh());
    query.reset(dtAllocNavMeshQuery());
    if (!mesh || dtStatusFailed(mesh->init(&params)) || !query ||
        dtStatusFailed(query->init(mesh.get(), 4096)))
        return fail("the mesh could not be set up");
    for (const NavMeshData::Tile& t : d.tiles) {
        // Checked before the copy and before addTile, which lays out its sections from the
        // header's counts. It also keeps the size within the int that addTile takes.
        if (!nav::TileBytesFit(t.bytes)) return fail("a tile is cut short or not a tile");
        // Each mesh gets its own copy, which it frees: Detour writes its links into the bytes.
        auto* bytes = static_cast<unsigned char*>(dtAlloc(t.bytes.size(), DT_ALLOC_PERM));
        if (!bytes) return fail("out of memory");
        std::memcpy(bytes, t.bytes.data(), t.bytes.size());
        // Passing the saved reference puts the tile back in its old slot with its old salt; 0
        // would let Detour choose. A refused block is not taken over, so it is freed here.
        if (dtStatusFailed(
                mesh->addTile(bytes, int(t.bytes.size()), DT_TILE_FREE_DATA, dtTileRef(t.ref), nullptr))) {
            dtFree(bytes);
            return fail("a tile was refused (wrong format, or a place taken twice)");
        }
        ++tilesBuilt;
    }
    // Polygons are counted from the tile headers, since no build ran to count them. The cast picks
    // the const getTile, the public one.
    for (int i = 0; i < mesh->getMaxTiles(); ++i)
        if (const dtMeshTile* tile = static_cast<const dtNavMesh&>(*mesh).getTile(i); tile && tile->header)
            polygons += tile->header->polyCount;
    return true;
}

// `ext` is half the search box: (2, 4, 2) looks 2 m to each side and 4 m up and down. Without a
// mesh, or with a non-finite input, it returns false and leaves `ref` and `out` alone.
bool NavMesh::Impl::NearestPoint(const Vec3& p, const Vec3& ext, uint64_t* ref, Vec3& out) const {
    if (!query || !p.IsFinite() || !ext.IsFinite()) return false;
    float center[3] = {p.x, p.y, p.z}, half[3] = {ext.x, ext.y, ext.z}, nearest[3];
    dtPolyRef found = 0;
    // Detour reports success even when the box holds no polygon, so the reference must be tested
    // as well; `nearest` is not read in that case.
    if (dtStatusFailed(query->findNearestPoly(center, half, filter.get(), &found, nearest)) || !found)
        return false;
    out = {nearest[0], nearest[1], nearest[2]};
    if (ref) *ref = uint64_t(found);
    return out.IsFinite();
}

} // namespace nagar
