/*
 * Renders one frame off screen and returns its pixels or saves them as a PNG. The PNG path wraps
 * the image path, so both share its size check, GL context and error text. The scene's Display is
 * changed for the draw and then put back.
 */
#include "GlContext.h"
#include "QualitySettings.h"
#include "Renderer.h"
#include "Texture.h"

#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"

namespace nagar {

bool RenderSceneToImage(Scene& scene, int width, int height, Image& out, std::string* error,
                        const DrawList2D* overlay) {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        if (error)
            *error = "screenshot size " + std::to_string(width) + "x" + std::to_string(height) +
                     " is out of range";
        return false;
    }
    auto context = OffscreenContext::Create(error);
    if (!context) return false;
    // Cameras and visibility see the screenshot's size for this frame, then the old one.
    Display& display = Display::Of(scene.runtime());
    Display saved = display;
    display.width = width;
    display.height = height;
    bool ok = false;
    {
        // `context` was declared earlier and so outlives the renderer, whose destructor still
        // needs it current.
        Renderer renderer(scene.runtime());
        if (renderer.Init(error)) {
            renderer.SetOutputSize(width, height);
            renderer.SetOverlay(overlay);
            renderer.DrawFrame(scene);
            ok = renderer.ReadPixels(out);
            if (!ok && error) *error = "the frame could not be read back";
        }
    }
    // Reached even when Init or the readback fails; returning earlier would leave the scene at the
    // screenshot's size.
    display = saved;
    return ok;
}

bool RenderSceneToPng(Scene& scene, int width, int height, const std::string& path, std::string* error,
                      const DrawList2D* overlay) {
    Image img;
    if (!RenderSceneToImage(scene, width, height, img, error, overlay)) return false;
    return WritePng(path, img, error);
}

} // namespace nagar
