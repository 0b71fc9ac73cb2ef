#pragma once
// A sound emitter on a scene object. Playback is kept by our own clock, so isPlaying and time
// read the same with a sound device, without one, and in tests; the device only mirrors it.
//
// Clock: playback advances in real time × pitch, as a sound card plays it, not in scaled game
// time. The game sets pitches from the time scale where it wants slow-motion sound (shots,
// footsteps, the voice), and a source that followed the scale as well would be slowed twice.
// A source that should follow the time scale on its own sets followTimeScale.

#include "AudioClip.h"
#include "engine/scene/Component.h"

#include <memory>
#include <vector>

namespace nagar {

class AudioWorld;
class Scene;
struct Vec3;

enum class AudioRolloff : uint8_t {
    Logarithmic, // gain = minDistance / distance, full inside minDistance, held from maxDistance on
    Linear,      // full at minDistance, silent at maxDistance
};

class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    float volume = 1.0f; // 0..1
    float pitch = 1.0f;  // playback rate, 0..3
    bool loop = false;
    bool playOnAwake = true;   // plays when the source starts, and again whenever it is re-enabled
    float spatialBlend = 0.0f; // 0 heard flat, 1 placed in the world
    float minDistance = 1.0f;
    float maxDistance = 500.0f;
    bool mute = false; // keeps playing, silently
    AudioRolloff rolloffMode = AudioRolloff::Logarithmic;
    bool followTimeScale = false;

    // From the start of the clip, replacing what the source was playing (one-shots go on).
    void Play();
    // Ends the clip and every one-shot of this source.
    void Stop();
    void Pause();
    void UnPause();
    // An extra voice on this source with its own clip, at volume × volumeScale; does not
    // touch `clip` or `time`. Several may overlap.
    void PlayOneShot(std::shared_ptr<AudioClip> oneShot, float volumeScale = 1.0f);
    // The clip or any one-shot is playing (and not paused).
    bool isPlaying() const;
    bool isPaused() const { return paused_; }
    // Seconds into `clip`; setting it seeks (clamped to the clip). Hides Component::time(),
    // the scene clock, which stays reachable as Component::time().
    float time() const { return float(main_.time); }
    void SetTime(float seconds);
    // Gain after volume, mute and distance to the listener, as of the last audio update.
    float audibleGain() const { return audibleGain_; }

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Internal to the audio layer.
    struct Voice {
        uint64_t id = 0; // 0: not playing
        std::shared_ptr<AudioClip> clip;
        double time = 0.0;
        float volumeScale = 1.0f;
        uint64_t startFrame = 0; // the scene frame Play was called in: that frame's time came before it
        bool seeked = false;
    };
    void Advance(double realSeconds, float timeScale, uint64_t frame);
    const Voice& mainVoice() const { return main_; }
    const std::vector<Voice>& oneShots() const { return oneShots_; }
    float EffectivePitch(float timeScale) const;
    void SetAudibleGain(float g) { audibleGain_ = g; }
    void ClearSeek() { main_.seeked = false; }
    bool destroyWhenDone = false; // PlayClipAtPoint's objects go once silent

private:
    AudioWorld* World();
    uint64_t NewVoiceId();
    bool AdvanceVoice(Voice& v, double seconds, bool loops, uint64_t frame);
    Voice NewVoice(std::shared_ptr<AudioClip> c, float volumeScale);

    Voice main_;
    std::vector<Voice> oneShots_;
    bool paused_ = false;
    float audibleGain_ = 0.0f;
    bool warnedNoClip_ = false;
};

class AudioListener : public Component {};

// Plays a clip once at a world position on a new object named "One shot audio", which removes
// itself when the sound ends. Returns its source (null without a clip).
AudioSource* PlayClipAtPoint(Scene& scene, std::shared_ptr<AudioClip> clip, const Vec3& position,
                             float volume = 1.0f);

} // namespace nagar
