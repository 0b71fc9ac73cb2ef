// The pedestrian on a walkable plaza: the shipped template, the real player template where a
// fight needs one, stepped frame by frame.

#include "NpcFixture.h"

#include "content/npc/Pedestrian.h"
#include "content/fixtures/PhysicsFixtures.h"
#include "content/player/Player.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/base/Log.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/CharacterMover.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Runtime.h"
#include "game/core/Layers.h"
#include "game/core/Tags.h"
#include "game/npc/Animals.h"
#include "game/npc/RiduvoFixRot.h"
#include "game/npc/RiduvoImpactCheck.h"
#include "game/npc/RiduvoNPC.h"
#include "game/player/PlayerControl.h"
#include "game/player/RagdollHelper.h"
#include "game/weapons/PlayerGun.h"
#include "game/weapons/ShotHits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace nagar::testing {
namespace {

// One frame is one 0.02 s step, so 50 frames make a second and the 60 s loop below runs 3000
// times.
constexpr float kStep = kNpcStep;

// The base is built before the members, so `scene` already exists when `nav` binds to it. The log
// sink captures `this`, which means a world has to stay where it was built; the base has its
// copying deleted, and that holds here too.
struct PlazaWorld : NpcGround {
    NavMesh& nav = scene.Service<NavMesh>();
    std::vector<std::string> log;
    LogSink previousSink;

    // The sink goes in after the base has registered the templates and built the mesh, so `log`
    // holds only lines written from here on. The lambda does not pass lines on to the sink it
    // replaced.
    PlazaWorld() : NpcGround("PedestrianFixture") {
        previousSink = SetLogSink([this](LogLevel, std::string_view line) { log.emplace_back(line); });
    }
    // The old sink has to be back before `log` is destroyed. A destructor's body runs ahead of the
    // members' own destruction, so what the base logs while it is torn down no longer reaches the
    // vector.
    ~PlazaWorld() { SetLogSink(previousSink); }

    // Blows that put a pedestrian down make these two layers ignore each other. The setting
    // belongs to the scene's physics and not to one pedestrian, which is why the blow cases each
    // get a fresh world.
    bool LayersIgnored() {
        return scene.Service<PhysicsWorld>().GetIgnoreLayerCollision(layers::Player, layers::OtherRagdoll);
    }
    // Counts root objects only. One that is marked destroyed but still listed is left out, so the
    // count is right in the frame of the removal as well.
    int Count(std::string_view name) const {
        int n = 0;
        for (SceneObject* o : scene.RootObjects()) n += o->name() == name && !o->destroyed();
        return n;
    }
};

// Empty refs are skipped, so a missing body does not count as a failure. A NaN or an infinity in
// one bone's position or velocities is enough to return false.
bool Finite(const RiduvoNPC& npc) {
    for (const Ref<RigidBody>& b : npc.bodies)
        if (b && (!b->position().IsFinite() || !b->velocity().IsFinite() || !b->angularVelocity().IsFinite()))
            return false;
    return true;
}

// --- start-up and the template ------------------------------------------------------------

TEST(PedestrianTemplate, StartsNamedAndReadyWithItsPartsInPlace) {
    PlazaWorld w;
    int capsKept = 0;
    for (int i = 0; i < 16; ++i) {
        // x runs from -16 to 14 in steps of 2 m, well inside the plaza's 30 m half width, so none
        // of the sixteen starts off the mesh.
        RiduvoNPC& p = w.Pedestrian({float(i) * 2 - 16, 0, 5});
        w.Frames(1);
        const std::string& name = p.gameObject().name();
        // An assert, because the `substr(3)` below throws on a name shorter than three characters.
        // Seven characters are the prefix and four digits, and each digit is 0 to 8: a 9 fails.
        ASSERT_EQ(name.size(), 7u);
        EXPECT_EQ(name.substr(0, 3), "NPC");
        for (char c : name.substr(3)) EXPECT_TRUE(c >= '0' && c <= '8') << name;
        EXPECT_GE(p.maxMadness, 2);
        EXPECT_LE(p.maxMadness, 4);
        EXPECT_EQ(p.gameObject().tag(), tags::NPC);
        EXPECT_EQ(p.bodies.size(), 11u);
        ASSERT_TRUE(p.spine);
        EXPECT_EQ(p.spine->gameObject().name(), "mixamorig:Spine");
        for (const Ref<RigidBody>& b : p.bodies) {
            EXPECT_EQ(b->gameObject().layer(), layers::OtherRagdoll);
            EXPECT_EQ(b->gameObject().tag(), tags::Ragdoll);
            EXPECT_EQ(b->interpolation, RigidbodyInterpolation::Interpolate);
        }
        capsKept += bool(p.cap);
        // The pose holder leaves every body to the physics.
        RiduvoFixRot* fix = p.gameObject().GetComponent<RiduvoFixRot>();
        ASSERT_TRUE(fix);
        // Without this check the loop below would pass on an empty list and prove nothing.
        EXPECT_FALSE(fix->obj.empty());
        for (const Ref<Transform>& t : fix->obj) EXPECT_FALSE(t->gameObject().GetComponent<RigidBody>());
        EXPECT_TRUE(p.moneyDropPosition);
        EXPECT_TRUE(p.ThisDestroy);
        EXPECT_GE(p.vocalNegative.size(), 9u);
    }
    // Half the hats go at start-up, near enough.
    EXPECT_GT(capsKept, 2);
    // With the line above, 3 to 13 hats out of 16 pass. If each hat were an even chance, a count
    // outside that range would come up about once in 240 runs.
    EXPECT_LT(capsKept, 14);
}

// No frame is stepped here, so the controller and the replies have to be in place as soon as Spawn
// returns. Pointers are compared, not contents: equal copies would count as separate.
TEST(PedestrianTemplate, BuildsShareTheirGeneratedContent) {
    PlazaWorld w;
    std::vector<const AnimatorController*> controllers;
    std::vector<const AudioClip*> replies;
    for (int i = 0; i < 24; ++i) {
        RiduvoNPC& p = w.Pedestrian({float(i % 6) * 2, 0, float(i / 6) * 2});
        controllers.push_back(p._anim->controller());
        replies.push_back(p.vocalNegative[0].get());
    }
    std::sort(controllers.begin(), controllers.end());
    // `unique` drops only neighbouring duplicates, hence the sort before it. What remains is one
    // controller per distinct build, at most as many as there are heights.
    controllers.erase(std::unique(controllers.begin(), controllers.end()), controllers.end());
    EXPECT_LE(controllers.size(), std::size(kPedestrianHeights));
    EXPECT_EQ(std::count(replies.begin(), replies.end(), replies.front()), 24);
}

TEST(PedestrianTemplate, OffTheMeshItIsMovedOntoItOrStandsStillSayingSo) {
    PlazaWorld w;
    RiduvoNPC& near = w.Pedestrian({32.5f, 0, 0}); // 2.5 m past the plaza's edge
    // This one is 50 m past the edge, too far to be moved onto the mesh, while the other is only
    // 2.5 m out and is.
    RiduvoNPC& far = w.Pedestrian({80, 0, 0});
    w.Frames(6); // a crowd update or two
    EXPECT_LT(near.transform().position().x, 30.01f);
    EXPECT_TRUE(near.navAgent->isOnNavMesh());
    EXPECT_FALSE(far.navAgent->isOnNavMesh());
    EXPECT_FALSE(far.idleAround);
    int lines = 0;
    for (const std::string& l : w.log) lines += l.find("stands still") != std::string::npos;
    // Exactly one line means that the far pedestrian reports once, not on each update, and that
    // the near one, having been moved, does not report at all.
    EXPECT_EQ(lines, 1);
    w.Seconds(2);
    EXPECT_NEAR(far.transform().position().x, 80, 1e-3);
}

// `std::count` compares whole lines, so the message must match to the letter. Two frames are
// stepped first, so a message repeated on each frame would be counted twice.
TEST(Animals, TheDogAsksForItsPlayerAndNothingElseHappens) {
    PlazaWorld w;
    SceneObject* dog = w.scene.Spawn("Dog", {3, 0, 3}, Quat::Identity());
    w.scene.Spawn("Bird", {4, 0, 3}, Quat::Identity());
    w.Frames(2);
    ASSERT_TRUE(dog->GetComponent<DogAI>());
    EXPECT_EQ(
        std::count(w.log.begin(), w.log.end(), "Player not assigned. Please assign the player's transform."),
        1);
    w.Seconds(1);
    EXPECT_NEAR(dog->transform().position().x, 3, 1e-4);
}

// --- blows ---------------------------------------------------------------------------------

struct BlowCase {
    int attackID;
    // Written straight into the pedestrian before the blow. Health is not clamped at zero: the
    // groin kick at health 10 is expected to leave 10 - 111 = -101.
    int health;
    const char* reaction; // base-layer state shortly after
    bool finisher;
    float at; // s after the blow the finisher's damage lands
    int finisherDamage;
};

TEST(PedestrianBlows, EachBlowReactsLosesHealthWhenItShouldAndFinishersKill) {
    const BlowCase cases[] = {
        {1, 100, "HeadHitLeft", false, 0, 0},    {2, 100, "HeadHitRight", false, 0, 0},
        {4, 100, "KickingHit", false, 0, 0},     {3, 100, "KickedGroin", true, 2.5f, 111},
        {5, 100, "KnockedOut", true, 1.2f, 100}, {6, 100, "UppercutHit", true, 1.0f, 100},
        {1, 10, "HeadHitLeft", false, 0, 0},     {2, 10, "HeadHitRight", false, 0, 0},
        {4, 10, "KickingHit", false, 0, 0},      {3, 10, "KickedGroin", true, 2.5f, 111},
        {5, 10, "KnockedOut", true, 1.2f, 100},  {6, 10, "UppercutHit", true, 1.0f, 100},
    };
    // Three paths follow: a finisher takes its damage later, a punch at health 10 becomes a
    // knock-out, and a punch at health 100 only hurts. Layers, health and animation all carry
    // over, so no world is reused.
    for (const BlowCase& c : cases) {
        SCOPED_TRACE("attack " + std::to_string(c.attackID) + " at health " + std::to_string(c.health));
        PlazaWorld w;
        RiduvoNPC& p = w.Pedestrian();
        w.Seconds(0.5f);
        p.health = c.health;
        p.GetPunchMessage({0, 0, 0.6f}, c.attackID);
        EXPECT_TRUE(p.combatMode);
        // The smallest punch takes exactly 10, and 10 - 10 = 0 already counts as dead, so the
        // random damage cannot change the outcome at this health.
        const bool lethalPunch = !c.finisher && c.health <= 10; // 10..39 damage always kills at 10
        if (c.finisher) {
            // The damage waits for the finisher's moment; the box and the layers go at once.
            EXPECT_EQ(p.health, c.health);
            EXPECT_FALSE(p.boxCollider->enabled);
            EXPECT_TRUE(w.LayersIgnored());
            EXPECT_TRUE(p.deathAnim);
            w.Seconds(0.2f);
            EXPECT_TRUE(p.IsInBaseState(c.reaction));
            // With the 0.2 s above, this stops 0.1 s before the damage is due, and the next wait
            // ends 0.1 s after it. For the groin kick at 2.5 s the health is read at 2.4 s and
            // again at 2.6 s.
            w.Seconds(c.at - 0.3f);
            EXPECT_EQ(p.health, c.health);
            w.Seconds(0.2f);
            EXPECT_EQ(p.health, c.health - c.finisherDamage);
            // Death is noticed by the pedestrian's own update and not by the damage itself, so it
            // needs frames to show. A finisher of 100 at full health leaves exactly 0, which must
            // count as dead.
            w.Frames(2);
            EXPECT_TRUE(p.died);
        } else if (lethalPunch) {
            // No punch damage: the knock-out takes 100 and spins the body.
            EXPECT_EQ(p.health, c.health - 100);
            EXPECT_FALSE(p.boxCollider->enabled);
            EXPECT_TRUE(w.LayersIgnored());
            w.Frames(3);
            EXPECT_TRUE(p.died);
            EXPECT_TRUE(p.spineSpin);
            // The spin has to be over by about 1.7 s after the blow, and it must not have driven a
            // body to a position or speed that is no longer a number.
            w.Seconds(1.6f);
            EXPECT_FALSE(p.spineSpin);
            EXPECT_TRUE(Finite(p));
        } else {
            EXPECT_GE(c.health - p.health, 10);
            EXPECT_LE(c.health - p.health, 39);
            EXPECT_TRUE(p.boxCollider->enabled);
            EXPECT_FALSE(w.LayersIgnored());
            w.Seconds(0.2f);
            EXPECT_TRUE(p.IsInBaseState(c.reaction));
            // A punch leaves at least 100 - 39 = 61 health, so the wait shows that no late damage
            // follows, as it would after a finisher.
            w.Seconds(3);
            EXPECT_FALSE(p.died);
        }
    }
}

TEST(PedestrianBlows, ACorpseTakesNoMoreBlows) {
    PlazaWorld w;
    RiduvoNPC& p = w.Pedestrian();
    w.Frames(2);
    p.health = 0;
    w.Frames(2);
    ASSERT_TRUE(p.died);
    p.GetPunchMessage({0, 0, 1}, 1);
    // Attack 5 is a finisher whose damage would land after 1.2 s, so the two seconds below outlast
    // it. A blow that was wrongly accepted would show as health below zero.
    p.GetPunchMessage({0, 0, 1}, 5);
    w.Seconds(2);
    EXPECT_EQ(p.health, 0);
    EXPECT_FALSE(p.deathAnim);
}

TEST(PedestrianBlows, TheKnockOutPushesTheHeadAwayFromTheAttacker) {
    PlazaWorld w;
    PlayerControl& player = w.Player({0, 0, -1.5f});
    RiduvoNPC& p = w.Pedestrian({0, 0, 0}, 180);
    w.Seconds(0.5f);
    // Below the smallest punch damage of 10, so an ordinary punch is sure to turn into the
    // knock-out that pushes the head.
    p.health = 5;
    p.targetToFight = Ref<PlayerControl>(player);
    p.GetPunchMessage({0, 0.1f, 1.2f}, 1); // from the player toward the head: +Z
    RigidBody* head = p._anim->GetBoneTransform(HumanBodyBones::Head)->gameObject().GetComponent<RigidBody>();
    w.Frames(4);
    EXPECT_GT(head->velocity().z, 0.5f);
}

// --- shots -------------------------------------------------------------------------------

TEST(PedestrianShot, TheGunsRowFellsAndHurtsAndAHeadShotKills) {
    struct Case {
        const char* what;
        bool sniper, head, dead;
        // Inclusive bounds on the health lost, since most of the damage is random. The corpse's 0
        // and 0 mean that its health must not move.
        int lossMin, lossMax;
    };
    const Case cases[] = {{"body", false, false, false, 10, 79},
                          {"head", false, true, false, 100, 100},
                          {"sniper body", true, false, false, 5, 17},
                          {"sniper head", true, true, false, 15, 27},
                          {"corpse", false, false, true, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlazaWorld w;
        PlayerControl& player = w.Player({0, 0, -5});
        RiduvoNPC& p = w.Pedestrian({0, 0, 0});
        w.Frames(2);
        if (c.dead) {
            p.health = 0;
            w.Frames(2);
        }
        // Read after the corpse case has set its health to 0, so the loss is measured from what
        // the pedestrian really had when hit.
        const int before = p.health;
        PlayerGun* gun = player.gameObject().GetComponent<PlayerGun>();
        ASSERT_TRUE(gun);
        Transform* bone = p._anim->GetBoneTransform(c.head ? HumanBodyBones::Head : HumanBodyBones::Spine);
        // The hit is filled in by hand from the chosen bone and given straight to the gun's rows,
        // so neither aim nor an actual ray cast can affect the result.
        RaycastHit ray;
        ray.point = bone->position();
        ray.normal = {0, 0, -1};
        ray.collider = bone->gameObject().GetComponent<Collider>();
        ray.object = &bone->gameObject();
        const RowEnd end = gun->hitRows().Resolve(*gun, {ray, bone->gameObject(), p.gameObject(), c.sniper});
        // Only the corpse ends the shot here. A living pedestrian is hurt by a row that returns
        // something else, even when the head shot takes all its health.
        EXPECT_EQ(end == RowEnd::EndShot, c.dead);
        EXPECT_GE(before - p.health, c.lossMin);
        EXPECT_LE(before - p.health, c.lossMax);
        EXPECT_EQ(p.combatMode, !c.dead);
        EXPECT_EQ(p.targetToFight.Get() == &player, !c.dead);
        if (!c.dead) {
            w.Frames(2);
            EXPECT_TRUE(p.ragdoll->ragdolled());
        }
    }
}

// --- down and up --------------------------------------------------------------------------

TEST(PedestrianDown, AShotThatLeavesItAliveFellsItThenItGetsUpAndComesToFight) {
    PlazaWorld w;
    // At 14 m the player is well beyond the 5 m at which the pedestrian squares up, so it has to
    // run first and both states can be seen in turn.
    PlayerControl& player = w.Player({0, 0, 14});
    RiduvoNPC& p = w.Pedestrian({0, 0, 0});
    w.Seconds(0.5f);
    // What a gun's hit writes.
    p.targetToFight = Ref<PlayerControl>(player);
    p.loseControl = true;
    p.health -= 30;
    p.combatMode = true;
    w.Frames(2);
    EXPECT_TRUE(p.ragdoll->ragdolled());
    EXPECT_FALSE(bool(p.navAgent->enabled));
    ASSERT_TRUE(w.Until([&] { return !p.loseControl; }, 10));
    w.Frames(2);
    EXPECT_TRUE(p.IsInBaseState("GetUpBack") || p.IsInBaseState("GetUpBelly"));
    // Control comes back before the agent does: the agent must stay off while the get-up clip
    // plays, and is expected on again within 2.5 s.
    EXPECT_FALSE(bool(p.navAgent->enabled));
    ASSERT_TRUE(w.Until([&] { return bool(p.navAgent->enabled); }, 2.5f));
    // Up again: it runs at a player beyond 5 m and squares up within it.
    ASSERT_TRUE(w.Until([&] { return p.IsInBaseState("Running"); }, 6));
    EXPECT_GT(p.navAgent->remainingDistance(), 5);
    ASSERT_TRUE(w.Until([&] { return p.IsInBaseState("Combat"); }, 8));
    // Looser than the 5 m at which it squares up, to leave room for the time it takes the state to
    // change.
    EXPECT_LT((p.transform().position() - player.transform().position()).Magnitude(), 6.5f);
}

// Builds come from the scene's random stream: drawing some numbers first gives another one.
RiduvoNPC& PedestrianOfBuild(PlazaWorld& w, int draws, const Vec3& at = {}) {
    // The values are thrown away; only the place in the stream matters.
    for (int i = 0; i < draws; ++i) w.scene.random().Value();
    return w.Pedestrian(at);
}
// Which build a count gives depends on everything drawn from the stream before the spawn. An extra
// draw added earlier can move these to other builds without failing here, so the tests print the
// head height in their traces.
constexpr int kBuildDraws[] = {0, 1, 4}; // the short, middle and tallest builds

// A straight punch ends in front of the face it is thrown at. (Both used to swing out to their
// own side, the right one 0.6 m wide, so the tallest pedestrians never landed one.)
TEST(PedestrianDown, EitherFistEndsInFrontOfTheFaceItIsThrownAt) {
    for (int draws : kBuildDraws)
        for (const char* clip : {"PunchHead", "PunchHeadRight"}) {
            PlazaWorld w;
            RiduvoNPC& p = PedestrianOfBuild(w, draws);
            // The fist is measured in world coordinates, so the numbers below describe the punch
            // only while the pedestrian stays at the origin facing +Z.
            p.idleAround = false;
            SCOPED_TRACE(std::string(clip) + ", head at " + std::to_string(p.HeadBone()->position().y));
            w.Seconds(0.5f);
            p._anim->CrossFadeInFixedTime(clip, 0.1f, 0);
            // Compared as a string, because == on two char pointers would compare addresses.
            const HumanBodyBones fist = std::string(clip) == "PunchHead" ? HumanBodyBones::LeftHand
                                                                         : HumanBodyBones::RightHand;
            Vec3 furthest;
            // Sixty frames cover 1.2 s of the clip. The whole position is kept at the greatest
            // reach, so the sideways check below applies to the moment the punch lands and not to
            // the swing before it.
            for (int i = 0; i < 60; ++i) {
                w.Frames(1);
                const Vec3 f = p._anim->GetBoneTransform(fist)->position();
                if (f.z > furthest.z) furthest = f;
            }
            EXPECT_LT(std::fabs(furthest.x), 0.15f) << "the fist should end in line with the face";
            EXPECT_GT(furthest.z, 1.45f) << "the fist should reach a head 1.9 m away";
        }
}

// However close the fight has brought them (an agent slows to a stop inside its stopping
// distance, and a player who stands still is not pulled to the fists' distance), the punch lands.
TEST(PedestrianDown, ItsPunchLandsOnAPlayerAtOrInsideTheFightingDistance) {
    for (int draws : kBuildDraws)
        for (float distance : {1.9f, 1.7f, 1.5f, 1.2f}) {
            PlazaWorld w;
            PlayerControl& player = w.Player({0, 0, distance}, 180);
            RiduvoNPC& p = PedestrianOfBuild(w, draws);
            SCOPED_TRACE("player " + std::to_string(distance) + " m away, head at " +
                         std::to_string(p.HeadBone()->position().y));
            w.Seconds(0.5f);
            p.combatMode = true;
            p.targetToFight = Ref<PlayerControl>(player);
            // The condition is tested before each step, so the wait ends with the first punch that
            // lands. A second one could take the loss past 24 and the adrenalin past 5.
            ASSERT_TRUE(w.Until([&] { return player.playerHealth < 100; }, 8));
            EXPECT_GE(100 - player.playerHealth, 10);
            EXPECT_LE(100 - player.playerHealth, 24);
            EXPECT_FLOAT_EQ(player.boxingAdrenalin, 5.0f);
        }
}

// --- death --------------------------------------------------------------------------------

TEST(PedestrianDeath, MoneyOnceAtDeathTheHolderAt8sAndRemovalTenSecondsAfterTheRest) {
    PlazaWorld w;
    RiduvoNPC& p = w.Pedestrian();
    // Both objects are destroyed during the test, and a Ref turns false when that happens. The
    // plain reference `p` does not, so the loop must check `body` before it reads `p`.
    Ref<SceneObject> body(p.gameObject());
    Ref<SceneObject> holder = p.ThisDestroy;
    w.Seconds(0.5f);
    const double diedAt = w.scene.time().time;
    p.health = 0;
    w.Frames(1);
    EXPECT_TRUE(p.died);
    EXPECT_EQ(w.Count("MoneyPickup"), 1);
    double routineAt = -1, holderGoneAt = -1;
    // The 40 s limit makes a body that is never removed fail the checks below instead of hanging
    // the test.
    while (body && w.scene.time().time - diedAt < 40) {
        w.scene.Step(kStep);
        const double t = w.scene.time().time - diedAt;
        // -1 stands for not seen yet, so only the first frame of the routine is recorded. An event
        // that never comes leaves -1, which fails its check.
        if (body && p.dieRoutine && routineAt < 0) {
            routineAt = t;
            EXPECT_LE(p.waitForDeath, 0);
        }
        if (!holder && holderGoneAt < 0) holderGoneAt = t;
    }
    const double removedAt = w.scene.time().time - diedAt;
    // The tolerance is two and a half frames, since an event can only be seen at the end of a
    // step.
    EXPECT_NEAR(holderGoneAt, 8.0, 0.05);
    // Three still seconds after the body came to rest, then ten more.
    EXPECT_GE(routineAt, 3.0);
    EXPECT_NEAR(removedAt - routineAt, 10.0, 0.05);
    EXPECT_EQ(w.Count("MoneyPickup"), 1);
}

TEST(PedestrianDeath, RecordsOneDeathEvent) {
    PlazaWorld w;
    // Switched on before the spawn, so the pedestrian's whole life is recorded.
    w.rt.events().SetEnabled(true);
    RiduvoNPC& p = w.Pedestrian();
    w.Frames(2);
    p.health = -20;
    // Health stays below zero for fifty frames here, so a death recorded on each update would show
    // as many events.
    w.Seconds(1);
    int deaths = 0;
    for (const GameEvent& e : w.rt.events().Take()) deaths += e.kind == "death" && e.name == "pedestrian";
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(p.LifecycleState(), "dead");
}

// --- the player's side of a blow -----------------------------------------------------------

TEST(PlayerPunched, ABlowCosts10To24AndStartsTheHitReaction) {
    PlazaWorld w;
    PlayerControl& player = w.Player({0, 0, 0});
    w.Seconds(0.3f);
    // The second argument is the attacker's position, unlike the pedestrian's GetPunchMessage,
    // which is given a direction.
    player.RecivePunchMessage(1, {0, 0, 2});
    EXPECT_GE(100 - player.playerHealth, 10);
    EXPECT_LE(100 - player.playerHealth, 24);
    EXPECT_FLOAT_EQ(player.boxingAdrenalin, 5.0f);
    EXPECT_TRUE(player.gettingPunch);
    w.Seconds(0.2f);
    EXPECT_TRUE(player._animator->IsInState(PlayerControl::kActionLayer, "HeadHitLeft"));
    w.Seconds(0.2f);
    EXPECT_FALSE(player.gettingPunch);
}

TEST(PlayerPunched, ALethalBlowPushesAwayFromTheAttackerAndNoneFromTheOrigin) {
    struct Case {
        const char* what;
        Vec3 attacker;
        bool pushed;
    };
    const Case cases[] = {{"from ahead", {0, 0, 2}, true}, {"from the origin", {0, 0, 0}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlazaWorld w;
        // A tenth of a millimetre off the origin, so in the second case the offset from the
        // attacker is tiny without being zero. Such an offset must not be stretched into a full
        // push.
        PlayerControl& player = w.Player({0, 0, 0.0001f});
        w.Seconds(0.3f);
        player.playerHealth = 5;
        player.RecivePunchMessage(0, c.attacker);
        w.Frames(4);
        ASSERT_TRUE(player.died);
        // Death slows time to a tenth: the push waits a frame and 0.02 s, then lands in a step.
        ASSERT_TRUE(w.Until([&] { return !player.IsSequenceRunning("PunchForce"); }, 2.0f));
        // In slowed time this is only about 0.025 s, just enough for one 0.02 s physics step to
        // turn the push into velocity.
        w.Seconds(0.25f);
        RigidBody* spine = nullptr;
        for (const Ref<RigidBody>& b : player.bodyParts)
            if (b->gameObject().name() == "mixamorig:Spine") spine = b.Get();
        ASSERT_TRUE(spine);
        if (c.pushed)
            EXPECT_LT(spine->velocity().z, -1.0f); // away from the attacker at +Z
        else
            EXPECT_LT(std::fabs(spine->velocity().z), 1.0f);
        // The corpse takes no more.
        const int health = player.playerHealth;
        player.RecivePunchMessage(0, c.attacker);
        EXPECT_EQ(player.playerHealth, health);
        EXPECT_FALSE(player.IsSequenceRunning("PunchForce"));
    }
}

TEST(PlayerPunched, ARunningJumpIntoAPedestrianFellsBoth) {
    struct Case {
        const char* what;
        float speed;
        bool falls;
    };
    const Case cases[] = {{"fast", 5.5f, true}, {"too slow", 4.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlazaWorld w;
        PlayerControl& player = w.Player({0, 0, 0});
        RiduvoNPC& p = w.Pedestrian({0, 0, 0.8f}, 180);
        w.Seconds(0.3f);
        // Mid-jump, moving at `speed`.
        player.controlable = false;
        player.isJumping = true;
        player._animator->Play("Jump", PlayerControl::kJumpLayer);
        w.Frames(1);
        for (int i = 0; i < 3 && !player.loseControl; ++i) {
            // The distance for one frame: 5.5 m/s gives 0.11 m and 4.5 m/s gives 0.09 m. The speed
            // that fells them lies between the two.
            player._characterController->Move({0, 0, c.speed * kStep});
            // Set again before each frame, so a frame that cleared it would not end the jump
            // before the contact.
            player.isJumping = true;
            w.Frames(1);
        }
        EXPECT_EQ(player.loseControl, c.falls);
        EXPECT_EQ(p.loseControl, c.falls);
        EXPECT_EQ(p.combatMode, c.falls);
        EXPECT_EQ(p.targetToFight.Get() == &player, c.falls);
        if (c.falls) {
            EXPECT_GE(100 - p.health, 3);
            EXPECT_LE(100 - p.health, 7);
        } else {
            EXPECT_EQ(p.health, 100);
        }
    }
}

// --- standing beside the player -----------------------------------------------------------

TEST(PedestrianIdle, AMinuteBesideThePlayerKeepsOneScheduleOfEachAndAGentleGlance) {
    PlazaWorld w;
    w.Player({0, 0, 2.5f}, 180);
    RiduvoNPC& p = w.Pedestrian({0, 0, 0});
    w.Frames(1);
    p.idleAround = true;
    size_t mostChecks = 0, mostWanders = 0;
    float mostWeight = 0;
    bool watched = false;
    for (int i = 0; i < int(60 / kStep); ++i) {
        w.scene.Step(kStep);
        // The highest value over all 3000 frames is kept, so a second schedule that existed only
        // for a moment is still caught. Expecting exactly 1 also proves that each was scheduled at
        // all.
        mostChecks = std::max(mostChecks, p.InvokeCount("ChecksAround"));
        mostWanders = std::max(mostWanders, p.InvokeCount("RandomPlace"));
        mostWeight = std::max(mostWeight, p.lookAtWeight);
        watched |= p.LifecycleState() == "watching";
    }
    EXPECT_EQ(mostChecks, 1u);
    EXPECT_EQ(mostWanders, 1u);
    EXPECT_LE(mostWeight, 0.4f);
    EXPECT_TRUE(watched);
}

// --- talking ------------------------------------------------------------------------------

TEST(PedestrianTalk, RepliesFriendlyOrRudeAndIgnoresWhileTalkingOrDead) {
    struct Case {
        const char* what;
        int talk;
        bool alreadyTalking, dead;
    };
    const Case cases[] = {{"friendly", 0, false, false},
                          {"rude", 1, false, false},
                          {"while talking", 1, true, false},
                          {"dead", 1, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlazaWorld w;
        RiduvoNPC& p = w.Pedestrian();
        w.Seconds(0.5f);
        if (c.dead) {
            p.health = 0;
            w.Frames(2);
        }
        // A friendly reply is already under way when the rude line arrives. The second call must
        // change nothing, so this case expects the friendly clip and no madness.
        if (c.alreadyTalking) p.ReceiveTalk(0);
        p.ReceiveTalk(c.talk);
        const bool answers = !c.dead;
        EXPECT_EQ(p.isTalking, answers);
        w.Seconds(1.15f);
        if (!answers) {
            EXPECT_EQ(p.madnessLvl, 0);
            continue;
        }
        const bool rude = c.talk == 1 && !c.alreadyTalking;
        EXPECT_EQ(p.madnessLvl, rude ? 1 : 0);
        const auto& lines = p.vocalNegative;
        const auto played = std::find(lines.begin(), lines.end(), p.vocal->clip);
        ASSERT_NE(played, lines.end());
        // Clip 0 is the friendly reply and those from 1 on are the rude ones, so the index tells
        // which kind was played.
        EXPECT_EQ(played - lines.begin() >= 1, rude);
        if (!rude) {
            EXPECT_TRUE(p.IsInBaseState("TalkLeftArm"));
        }
        w.Seconds(p.vocal->clip->length() + 0.1f);
        EXPECT_FALSE(p.isTalking);
    }
}

TEST(PedestrianTalk, AShortReplyListPlaysOnlyWhatItHas) {
    PlazaWorld w;
    RiduvoNPC& p = w.Pedestrian();
    w.Frames(2);
    p.vocalNegative.resize(2);
    for (int i = 0; i < 6; ++i) {
        p.ReceiveTalk(1);
        // Long enough for the reply to finish. If it were still playing, the next call would be
        // ignored and the loop would test less than it seems to.
        w.Seconds(3);
        EXPECT_EQ(p.vocal->clip, p.vocalNegative[1]);
    }
    p.vocalNegative.clear();
    p.ReceiveTalk(0);
    w.Seconds(1.1f);
    EXPECT_FALSE(p.isTalking); // nothing to say, no wait
}

// --- bone impacts -------------------------------------------------------------------------

TEST(PedestrianImpacts, HardKnocksFellAndCostTheirSpeedRoundedHalfToEven) {
    struct Case {
        const char* rootTag;
        float speed;
        bool falls;
        int loss;
    };
    // The limit is strict: 50 does nothing, 50.5 fells. Halves round to the even number, so 50.5
    // costs 50 and 51.5 costs 52. A vehicle fells at 10 too, but without loss, and roots tagged as
    // player or NPC do nothing even at 80.
    const Case cases[] = {{"Untagged", 50.0f, false, 0}, {"Untagged", 50.5f, true, 50},
                          {"Untagged", 51.5f, true, 52}, {"Player", 80.0f, false, 0},
                          {"NPC", 80.0f, false, 0},      {"Vehicle", 10.0f, true, 0},
                          {"Vehicle", 51.5f, true, 52}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rootTag) + " at " + std::to_string(c.speed));
        PlazaWorld w;
        RiduvoNPC& p = w.Pedestrian();
        w.Frames(2);
        SceneObject& wall = w.scene.CreateObject("Wall");
        wall.SetTag(c.rootTag);
        BoxCollider& box = wall.AddComponent<BoxCollider>();
        RiduvoImpactCheck* impact = p.spine->gameObject().GetComponent<RiduvoImpactCheck>();
        ASSERT_TRUE(impact);
        Collision hit;
        hit.collider = &box;
        hit.gameObject = &wall;
        hit.relativeVelocity = {c.speed, 0, 0};
        // Called directly with a hand-made collision, so the speed is exact and no physics step
        // adds contacts of its own.
        impact->OnCollisionEnter(hit);
        EXPECT_EQ(p.loseControl, c.falls);
        EXPECT_EQ(p.health, 100 - c.loss);
        // Follows the damage and not the fall: the vehicle at 10 fells the pedestrian but leaves
        // this false.
        EXPECT_EQ(p.hitSomething, c.loss > 0);
    }
}

TEST(PedestrianImpacts, ItsOwnLimbsKnockingTogetherAreNoImpact) {
    PlazaWorld w;
    RiduvoNPC& p = w.Pedestrian();
    w.Frames(2);
    RiduvoImpactCheck* impact = p.spine->gameObject().GetComponent<RiduvoImpactCheck>();
    Collision hit;
    hit.collider = p.bodies.back()->gameObject().GetComponent<Collider>();
    hit.gameObject = &p.bodies.back()->gameObject();
    // Far above the 50 that would fell it, so only the check for its own body can explain the lack
    // of damage.
    hit.relativeVelocity = {90, 0, 0};
    impact->OnCollisionEnter(hit);
    EXPECT_FALSE(p.loseControl);
    EXPECT_EQ(p.health, 100);
}

TEST(PedestrianWander, TheWanderRayLooksPastItsOwnBody) {
    PlazaWorld w;
    RiduvoNPC& p = w.Pedestrian();
    w.Frames(2);
    Transform* head = p._anim->GetBoneTransform(HumanBodyBones::Head);
    RaycastHit hit;
    // Straight down from the head through its own chest and legs: the ground is what counts.
    ASSERT_TRUE(RaycastSkipping(w.scene, p.gameObject(), head->position(), Vec3::Down(), 25,
                                kDefaultRaycastLayers, &hit));
    // A ray stopped by the chest or a leg would report a point well above the ground, far outside
    // these 5 cm.
    EXPECT_NEAR(hit.point.y, 0, 0.05f);
}

} // namespace
} // namespace nagar::testing
