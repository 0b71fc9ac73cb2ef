// Generated meshes: valid index data, outward winding, the sizes asked for.
#include "engine/render/Mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace nagar {
namespace {

// Runs the shape generators through one parameterised check, then tests triangulation, mesh
// validity and bounds on their own. Each case pairs a factory with the box its mesh must fill, and
// the factory is called inside the test body. The check walks the index list three at a time and
// compares winding, stored normals and position with one another, so that an error in one of them
// shows against the others.
struct ShapeCase {
    const char* name;
    std::function<std::shared_ptr<Mesh>()> make;
    Vec3 min, max;
    bool convexAroundCentre; // every normal points away from the bounds centre
};

class GeneratedMesh : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(GeneratedMesh, IsValidWoundOutwardAndSized) {
    const ShapeCase& c = GetParam();
    auto m = c.make();
    ASSERT_TRUE(m);
    // This has to be an assertion that stops the test: the loop below uses the indices to reach
    // into vertices and normals with no range check of its own.
    ASSERT_TRUE(m->IsValid());
    ASSERT_GT(m->triangleCount(), 0u);
    ASSERT_EQ(m->normals.size(), m->vertices.size());
    for (size_t i = 0; i < m->indices.size(); i += 3) {
        const Vec3& a = m->vertices[m->indices[i]];
        const Vec3& b = m->vertices[m->indices[i + 1]];
        const Vec3& d = m->vertices[m->indices[i + 2]];
        // The cross product points to the side the winding faces: a (0,0,0), b (1,0,0), d (0,1,0)
        // gives (0,0,1). A triangle with no area gives zero and fails the strict comparison below.
        Vec3 face = Vec3::Cross(b - a, d - a);
        Vec3 n = m->normals[m->indices[i]] + m->normals[m->indices[i + 1]] + m->normals[m->indices[i + 2]];
        ASSERT_GT(Vec3::Dot(face, n), 0.0f) << c.name << " triangle " << i / 3 << " is wound inwards";
        // If winding and normals were both flipped, the test above would still pass. Comparing
        // with the direction from the bounds centre catches that, but holds only for convex
        // shapes.
        if (c.convexAroundCentre) {
            Vec3 centroid = (a + b + d) / 3.0f;
            ASSERT_GT(Vec3::Dot(face, centroid - m->bounds().center), 0.0f) << c.name << " faces inwards";
        }
    }
    for (const Vec3& n : m->normals) EXPECT_NEAR(n.Magnitude(), 1.0f, 1e-4f) << c.name;
    Vec3 lo = m->bounds().min(), hi = m->bounds().max();
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(lo[k], c.min[k], 1e-4f) << c.name << " axis " << k;
        EXPECT_NEAR(hi[k], c.max[k], 1e-4f) << c.name << " axis " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, GeneratedMesh,
    ::testing::Values(
        ShapeCase{"Box",
                  [] {
                      // The argument is the full size, so 2 by 4 by 6 reaches 1, 2 and 3 either
                      // side of the origin.
                      return Mesh::Box({2, 4, 6});
                  },
                  {-1, -2, -3},
                  {1, 2, 3},
                  true},
        ShapeCase{"Plane", [] { return Mesh::Plane(10, 4, 5, 2); }, {-5, 0, -2}, {5, 0, 2}, false},
        ShapeCase{"Cylinder",
                  [] { return Mesh::Cylinder(0.5f, 3, 16); },
                  {-0.5f, -1.5f, -0.5f},
                  {0.5f, 1.5f, 0.5f},
                  true},
        ShapeCase{"Sphere", [] { return Mesh::Sphere(2, 16, 8); }, {-2, -2, -2}, {2, 2, 2}, true},
        ShapeCase{"Capsule",
                  [] { return Mesh::Capsule(0.5f, 3, 16, 4); },
                  {-0.5f, -1.5f, -0.5f},
                  {0.5f, 1.5f, 0.5f},
                  true},
        ShapeCase{"Cone", [] { return Mesh::Cone(1, 2, 16); }, {-1, 0, -1}, {1, 2, 1}, true},
        ShapeCase{"ExtrudedSquare",
                  [] {
                      // The outline's second coordinate becomes z and the height runs along y from
                      // 0, hence a maximum of {2, 3, 2}.
                      return Mesh::Extrude({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, 3);
                  },
                  {0, 0, 0},
                  {2, 3, 2},
                  true},
        // Clockwise and concave: an L, wound the other way round.
        ShapeCase{"ExtrudedL",
                  [] {
                      // The bounds centre (1.5, 0.5, 1.5) lies in the notch, outside the solid.
                      // The wall at x = 1 rightly faces +x, towards that centre, so the convex
                      // check must be off.
                      return Mesh::Extrude({{0, 0}, {0, 3}, {1, 3}, {1, 1}, {3, 1}, {3, 0}}, 1);
                  },
                  {0, 0, 0},
                  {3, 1, 3},
                  false},
        ShapeCase{"Quad", [] { return Mesh::Quad(2, 1); }, {-1, -0.5f, 0}, {1, 0.5f, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Triangulation, CoversTheAreaOfAConcavePolygonAndRefusesBadInput) {
    std::vector<Vec2> l = {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}; // area 5
    std::vector<uint32_t> tris = TriangulatePolygon(l);
    // A simple polygon with n corners splits into n - 2 triangles: 6 corners give 4 triangles, or
    // 12 indices.
    ASSERT_EQ(tris.size(), 3u * (l.size() - 2));
    float area = 0;
    for (size_t i = 0; i < tris.size(); i += 3) {
        const Vec2 &a = l[tris[i]], &b = l[tris[i + 1]], &c = l[tris[i + 2]];
        float signedArea = 0.5f * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
        EXPECT_GT(signedArea, 0.0f) << "triangles keep the outline's winding";
        area += signedArea;
    }
    // Since the signed areas are each positive, an overlap cannot be cancelled out and would push
    // the sum past 5.
    EXPECT_NEAR(area, 5.0f, 1e-4f);

    EXPECT_TRUE(TriangulatePolygon({{0, 0}, {1, 0}}).empty());
    EXPECT_TRUE(TriangulatePolygon({{0, 0}, {1, 0}, {2, 0}}).empty()) << "no area";
    EXPECT_TRUE(Mesh::Extrude({{0, 0}, {1, 1}}, 2)->vertices.empty());
}

TEST(MeshData, ValidityCatchesBadIndicesAndChangesMoveTheBounds) {
    auto m = Mesh::Box();
    uint64_t v0 = m->version();
    m->indices.push_back(uint32_t(m->vertices.size()));
    EXPECT_FALSE(m->IsValid()) << "index past the end and a partial triangle";
    m->indices.pop_back();
    // Each pair is a first index and a count: 30 + 12 = 42 runs past the box's indices, while 18 +
    // 18 = 36 below fits.
    m->subMeshes = {{0, 30}, {30, 12}};
    EXPECT_FALSE(m->IsValid()) << "sub-mesh past the end";
    m->subMeshes = {{0, 18}, {18, 18}};
    EXPECT_TRUE(m->IsValid());
    EXPECT_EQ(m->subMeshCount(), 2);
    // An index beyond the two sub-meshes gives an empty range, so a caller draws nothing.
    EXPECT_EQ(m->GetSubMesh(5).indexCount, 0u);

    for (Vec3& p : m->vertices) p += Vec3{10, 0, 0};
    // The vertices were edited in place through a public array, so this call must follow the edit
    // before version and bounds are read.
    m->MarkChanged();
    EXPECT_GT(m->version(), v0);
    EXPECT_NEAR(m->bounds().center.x, 10.0f, 1e-5f);
}

TEST(BoundsTransform, RotatedBoxGrowsToHoldItsCorners) {
    Bounds b{{0, 0, 0}, {1, 1, 1}};
    // Scale applies first, giving half sizes 1, 2, 1. Turning 45 degrees about y then makes x and
    // z each cos 45 + sin 45 = 1.414 and leaves y at 2.
    Bounds r = b.Transformed(Mat4::TRS({5, 0, 0}, Quat::Euler(0, 45, 0), {1, 2, 1}));
    EXPECT_NEAR(r.center.x, 5.0f, 1e-5f);
    EXPECT_NEAR(r.extents.x, std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(r.extents.y, 2.0f, 1e-5f);
    EXPECT_NEAR(r.extents.z, std::sqrt(2.0f), 1e-4f);
}

} // namespace
} // namespace nagar
