// The OpenAL side. Our clock owns playback; each frame the scene's voices are diffed against
// the device's: new voices get a source started at our time, gone ones are stopped, and a
// device that drifts more than a little from our clock is moved back to it. Distance roll-off
// is ours too (the world computes the gain), so OpenAL only pans.
//
// OpenAL is right-handed with -Z forward; our world is left-handed with +Z forward, so Z is
// negated on the way in.

#include "AudioDevice.h"

#include "engine/base/Log.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unordered_map>

namespace nagar {
namespace {

constexpr double kMaxDrift = 0.15; // seconds the device may wander before it is moved back

// With no sound card OpenAL Soft and ALSA each print a page of their own errors; the game says it
// in one line instead. OpenAL Soft reads its log level once, at its first call, so it is set
// before (unless the player set it, to see why). ALSA's error handler is process-wide: it is
// silenced only while the device opens, through the same libasound that OpenAL Soft loads.
class QuietDeviceOpening {
public:
    QuietDeviceOpening() {
        setenv("ALSOFT_LOGLEVEL", "0", 0);
        alsa_ = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (alsa_) setHandler_ = reinterpret_cast<SetHandler>(dlsym(alsa_, "snd_lib_error_set_handler"));
        if (setHandler_) setHandler_(&Silent);
    }
    ~QuietDeviceOpening() {
        if (setHandler_) setHandler_(nullptr); // ALSA's own handler again
        if (alsa_) dlclose(alsa_);
    }
    QuietDeviceOpening(const QuietDeviceOpening&) = delete;
    QuietDeviceOpening& operator=(const QuietDeviceOpening&) = delete;

private:
    using Handler = void (*)(const char* file, int line, const char* function, int error, const char* format,
                             ...);
    using SetHandler = int (*)(Handler);
    static void Silent(const char*, int, const char*, int, const char*, ...) {}
    void* alsa_ = nullptr;
    SetHandler setHandler_ = nullptr;
};

Vec3 ToAl(const Vec3& v) { return {v.x, v.y, -v.z}; }

} // namespace

struct AudioDevice::Impl {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    struct Buffer {
        ALuint id = 0;
        std::weak_ptr<AudioClip> clip;
    };
    std::unordered_map<uint64_t, Buffer> buffers; // by clip id
    struct Playing {
        ALuint source = 0;
        const void* owner = nullptr;
        bool seen = false;
        bool held = false; // paused on the device for a pitch of 0
    };
    std::unordered_map<uint64_t, Playing> voices; // by voice id
    bool warnedSources = false;
    int framesSincePrune = 0;

    ~Impl() {
        for (auto& [id, v] : voices) alDeleteSources(1, &v.source);
        for (auto& [id, b] : buffers) alDeleteBuffers(1, &b.id);
        alcMakeContextCurrent(nullptr);
        if (context) alcDestroyContext(context);
        if (device) alcCloseDevice(device);
    }

    ALuint BufferFor(const std::shared_ptr<AudioClip>& clip) {
        auto it = buffers.find(clip->id());
        if (it != buffers.end()) return it->second.id;
        std::vector<int16_t> pcm(clip->data().size());
        for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(std::lround(clip->data()[i] * 32767.0f));
        alGetError();
        ALuint id = 0;
        alGenBuffers(1, &id);
        alBufferData(id, clip->channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                     ALsizei(pcm.size() * sizeof(int16_t)), clip->frequency());
        if (alGetError() != AL_NO_ERROR) {
            LogWarning("audio: the device refused clip '" + clip->name() + "'");
            if (id) alDeleteBuffers(1, &id);
            return 0;
        }
        buffers[clip->id()] = {id, clip};
        return id;
    }

    void Stop(Playing& p) {
        alSourceStop(p.source);
        alDeleteSources(1, &p.source);
    }

    void PruneBuffers() {
        for (auto it = buffers.begin(); it != buffers.end();) {
            if (it->second.clip.expired()) {
                alDeleteBuffers(1, &it->second.id);
                it = buffers.erase(it);
            } else {
                ++it;
            }
        }
    }
};

AudioDevice::AudioDevice(Mode mode) {
    const char* off = std::getenv("NAGAR_NO_AUDIO");
    if (mode == Mode::Silent) {
        status_ = "silent";
        return;
    }
    if (off && std::strcmp(off, "1") == 0) {
        status_ = "sound off (NAGAR_NO_AUDIO=1)";
        LogInfo("audio: " + status_);
        return;
    }
    auto impl = std::make_unique<Impl>();
    {
        QuietDeviceOpening quiet;
        impl->device = alcOpenDevice(nullptr);
    }
    if (!impl->device) {
        status_ = "no sound device: running silent";
        LogInfo(status_);
        return;
    }
    impl->context = alcCreateContext(impl->device, nullptr);
    if (!impl->context || !alcMakeContextCurrent(impl->context)) {
        status_ = "the sound device would not start; running silent";
        LogWarning("audio: " + status_);
        return; // impl's destructor closes what was opened
    }
    alDistanceModel(AL_NONE); // the world applies roll-off itself
    const ALCchar* name = alcGetString(impl->device, ALC_DEVICE_SPECIFIER);
    status_ = name ? name : "sound device";
    LogInfo("audio: playing on " + status_);
    impl_ = std::move(impl);
}

AudioDevice::~AudioDevice() = default;

bool AudioDevice::isOpen() const { return impl_ != nullptr; }

int AudioDevice::activeVoices() const { return impl_ ? int(impl_->voices.size()) : 0; }

void AudioDevice::Mix(const void* owner, const Vec3& listenerPosition, const Quat& listenerRotation,
                      const std::vector<VoiceMix>& voices) {
    if (!impl_) return;
    Impl& im = *impl_;
    Vec3 p = ToAl(listenerPosition);
    Vec3 at = ToAl(listenerRotation * Vec3::Forward());
    Vec3 up = ToAl(listenerRotation * Vec3::Up());
    ALfloat orientation[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
    alListener3f(AL_POSITION, p.x, p.y, p.z);
    alListenerfv(AL_ORIENTATION, orientation);

    for (auto& [id, v] : im.voices)
        if (v.owner == owner) v.seen = false;

    for (const VoiceMix& m : voices) {
        if (!m.clip || m.clip->samples() == 0) continue;
        double length = m.clip->length();
        auto it = im.voices.find(m.id);
        bool fresh = it == im.voices.end();
        if (fresh) {
            ALuint buffer = im.BufferFor(m.clip);
            if (!buffer) continue;
            alGetError();
            ALuint source = 0;
            alGenSources(1, &source);
            if (alGetError() != AL_NO_ERROR) {
                if (!im.warnedSources) LogWarning("audio: out of device voices; some sounds are not heard");
                im.warnedSources = true;
                continue;
            }
            alSourcei(source, AL_BUFFER, ALint(buffer));
            it = im.voices.emplace(m.id, Impl::Playing{source, owner, false, false}).first;
        }
        Impl::Playing& v = it->second;
        v.seen = true;
        ALuint s = v.source;
        alSourcef(s, AL_GAIN, std::max(0.0f, m.gain));
        alSourcei(s, AL_LOOPING, m.loop ? AL_TRUE : AL_FALSE);
        alSourcei(s, AL_SOURCE_RELATIVE, m.spatial ? AL_FALSE : AL_TRUE);
        Vec3 sp = m.spatial ? ToAl(m.position) : Vec3{};
        alSource3f(s, AL_POSITION, sp.x, sp.y, sp.z);
        if (m.pitch > 0.0f) alSourcef(s, AL_PITCH, std::clamp(m.pitch, 0.01f, 3.0f));

        double want = std::clamp(m.time, 0.0, std::max(0.0, length - 1e-3));
        if (fresh) {
            alSourcef(s, AL_SEC_OFFSET, float(want));
            if (m.pitch > 0.0f) alSourcePlay(s);
            v.held = m.pitch <= 0.0f;
            continue;
        }
        if (m.pitch <= 0.0f) {
            if (!v.held) alSourcePause(s);
            v.held = true;
            continue;
        }
        ALint state = 0;
        alGetSourcei(s, AL_SOURCE_STATE, &state);
        ALfloat offset = 0.0f;
        alGetSourcef(s, AL_SEC_OFFSET, &offset);
        double drift = std::fabs(double(offset) - want);
        if (m.loop && length > 0.0) drift = std::min(drift, length - drift);
        if (m.seek || drift > kMaxDrift || (state == AL_STOPPED && want < length - kMaxDrift)) {
            alSourcef(s, AL_SEC_OFFSET, float(want));
        }
        if (v.held || state != AL_PLAYING) {
            if (state != AL_STOPPED || want < length - kMaxDrift) alSourcePlay(s);
            v.held = false;
        }
    }

    for (auto it = im.voices.begin(); it != im.voices.end();) {
        if (it->second.owner == owner && !it->second.seen) {
            im.Stop(it->second);
            it = im.voices.erase(it);
        } else {
            ++it;
        }
    }
    if (++im.framesSincePrune >= 120) {
        im.framesSincePrune = 0;
        im.PruneBuffers();
    }
}

void AudioDevice::Release(const void* owner) {
    if (!impl_) return;
    for (auto it = impl_->voices.begin(); it != impl_->voices.end();) {
        if (it->second.owner == owner) {
            impl_->Stop(it->second);
            it = impl_->voices.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace nagar
