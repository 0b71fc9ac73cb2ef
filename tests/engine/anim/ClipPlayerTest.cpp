// Clips on named child paths of plain objects: doors that open once, rides that loop, fades.
#include "engine/anim/ClipPlayer.h"
#include "AnimTestRig.h"
#include "engine/base/Log.h"

#include <gtest/gtest.h>

namespace nagar {
namespace {

// Plays short clips on a small car and door built in code, and checks the pose written to the
// child transforms against values worked out by hand. Clips are built by the two helpers, given to
// the player, started by name, and then advanced by fixed scene steps. At 0.05 s a step, 20 steps
// make one second, so step counts in the tests translate directly into clip time.
constexpr float kFrame = 0.05f;

// The door turns from 0 to 90 degrees of yaw over 1 s, once.
std::shared_ptr<const AnimationClip> DoorClip(const char* name, float from, float to) {
    ClipTable t;
    t.name = name;
    t.bones = {"Door"};
    t.rows = {{0, {{0, from, 0}}}, {1, {{0, to, 0}}}};
    return MakeClip(t);
}

// A car running once round a 4 s loop along a nested path, 8 units per lap.
std::shared_ptr<const AnimationClip> RideClip() {
    auto clip = std::make_shared<AnimationClip>();
    clip->name = "Ride";
    clip->loop = true;
    clip->length = 4;
    // Keys are evenly spaced, 4 units every 2 s, so x at any moment of the lap is twice the lap
    // time.
    clip->curves = {{"plattform/arm1", {}, {{0, {0, 0, 0}}, {2, {4, 0, 0}}, {4, {8, 0, 0}}}}};
    return clip;
}

struct Fixture {
    Runtime runtime;
    Scene& scene = runtime.CreateScene("Fixture");
    SceneObject& car = scene.CreateObject("Car");
    SceneObject& door = car.AddChild("Door");
    ClipPlayer* player = nullptr;
    Fixture() {
        player = &car.AddComponent<ClipPlayer>();
        // Neither clip is set as the default, so nothing moves until a test asks for it.
        player->clips = {DoorClip("Open", 0, 90), DoorClip("Close", 90, 0)};
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) scene.Step(kFrame);
    }
    float doorYaw() const { return door.transform().localEulerAngles().y; }
};

TEST(ClipPlayer, AOnceClipPlaysToItsEndAndKeepsItsLastPose) {
    Fixture f;
    EXPECT_TRUE(f.player->Play("Open"));
    EXPECT_TRUE(f.player->IsPlaying("Open"));
    EXPECT_FALSE(f.player->IsPlaying("Close"));
    f.Steps(10);
    EXPECT_NEAR(f.doorYaw(), 45.0f, 0.1f);
    EXPECT_TRUE(f.player->isPlaying());
    // 22 steps in all, 1.1 s: two steps past the end, so rounding in the summed time cannot decide
    // the result.
    f.Steps(12);
    EXPECT_FALSE(f.player->IsPlaying("Open"));
    EXPECT_FALSE(f.player->isPlaying());
    EXPECT_NEAR(f.doorYaw(), 90.0f, 0.01f);
    f.Steps(5);
    EXPECT_NEAR(f.doorYaw(), 90.0f, 0.01f);
}

TEST(ClipPlayer, ALoopingClipOnANestedPathKeepsPlaying) {
    Fixture f;
    // The names must spell the curve's path exactly, counted from the object that holds the
    // player.
    SceneObject& arm = f.car.AddChild("plattform").AddChild("arm1");
    f.player->AddClip(RideClip());
    f.player->Play("Ride");
    f.Steps(100); // 5 s: a lap and a quarter
    EXPECT_TRUE(f.player->IsPlaying("Ride"));
    EXPECT_NEAR(arm.transform().localPosition().x, 2.0f, 1e-3f);
    // The time is not wrapped: it reads 5 s, while the pose is the one at 1 s into the second lap.
    EXPECT_NEAR(f.player->GetTime("Ride"), 5.0f, 1e-3f);
}

TEST(ClipPlayer, CrossFadeBlendsIntoTheNewClipAndStopsTheOld) {
    Fixture f;
    f.player->Play("Open");
    f.Steps(4); // open at 18
    f.player->CrossFade("Close", 0.5f);
    EXPECT_TRUE(f.player->IsPlaying("Close"));
    f.Steps(5); // half way: Open at 40.5 and Close at 67.5, equal weights
    EXPECT_TRUE(f.player->IsPlaying("Open"));
    EXPECT_NEAR(f.doorYaw(), 54.0f, 0.5f);
    // 11 steps since the fade began, 0.55 s, so the 0.5 s fade is over and the old clip has been
    // dropped.
    f.Steps(6);
    EXPECT_FALSE(f.player->IsPlaying("Open"));
    // Close has now run 21 steps, 1.05 s, and rests on its last key.
    f.Steps(10);
    EXPECT_NEAR(f.doorYaw(), 0.0f, 0.05f);
}

TEST(ClipPlayer, StopLeavesThePoseAndUnknownClipsAreReported) {
    Fixture f;
    f.player->Play("Open");
    f.Steps(4);
    float yaw = f.doorYaw();
    f.player->Stop();
    f.Steps(4);
    EXPECT_FALSE(f.player->isPlaying());
    EXPECT_FLOAT_EQ(f.doorYaw(), yaw);

    // Capturing starts here so that only the failed Play can add a line; the HasClip queries must
    // stay silent.
    LogCapture log;
    EXPECT_FALSE(f.player->Play("Jammed"));
    EXPECT_FALSE(f.player->HasClip("Jammed"));
    EXPECT_TRUE(f.player->HasClip("Close"));
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(ClipPlayer, PlaysItsDefaultClipAtStartAndSamplePosesAtOnce) {
    Runtime runtime;
    Scene& scene = runtime.CreateScene("Fixture");
    SceneObject& car = scene.CreateObject("Car");
    SceneObject& door = car.AddChild("Door");
    auto& player = car.AddComponent<ClipPlayer>();
    // The clips and the default name are set after the component is added but before the first
    // step, which is when the default clip starts.
    player.clips = {DoorClip("Open", 30, 90)};
    player.clip = "Open";
    scene.Step(kFrame);
    EXPECT_TRUE(player.IsPlaying("Open"));

    player.SetTime("Open", 0.5f);
    // Poses the door without a scene step: half way from 30 to 90 is 60. The time stays where
    // SetTime put it.
    player.Sample();
    EXPECT_NEAR(door.transform().localEulerAngles().y, 60.0f, 0.01f);
    EXPECT_NEAR(player.GetTime("Open"), 0.5f, 1e-6f);
}

} // namespace
} // namespace nagar
