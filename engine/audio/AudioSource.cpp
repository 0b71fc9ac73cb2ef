/*
 * Keeps the playback state of a source: one main voice and a list of one-shots, each with its own
 * clip and position in seconds. Play, Stop, Pause and SetTime only change that state. The audio
 * world calls Advance on each update to move the positions on, then reads the voices to build the
 * device's mix. One pause flag covers all voices of the source.
 */
#include "AudioSource.h"

#include "AudioWorld.h"
#include "engine/base/Log.h"
#include "engine/base/MathUtil.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

#include <algorithm>
#include <cmath>

namespace nagar {
namespace {

// Rounding of summed frame times must not leave a clip a hair short of its end.
constexpr double kEndSlack = 1e-6;

} // namespace

AudioWorld* AudioSource::World() { return &scene().Service<AudioWorld>(); }

uint64_t AudioSource::NewVoiceId() { return World()->NewVoiceId(); }

// Each start takes a new id, so the device treats a replayed clip as a new voice and stops the old
// one when its id is no longer listed.
AudioSource::Voice AudioSource::NewVoice(std::shared_ptr<AudioClip> c, float volumeScale) {
    Voice v;
    v.id = NewVoiceId();
    v.clip = std::move(c);
    v.volumeScale = volumeScale;
    v.startFrame = Component::time().frameCount;
    return v;
}

void AudioSource::Awake() { World()->Register(*this); }

// Play on start rather than on awake: a spawner sets the clip and pitch of a fresh copy
// between Spawn and Start.
void AudioSource::Start() {
    if (playOnAwake && clip) Play();
}

void AudioSource::OnEnable() {
    // Does nothing until Start() has run, which leaves the first play to it.
    if (started() && playOnAwake && clip) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() { Stop(); }

void AudioSource::Play() {
    if (!clip) {
        if (!warnedNoClip_) LogWarning("audio source on '" + name() + "' has no clip to play");
        warnedNoClip_ = true;
        // The main voice ends here as well; one-shots go on.
        main_ = Voice{};
        return;
    }
    main_ = NewVoice(clip, 1.0f);
    // Also resumes any one-shots that were held by Pause().
    paused_ = false;
}

void AudioSource::Stop() {
    main_.id = 0;
    main_.clip.reset();
    main_.time = 0.0;
    oneShots_.clear();
    paused_ = false;
}

// A paused source is left out of the mix, so the device drops its voices; after UnPause() they are
// started again from the kept positions.
void AudioSource::Pause() {
    if (isPlaying()) paused_ = true;
}

void AudioSource::UnPause() { paused_ = false; }

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> oneShot, float volumeScale) {
    if (!oneShot) {
        if (!warnedNoClip_) LogWarning("audio source on '" + name() + "': PlayOneShot without a clip");
        warnedNoClip_ = true;
        return;
    }
    // Added to a paused source, a one-shot waits for UnPause() or Play().
    oneShots_.push_back(NewVoice(std::move(oneShot), std::max(0.0f, volumeScale)));
}

bool AudioSource::isPlaying() const { return !paused_ && (main_.id != 0 || !oneShots_.empty()); }

void AudioSource::SetTime(float seconds) {
    if (!std::isfinite(seconds)) return;
    // A playing voice holds its own clip, which may differ from `clip` if that was reassigned
    // since Play().
    const AudioClip* c = main_.id ? main_.clip.get() : clip.get();
    double length = c ? double(c->length()) : 0.0;
    main_.time = std::clamp(double(seconds), 0.0, length);
    main_.seeked = true;
}

float AudioSource::EffectivePitch(float timeScale) const {
    // A pitch that is not finite counts as 1. With followTimeScale, pitch 1.2 at time scale 0.5
    // gives 0.6.
    float p = std::isfinite(pitch) ? Clamp(pitch, 0.0f, 3.0f) : 1.0f;
    return followTimeScale ? p * std::max(0.0f, timeScale) : p;
}

// False once a voice that does not loop has played to its end.
bool AudioSource::AdvanceVoice(Voice& v, double seconds, bool loops, uint64_t frame) {
    // Begun during this frame: the frame's time passed before Play() was called.
    if (v.startFrame == frame) return true;
    double length = v.clip ? double(v.clip->length()) : 0.0;
    v.time += seconds;
    if (v.time + kEndSlack < length) return true;
    if (loops && length > 0.0) {
        // The remainder copes with a step longer than the clip: 1.2 s into a 0.5 s loop is 0.2 s.
        // A position within the slack of the end wraps to 0.
        v.time = std::fmod(v.time, length);
        if (length - v.time <= kEndSlack) v.time = 0.0;
        return true;
    }
    return false;
}

void AudioSource::Advance(double realSeconds, float timeScale, uint64_t frame) {
    if (paused_) return;
    double seconds = realSeconds * EffectivePitch(timeScale);
    if (main_.id && !AdvanceVoice(main_, seconds, loop, frame)) {
        main_.id = 0;
        main_.clip.reset();
        main_.time = 0.0;
    }
    std::erase_if(oneShots_, [&](Voice& v) { return !AdvanceVoice(v, seconds, false, frame); });
}

AudioSource* PlayClipAtPoint(Scene& scene, std::shared_ptr<AudioClip> clip, const Vec3& position,
                             float volume) {
    if (!clip) {
        LogWarning("PlayClipAtPoint without a clip");
        return nullptr;
    }
    SceneObject& object = scene.CreateObject("One shot audio");
    object.transform().SetPosition(position);
    AudioSource& source = object.AddComponent<AudioSource>();
    // Played explicitly below, so Start() must not begin it a second time.
    source.playOnAwake = false;
    source.clip = std::move(clip);
    source.spatialBlend = 1.0f;
    source.volume = volume;
    source.destroyWhenDone = true;
    source.Play();
    return &source;
}

} // namespace nagar
