// Materials: named slots, per-renderer copies, textures in memory and in PNG files.
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/Runtime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace nagar {
namespace {

// Exercises materials without drawing a frame. Named properties and public fields are checked
// against each other, since a name set through one must show up in the other. Renderers start from
// a shared material and switch to a private copy when material() is called, so an edit must stay
// with one renderer. Images then go through a PNG file and back, and bad paths and empty images
// must be reported as failures.
TEST(MaterialSlots, IllumAndMainTextureMapToTheFields) {
    Material m("Lamp");
    auto on = Texture::Solid({1, 1, 0, 1});
    m.SetTexture("_Illum", on);
    m.SetTexture("_MainTex", Texture::Checker(8, 2, {1, 1, 1, 1}, {0, 0, 0, 1}));
    EXPECT_EQ(m.illumTexture, on);
    EXPECT_EQ(m.GetTexture("_EmissionMap"), on);
    EXPECT_TRUE(m.mainTexture);
    EXPECT_EQ(m.GetTexture("_Nothing"), nullptr);
    m.SetColor("_Color", {0.5f, 0, 0, 1});
    EXPECT_EQ(m.color, Vec4(0.5f, 0, 0, 1));
    m.SetFloat("_Brightness", 1.2f);
    EXPECT_FLOAT_EQ(m.GetFloat("_Brightness"), 1.2f);
    EXPECT_FLOAT_EQ(m.GetFloat("_Contrast", 1.0f), 1.0f);
    EXPECT_TRUE(m.HasProperty("_Illum"));
    EXPECT_FALSE(m.HasProperty("_Contrast"));
}

TEST(RendererMaterials, OwnCopiesNeverLeakIntoSharedOrCopiedRenderers) {
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    auto skin = std::make_shared<Material>("Skin", Vec4{0.8f, 0.6f, 0.5f, 1});
    SceneObject& a = scene.CreateObject("A");
    MeshRenderer& ra = a.AddComponent<MeshRenderer>(Mesh::Box(), skin);
    SceneObject& b = scene.CreateObject("B");
    MeshRenderer& rb = b.AddComponent<MeshRenderer>(Mesh::Box(), skin);

    // The first call to material() makes the private copy, so the edit below lands there and not
    // in skin, which rb still uses.
    Material* own = ra.material();
    ASSERT_TRUE(own);
    own->color = {1, 0, 0, 1};
    EXPECT_EQ(skin->color, Vec4(0.8f, 0.6f, 0.5f, 1)) << "the shared material is untouched";
    EXPECT_EQ(rb.sharedMaterial(), skin);
    EXPECT_EQ(ra.material(), own) << "the copy is made once";

    // A copy of the object shares A's copy until it asks for its own.
    SceneObject* c = scene.Instantiate(a, {}, Quat{});
    MeshRenderer* rc = c->GetComponent<MeshRenderer>();
    Material* cOwn = rc->material();
    EXPECT_NE(cOwn, own);
    cOwn->color = {0, 0, 1, 1};
    EXPECT_EQ(own->color, Vec4(1, 0, 0, 1));

    // Assigning a new shared array (day/night swaps) makes the next edit copy again.
    auto night = std::make_shared<Material>("Night");
    ra.sharedMaterials = {night};
    ra.material()->color = {0, 1, 0, 1};
    // Night still has its default white, so the green edit went to a fresh copy and not to the
    // array just assigned.
    EXPECT_EQ(night->color, Vec4(1, 1, 1, 1));
    // The array holds one material, so index 5 is out of range and yields null.
    EXPECT_EQ(ra.material(5), nullptr);
}

TEST(PngFiles, WriteThenReadKeepsEveryPixelAndBadFilesAreReported) {
    // Width and height differ, and alpha falls from 1 to 0.5, so swapped dimensions or a lost
    // alpha channel would fail the comparison.
    auto t = Texture::VerticalGradient(5, 7, {1, 0, 0, 1}, {0, 0, 1, 0.5f});
    // The process id keeps test runs going on at the same time from overwriting each other's file.
    std::string path = (std::filesystem::temp_directory_path() /
                        ("nagar-render-test-" + std::to_string(::getpid()) + ".png"))
                           .string();
    std::string error;
    ASSERT_TRUE(WritePng(path, t->image, &error)) << error;
    Image back;
    ASSERT_TRUE(ReadPng(path, back, &error)) << error;
    EXPECT_EQ(back.width, 5);
    EXPECT_EQ(back.height, 7);
    EXPECT_EQ(back.rgba, t->image.rgba);
    EXPECT_EQ(back.Pixel(0, 0)[0], 255) << "row 0 is the top";
    std::remove(path.c_str());

    // back still holds the 5 by 7 image here, which is what lets the width check below detect a
    // partial overwrite.
    EXPECT_FALSE(ReadPng("/nonexistent/nagar.png", back, &error));
    EXPECT_NE(error.find("/nonexistent/nagar.png"), std::string::npos);
    EXPECT_EQ(back.width, 5) << "a failed read leaves the image alone";
    EXPECT_FALSE(WritePng(path, Image{}, &error));
    EXPECT_FALSE(WritePng("/nonexistent/dir/out.png", t->image, &error));
    EXPECT_EQ(Texture::LoadPng("/nonexistent/nagar.png"), nullptr);
}

} // namespace
} // namespace nagar
