#pragma once
// The scene's rendering state that needs no GPU: what is registered to be drawn, the render
// settings (sky, ambient light, fog, sun), and the per-frame visibility pass. It runs in the
// scene's render slot, before the renderer (a program-wide service) draws the same frame.

#include "Material.h"

#include "engine/scene/FrameSystem.h"
#include "engine/scene/Ref.h"

#include <memory>
#include <vector>

namespace nagar {

class Scene;
class Camera;
class Light;
class MeshRenderer;
class ParticleSystem;
class Decal;

// The sky drawn behind everything a Skybox camera sees: a gradient from the horizon up to
// the zenith and down to the ground, with a sun disc. Day and night are two of these.
struct SkyMaterial {
    std::string name = "Sky";
    Vec4 zenithColor{0.22f, 0.45f, 0.82f, 1};
    Vec4 horizonColor{0.70f, 0.82f, 0.95f, 1};
    Vec4 groundColor{0.35f, 0.33f, 0.30f, 1};
    float exponent = 0.6f; // <1 widens the pale band at the horizon
    Vec4 sunColor{1.0f, 0.95f, 0.85f, 1};
    float sunSize = 0.04f; // angular radius, radians; 0 hides the disc
    float starDensity = 0; // 0..1, night skies
};

enum class AmbientMode { Flat, Trilight };
enum class FogMode { Linear, Exponential, ExponentialSquared };

struct RenderSettings {
    std::shared_ptr<SkyMaterial> skybox = std::make_shared<SkyMaterial>();
    AmbientMode ambientMode = AmbientMode::Trilight;
    Vec4 ambientLight{0.4f, 0.4f, 0.4f, 1};           // flat mode
    Vec4 ambientSkyColor{0.50f, 0.60f, 0.75f, 1};     // trilight: light from above
    Vec4 ambientEquatorColor{0.40f, 0.40f, 0.40f, 1}; // from the sides
    Vec4 ambientGroundColor{0.20f, 0.18f, 0.15f, 1};  // from below
    float ambientIntensity = 1.0f;
    bool fog = false;
    FogMode fogMode = FogMode::ExponentialSquared;
    Vec4 fogColor{0.7f, 0.8f, 0.9f, 1};
    float fogDensity = 0.01f;
    float fogStartDistance = 0, fogEndDistance = 300;
    // The light that casts the shadow map; empty: the brightest enabled directional light.
    Ref<Light> sun;

    // Ambient light arriving at a surface with this world normal.
    Vec3 AmbientFor(const Vec3& normal) const;
};

class RenderWorld : public FrameSystem {
public:
    explicit RenderWorld(Scene& scene);
    static RenderWorld& Of(Scene& scene);

    RenderSettings settings;

    int Order() const override { return -100; }
    void Render(float interpolation) override;

    // Works out every renderer's isVisible from every enabled camera. Runs once a frame in
    // the render slot; later calls in the same frame do nothing.
    void UpdateVisibility();

    const std::vector<MeshRenderer*>& renderers() const { return renderers_; }
    const std::vector<Light*>& lights() const { return lights_; }
    const std::vector<ParticleSystem*>& particleSystems() const { return particles_; }
    const std::vector<Decal*>& decals() const { return decals_; }
    // Enabled cameras on active objects, in drawing order (depth, then creation).
    std::vector<Camera*> CamerasInDrawOrder() const;
    // The light that casts shadows and lights everything: see RenderSettings::sun.
    Light* Sun() const;
    Scene& scene() const { return *scene_; }

    // Registration by the components themselves (OnEnable / OnDisable).
    void Add(MeshRenderer& r);
    void Remove(MeshRenderer& r);
    void Add(Camera& c);
    void Remove(Camera& c);
    void Add(Light& l);
    void Remove(Light& l);
    void Add(ParticleSystem& p);
    void Remove(ParticleSystem& p);
    void Add(Decal& d);
    void Remove(Decal& d);

private:
    template <class T> static void AddTo(std::vector<T*>& list, T& item, int& slot);
    template <class T> static void RemoveFrom(std::vector<T*>& list, T& item, int& slot);

    Scene* scene_;
    std::vector<MeshRenderer*> renderers_;
    std::vector<Camera*> cameras_;
    std::vector<Light*> lights_;
    std::vector<ParticleSystem*> particles_;
    std::vector<Decal*> decals_;
    int64_t visibilityFrame_ = -1;
};

} // namespace nagar
