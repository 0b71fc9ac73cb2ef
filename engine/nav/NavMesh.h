#pragma once
// The scene's navigation mesh and its crowd. One per scene: `scene.Service<NavMesh>()`.
//
// Geometry: objects carrying a NavMeshSource (their colliders: walkable surfaces or obstacles)
// plus whatever the caller adds with AddBox / AddTriangles. The mesh is built in square tiles,
// so a scene load can spread the work: BeginBuild, then BuildSteps until done (or AddBuildSlices
// to a SceneBuild, or Build for everything at once). A built mesh hands out its tiles (data()),
// and another mesh is made from them with Load and no building: a scene that loads again keeps
// them in the runtime's AssetCache rather than building the same mesh twice.
//
// Agents: every enabled NavAgent joins one crowd. The crowd runs in the Animate slot, before the
// animators (so a locomotion blend reads this frame's velocity) and after the frame tick (so a
// destination set in Tick is seen the same frame), at 20 Hz with a clamped step; between its
// updates the agents' transforms are interpolated. Only agents near the focus point (the player,
// once set) are in the crowd; the rest are parked where they stand.

#include "engine/base/Mat4.h"
#include "engine/base/Quat.h"
#include "engine/base/Vec.h"
#include "engine/scene/FrameSystem.h"
#include "engine/scene/Ref.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace nagar {

class Scene;
class SceneBuild;
class SceneObject;
class NavAgent;

struct NavMeshBuildSettings {
    float agentRadius = 0.4f;    // walls and obstacles are kept this far from the mesh
    float agentHeight = 1.8f;    // clearance needed under anything overhead
    float agentMaxClimb = 0.35f; // steps and kerbs up to this height are walkable
    float agentMaxSlope = 45.0f; // degrees
    float cellSize = 0.3f;       // horizontal resolution; erosion rounds the agent radius up to cells
    float cellHeight = 0.1f;     // vertical resolution
    int tileSize = 160;          // cells per tile side (48 m at the default cell size)
    float minRegionSize = 2.0f;  // metres: smaller isolated patches are dropped
};

// A built mesh's tiles as Detour encodes them, with what is needed to lay them out again. Plain
// bytes: a copy outlives the mesh it came from, and any number of meshes can be made from it.
struct NavMeshData {
    NavMeshBuildSettings settings;
    float origin[3] = {};
    float tileWidth = 0, tileHeight = 0;
    int maxTiles = 0, maxPolys = 0;
    struct Tile {
        uint64_t ref = 0; // the tile's reference, kept so polygon references stay the same
        std::vector<unsigned char> bytes;
    };
    std::vector<Tile> tiles;
};

struct NavMeshHit {
    Vec3 position;
    float distance = 0.0f;
    bool hit = false;
};

struct NavCrowdSettings {
    int maxAgents = 256; // agents in the crowd at once; the rest are parked
    float maxAgentRadius = 1.0f;
    float activeRadius = 150.0f; // around the focus point; agents farther away are parked
    float updateRate = 20.0f;    // crowd updates per second of scaled time
    float maxStep = 0.1f;        // a crowd update never advances more than this
    // Half extents of the box searched around a point for the nearest polygon.
    Vec3 queryExtents{2.0f, 4.0f, 2.0f};
};

class NavMesh final : public FrameSystem {
public:
    explicit NavMesh(Scene& scene);
    ~NavMesh() override;
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // --- geometry, kept until ClearGeometry -------------------------------------------------
    // A box (full size) in world space, rotated about its centre.
    void AddBox(const Vec3& center, const Vec3& size, const Quat& rotation, bool walkable);
    // Triangles in world space, three indices each, with the render meshes' winding (a face
    // seen from above is upward). Walkable triangles steeper than the slope limit are not.
    void AddTriangles(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices, bool walkable,
                      const Mat4& toWorld = Mat4::Identity());
    void ClearGeometry();

    // --- building ---------------------------------------------------------------------------
    // Collects the added geometry and the scene's NavMeshSource colliders and plans the tiles.
    // Returns false (with a log line) when there is nothing walkable or the settings are bad.
    bool BeginBuild(const NavMeshBuildSettings& settings = {});
    // Builds up to `maxTiles` tiles; returns true once the mesh is complete (or the build failed).
    bool BuildStep(int maxTiles = 1);
    // BeginBuild and every step at once. Returns true when a usable mesh exists afterwards.
    bool Build(const NavMeshBuildSettings& settings = {});
    // Adds `sliceCount` slices to a scene plan that build this scene's mesh, from the geometry
    // present when the first of them runs.
    static void AddBuildSlices(SceneBuild& build, int sliceCount = 8, NavMeshBuildSettings settings = {});
    bool building() const { return building_; }
    float buildProgress() const; // 0..1; 1 when built (or nothing to build)
    bool built() const;          // a mesh with at least one tile exists
    int tileCount() const;
    int polygonCount() const;
    const NavMeshBuildSettings& buildSettings() const { return settings_; }
    // Builds started by this mesh (BeginBuild that got going); a mesh made by Load has none.
    int buildCount() const { return buildCount_; }

    // A copy of the built tiles; null while building or when nothing is built.
    std::shared_ptr<const NavMeshData> data() const;
    // Replaces the mesh with one made from `data` (copied: the mesh owns its own), as it was when
    // built, crowd included. False (with a log line, and no mesh) when the data does not fit.
    bool Load(const NavMeshData& data);

    // --- queries ----------------------------------------------------------------------------
    // The nearest point of the mesh to `point` within `maxDistance`; false beyond it.
    bool SamplePosition(const Vec3& point, float maxDistance, NavMeshHit* hit) const;

    // --- crowd ------------------------------------------------------------------------------
    NavCrowdSettings crowdSettings;
    // Agents near this object (or point) stay in the crowd; with neither, everyone may.
    void SetFocus(SceneObject* object);
    void SetFocusPoint(const Vec3& point);
    void ClearFocus();
    int activeAgentCount() const;
    int registeredAgentCount() const { return int(agents_.size()); }
    // Remakes the crowd with the current crowdSettings; agents rejoin at the next update.
    void ApplyCrowdSettings();
    // Runs one crowd update of `dt` seconds now, whatever the rate (tests and benchmarks).
    void UpdateCrowd(float dt);

    int Order() const override { return -200; }
    void Animate(float delta) override;

    // Internal to NavAgent.
    void Register(NavAgent& agent);
    void Unregister(NavAgent& agent);
    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    bool FocusPosition(Vec3& out) const;

    Scene* scene_;
    std::unique_ptr<Impl> impl_;
    NavMeshBuildSettings settings_;
    bool building_ = false;
    int buildCount_ = 0;
    std::vector<NavAgent*> agents_;
    Ref<SceneObject> focusObject_;
    Vec3 focusPoint_;
    bool hasFocusPoint_ = false;
    float accumulator_ = 0.0f;
};

} // namespace nagar
