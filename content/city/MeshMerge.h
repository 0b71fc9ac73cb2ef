#pragma once
// Collects static geometry by material and hands it out as one mesh with a sub-mesh per
// material, so a whole stretch of city draws in a handful of calls. Faces are wound from the
// normal they are given, so callers never think about vertex order.

#include "engine/base/Mat4.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

#include <memory>
#include <vector>

namespace nagar {

// Which faces of a box to emit; roofs and floors hidden by the ground are left out.
enum BoxFaces : unsigned {
    kFaceLeft = 1,   // -X
    kFaceRight = 2,  // +X
    kFaceBottom = 4, // -Y
    kFaceTop = 8,    // +Y
    kFaceBack = 16,  // -Z
    kFaceFront = 32, // +Z
    kFaceSides = kFaceLeft | kFaceRight | kFaceBack | kFaceFront,
    kFaceAll = 63,
};

class MeshMerge {
public:
    // Geometry added with this material goes into its sub-mesh (found by identity).
    int Slot(const std::shared_ptr<Material>& material);

    // A planar quad p0..p3 in order round its rim, facing `normal`, with one uv per corner.
    void AddQuad(int slot, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, const Vec3& normal,
                 const Vec2& uv0 = {0, 0}, const Vec2& uv1 = {1, 0}, const Vec2& uv2 = {1, 1},
                 const Vec2& uv3 = {0, 1});
    void AddTriangle(int slot, const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& normal,
                     const Vec2& uv0 = {0, 0}, const Vec2& uv1 = {1, 0}, const Vec2& uv2 = {0.5f, 1});
    // An axis-aligned box. Side uvs run in metres divided by `tile` (x along the face, y up from
    // the box's base), so a window texture keeps its scale on every building; top and bottom
    // use world x and z over tile.x.
    void AddBox(int slot, const Vec3& min, const Vec3& max, unsigned faces = kFaceAll, Vec2 tile = {1, 1});
    // Any mesh under a transform; `flat` splits shared vertices so every face is shaded as
    // one plane (the low-poly look for crowns and rocks).
    void AddMesh(int slot, const Mesh& mesh, const Mat4& transform, bool flat = false);

    bool empty() const;
    size_t vertexCount() const;
    // One mesh whose sub-mesh i draws with materials[i]; empty slots are dropped. Nullptr
    // when nothing was added.
    std::shared_ptr<Mesh> Build(const std::string& name,
                                std::vector<std::shared_ptr<Material>>& materials) const;

private:
    struct Part {
        std::shared_ptr<Material> material;
        std::vector<Vec3> vertices, normals;
        std::vector<Vec2> uv;
        std::vector<uint32_t> indices;
    };
    // Appends a triangle of existing vertices wound to face `normal`.
    static void Wind(Part& part, uint32_t a, uint32_t b, uint32_t c, const Vec3& normal);
    std::vector<Part> parts_;
};

} // namespace nagar
