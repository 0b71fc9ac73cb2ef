#pragma once
// Sound data: mono or stereo PCM, kept as floats in -1..1, interleaved. Clips are shared by
// every source that plays them; the device uploads each clip once.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace nagar {

class AudioClip {
public:
    // Samples of all channels interleaved (left, right, left, ...). Null, with a log line,
    // for a channel count other than 1 or 2, a rate outside 1000..192000 Hz, or a sample
    // count that is not a whole number of frames. Samples are clamped to -1..1 (NaN reads 0).
    static std::shared_ptr<AudioClip> FromSamples(std::string name, std::vector<float> interleaved,
                                                  int channels, int frequency);
    // A mono clip from a function of time in seconds.
    static std::shared_ptr<AudioClip> Synthesize(std::string name, float seconds, int frequency,
                                                 const std::function<float(double t)>& wave);

    const std::string& name() const { return name_; }
    int channels() const { return channels_; }
    int frequency() const { return frequency_; }                           // frames per second
    int samples() const { return int(data_.size() / size_t(channels_)); }  // frames
    float length() const { return float(double(samples()) / frequency_); } // seconds
    const std::vector<float>& data() const { return data_; }
    uint64_t id() const { return id_; } // unique for the life of the program

private:
    AudioClip() = default;
    std::string name_;
    int channels_ = 1;
    int frequency_ = 44100;
    std::vector<float> data_;
    uint64_t id_ = 0;
};

// White noise in -1..1 that depends only on `n` (a sample index, mixed as the caller likes), so
// a synthesised clip comes out the same every run.
inline float SampleNoise(uint32_t n) {
    n = (n << 13) ^ n;
    n = n * (n * n * 15731u + 789221u) + 1376312589u;
    return 1.0f - float(n & 0x7fffffffu) / 1073741824.0f;
}

// WAV files: PCM 8, 16, 24 or 32 bit and 32-bit float, mono or stereo. Null, with `error`
// saying what is wrong, for anything else or a damaged file.
std::shared_ptr<AudioClip> DecodeWav(std::span<const uint8_t> bytes, std::string name, std::string& error);
std::shared_ptr<AudioClip> LoadWav(const std::string& path, std::string& error);
// 16-bit PCM.
std::vector<uint8_t> EncodeWav(const AudioClip& clip);

} // namespace nagar
