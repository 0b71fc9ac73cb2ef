#pragma once
// The sound output (OpenAL Soft), a program-wide service: runtime.AddService<AudioDevice>().
// It only mirrors what the scene's audio world has decided; with no device (CI, headless,
// NAGAR_NO_AUDIO=1) it stays closed and the game runs the same, silently.

#include "AudioClip.h"
#include "engine/base/Quat.h"
#include "engine/base/Vec.h"

#include <memory>
#include <string>
#include <vector>

namespace nagar {

// One sounding voice as the device should play it this frame.
struct VoiceMix {
    uint64_t id = 0;
    std::shared_ptr<AudioClip> clip;
    double time = 0.0;  // seconds into the clip by our clock
    float gain = 1.0f;  // volume, mute and distance roll-off already applied
    float pitch = 1.0f; // 0 holds the voice still
    bool loop = false;
    bool spatial = false; // placed at `position` for panning; otherwise heard flat
    Vec3 position;
    bool seek = false; // the clock jumped: move the device to `time`
};

class AudioDevice {
public:
    enum class Mode { Default, Silent };
    // Default opens the default output unless NAGAR_NO_AUDIO is set to 1; Silent never does.
    explicit AudioDevice(Mode mode = Mode::Default);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    bool isOpen() const;
    // The device name, or why there is no sound.
    const std::string& status() const { return status_; }

    // What one owner (a scene's audio world) plays this frame; its voices not listed stop.
    void Mix(const void* owner, const Vec3& listenerPosition, const Quat& listenerRotation,
             const std::vector<VoiceMix>& voices);
    // Stops everything the owner plays (its scene is going away).
    void Release(const void* owner);
    // Voices sounding on the device now (0 when closed).
    int activeVoices() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string status_;
};

} // namespace nagar
