/*
 * Turns samples, a wave function or WAV bytes into clips, and clips back into 16-bit WAV bytes.
 * Synthesize and DecodeWav both end in FromSamples, which builds the clip, so its checks and its
 * clamping hold for synthesised and decoded sound alike. LoadWav reads a whole file and passes it
 * to DecodeWav. The WAV readers report failure through `error`, while FromSamples and Synthesize
 * write a log line. Ids come from one counter shared by all clips.
 */
#include "AudioClip.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace nagar {
namespace {

// Starts at 1, so 0 remains the mark of a clip that has not been numbered. Being atomic, it gives
// distinct ids even to clips made on different threads.
std::atomic<uint64_t> nextClipId{1};

// Built byte by byte, so it works at any alignment and on any host byte order: 44 AC 00 00 reads
// as 44100.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}

constexpr uint16_t kFormatPcm = 1, kFormatFloat = 3, kFormatExtensible = 0xFFFE;

} // namespace

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::vector<float> interleaved,
                                                  int channels, int frequency) {
    if (channels != 1 && channels != 2) {
        LogError("audio clip '" + name + "': " + std::to_string(channels) +
                 " channels (1 or 2 are supported)");
        return nullptr;
    }
    if (frequency < 1000 || frequency > 192000) {
        LogError("audio clip '" + name + "': sample rate " + std::to_string(frequency) +
                 " Hz is out of range");
        return nullptr;
    }
    if (interleaved.size() % size_t(channels) != 0) {
        LogError("audio clip '" + name + "': sample count is not a whole number of frames");
        return nullptr;
    }
    // The finite test has to come first, because clamp would let a NaN through. Infinities become
    // 0 too, not 1 or -1.
    for (float& s : interleaved) s = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
    auto clip = std::shared_ptr<AudioClip>(new AudioClip());
    clip->name_ = std::move(name);
    clip->channels_ = channels;
    clip->frequency_ = frequency;
    clip->data_ = std::move(interleaved);
    clip->id_ = nextClipId++;
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::Synthesize(std::string name, float seconds, int frequency,
                                                 const std::function<float(double t)>& wave) {
    if (!std::isfinite(seconds) || seconds < 0.0f || seconds > 600.0f) {
        LogError("audio clip '" + name + "': length " + std::to_string(seconds) + " s is out of range");
        return nullptr;
    }
    std::vector<float> data;
    // A rate outside the range skips the synthesis and leaves `data` empty; FromSamples then logs
    // the rate and returns null.
    if (frequency >= 1000 && frequency <= 192000) {
        // Half a second at 44100 Hz gives 22050 frames.
        size_t frames = size_t(std::llround(double(seconds) * frequency));
        data.resize(frames);
        for (size_t i = 0; i < frames; ++i) data[i] = wave ? wave(double(i) / frequency) : 0.0f;
    }
    return FromSamples(std::move(name), std::move(data), 1, frequency);
}

std::shared_ptr<AudioClip> DecodeWav(std::span<const uint8_t> b, std::string name, std::string& error) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
        error = "not a WAV file";
        return nullptr;
    }
    uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    bool haveFormat = false;
    const uint8_t* pcm = nullptr;
    size_t pcmBytes = 0;
    size_t at = 12;
    // Walks the chunks, each a 4-byte tag and a 4-byte size before its body. The walk ends at
    // "data", so the format chunk has to come before it.
    while (at + 8 <= b.size()) {
        const uint8_t* chunk = b.data() + at;
        uint64_t size = ReadU32(chunk + 4);
        // Cannot wrap below zero, since the loop condition guarantees the 8 header bytes.
        uint64_t available = b.size() - at - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || size > available) {
                error = "damaged format chunk";
                return nullptr;
            }
            format = ReadU16(chunk + 8);
            channels = ReadU16(chunk + 10);
            rate = ReadU32(chunk + 12);
            blockAlign = ReadU16(chunk + 20);
            bits = ReadU16(chunk + 22);
            // The extensible form keeps the real format code 24 bytes into the body, hence the
            // size check. A shorter chunk keeps 0xFFFE and is refused below as unsupported.
            if (format == kFormatExtensible && size >= 40) format = ReadU16(chunk + 32);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            pcm = chunk + 8;
            pcmBytes = size_t(std::min(size, available)); // a truncated file keeps what it has
            break;
        }
        // A 5-byte chunk moves `at` by 8 + 5 + 1 = 14. A size that runs past the end is cut to
        // what is available, which ends the loop.
        at += 8 + size_t(std::min(size, available)) + (size & 1); // chunks are padded to even sizes
    }
    if (!haveFormat) {
        error = "no format chunk";
        return nullptr;
    }
    if (!pcm) {
        error = "no data chunk";
        return nullptr;
    }
    bool isFloat = format == kFormatFloat && bits == 32;
    bool isPcm = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (!isFloat && !isPcm) {
        error =
            "unsupported sample format (" + std::to_string(format) + ", " + std::to_string(bits) + " bit)";
        return nullptr;
    }
    if (channels != 1 && channels != 2) {
        error = std::to_string(channels) + " channels (1 or 2 are supported)";
        return nullptr;
    }
    size_t bytesPerSample = bits / 8;
    // By now bits is at least 8 and channels at least 1, so a match also rules out a zero divisor
    // below. 16-bit stereo needs 4.
    if (blockAlign != bytesPerSample * channels) {
        error = "inconsistent block size";
        return nullptr;
    }
    // An incomplete last frame is dropped: 10 bytes in blocks of 4 give 2 frames.
    size_t frames = pcmBytes / blockAlign;
    std::vector<float> data(frames * channels);
    for (size_t i = 0; i < data.size(); ++i) {
        const uint8_t* p = pcm + i * bytesPerSample;
        float v = 0.0f;
        if (isFloat) {
            uint32_t u = ReadU32(p);
            std::memcpy(&v, &u, 4);
        } else if (bits == 8) {
            // 8-bit samples are unsigned with silence at 128: 0 gives -1, 255 gives about 0.992.
            v = (float(p[0]) - 128.0f) / 128.0f;
        } else if (bits == 16) {
            v = float(int16_t(ReadU16(p))) / 32768.0f;
        } else if (bits == 24) {
            // The bytes fill the top of the word so that the shift back down carries the sign: FF
            // FF FF becomes FFFFFF00, then -1.
            int32_t s = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
            v = float(s) / 8388608.0f;
        } else {
            v = float(double(int32_t(ReadU32(p))) / 2147483648.0);
        }
        data[i] = v;
    }
    // Channels and frame count are settled by here, so the rate is all FromSamples can still
    // refuse. A rate too large for int turns negative and is refused with the rest.
    auto clip = AudioClip::FromSamples(std::move(name), std::move(data), channels, int(rate));
    if (!clip) error = "sample rate " + std::to_string(rate) + " Hz is out of range";
    return clip;
}

std::shared_ptr<AudioClip> LoadWav(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    auto clip = DecodeWav(bytes, path, why);
    if (!clip) error = path + ": " + why;
    return clip;
}

std::vector<uint8_t> EncodeWav(const AudioClip& clip) {
    const uint32_t dataBytes = uint32_t(clip.data().size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: a 44-byte header less 8, plus the data.
    PutU32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    PutU16(out, kFormatPcm);
    PutU16(out, uint16_t(clip.channels()));
    PutU32(out, uint32_t(clip.frequency()));
    // Bytes per second: 44100 Hz stereo gives 176400.
    PutU32(out, uint32_t(clip.frequency() * clip.channels() * 2));
    PutU16(out, uint16_t(clip.channels() * 2));
    PutU16(out, 16);
    PutTag(out, "data");
    PutU32(out, dataBytes);
    // Scaling by 32767 keeps 1.0 within int16_t, where 32768 would overflow. A 16-bit sample of
    // -32768 therefore decodes to -1.0 and is written back as -32767.
    for (float s : clip.data()) PutU16(out, uint16_t(int16_t(std::lround(s * 32767.0f))));
    return out;
}

} // namespace nagar
