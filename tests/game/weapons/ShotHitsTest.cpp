// Where a shot goes and what it does to what it meets: the spread, the rows in their order,
// each row's target, the sniper's own-body case, the cap on permanent holes and the twitch of
// bodies near a hit.
#include "GunFixture.h"

#include "engine/base/Log.h"
#include "engine/physics/PhysicsWorld.h"

#include <cmath>
#include <numbers>

namespace nagar::testing {
namespace {

// A gun world with a camera of its own at the origin looking down +Z, where targets are put.
struct RangeWorld : GunWorld {
    // Where shots start from. The spread test subtracts its position from a hole's to get the
    // direction a shot took.
    SceneObject* lens = nullptr;

    // The camera is handed to the gun before the pistol is selected, and the events this setup
    // raises are cleared last, so a test counts from an empty list.
    RangeWorld() {
        lens = &scene.CreateObject("GunCamera");
        lens->transform().SetPosition({0, 20, 0});
        gun->SetWeaponCamera(&lens->AddComponent<Camera>());
        gun->SwitchWeapon(PlayerGun::kPistol);
        gun->steadiness = 1e9f; // dead centre, so each shot meets what is put in front
        ClearEvents();
    }

    // A box `distance` ahead of the camera.
    SceneObject& Target(const char* name, const char* tag, float distance, bool body = false) {
        SceneObject& o = scene.CreateObject(name);
        o.SetTag(tag);
        o.transform().SetPosition({0, 20, distance});
        // The box is 0.2 deep and centred on `distance`, so the face the shot meets lies 0.1
        // nearer: a target at 30 is hit at z = 29.9.
        o.AddComponent<BoxCollider>().SetSize({4, 4, 0.2f});
        if (body) {
            RigidBody& b = o.AddComponent<RigidBody>();
            // With gravity off, a speed measured later comes from the shot and not from falling.
            b.SetUseGravity(false);
            b.SetMass(1.0f);
        }
        return o;
    }

    // Events are collected straight after the shot, so Count can be asked as soon as this returns.
    // What a later frame raises needs another CollectEvents.
    void Fire(bool sniper) {
        if (sniper)
            gun->ShootSniper();
        else
            gun->Shoot();
        CollectEvents();
    }
};

// One target and what a single shot at it must produce. The four counts are numbers of spawn
// events by prefab name.
struct RowCase {
    const char* what;
    const char* tag;
    bool body;
    bool sniper;
    int wallImpacts, bloodImpacts, bulletHoles, bloodHoles;
    // Compared just for cases with `body` set, since the speed is read from the RigidBody.
    bool pushed;
};

TEST(ShotHitRowsTest, EachTargetGetsItsRows) {
    const RowCase cases[] = {
        {"plain surface", "Untagged", false, false, 1, 0, 1, 0, false},
        {"fall trigger geometry", "LoseControl", false, false, 1, 0, 1, 0, false},
        {"a loose weapon with a body", "Weapon", true, false, 1, 0, 0, 0, true},
        {"a vehicle body", "Vehicle", true, false, 1, 0, 0, 0, true},
        {"a ragdoll bone", "Ragdoll", true, false, 0, 1, 0, 1, true},
        {"a ragdoll bone, sniper", "Ragdoll", true, true, 0, 1, 0, 1, true},
        {"a pedestrian root with nothing shootable yet", "NPC", false, false, 0, 0, 0, 0, false},
    };
    for (const RowCase& c : cases) {
        // A new world for each case, so holes and events of one target can't count towards the
        // next.
        RangeWorld w;
        SceneObject& target = w.Target("Target", c.tag, 30.0f, c.body);
        w.Frames(1);
        w.ClearEvents();
        w.Fire(c.sniper);
        // One more frame and a second collect take in spawns that come after the call to shoot has
        // returned.
        w.Frames(1);
        w.CollectEvents();
        EXPECT_EQ(w.Count("spawn", "WallImpact"), c.wallImpacts) << c.what;
        EXPECT_EQ(w.Count("spawn", "BloodImpact"), c.bloodImpacts) << c.what;
        EXPECT_EQ(w.Count("spawn", "BulletHole"), c.bulletHoles) << c.what;
        EXPECT_EQ(w.Count("spawn", "BloodHole"), c.bloodHoles) << c.what;
        if (c.body) {
            w.Frames(2);
            const float speed = target.GetComponent<RigidBody>()->velocity().Magnitude();
            // Compares two booleans, so a case that expects no push would fail on a moving body
            // just as a pushed one fails on a still body.
            EXPECT_EQ(speed > 0.5f, c.pushed) << c.what << ": speed " << speed;
        }
        if (c.bloodHoles) {
            SceneObject* hole = w.scene.Find("BloodHole");
            ASSERT_NE(hole, nullptr) << c.what;
            // The blood hole must be a child of the bone it hit, so that it moves along with the
            // ragdoll.
            EXPECT_EQ(hole->transform().parent(), &target.transform()) << c.what;
        }
        if (c.bulletHoles) {
            SceneObject* hole = w.scene.Find("BulletHole");
            ASSERT_NE(hole, nullptr) << c.what;
            EXPECT_NEAR(hole->transform().position().z, 29.9f, 0.01f) << c.what << ": on the near face";
            // The near face looks back at the camera, so its normal is -Z.
            EXPECT_LT(Vec3::Distance(hole->transform().up(), {0, 0, -1}), 1e-3f)
                << c.what << ": up along the normal";
            // 1.1 seconds is just past the one-second life, and the impact effect has to be gone
            // by then as well.
            w.Seconds(1.1f);
            EXPECT_EQ(w.scene.Find("BulletHole"), nullptr) << c.what << ": a surface hole lasts a second";
            EXPECT_EQ(w.scene.Find("WallImpact"), nullptr) << c.what;
        }
    }
}

// The same scene is shot with both weapons. The sniper logs the message and spawns no blood, while
// the pistol treats the bone like any other ragdoll and spawns one blood impact.
TEST(ShotHitRowsTest, TheSniperEndsAShotThatMeetsThePlayersOwnBody) {
    for (bool sniper : {false, true}) {
        LogCapture log;
        RangeWorld w;
        SceneObject& me = w.Target("Me", "Ragdoll", 10.0f, true);
        SceneObject& root = w.scene.CreateObject("SomePlayer");
        root.SetTag("Player");
        // The bone keeps its own Ragdoll tag and just its parent is tagged Player, so the sniper
        // case has to look up the hierarchy to recognise the body.
        me.transform().SetParent(&root.transform());
        w.Frames(1);
        w.ClearEvents();
        w.Fire(sniper);
        EXPECT_EQ(log.Contains("Player Shot Himself"), sniper);
        EXPECT_EQ(w.Count("spawn", "BloodImpact"), sniper ? 0 : 1) << sniper;
    }
}

TEST(ShotHitRowsTest, RowsRunInStepOrderAndARowCanEndTheShot) {
    RangeWorld w;
    w.Target("Wall", "Untagged", 30.0f);
    w.Frames(1);
    std::vector<std::string> seen;
    // Added before the row with step 1 on purpose: the expected order "1", "7 Wall" then proves
    // that the step decides and not the order of adding. The wall's impact row lies after step 7,
    // so ending here suppresses it.
    w.gun->hitRows().Add({7, "stops here", [&](PlayerGun&, const ShotHit& hit) {
                              seen.push_back("7 " + hit.object.name());
                              return RowEnd::EndShot;
                          }});
    w.gun->hitRows().Add({1, "first", [&](PlayerGun&, const ShotHit&) {
                              seen.push_back("1");
                              return RowEnd::Next;
                          }});
    w.ClearEvents();
    w.Fire(false);
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "7 Wall"}));
    EXPECT_EQ(w.Count("spawn", "WallImpact"), 0) << "rows after an ended shot never run";

    std::vector<float> steps;
    // Checks the stored list too, with the built-in rows and the two added ones together. Equal
    // steps would still pass as sorted.
    for (const ShotHitRow& r : w.gun->hitRows().rows()) steps.push_back(r.step);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
}

// One shot covers both rules. The near box is on the player's layer and must be passed through,
// and the box behind it has its face at 500.9, which must be out of range. If either were hit, an
// impact would be spawned.
TEST(ShotHitRowsTest, NothingHappensBeyondTheRangeOrOnThePlayersLayer) {
    RangeWorld w;
    w.Target("Far", "Untagged", 501.0f);
    SceneObject& mine = w.Target("Mine", "Untagged", 5.0f);
    mine.SetLayer(layers::Player);
    w.Frames(1);
    w.ClearEvents();
    w.Fire(false);
    EXPECT_EQ(w.Count("spawn", "WallImpact"), 0);
    EXPECT_EQ(w.Count("spawn", "BulletHole"), 0);
}

TEST(ShotHitRowsTest, SpreadIsDeadCentreOrOneFixedAngleOff) {
    RangeWorld w;
    w.gun->steadiness = 120.0f;
    SceneObject& wall = w.Target("Wall", "Untagged", 100.0f);
    // Wide enough for a shot that is off centre: at 100 units an angle of atan(1/120) lands about
    // 0.83 from the middle, far inside the 25 units to the edge.
    wall.GetComponent<BoxCollider>()->SetSize({50, 50, 0.2f});
    w.Frames(1);
    // The one permitted deviation, in degrees: atan(1/120) is about 0.477.
    const float off = std::atan(1.0f / 120.0f) * 180.0f / std::numbers::pi_v<float>;
    int centre = 0, aside = 0;
    for (int i = 0; i < 200; ++i) {
        w.Fire(false);
        ASSERT_FALSE(wall.transform().children().empty());
        // The newest hole is the last child of the wall, so its direction from the camera is the
        // path of the shot just fired.
        const Vec3 d = wall.transform().children().back()->position() - w.lens->transform().position();
        const float angle = Vec3::Angle(d, {0, 0, 1});
        if (angle < 0.01f)
            ++centre;
        else if (std::abs(angle - off) < 0.01f)
            ++aside;
        else
            ADD_FAILURE() << "a shot " << angle << " degrees off";
    }
    // Of 200 shots, more than 10 must fall on each side. The bound is loose because the split is
    // random, yet it fails if one of the two outcomes stops occurring.
    EXPECT_GT(centre, 10);
    EXPECT_GT(aside, 10);
}

TEST(ShotHitRowsTest, PermanentHolesAreCappedAndTheOldestGoesFirst) {
    RangeWorld w;
    SceneObject& bone = w.Target("Bone", "Ragdoll", 30.0f);
    w.Frames(1);
    const size_t cap = PermanentHoles::kMaxPerScene;
    // Fills the store exactly to its limit, so the next shot is the first that has to push a hole
    // out.
    for (size_t i = 0; i < cap; ++i) w.Fire(false);
    Transform* first = bone.transform().GetChild(0);
    ASSERT_NE(first, nullptr);
    // A Ref can still be asked after its object is destroyed, when it tests false. The plain
    // pointer could not be used for that.
    Ref<SceneObject> oldest(first->gameObject());
    w.Fire(false);
    w.Frames(1);
    EXPECT_EQ(w.scene.Service<PermanentHoles>().count(), cap);
    EXPECT_FALSE(oldest) << "the oldest hole made room";
    // The service's count and the bone's children must agree, so dropping a hole from the record
    // also has to remove its object from the scene.
    EXPECT_EQ(bone.transform().children().size(), cap);
}

TEST(ShotHitRowsTest, BulletForceTwitchesBodiesNearTheLastHit) {
    RangeWorld w;
    // Light, weightless balls at the same height as the hit, so a push shows up as speed along X
    // alone.
    auto ball = [&](const char* name, float x) -> RigidBody& {
        SceneObject& o = w.scene.CreateObject(name);
        o.transform().SetPosition({x, 50, 0});
        o.AddComponent<SphereCollider>().SetRadius(0.2f);
        RigidBody& b = o.AddComponent<RigidBody>();
        b.SetUseGravity(false);
        b.SetMass(0.1f);
        return b;
    };
    SceneObject& hit = w.scene.CreateObject("Hit");
    hit.transform().SetPosition({0, 50, 0});
    RigidBody& near = ball("Near", 2.0f);
    RigidBody& far = ball("Far", 20.0f);
    w.Frames(1);
    w.gun->lastHit = Ref<Transform>(hit.transform());
    w.gun->StartSequence("BulletForce", w.gun->BulletForce());
    w.Frames(3);
    EXPECT_GT(near.velocity().x, 0.0f) << "pushed away from the hit";
    // Exactly zero, so 20 units away is outside the reach of the push and not merely weakly
    // affected.
    EXPECT_FLOAT_EQ(far.velocity().Magnitude(), 0.0f);

    // The hit body may be gone before the push.
    w.gun->StartSequence("BulletForce", w.gun->BulletForce());
    // Destroyed after the sequence has started. The sequence must neither stop early nor hang: it
    // is still running three frames later and has ended 0.3 seconds after that.
    w.scene.Destroy(hit);
    w.Frames(3);
    EXPECT_TRUE(w.gun->IsSequenceRunning("BulletForce"));
    w.Seconds(0.3f);
    EXPECT_FALSE(w.gun->IsSequenceRunning("BulletForce"));
}

} // namespace
} // namespace nagar::testing
