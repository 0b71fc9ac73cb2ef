#pragma once
// Engine services that take part in the frame (input, physics, animation, audio, rendering).
// A service lives either in the Runtime (survives scene loads: input, audio device, window)
// or in a Scene (physics world, animators, navigation). Each slot is optional; within a slot
// services run in ascending Order(), then in the order they were added.

namespace nagar {

class FrameSystem {
public:
    virtual ~FrameSystem() = default;
    virtual int Order() const { return 0; }

    // Start of the frame, before any physics step: poll devices, latch input edges.
    virtual void BeginFrame() {}
    // Before each physics step's component callbacks: latch per-step input edges.
    virtual void BeginPhysicsStep() {}
    // After the components' PhysicsStep: advance the world one fixed step, dispatch contacts.
    virtual void StepPhysics(float /*fixedDelta*/) {}
    // After the frame tick, sequences and delayed calls: state machines, OnAnimatorIK, IK.
    virtual void Animate(float /*delta*/) {}
    // After the late tick.
    virtual void UpdateAudio(float /*delta*/) {}
    // Draw, with the fraction of a physics step since the last one (body interpolation).
    virtual void Render(float /*interpolation*/) {}
    // After end-of-frame sequences and deferred destruction: flush what the frame wrote.
    virtual void EndFrame() {}
};

} // namespace nagar
