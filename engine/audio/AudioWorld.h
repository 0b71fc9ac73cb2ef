#pragma once
// The scene's sounds. In the audio slot of every frame it advances each source's playback by
// the frame's real time, works out what the enabled listener hears (distance roll-off and
// spatial blend) and hands the result to the sound device when there is one.

#include "AudioSource.h"
#include "engine/scene/FrameSystem.h"
#include "engine/scene/Ref.h"

#include <vector>

namespace nagar {

class Scene;
class AudioDevice;

class AudioWorld : public FrameSystem {
public:
    explicit AudioWorld(Scene& scene);
    ~AudioWorld() override;

    void UpdateAudio(float delta) override;

    void Register(AudioSource& source);
    uint64_t NewVoiceId() { return nextVoiceId_++; }
    // The first enabled listener on an active object, in creation order; null when none.
    AudioListener* activeListener() const;
    int enabledListenerCount() const;

    // Distance gain for a source at `distance` from the listener (before volume and blend).
    static float RolloffGain(const AudioSource& source, float distance);

private:
    Scene* scene_;
    std::vector<Ref<AudioSource>> sources_;
    uint64_t nextVoiceId_ = 1;
    bool warnedListeners_ = false;
};

} // namespace nagar
