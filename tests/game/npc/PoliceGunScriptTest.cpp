// The officers' gun on a small range: the shipped player template as the target, a gun on a
// post, stepped frame by frame.

#include "game/npc/PoliceGunScript.h"
#include "content/fixtures/PhysicsFixtures.h"
#include "content/player/Player.h"
#include "engine/base/Log.h"
#include "engine/physics/CharacterMover.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Runtime.h"
#include "game/core/Tags.h"
#include "game/player/PlayerControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace nagar::testing {
namespace {

struct GunRange {
    Runtime rt;
    Scene& scene = rt.CreateScene("PoliceGunFixture");
    PlayerControl* player = nullptr;
    PoliceGunScript* gun = nullptr;
    std::vector<double> flashes; // game time of each muzzle flash

    GunRange() {
        RegisterPlayer(rt);
        rt.templates().Register("TestMuzzleFlash",
                                [this](SceneObject&) { flashes.push_back(scene.time().frameTime); });
        MakeFlatGround(scene);
        player = scene.Spawn("Player", {0, 0, 0}, Quat::Identity())->GetComponent<PlayerControl>();
        SceneObject& g = scene.CreateObject("OfficerGun");
        g.transform().SetPosition({0, 1.1f, -6});
        SceneObject& muzzle = g.AddChild("Muzzle");
        muzzle.transform().SetLocalPosition({0, 0, 0.3f});
        gun = &g.AddComponent<PoliceGunScript>();
        gun->raycastPoint = Ref<Transform>(g.transform());
        gun->muzzleFlashPoint = Ref<Transform>(muzzle.transform());
        gun->muzzleFlash = "TestMuzzleFlash";
        Frames(3, 1.0f / 60.0f); // the player starts and stands on the ground
    }
    GunRange(const GunRange&) = delete;
    GunRange& operator=(const GunRange&) = delete;

    void Frames(int n, float dt) {
        for (int i = 0; i < n; ++i) scene.Step(dt);
    }
    int Count(std::string_view name) const {
        int n = 0;
        for (SceneObject* o : scene.RootObjects()) n += o->name() == name && !o->destroyed();
        return n;
    }
};

enum class Target { Player, InvinciblePlayer, FallenPlayer, Vehicle, Nothing };

struct ShotCase {
    const char* name;
    Target target;
    int healthAfter;
    const char* logged; // nullptr: no hit line at all
};

TEST(PoliceGunScript, ABulletHurtsOnlyThePlayersOwnBodyAndAMissTouchesNothing) {
    const ShotCase cases[] = {
        {"the player's capsule", Target::Player, 98, "Hit Player"},
        {"an invincible player", Target::InvinciblePlayer, 98, "Hit Player"},
        {"a ragdoll bone of a player lying down", Target::FallenPlayer, 100, "Hit mixamorig:"},
        {"a car in the way", Target::Vehicle, 100, "Hit Car"},
        {"the sky", Target::Nothing, 100, nullptr},
    };
    for (const ShotCase& c : cases) {
        GunRange w;
        switch (c.target) {
        case Target::InvinciblePlayer:
            w.player->Invincibility = true;
            break;
        case Target::FallenPlayer:
            // Down, the capsule is off and only the bones are left to hit.
            w.player->_characterController->enabled = false;
            w.gun->transform().SetPosition({0, 1.0f, -6});
            break;
        case Target::Vehicle: {
            SceneObject& car = w.scene.CreateObject("Car");
            car.SetTag(std::string(tags::Vehicle));
            car.transform().SetPosition({0, 1, -3});
            car.AddComponent<BoxCollider>().SetSize({2, 1.5f, 1});
            break;
        }
        case Target::Nothing:
            w.gun->transform().SetRotation(Quat::Euler(-60, 0, 0));
            break;
        case Target::Player:
            break;
        }
        LogCapture logs;
        w.gun->Fire();
        std::string hitLines;
        for (const std::string& line : logs.Lines())
            if (line.rfind("Hit ", 0) == 0) hitLines += line + ";";
        if (c.logged) {
            EXPECT_NE(hitLines.find(c.logged), std::string::npos) << c.name << ": " << hitLines;
        } else {
            EXPECT_TRUE(hitLines.empty()) << c.name << ": " << hitLines;
        }
        w.Frames(2, 1.0f / 60.0f); // the clamp and the death check see the damage
        EXPECT_EQ(w.player->playerHealth, c.healthAfter) << c.name;
        EXPECT_FALSE(w.player->died) << c.name;
        // Whatever it hit, the gun flashed, and the flash goes after muzzleDuration.
        EXPECT_EQ(w.flashes.size(), 1u) << c.name;
        EXPECT_EQ(w.Count("TestMuzzleFlash"), 1) << c.name;
        w.Frames(6, 1.0f / 60.0f);
        EXPECT_EQ(w.Count("TestMuzzleFlash"), 0) << c.name;
    }
}

TEST(PoliceGunScript, FiresEveryFireRateSecondsWhileAutoFireAtAnyFrameRate) {
    for (float fps : {30.0f, 60.0f, 144.0f}) {
        GunRange w;
        const float dt = 1.0f / fps;
        w.Frames(int(fps * 0.5f), dt); // half a second idle: a gun off fires nothing
        EXPECT_TRUE(w.flashes.empty()) << fps;
        w.gun->autoFire = true;
        w.Frames(int(std::lround(fps * 3.05f)), dt);
        w.gun->autoFire = false;
        w.Frames(int(fps), dt);
        // Shots at 0, 0.3, ... 3.0 s after the first: each on the first frame at or after its
        // due time, so the rate does not drift with the frame length.
        ASSERT_EQ(w.flashes.size(), 11u) << fps << " fps";
        for (size_t k = 0; k < w.flashes.size(); ++k) {
            const double due = w.flashes[0] + 0.3 * double(k);
            EXPECT_GE(w.flashes[k], due - 1e-4) << fps << " fps, shot " << k;
            EXPECT_LT(w.flashes[k], due + dt + 1e-4) << fps << " fps, shot " << k;
        }
        // Every one of them hit the player standing in line.
        EXPECT_EQ(w.player->playerHealth, 100 - 2 * 11) << fps << " fps";
    }
}

} // namespace
} // namespace nagar::testing
