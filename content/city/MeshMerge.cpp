/*
 * Gathers triangles into one bucket per material and joins the buckets into a single mesh. Callers
 * get a bucket number from Slot, pass it to the Add methods and finish with Build, which lays the
 * buckets end to end. Inside a bucket, vertices, normals and uvs grow in step, and indices count
 * from the bucket's own first vertex. Build leaves the buckets as they are, so more can be added
 * and built again.
 */
#include "MeshMerge.h"

#include <algorithm>

namespace nagar {

// Parts are not removed or reordered, so a slot number stays good for the life of the object.
int MeshMerge::Slot(const std::shared_ptr<Material>& material) {
    for (size_t i = 0; i < parts_.size(); ++i)
        if (parts_[i].material == material) return int(i);
    parts_.push_back({material, {}, {}, {}, {}});
    return int(parts_.size()) - 1;
}

void MeshMerge::Wind(Part& part, uint32_t a, uint32_t b, uint32_t c, const Vec3& normal) {
    // For corners (0,0,0), (1,0,0), (0,1,0) the cross product is (0,0,1); asked to face (0,0,-1),
    // the dot is -1 and b and c trade places. A triangle without area gives 0 and keeps its order.
    const Vec3 n = Vec3::Cross(part.vertices[b] - part.vertices[a], part.vertices[c] - part.vertices[a]);
    if (Vec3::Dot(n, normal) < 0) std::swap(b, c);
    part.indices.insert(part.indices.end(), {a, b, c});
}

void MeshMerge::AddQuad(int slot, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3,
                        const Vec3& normal, const Vec2& uv0, const Vec2& uv1, const Vec2& uv2,
                        const Vec2& uv3) {
    if (slot < 0 || size_t(slot) >= parts_.size()) return;
    Part& part = parts_[size_t(slot)];
    const uint32_t base = uint32_t(part.vertices.size());
    part.vertices.insert(part.vertices.end(), {p0, p1, p2, p3});
    part.normals.insert(part.normals.end(), 4, normal);
    part.uv.insert(part.uv.end(), {uv0, uv1, uv2, uv3});
    // Both triangles share the diagonal from p0 to p2, so four vertices serve six indices.
    Wind(part, base, base + 1, base + 2, normal);
    Wind(part, base, base + 2, base + 3, normal);
}

void MeshMerge::AddTriangle(int slot, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& normal,
                            const Vec2& uv0, const Vec2& uv1, const Vec2& uv2) {
    if (slot < 0 || size_t(slot) >= parts_.size()) return;
    Part& part = parts_[size_t(slot)];
    const uint32_t base = uint32_t(part.vertices.size());
    part.vertices.insert(part.vertices.end(), {p0, p1, p2});
    part.normals.insert(part.normals.end(), 3, normal);
    part.uv.insert(part.uv.end(), {uv0, uv1, uv2});
    Wind(part, base, base + 1, base + 2, normal);
}

void MeshMerge::AddBox(int slot, const Vec3& lo, const Vec3& hi, unsigned faces, Vec2 tile) {
    // A tile of zero or less counts as 1, which keeps the divisions finite. With a tile of {3, 3},
    // a side 6 m wide and 9 m high gets uvs from 0 to 2 across and 0 to 3 up.
    const float tu = tile.x > 0 ? tile.x : 1.0f, tv = tile.y > 0 ? tile.y : 1.0f;
    const float h = (hi.y - lo.y) / tv;
    const float sx = (hi.x - lo.x) / tu, sz = (hi.z - lo.z) / tu;
    if (faces & kFaceBack)
        AddQuad(slot, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                Vec3::Back(), {0, 0}, {sx, 0}, {sx, h}, {0, h});
    if (faces & kFaceFront)
        AddQuad(slot, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z},
                Vec3::Forward(), {0, 0}, {sx, 0}, {sx, h}, {0, h});
    if (faces & kFaceLeft)
        AddQuad(slot, {lo.x, lo.y, hi.z}, {lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z},
                Vec3::Left(), {0, 0}, {sz, 0}, {sz, h}, {0, h});
    if (faces & kFaceRight)
        AddQuad(slot, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z},
                Vec3::Right(), {0, 0}, {sz, 0}, {sz, h}, {0, h});
    // Taken from the position rather than the box's corner, so tops that meet at an edge with the
    // same tile share uvs there and the pattern runs on.
    auto flatUv = [tu](float x, float z) { return Vec2{x / tu, z / tu}; };
    if (faces & kFaceTop)
        AddQuad(slot, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z},
                Vec3::Up(), flatUv(lo.x, lo.z), flatUv(hi.x, lo.z), flatUv(hi.x, hi.z), flatUv(lo.x, hi.z));
    if (faces & kFaceBottom)
        AddQuad(slot, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z},
                Vec3::Down(), flatUv(lo.x, lo.z), flatUv(hi.x, lo.z), flatUv(hi.x, hi.z), flatUv(lo.x, hi.z));
}

void MeshMerge::AddMesh(int slot, const Mesh& mesh, const Mat4& transform, bool flat) {
    if (slot < 0 || size_t(slot) >= parts_.size() || !mesh.IsValid()) return;
    Part& part = parts_[size_t(slot)];
    const bool hasNormals = mesh.normals.size() == mesh.vertices.size();
    const bool hasUv = mesh.uv.size() == mesh.vertices.size();
    auto normalOf = [&](const Vec3& n) { return transform.MultiplyVector(n).Normalized(); };
    if (flat) {
        // Three new vertices per triangle let its corners carry the face's normal; the mesh's own
        // normals are not used here.
        for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
            const uint32_t base = uint32_t(part.vertices.size());
            Vec3 p[3];
            for (int k = 0; k < 3; ++k) {
                const uint32_t src = mesh.indices[i + size_t(k)];
                p[k] = transform.MultiplyPoint3x4(mesh.vertices[src]);
                part.vertices.push_back(p[k]);
                part.uv.push_back(hasUv ? mesh.uv[src] : Vec2{});
            }
            Vec3 n = Vec3::Cross(p[1] - p[0], p[2] - p[0]);
            // A sliver has no dependable normal. Legs of 0.5 mm give a squared length of about
            // 6e-14, so the triangle is dropped, and its vertices and uvs are taken back to keep
            // the arrays equally long.
            if (n.SqrMagnitude() < 1e-12f) {
                part.vertices.resize(base);
                part.uv.resize(base);
                continue;
            }
            n = n.Normalized();
            part.normals.insert(part.normals.end(), 3, n);
            part.indices.insert(part.indices.end(), {base, base + 1, base + 2});
        }
        return;
    }
    const uint32_t base = uint32_t(part.vertices.size());
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        part.vertices.push_back(transform.MultiplyPoint3x4(mesh.vertices[i]));
        // Missing normals or uvs are filled in, since a shorter array would shift the data of
        // parts that follow in Build.
        part.normals.push_back(hasNormals ? normalOf(mesh.normals[i]) : Vec3::Up());
        part.uv.push_back(hasUv ? mesh.uv[i] : Vec2{});
    }
    // A mirroring transform turns faces inside out: swap the winding back.
    const bool mirrored =
        Vec3::Dot(Vec3::Cross(transform.MultiplyVector(Vec3::Right()), transform.MultiplyVector(Vec3::Up())),
                  transform.MultiplyVector(Vec3::Forward())) < 0;
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        uint32_t a = mesh.indices[i] + base, b = mesh.indices[i + 1] + base, c = mesh.indices[i + 2] + base;
        // A scale of (-1, 1, 1) turns right and up into a cross product of (0, 0, -1); against
        // forward that gives -1, hence mirrored.
        if (mirrored) std::swap(b, c);
        part.indices.insert(part.indices.end(), {a, b, c});
    }
}

bool MeshMerge::empty() const {
    // True with no slots, and also when slots were handed out but got no triangles.
    return std::all_of(parts_.begin(), parts_.end(), [](const Part& p) { return p.indices.empty(); });
}

size_t MeshMerge::vertexCount() const {
    size_t n = 0;
    for (const Part& p : parts_) n += p.vertices.size();
    return n;
}

std::shared_ptr<Mesh> MeshMerge::Build(const std::string& name,
                                       std::vector<std::shared_ptr<Material>>& materials) const {
    // Cleared before the early return, so the caller's list is empty too when there is no mesh.
    materials.clear();
    if (empty()) return nullptr;
    auto mesh = std::make_shared<Mesh>();
    mesh->name = name;
    mesh->vertices.reserve(vertexCount());
    mesh->normals.reserve(vertexCount());
    mesh->uv.reserve(vertexCount());
    for (const Part& p : parts_) {
        if (p.indices.empty()) continue;
        const uint32_t base = uint32_t(mesh->vertices.size());
        // The sub-mesh starts where the index list ends now, so it must be recorded before the
        // indices go in. After a first part of 4 vertices and 6 indices, the second starts at
        // index 6 and its vertex 0 becomes 4.
        mesh->subMeshes.push_back({uint32_t(mesh->indices.size()), uint32_t(p.indices.size())});
        for (uint32_t i : p.indices) mesh->indices.push_back(i + base);
        mesh->vertices.insert(mesh->vertices.end(), p.vertices.begin(), p.vertices.end());
        mesh->normals.insert(mesh->normals.end(), p.normals.begin(), p.normals.end());
        mesh->uv.insert(mesh->uv.end(), p.uv.begin(), p.uv.end());
        materials.push_back(p.material);
    }
    mesh->MarkChanged();
    return mesh;
}

} // namespace nagar
