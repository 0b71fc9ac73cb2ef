// nagar-city-shots DIR [SEED]: renders the city from the player's start (along the street and
// toward the parked car's spot), from 150 m above, and at night, into DIR as PNG files.
#include "CityFixture.h"

#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/RenderWorld.h"
#include "engine/render/Renderer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace nagar;

// Returns 2 when DIR is missing, 1 at the first picture that fails to render and 0 when all are
// written. A failure ends the run at once, so pictures from earlier shots stay in DIR and the
// closing statistics line is not printed.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: nagar-city-shots DIR [SEED]\n");
        return 2;
    }
    const std::string dir = argv[1];
    // Without SEED the city uses seed 1; text that does not start with a number parses to 0 and
    // builds seed 0.
    const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    Runtime runtime;
    Scene& scene = runtime.CreateScene("City");
    auto info = testing::BuildCity(scene, seed);
    SetupCityLook(scene);
    SceneObject& camObject = scene.CreateObject("Camera");
    camObject.SetTag("MainCamera");
    Camera& camera = camObject.AddComponent<Camera>();
    camera.farClipPlane = 1400;
    camera.fieldOfView = 60;

    struct Shot {
        const char* name;
        Vec3 position;
        Vec3 lookAt;
        bool night;
    };
    const Vec3 eye = info->layout->playerStart + Vec3{0, 1.7f, 0};
    const Vec3 kerb = info->layout->parkedCarSpot;
    // The park's centre is the fallback; if several blocks have a pond, the last one in the list
    // wins.
    Vec3 pond = info->parkCentre;
    for (const BlockPlan& b : info->layout->blocks)
        if (b.hasPond) pond = b.pond.Centre();
    const Shot shots[] = {
        {"city-park", pond + Vec3{-24, 1.9f, -20}, pond + Vec3{0, 0, 0}, false},
        {"city-start", eye, info->layout->parkedCarSpot + Vec3{0, 0.8f, 0}, false},
        {"city-street", kerb + Vec3{-2, 1.7f, -4.5f}, kerb + Vec3{100, 1.0f, -4.5f}, false},
        {"city-above", info->overviewPoint, info->layout->playerStart + Vec3{60, 0, 120}, false},
        {"city-top", info->layout->playerStart + Vec3{0, 150, -40},
         info->layout->playerStart + Vec3{0, 0, 60}, false},
        {"city-night", kerb + Vec3{-2, 1.7f, -4.5f}, kerb + Vec3{100, 1.0f, -4.5f}, true},
    };
    RenderSettings& settings = RenderWorld::Of(scene).settings;
    // A copy, because `settings` is a reference into the render world that the loop overwrites. It
    // is taken after SetupCityLook so that it holds the finished look.
    const RenderSettings day = settings;
    RenderSettings night = day;
    // The night look starts as a copy of the day look and so shares its sky pointer. It needs a
    // sky material of its own, or recolouring would darken the day shots too.
    auto nightSky = std::make_shared<SkyMaterial>(*day.skybox);
    nightSky->zenithColor = {0.02f, 0.03f, 0.08f, 1};
    nightSky->horizonColor = {0.08f, 0.1f, 0.18f, 1};
    nightSky->groundColor = nightSky->horizonColor;
    nightSky->sunSize = 0;
    nightSky->starDensity = 0.5f;
    night.skybox = nightSky;
    night.ambientIntensity = 0.25f;
    night.fogColor = nightSky->horizonColor;
    Light* sun = RenderWorld::Of(scene).Sun();
    for (const Shot& s : shots) {
        // Each shot sets the windows, the settings and the sun afresh, so shots can be reordered
        // without one leaking its night state into the next.
        SetCityNight(*info, s.night);
        settings = s.night ? night : day;
        if (sun) sun->intensity = s.night ? 0.12f : 1.05f;
        camObject.transform().SetPosition(s.position);
        camObject.transform().LookAt(s.lookAt);
        const std::string path = dir + "/" + s.name + ".png";
        std::string error;
        if (!RenderSceneToPng(scene, 1280, 720, path, &error)) {
            std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    std::printf("objects %d renderers %d sub-meshes %d colliders %d triangles %d\n", info->objects,
                info->renderers, info->subMeshes, info->colliders, info->triangles);
    return 0;
}
