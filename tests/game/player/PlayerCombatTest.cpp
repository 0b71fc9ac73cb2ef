// The player's fists against stand-in opponents: plain boxes with a head and a chest, so every
// distance and bone position is the test's own. The real pedestrians fight in the npc tests.

#include "PlayerFixture.h"

#include "engine/audio/AudioClip.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/EventLog.h"
#include "engine/scene/Template.h"
#include "game/player/CarriedGun.h"
#include "game/player/MeleeSound.h"
#include "game/player/Opponent.h"

#include <cmath>
#include <optional>
#include <set>

namespace nagar::testing {
namespace {

constexpr float kStep = 1.0f / 50.0f; // one physics step a frame
constexpr float kNoAction = 0.9f;
const char* const kSwingStates[] = {"PunchHead",  "PunchHeadRight", "Kicking",
                                    "KickingLow", "CrossPunch",     "Uppercut"};

// The controller's layers as the melee reads them: "Walking"/"Combat" on the base layer, the
// swings on the action layer, each going back to "NoAction" when it ends.
std::shared_ptr<const AnimatorController> MeleeController() {
    AnimatorController c;
    c.name = "MeleeTest";
    for (const char* f : {"moveX", "moveY", "AimAngle"})
        c.parameters.push_back({f, AnimatorParameterType::Float});
    for (int i = 0; i <= 10; ++i) {
        AnimatorLayer layer;
        layer.name = "Layer" + std::to_string(i);
        layer.states.push_back({"Idle" + std::to_string(i)});
        if (i == 0) layer.states = {{"Walking"}, {"Combat"}, {"Other"}};
        if (i == 8) layer.states = {{"DoNoJump"}};
        if (i == PlayerControl::kActionLayer) {
            AnimatorState idle{"NoAction"};
            idle.length = kNoAction;
            layer.states = {idle};
            for (const char* s : kSwingStates) {
                AnimatorState swing{s};
                swing.length = 0.6f;
                layer.states.push_back(swing);
                layer.transitions.push_back({s, "NoAction", {}, true, 1.0f, 0.15f});
            }
        }
        c.layers.push_back(std::move(layer));
    }
    return MakeController(std::move(c));
}

// Someone to fight: a melee box on the root, a head and a chest, and a record of what reached it.
class StandIn : public Opponent {
public:
    struct Blow {
        Vec3 forceDir;
        int attackID;
    };
    std::vector<Blow> blows;
    bool pedestrian = true, out = false;
    Ref<Transform> head, chest;
    PlayerControl* fightsBack = nullptr;

    void GetPunchMessage(const Vec3& forceDir, int attackID) override {
        blows.push_back({forceDir, attackID});
    }
    void JumpedInto(PlayerControl&, int) override {}
    bool MeleeTarget() const override { return pedestrian; }
    bool OutOfTheFight() const override { return out; }
    Transform* HeadBone() const override { return head.Get(); }
    Transform* ChestBone() const override { return chest.Get(); }
    NavAgent* ActiveAgent() const override { return nullptr; }
    void FightBack(PlayerControl& player) override { fightsBack = &player; }
};

class Gun : public CarriedGun {
public:
    int weapon = kFists;
    int SelectedWeapon() const override { return weapon; }
    SceneObject* WeaponButton(int) const override { return nullptr; }
    void SetWeaponCamera(Camera*) override {}
};

// The player of the player fixture with hands and feet, facing +Z from the origin.
struct MeleeWorld : PlayerWorld {
    Transform* limbs[4] = {}; // left hand, right hand, left foot, right foot
    std::shared_ptr<AudioClip> faceClip =
        AudioClip::Synthesize("face", 0.1f, 8000, [](double) { return 0.0f; });
    std::shared_ptr<AudioClip> punchClip =
        AudioClip::Synthesize("punch", 0.1f, 8000, [](double) { return 0.0f; });
    std::shared_ptr<AudioClip> kickClip =
        AudioClip::Synthesize("kick", 0.1f, 8000, [](double) { return 0.0f; });

    MeleeWorld() {
        rt.events().SetEnabled(true);
        SceneObject& root = player->gameObject();
        const char* names[4] = {"mixamorig:LeftHand", "mixamorig:RightHand", "mixamorig:LeftFoot",
                                "mixamorig:RightFoot"};
        for (int i = 0; i < 4; ++i) limbs[i] = &root.AddChild(names[i]).transform();
        Park();
        Animator& anim = *player->_animator;
        anim.SetController(MeleeController());
        anim.Rebind();
        player->combatMask = 1u << layers::OtherRagdoll;
        rt.templates().Register("Thud", [this](SceneObject& o) {
            AudioSource& source = o.AddComponent<AudioSource>();
            source.playOnAwake = false;
            MeleeSound& m = o.AddComponent<MeleeSound>();
            for (auto [list, clip] : {std::pair{&m.punchFaceClip, faceClip},
                                      std::pair{&m.punchClip, punchClip}, std::pair{&m.kickClip, kickClip}})
                if (clip) list->push_back(clip);
            m.audioSource = Ref<AudioSource>(source);
        });
        player->meleeSounds = "Thud";
        // Nothing animates these hips: they go where the root takes them.
        if (RigidBody* body = player->hips->gameObject().GetComponent<RigidBody>()) scene.Destroy(*body);
        Frames(2, kStep);
    }

    // Hands and feet out of anyone's reach, each at its own place.
    void Park() {
        for (int i = 0; i < 4; ++i) limbs[i]->SetLocalPosition({-3.0f - float(i), 1.0f, -3.0f});
    }

    // At `at`, tagged "NPC" unless told; a stand-in unless `core` is false.
    StandIn* Npc(const Vec3& at, bool core = true, bool tagged = true) {
        SceneObject& o = scene.CreateObject("Npc");
        if (tagged) o.SetTag(std::string(tags::NPC));
        o.SetLayer(layers::OtherRagdoll);
        o.transform().SetPosition(at);
        BoxCollider& box = o.AddComponent<BoxCollider>();
        box.SetSize({0.5f, 1.7f, 0.35f});
        box.SetCenter({0, 0.85f, 0});
        if (!core) return nullptr;
        StandIn& s = o.AddComponent<StandIn>();
        SceneObject& head = o.AddChild("Head");
        head.transform().SetLocalPosition({0, 1.6f, 0});
        SceneObject& chest = o.AddChild("Chest");
        chest.transform().SetLocalPosition({0, 1.3f, 0});
        s.head = Ref<Transform>(head.transform());
        s.chest = Ref<Transform>(chest.transform());
        return &s;
    }

    // Where the hips stand 2.1 from an opponent straight ahead.
    float StandOffZ() const {
        const float h = player->hips->position().y;
        return std::sqrt(2.1f * 2.1f - h * h);
    }

    int Events(std::string_view kind) {
        int n = 0;
        for (const GameEvent& e : rt.events().Take()) n += e.kind == kind;
        return n;
    }

    // Presses the punch button and steps one frame; the swing's state once it shows.
    std::string Swing() {
        script.Press(controls::Fire);
        Frames(1, kStep);
        AnimatorStateInfo next = player->_animator->GetNextAnimatorStateInfo(PlayerControl::kActionLayer);
        return std::string(next.name);
    }
};

TEST(PlayerMelee, TheSearchTakesTheNearestWholeDistanceFirstFoundAndOnlyPedestrians) {
    enum Kind { Pedestrian, NoCore, OtherCore, Untagged };
    struct Npc {
        float distance;
        Kind kind;
    };
    struct Case {
        const char* what;
        std::vector<Npc> npcs; // created in this order, which is the overlap order
        int expected;          // index into npcs, -1 for no target
    };
    const Case cases[] = {
        {"1.6, 3.7 and 1.4 round to 2, 4 and 1",
         {{1.6f, Pedestrian}, {3.7f, Pedestrian}, {1.4f, Pedestrian}},
         2},
        {"1.45 and 1.4 tie at 1: the first found", {{1.45f, Pedestrian}, {1.4f, Pedestrian}}, 0},
        {"2.5 rounds down to 2 and ties with 1.6", {{2.5f, Pedestrian}, {1.6f, Pedestrian}}, 0},
        {"the nearest NPC has no core: nobody", {{2.6f, Pedestrian}, {1.4f, NoCore}}, -1},
        {"the nearest is an officer on the pedestrians' core: nobody",
         {{2.6f, Pedestrian}, {1.4f, OtherCore}},
         -1},
        {"not tagged NPC: passed over", {{1.4f, Untagged}, {2.6f, Pedestrian}}, 1},
        {"nobody about", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeleeWorld w;
        std::vector<StandIn*> made;
        for (size_t i = 0; i < c.npcs.size(); ++i) {
            // Spread round the player so no two boxes touch.
            const float a = float(i) * 1.3f;
            const Vec3 at = Vec3{std::sin(a), 0, std::cos(a)} * c.npcs[i].distance;
            StandIn* s = w.Npc(at, c.npcs[i].kind != NoCore, c.npcs[i].kind != Untagged);
            if (s && c.npcs[i].kind == OtherCore) s->pedestrian = false;
            made.push_back(s);
        }
        w.Frames(1, kStep);
        w.player->GetNearByNPCs();
        Opponent* expected = c.expected < 0 ? nullptr : made[size_t(c.expected)];
        EXPECT_EQ(w.player->targetToFight.Get(), expected);
    }
}

TEST(PlayerMelee, ASwingStartsOnlyAtATargetWithinReachOfTheHipsOrAtNobody) {
    struct Case {
        const char* what;
        std::optional<float> distance; // the opponent's root ahead, horizontally
        bool target, swings;
    };
    // The hips are 1 m up: a root 4 m ahead is 4.12 from them, its box 3.83 ahead still inside.
    const Case cases[] = {{"nobody: a swing at the air", std::nullopt, false, true},
                          {"2.5 ahead", 2.5f, true, true},
                          {"found, but its root is beyond 4 of the hips", 4.0f, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeleeWorld w;
        if (c.distance) w.Npc({0, 0, *c.distance});
        w.Frames(1, kStep);
        const std::string state = w.Swing();
        EXPECT_EQ(bool(w.player->targetToFight), c.target);
        EXPECT_EQ(w.player->isPunching, c.swings);
        EXPECT_EQ(!state.empty(), c.swings) << state;
        EXPECT_EQ(w.player->boxingAdrenalin > 0, c.swings);
    }
}

TEST(PlayerMelee, OneSwingDeliversOneBlowHoweverLongTheRayTouches) {
    MeleeWorld w;
    StandIn* npc = w.Npc({0, 0, w.StandOffZ()});
    // Every limb stays 0.27 short of the box's face for the whole swing.
    for (int i = 0; i < 4; ++i)
        w.limbs[i]->SetLocalPosition({0.1f * float(i) - 0.15f, 1.3f, w.StandOffZ() - 0.45f});
    w.Frames(1, kStep);
    ASSERT_FALSE(w.Swing().empty());
    w.Seconds(1.5f, kStep);
    ASSERT_EQ(npc->blows.size(), 1u);
    EXPECT_EQ(w.Events("blow"), 1);
    EXPECT_EQ(npc->fightsBack, w.player);
    EXPECT_FALSE(w.player->isPunching);
    // The blow used up the target: the next press searches again.
    EXPECT_FALSE(w.player->targetToFight);
}

TEST(PlayerMelee, EachSwingStrikesWithItsOwnBoneAndSendsItsIdFromItsOrigin) {
    struct Row {
        const char* state;
        int id, striker, origin; // limbs: 0 left hand, 1 right hand, 2 left foot, 3 right foot
        bool atHead;
        const char* clip;
    };
    const Row rows[] = {{"PunchHead", 1, 0, 0, true, "punch"}, {"PunchHeadRight", 2, 1, 1, true, "punch"},
                        {"Kicking", 3, 3, 3, false, "kick"},   {"KickingLow", 4, 2, 2, false, "kick"},
                        {"CrossPunch", 5, 0, 1, true, "face"}, {"Uppercut", 6, 0, 0, true, "punch"}};
    MeleeWorld w;
    const float z = w.StandOffZ();
    StandIn* npc = w.Npc({0, 0, z});
    w.Frames(1, kStep);
    std::set<std::string> seen;
    for (int attempt = 0; attempt < 300 && seen.size() < std::size(rows); ++attempt) {
        w.Park();
        const std::string state = w.Swing();
        ASSERT_FALSE(state.empty());
        const Row* row = nullptr;
        for (const Row& r : rows)
            if (state == r.state) row = &r;
        ASSERT_TRUE(row) << state;
        SCOPED_TRACE(state);
        // The cross-fade is still running: the action layer reports "NoAction" while the
        // swing's bone comes within reach.
        EXPECT_TRUE(w.player->_animator->IsInTransition(PlayerControl::kActionLayer));
        const size_t before = npc->blows.size();
        if (!seen.count(state)) {
            // Every other limb within reach first: none of them may land the blow.
            for (int i = 0; i < 4; ++i)
                if (i != row->striker)
                    w.limbs[i]->SetLocalPosition({0.1f * float(i) - 0.15f, 1.3f, z - 0.45f});
            w.Frames(1, kStep);
            EXPECT_EQ(npc->blows.size(), before);
            w.Park();
            w.limbs[row->striker]->SetLocalPosition({0, 1.3f, z - 0.45f});
            const Vec3 origin = w.limbs[row->origin]->position();
            w.Frames(1, kStep);
            ASSERT_EQ(npc->blows.size(), before + 1);
            const StandIn::Blow& b = npc->blows.back();
            EXPECT_EQ(b.attackID, row->id);
            const Vec3 head = npc->head->position();
            EXPECT_NEAR((b.forceDir - (head - origin)).Magnitude(), 0.0f, 1e-3f);
            // The hit sound: spawned at the origin with the clip of its kind.
            SceneObject* thud = nullptr;
            for (SceneObject* o : w.scene.RootObjects())
                if (o->name() == "Thud" && !o->destroyed()) thud = o;
            ASSERT_TRUE(thud);
            EXPECT_NEAR((thud->transform().position() - origin).Magnitude(), 0.0f, 1e-3f);
            AudioSource* source = thud->GetComponent<AudioSource>();
            ASSERT_TRUE(source && source->clip);
            EXPECT_EQ(source->clip->name(), row->clip);
            seen.insert(state);
            // A blow also gives up the target: find it again for the next swing.
        }
        w.Park();
        w.Seconds(1.2f, kStep);
        EXPECT_FALSE(w.player->isPunching);
    }
    EXPECT_EQ(seen.size(), std::size(rows));
}

TEST(PlayerMelee, MissingBonesOrSoundsSkipTheirStepAndNothingElse) {
    enum Missing { Bones, ClipLists, Template };
    for (Missing m : {Bones, ClipLists, Template}) {
        SCOPED_TRACE(int(m));
        MeleeWorld w;
        StandIn* npc = w.Npc({0, 0, w.StandOffZ()});
        if (m == Bones) npc->head = npc->chest = {};
        if (m == ClipLists) w.faceClip = w.punchClip = w.kickClip = nullptr;
        if (m == Template) w.player->meleeSounds = "";
        for (int i = 0; i < 4; ++i)
            w.limbs[i]->SetLocalPosition({0.1f * float(i) - 0.15f, 1.3f, w.StandOffZ() - 0.45f});
        ASSERT_FALSE(w.Swing().empty());
        w.Seconds(1.2f, kStep);
        EXPECT_FALSE(w.player->isPunching);
        // Nothing to aim the hit ray at: no blow. Otherwise the blow lands, silent.
        EXPECT_EQ(npc->blows.size(), m == Bones ? 0u : 1u);
        int thuds = 0;
        for (SceneObject* o : w.scene.RootObjects())
            if (o->name() == "Thud" && !o->destroyed()) {
                ++thuds;
                EXPECT_FALSE(o->GetComponent<AudioSource>()->isPlaying());
            }
        EXPECT_EQ(thuds, m == ClipLists ? 1 : 0);
    }
}

TEST(PlayerMelee, TheStanceLastsFiveSecondsAfterASwingAndEndsWithAGunOrARun) {
    struct Case {
        const char* what;
        int ender; // 0 time runs out, 1 a gun drawn, 2 running
    };
    for (const Case& c : {Case{"five seconds", 0}, Case{"a gun", 1}, Case{"running", 2}}) {
        SCOPED_TRACE(c.what);
        MeleeWorld w;
        Gun& gun = w.player->gameObject().AddComponent<Gun>();
        w.player->playerGun = Ref<CarriedGun>(gun);
        ASSERT_FALSE(w.Swing().empty());
        w.Frames(1, kStep); // the stance shows from the next step
        EXPECT_TRUE(w.player->combatMode);
        w.Seconds(1.0f, kStep);
        EXPECT_TRUE(w.player->combatMode);
        EXPECT_TRUE(w.player->_animator->IsInState(0, "Combat"));
        if (c.ender == 0) {
            w.Seconds(3.9f, kStep);
            EXPECT_TRUE(w.player->combatMode);
            w.Seconds(0.2f, kStep);
        } else if (c.ender == 1) {
            gun.weapon = 1;
            w.Frames(1, kStep);
        } else {
            w.player->isRunning = true;
            w.Frames(2, kStep);
            EXPECT_EQ(w.player->boxingAdrenalin, 0.0f);
            w.player->isRunning = false;
        }
        EXPECT_FALSE(w.player->combatMode);
        w.Seconds(0.3f, kStep);
        EXPECT_TRUE(w.player->_animator->IsInState(0, "Walking"));
        EXPECT_FALSE(w.player->_animator->applyRootMotion);
    }
}

TEST(PlayerMelee, TheBaseLayerWaitsForItsTransitionAndRootMotionOnlyBetweenSwings) {
    MeleeWorld w;
    Animator& anim = *w.player->_animator;
    anim.CrossFadeInFixedTime("Other", 1.0f, 0);
    w.Frames(1, kStep);
    ASSERT_TRUE(anim.IsInTransition(0));
    ASSERT_FALSE(w.Swing().empty());
    // Mid-transition the stance leaves the base layer alone...
    w.Seconds(0.5f, kStep);
    EXPECT_FALSE(anim.IsInState(0, "Combat"));
    EXPECT_FALSE(anim.GetNextAnimatorStateInfo(0).IsName("Combat"));
    // ...and takes it once the transition is over.
    w.Seconds(0.7f, kStep);
    EXPECT_TRUE(anim.IsInState(0, "Combat") || anim.GetNextAnimatorStateInfo(0).IsName("Combat"));
    EXPECT_FALSE(w.player->isPunching);
    EXPECT_TRUE(anim.applyRootMotion);
    w.Seconds(0.3f, kStep);
    ASSERT_FALSE(w.Swing().empty());
    w.Frames(1, kStep);
    EXPECT_FALSE(anim.applyRootMotion);
}

TEST(PlayerMelee, ClosingInDrawsThePlayerTo2Point1AndBothFaceEachOther) {
    MeleeWorld w;
    const Vec3 at{1.0f, 0, 3.2f};
    SceneObject& npc = w.Npc(at)->gameObject();
    npc.transform().SetRotation(Quat::Euler(0, 90, 0)); // looking away, along +X
    const float height = w.player->transform().position().y;
    for (int i = 0; i < 4; ++i) {
        ASSERT_FALSE(w.Swing().empty());
        w.Seconds(1.2f, kStep);
    }
    const Vec3 hips = w.player->hips->position();
    EXPECT_NEAR((hips - npc.transform().position()).Magnitude(), 2.1f, 0.05f);
    EXPECT_NEAR(w.player->transform().position().y, height, 1e-3f);
    Vec3 toPlayer = w.player->transform().position() - npc.transform().position();
    toPlayer.y = 0;
    toPlayer = toPlayer.Normalized();
    EXPECT_GT(Vec3::Dot(npc.transform().forward(), toPlayer), 0.98f);
    EXPECT_GT(Vec3::Dot(w.player->transform().forward(), toPlayer * -1.0f), 0.98f);
}

TEST(PlayerMelee, ATargetRightAtTheHipsTurnsNobodyAndGivesNoNaN) {
    MeleeWorld w;
    // Its box would push the capsule away otherwise.
    w.scene.Service<PhysicsWorld>().IgnoreLayerCollision(layers::Player, layers::OtherRagdoll);
    const Vec3 hips = w.player->hips->position();
    SceneObject& npc = w.Npc(hips)->gameObject();
    const Quat theirs = npc.transform().rotation(), mine = w.player->transform().rotation();
    ASSERT_FALSE(w.Swing().empty());
    w.Seconds(0.5f, kStep);
    EXPECT_TRUE(w.player->isPunching);
    EXPECT_TRUE(w.player->transform().position().IsFinite());
    EXPECT_GT(std::fabs(Quat::Dot(npc.transform().rotation(), theirs)), 0.9999f);
    EXPECT_GT(std::fabs(Quat::Dot(w.player->transform().rotation(), mine)), 0.9999f);
}

TEST(PlayerMelee, ATargetDestroyedMidSwingEndsTheSwing) {
    MeleeWorld w;
    StandIn* npc = w.Npc({0, 0, 2.5f});
    ASSERT_FALSE(w.Swing().empty());
    ASSERT_TRUE(w.player->isPunching);
    w.scene.Destroy(npc->gameObject());
    w.Frames(2, kStep);
    EXPECT_FALSE(w.player->targetToFight);
    EXPECT_FALSE(w.player->isPunching);
    // The next press swings at the air.
    w.Seconds(1.0f, kStep);
    EXPECT_FALSE(w.Swing().empty());
}

TEST(PlayerMelee, APressDuringASwingDoesNothing) {
    MeleeWorld w;
    const std::string first = w.Swing();
    ASSERT_FALSE(first.empty());
    w.Seconds(0.3f, kStep);
    w.script.Press(controls::Fire);
    w.Frames(1, kStep);
    EXPECT_TRUE(w.player->_animator->IsInState(PlayerControl::kActionLayer, first));
    // The swing still ends when the first one does.
    w.Seconds(0.9f - 0.3f - 2 * kStep, kStep);
    EXPECT_TRUE(w.player->isPunching);
    w.Seconds(0.1f, kStep);
    EXPECT_FALSE(w.player->isPunching);
}

TEST(PlayerMelee, OnePressOneSwingAtAnyFrameRateOrTimeScale) {
    struct Case {
        float fps, scale;
    };
    for (const Case& c : {Case{144, 1}, Case{60, 0.1f}, Case{15, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.fps << " fps at time scale " << c.scale);
        MeleeWorld w;
        w.scene.SetTimeScale(c.scale);
        w.script.Press(controls::Fire);
        int starts = 0;
        bool was = false;
        // Two swings' worth of scaled time.
        const int frames = int(std::lround(2.0f * kNoAction / c.scale * c.fps));
        for (int i = 0; i < frames; ++i) {
            w.Frames(1, 1.0f / c.fps);
            starts += w.player->isPunching && !was;
            was = w.player->isPunching;
        }
        EXPECT_EQ(starts, 1);
    }
}

} // namespace
} // namespace nagar::testing
