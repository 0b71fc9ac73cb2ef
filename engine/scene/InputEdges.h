#pragma once
// Press and release edges that read correctly from both clocks: "down" asked in a frame tick
// means since the previous frame, asked in a physics step it means since the previous step.
// The input layer calls BeginFrame / BeginPhysicsStep from its FrameSystem hooks; events in
// between (device polls, scripted input) go to Press / Release. No press is lost or seen
// twice, whatever the frame rate or time scale.

#include <cstdint>

namespace nagar {

class ButtonEdges {
public:
    void Press() {
        if (held_) return;
        held_ = true;
        ++presses_;
    }
    void Release() {
        if (!held_) return;
        held_ = false;
        ++releases_;
    }
    void BeginFrame() {
        frame_.Advance(presses_, releases_);
        heldAtFrame_ = held_;
    }
    void BeginPhysicsStep() { step_.Advance(presses_, releases_); }

    bool Down(bool inPhysicsStep) const { return (inPhysicsStep ? step_ : frame_).Pressed(); }
    bool Up(bool inPhysicsStep) const { return (inPhysicsStep ? step_ : frame_).Released(); }
    // Held as of the last poll; a tap inside one poll still reads as down and up.
    bool Held() const { return heldAtFrame_; }

private:
    struct Window {
        uint64_t pressesBefore = 0, pressesNow = 0, releasesBefore = 0, releasesNow = 0;
        void Advance(uint64_t p, uint64_t r) {
            pressesBefore = pressesNow;
            releasesBefore = releasesNow;
            pressesNow = p;
            releasesNow = r;
        }
        bool Pressed() const { return pressesNow > pressesBefore; }
        bool Released() const { return releasesNow > releasesBefore; }
    };
    bool held_ = false;
    bool heldAtFrame_ = false;
    uint64_t presses_ = 0, releases_ = 0;
    Window frame_, step_;
};

} // namespace nagar
