// Sources play by game clock whether or not a sound device is present.
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioWorld.h"
#include "engine/base/Log.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace nagar {
namespace {

std::shared_ptr<AudioClip> Tone(float seconds, int channels = 1) {
    std::vector<float> data(size_t(std::lround(seconds * 8000)) * size_t(channels), 0.25f);
    return AudioClip::FromSamples("tone", std::move(data), channels, 8000);
}

struct Fixture {
    Runtime rt;
    Scene& scene;
    explicit Fixture(AudioDevice::Mode mode = AudioDevice::Mode::Silent)
        : scene((rt.AddService<AudioDevice>(mode), rt.CreateScene("Fixture"))) {
        scene.CreateObject("ear").AddComponent<AudioListener>();
    }
    AudioSource& Source(std::shared_ptr<AudioClip> clip, bool playOnAwake = false) {
        AudioSource& s = scene.CreateObject("speaker").AddComponent<AudioSource>();
        s.clip = std::move(clip);
        s.playOnAwake = playOnAwake;
        return s;
    }
    // Steps whole frames until `seconds` of game time have passed.
    void Run(float seconds, float fps) {
        int frames = int(std::lround(seconds * fps / rt.timeScale()));
        for (int i = 0; i < frames; ++i) scene.Step(1.0f / fps);
    }
};

// Plays its source from a frame tick, as game code does.
struct PlayInTick : Component {
    uint64_t atFrame = 3;
    void Tick() override {
        if (time().frameCount == atFrame) GetComponent<AudioSource>()->Play();
    }
};

TEST(AudioSource, OneSecondClipAtPitchTwoEndsAfterHalfASecondAtAnyFrameRate) {
    for (int fps : {30, 60, 144, 250}) {
        SCOPED_TRACE(testing::Message() << fps << " fps");
        Fixture f;
        AudioSource& s = f.Source(Tone(1.0f));
        s.pitch = 2.0f;
        s.gameObject().AddComponent<PlayInTick>();
        for (int i = 0; i < 3; ++i) f.scene.Step(1.0f / float(fps));
        ASSERT_TRUE(s.isPlaying());
        EXPECT_EQ(s.time(), 0.0f);
        for (int i = 0; i < fps / 2 - 1; ++i) f.scene.Step(1.0f / float(fps));
        EXPECT_TRUE(s.isPlaying());
        EXPECT_NEAR(s.time(), 1.0f - 2.0f / float(fps), 1e-4f);
        f.scene.Step(1.0f / float(fps)); // half a second after the tick that played it
        EXPECT_FALSE(s.isPlaying());
        EXPECT_EQ(s.time(), 0.0f);
    }
}

TEST(AudioSource, PlaybackRunsOnRealTimeUnlessItFollowsTheTimeScale) {
    Fixture f;
    f.rt.SetTimeScale(0.1f);
    AudioSource& plain = f.Source(Tone(1.0f));
    AudioSource& slowed = f.Source(Tone(1.0f));
    slowed.followTimeScale = true;
    plain.Play();
    slowed.Play();
    for (int i = 0; i < 30; ++i) f.scene.Step(1.0f / 60.0f); // half a real second
    EXPECT_NEAR(plain.time(), 0.5f, 1e-4f);
    EXPECT_NEAR(slowed.time(), 0.05f, 1e-4f);
    for (int i = 0; i < 30; ++i) f.scene.Step(1.0f / 60.0f);
    EXPECT_FALSE(plain.isPlaying());
    EXPECT_TRUE(slowed.isPlaying());
}

TEST(AudioSource, LoopPauseSeekAndStop) {
    Fixture f;
    AudioSource& s = f.Source(Tone(0.5f));
    s.loop = true;
    s.Play();
    f.Run(0.5f + 0.35f, 60);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_NEAR(s.time(), 0.35f, 1e-3f);
    float before = s.time();
    s.Pause();
    EXPECT_FALSE(s.isPlaying());
    f.Run(1.0f, 60);
    EXPECT_EQ(s.time(), before);
    s.UnPause();
    EXPECT_TRUE(s.isPlaying());
    s.SetTime(7.0f); // beyond the clip: clamped to its end
    EXPECT_FLOAT_EQ(s.time(), 0.5f);
    s.SetTime(0.1f);
    f.Run(0.1f, 60);
    EXPECT_NEAR(s.time(), 0.2f, 1e-3f);
    s.Stop();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(s.time(), 0.0f);
}

TEST(AudioSource, OneShotsCountAsPlayingAndOverlap) {
    Fixture f;
    AudioSource& voice = f.Source(nullptr);
    voice.PlayOneShot(Tone(0.3f), 0.4f);
    EXPECT_TRUE(voice.isPlaying());
    f.Run(0.2f, 50);
    voice.PlayOneShot(Tone(0.3f));
    EXPECT_EQ(voice.oneShots().size(), 2u);
    f.Run(0.2f, 50); // the first has ended, the second has not
    EXPECT_TRUE(voice.isPlaying());
    EXPECT_EQ(voice.oneShots().size(), 1u);
    EXPECT_EQ(voice.time(), 0.0f); // one-shots leave the clip's time alone
    f.Run(0.2f, 50);
    EXPECT_FALSE(voice.isPlaying());
    // Play with no clip is a warning, not a crash, and plays nothing.
    LogCapture log;
    voice.Play();
    voice.Play();
    voice.PlayOneShot(nullptr);
    EXPECT_FALSE(voice.isPlaying());
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(AudioSource, PlayOnAwakeStartsAtStartSoTheSpawnerCanSetTheClip) {
    Fixture f;
    AudioSource& s = f.scene.CreateObject("horn").AddComponent<AudioSource>();
    EXPECT_FALSE(s.isPlaying());
    s.clip = Tone(1.0f); // written after Awake, before Start
    f.scene.Step(1.0f / 60.0f);
    EXPECT_TRUE(s.isPlaying());
    s.enabled = false;
    EXPECT_FALSE(s.isPlaying());
    s.enabled = true; // re-enabling plays again
    EXPECT_TRUE(s.isPlaying());
    EXPECT_EQ(s.time(), 0.0f);
    s.gameObject().SetActive(false);
    EXPECT_FALSE(s.isPlaying());
}

TEST(AudioSource, PlayClipAtPointRemovesItsObjectWhenTheSoundEnds) {
    Fixture f;
    AudioSource* s = PlayClipAtPoint(f.scene, Tone(0.25f), Vec3{3, 0, 4}, 0.5f);
    ASSERT_NE(s, nullptr);
    Ref<SceneObject> object(s->gameObject());
    EXPECT_EQ(object->name(), "One shot audio");
    f.scene.Step(1.0f / 60.0f);
    EXPECT_NEAR(s->audibleGain(), 0.5f * 0.2f, 1e-5f); // 5 m away, full inside 1 m
    f.Run(0.2f, 60);
    EXPECT_TRUE(object);
    f.Run(0.1f, 60);
    EXPECT_FALSE(object);
    LogCapture log;
    EXPECT_EQ(PlayClipAtPoint(f.scene, nullptr, Vec3{}), nullptr);
}

TEST(AudioSource, WhatTheListenerHears) {
    struct Case {
        const char* what;
        float distance, spatialBlend, volume;
        AudioRolloff rolloff;
        bool mute;
        float gain;
    };
    const Case cases[] = {
        {"flat ignores distance", 50, 0, 0.8f, AudioRolloff::Logarithmic, false, 0.8f},
        {"inside min distance", 0.5f, 1, 1, AudioRolloff::Logarithmic, false, 1.0f},
        {"logarithmic at 10 m", 10, 1, 1, AudioRolloff::Logarithmic, false, 0.1f},
        {"logarithmic held past max", 1000, 1, 1, AudioRolloff::Logarithmic, false, 1.0f / 100},
        {"linear half way", 50.5f, 1, 1, AudioRolloff::Linear, false, 0.5f},
        {"linear beyond max", 200, 1, 1, AudioRolloff::Linear, false, 0.0f},
        {"half blend", 10, 0.5f, 1, AudioRolloff::Logarithmic, false, 0.55f},
        {"muted", 0, 0, 1, AudioRolloff::Logarithmic, true, 0.0f},
        {"volume above 1 is clamped", 0, 0, 4, AudioRolloff::Logarithmic, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        AudioSource& s = f.Source(Tone(5.0f));
        s.transform().SetPosition({0, 0, c.distance});
        s.spatialBlend = c.spatialBlend;
        s.volume = c.volume;
        s.rolloffMode = c.rolloff;
        s.maxDistance = c.rolloff == AudioRolloff::Linear ? 100.0f : 100.0f;
        s.mute = c.mute;
        s.Play();
        f.scene.Step(1.0f / 60.0f);
        EXPECT_NEAR(s.audibleGain(), c.gain, 1e-5f);
        EXPECT_TRUE(s.isPlaying()); // muted sources keep playing
    }
    // No enabled listener: nothing is heard, playback goes on.
    Fixture f;
    f.scene.FindObjectOfType<AudioListener>()->enabled = false;
    AudioSource& s = f.Source(Tone(1.0f));
    s.Play();
    f.Run(0.1f, 60);
    EXPECT_EQ(s.audibleGain(), 0.0f);
    EXPECT_GT(s.time(), 0.05f);
}

TEST(AudioDevice, NoDeviceRunsTheSameAndTheSwitchTurnsSoundOff) {
    setenv("NAGAR_NO_AUDIO", "1", 1);
    {
        LogCapture log;
        AudioDevice off;
        EXPECT_FALSE(off.isOpen());
        EXPECT_TRUE(log.Contains("NAGAR_NO_AUDIO"));
    }
    unsetenv("NAGAR_NO_AUDIO");
    // OpenAL Soft's null output mixes without a sound card, so the device side runs here too
    // where the library has it; without it the device stays closed. Either way the game clock
    // decides and the run gives the same playback state.
    setenv("ALSOFT_DRIVERS", "null", 1);
    LogCapture log;
    for (AudioDevice::Mode mode : {AudioDevice::Mode::Default, AudioDevice::Mode::Silent}) {
        Fixture f(mode);
        AudioSource& looped = f.Source(Tone(0.2f, 2), true);
        looped.loop = true;
        looped.spatialBlend = 1.0f;
        AudioSource& shot = f.Source(Tone(0.3f));
        shot.Play();
        shot.pitch = 0.0f; // held still
        f.Run(0.5f, 60);
        EXPECT_TRUE(shot.isPlaying());
        EXPECT_EQ(shot.time(), 0.0f);
        shot.pitch = 1.0f;
        f.Run(0.35f, 60);
        EXPECT_FALSE(shot.isPlaying());
        EXPECT_TRUE(looped.isPlaying());
        AudioDevice* device = f.rt.FindService<AudioDevice>();
        EXPECT_EQ(device->activeVoices(), device->isOpen() ? 1 : 0) << device->status();
        looped.Pause(); // paused voices leave the device and come back at our time
        f.Run(0.1f, 60);
        EXPECT_EQ(device->activeVoices(), 0);
        looped.UnPause();
        looped.SetTime(0.15f);
        f.Run(0.1f, 60);
        EXPECT_EQ(device->activeVoices(), device->isOpen() ? 1 : 0);
        EXPECT_NEAR(looped.time(), 0.05f, 1e-3f);
    }
    unsetenv("ALSOFT_DRIVERS");
}

// With no sound card the libraries underneath would print a page of errors; the player sees one
// line. Forcing the ALSA output shows it on any machine without a card; with one it opens quietly.
TEST(AudioDevice, OpeningWithoutACardSaysSoInOneLine) {
    setenv("ALSOFT_DRIVERS", "alsa", 1);
    std::FILE* captured = std::tmpfile();
    ASSERT_TRUE(captured);
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(fileno(captured), 2);
    LogCapture log;
    bool open = false;
    {
        AudioDevice device;
        open = device.isOpen();
    }
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    unsetenv("ALSOFT_DRIVERS");
    std::rewind(captured);
    std::string printed;
    for (int c; (c = std::fgetc(captured)) != EOF;) printed += char(c);
    std::fclose(captured);
    EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("AL lib"), std::string::npos) << printed;
    if (!open) {
        EXPECT_TRUE(log.Contains("no sound device: running silent"));
    }
}

} // namespace
} // namespace nagar
