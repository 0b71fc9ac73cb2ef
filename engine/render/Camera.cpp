/*
 * Places a camera in its scene's RenderWorld while enabled and derives its matrices, culling
 * volume and point conversions on demand. Nothing is cached, so a change to the transform, lens
 * fields, Display or target texture shows in the next call. Pixel size gives the aspect, the
 * aspect shapes the projection, and projection times view drives the frustum and the conversions
 * between world, viewport and screen.
 */
#include "Camera.h"

#include "QualitySettings.h"
#include "RenderWorld.h"

#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <algorithm>
#include <cmath>

namespace nagar {

void Camera::OnEnable() { RenderWorld::Of(scene()).Add(*this); }

void Camera::OnDisable() {
    if (auto* w = scene().FindService<RenderWorld>()) w->Remove(*this);
}

// A target texture with a known width wins and ignores rect. Otherwise a 1920 pixel display with
// rect.width 0.5 gives 960. The floor of 1 also keeps aspect from dividing by zero.
int Camera::pixelWidth() const {
    if (targetTexture && targetTexture->width() > 0) return targetTexture->width();
    const Display* d = scene().runtime().FindService<Display>();
    int w = d ? d->width : Display{}.width;
    return std::max(1, int(std::lround(float(w) * std::clamp(rect.width, 0.0f, 1.0f))));
}

int Camera::pixelHeight() const {
    if (targetTexture && targetTexture->height() > 0) return targetTexture->height();
    const Display* d = scene().runtime().FindService<Display>();
    int h = d ? d->height : Display{}.height;
    return std::max(1, int(std::lround(float(h) * std::clamp(rect.height, 0.0f, 1.0f))));
}

float Camera::aspect() const { return float(pixelWidth()) / float(pixelHeight()); }

Mat4 Camera::worldToCameraMatrix() const {
    const Transform& t = transform();
    return Mat4::View(t.position(), t.rotation());
}

Mat4 Camera::projectionMatrix() const {
    // Keep the planes ordered and apart, whatever the scene data says.
    float n = std::max(nearClipPlane, 1e-3f);
    // Near 0.3 with far 0.1 gives far 0.31.
    float f = std::max(farClipPlane, n + 1e-2f);
    if (orthographic) {
        float h = std::max(orthographicSize, 1e-3f), w = h * aspect();
        return Mat4::Orthographic(-w, w, -h, h, n, f);
    }
    return Mat4::Perspective(std::clamp(fieldOfView, 1e-2f, 179.0f), aspect(), n, f);
}

Frustum Camera::frustum(float farScale) const {
    Frustum f = Frustum::FromMatrix(viewProjectionMatrix());
    if (farScale < 1.0f) {
        // Move the far plane in along the view direction.
        float n = std::max(nearClipPlane, 1e-3f);
        // Near 0.3, far 1000 and farScale 0.25 put the plane at 250; farScale 0 leaves it just
        // past near, at 0.31.
        float farDist = std::max(n + 1e-2f, std::max(farClipPlane, n + 1e-2f) * std::max(farScale, 0.0f));
        Vec3 fwd = transform().forward();
        // The normal faces back to the camera, so a point is inside while its distance along
        // forward is at most farDist.
        f.planes[5] = {-fwd, Vec3::Dot(fwd, transform().position()) + farDist};
    }
    return f;
}

Vec3 Camera::WorldToViewportPoint(const Vec3& world) const {
    Vec4 clip = viewProjectionMatrix() * Vec4{world, 1};
    Vec3 local = worldToCameraMatrix().MultiplyPoint3x4(world);
    // The sign of w is kept, so a point behind a perspective camera gets mirrored x and y; a
    // negative z in the result tells it apart.
    float w = std::fabs(clip.w) > 1e-12f ? clip.w : 1e-12f;
    return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, local.z};
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
    Vec3 v = WorldToViewportPoint(world);
    return {v.x * float(pixelWidth()), v.y * float(pixelHeight()), v.z};
}

// Unprojects the same x and y on the near and far planes and joins them, so the ray starts on the
// near plane, not at the eye. The input z is ignored.
Ray Camera::ViewportPointToRay(const Vec3& viewport) const {
    Mat4 inv = viewProjectionMatrix().Inverse();
    float x = viewport.x * 2 - 1, y = viewport.y * 2 - 1;
    Vec3 nearP = inv.MultiplyPoint({x, y, -1});
    Vec3 farP = inv.MultiplyPoint({x, y, 1});
    Vec3 dir = farP - nearP;
    float len = dir.Magnitude();
    return {nearP, len > 1e-9f ? dir / len : transform().forward()};
}

Ray Camera::ScreenPointToRay(const Vec3& screen) const {
    return ViewportPointToRay({screen.x / float(pixelWidth()), screen.y / float(pixelHeight()), 0});
}

Vec3 Camera::ScreenToWorldPoint(const Vec3& screen) const {
    Ray r = ScreenPointToRay(screen);
    // z is a distance along the camera's forward, not along the ray.
    float along = Vec3::Dot(r.direction, transform().forward());
    Vec3 eye = transform().position();
    // The ray already starts at the near plane, so that distance comes off: z 10 with near 0.3
    // moves 9.7.
    if (orthographic) return r.origin + transform().forward() * (screen.z - std::max(nearClipPlane, 1e-3f));
    // For a ray 60 degrees off forward, along is 0.5, so z 10 lies 20 metres from the eye.
    return eye + r.direction * (along > 1e-6f ? screen.z / along : screen.z);
}

Camera* Camera::main(const Scene& scene) {
    for (SceneObject* o : scene.FindGameObjectsWithTag("MainCamera"))
        for (Camera* c : o->GetComponents<Camera>())
            if (c->enabled) return c;
    return nullptr;
}

std::vector<Camera*> Camera::allCameras(const Scene& scene) {
    if (const RenderWorld* w = scene.FindService<RenderWorld>()) return w->CamerasInDrawOrder();
    return {};
}

} // namespace nagar
