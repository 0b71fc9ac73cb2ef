/*
 * Runs the sound of one scene: on each update it advances the registered sources, sets their gain
 * from the distance to the listener and hands the sounding voices to the device. Clocks and gains
 * are worked out even with no open device, so game code reads the same values either way. Sources
 * are held through Ref, and entries whose source is gone are dropped at the start of an update.
 */
#include "AudioWorld.h"

#include "AudioDevice.h"
#include "engine/base/Log.h"
#include "engine/base/MathUtil.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

#include <algorithm>
#include <cmath>

namespace nagar {

AudioWorld::AudioWorld(Scene& scene) : scene_(&scene) {}

// The device files voices under this object's address, so they are released before the address
// goes away.
AudioWorld::~AudioWorld() {
    if (AudioDevice* device = scene_->runtime().FindService<AudioDevice>()) device->Release(this);
}

// Registering again changes nothing; a second entry would advance the source twice per update.
void AudioWorld::Register(AudioSource& source) {
    for (const Ref<AudioSource>& s : sources_)
        if (s.Get() == &source) return;
    sources_.emplace_back(source);
}

AudioListener* AudioWorld::activeListener() const {
    for (AudioListener* l : scene_->FindObjectsOfType<AudioListener>())
        if (l->isActiveAndEnabled()) return l;
    return nullptr;
}

int AudioWorld::enabledListenerCount() const {
    int n = 0;
    for (AudioListener* l : scene_->FindObjectsOfType<AudioListener>()) n += l->isActiveAndEnabled();
    return n;
}

// The lower limits keep the divisor above zero and maxD no less than minD. With distances 1 and
// 500, the logarithmic gain is 0.25 at 4 and stays at 0.002 beyond 500. A distance that is not
// finite counts as maxD.
float AudioWorld::RolloffGain(const AudioSource& s, float distance) {
    float minD = std::max(s.minDistance, 1e-3f);
    float maxD = std::max(s.maxDistance, minD);
    float d = std::isfinite(distance) ? std::max(distance, 0.0f) : maxD;
    if (d <= minD) return 1.0f;
    if (s.rolloffMode == AudioRolloff::Linear)
        return maxD > minD ? Clamp01(1.0f - (d - minD) / (maxD - minD)) : 0.0f;
    return minD / std::min(d, maxD);
}

void AudioWorld::UpdateAudio(float /*scaledDelta*/) {
    const Time& time = scene_->time();
    const double real = time.unscaledDelta;
    std::erase_if(sources_, [](const Ref<AudioSource>& s) { return !s; });

    AudioListener* listener = activeListener();
    Vec3 ear;
    Quat earRotation;
    if (listener) {
        ear = listener->transform().position();
        earRotation = listener->transform().rotation();
    }
    // The flag is tested first, so the listeners are no longer counted once the warning is out.
    if (!warnedListeners_ && enabledListenerCount() > 1) {
        LogWarning("audio: more than one enabled audio listener; the first one hears");
        warnedListeners_ = true;
    }

    AudioDevice* device = scene_->runtime().FindService<AudioDevice>();
    const bool mixing = device && device->isOpen();
    std::vector<VoiceMix> mix;
    std::vector<SceneObject*> finished;

    for (size_t i = 0; i < sources_.size(); ++i) {
        AudioSource* s = sources_[i].Get();
        if (!s) continue;
        s->Advance(real, time.scale, time.frameCount);
        Vec3 at = s->transform().position();
        float blend = Clamp01(std::isfinite(s->spatialBlend) ? s->spatialBlend : 0.0f);
        // Mixed with full gain by `blend` below: a distance gain of 0.25 at blend 0.5 gives 0.625.
        float distanceGain = RolloffGain(*s, Vec3::Distance(at, ear));
        float volume = std::isfinite(s->volume) ? Clamp01(s->volume) : 0.0f;
        // With no listener nothing is heard, but playback goes on.
        float gain = (!listener || s->mute) ? 0.0f : volume * LerpUnclamped(1.0f, distanceGain, blend);
        s->SetAudibleGain(gain);

        if (mixing && s->isPlaying()) {
            float pitch = s->EffectivePitch(time.scale);
            auto add = [&](const AudioSource::Voice& v, bool loop) {
                if (!v.id || !v.clip) return;
                // Panning is either on or off, switching at a blend of 0.5, while the distance
                // gain fades smoothly.
                mix.push_back(
                    {v.id, v.clip, v.time, gain * v.volumeScale, pitch, loop, blend >= 0.5f, at, v.seeked});
            };
            add(s->mainVoice(), s->loop);
            for (const AudioSource::Voice& v : s->oneShots()) add(v, false);
        }
        // Cleared only after the mix has copied it, so the device gets each jump once.
        s->ClearSeek();
        // isPlaying() is also false while paused, hence the second test: a paused sound still has
        // more to play.
        if (s->destroyWhenDone && !s->isPlaying() && !s->isPaused()) finished.push_back(&s->gameObject());
    }
    // Called even with an empty mix, since that is how the device learns which voices to stop.
    if (device) device->Mix(this, ear, earRotation, mix);
    // Destruction waits until the loop is done with the sources and their objects.
    for (SceneObject* o : finished) scene_->Destroy(*o);
}

} // namespace nagar
