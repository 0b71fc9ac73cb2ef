// Death and the respawn in the real world scene: the player at no health dies in slow motion,
// the death screen shows, and the city restarts with the player on the plaza at full health,
// fists in hand, clean skin, full speed and the settings untouched.
#include "content/Content.h"
#include "engine/input/Input.h"
#include "engine/platform/Settings.h"
#include "engine/render/Camera.h"
#include "engine/render/ImageEffects.h"
#include "engine/render/Material.h"
#include "engine/scene/Runtime.h"
#include "engine/ui/Slider.h"
#include "game/core/Controls.h"
#include "game/core/Tags.h"
#include "game/player/PlayerControl.h"
#include "game/player/PlayerDeath.h"
#include "game/player/PlayerHealth.h"
#include "game/weapons/PlayerGun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace nagar {
namespace {

// Plays one death from start to respawn in a single runtime: it starts the world, takes the
// player's health away, steps frame by frame until the active scene changes, then looks at the new
// scene's player. Pointers taken from the first scene are used only while that scene is active;
// what has to be compared across the reload is held by shared pointer or lives in the runtime's
// services. The settings go to a temporary directory of this process, and the event log runs from
// before the first load so that both loads are counted.
TEST(RespawnWorld, DeathSlowsTimeShowsTheScreenAndTheCityRestartsAtFullHealth) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("nagar-respawn-" + std::to_string(::getpid()));
    struct Cleanup {
        std::filesystem::path dir;
        // The overload with an error code does not throw, which matters in a destructor.
        ~Cleanup() {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    } cleanup{dir}; // declared first, so it runs after the runtime's last settings write
    Runtime rt{7};
    Settings& settings = rt.AddService<Settings>(dir);
    // A marker value, read back after the respawn to show that the reload leaves the settings
    // alone.
    settings.store.SetInt("money", 1234);
    rt.AddService<Input>(&rt, GameControls());
    rt.events().SetEnabled(true);
    RegisterContent(rt);
    ASSERT_TRUE(rt.StartScene("World"));
    Scene* world = rt.activeScene();
    // Looked up afresh for each scene, because the respawn builds a new player. The scene must
    // hold a tagged player; the result is not checked for null.
    auto playerOf = [](Scene& s) { return s.FindWithTag(tags::Player)->GetComponent<PlayerControl>(); };
    PlayerControl* player = playerOf(*world);
    PlayerDeath* death = player->GetComponent<PlayerDeath>();
    ASSERT_NE(death, nullptr);
    ASSERT_EQ(player->playerDeath.Get(), death);
    for (int i = 0; i < 60; ++i) rt.Step(1.0f / 60.0f);
    ASSERT_NE(death->grayScale.Get(), nullptr) << "found on the main camera";
    ASSERT_NE(death->blur.Get(), nullptr);
    EXPECT_FALSE(death->grayScale->enabled);
    ASSERT_FALSE(death->skinMaterials.empty());
    // Holding the texture keeps it alive through the reload, so the comparison with the new
    // player's skin is about the same texture and not a reused address.
    const std::shared_ptr<Texture> clean = death->normalTextures[0];
    EXPECT_EQ(death->skinMaterials[0]->mainTexture, clean);
    ASSERT_NE(death->wasted.Get(), nullptr);
    const ui::Slider* bar = player->GetComponent<PlayerHealth>()->healthBar.Get();
    ASSERT_NE(bar, nullptr);
    EXPECT_FLOAT_EQ(bar->value(), 100.0f);

    player->playerHealth -= 120; // more than any blow: the clamp stops it at 0
    rt.Step(1.0f / 60.0f);
    EXPECT_TRUE(death->died);
    EXPECT_FLOAT_EQ(rt.timeScale(), PlayerDeath::kDeathTimeScale);
    EXPECT_NE(death->skinMaterials[0]->mainTexture, clean);
    bool wastedShown = false;
    int frames = 0;
    // The old scene's address is only compared here. The cap of 1200 frames, 20 seconds, ends the
    // loop if the reload never comes.
    while (rt.activeScene() == world && frames < 60 * 20) {
        rt.Step(1.0f / 60.0f);
        ++frames;
        // The step may just have replaced the scene, and death belongs to the old one, so leave
        // before touching it.
        if (rt.activeScene() != world) break;
        wastedShown = wastedShown || death->wasted->activeSelf();
        if (wastedShown) {
            EXPECT_TRUE(death->grayScale->enabled);
            EXPECT_TRUE(death->blur->enabled);
        }
    }
    EXPECT_TRUE(wastedShown);
    ASSERT_NE(rt.activeScene(), world) << "the world reloads";
    // Counts steps, not slowed game time. 12.2 s is 732 frames, and the tolerance allows about 720
    // to 744; the step that noticed the death is not among them.
    EXPECT_NEAR(frames / 60.0, 12.2, 0.2);

    Scene& respawned = *rt.activeScene();
    EXPECT_EQ(respawned.name(), "World");
    rt.Step(1.0f / 60.0f);
    PlayerControl* again = playerOf(respawned);
    EXPECT_EQ(again->playerHealth, 100);
    EXPECT_FALSE(again->died);
    EXPECT_TRUE(again->controlable);
    EXPECT_FLOAT_EQ(rt.timeScale(), 1.0f);
    PlayerDeath* fresh = again->GetComponent<PlayerDeath>();
    EXPECT_FALSE(fresh->died);
    EXPECT_EQ(fresh->skinMaterials[0]->mainTexture, clean);
    EXPECT_FALSE(fresh->wasted->activeSelf());
    EXPECT_EQ(again->GetComponent<PlayerGun>()->SelectedWeapon(), CarriedGun::kFists);
    EXPECT_EQ(settings.store.GetInt("money"), 1234);

    int deaths = 0, loads = 0;
    // Each comparison adds 0 or 1.
    for (const GameEvent& e : rt.events().Take()) {
        deaths += e.kind == "death";
        loads += e.kind == "sceneLoad";
    }
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(loads, 2) << "the start and the one respawn";
}

} // namespace
} // namespace nagar
