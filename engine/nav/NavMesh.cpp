/*
 * Collects boxes, triangles and scene colliders into one geometry set, has Impl turn that into
 * tiles, and then steps a crowd of agents over the result. Caller geometry sits in impl_->added
 * and is copied at the start of a build, after which BuildStep works through the tiles until
 * building_ drops. Queries and the crowd depend on built(), so they yield nothing while a build
 * runs. Whatever replaces the mesh or the crowd first takes the agents out, because their crowd
 * indices refer to the old one.
 */
#include "NavMesh.h"

#include "NavAgent.h"
#include "NavMeshSource.h"
#include "engine/base/Log.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "internal/NavDetail.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace nagar {

namespace {

// Convex hull of points in the XZ plane (monotone chain), counter-clockwise.
std::vector<Vec3> HullXZ(std::vector<Vec3> pts) {
    // Sorting by x, then z, puts points with equal XZ side by side. An upright box gives each
    // footprint corner twice, and such pairs have a zero cross product, so the passes below drop
    // the copies.
    std::sort(pts.begin(), pts.end(),
              [](const Vec3& a, const Vec3& b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
    auto cross = [](const Vec3& o, const Vec3& a, const Vec3& b) {
        return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x);
    };
    // Both passes write into this one buffer, and twice the input size is enough for them
    // together.
    std::vector<Vec3> hull(pts.size() * 2);
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    // The return pass starts at the last point, so the input must not be empty; ObstacleOf passes
    // eight corners. The bound t keeps this pass from popping points of the first one.
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0) --k;
        hull[k++] = pts[i - 1];
    }
    // The return pass ends on the starting point again, so the last entry is dropped: an upright
    // box leaves k at 5 and a hull of 4.
    hull.resize(k > 1 ? k - 1 : k);
    return hull;
}

// Box corners, world space.
std::vector<Vec3> BoxCorners(const Mat4& toWorld) {
    std::vector<Vec3> out;
    // The bits of i choose the sides: 1 for +x, 2 for +y, 4 for +z. Corner 5 is therefore (0.5,
    // -0.5, 0.5) before the transform. kFaces relies on this numbering.
    for (int i = 0; i < 8; ++i)
        out.push_back(toWorld.MultiplyPoint3x4(
            {(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f}));
    return out;
}

// The twelve triangles of a box, wound as the render meshes wind them: seen from outside, the
// winding's cross product points inward.
void AddBoxTriangles(nav::Geometry& g, const Mat4& toWorld, bool walkable) {
    static const uint32_t kFaces[6][4] = {{2, 3, 7, 6}, {0, 1, 5, 4}, {1, 3, 7, 5},
                                          {0, 2, 6, 4}, {4, 5, 7, 6}, {0, 1, 3, 2}};
    auto corners = BoxCorners(toWorld);
    Vec3 centre = toWorld.MultiplyPoint3x4(Vec3{});
    uint32_t base = uint32_t(g.vertices.size());
    g.vertices.insert(g.vertices.end(), corners.begin(), corners.end());
    // The face table has no consistent winding, so each triangle is turned by comparing its normal
    // with the direction from the box centre. In an untransformed box the top triangle 2, 3, 7 has
    // a normal along -y, against the outward +y, and stays; the bottom one 0, 1, 5 also points to
    // -y, which is outward there, so b and c swap.
    auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
        Vec3 n = Vec3::Cross(corners[b] - corners[a], corners[c] - corners[a]);
        Vec3 out = (corners[a] + corners[b] + corners[c]) / 3.0f - centre;
        if (Vec3::Dot(n, out) > 0) std::swap(b, c);
        g.triangles.push_back({base + a, base + b, base + c});
        // The walkable list runs parallel to triangles, so every triangle pushed needs its flag
        // pushed too.
        g.walkable.push_back(walkable);
    };
    for (const auto& f : kFaces) {
        add(f[0], f[1], f[2]);
        add(f[0], f[2], f[3]);
    }
}

nav::Obstacle ObstacleOf(const Mat4& toWorld) {
    auto corners = BoxCorners(toWorld);
    // A tilted box becomes its whole shadow in XZ over its full height range, which is larger than
    // the box itself.
    nav::Obstacle ob{HullXZ(corners), corners[0].y, corners[0].y};
    for (const Vec3& p : corners) ob.minY = std::min(ob.minY, p.y), ob.maxY = std::max(ob.maxY, p.y);
    return ob;
}

bool Finite(const Mat4& m) {
    Vec3 p = m.MultiplyPoint3x4(Vec3{});
    return p.IsFinite();
}

} // namespace

// --- geometry -----------------------------------------------------------------------------

NavMesh::NavMesh(Scene& scene) : scene_(&scene), impl_(std::make_unique<Impl>()) {}

NavMesh::~NavMesh() {
    // The agents are not owned here and may outlive the mesh, so they are left marked as
    // unregistered and without a crowd slot.
    for (NavAgent* a : agents_) {
        a->registered_ = false;
        a->crowdIndex_ = -1;
        a->onMesh_ = false;
    }
}

void NavMesh::AddBox(const Vec3& center, const Vec3& size, const Quat& rotation, bool walkable) {
    Mat4 m = Mat4::TRS(center, rotation, size);
    if (!Finite(m) || !size.IsFinite()) {
        LogWarning("NavMesh: a box with a non-finite pose or size is left out");
        return;
    }
    AddBoxTriangles(impl_->added, m, walkable);
    // Obstacle boxes count twice: as unwalkable triangles and as a footprint. AddTriangles adds no
    // footprint.
    if (!walkable) impl_->added.obstacles.push_back(ObstacleOf(m));
}

void NavMesh::AddTriangles(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices,
                           bool walkable, const Mat4& toWorld) {
    if (indices.size() % 3 != 0) LogWarning("NavMesh: triangle index count is not a multiple of three");
    nav::Geometry& g = impl_->added;
    uint32_t base = uint32_t(g.vertices.size());
    // Every vertex is appended, even one that only skipped triangles use, so that base plus the
    // caller's index stays correct.
    for (const Vec3& v : vertices) g.vertices.push_back(toWorld.MultiplyPoint3x4(v));
    size_t skipped = 0;
    // Leftover indices are ignored: seven indices give two triangles.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) {
            ++skipped;
            continue;
        }
        // The transformed points are tested, so a bad matrix is caught as well as a bad vertex.
        if (!g.vertices[base + a].IsFinite() || !g.vertices[base + b].IsFinite() ||
            !g.vertices[base + c].IsFinite()) {
            ++skipped;
            continue;
        }
        g.triangles.push_back({base + a, base + b, base + c});
        g.walkable.push_back(walkable);
    }
    if (skipped)
        LogWarning("NavMesh: " + std::to_string(skipped) + " triangles with bad indices or points left out");
}

// Only the caller's geometry goes; a mesh already built from it stays until it is replaced.
void NavMesh::ClearGeometry() { impl_->added = {}; }

// Shapes of one collider, as the world sees it.
static void AddCollider(nav::Geometry& g, const Collider& c, bool walkable) {
    ColliderShapeDesc d = c.Describe();
    const Mat4& toWorld = c.transform().localToWorldMatrix();
    if (!Finite(toWorld)) return;
    if (d.shape == ColliderShape::Mesh) {
        if (!d.mesh) return;
        uint32_t base = uint32_t(g.vertices.size());
        for (const Vec3& v : d.mesh->vertices) g.vertices.push_back(toWorld.MultiplyPoint3x4(v));
        const auto& idx = d.mesh->indices;
        for (size_t i = 0; i + 2 < idx.size(); i += 3) {
            if (idx[i] >= d.mesh->vertices.size() || idx[i + 1] >= d.mesh->vertices.size() ||
                idx[i + 2] >= d.mesh->vertices.size())
                continue;
            g.triangles.push_back({base + idx[i], base + idx[i + 1], base + idx[i + 2]});
            g.walkable.push_back(walkable);
        }
        return;
    }
    // Boxes as they are; spheres and capsules by their bounding boxes.
    Vec3 size = d.size;
    if (d.shape == ColliderShape::Sphere) size = Vec3::One() * (d.radius * 2);
    if (d.shape == ColliderShape::Capsule) {
        size = Vec3::One() * (d.radius * 2);
        // Only the capsule's long axis gets the height: radius 0.4, height 1.8 and direction 1
        // give 0.8 x 1.8 x 0.8. A height below the diameter is raised to it.
        size[std::clamp(d.direction, 0, 2)] = std::max(d.height, d.radius * 2);
    }
    // The unit box is scaled first, then moved to the collider's centre, then placed by the
    // object, so the centre offset is not multiplied by the box size.
    Mat4 m = toWorld * Mat4::Translate(d.center) * Mat4::Scale(size);
    AddBoxTriangles(g, m, walkable);
    if (!walkable) g.obstacles.push_back(ObstacleOf(m));
}

// --- building -----------------------------------------------------------------------------

bool NavMesh::BeginBuild(const NavMeshBuildSettings& s) {
    Impl& im = *impl_;
    // Even a call refused below ends a build that was in progress.
    building_ = false;
    // The comparisons are negated so that NaN, which fails every comparison, is refused too.
    if (!(s.cellSize > 0.01f) || !(s.cellHeight > 0.01f) || s.tileSize < 16 || s.tileSize > 1024 ||
        !(s.agentRadius >= 0) || !(s.agentHeight > 0) || !(s.agentMaxClimb >= 0) ||
        !(s.agentMaxSlope > 0 && s.agentMaxSlope < 90)) {
        LogError("NavMesh: bad build settings (cell size, height, tile size or agent limits out of range)");
        return false;
    }
    settings_ = s;
    // Starting again from the caller's geometry keeps source colliders from piling up over
    // repeated builds.
    im.geometry = im.added;
    for (NavMeshSource* src : scene_->FindObjectsOfType<NavMeshSource>()) {
        if (!src->enabled) continue;
        std::vector<Collider*> colliders = src->includeChildren
                                               ? src->gameObject().GetComponentsInChildren<Collider>()
                                               : src->gameObject().GetComponents<Collider>();
        for (Collider* c : colliders) {
            // A collider belongs to the nearest source on or above it.
            if (c->gameObject().GetComponentInParent<NavMeshSource>() != src) continue;
            if (c->enabled && !c->isTrigger()) AddCollider(im.geometry, *c, src->walkable);
        }
    }
    if (!im.Plan(settings_)) return false;
    ApplyCrowdSettings();
    building_ = true;
    ++buildCount_;
    return true;
}

bool NavMesh::BuildStep(int maxTiles) {
    if (!building_) return true;
    // At least one tile is attempted even for zero or a negative count, so loops that wait for
    // true always move on.
    for (int i = 0; i < std::max(1, maxTiles) && building_; ++i)
        if (!impl_->BuildNextTile(settings_)) building_ = false;
    if (!building_) ApplyCrowdSettings();
    return !building_;
}

bool NavMesh::Build(const NavMeshBuildSettings& s) {
    if (!BeginBuild(s)) return false;
    while (!BuildStep(64)) {
    }
    // The steps also end when a build fails or yields no tiles, so the result comes from built().
    return built();
}

void NavMesh::AddBuildSlices(SceneBuild& build, int sliceCount, NavMeshBuildSettings settings) {
    sliceCount = std::max(1, sliceCount);
    for (int i = 0; i < sliceCount; ++i)
        build.Add("navigation " + std::to_string(i + 1) + "/" + std::to_string(sliceCount),
                  [i, sliceCount, settings](Scene& scene) {
                      NavMesh& nav = scene.Service<NavMesh>();
                      // If the first slice cannot begin, building() stays false and the later
                      // slices return at once.
                      if (i == 0 && !nav.BeginBuild(settings)) return;
                      if (!nav.building()) return;
                      if (i == sliceCount - 1) {
                          while (!nav.BuildStep(64)) {
                          }
                          return;
                      }
                      int left = nav.impl().tilesTotal - nav.impl().nextTile;
                      // The remaining tiles are shared over the remaining slices, rounded up. With
                      // 20 tiles and 8 slices, the first four build 3 each and the last four 2
                      // each.
                      nav.BuildStep(std::max(1, (left + (sliceCount - i) - 1) / (sliceCount - i)));
                  });
}

std::shared_ptr<const NavMeshData> NavMesh::data() const {
    if (!built()) return nullptr;
    return impl_->Save(settings_);
}

bool NavMesh::Load(const NavMeshData& data) {
    building_ = false;
    // Agents must leave before the mesh is replaced. ApplyCrowdSettings below runs after a failed
    // load too, so no old crowd lingers.
    for (NavAgent* a : agents_) impl_->RemoveFromCrowd(*a);
    const bool ok = impl_->Load(data);
    if (ok) settings_ = data.settings;
    ApplyCrowdSettings();
    return ok;
}

float NavMesh::buildProgress() const {
    if (!building_) return 1.0f;
    return impl_->tilesTotal > 0 ? float(impl_->nextTile) / float(impl_->tilesTotal) : 0.0f;
}

bool NavMesh::built() const { return !building_ && impl_->mesh && impl_->tilesBuilt > 0; }
int NavMesh::tileCount() const { return impl_->tilesBuilt; }
int NavMesh::polygonCount() const { return impl_->polygons; }

// --- queries ------------------------------------------------------------------------------

bool NavMesh::SamplePosition(const Vec3& point, float maxDistance, NavMeshHit* hit) const {
    // Cleared first, so every failing return leaves hit false.
    if (hit) *hit = {};
    if (!point.IsFinite() || std::isnan(maxDistance)) {
        impl_->nonFinite.Refused(
            "SamplePosition", [] { return std::string("NavMesh"); },
            "point " + ValueText(point) + " within " + ValueText(maxDistance));
        return false;
    }
    if (!(maxDistance >= 0) || !built()) return false;
    // An infinite distance is allowed and is searched as a finite box.
    float range = std::min(maxDistance, 1e5f);
    Vec3 nearest;
    if (!impl_->NearestPoint(point, {range, range, range}, nullptr, nearest)) return false;
    float d = Vec3::Distance(point, nearest);
    // The search covers a box, whose corners lie beyond the distance: with a limit of 2, a point
    // offset by (2, 0, 2) is about 2.83 away and is refused.
    if (d > maxDistance) return false;
    if (hit) *hit = {nearest, d, true};
    return true;
}

// --- crowd --------------------------------------------------------------------------------

void NavMesh::Register(NavAgent& agent) {
    if (agent.registered_) return;
    agent.registered_ = true;
    agents_.push_back(&agent);
}

void NavMesh::Unregister(NavAgent& agent) {
    if (!agent.registered_) return;
    impl_->RemoveFromCrowd(agent);
    agent.registered_ = false;
    agents_.erase(std::remove(agents_.begin(), agents_.end(), &agent), agents_.end());
}

void NavMesh::ApplyCrowdSettings() {
    // The indices are given up while the crowd they belong to still exists.
    for (NavAgent* a : agents_) impl_->RemoveFromCrowd(*a);
    impl_->crowd.reset();
    if (!building_ && impl_->mesh && impl_->tilesBuilt > 0) impl_->InitCrowd(crowdSettings);
}

void NavMesh::SetFocus(SceneObject* object) {
    focusObject_ = object;
    // Object and point exclude each other, so the last one set wins. Once the object is gone,
    // there is no focus rather than an older point.
    hasFocusPoint_ = false;
}

void NavMesh::SetFocusPoint(const Vec3& point) {
    focusPoint_ = point;
    hasFocusPoint_ = true;
    focusObject_ = nullptr;
}

void NavMesh::ClearFocus() {
    focusObject_ = nullptr;
    hasFocusPoint_ = false;
}

int NavMesh::activeAgentCount() const {
    int n = 0;
    for (NavAgent* a : agents_) n += a->crowdIndex_ >= 0;
    return n;
}

bool NavMesh::FocusPosition(Vec3& out) const {
    if (SceneObject* o = focusObject_.Get()) {
        out = o->transform().position();
        return out.IsFinite();
    }
    if (hasFocusPoint_) {
        out = focusPoint_;
        return out.IsFinite();
    }
    return false;
}

void NavMesh::Animate(float delta) {
    if (!impl_->crowd || agents_.empty()) {
        accumulator_ = 0;
        return;
    }
    float interval = 1.0f / std::max(1.0f, crowdSettings.updateRate);
    accumulator_ += std::max(0.0f, delta);
    // The small tolerance lets three frames of 1/60 s reach a 0.05 s interval despite rounding.
    if (accumulator_ + 1e-6f >= interval) {
        // One frame runs at most one update. At 20 Hz with a maxStep of 0.1, an accumulated 0.12 s
        // steps 0.1 and keeps 0.02, so Present gets 0.4; an accumulated 0.5 s steps 0.1 and drops
        // the other 0.4.
        float dt = std::min(accumulator_, std::max(interval, crowdSettings.maxStep));
        accumulator_ -= dt;
        if (accumulator_ >= interval) accumulator_ = 0; // a hitch: drop the time rather than catch up
        UpdateCrowd(dt);
    }
    impl_->Present(agents_, std::clamp(accumulator_ / interval, 0.0f, 1.0f), delta);
}

void NavMesh::UpdateCrowd(float dt) {
    if (!impl_->crowd) return;
    // Direct callers are held to maxStep as well, and a zero or negative maxStep still permits a
    // step of 0.001.
    dt = std::clamp(dt, 0.0f, std::max(0.001f, crowdSettings.maxStep));
    Vec3 focus;
    bool hasFocus = FocusPosition(focus);
    impl_->Update(agents_, crowdSettings, hasFocus ? &focus : nullptr, dt);
}

} // namespace nagar
