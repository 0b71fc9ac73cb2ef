#pragma once
// Inside the navigation layer only: the Recast/Detour side of NavMesh. Never included by a
// public header.

#include "engine/base/NonFinite.h"
#include "engine/nav/NavMesh.h"

#include <array>
#include <memory>
#include <vector>

class dtNavMesh;
class dtNavMeshQuery;
class dtCrowd;
class dtQueryFilter;

namespace nagar {
namespace nav {

// An obstacle's footprint (convex, XZ) and height range: spans inside it become unwalkable.
struct Obstacle {
    std::vector<Vec3> hull;
    float minY = 0, maxY = 0;
};

// World-space triangles with the render meshes' winding.
struct Geometry {
    std::vector<Vec3> vertices;
    std::vector<std::array<uint32_t, 3>> triangles;
    std::vector<bool> walkable; // per triangle
    std::vector<Obstacle> obstacles;
};

struct MeshDeleter {
    void operator()(dtNavMesh* m) const;
};
struct QueryDeleter {
    void operator()(dtNavMeshQuery* q) const;
};
struct CrowdDeleter {
    void operator()(dtCrowd* c) const;
};

} // namespace nav

struct NavMesh::Impl {
    Impl();
    ~Impl();

    NonFiniteLog nonFinite; // the mesh's queries

    nav::Geometry added;    // AddBox / AddTriangles, kept across builds
    nav::Geometry geometry; // what the current build uses

    // Build plan: Recast-ready arrays and, per tile, the triangles and obstacles touching it.
    std::vector<float> verts;         // x, y, z
    std::vector<int> tris;            // wound for Recast (upward faces point +Y)
    std::vector<unsigned char> areas; // per triangle
    std::vector<std::vector<int>> tileTris, tileObstacles;
    float bmin[3] = {}, bmax[3] = {};
    int tilesX = 0, tilesZ = 0;
    int tilesTotal = 0, nextTile = 0, tilesBuilt = 0, polygons = 0;

    std::unique_ptr<dtNavMesh, nav::MeshDeleter> mesh;
    std::unique_ptr<dtNavMeshQuery, nav::QueryDeleter> query;
    std::unique_ptr<dtCrowd, nav::CrowdDeleter> crowd;
    std::unique_ptr<dtQueryFilter> filter;

    bool Plan(const NavMeshBuildSettings& s);
    // Drops the mesh, its query and crowd, and the build plan.
    void Reset();
    bool Load(const NavMeshData& data);
    std::shared_ptr<NavMeshData> Save(const NavMeshBuildSettings& s) const;
    // False once every tile has been built (or the mesh could not be made).
    bool BuildNextTile(const NavMeshBuildSettings& s);

    // Nearest polygon point within the half extents; the polygon's reference in `ref` if given.
    bool NearestPoint(const Vec3& p, const Vec3& extents, uint64_t* ref, Vec3& out) const;

    void InitCrowd(const NavCrowdSettings& s);
    void RemoveFromCrowd(NavAgent& a);
    void Update(std::vector<NavAgent*>& agents, const NavCrowdSettings& s, const Vec3* focus, float dt);
    void Present(std::vector<NavAgent*>& agents, float fraction, float delta);
    int crowdCapacity = 0;
    Vec3 extents{2, 4, 2};
};

} // namespace nagar
