#pragma once
// A view into the scene from its object's pose (looking along the object's +Z). Several
// cameras may be enabled at once: they draw in ascending `depth`, each into its viewport,
// and the UI is drawn over the last one.

#include "RenderTypes.h"
#include "Texture.h"

#include "engine/scene/Component.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace nagar {

enum class CameraClearFlags {
    Skybox,     // the scene's sky
    SolidColor, // backgroundColor
    Depth,      // keep the colour of the cameras drawn before, clear depth only
    Nothing,
};

class Camera : public Component {
public:
    float fieldOfView = 60.0f; // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    float depth = 0.0f;
    Rect rect;                          // part of the screen drawn into
    uint32_t cullingMask = 0xFFFFFFFFu; // bit n set: objects on layer n are drawn
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Vec4 backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
    bool orthographic = false;
    float orthographicSize = 5.0f; // half the view height, metres
    // When set, the camera draws into this texture's image (at its size) instead of the
    // screen, for UI images that show a camera (the phone's camera app).
    std::shared_ptr<Texture> targetTexture;

    void OnEnable() override;
    void OnDisable() override;

    // Size of what the camera draws into, in pixels.
    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;

    Mat4 worldToCameraMatrix() const;
    Mat4 projectionMatrix() const;
    Mat4 viewProjectionMatrix() const { return projectionMatrix() * worldToCameraMatrix(); }
    // The culling volume, with the far plane pulled in to `farScale` of farClipPlane.
    Frustum frustum(float farScale = 1.0f) const;

    // Screen points are pixels with the origin at the bottom left; z is metres along the
    // camera's forward. Viewport points are 0..1.
    Vec3 WorldToScreenPoint(const Vec3& world) const;
    Vec3 WorldToViewportPoint(const Vec3& world) const;
    Vec3 ScreenToWorldPoint(const Vec3& screen) const;
    Ray ScreenPointToRay(const Vec3& screen) const;
    Ray ViewportPointToRay(const Vec3& viewport) const;

    // The first enabled camera on an active object tagged "MainCamera", else nullptr.
    static Camera* main(const Scene& scene);
    // Enabled cameras in drawing order (depth, then creation).
    static std::vector<Camera*> allCameras(const Scene& scene);

private:
    friend class RenderWorld;
    int slot_ = -1;
};

} // namespace nagar
