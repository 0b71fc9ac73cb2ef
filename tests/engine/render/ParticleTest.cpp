// CPU particles: emission by rate and burst, lifetimes, play and stop, determinism.
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderWorld.h"
#include "engine/scene/Runtime.h"

#include <gtest/gtest.h>

namespace nagar {
namespace {

// Steps a scene at a fixed 0.02 seconds and counts the particles alive after known spans of time.
// Make builds an emitter with no lifetime variation, so the expected counts follow from rate and
// lifetime, and Run turns seconds into whole steps. Tests of presets add their own systems instead
// of calling Make.
struct ParticleFixture : ::testing::Test {
    Runtime rt{7};
    Scene& scene = rt.CreateScene("Fixture");
    ParticleSystem& Make() {
        SceneObject& o = scene.CreateObject("Fx");
        o.transform().SetEulerAngles({-90, 0, 0}); // emit upwards
        ParticleSystem& ps = o.AddComponent<ParticleSystem>();
        ps.startLifetime = 1.0f;
        ps.lifetimeRandomness = 0;
        ps.emissionRate = 50;
        ps.startSpeed = 2;
        return ps;
    }
    void Run(float seconds) {
        // Adding 0.5 before the cut to int rounds to the nearest step, so a product just under 10
        // still runs 10 steps.
        for (int i = 0; i < int(seconds * 50 + 0.5f); ++i) scene.Step(0.02f);
    }
};

TEST_F(ParticleFixture, RateAndLifetimeSetTheLiveCount) {
    ParticleSystem& ps = Make();
    Run(0.5f);
    // 50 a second for half a second is 25, with one particle of slack for where a step boundary
    // falls.
    EXPECT_NEAR(ps.particleCount(), 25, 1);
    Run(1.5f);
    EXPECT_NEAR(ps.particleCount(), 50, 2) << "one second of emission alive at a time";
    for (const Particle& p : ps.particles()) {
        EXPECT_LT(p.age, p.lifetime);
        EXPECT_GT(p.position.y, 0.0f) << "the cone points along the object's forward (up)";
    }
    EXPECT_EQ(RenderWorld::Of(scene).particleSystems().size(), 1u);
}

TEST_F(ParticleFixture, StopLetsParticlesDieThenReportsNotPlaying) {
    ParticleSystem& ps = Make();
    Run(0.5f);
    ps.Stop();
    // Stop ends emission only; the system counts as playing for as long as particles remain.
    EXPECT_TRUE(ps.isPlaying());
    EXPECT_FALSE(ps.isEmitting());
    int before = ps.particleCount();
    Run(0.2f);
    EXPECT_LE(ps.particleCount(), before);
    // This makes 1.2 seconds since Stop, longer than the 1 second lifetime, so even the last
    // particle emitted has died.
    Run(1.0f);
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_FALSE(ps.isPlaying());
    ps.Play();
    EXPECT_TRUE(ps.isPlaying());
    // Passing true removes live particles at once, with no step needed.
    ps.Stop(true);
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_FALSE(ps.isPlaying());
}

TEST_F(ParticleFixture, BurstsFireOncePerCycleAndRespectTheCap) {
    SceneObject& o = scene.CreateObject("Sparks");
    ParticleSystem& ps = o.AddComponent<ParticleSystem>(ParticlePreset::Sparks);
    EXPECT_EQ(ps.particleCount(), 30) << "the burst at time 0 fires on Play, inside Awake";
    Run(0.1f);
    // An upper bound, because some sparks may already have died, while a second burst would tend
    // to exceed it.
    EXPECT_LE(ps.particleCount(), 30);
    Run(1.0f);
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_FALSE(ps.isPlaying()) << "a one-shot effect ends";
    ps.maxParticles = 10;
    // Replaying fires the burst of 30 again, now cut to the new cap of 10.
    ps.Play();
    EXPECT_EQ(ps.particleCount(), 10);
}

TEST_F(ParticleFixture, GravityPullsDownAndRunsRepeatExactly) {
    auto positions = [](uint64_t seed) {
        // Each call builds its own runtime, so nothing carries over between runs and the seed is
        // the one input that differs.
        Runtime rt(seed);
        Scene& s = rt.CreateScene("Fixture");
        ParticleSystem& ps = s.CreateObject("Fx").AddComponent<ParticleSystem>(ParticlePreset::Blood);
        for (int i = 0; i < 10; ++i) s.Step(0.02f);
        std::vector<float> out;
        for (const Particle& p : ps.particles()) out.push_back(p.position.y + p.velocity.x);
        float meanVy = 0;
        for (const Particle& p : ps.particles()) meanVy += p.velocity.y;
        // The summed vertical velocity goes in last, where a.back() reads it. Only its sign
        // matters; with no particles it would be 0 and fail the check.
        out.push_back(meanVy);
        return out;
    };
    auto a = positions(3), b = positions(3), c = positions(4);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    ASSERT_FALSE(a.empty());
    EXPECT_LT(a.back(), 0.0f) << "blood falls";
}

} // namespace
} // namespace nagar
