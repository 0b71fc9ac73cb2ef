// Navigation: building a city-sized mesh, and crowd updates at several crowd sizes.
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavMesh.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

#include <benchmark/benchmark.h>

#include <string>

namespace nagar {
namespace {

// A square kilometre of 100 m blocks: each block a raised pad ringed by a 4 m pavement with a
// building on it, the roads between them left unmarked; a plaza every fourth block.
constexpr float kBlock = 100, kRoad = 12, kPavement = 4, kArea = 1000;

void AddCity(NavMesh& nav) {
    const float pitch = kBlock + kRoad;
    int i = 0;
    for (float x = -kArea / 2; x + kBlock <= kArea / 2; x += pitch)
        for (float z = -kArea / 2; z + kBlock <= kArea / 2; z += pitch, ++i) {
            Vec3 c{x + kBlock / 2, 0.075f, z + kBlock / 2};
            nav.AddBox(c, {kBlock, 0.15f, kBlock}, Quat::Identity(), true);
            if (i % 4 == 3) continue; // a plaza
            float inner = kBlock - 2 * kPavement;
            for (int q = 0; q < 4; ++q) { // four buildings per block, courtyards between
                float ox = (q & 1) ? inner / 4 : -inner / 4, oz = (q & 2) ? inner / 4 : -inner / 4;
                nav.AddBox(c + Vec3{ox, 10, oz}, {inner / 2 - 6, 20, inner / 2 - 6}, Quat::Identity(), false);
            }
        }
}

void BM_NavMeshBuildCityBlock(benchmark::State& state) {
    for (auto _ : state) {
        Runtime rt;
        Scene& scene = rt.CreateScene("City");
        NavMesh& nav = scene.Service<NavMesh>();
        AddCity(nav);
        bool ok = nav.Build();
        benchmark::DoNotOptimize(ok);
        state.counters["tiles"] = nav.tileCount();
        state.counters["polygons"] = nav.polygonCount();
        if (!ok) state.SkipWithError("build failed");
    }
}
BENCHMARK(BM_NavMeshBuildCityBlock)->Unit(benchmark::kMillisecond)->Iterations(3);

// One crowd update (the 20 Hz step) with every agent walking across a 200 m plaza.
void BM_CrowdUpdate(benchmark::State& state) {
    const int n = int(state.range(0));
    Runtime rt;
    Scene& scene = rt.CreateScene("Crowd");
    NavMesh& nav = scene.Service<NavMesh>();
    nav.AddBox({0, -0.25f, 0}, {200, 0.5f, 200}, Quat::Identity(), true);
    for (int k = 0; k < 16; ++k) // benches and kiosks to walk round
        nav.AddBox({float(k % 4) * 40 - 60, 1, float(k / 4) * 40 - 60}, {6, 2, 3}, Quat::Identity(), false);
    nav.crowdSettings.maxAgents = n;
    nav.crowdSettings.activeRadius = 1000;
    if (!nav.Build()) {
        state.SkipWithError("build failed");
        return;
    }
    nav.SetFocusPoint({0, 0, 0});
    Random& rnd = scene.random();
    std::vector<NavAgent*> agents;
    for (int i = 0; i < n; ++i) {
        SceneObject& o = scene.CreateObject("Walker" + std::to_string(i));
        o.transform().SetPosition({rnd.Range(-95.0f, 95.0f), 0, rnd.Range(-95.0f, 95.0f)});
        agents.push_back(&o.AddComponent<NavAgent>());
    }
    nav.UpdateCrowd(0.05f);
    for (NavAgent* a : agents) a->SetDestination({rnd.Range(-95.0f, 95.0f), 0, rnd.Range(-95.0f, 95.0f)});
    for (int i = 0; i < 20; ++i) nav.UpdateCrowd(0.05f); // paths planned, everyone walking
    for (auto _ : state) nav.UpdateCrowd(0.05f);
    state.counters["active"] = nav.activeAgentCount();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CrowdUpdate)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace nagar
