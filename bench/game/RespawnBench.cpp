// The respawn: real time from the death's reload request to the end of the new world's first
// frame, and the longest frame in the second around it. The request and the swap happen in the
// one frame that ends the death sequence, so that frame and the next are the respawn.
#include "content/Content.h"
#include "engine/input/Input.h"
#include "engine/scene/Runtime.h"
#include "game/core/Controls.h"
#include "game/core/Tags.h"
#include "game/player/PlayerControl.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <deque>

namespace nagar {
namespace {

double TimedStep(Runtime& rt) {
    const auto t0 = std::chrono::steady_clock::now();
    rt.Step(1.0f / 60.0f);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Respawn(benchmark::State& state) {
    Runtime rt(1);
    rt.AddService<Input>(&rt, GameControls());
    RegisterContent(rt);
    rt.StartScene("World");
    double respawn = 0, longest = 0;
    for (auto _ : state) {
        for (int i = 0; i < 30; ++i) rt.Step(1.0f / 60.0f);
        rt.activeScene()->FindWithTag(tags::Player)->GetComponent<PlayerControl>()->TakeDamage(100);
        const Scene* dying = rt.activeScene();
        std::deque<double> before; // the last second of the dying world
        double swap = 0;
        for (int i = 0; i < 60 * 20; ++i) {
            swap = TimedStep(rt);
            if (rt.activeScene() != dying) break;
            before.push_back(swap);
            if (before.size() > 60) before.pop_front();
        }
        const double first = TimedStep(rt);
        double after = 0;
        for (int i = 0; i < 59; ++i) after = std::max(after, TimedStep(rt));
        respawn = swap + first;
        longest = std::max(
            {swap, first, after, before.empty() ? 0.0 : *std::max_element(before.begin(), before.end())});
        state.SetIterationTime(respawn / 1000.0);
    }
    state.counters["respawn ms"] = respawn;
    state.counters["longest frame ms"] = longest;
}
BENCHMARK(BM_Respawn)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace nagar
