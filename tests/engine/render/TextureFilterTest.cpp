// Texture filtering close up: a wall a metre from the camera, its texture magnified many times.
#include "engine/base/MathUtil.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderWorld.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/Runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace nagar {
namespace {

constexpr int kW = 320, kH = 180;

// Pixels along a row through two cells whose brightness is well between the darkest and the brightest:
// the blur across the edges between the texture's black and white cells.
int BlurredPixels(FilterMode filter) {
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    Display::Of(rt) = Display{kW, kH};
    SceneObject& cam = scene.CreateObject("Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<Camera>(); // at the origin, looking along +Z
    auto texture = Texture::Checker(4, 2, {0, 0, 0, 1}, {1, 1, 1, 1});
    texture->filterMode = filter;
    // The texture glows on a black wall: what the camera sees is the texture alone, unlit.
    auto material = std::make_shared<Material>("Wall", Vec4{0, 0, 0, 1});
    material->illumTexture = texture;
    material->emissionColor = {1, 1, 1, 1};
    material->specular = 0;
    SceneObject& wall = scene.CreateObject("Wall");
    wall.transform().SetPosition({0, 0, 1});
    wall.AddComponent<MeshRenderer>(Mesh::Quad(3, 3), material);

    Image img;
    std::string error;
    if (!RenderSceneToImage(scene, kW, kH, img, &error)) {
        ADD_FAILURE() << error;
        return -1;
    }
    if (const char* dir = std::getenv("NAGAR_SHOT_DIR"))
        WritePng(std::string(dir) + "/filter" + std::to_string(int(filter)) + ".png", img);
    std::vector<float> row;
    for (int x = 0; x < kW; ++x) {
        const uint8_t* p = img.Pixel(x, kH / 4);
        row.push_back(float(p[0]) + float(p[1]) + float(p[2]));
    }
    const auto [low, high] = std::minmax_element(row.begin(), row.end());
    EXPECT_GT(*high - *low, 200.0f) << "the cells differ";
    const float margin = (*high - *low) * 0.15f;
    return int(std::count_if(row.begin(), row.end(),
                             [&](float v) { return v > *low + margin && v < *high - margin; }));
}

TEST(TextureFiltering, CrispKeepsPaintedEdgesHardCloseUp) {
    const int crisp = BlurredPixels(FilterMode::Crisp);
    const int bilinear = BlurredPixels(FilterMode::Bilinear);
    if (bilinear < 0 || crisp < 0) return;
    // Bilinear smears each edge over a whole texel (tens of pixels here); crisp leaves at most a
    // pixel or two that the image effects soften.
    EXPECT_GT(bilinear, 30);
    EXPECT_LE(crisp, 6);
}

} // namespace
} // namespace nagar
