// Health, its regeneration, the clamp across damage sources, and the death sequence with its
// reload, on the player fixture with a stepped clock.
#include "PlayerFixture.h"

#include "engine/base/Log.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "game/player/PlayerDeath.h"
#include "game/player/PlayerHealth.h"

#include <cmath>
#include <memory>
#include <vector>

namespace nagar::testing {
namespace {

// One physics step a frame, so every frame clamps, regenerates and eases once.
constexpr float kFrame = 0.02f;

// Puts PlayerHealth and PlayerDeath on the fixture's player and runs one frame, so a test body
// starts in a world that has already stepped with both attached. Event recording is switched on
// before that frame.
struct HealthWorld : PlayerWorld {
    PlayerHealth* health = nullptr;
    PlayerDeath* death = nullptr;

    HealthWorld() {
        SceneObject& root = player->gameObject();
        health = &root.AddComponent<PlayerHealth>();
        death = &root.AddComponent<PlayerDeath>();
        player->playerDeath = Ref<PlayerDeath>(death);
        rt.events().SetEnabled(true);
        Frames(1, kFrame);
    }
    // Sums matches over the list Take() returns, each comparison adding 0 or 1.
    int Count(std::string_view kind) {
        int n = 0;
        for (const GameEvent& e : rt.events().Take()) n += e.kind == kind;
        return n;
    }
};

TEST(PlayerHealth, AtFullHealthNothingIsScheduled) {
    HealthWorld w;
    // Twenty seconds is longer than the longest regeneration wait of fourteen, so a tick scheduled
    // by mistake at full health would come due within the run.
    w.Seconds(20.0f, kFrame);
    EXPECT_EQ(w.player->playerHealth, 100);
    EXPECT_FALSE(w.health->healthRegeneration);
    EXPECT_FALSE(w.health->invokeRegeneration);
    EXPECT_FALSE(w.health->IsInvoking("HealthRegen"));
}

TEST(PlayerHealth, RegeneratesAFewPointsAfterAWholeEightToFourteenSeconds) {
    struct Case {
        int start, lowest, highest;
    };
    // The ranges stand for a gain of 3 to 9 points: 50 gives 53 to 59 and 1 gives 4 to 10. From 99
    // any gain passes the limit, so 100 is the only result.
    const Case cases[] = {{99, 100, 100}, {50, 53, 59}, {1, 4, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        HealthWorld w;
        w.player->playerHealth = c.start;
        w.Frames(1, kFrame);
        ASSERT_TRUE(w.health->invokeRegeneration);
        EXPECT_TRUE(w.health->healthRegeneration);
        // Read after the frame that scheduled the tick, so the wait is measured from the
        // scheduling and not from the write to playerHealth.
        const double scheduled = w.scene.time().time;
        // The 20 s limit ends the loop when no tick comes; the upper bound on the wait then fails
        // instead of the test hanging.
        while (w.player->playerHealth == c.start && w.scene.time().time < scheduled + 20.0)
            w.Frames(1, kFrame);
        EXPECT_LE(w.player->playerHealth, 100) << "not above 100 even before the clamp";
        w.Frames(1, kFrame); // the clamp
        // Takes the extra clamp frame back off. A heal seen 9.00 s after scheduling reads 9.02
        // once the clamp frame has run, and 9.00 after the subtraction.
        const double after = w.scene.time().time - kFrame - scheduled;
        EXPECT_GE(after, 8.0 - 1e-3);
        EXPECT_LE(after, 14.0 + 2 * kFrame);
        EXPECT_NEAR(after, std::round(after), 2 * kFrame) << "a whole number of seconds";
        EXPECT_GE(w.player->playerHealth, c.lowest);
        EXPECT_LE(w.player->playerHealth, c.highest);
    }
}

TEST(PlayerHealth, DamageLeavesTheScheduledTickWhereItIs) {
    // Two worlds from one seed: one is hit mid-wait, the other is not; both heal at once.
    auto healedAt = [](bool hit) {
        HealthWorld w;
        w.player->playerHealth = 60;
        w.Frames(1, kFrame);
        const double scheduled = w.scene.time().time;
        w.Seconds(4.0f, kFrame);
        // The hit falls at 4 s, before the earliest possible tick at 8 s, so the wait is still
        // running.
        if (hit) w.player->TakeDamage(10);
        // Read after the hit, because TakeDamage lowers health at once: the drop from 60 to 50
        // must not end the loop below as if it were a heal.
        const int before = w.player->playerHealth;
        while (w.player->playerHealth == before && w.scene.time().time < scheduled + 20.0)
            w.Frames(1, kFrame);
        return w.scene.time().time - scheduled;
    };
    const double unhurt = healedAt(false), hurt = healedAt(true);
    // Without this bound, two worlds that never healed would both stop at the 20 s limit and pass
    // the equality check.
    EXPECT_LT(unhurt, 15.0);
    // Exact equality is fair here: both worlds add up the same frame length the same number of
    // times if the tick stays put.
    EXPECT_DOUBLE_EQ(hurt, unhurt);
}

TEST(PlayerHealth, DeathCancelsAPendingTick) {
    HealthWorld w;
    w.player->playerHealth = 50;
    w.Frames(1, kFrame);
    ASSERT_TRUE(w.health->IsInvoking("HealthRegen"));
    // Takes health from 50 to exactly 0; the cancelling is checked after the next frame.
    w.player->TakeDamage(50);
    w.Frames(1, kFrame);
    EXPECT_FALSE(w.health->IsInvoking("HealthRegen"));
    EXPECT_FALSE(w.health->invokeRegeneration);
    EXPECT_FALSE(w.health->healthRegeneration);
    LogCapture quiet; // the fixture has no scene to reload
    w.Seconds(20.0f, kFrame);
    EXPECT_EQ(w.player->playerHealth, 0) << "the dead do not heal";
}

TEST(PlayerHealth, TheBarShowsHealthAndTurnsRedBelowForty) {
    HealthWorld w;
    SceneObject& bar = w.scene.CreateObject("HealthBar");
    ui::Slider& slider = bar.AddComponent<ui::Slider>();
    slider.maxValue = 100;
    ui::Image& back = bar.AddComponent<ui::Image>();
    ui::Image& fill = w.scene.CreateObject("Fill", &bar).AddComponent<ui::Image>();
    w.health->healthBar = Ref<ui::Slider>(slider);
    w.health->healthBarBG = Ref<ui::Image>(back);
    w.health->healthBarFill = Ref<ui::Image>(fill);
    struct Case {
        int health;
        Vec4 fillGoal, backGoal;
    };
    // 40 and 39 sit on either side of the threshold, so 40 itself must still be green. The red
    // case starts from the green colours the first case left, which makes it a real change of
    // colour.
    const Case cases[] = {{40, w.health->greenCol, w.health->darkGreenCol},
                          {39, w.health->redCol, w.health->darkRedCol}};
    // Both cases together take about six seconds, less than the shortest regeneration wait of
    // eight. A tick in between could lift 39 above the threshold and turn the bar green.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.health);
        w.player->playerHealth = c.health;
        w.Frames(1, kFrame);
        EXPECT_FLOAT_EQ(slider.value(), float(c.health));
        w.Seconds(3.0f, kFrame); // eased by three times the step time each step
        // Adds up the differences of all four channels, so a wrong alpha fails as well as a wrong
        // colour.
        auto near = [](const Vec4& a, const Vec4& b) {
            return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) + std::fabs(a.w - b.w) <
                   0.01f;
        };
        EXPECT_TRUE(near(fill.color, c.fillGoal));
        EXPECT_TRUE(near(back.color, c.backGoal));
    }
}

// --- the clamp ----------------------------------------------------------------------------

TEST(PlayerHealth, SourcesInOneStepAddUpAndTheClampKeepsTheRange) {
    struct Case {
        const char* name;
        int start;
        int gunHits;     // through TakeDamage, 2 each
        int directWrite; // an explosion or a regeneration tick adding to health
        int health;
        bool died;
    };
    // The first row sums to 30 - 20 - 50 = -40 and is clamped to 0; the second reaches 104 and is
    // clamped to 100. The last two differ by one point, which separates death at 0 from survival
    // at 1.
    const Case cases[] = {
        {"30 - 20 - 50", 30, 10, -50, 0, true},
        {"95 + 9", 95, 0, 9, 100, false},
        {"exactly 0", 20, 10, 0, 0, true},
        {"one point left", 21, 10, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HealthWorld w;
        w.player->playerHealth = c.start;
        for (int i = 0; i < c.gunHits; ++i) w.player->TakeDamage(2);
        // Written past TakeDamage and before any frame runs, so the clamp meets the sum of both
        // sources and not each in turn.
        w.player->playerHealth += c.directWrite;
        LogCapture quiet;
        w.Frames(1, kFrame);
        EXPECT_EQ(w.player->playerHealth, c.health);
        EXPECT_EQ(w.player->died, c.died);
        EXPECT_EQ(w.death->died, c.died);
        // The tick and the step both call GetKilled every frame: still one death.
        w.Frames(10, kFrame);
        EXPECT_EQ(w.Count("death"), c.died ? 1 : 0);
    }
}

// The first hit leaves 100 - 2147483647 = -2147483547. A plain subtraction of the second would go
// below the smallest int, and a wrap there could come out as positive health.
TEST(PlayerHealth, DamageBeyondAnyHealthNeitherWrapsNorRevives) {
    HealthWorld w;
    w.player->TakeDamage(std::numeric_limits<int>::max());
    w.player->TakeDamage(std::numeric_limits<int>::max());
    // Checked before a frame runs, since the clamp then lifts the value to 0. The player already
    // counts as dead at this point.
    EXPECT_LT(w.player->playerHealth, 0);
    EXPECT_TRUE(w.player->died);
    LogCapture quiet;
    w.Frames(1, kFrame);
    EXPECT_EQ(w.player->playerHealth, 0);
}

// --- death --------------------------------------------------------------------------------

struct DeathWorld : HealthWorld {
    std::shared_ptr<Texture> normal = Texture::Solid({1, 1, 1, 1});
    std::shared_ptr<Texture> bloody = Texture::Solid({0.6f, 0.05f, 0.05f, 1});
    std::shared_ptr<Material> skin = std::make_shared<Material>("Skin");
    std::shared_ptr<Material> pedestrianSkin = std::make_shared<Material>("PedestrianSkin");
    SceneObject* wasted = nullptr;

    DeathWorld() {
        death->skinMaterials = {skin};
        death->normalTextures = {normal};
        death->bloodyTextures = {bloody};
        pedestrianSkin->mainTexture = normal;
        wasted = &scene.CreateObject("Wasted");
        wasted->SetActive(false);
        death->wasted = Ref<SceneObject>(*wasted);
        // The respawn: a world scene with a player's death component over the same material.
        rt.scenes().Register({"Respawn", PlayerDeath::kRespawnBuildIndex, [this](SceneBuild& b) {
                                  // The builders capture this and run when the respawn scene is
                                  // built, so the DeathWorld must still exist at the reload.
                                  b.Add("player", [this](Scene& s) {
                                      PlayerDeath& d = s.CreateObject("Player").AddComponent<PlayerDeath>();
                                      // The same Material object the first player bloodied, so the
                                      // test can see whether the new world puts the normal texture
                                      // back.
                                      d.skinMaterials = {skin};
                                      d.normalTextures = {normal};
                                      d.bloodyTextures = {bloody};
                                  });
                              }});
    }
};

TEST(PlayerDeath, SlowMotionTheScreenAtAFifthOfASecondAndTheReloadAfterTheSequence) {
    DeathWorld w;
    w.Frames(1);
    const double killedAt = w.scene.time().time;
    // Repeated calls must act as one: a single death event is expected below.
    for (int i = 0; i < 3; ++i) w.death->GetKilled();
    EXPECT_FLOAT_EQ(w.rt.timeScale(), PlayerDeath::kDeathTimeScale);
    EXPECT_EQ(w.skin->mainTexture, w.bloody);
    EXPECT_EQ(w.pedestrianSkin->mainTexture, w.normal) << "only the dying player's skin turns bloody";
    EXPECT_EQ(w.Count("death"), 1);

    // What else writes the time scale (the wheel closing, a slow-motion toggle) cannot end it.
    w.scene.SetTimeScale(1.0f);
    EXPECT_FLOAT_EQ(w.rt.timeScale(), PlayerDeath::kDeathTimeScale);

    // Game time that passes in one real frame of 1/60 s during the slow motion; the tolerances
    // below are counted in it.
    const double scaledFrame = PlayerDeath::kDeathTimeScale / 60.0;
    double shownAfter = -1, lastOldFrame = 0;
    int frames = 0;
    Scene* old = &w.scene;
    while (w.rt.activeScene() == old && frames < 60 * 20) {
        // Taken before the step, because the step may replace the scene and the old one must not
        // be read after that.
        lastOldFrame = old->time().time - killedAt;
        w.rt.Step(1.0f / 60.0f);
        ++frames;
        // Leaves before the next line would read the clock of a scene that is no longer active.
        if (w.rt.activeScene() != old) break;
        if (shownAfter < 0 && w.wasted->activeSelf()) shownAfter = old->time().time - killedAt;
    }
    ASSERT_NE(w.rt.activeScene(), old) << "the world reloads";
    EXPECT_EQ(w.rt.activeScene()->name(), "Respawn");
    EXPECT_NEAR(shownAfter, 0.22, scaledFrame + 1e-6) << "the death screen at 0.22 s of game time";
    EXPECT_NEAR(frames / 60.0, 12.2, 0.15) << "about twelve seconds of real time";
    // Five waits, each resumed on the frame that reaches it, then one frame more: the frame
    // before the reload's is the one at 1.22 s.
    EXPECT_GE(lastOldFrame, 1.22 - 1e-6);
    // Each of the five waits can overrun by up to one scaled frame, hence five frames of slack.
    EXPECT_LE(lastOldFrame, 1.22 + 5 * scaledFrame + 1e-6);
    EXPECT_EQ(w.Count("sceneLoad"), 1);

    // The respawned world: full speed, normal skins, and writes to the scale work again.
    w.rt.Step(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(w.rt.timeScale(), 1.0f);
    EXPECT_FLOAT_EQ(w.rt.activeScene()->time().scale, 1.0f);
    EXPECT_EQ(w.skin->mainTexture, w.normal);
    w.rt.activeScene()->SetTimeScale(0.5f);
    EXPECT_FLOAT_EQ(w.rt.timeScale(), 0.5f);
    w.rt.SetTimeScale(1.0f);
}

TEST(PlayerDeath, TheScreenEffectsComeOnInTurnAndMissingOnesAreSkipped) {
    DeathWorld w;
    ui::Image& vigg = w.scene.CreateObject("Vigg").AddComponent<ui::Image>();
    ui::Image& green = w.scene.CreateObject("Green").AddComponent<ui::Image>();
    // Both images start disabled, and this one fully transparent, so the checks below can only
    // pass if the sequence turned them on and faded this one in.
    vigg.enabled = false;
    vigg.color = {0, 0, 0, 0};
    green.enabled = false;
    w.death->vigg = Ref<ui::Image>(vigg);
    w.death->green = Ref<ui::Image>(green);
    // No vigg1, no sound, no grey or blur effect: those steps are skipped.
    w.death->GetKilled();
    w.Frames(60); // 0.1 s of game time
    EXPECT_TRUE(vigg.enabled);
    EXPECT_TRUE(green.enabled);
    EXPECT_GT(vigg.color.w, 0.4f) << "eases toward 0.8";
    EXPECT_FALSE(w.wasted->activeSelf());
    // 150 frames in all make 0.25 s of game time, just past the death screen's 0.22 s.
    w.Frames(90);
    EXPECT_TRUE(w.wasted->activeSelf());
    EXPECT_FALSE(green.enabled) << "the tint gives way to the grey";
    EXPECT_FLOAT_EQ(w.death->vignetteInt, 0.5f);
}

TEST(PlayerDeath, WithNoWorldSceneTheCurrentSceneReloadsAndSaysSoOnce) {
    struct Case {
        const char* name;
        bool registered; // the fixture scene can be built again by name
    };
    for (const Case& c : {Case{"registered", true}, Case{"not registered", false}}) {
        SCOPED_TRACE(c.name);
        HealthWorld w;
        // Registered under the fixture scene's name with index -1, so it can be found by name but
        // not by the respawn build index.
        if (c.registered) w.rt.scenes().Register({"PlayerFixture", -1, nullptr});
        LogCapture logs;
        w.death->GetKilled();
        // Used only for comparing addresses, never read through, so it does not matter whether the
        // reload has destroyed the scene.
        Scene* old = &w.scene;
        // Fourteen seconds of real time outlast the sequence of about 12.2 s. With nothing
        // registered the scene never changes and the loop runs to its end, which also shows that
        // the message is not repeated.
        for (int i = 0; i < 60 * 14 && w.rt.activeScene() == old; ++i) w.rt.Step(1.0f / 60.0f);
        int lines = 0;
        for (const std::string& l : logs.Lines()) lines += l.find("build index") != std::string::npos;
        EXPECT_EQ(lines, 1);
        EXPECT_EQ(w.rt.activeScene() != old, c.registered);
        if (c.registered) {
            EXPECT_EQ(w.rt.activeScene()->name(), "PlayerFixture");
        }
        EXPECT_FLOAT_EQ(w.rt.timeScale(), 1.0f) << "never stuck in slow motion";
        w.rt.SetTimeScale(1.0f);
    }
}

} // namespace
} // namespace nagar::testing
