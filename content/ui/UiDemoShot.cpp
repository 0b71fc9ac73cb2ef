// Plays the UI demo for a moment and writes a screenshot with its UI, offscreen:
//   nagar-ui-demo-shot [FILE (default ui-demo.png)] [SECONDS (default 1)] [WIDTHxHEIGHT (default 1280x720)]
#include "UiDemo.h"

#include "engine/render/Renderer.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"

#include <cstdio>
#include <cstdlib>
#include <string>


// Checks its arguments before starting the runtime, then steps the scene and renders once. Exit
// code 2 means a bad argument, 1 a failure to start or render.
int main(int argc, char** argv) {
    using namespace nagar;
    const std::string path = argc > 1 ? argv[1] : "ui-demo.png";
    const double seconds = argc > 2 ? std::atof(argv[2]) : 1.0;
    // Written as a negated range so that NaN is refused too, since its comparisons are false. Text
    // that atof can't read counts as 0, which is allowed and runs no steps.
    if (!(seconds >= 0 && seconds <= 600)) {
        std::fprintf(stderr, "nagar-ui-demo-shot: SECONDS must be between 0 and 600\n");
        return 2;
    }
    int width = 1280, height = 720;
    if (argc > 3 && (std::sscanf(argv[3], "%dx%d", &width, &height) != 2 || width < 16 || height < 16 ||
                     width > 8192 || height > 8192)) {
        std::fprintf(stderr, "nagar-ui-demo-shot: the size must read WIDTHxHEIGHT, 16 to 8192 each\n");
        return 2;
    }
    Runtime runtime;
    RegisterUiDemo(runtime);
    if (!runtime.StartScene("ui-demo")) {
        std::fprintf(stderr, "nagar-ui-demo-shot: the ui-demo scene did not start\n");
        return 1;
    }
    // Fixed steps make the result independent of real time: 1.5 seconds is 90 steps.
    const int frames = int(seconds * 60.0);
    for (int i = 0; i < frames; ++i) runtime.Step(1.0f / 60.0f);
    Scene* scene = runtime.activeScene();
    if (!scene) return 1;
    std::string error;
    // The UI is laid out after the last step, so the overlay shows the state that step left.
    if (!RenderSceneToPng(*scene, width, height, path, &error, LayOutUiForShot(*scene, width, height))) {
        std::fprintf(stderr, "nagar-ui-demo-shot: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}
