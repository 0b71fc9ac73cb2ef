#pragma once
// The scene clock. All game rates are per second of scaled time; waits run in scaled time.

#include <cstdint>

namespace nagar {

struct Time {
    // Scaled step time: the frame delta inside frame and late ticks, the fixed delta inside a
    // physics step (so "per second" rates read the same in either).
    float delta = 0.0f;
    float unscaledDelta = 0.0f;  // real frame time after the 1/3 s clamp
    float frameDelta = 0.0f;     // scaled frame delta, whatever the current callback
    float fixedDelta = 0.02f;    // seconds of scaled time per physics step
    float scale = 1.0f;          // belongs to the program: survives scene loads
    float maximumDelta = 1.0f / 3.0f;
    static constexpr int kMaxPhysicsStepsPerFrame = 8;

    double time = 0.0;           // scaled seconds since the scene started (physics clock in a step)
    double frameTime = 0.0;      // scaled seconds at the current frame
    double fixedTime = 0.0;      // scaled seconds at the current physics step
    double unscaledTime = 0.0;
    double realtimeSinceStartup = 0.0;

    uint64_t frameCount = 0;
    uint64_t physicsStepCount = 0;
    bool inPhysicsStep = false;
    // Fraction of a physics step between the last step and this frame, for drawing bodies.
    float interpolation = 0.0f;
};

} // namespace nagar
