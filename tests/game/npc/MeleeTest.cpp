// The player's fists against the shipped pedestrian, with the real player template and its
// controller: the swings reach, land and knock out at the distances the fight draws them to.

#include "NpcFixture.h"

#include "content/fixtures/PhysicsFixtures.h"
#include "content/npc/Pedestrian.h"
#include "content/player/Player.h"
#include "engine/anim/Animator.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/EventLog.h"
#include "engine/scene/Runtime.h"
#include "game/core/Controls.h"
#include "game/npc/RiduvoNPC.h"
#include "game/player/PlayerControl.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nagar::testing {
namespace {


struct Ring : NpcGround {
    Input& input = rt.AddService<Input>(&rt, GameControls());
    ScriptedInput& script = input.AddDevice<ScriptedInput>(input);

    Ring() : NpcGround("MeleeFixture") { rt.events().SetEnabled(true); }
};

// Each swing's striking bone against the pedestrian, the action layer held in each swing in
// turn, both standing at the fighting distance.
TEST(MeleeReach, EverySwingComesWithinReachOfAPedestrianAtTheFightingDistance) {
    struct Row {
        const char* state;
        HumanBodyBones striker;
        bool atHead;
    };
    const Row rows[] = {
        {"PunchHead", HumanBodyBones::LeftHand, true},  {"PunchHeadRight", HumanBodyBones::RightHand, true},
        {"Kicking", HumanBodyBones::RightFoot, false},  {"KickingLow", HumanBodyBones::LeftFoot, false},
        {"CrossPunch", HumanBodyBones::LeftHand, true}, {"Uppercut", HumanBodyBones::LeftHand, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        Ring w;
        PlayerControl& player = w.Player({0, 0, 0});
        w.Frames(3);
        const float h = player.hips->position().y;
        RiduvoNPC& npc = w.Pedestrian({0, 0, std::sqrt(2.1f * 2.1f - h * h)}, 180);
        player.boxingAdrenalin = 5; // the stance brings the action layer in
        w.Frames(20);
        Animator& a = *player._animator;
        a.CrossFadeInFixedTime(row.state, 0.1f, PlayerControl::kActionLayer);
        float nearest = INFINITY;
        for (int f = 0; f < 50; ++f) {
            player.boxingAdrenalin = 5;
            w.Frames(1);
            Transform* from = a.GetBoneTransform(row.striker);
            Transform* to = row.atHead ? npc.HeadBone() : npc.ChestBone();
            for (const RaycastHit& hit : w.scene.Service<PhysicsWorld>().RaycastAll(
                     from->position(), to->position() - from->position(), 5, player.combatMask)) {
                Transform* root = &hit.object->transform().root();
                if (root == &player.transform()) continue;
                if (root == &npc.transform()) nearest = std::min(nearest, hit.distance);
                break;
            }
        }
        EXPECT_LT(nearest, 0.3f);
    }
}

TEST(MeleeFight, SwingsLandOnAPedestrianWhoFightsBackTillAFinisher) {
    Ring w;
    PlayerControl& player = w.Player({0, 0, 0});
    RiduvoNPC& npc = w.Pedestrian({0.5f, 0, 3.0f}, 180);
    Ref<RiduvoNPC> alive(npc);
    w.Frames(10);
    int swings = 0, blows = 0;
    bool was = false;
    // One press, one swing's worth of frames; true once a blow landed.
    auto swing = [&] {
        w.script.Press(controls::Fire);
        int landed = 0;
        for (int f = 0; f < 60; ++f) {
            w.Frames(1);
            swings += player.isPunching && !was;
            was = player.isPunching;
            for (const GameEvent& e : w.rt.events().Take()) landed += e.kind == "blow";
        }
        blows += landed;
        return landed;
    };
    ASSERT_TRUE(swing() || swing()) << "drawn in from 3 m, the first or second swing lands";
    EXPECT_EQ(npc.targetToFight.Get(), &player);
    EXPECT_TRUE(npc.combatMode);
    // It comes back at the player.
    for (int f = 0; f < 500 && player.playerHealth == 100 && !npc.deathAnim && !npc.died; ++f) w.Frames(1);
    EXPECT_TRUE(player.playerHealth < 100 || npc.deathAnim || npc.died);
    while (swings < 40 && alive && !npc.died && !npc.deathAnim) swing();
    EXPECT_TRUE(!alive || npc.died || npc.deathAnim)
        << "a finisher, one swing in five, or the blows wore it down";
    // Most swings reach it, though it reels back from blows and steps in with its own.
    EXPECT_GE(blows * 2, swings) << blows << " blows of " << swings << " swings";
}

} // namespace
} // namespace nagar::testing
