// Builds the whole city (every slice, as a scene load runs them) into a fresh scene per
// iteration and reports its size; then draws it from the player's start and from above,
// offscreen at 1280x720, and reports the draw calls the renderer issued.
#include "content/city/City.h"
#include "engine/render/Camera.h"
#include "engine/render/GlContext.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Runtime.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace nagar {
namespace {

std::shared_ptr<CityInfo> Build(Scene& scene, uint64_t seed) {
    auto info = std::make_shared<CityInfo>();
    SceneBuild build;
    AddCitySlices(build, info, seed);
    for (const auto& slice : build.slices()) slice.run(scene);
    return info;
}

void Report(benchmark::State& state, const CityInfo& info) {
    state.counters["objects"] = info.objects;
    state.counters["renderers"] = info.renderers;
    state.counters["subMeshes"] = info.subMeshes;
    state.counters["colliders"] = info.colliders;
    state.counters["triangles"] = info.triangles;
}

void BM_CityBuild(benchmark::State& state) {
    std::shared_ptr<CityInfo> info;
    for (auto _ : state) {
        state.PauseTiming();
        auto runtime = std::make_unique<Runtime>();
        Scene& scene = runtime->CreateScene("City");
        state.ResumeTiming();
        info = Build(scene, 1);
        benchmark::DoNotOptimize(info.get());
        state.PauseTiming();
        runtime.reset(); // tearing the scene down is not part of the build
        state.ResumeTiming();
    }
    Report(state, *info);
}
BENCHMARK(BM_CityBuild)->Unit(benchmark::kMillisecond);

// The layout alone: how much of the build is planning rather than meshes and colliders.
void BM_CityLayout(benchmark::State& state) {
    for (auto _ : state) {
        CityLayout city = GenerateCityLayout(1);
        benchmark::DoNotOptimize(city.blocks.data());
    }
}
BENCHMARK(BM_CityLayout)->Unit(benchmark::kMillisecond);

// Arg 0: from the player's start along the street; arg 1: from 150 m above.
void BM_CityFrame(benchmark::State& state) {
    std::string error;
    auto context = OffscreenContext::Create(&error);
    if (!context) {
        state.SkipWithError(("no offscreen GL context: " + error).c_str());
        return;
    }
    Runtime runtime;
    Display& display = Display::Of(runtime);
    display.width = 1280;
    display.height = 720;
    Scene& scene = runtime.CreateScene("City");
    auto info = Build(scene, 1);
    SetupCityLook(scene);
    SceneObject& cam = scene.CreateObject("Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<Camera>().farClipPlane = 1400;
    if (state.range(0) == 0) {
        const Vec3 kerb = info->layout->parkedCarSpot;
        cam.transform().SetPosition(kerb + Vec3{-2, 1.7f, -4.5f});
        cam.transform().LookAt(kerb + Vec3{100, 1.0f, -4.5f});
    } else {
        cam.transform().SetPosition(info->overviewPoint);
        cam.transform().LookAt(info->layout->playerStart + Vec3{60, 0, 120});
    }
    scene.Step(0.02f);
    Renderer renderer(runtime);
    if (!renderer.Init(&error)) {
        state.SkipWithError(("renderer: " + error).c_str());
        return;
    }
    renderer.SetOutputSize(1280, 720);
    Image pixels;
    renderer.DrawFrame(scene);
    renderer.ReadPixels(pixels);
    for (auto _ : state) {
        renderer.DrawFrame(scene);
        renderer.ReadPixels(pixels);
    }
    Report(state, *info);
    state.counters["drawCalls"] = renderer.stats().drawCalls;
    state.counters["shadowDrawCalls"] = renderer.stats().shadowDrawCalls;
    state.counters["frameTriangles"] = renderer.stats().triangles;
}
BENCHMARK(BM_CityFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace nagar
