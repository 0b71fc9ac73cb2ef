// The UI's per-frame cost (layout, hit test, draw list) for a HUD-sized tree, and the cost of
// shaping a string the first time (cache miss) and again (cache hit).
#include "engine/scene/Runtime.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/FontLibrary.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/UiSystem.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace nagar;

// Each pass over the loop runs the three stages in order: UpdateLayout, a raycast at one fixed
// point, then BuildDrawList. Nothing in the tree changes between passes, so this is the cost of an
// idle HUD.
static void BM_UiFrameWithLabelledButtons(benchmark::State& state) {
    Runtime rt;
    Scene& scene = rt.CreateScene("Bench");
    SceneObject& root = scene.CreateObject("Canvas");
    root.AddComponent<ui::Canvas>();
    const int n = int(state.range(0));
    for (int i = 0; i < n; ++i) {
        SceneObject& b = scene.CreateObject("Button", &root);
        auto& r = b.AddComponent<ui::UiRect>();
        r.anchorMin = r.anchorMax = {0, 0};
        // Sixteen to a row, 115 apart across and 60 between rows: i = 17 lands in column 1, row 1,
        // at (175, 100). At 110 by 50 the buttons leave gaps and never overlap.
        r.anchoredPosition = {float(60 + (i % 16) * 115), float(40 + (i / 16) * 60)};
        r.sizeDelta = {110, 50};
        b.AddComponent<ui::Image>();
        b.AddComponent<ui::Button>();
        SceneObject& label = scene.CreateObject("Label", &b);
        label.AddComponent<ui::UiRect>().SetStretch();
        label.AddComponent<ui::Text>().text = i % 3 == 0 ? "تنظیمات" : i % 3 == 1 ? "सेटिङहरू" : "Settings";
    }
    ui::UiSystem& ui = scene.Service<ui::UiSystem>();
    scene.Step(0.02f); // shapes and rasterises once
    for (auto _ : state) {
        ui.UpdateLayout();
        benchmark::DoNotOptimize(ui.RaycastTop({960, 540}));
        ui.BuildDrawList();
        benchmark::DoNotOptimize(ui.drawList().quads.size());
    }
    // Counts buttons, not frames, so the items rate can be compared between the 50 and 200 runs.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_UiFrameWithLabelledButtons)->Arg(50)->Arg(200);

// The argument picks the text by script: 0 Latin, 1 Arabic, 2 Devanagari. Joining the number to
// the string is timed along with the shaping.
static void BM_ShapeFirstTime(benchmark::State& state) {
    ui::FontLibrary fonts;
    const char* texts[] = {"Efeito de Câmera Bloom ", "فلش برای فرمان ", "स्टेयरिङका लागि तीरहरू "};
    const std::string base = texts[state.range(0)];
    int i = 0;
    for (auto _ : state) {
        // A new number each time: always a cache miss.
        benchmark::DoNotOptimize(fonts.Layout(base + std::to_string(i++), 24).get());
    }
}
BENCHMARK(BM_ShapeFirstTime)->DenseRange(0, 2);

static void BM_ShapeCached(benchmark::State& state) {
    ui::FontLibrary fonts;
    // Fills the cache before timing starts; text and size must stay equal to those in the loop.
    fonts.Layout("स्टेयरिङका लागि तीरहरू", 24);
    for (auto _ : state) benchmark::DoNotOptimize(fonts.Layout("स्टेयरिङका लागि तीरहरू", 24).get());
}
BENCHMARK(BM_ShapeCached);
