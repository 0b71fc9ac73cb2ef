// Mesh generators build vertices with their normals first and then wind every triangle to
// face along its vertices' normals, so no shape can come out inside-out.
#include "Mesh.h"

#include "engine/base/MathUtil.h"

#include <cmath>

namespace nagar {

void Bounds::Encapsulate(const Vec3& p) {
    // Both corners are worked out before the assignment, because min() and max() derive from the
    // center and extents being replaced.
    Vec3 lo = Vec3::Min(min(), p), hi = Vec3::Max(max(), p);
    *this = FromMinMax(lo, hi);
}

void Bounds::Encapsulate(const Bounds& b) {
    Vec3 lo = Vec3::Min(min(), b.min()), hi = Vec3::Max(max(), b.max());
    *this = FromMinMax(lo, hi);
}

bool Bounds::Contains(const Vec3& p) const {
    Vec3 d = p - center;
    // Points exactly on a face count as inside.
    return std::fabs(d.x) <= extents.x && std::fabs(d.y) <= extents.y && std::fabs(d.z) <= extents.z;
}

Bounds Bounds::Transformed(const Mat4& m) const {
    // Arvo's method: the new half extent on each axis is the sum of |m| times the old ones.
    Vec3 c = m.MultiplyPoint3x4(center);
    Vec3 e;
    for (int row = 0; row < 3; ++row) {
        // The matrix is indexed column first, so m.m[0][row] is the x axis's share of this row. A
        // quarter turn about Y takes half extents (1, 2, 3) to (3, 2, 1); without fabs, negative
        // entries would shrink the box.
        e[row] = std::fabs(m.m[0][row]) * extents.x + std::fabs(m.m[1][row]) * extents.y +
                 std::fabs(m.m[2][row]) * extents.z;
    }
    return {c, e};
}

void Mesh::MarkChanged() {
    if (vertices.empty()) {
        bounds_ = {};
    } else {
        Vec3 lo = vertices[0], hi = vertices[0];
        for (const Vec3& v : vertices) {
            lo = Vec3::Min(lo, v);
            hi = Vec3::Max(hi, v);
        }
        bounds_ = Bounds::FromMinMax(lo, hi);
    }
    // The version rises even for an empty mesh, so anything comparing version() can tell that the
    // arrays changed.
    ++version_;
}

// Rebuilds smooth normals from the triangles, replacing any that were there. It leaves bounds and
// version alone, so MarkChanged is still needed afterwards.
void Mesh::RecalculateNormals() {
    normals.assign(vertices.size(), Vec3{});
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
        // The cross product is left unnormalised: its length is twice the triangle's area, so
        // large faces weigh more in a shared vertex's normal.
        Vec3 n = Vec3::Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    // Vertices used by no triangle, or whose face normals cancel out, get up instead of a division
    // by almost zero.
    for (Vec3& n : normals) n = n.Magnitude() > kEpsilon ? n.Normalized() : Vec3::Up();
}

// With no sub-meshes listed, every index yields the whole list; otherwise an index out of range
// yields an empty range.
SubMesh Mesh::GetSubMesh(int index) const {
    if (subMeshes.empty()) return {0, uint32_t(indices.size())};
    if (index < 0 || index >= int(subMeshes.size())) return {};
    return subMeshes[size_t(index)];
}

bool Mesh::IsValid() const {
    if (indices.size() % 3 != 0) return false;
    if (!normals.empty() && normals.size() != vertices.size()) return false;
    if (!uv.empty() && uv.size() != vertices.size()) return false;
    for (uint32_t i : indices)
        if (i >= vertices.size()) return false;
    // The sum is done in size_t, since firstIndex + indexCount could wrap round in 32 bits and
    // pass the test.
    for (const SubMesh& s : subMeshes)
        if (size_t(s.firstIndex) + s.indexCount > indices.size()) return false;
    return true;
}

namespace {

// Collects one shape's vertices and triangles. Vertex fills the three arrays in step, and Triangle
// reads the stored normals to choose the winding, so a triangle's vertices must be added before
// it.
struct Builder {
    std::shared_ptr<Mesh> mesh = std::make_shared<Mesh>();

    uint32_t Vertex(const Vec3& p, const Vec3& n, const Vec2& t) {
        mesh->vertices.push_back(p);
        mesh->normals.push_back(n);
        mesh->uv.push_back(t);
        return uint32_t(mesh->vertices.size() - 1);
    }
    void Triangle(uint32_t a, uint32_t b, uint32_t c) {
        const auto& v = mesh->vertices;
        // This is the squared length of the cross product, so the limit of 1e-14 drops triangles
        // with an area below about 5e-8.
        Vec3 face = Vec3::Cross(v[b] - v[a], v[c] - v[a]);
        if (face.SqrMagnitude() < 1e-14f) return; // degenerate (sphere poles)
        Vec3 n = mesh->normals[a] + mesh->normals[b] + mesh->normals[c];
        // A face pointing against the sum of its vertex normals has two corners swapped, which
        // reverses it. Callers can therefore list corners in either direction, but the normals
        // they pass must point outward.
        if (Vec3::Dot(face, n) < 0) std::swap(b, c);
        mesh->indices.insert(mesh->indices.end(), {a, b, c});
    }
    // a-b-c-d around the quad, either direction.
    void Quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        // Each half is wound and checked for zero area separately. Where one edge of the quad
        // shrinks to a point, as at a sphere's pole, one half is dropped and the other still
        // closes the surface.
        Triangle(a, b, c);
        Triangle(a, c, d);
    }
    std::shared_ptr<Mesh> Done(const char* name) {
        mesh->name = name;
        mesh->MarkChanged();
        return mesh;
    }
};

// Rows of vertex rings joined into quads; each ring has segments + 1 vertices (the seam is
// duplicated so texture coordinates wrap).
void JoinRings(Builder& b, uint32_t firstRing, int ringCount, int segments) {
    uint32_t stride = uint32_t(segments + 1);
    for (int r = 0; r + 1 < ringCount; ++r)
        for (int s = 0; s < segments; ++s) {
            // With 4 segments the stride is 5, so row 1, segment 2 starts at vertex 7 and joins 7,
            // 8, 13, 12.
            uint32_t i0 = firstRing + uint32_t(r) * stride + uint32_t(s);
            b.Quad(i0, i0 + 1, i0 + stride + 1, i0 + stride);
        }
}

// Adds a flat disc as a fan around a centre vertex. The rim gets its own vertices, because the
// side wall's vertices at the same positions carry different normals and texture coordinates.
void Cap(Builder& b, float y, float radius, int segments, const Vec3& normal) {
    uint32_t centre = b.Vertex({0, y, 0}, normal, {0.5f, 0.5f});
    uint32_t first = uint32_t(b.mesh->vertices.size());
    for (int s = 0; s <= segments; ++s) {
        float a = 2.0f * kPi * float(s) / float(segments);
        float c = std::cos(a), sn = std::sin(a);
        b.Vertex({c * radius, y, sn * radius}, normal, {0.5f + 0.5f * c, 0.5f + 0.5f * sn});
    }
    for (int s = 0; s < segments; ++s) b.Triangle(centre, first + uint32_t(s), first + uint32_t(s) + 1);
}

// Latitude rings of a sphere split at the equator: each entry is (polar angle, y offset).
std::shared_ptr<Mesh> Rings(const char* name, float radius, int segments,
                            const std::vector<std::pair<float, float>>& latitudes, float totalHeight) {
    Builder b;
    // Fewer than three segments would enclose no volume.
    segments = std::max(3, segments);
    for (size_t r = 0; r < latitudes.size(); ++r) {
        auto [phi, offset] = latitudes[r];
        for (int s = 0; s <= segments; ++s) {
            float theta = 2.0f * kPi * float(s) / float(segments);
            // The polar angle runs from 0 at the top to pi at the bottom. The unit vector serves
            // as both the normal and, times the radius, the position before the offset.
            Vec3 n{std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta)};
            Vec3 p = n * radius + Vec3{0, offset, 0};
            // v follows height, not ring number: with a total height of 2, y = -1 gives 0, y = 0
            // gives 0.5 and y = 1 gives 1.
            float v = totalHeight > 0 ? 0.5f + p.y / totalHeight : 0.5f;
            b.Vertex(p, n, {float(s) / float(segments), v});
        }
    }
    JoinRings(b, 0, int(latitudes.size()), segments);
    return b.Done(name);
}

// Shoelace formula: positive when the outline runs counter-clockwise with x to the right and y up,
// negative when clockwise.
float SignedArea(const std::vector<Vec2>& p) {
    float a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Vec2& u = p[i];
        const Vec2& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return 0.5f * a;
}

// Twice the signed area of o, a, b: positive when b lies to the left of the line from o to a.
float Cross2(const Vec2& o, const Vec2& a, const Vec2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

} // namespace

// Repeatedly cuts off a convex corner whose triangle holds no other remaining point, until three
// points are left. For (0,0), (4,0), (1,1), (0,4), corner 0 is refused because point 2 lies inside
// it; corner 1 is cut as 0, 1, 2, leaving 0, 2, 3.
std::vector<uint32_t> TriangulatePolygon(const std::vector<Vec2>& polygon) {
    std::vector<uint32_t> out;
    size_t n = polygon.size();
    if (n < 3) return out;
    float area = SignedArea(polygon);
    if (std::fabs(area) < 1e-9f) return out;
    // Work counter-clockwise; flip the output back at the end if the input was clockwise.
    std::vector<uint32_t> ring(n);
    // The ring holds indices into the caller's polygon, so the output refers to the original
    // points even when the order is reversed.
    for (size_t i = 0; i < n; ++i) ring[i] = uint32_t(area > 0 ? i : n - 1 - i);
    // Each pass cuts one corner or returns, so n - 3 passes are enough; the guard is only a
    // backstop against endless looping.
    size_t guard = n * n + 8;
    while (ring.size() > 3 && guard-- > 0) {
        bool clipped = false;
        for (size_t i = 0; i < ring.size(); ++i) {
            uint32_t ia = ring[(i + ring.size() - 1) % ring.size()], ib = ring[i],
                     ic = ring[(i + 1) % ring.size()];
            const Vec2 &a = polygon[ia], &b = polygon[ib], &c = polygon[ic];
            if (Cross2(a, b, c) <= 1e-12f) continue; // reflex or flat corner
            bool empty = true;
            for (uint32_t j : ring) {
                if (j == ia || j == ib || j == ic) continue;
                const Vec2& p = polygon[j];
                // Points on the triangle's edge count as inside, so an ear touching another part
                // of the outline is not cut.
                if (Cross2(a, b, p) >= 0 && Cross2(b, c, p) >= 0 && Cross2(c, a, p) >= 0) {
                    empty = false;
                    break;
                }
            }
            if (!empty) continue;
            out.insert(out.end(), {ia, ib, ic});
            ring.erase(ring.begin() + std::ptrdiff_t(i));
            clipped = true;
            break;
        }
        // Triangles already collected are discarded, so callers get a full triangulation or
        // nothing.
        if (!clipped) return {}; // self-intersecting input
    }
    if (ring.size() == 3) out.insert(out.end(), {ring[0], ring[1], ring[2]});
    if (area < 0)
        for (size_t i = 0; i < out.size(); i += 3) std::swap(out[i + 1], out[i + 2]);
    return out;
}

// Each face has four vertices of its own, 24 in all, because a corner shared by three faces needs
// three different normals.
std::shared_ptr<Mesh> Mesh::Box(const Vec3& size) {
    Builder b;
    Vec3 h = size * 0.5f;
    struct Face {
        Vec3 n, u, v;
    };
    const Face faces[6] = {{{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                           {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
                           {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}};
    for (const Face& f : faces) {
        uint32_t first = uint32_t(b.mesh->vertices.size());
        for (int i = 0; i < 4; ++i) {
            // The signs go round the face as (-,-), (+,-), (+,+), (-,+), the order Quad expects; a
            // crossed order would fold it.
            float su = (i == 1 || i == 2) ? 1.0f : -1.0f;
            float sv = (i >= 2) ? 1.0f : -1.0f;
            // Corners are built on a cube from -1 to 1 and then scaled by the half size. For size
            // (2, 4, 6), the first +X corner (1, -1, -1) becomes (1, -2, -3).
            Vec3 p = f.n + f.u * su + f.v * sv;
            b.Vertex(Vec3::Scale(p, h), f.n, {0.5f + 0.5f * su, 0.5f + 0.5f * sv});
        }
        b.Quad(first, first + 1, first + 2, first + 3);
    }
    return b.Done("Box");
}

std::shared_ptr<Mesh> Mesh::Plane(float width, float depth, int segmentsX, int segmentsZ) {
    Builder b;
    segmentsX = std::max(1, segmentsX);
    segmentsZ = std::max(1, segmentsZ);
    // Each row along x has segmentsX + 1 vertices, matching the stride JoinRings assumes. Two
    // segments each way give 9 vertices and 4 quads.
    for (int z = 0; z <= segmentsZ; ++z)
        for (int x = 0; x <= segmentsX; ++x) {
            float u = float(x) / float(segmentsX), v = float(z) / float(segmentsZ);
            b.Vertex({(u - 0.5f) * width, 0, (v - 0.5f) * depth}, Vec3::Up(), {u, v});
        }
    JoinRings(b, 0, segmentsZ + 1, segmentsX);
    return b.Done("Plane");
}

std::shared_ptr<Mesh> Mesh::Cylinder(float radius, float height, int segments) {
    Builder b;
    segments = std::max(3, segments);
    for (int ring = 0; ring < 2; ++ring) {
        float y = ring == 0 ? -height * 0.5f : height * 0.5f;
        for (int s = 0; s <= segments; ++s) {
            float a = 2.0f * kPi * float(s) / float(segments);
            Vec3 n{std::cos(a), 0, std::sin(a)};
            b.Vertex({n.x * radius, y, n.z * radius}, n, {float(s) / float(segments), float(ring)});
        }
    }
    JoinRings(b, 0, 2, segments);
    Cap(b, height * 0.5f, radius, segments, Vec3::Up());
    Cap(b, -height * 0.5f, radius, segments, Vec3::Down());
    return b.Done("Cylinder");
}

std::shared_ptr<Mesh> Mesh::Sphere(float radius, int segments, int rings) {
    rings = std::max(2, rings);
    std::vector<std::pair<float, float>> lat;
    // Includes both poles, so there are rings + 1 latitudes; two rings is the least that leaves an
    // equator between them.
    for (int r = 0; r <= rings; ++r) lat.push_back({kPi * float(r) / float(rings), 0.0f});
    return Rings("Sphere", radius, segments, lat, 2.0f * radius);
}

std::shared_ptr<Mesh> Mesh::Capsule(float radius, float height, int segments, int capRings) {
    capRings = std::max(1, capRings);
    // Half the length of the straight part: radius 0.5 and height 2 give 0.5, so the hemispheres
    // reach y = 1 and y = -1.
    float half = std::max(0.0f, height * 0.5f - radius);
    std::vector<std::pair<float, float>> lat;
    for (int r = 0; r <= capRings; ++r) lat.push_back({0.5f * kPi * float(r) / float(capRings), half});
    // The equator is listed twice, at +half and -half, and the band joining the two rows is the
    // straight side. When half is 0 the rows coincide and that band's triangles are dropped as
    // degenerate.
    for (int r = 0; r <= capRings; ++r)
        lat.push_back({0.5f * kPi + 0.5f * kPi * float(r) / float(capRings), -half});
    return Rings("Capsule", radius, segments, lat, std::max(height, 2.0f * radius));
}

std::shared_ptr<Mesh> Mesh::Cone(float radius, float height, int segments) {
    Builder b;
    segments = std::max(3, segments);
    float slant = std::sqrt(radius * radius + height * height);
    for (int s = 0; s <= segments; ++s) {
        float a = 2.0f * kPi * float(s) / float(segments);
        // The side normal leans up by the cone's half-angle.
        Vec3 n = slant > 0 ? Vec3{std::cos(a) * height, radius, std::sin(a) * height} / slant : Vec3::Up();
        float u = float(s) / float(segments);
        b.Vertex({std::cos(a) * radius, 0, std::sin(a) * radius}, n, {u, 0});
        // The apex is repeated for each segment so that it can carry the normal of its own
        // direction; a single tip vertex could hold only one.
        b.Vertex({0, height, 0}, n, {u, 1});
    }
    for (int s = 0; s < segments; ++s) {
        // Vertices alternate base, apex, so segment 3 starts at 6 and its triangle is 6, 8, 7.
        uint32_t i = uint32_t(s) * 2;
        b.Triangle(i, i + 2, i + 1);
    }
    Cap(b, 0, radius, segments, Vec3::Down());
    return b.Done("Cone");
}

std::shared_ptr<Mesh> Mesh::Extrude(const std::vector<Vec2>& polygon, float height) {
    Builder b;
    std::vector<uint32_t> tris = TriangulatePolygon(polygon);
    // A polygon that cannot be triangulated gives a named mesh with no geometry, not a null
    // pointer.
    if (tris.empty()) return b.Done("Extrusion");
    float area = SignedArea(polygon);
    size_t n = polygon.size();
    float perimeter = 0;
    for (size_t i = 0; i < n; ++i) {
        const Vec2& p0 = polygon[i];
        const Vec2& p1 = polygon[(i + 1) % n];
        Vec2 d = p1 - p0;
        float len = d.Magnitude();
        if (len < 1e-6f) continue;
        // Outward in the XZ plane: to the right of the edge for a counter-clockwise outline.
        Vec3 out = area > 0 ? Vec3{d.y, 0, -d.x} / len : Vec3{-d.y, 0, d.x} / len;
        // Each wall has four vertices of its own, which keeps the corners sharp. Texture u carries
        // on along the outline in metres, so a pattern runs round corners without restarting.
        uint32_t a = b.Vertex({p0.x, 0, p0.y}, out, {perimeter, 0});
        uint32_t c = b.Vertex({p1.x, 0, p1.y}, out, {perimeter + len, 0});
        uint32_t e = b.Vertex({p1.x, height, p1.y}, out, {perimeter + len, height});
        uint32_t f = b.Vertex({p0.x, height, p0.y}, out, {perimeter, height});
        b.Quad(a, c, e, f);
        perimeter += len;
    }
    for (int cap = 0; cap < 2; ++cap) {
        float y = cap == 0 ? height : 0.0f;
        Vec3 normal = cap == 0 ? Vec3::Up() : Vec3::Down();
        uint32_t first = uint32_t(b.mesh->vertices.size());
        for (const Vec2& p : polygon) b.Vertex({p.x, y, p.y}, normal, {p.x, p.y});
        // The same triangles serve both caps, since Builder winds each one to match its cap's
        // normal.
        for (size_t i = 0; i < tris.size(); i += 3)
            b.Triangle(first + tris[i], first + tris[i + 1], first + tris[i + 2]);
    }
    return b.Done("Extrusion");
}

std::shared_ptr<Mesh> Mesh::Quad(float width, float height) {
    Builder b;
    float hw = width * 0.5f, hh = height * 0.5f;
    Vec3 n = Vec3::Back();
    uint32_t a = b.Vertex({-hw, -hh, 0}, n, {0, 0});
    uint32_t c = b.Vertex({hw, -hh, 0}, n, {1, 0});
    uint32_t d = b.Vertex({hw, hh, 0}, n, {1, 1});
    uint32_t e = b.Vertex({-hw, hh, 0}, n, {0, 1});
    // Going round the outline keeps the a-d diagonal inside the quad.
    b.Quad(a, c, d, e);
    return b.Done("Quad");
}

} // namespace nagar
