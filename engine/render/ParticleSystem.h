#pragma once
// CPU particles: emitted from the object's pose at a rate and in bursts, moved by their
// speed, gravity and drag in scaled time, drawn as camera-facing quads. Each system has its
// own random stream (from the program seed and its creation order), so effects never shift
// the scene's random sequence the game logic relies on.

#include "Material.h"

#include "engine/base/Random.h"
#include "engine/scene/Component.h"

#include <vector>

namespace nagar {

struct Particle {
    Vec3 position;
    Vec3 velocity;
    float age = 0;
    float lifetime = 1;
    float size = 1;
    Vec4 color{1, 1, 1, 1};
    float rotation = 0; // degrees about the view axis
};

struct ParticleBurst {
    float time = 0; // seconds into the cycle
    int count = 10;
};

enum class ParticleShape { Cone, Sphere, Point };
enum class ParticleBlend { Alpha, Additive };
enum class ParticlePreset { Smoke, Fire, Sparks, MuzzleFlash, Dust, Blood, TyreSmoke };

class ParticleSystem : public Component {
public:
    // Main.
    float duration = 5.0f; // one cycle, seconds
    bool loop = true;
    bool playOnAwake = true;
    float startLifetime = 5.0f;
    float startSpeed = 5.0f;
    float startSize = 1.0f;
    Vec4 startColor{1, 1, 1, 1};
    float gravityModifier = 0.0f; // times 9.81 m/s² downwards
    int maxParticles = 1000;
    bool worldSpace = true; // false: particles move with the object
    // Spread: each start value is scaled by a random factor in 1 ± randomness.
    float lifetimeRandomness = 0.0f;
    float speedRandomness = 0.0f;
    float sizeRandomness = 0.0f;
    // Emission.
    float emissionRate = 10.0f; // particles per second
    std::vector<ParticleBurst> bursts;
    // Shape, around the object's +Z.
    ParticleShape shape = ParticleShape::Cone;
    float shapeAngle = 25.0f; // cone half-angle, degrees
    float shapeRadius = 0.1f; // start offset, metres
    // Over lifetime.
    float endSizeFactor = 1.0f; // size at death / start size
    Vec4 endColor{1, 1, 1, 0};  // multiplies startColor at death (alpha 0 fades out)
    float drag = 0.0f;          // fraction of speed lost per second
    // Drawing.
    std::shared_ptr<Material> material; // empty: a soft white spot
    ParticleBlend blend = ParticleBlend::Alpha;

    ParticleSystem() = default;
    explicit ParticleSystem(ParticlePreset preset) { ApplyPreset(preset); }
    void ApplyPreset(ParticlePreset preset);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Tick() override;

    void Play();
    // Stops emitting; live particles finish their lives unless `clear`.
    void Stop(bool clear = false);
    void Clear() { particles_.clear(); }
    void Emit(int count);
    // Advances the system by `seconds` (Tick does this with the scene's delta).
    void Simulate(float seconds);

    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return playing_ && emitting_; }
    int particleCount() const { return int(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }

private:
    friend class RenderWorld;
    void EmitOne();
    int slot_ = -1;
    bool playing_ = false;
    bool emitting_ = false;
    bool seeded_ = false;
    float cycleTime_ = 0;
    float emitCarry_ = 0;
    Random random_;
    std::vector<Particle> particles_;
};

} // namespace nagar
