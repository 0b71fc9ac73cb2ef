// Clips: synthesis, WAV decoding of the common formats, and damaged files.
#include "engine/audio/AudioClip.h"
#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace nagar {
namespace {

// Checks making clips from samples or a function, and reading and writing them as WAV. This helper
// assembles a file byte by byte from the given header fields without checking them, so the same
// code yields both valid files and ones the decoder must refuse; some tests then cut or overwrite
// bytes of the result. Decoded clips are compared by channel count, frame count and sample values,
// and refusals by their error text or log lines.
std::vector<uint8_t> Wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                         const std::vector<uint8_t>& pcm, bool extraChunk = false) {
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) {
        // Lowest byte first, as WAV requires: 8000 (0x1F40) goes out as 40 1F 00 00.
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(t[i]));
    };
    tag("RIFF");
    u32(0); // real writers often get this wrong; it is not relied on
    tag("WAVE");
    if (extraChunk) { // an odd-sized chunk before the format: padded to even
        tag("LIST");
        // The size says 3 though 4 bytes follow: the pad byte is not counted, so a reader that
        // trusts the size alone would look for the next chunk one byte early.
        u32(3);
        out.insert(out.end(), {'a', 'b', 'c', 0});
    }
    tag("fmt ");
    // The size of the fields that follow: 2 + 2 + 4 + 4 + 2 + 2.
    u32(16);
    u16(format);
    u16(channels);
    u32(rate);
    // Bytes per second, for example 44100 * 2 * 16 / 8 = 176400 for 16-bit stereo.
    u32(rate * channels * bits / 8);
    u16(uint16_t(channels * bits / 8));
    u16(bits);
    tag("data");
    u32(uint32_t(pcm.size()));
    out.insert(out.end(), pcm.begin(), pcm.end());
    return out;
}

TEST(AudioClip, SynthesizedClipHasItsLengthAndClampedSamples) {
    auto clip =
        AudioClip::Synthesize("tone", 0.5f, 8000, [](double t) { return float(2.0 * std::sin(t * 440)); });
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->samples(), 4000);
    EXPECT_FLOAT_EQ(clip->length(), 0.5f);
    EXPECT_EQ(clip->channels(), 1);
    // The wave swings to 2, so this holds only if samples are clamped on the way in.
    for (float s : clip->data()) ASSERT_LE(std::fabs(s), 1.0f);
    // A null function is accepted. The name repeats the first clip's, yet the ids must differ.
    auto other = AudioClip::Synthesize("tone", 0.1f, 8000, nullptr);
    ASSERT_TRUE(other);
    EXPECT_NE(clip->id(), other->id());
}

TEST(AudioClip, BadShapesAreRefusedWithALogLine) {
    LogCapture log;
    EXPECT_FALSE(AudioClip::FromSamples("six", std::vector<float>(12), 6, 44100));
    EXPECT_FALSE(AudioClip::FromSamples("slow", std::vector<float>(12), 1, 10));
    // Three samples cannot be split evenly over two channels.
    EXPECT_FALSE(AudioClip::FromSamples("odd", std::vector<float>(3), 2, 44100));
    EXPECT_FALSE(AudioClip::Synthesize("long", -1.0f, 44100, nullptr));
    EXPECT_EQ(log.Lines().size(), 4u);
    // A NaN sample does not refuse the clip; it is replaced by silence. This comes after the line
    // count, so it has no part in it.
    auto nan = AudioClip::FromSamples("nan", {NAN, 0.5f}, 1, 44100);
    ASSERT_TRUE(nan);
    EXPECT_EQ(nan->data()[0], 0.0f);
}

TEST(AudioClip, WavFormatsDecode) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int channels, frames;
        float first;
    };
    // Integer samples scale to -1..1. In 8 bits the values are unsigned with 128 as the middle, so
    // 0 becomes -1; in 16 bits the bytes 00 40 are 0x4000, and 16384 / 32768 = 0.5. Frames count
    // one sample per channel, so four bytes of 16-bit stereo are a single frame.
    const Case cases[] = {
        {"8-bit mono", Wav(1, 1, 22050, 8, {0, 128, 255}), 1, 3, -1.0f},
        {"16-bit stereo", Wav(1, 2, 44100, 16, {0x00, 0x40, 0x00, 0xC0}), 2, 1, 0.5f},
        {"24-bit mono", Wav(1, 1, 48000, 24, {0x00, 0x00, 0xC0}), 1, 1, -0.5f},
        {"32-bit mono", Wav(1, 1, 48000, 32, {0, 0, 0, 0x40}), 1, 1, 0.5f},
        {"float mono", Wav(3, 1, 48000, 32, {0, 0, 0x80, 0x3E}), 1, 1, 0.25f},
        {"after an odd chunk", Wav(1, 1, 8000, 16, {0x00, 0x20}, true), 1, 1, 0.25f},
        {"truncated data",
         [] {
             auto f = Wav(1, 1, 8000, 16, {0x00, 0x20, 0x00, 0x20, 0x00, 0x20});
             // Leaves 3 of the 6 data bytes while the header still claims 6. One whole sample
             // survives and the stray byte is dropped.
             f.resize(f.size() - 3);
             return f;
         }(),
         1, 1, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto clip = DecodeWav(c.file, "x", error);
        // Must be an ASSERT: the lines below dereference the clip.
        ASSERT_TRUE(clip) << error;
        EXPECT_EQ(clip->channels(), c.channels);
        EXPECT_EQ(clip->samples(), c.frames);
        EXPECT_NEAR(clip->data()[0], c.first, 1e-4f);
    }
}

TEST(AudioClip, DamagedOrUnsupportedWavSaysWhy) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* message;
    };
    auto noData = Wav(1, 1, 8000, 16, {});
    // With no samples the file ends in the data chunk's tag and size, 8 bytes; cutting them leaves
    // a complete format chunk and nothing after it.
    noData.resize(noData.size() - 8);
    auto hugeFmt = Wav(1, 1, 8000, 16, {0, 0});
    // Bytes 16 to 19 hold the format chunk's size, after 12 bytes of RIFF header and the 4-byte
    // tag. Setting the low two makes it 65535.
    hugeFmt[16] = 0xFF; // format chunk claims more bytes than the file has
    hugeFmt[17] = 0xFF;
    const Case cases[] = {
        {"empty", {}, "not a WAV"},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, "not a WAV"},
        {"no data chunk", noData, "no data chunk"},
        {"format chunk too long", hugeFmt, "damaged format"},
        {"six channels", Wav(1, 6, 8000, 16, std::vector<uint8_t>(12)), "channels"},
        {"12-bit", Wav(1, 1, 8000, 12, {0, 0}), "unsupported"},
        {"compressed", Wav(2, 1, 8000, 4, {0, 0}), "unsupported"},
        {"rate zero", Wav(1, 1, 0, 16, {0, 0}), "sample rate"},
    };
    LogCapture quiet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(DecodeWav(c.file, "x", error));
        // Looks for a fragment only, so the rest of the message may be reworded freely.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    std::string error;
    EXPECT_FALSE(LoadWav("/nonexistent/dir/x.wav", error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(AudioClip, WavRoundTrip) {
    // Three stereo frames with the samples interleaved, including both ends of the range, where a
    // scaling slip would wrap or clip.
    auto clip = AudioClip::FromSamples("st", {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.25f}, 2, 22050);
    ASSERT_TRUE(clip);
    std::string error;
    auto back = DecodeWav(EncodeWav(*clip), "back", error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->channels(), 2);
    EXPECT_EQ(back->frequency(), 22050);
    // Has to stop the test on a mismatch, since the loop below indexes both arrays by one length.
    ASSERT_EQ(back->data().size(), clip->data().size());
    for (size_t i = 0; i < clip->data().size(); ++i) EXPECT_NEAR(back->data()[i], clip->data()[i], 1e-4f);
}

} // namespace
} // namespace nagar
