#include "PlayerSounds.h"

#include "engine/audio/AudioClip.h"
#include "engine/scene/AssetCache.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace nagar {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Deterministic white noise in -1..1 from a sample index, so clips are the same every run.
float Noise(uint32_t n) {
    n = (n << 13) ^ n;
    n = n * (n * n * 15731u + 789221u) + 1376312589u;
    return 1.0f - float(n & 0x7fffffffu) / 1073741824.0f;
}

// Low-passed noise: a one-pole filter run up to the sample, cheap enough for short clips since
// the wave functions are called in order.
struct Thud {
    float state = 0;
    float Next(uint32_t i, float smoothing) {
        state += (Noise(i) - state) * smoothing;
        return state;
    }
};

// A vocal tone: a glottal-like pulse (sum of harmonics with falling strength) through two
// formant-ish emphases, with a little vibrato. The harmonics come from one sine and cosine by the
// angle-sum recurrence, and the formant gains are worked out again only when the pitch has moved
// by a tenth of a hertz (their change over that is far below hearing): synthesis stays a small
// part of the first character's cost.
struct Voice {
    static constexpr int kHarmonics = 12;
    double formant1, formant2;
    double gainPitch = -1;
    double gains[kHarmonics] = {};

    float operator()(double t, double pitch) {
        if (std::fabs(pitch - gainPitch) > 0.1) {
            gainPitch = pitch;
            for (int h = 1; h <= kHarmonics; ++h) {
                double f = pitch * h;
                double a = (f - formant1) / 180.0, b = (f - formant2) / 300.0;
                gains[h - 1] = (1.0 + 2.0 * std::exp(-a * a) + 1.5 * std::exp(-b * b)) / h;
            }
        }
        double phase = 2.0 * kPi * pitch * t + 0.15 * std::sin(2.0 * kPi * 5.5 * t);
        double s1 = std::sin(phase), c1 = std::cos(phase);
        double prev = 0, cur = s1, v = 0; // sin((h - 1)·phase), sin(h·phase)
        for (int h = 0; h < kHarmonics; ++h) {
            v += gains[h] * cur;
            double next = 2.0 * c1 * cur - prev;
            prev = cur;
            cur = next;
        }
        return float(v * 0.18);
    }
};

float Envelope(double t, double attack, double length) {
    if (t < 0 || t > length) return 0;
    double a = std::min(1.0, t / attack);
    double r = std::min(1.0, (length - t) / (length * 0.5));
    return float(a * r * r);
}

std::shared_ptr<AudioClip> Footsteps() {
    // A heel thump and a quieter toe scuff per step, at 0 and 0.5 s.
    auto thuds = std::make_shared<Thud>();
    return AudioClip::Synthesize("Footsteps", 1.0f, kPlayerSoundRate, [thuds](double t) {
        double inStep = std::fmod(t, 0.5);
        uint32_t i = uint32_t(t * kPlayerSoundRate);
        float low = thuds->Next(i, 0.08f);
        double heel = std::exp(-inStep * 45.0) * (inStep < 0.12 ? 1.0 : 0.0);
        double toe = inStep > 0.06 ? std::exp(-(inStep - 0.06) * 70.0) * 0.35 : 0.0;
        double body = std::sin(2.0 * kPi * 85.0 * inStep) * std::exp(-inStep * 60.0);
        return float((low * 2.2 * (heel + toe) + 0.25 * body) * 0.5);
    });
}

std::shared_ptr<AudioClip> Yell(int variant) {
    double base = variant == 0 ? 330.0 : 290.0;
    return AudioClip::Synthesize("FallYell" + std::to_string(variant), 1.3f, kPlayerSoundRate,
                                 [base, voice = Voice{750, 1200}](double t) mutable {
                                     double pitch = base * (1.0 - 0.35 * t / 1.3); // falls away
                                     return voice(t, pitch) * Envelope(t, 0.08, 1.3) * 0.8f;
                                 });
}

std::shared_ptr<AudioClip> Grunt(int variant) {
    double pitch = 150.0 + 25.0 * variant;
    float length = 0.22f + 0.04f * float(variant);
    return AudioClip::Synthesize("Hit" + std::to_string(variant), length, kPlayerSoundRate,
                                 [pitch, length, variant, voice = Voice{550, 1000}](double t) mutable {
                                     double p = pitch * (1.0 - 0.25 * t / length);
                                     float breath =
                                         Noise(uint32_t(t * kPlayerSoundRate) + 977u * uint32_t(variant));
                                     return (voice(t, p) + 0.12f * breath) * Envelope(t, 0.01, length) * 0.9f;
                                 });
}

std::shared_ptr<AudioClip> Effort(int variant) {
    double pitch = 130.0 + 15.0 * variant;
    return AudioClip::Synthesize(
        "GetUp" + std::to_string(variant), 0.6f, kPlayerSoundRate,
        [pitch, variant, voice = Voice{500, 900}](double t) mutable {
            double p = pitch * (1.0 + 0.1 * std::sin(kPi * t / 0.6));
            float breath = Noise(uint32_t(t * kPlayerSoundRate) + 31u * uint32_t(variant));
            return (0.6f * voice(t, p) + 0.2f * breath) * Envelope(t, 0.06, 0.6) * 0.7f;
        });
}

// A minor chord with a struck attack that sinks a fifth and fades: heard as the world slows.
std::shared_ptr<AudioClip> DeathSting() {
    constexpr float kLength = 2.5f;
    return AudioClip::Synthesize("DeathSting", kLength, kPlayerSoundRate, [](double t) {
        const double fall = std::pow(2.0, -7.0 / 12.0 * std::min(1.0, t / 1.8)); // down a fifth
        const double envelope = std::min(1.0, t / 0.01) * std::exp(-1.6 * t);
        double v = 0;
        for (double f : {110.0, 130.81, 164.81, 220.0}) v += std::sin(2.0 * kPi * f * fall * t);
        const double hit = Noise(uint32_t(t * kPlayerSoundRate) + 4099u) * std::exp(-30.0 * t);
        return float(0.18 * envelope * v + 0.25 * hit);
    });
}

} // namespace

PlayerSounds MakePlayerSounds() {
    PlayerSounds s;
    s.footstep = Footsteps();
    s.fallSounds = {Yell(0), Yell(1)};
    s.hitSounds = {Grunt(0), Grunt(1), Grunt(2)};
    s.getUpSounds = {Effort(0), Effort(1)};
    s.deathSting = DeathSting();
    return s;
}

std::shared_ptr<const PlayerSounds> SharedPlayerSounds(AssetCache& assets) {
    return assets.Get("PlayerSounds", 0, MakePlayerSounds);
}

namespace {

// A spoken line without words: syllables of a voice, the pitch following a contour, so a
// friendly line rises and lilts and a rude one is louder, lower and clipped.
std::shared_ptr<AudioClip> Line(const std::string& name, double pitch, int syllables, double syllable,
                                double rise, double loudness, uint32_t variant) {
    const float length = float(syllables * syllable + 0.15);
    return AudioClip::Synthesize(
        name, length, kPlayerSoundRate,
        [=, voice = Voice{650.0 + 40.0 * (variant % 3), 1150.0 + 60.0 * (variant % 4)}](double t) mutable {
            const double within = std::fmod(t, syllable) / syllable;
            const int n = int(t / syllable);
            if (n >= syllables) return 0.0f;
            // Each syllable has its own step of the contour and a soft onset and release.
            const double contour = 1.0 + rise * (double(n) / std::max(1, syllables - 1) - 0.5) +
                                   0.06 * Noise(variant * 131u + uint32_t(n));
            const double shape = std::sin(kPi * std::min(1.0, within * 1.15));
            return float(voice(t, pitch * contour) * shape * shape * loudness);
        });
}

// A body hitting the ground: low noise with a quick decay.
std::shared_ptr<AudioClip> BodyThud(int variant) {
    auto thud = std::make_shared<Thud>();
    return AudioClip::Synthesize(
        "BodyThud" + std::to_string(variant), 0.35f, kPlayerSoundRate, [thud, variant](double t) {
            float low = thud->Next(uint32_t(t * kPlayerSoundRate) + 5000u * uint32_t(variant), 0.05f);
            double body = std::sin(2.0 * kPi * (60.0 + 12.0 * variant) * t);
            return float((low * 3.0 + 0.4 * body) * std::exp(-t * 14.0) * 0.7);
        });
}

// A fist landing: the crack of skin over a dull knock, each with its own decay.
struct Smack {
    const char* name;
    float seconds;
    uint32_t seed;
    double crackDecay;
    float crack;
    float knockCut;
    double knockDecay;
    float knock;
};
constexpr Smack kPunch{"Punch", 0.2f, 7000u, 90.0, 0.6f, 0.12f, 30.0, 1.8f};
constexpr Smack kFacePunch{"FacePunch", 0.18f, 9000u, 60.0, 1.1f, 0.2f, 40.0, 1.0f}; // more crack

std::shared_ptr<AudioClip> SmackSound(const Smack& k, int variant) {
    auto thud = std::make_shared<Thud>();
    return AudioClip::Synthesize(
        k.name + std::to_string(variant), k.seconds, kPlayerSoundRate, [thud, variant, k](double t) {
            uint32_t i = uint32_t(t * kPlayerSoundRate) + k.seed * uint32_t(variant);
            float crack = Noise(i) * float(std::exp(-t * k.crackDecay));
            float knock = thud->Next(i, k.knockCut) * float(std::exp(-t * k.knockDecay));
            return (k.crack * crack + k.knock * knock) * 0.8f;
        });
}

// A foot into the body: a deep thump with a short slap on top.
std::shared_ptr<AudioClip> KickThump(int variant) {
    auto thud = std::make_shared<Thud>();
    return AudioClip::Synthesize(
        "Kick" + std::to_string(variant), 0.3f, kPlayerSoundRate, [thud, variant](double t) {
            uint32_t i = uint32_t(t * kPlayerSoundRate) + 11000u * uint32_t(variant);
            float slap = Noise(i) * float(std::exp(-t * 120.0));
            float knock = thud->Next(i, 0.06f) * float(std::exp(-t * 18.0));
            double body = std::sin(2.0 * kPi * (75.0 + 10.0 * variant) * t);
            return float((0.4f * slap + 2.2f * knock + 0.35 * body * std::exp(-t * 20.0)) * 0.8f);
        });
}

std::shared_ptr<AudioClip> Cry(int variant) {
    double base = 260.0 + 45.0 * variant;
    return AudioClip::Synthesize("Cry" + std::to_string(variant), 0.7f, kPlayerSoundRate,
                                 [base, voice = Voice{800, 1300}](double t) mutable {
                                     double pitch = base * (1.0 + 0.25 * std::sin(kPi * t / 0.7));
                                     return voice(t, pitch) * Envelope(t, 0.02, 0.7) * 0.8f;
                                 });
}

} // namespace

PedestrianSounds MakePedestrianSounds() {
    PedestrianSounds s;
    s.replies.push_back(Line("ReplyFriendly", 210, 5, 0.16, 0.35, 0.7, 0));
    for (int i = 1; i <= 8; ++i)
        s.replies.push_back(Line("ReplyRude" + std::to_string(i), 150 + 9.0 * i, 3 + i % 3,
                                 0.13 + 0.01 * (i % 2), -0.3, 1.0, uint32_t(i)));
    s.cries = {Cry(0), Cry(1)};
    s.thuds = {BodyThud(0), BodyThud(1)};
    s.punches = {SmackSound(kPunch, 0), SmackSound(kPunch, 1), SmackSound(kPunch, 2)};
    s.facePunches = {SmackSound(kFacePunch, 0), SmackSound(kFacePunch, 1)};
    s.kicks = {KickThump(0), KickThump(1)};
    return s;
}

std::shared_ptr<const PedestrianSounds> SharedPedestrianSounds(AssetCache& assets) {
    return assets.Get("PedestrianSounds", 0, MakePedestrianSounds);
}

} // namespace nagar
