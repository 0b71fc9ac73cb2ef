// Each Simulate step: advance the cycle, emit from the rate and any bursts whose time was
// crossed, then age, move and fade every live particle, dropping the dead ones.
#include "ParticleSystem.h"

#include "RenderWorld.h"

#include "engine/base/MathUtil.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <algorithm>
#include <cmath>

namespace nagar {

namespace {
constexpr float kGravity = 9.81f;
}

// Sets the common fields first, then the preset's own. Fields a preset does not name keep their
// earlier values, as shapeRadius does outside Fire. Live particles are untouched and nothing
// starts playing.
void ParticleSystem::ApplyPreset(ParticlePreset preset) {
    bursts.clear();
    drag = 0;
    lifetimeRandomness = speedRandomness = sizeRandomness = 0.3f;
    blend = ParticleBlend::Alpha;
    loop = true;
    switch (preset) {
    case ParticlePreset::Smoke:
        startLifetime = 4, startSpeed = 1.2f, startSize = 1.0f, startColor = {0.35f, 0.35f, 0.35f, 0.6f};
        // A negative gravityModifier makes particles drift upwards.
        gravityModifier = -0.03f, emissionRate = 12, shapeAngle = 15, endSizeFactor = 3,
        endColor = {1, 1, 1, 0};
        drag = 0.3f;
        break;
    case ParticlePreset::Fire:
        startLifetime = 0.8f, startSpeed = 1.5f, startSize = 0.7f, startColor = {1.0f, 0.55f, 0.15f, 0.9f};
        gravityModifier = -0.2f, emissionRate = 40, shapeAngle = 10, shapeRadius = 0.3f, endSizeFactor = 0.3f;
        endColor = {0.8f, 0.2f, 0.1f, 0}, blend = ParticleBlend::Additive;
        break;
    case ParticlePreset::Sparks:
        startLifetime = 0.5f, startSpeed = 6, startSize = 0.05f, startColor = {1.0f, 0.85f, 0.4f, 1};
        gravityModifier = 1, emissionRate = 0, shapeAngle = 45, endSizeFactor = 0.5f,
        endColor = {1, 0.4f, 0.1f, 0};
        // With no emission rate, all 30 sparks come from the burst at time 0, which Play fires at
        // once.
        blend = ParticleBlend::Additive, loop = false, duration = 0.5f, bursts = {{0, 30}};
        break;
    case ParticlePreset::MuzzleFlash:
        startLifetime = 0.06f, startSpeed = 2, startSize = 0.35f, startColor = {1.0f, 0.8f, 0.45f, 1};
        gravityModifier = 0, emissionRate = 0, shapeAngle = 8, endSizeFactor = 1.4f,
        endColor = {1, 0.6f, 0.2f, 0};
        blend = ParticleBlend::Additive, loop = false, duration = 0.1f, bursts = {{0, 4}};
        break;
    case ParticlePreset::Dust:
        startLifetime = 1.5f, startSpeed = 0.8f, startSize = 0.5f, startColor = {0.6f, 0.55f, 0.45f, 0.5f};
        gravityModifier = 0.05f, emissionRate = 0, shapeAngle = 70, endSizeFactor = 2.5f,
        endColor = {1, 1, 1, 0};
        loop = false, duration = 1.5f, bursts = {{0, 12}}, drag = 1.0f;
        break;
    case ParticlePreset::Blood:
        startLifetime = 0.6f, startSpeed = 3, startSize = 0.08f, startColor = {0.45f, 0.02f, 0.02f, 1};
        gravityModifier = 1, emissionRate = 0, shapeAngle = 30, endSizeFactor = 0.6f,
        endColor = {1, 1, 1, 0.4f};
        loop = false, duration = 0.6f, bursts = {{0, 25}};
        break;
    case ParticlePreset::TyreSmoke:
        startLifetime = 2.5f, startSpeed = 0.6f, startSize = 0.6f, startColor = {0.8f, 0.8f, 0.8f, 0.45f};
        gravityModifier = -0.02f, emissionRate = 25, shapeAngle = 40, endSizeFactor = 4,
        endColor = {1, 1, 1, 0};
        drag = 0.8f;
        break;
    }
}

void ParticleSystem::Awake() {
    if (!seeded_) {
        // Splitmix-style mix of the program seed and creation order: stable per run.
        random_.Seed(scene().runtime().seed() * 0x9E3779B97F4A7C15ull + creationSerial());
        // Seeding happens once and before Play, whose bursts at time 0 already draw random
        // numbers.
        seeded_ = true;
    }
    if (playOnAwake) Play();
}

void ParticleSystem::OnEnable() { RenderWorld::Of(scene()).Add(*this); }

void ParticleSystem::OnDisable() {
    if (auto* w = scene().FindService<RenderWorld>()) w->Remove(*this);
}

void ParticleSystem::Tick() { Simulate(time().delta); }

void ParticleSystem::Play() {
    // Calling this while still emitting changes nothing. After Stop, or once a one-shot has run
    // out, it restarts the cycle, and particles still alive stay.
    if (!playing_ || !emitting_) {
        cycleTime_ = 0;
        emitCarry_ = 0;
        // Bursts at time 0 fire at once, so a one-shot effect shows in the frame it is played.
        for (const ParticleBurst& b : bursts)
            if (b.time <= 0) Emit(b.count);
    }
    playing_ = true;
    emitting_ = true;
}

void ParticleSystem::Stop(bool clear) {
    emitting_ = false;
    if (clear) particles_.clear();
    // Without clear, living particles play out, and Simulate drops playing_ when the last one
    // dies.
    if (particles_.empty()) playing_ = false;
}

void ParticleSystem::Emit(int count) {
    // At maxParticles the rest of the request is dropped, not queued; a negative maximum counts as
    // zero.
    for (int i = 0; i < count && int(particles_.size()) < std::max(0, maxParticles); ++i) EmitOne();
}

void ParticleSystem::EmitOne() {
    auto vary = [&](float v, float randomness) {
        // Randomness 0.3 scales by 0.7 to 1.3, so speed 6 becomes 4.2 to 7.8. The floor at zero
        // stops randomness above 1 from giving a negative size or reversing the motion.
        return v * std::max(0.0f, 1.0f + random_.Range(-randomness, randomness));
    };
    // Direction inside the cone around +Z (uniform in angle, good enough for effects).
    Vec3 dir = Vec3::Forward();
    if (shape == ParticleShape::Cone) {
        float a = random_.Range(0, Clamp(shapeAngle, 0.0f, 180.0f)) * kDeg2Rad;
        float spin = random_.Range(0, 2 * kPi);
        dir = {std::sin(a) * std::cos(spin), std::sin(a) * std::sin(spin), std::cos(a)};
    } else if (shape == ParticleShape::Sphere) {
        // A uniform z with a matching circle radius spreads directions evenly over the sphere; a
        // uniform polar angle would crowd the poles.
        float z = random_.Range(-1, 1), spin = random_.Range(0, 2 * kPi), r = std::sqrt(1 - z * z);
        dir = {r * std::cos(spin), r * std::sin(spin), z};
    }
    Particle p;
    // The start offset lies along the direction of travel, so particles move outward from the
    // centre.
    Vec3 offset = shape == ParticleShape::Point ? Vec3{} : dir * (shapeRadius * random_.Value());
    p.position = offset;
    p.velocity = dir * vary(startSpeed, speedRandomness);
    // World-space particles are placed once, at birth, so they stay behind when the object moves.
    // Local ones keep coordinates relative to the object.
    if (worldSpace) {
        const Transform& t = transform();
        p.position = t.TransformPoint(offset);
        p.velocity = t.TransformDirection(p.velocity);
    }
    p.lifetime = std::max(1e-3f, vary(startLifetime, lifetimeRandomness));
    p.size = vary(startSize, sizeRandomness);
    p.color = startColor;
    p.rotation = random_.Range(0, 360);
    particles_.push_back(p);
}

void ParticleSystem::Simulate(float seconds) {
    // Written as a negated comparison so that NaN is rejected along with zero and negative steps.
    if (!(seconds > 0)) return;
    if (playing_ && emitting_) {
        float before = cycleTime_;
        cycleTime_ += seconds;
        // The window excludes its start and includes its end, so a burst on a step boundary fires
        // once. A step from 0.48 to 0.53 fires a burst at 0.5. Bursts at time 0 are left to Play
        // and the loop below.
        for (const ParticleBurst& b : bursts)
            if (b.time > 0 && b.time > before && b.time <= cycleTime_) Emit(b.count);
        // The fraction is carried over so that low rates still emit. At 12 per second and steps of
        // 0.05, each step adds 0.6: the first emits none, the second reaches 1.2, emits one and
        // keeps 0.2.
        emitCarry_ += std::max(0.0f, emissionRate) * seconds;
        int n = int(emitCarry_);
        emitCarry_ -= float(n);
        Emit(n);
        if (cycleTime_ >= duration) {
            if (loop) {
                // The minimum divisor avoids fmod by zero, which would turn the cycle time into
                // NaN.
                cycleTime_ = std::fmod(cycleTime_, std::max(duration, 1e-3f));
                // Bursts the wrap has already passed must fire now: with duration 5, a time of
                // 5.02 becomes 0.02, and the next step's window starts after that.
                for (const ParticleBurst& b : bursts)
                    if (b.time <= cycleTime_) Emit(b.count);
            } else {
                // Only emission ends here; the particles already out live on.
                emitting_ = false;
            }
        }
    }
    Vec3 gravity = Vec3{0, -kGravity, 0} * gravityModifier;
    // Local velocities turn with the object, so gravity is brought into its axes to keep pulling
    // down in the world.
    if (!worldSpace) gravity = transform().InverseTransformDirection(gravity);
    // Drag 1 over 0.02 seconds keeps 0.98 of the speed. The clamp makes a long step stop a
    // particle instead of reversing it.
    float keep = std::max(0.0f, 1.0f - drag * seconds);
    // Particles emitted earlier in this call are aged and moved by the full step too.
    for (Particle& p : particles_) {
        p.age += seconds;
        p.velocity = (p.velocity + gravity * seconds) * keep;
        p.position += p.velocity * seconds;
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [](const Particle& p) { return p.age >= p.lifetime; }),
                     particles_.end());
    // Must follow the removal above, so that playing_ ends in the same step as the last particle.
    if (!emitting_ && particles_.empty()) playing_ = false;
}

} // namespace nagar
