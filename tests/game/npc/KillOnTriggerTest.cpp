// The knock-down volume with the shipped player and pedestrian templates on a walkable plaza.

#include "game/npc/KillOnTrigger.h"

#include "NpcFixture.h"
#include "content/fixtures/PhysicsFixtures.h"
#include "content/npc/Pedestrian.h"
#include "content/player/Player.h"
#include "engine/base/Log.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/CharacterMover.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Runtime.h"
#include "game/core/Controls.h"
#include "game/core/Layers.h"
#include "game/core/Tags.h"
#include "game/npc/RiduvoNPC.h"
#include "game/player/PlayerControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace nagar::testing {
namespace {


struct VolumeWorld : NpcGround {
    Input& input = rt.AddService<Input>(&rt, GameControls());
    ScriptedInput& script = input.AddDevice<ScriptedInput>(input);
    LogCapture quiet; // the pedestrians chat in the log

    VolumeWorld() : NpcGround("KillOnTriggerFixture") {}

    KillOnTrigger& Volume(const Vec3& at, const Vec3& size, bool onlyNpc) {
        SceneObject& o = scene.CreateObject("FallVolume");
        o.SetLayer(layers::Trigger);
        o.transform().SetPosition(at);
        BoxCollider& box = o.AddComponent<BoxCollider>();
        box.SetSize(size);
        box.SetCenter({0, size.y * 0.5f, 0});
        box.SetTrigger(true);
        KillOnTrigger& k = o.AddComponent<KillOnTrigger>();
        k.onlyNpc = onlyNpc;
        return k;
    }
    // Tagged as a pedestrian but without the pedestrian's code: a patrol dummy, a prop.
    SceneObject& Dummy(const Vec3& at) {
        SceneObject& o = scene.CreateObject("Dummy");
        o.SetTag(std::string(tags::NPC));
        o.transform().SetPosition(at + Vec3{0, 0.9f, 0});
        o.AddComponent<BoxCollider>().SetSize({0.5f, 1.8f, 0.5f});
        o.AddComponent<RigidBody>().SetKinematic(true);
        return o;
    }
};

struct KnockCase {
    bool onlyNpc;
    bool playerFalls;
};

TEST(KillOnTrigger, KnocksDownThePlayerUnlessOnlyNpcAndEveryPedestrianWithItsCode) {
    for (KnockCase c : {KnockCase{false, true}, KnockCase{true, false}}) {
        VolumeWorld w;
        KillOnTrigger& volume = w.Volume({0, 0, 0}, {14, 2, 4}, c.onlyNpc);
        PlayerControl& player = w.Player({-5, 0, 0});
        RiduvoNPC& pedestrian = w.Pedestrian({0, 0, 0});
        SceneObject& dummy = w.Dummy({5, 0, 0});
        w.Frames(3);
        // All three came in: an untouched one was judged, not missed.
        EXPECT_GT(volume.BodiesInside(player.gameObject()), 0) << c.onlyNpc;
        EXPECT_GT(volume.BodiesInside(pedestrian.gameObject()), 0) << c.onlyNpc;
        EXPECT_EQ(volume.BodiesInside(dummy), 1) << c.onlyNpc;

        EXPECT_EQ(player.loseControl, c.playerFalls) << c.onlyNpc;
        EXPECT_EQ(volume.player.Get(), c.playerFalls ? &player : nullptr) << c.onlyNpc;
        EXPECT_TRUE(pedestrian.loseControl) << c.onlyNpc;
        // It knocks down; it does not hurt.
        EXPECT_EQ(player.playerHealth, 100) << c.onlyNpc;
        EXPECT_EQ(pedestrian.health, 100) << c.onlyNpc;
    }
}

TEST(KillOnTrigger, TheRootDecidesNotTheColliderThatTouched) {
    // A bone of a player's ragdoll is tagged "Ragdoll"; the player behind it is what counts, and a
    // stray "Player"-tagged object without the player's code is nobody to knock down.
    VolumeWorld w;
    KillOnTrigger& volume = w.Volume({0, 0, 0}, {4, 2, 4}, false);
    SceneObject& impostor = w.scene.CreateObject("Impostor");
    impostor.SetTag(std::string(tags::Player));
    impostor.transform().SetPosition({0, 1, 0});
    impostor.AddComponent<BoxCollider>();
    impostor.AddComponent<RigidBody>().SetKinematic(true);
    w.Frames(2);
    EXPECT_EQ(volume.BodiesInside(impostor), 1);
    EXPECT_FALSE(volume.player);

    PlayerControl& player = w.Player({0, 0, 0});
    Collider* bone = nullptr;
    for (Collider* col : player.gameObject().GetComponentsInChildren<Collider>(true))
        if (col->gameObject().CompareTag(tags::Ragdoll)) bone = col;
    ASSERT_NE(bone, nullptr);
    volume.OnTriggerEnter(*bone);
    EXPECT_TRUE(player.loseControl);
    EXPECT_EQ(volume.player.Get(), &player);
}

TEST(KillOnTrigger, GettingUpInsideIsNoNewEntryButComingBackIs) {
    VolumeWorld w;
    KillOnTrigger& volume = w.Volume({0, 0, 0}, {5, 2, 5}, false);
    PlayerControl& player = w.Player({0, 0, 0});
    RiduvoNPC& pedestrian = w.Pedestrian({0, 0, 1.5f});
    w.Frames(3);
    ASSERT_TRUE(player.loseControl);
    ASSERT_TRUE(pedestrian.loseControl);
    // Both lie still, get up where they fell and stand: their capsules come back on inside.
    ASSERT_TRUE(w.Until([&] { return player.controlable && !player.loseControl; }, 15.0f));
    ASSERT_TRUE(player._characterController->enabled);
    ASSERT_TRUE(w.Until([&] { return !pedestrian.loseControl; }, 15.0f));
    w.Seconds(1.5f);
    EXPECT_FALSE(player.loseControl);
    EXPECT_FALSE(pedestrian.loseControl);
    ASSERT_GT(volume.BodiesInside(player.gameObject()), 0) << "the test wants the player up inside";

    // The volume moves off: everyone has left. Back over them, it knocks them down again.
    volume.transform().SetPosition({0, 0, 40});
    w.Frames(3);
    EXPECT_EQ(volume.BodiesInside(player.gameObject()), 0);
    EXPECT_EQ(volume.BodiesInside(pedestrian.gameObject()), 0);
    EXPECT_FALSE(player.loseControl);
    volume.transform().SetPosition(player.transform().position());
    w.Frames(3);
    EXPECT_TRUE(player.loseControl);
}

TEST(KillOnTrigger, APlayerWalkingOntoThePlazasFallPatchFallsOnce) {
    VolumeWorld w;
    KillOnTrigger& patch = w.Volume({0, 0, 3}, {2, 1.5f, 2}, false);
    patch.gameObject().SetTag(std::string(tags::LoseControl));
    PlayerControl& player = w.Player({0, 0, 0});
    w.Frames(2);
    ASSERT_FALSE(player.loseControl);
    w.script.Axis("Vertical", 1.0f);
    ASSERT_TRUE(w.Until([&] { return player.loseControl; }, 3.0f));
    EXPECT_GT(player.transform().position().z, 1.0f) << "it fell at the patch, not before";
    w.script.Axis("Vertical", 0.0f);
    ASSERT_TRUE(w.Until([&] { return player.controlable && !player.loseControl; }, 12.0f));
    w.Seconds(1.0f);
    EXPECT_FALSE(player.loseControl);
}

} // namespace
} // namespace nagar::testing
