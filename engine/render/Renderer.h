#pragma once
// Draws the active scene with OpenGL 3.3 core (or OpenGL ES 3.0; one shader source for
// both). It is a program-wide service in the frame's render slot: the scene's RenderWorld
// has already worked out visibility, and the renderer draws every enabled camera in depth
// order, then the UI's 2D draw list over the last one.
//
// Per camera: the sun's shadow map, the sky or a clear, opaque batches (instanced when a mesh
// and material repeat), decals, particles, transparent surfaces, then the camera's image
// effects. Everything is drawn into the renderer's own frame buffer, which a window shows
// and a screenshot reads back.

#include <cstddef> // before Image.h, which uses size_t without including it

#include "engine/base/DrawList2D.h"
#include "engine/base/Image.h"
#include "engine/scene/FrameSystem.h"

#include <memory>
#include <string>

namespace nagar {

class Runtime;
class Scene;

struct RenderStats {
    int drawCalls = 0; // every draw issued in the frame, shadow pass included
    int shadowDrawCalls = 0;
    int instances = 0; // mesh instances drawn in the camera passes
    int triangles = 0;
    int cameras = 0;
};

class Renderer : public FrameSystem {
public:
    // A GL context must be current on this thread (a Window's or an OffscreenContext's)
    // for the whole life of the renderer.
    explicit Renderer(Runtime& runtime);
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Compiles the shaders; false with `error` set when the context cannot run them.
    bool Init(std::string* error = nullptr);
    bool ready() const;

    int Order() const override { return 100; }
    // Draws runtime.activeScene() at the output size, and presents to the window's frame
    // buffer when one was set with SetPresentTarget.
    void Render(float interpolation) override;

    // Pixel size of the output (the window's drawable size, or a screenshot's size).
    void SetOutputSize(int width, int height);
    // GL frame buffer to copy each finished frame into (0: the window); -1: none.
    void SetPresentTarget(int framebuffer);
    // The UI's quads for the coming frames, drawn over the last camera; nullptr: none.
    // The list must outlive its use (the UI keeps it and refills it each frame).
    void SetOverlay(const DrawList2D* overlay);

    // Draws one frame of `scene` now, without presenting.
    void DrawFrame(Scene& scene);
    // The last finished frame as RGBA8, rows top to bottom. False before the first frame.
    bool ReadPixels(Image& out);

    const RenderStats& stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Renders one frame of `scene` as it stands (no frame is stepped) at width x height through
// an offscreen Mesa context and writes it to a PNG. Works without any display. The scene's
// runtime gets a Display of that size for the duration. `overlay` (the UI's quads, laid out
// for a screen of width x height) is drawn over the last camera. False with `error` set on
// failure.
bool RenderSceneToPng(Scene& scene, int width, int height, const std::string& path,
                      std::string* error = nullptr, const DrawList2D* overlay = nullptr);
// The same, into an image instead of a file.
bool RenderSceneToImage(Scene& scene, int width, int height, Image& out, std::string* error = nullptr,
                        const DrawList2D* overlay = nullptr);

} // namespace nagar
