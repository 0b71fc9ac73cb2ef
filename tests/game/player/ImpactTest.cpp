// The body-impact handler (given collisions directly: nothing connects it yet) and the start-up
// switch of a hierarchy's colliders.
#include "PlayerFixture.h"

#include "engine/physics/PhysicsTypes.h"
#include "game/player/KillColliders.h"
#include "game/player/PlayerImpactCheck.h"

namespace nagar::testing {
namespace {

// Each row goes through BodyImpact in a world of its own, so health starts at 100 and no
// knock-down carries over from the row before.
TEST(PlayerImpactCheck, HardKnocksOnTheWorldHurtByTheSpeedAndKnockDown) {
    struct Case {
        const char* name;
        float speed;
        const char* tag; // of the other object's root
        bool invincible;
        bool ownBody;
        int health;
        bool knockedDown;
    };
    // The damage is the speed rounded to a whole number, with halves going to the even one: 14.5
    // takes 14 and leaves 86, 14.6 takes 15 and leaves 85, 15.5 takes 16 and leaves 84. At 13 m/s
    // there is neither damage nor a knock-down.
    const Case cases[] = {
        {"a wall at 14.5 m/s: a tie goes to even", 14.5f, "Untagged", false, false, 86, true},
        {"a wall at 14.6 m/s", 14.6f, "Untagged", false, false, 85, true},
        {"a wall at 15.5 m/s", 15.5f, "Untagged", false, false, 84, true},
        {"too slow to hurt", 13.0f, "Untagged", false, false, 100, false},
        {"a car is not the world", 20.0f, "Vehicle", false, false, 100, false},
        {"invincible: knocked down, unhurt", 20.0f, "Untagged", true, false, 100, true},
        {"its own limbs", 20.0f, "Untagged", false, true, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerWorld w;
        PlayerImpactCheck& check = w.player->gameObject().AddComponent<PlayerImpactCheck>();
        check.player = Ref<PlayerControl>(w.player);
        w.player->Invincibility = c.invincible;
        SceneObject* other = &w.scene.CreateObject("Wall");
        other->SetTag(c.tag);
        // The hips stand in for any limb of the player. The wall is still created but takes no
        // part in this row.
        if (c.ownBody) other = &w.player->hips->gameObject();
        Collision hit;
        hit.gameObject = other;
        hit.relativeVelocity = {0, 0, -c.speed};
        check.BodyImpact(hit);
        EXPECT_EQ(w.player->playerHealth, c.health);
        EXPECT_EQ(w.player->loseControl, c.knockedDown);
    }
}

TEST(PlayerImpactCheck, BloodSplattersAtEachContactOnlyWhenAsked) {
    for (bool splatter : {false, true}) {
        SCOPED_TRACE(splatter);
        PlayerWorld w;
        // An empty builder is enough, since the test only counts objects. Decal and burst share
        // the one template and are told apart by parent and lifetime.
        w.rt.templates().Register("Blood", [](SceneObject&) {});
        PlayerImpactCheck& check = w.player->gameObject().AddComponent<PlayerImpactCheck>();
        check.player = Ref<PlayerControl>(w.player);
        check.BloodSplatter = splatter;
        check.bloodFx = "Blood";
        check.bloodParticle = "Blood";
        SceneObject& wall = w.scene.CreateObject("Wall");
        wall.SetTag(std::string(tags::Untagged));
        Collision hit;
        hit.gameObject = &wall;
        hit.relativeVelocity = {0, 0, -5};
        hit.contacts = {{{0, 1, 1}, {0, 0, -1}}, {{0.2f, 1, 1}, {0, 0, -1}}};
        // Counted after the wall exists, so the differences below hold only what the impact
        // spawned.
        const size_t before = w.scene.objectCount();
        check.BodyImpact(hit);
        EXPECT_EQ(wall.transform().childCount(), splatter ? 2 : 0) << "decals stick to what was hit";
        // Two contacts, each with a decal under the wall and a burst elsewhere in the scene, make
        // four new objects.
        EXPECT_EQ(w.scene.objectCount() - before, splatter ? 4u : 0u);
        EXPECT_EQ(w.player->playerHealth, 100) << "5 m/s bleeds but does not hurt";
        // Long enough for both bursts to expire, which takes the count from four to two.
        w.Seconds(2.5f);
        EXPECT_EQ(w.scene.objectCount() - before, splatter ? 2u : 0u) << "the bursts go, the decals stay";
    }
}

TEST(KillColliders, SwitchesTheHierarchysCollidersButACapsuleMoversStayOn) {
    for (bool enable : {false, true}) {
        SCOPED_TRACE(enable);
        PlayerWorld w;
        SceneObject& prop = w.scene.CreateObject("Prop");
        BoxCollider& box = prop.AddComponent<BoxCollider>();
        SceneObject& walker = prop.AddChild("Walker");
        CharacterMover& mover = walker.AddComponent<CharacterMover>();
        SphereCollider& feet = walker.AddComponent<SphereCollider>();
        SceneObject& part = prop.AddChild("Part");
        SphereCollider& sphere = part.AddComponent<SphereCollider>();
        // Colliders start enabled, so the enabling pass must first switch these two off for a
        // change to show.
        if (enable) box.enabled = sphere.enabled = false;
        KillColliders& kill = prop.AddComponent<KillColliders>();
        // Set before the first frame, because the component reads it at start-up.
        kill.enable = enable;
        w.Frames(1);
        // Box, mover, feet and sphere: the mover counts as a collider, and the two left on are
        // still listed.
        EXPECT_EQ(kill.colliders.size(), 4u);
        EXPECT_EQ(bool(box.enabled), enable);
        EXPECT_EQ(bool(sphere.enabled), enable);
        // The pass with enable false is the telling one here, as neither the mover nor the feet
        // were switched off beforehand.
        EXPECT_TRUE(mover.enabled);
        EXPECT_TRUE(feet.enabled) << "on the capsule mover's object";
    }
}

} // namespace
} // namespace nagar::testing
