// The world's navigation mesh: the city's walkways built into tiles on one core, with the
// settings the world scene uses, as one whole build (the scene load spreads the same tiles over
// its slices).
#include "content/city/CityLayout.h"
#include "content/city/CityWalkways.h"
#include "engine/nav/NavMesh.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"

#include <benchmark/benchmark.h>

namespace nagar {
namespace {

void BM_WorldWalkwaysMesh(benchmark::State& state) {
    const CityLayout city = GenerateCityLayout(1);
    NavMeshBuildSettings settings;
    if (state.range(0) > 0) settings.cellSize = float(state.range(0)) / 100.0f;
    if (state.range(1) > 0) settings.tileSize = int(state.range(1));
    for (auto _ : state) {
        Runtime rt;
        Scene& scene = rt.CreateScene("World");
        NavMesh& nav = scene.Service<NavMesh>();
        AddCityWalkways(nav, city);
        const bool ok = nav.Build(settings);
        state.counters["tiles"] = nav.tileCount();
        state.counters["polygons"] = nav.polygonCount();
        if (!ok) state.SkipWithError("build failed");
    }
}
// Cell size in centimetres and tile size in cells; 0 keeps the default.
BENCHMARK(BM_WorldWalkwaysMesh)
    ->Args({0, 0})
    ->Args({40, 64})
    ->Args({50, 48})
    ->Args({50, 64})
    ->Args({60, 64})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace
} // namespace nagar
