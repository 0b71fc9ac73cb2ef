// One frame of 10,000 boxes (one mesh, one material: a single instanced batch per pass) on a
// ground plane under a shadow-casting sun, at each quality level, 1280x720, offscreen on
// whatever GL the machine gives (llvmpipe without a GPU). Each iteration draws the frame and
// reads it back, since the read is what waits for a software rasteriser to finish.
#include "engine/render/Camera.h"
#include "engine/render/GlContext.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace nagar {
namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr int kGridSide = 100; // 100 x 100 boxes
constexpr float kSpacing = 2.0f;

void BuildBoxGrid(Scene& scene) {
    auto mesh = Mesh::Box({1, 1, 1});
    auto paint = std::make_shared<Material>("Crate", Vec4{0.75f, 0.55f, 0.35f, 1});
    const float half = float(kGridSide - 1) * kSpacing * 0.5f;
    for (int z = 0; z < kGridSide; ++z)
        for (int x = 0; x < kGridSide; ++x) {
            SceneObject& box = scene.CreateObject("Box");
            box.transform().SetPosition({float(x) * kSpacing - half, 0.5f, float(z) * kSpacing - half});
            box.AddComponent<MeshRenderer>(mesh, paint);
        }
    SceneObject& ground = scene.CreateObject("Ground");
    ground.AddComponent<MeshRenderer>(Mesh::Plane(240, 240, 4, 4),
                                      std::make_shared<Material>("Ground", Vec4{0.5f, 0.55f, 0.45f, 1}));

    SceneObject& sun = scene.CreateObject("Sun");
    sun.transform().SetEulerAngles({45, -30, 0});
    Light& light = sun.AddComponent<Light>(LightType::Directional);
    light.shadows = LightShadows::Soft;

    // From one corner of the grid, looking across it, so near boxes fill the view and the far
    // ones are small: the whole grid is in the frustum at the high level's draw distance.
    SceneObject& cam = scene.CreateObject("Camera");
    cam.transform().SetPosition({-half - 10, 25, -half - 10});
    cam.transform().LookAt({0, 0, 0});
    cam.AddComponent<Camera>().farClipPlane = 400;
}

void BM_BoxGridFrame(benchmark::State& state) {
    const int level = int(state.range(0));
    std::string error;
    auto context = OffscreenContext::Create(&error);
    if (!context) {
        state.SkipWithError(("no offscreen GL context: " + error).c_str());
        return;
    }
    Runtime runtime;
    QualitySettings::Of(runtime).SetQualityLevel(level);
    Display& display = Display::Of(runtime);
    display.width = kWidth;
    display.height = kHeight;
    Scene& scene = runtime.CreateScene("BoxGrid");
    BuildBoxGrid(scene);
    scene.Step(0.02f);

    Renderer renderer(runtime);
    if (!renderer.Init(&error)) {
        state.SkipWithError(("renderer: " + error).c_str());
        return;
    }
    renderer.SetOutputSize(kWidth, kHeight);
    Image pixels;
    // The first frame uploads the meshes and makes the targets; keep it out of the timing.
    renderer.DrawFrame(scene);
    renderer.ReadPixels(pixels);
    for (auto _ : state) {
        renderer.DrawFrame(scene);
        benchmark::DoNotOptimize(renderer.ReadPixels(pixels));
    }
    const RenderStats& s = renderer.stats();
    state.counters["drawCalls"] = s.drawCalls;
    state.counters["shadowDrawCalls"] = s.shadowDrawCalls;
    state.counters["instances"] = s.instances;
    state.counters["triangles"] = s.triangles;
    state.SetLabel(context->Description());
}
BENCHMARK(BM_BoxGridFrame)
    ->ArgName("quality")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace nagar
