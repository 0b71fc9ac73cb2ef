#pragma once
// Triangle meshes and their procedural generators. Front faces wind clockwise as seen from
// outside (the outward normal is cross(b - a, c - a)), to suit the left-handed world.

#include "engine/base/Mat4.h"
#include "engine/base/Vec.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nagar {

// Axis-aligned box as centre and half extents.
struct Bounds {
    Vec3 center;
    Vec3 extents;

    static Bounds FromMinMax(const Vec3& min, const Vec3& max) {
        return {(min + max) * 0.5f, (max - min) * 0.5f};
    }
    Vec3 min() const { return center - extents; }
    Vec3 max() const { return center + extents; }
    Vec3 size() const { return extents * 2.0f; }
    void Encapsulate(const Vec3& p);
    void Encapsulate(const Bounds& b);
    bool Contains(const Vec3& p) const;
    // The box around this box after an affine transform.
    Bounds Transformed(const Mat4& m) const;
};

// A range of the index list drawn with one material.
struct SubMesh {
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

class Mesh {
public:
    std::string name;
    std::vector<Vec3> vertices;
    std::vector<Vec3> normals; // one per vertex, or empty (then RecalculateNormals)
    std::vector<Vec2> uv;      // one per vertex, or empty
    std::vector<uint32_t> indices;
    std::vector<SubMesh> subMeshes; // empty: the whole index list is one sub-mesh

    // Call after editing the arrays: bounds are recomputed and the GPU copy refreshed.
    void MarkChanged();
    void RecalculateNormals();
    const Bounds& bounds() const { return bounds_; }
    uint64_t version() const { return version_; }
    int subMeshCount() const { return subMeshes.empty() ? 1 : int(subMeshes.size()); }
    SubMesh GetSubMesh(int index) const;
    size_t triangleCount() const { return indices.size() / 3; }
    // Indices in range, arrays of matching lengths, whole triangles: what the renderer needs.
    bool IsValid() const;

    // Generators. Sizes in metres; every shape is centred on the origin except where noted.
    static std::shared_ptr<Mesh> Box(const Vec3& size = Vec3::One());
    // Facing +Y at y = 0; `segments` subdivisions along each side.
    static std::shared_ptr<Mesh> Plane(float width, float depth, int segmentsX = 1, int segmentsZ = 1);
    // Axis along Y.
    static std::shared_ptr<Mesh> Cylinder(float radius, float height, int segments = 24);
    static std::shared_ptr<Mesh> Sphere(float radius, int segments = 24, int rings = 16);
    // Total height along Y, caps included; a height below 2 * radius gives a sphere.
    static std::shared_ptr<Mesh> Capsule(float radius, float height, int segments = 24, int capRings = 6);
    // Base at y = 0, apex at y = height.
    static std::shared_ptr<Mesh> Cone(float radius, float height, int segments = 24);
    // A simple polygon in the XZ plane (x, z per point, either winding, concave allowed)
    // extruded from y = 0 to y = height, with caps. Empty for fewer than 3 points.
    static std::shared_ptr<Mesh> Extrude(const std::vector<Vec2>& polygon, float height);
    // A unit quad in the XY plane facing -Z (towards a camera looking along +Z): billboards, decals.
    static std::shared_ptr<Mesh> Quad(float width = 1.0f, float height = 1.0f);

private:
    Bounds bounds_;
    uint64_t version_ = 0;
};

// Ear-clipping triangulation of a simple polygon; triangles come out wound like the input.
// Returns index triples into `polygon`; empty when it cannot be triangulated.
std::vector<uint32_t> TriangulatePolygon(const std::vector<Vec2>& polygon);

} // namespace nagar
