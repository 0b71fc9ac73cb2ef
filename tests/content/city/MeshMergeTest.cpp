/*
 * Checks that boxes, quads, triangles and whole meshes added to a MeshMerge come out as one valid
 * mesh with a sub-mesh per material. Each case asks for a slot for its material, adds geometry to
 * that slot and then calls Build, which returns the mesh and fills the material list in sub-mesh
 * order. The winding helper is run on the results because back-face culling depends on it.
 */
#include "content/city/MeshMerge.h"

#include <gtest/gtest.h>

namespace nagar {
namespace {

// Every triangle must face along its vertices' normals, or the renderer culls the wrong side.
void ExpectWoundOutward(const Mesh& mesh) {
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
        // The cross product points to the side from which the triangle is wound. A triangle
        // without area gives zero and fails as well. Only the first corner's normal is compared.
        const Vec3 n = Vec3::Cross(mesh.vertices[b] - mesh.vertices[a], mesh.vertices[c] - mesh.vertices[a]);
        EXPECT_GT(Vec3::Dot(n, mesh.normals[a]), 0.0f) << "triangle " << i / 3;
    }
}

TEST(MeshMerge, GroupsGeometryByMaterialIntoSubMeshes) {
    auto red = std::make_shared<Material>("Red"), blue = std::make_shared<Material>("Blue");
    MeshMerge m;
    m.AddBox(m.Slot(red), {0, 0, 0}, {1, 2, 3});
    m.AddBox(m.Slot(blue), {5, 0, 0}, {6, 1, 1}, kFaceSides);
    // Red is asked for a second time and must get its first slot back, even though blue was added
    // in between.
    m.AddBox(m.Slot(red), {-2, 0, 0}, {-1, 1, 1}, kFaceTop);
    std::vector<std::shared_ptr<Material>> materials;
    auto mesh = m.Build("Merged", materials);
    ASSERT_TRUE(mesh);
    ASSERT_TRUE(mesh->IsValid());
    ASSERT_EQ(materials.size(), 2u);
    EXPECT_EQ(materials[0], red);
    EXPECT_EQ(materials[1], blue);
    ASSERT_EQ(mesh->subMeshCount(), 2);
    // Six faces of the full box and one top make 7 faces of 6 indices, 42 in all. Blue's four
    // sides add 24, starting at index 42.
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, (6 + 1) * 6u);
    EXPECT_EQ(mesh->GetSubMesh(1).indexCount, 4 * 6u);
    EXPECT_EQ(mesh->GetSubMesh(1).firstIndex, mesh->GetSubMesh(0).indexCount);
    EXPECT_FLOAT_EQ(mesh->bounds().min().x, -2);
    EXPECT_FLOAT_EQ(mesh->bounds().max().x, 6);
    EXPECT_FLOAT_EQ(mesh->bounds().max().z, 3);
    ExpectWoundOutward(*mesh);
}

TEST(MeshMerge, QuadsFaceTheGivenNormalWhateverTheCornerOrder) {
    auto mat = std::make_shared<Material>("M");
    for (Vec3 normal : {Vec3::Up(), Vec3::Down()}) {
        MeshMerge m;
        // The same corner order is used with opposite normals, so one of the two passes needs its
        // winding flipped.
        m.AddQuad(m.Slot(mat), {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, normal);
        m.AddTriangle(m.Slot(mat), {0, 1, 0}, {0, 1, 1}, {1, 1, 0}, normal);
        std::vector<std::shared_ptr<Material>> materials;
        auto mesh = m.Build("Q", materials);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->triangleCount(), 3u);
        ExpectWoundOutward(*mesh);
    }
}

TEST(MeshMerge, PlacesMeshesUnderTheirTransformSmoothOrFlat) {
    auto mat = std::make_shared<Material>("M");
    auto sphere = Mesh::Sphere(1.0f, 8, 6);
    for (bool flat : {false, true}) {
        MeshMerge m;
        const int slot = m.Slot(mat);
        m.AddMesh(slot, *sphere, Mat4::TRS({10, 5, 0}, Quat::Identity(), {2, 2, 2}), flat);
        std::vector<std::shared_ptr<Material>> materials;
        auto mesh = m.Build("S", materials);
        ASSERT_TRUE(mesh);
        ASSERT_TRUE(mesh->IsValid());
        EXPECT_NEAR(mesh->bounds().center.x, 10, 1e-4f);
        // The unit sphere is scaled by 2, so it reaches 2 from its centre.
        EXPECT_NEAR(mesh->bounds().extents.y, 2, 1e-4f);
        if (flat) {
            // Flat shading needs one normal per face, so each index gets its own vertex; the
            // smooth copy keeps the sphere's shared vertices.
            EXPECT_EQ(mesh->vertices.size(), mesh->indices.size()); // no vertex shared between faces
            ExpectWoundOutward(*mesh);
        } else {
            EXPECT_EQ(mesh->vertices.size(), sphere->vertices.size());
        }
    }
}

TEST(MeshMerge, NothingAddedBuildsNothing) {
    MeshMerge m;
    m.Slot(std::make_shared<Material>("Unused"));
    m.AddQuad(7, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, Vec3::Up()); // no such slot: ignored
    // Starts with an old entry to show that Build clears the list even when it returns no mesh.
    std::vector<std::shared_ptr<Material>> materials{std::make_shared<Material>("Stale")};
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(m.Build("E", materials), nullptr);
    EXPECT_TRUE(materials.empty());
}

} // namespace
} // namespace nagar
