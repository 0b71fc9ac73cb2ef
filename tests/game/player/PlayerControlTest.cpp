// The player on foot: input, movement, jumps, runs, falls, the HUD hold and the health rules.
#include "PlayerFixture.h"

#include "engine/base/Log.h"

#include <cmath>
#include <functional>

namespace nagar::testing {
namespace {

using PlayerOnFoot = PlayerTest;

TEST_F(PlayerOnFoot, StandsOnTheGroundAndWalksWhereItFaces) {
    EXPECT_TRUE(player->_characterController->isGrounded());
    EXPECT_FALSE(player->loseControl);
    // The fixture hangs the hips 1.0 above the root and the root stands at ground level, so a
    // standing player probes about 1.0; the 0.05 leaves room for how the capsule settles.
    EXPECT_NEAR(player->currentHeight, 1.0f, 0.05f) << "the probe measures hips to ground";
    script.Axis("Vertical", 1.0f);
    Seconds(2.0f);
    const Vec3 p = player->transform().position();
    // The distance bound is loose because the stick eases in first. At 0.04 a frame it needs 25
    // frames, about 0.4 s of these two seconds, to reach full forward.
    EXPECT_GT(p.z, 3.0f) << "walked forward";
    EXPECT_NEAR(p.x, 0.0f, 0.05f);
    EXPECT_NEAR(player->inputY, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(player->playerSpeed, PlayerControl::kWalkSpeed);
    EXPECT_NEAR(player->_characterController->velocity().z, PlayerControl::kWalkSpeed, 0.1f);
    EXPECT_FLOAT_EQ(player->_animator->GetFloat("moveY"), 1.0f);
}

TEST_F(PlayerOnFoot, StickInputEasesByAFixedStepPerFrame) {
    script.Axis("Horizontal", 1.0f);
    Frames(10);
    EXPECT_NEAR(player->inputX, 0.4f, 1e-4f);
    // Ten frames at 0.04 gave 0.4; twenty more would add 0.8 and reach 1.2, so an exact 1.0 here
    // shows that the ease stops at the stick's own value.
    Frames(20);
    EXPECT_FLOAT_EQ(player->inputX, 1.0f);
}

// Vertical speed just after the frame in which the jump was asked for.
struct JumpCase {
    const char* what;
    float stick;          // forward stick held beforehand
    bool jumpButton;      // press "Jump"
    float secondTapAfter; // < 0: no double tap of run
    bool jumps;
};

// Each row differs in how the jump is asked for, and the vertical speed decides whether it was
// granted. The button needs the stick clearly forward, while the double tap of run works with the
// stick centred.
TEST(PlayerJumps, JumpRules) {
    const JumpCase cases[] = {
        {"jump button with the stick forward", 1.0f, true, -1, true},
        {"jump button with the stick barely forward", 0.1f, true, -1, false},
        {"double tap of run within 0.3 s, stick centred", 0.0f, false, 0.25f, true},
        {"two taps of run 0.35 s apart", 0.0f, false, 0.35f, false},
    };
    for (const JumpCase& c : cases) {
        // The world is built inside the loop so that a tap, an eased stick or a jump from one row
        // cannot count towards the next.
        PlayerWorld w; // a fresh player on the ground
        auto& script = w.script;
        auto* player = w.player;
        auto Frames = [&w](int n) { w.Frames(n); };
        auto Seconds = [&w](float s) { w.Seconds(s); };
        script.Axis("Vertical", c.stick);
        // Half a second is 30 frames, enough for the eased stick to arrive at the row's value
        // before the jump is asked for. Pressed at once, the button would meet a stick still near
        // zero.
        Seconds(0.5f);
        bool jumped = false;
        if (c.jumpButton) script.Press("Jump");
        if (c.secondTapAfter >= 0) {
            script.Press("LeftShift");
            // At 60 fps the gaps come to 15 and 21 frames, one on each side of the 18 frames that
            // make up 0.3 s.
            Seconds(c.secondTapAfter);
            script.Press("LeftShift");
        }
        for (int i = 0; i < 3; ++i) {
            Frames(1);
            // The result is latched over three frames, so the jump may start in whichever of them
            // handles the press, and a lower speed in a later frame does not erase it.
            jumped = jumped || player->moveDiraction.y > 4.0f;
        }
        EXPECT_EQ(jumped, c.jumps) << c.what;
        if (c.jumps) {
            // About 0.25 s after the press the player should still be in the air, and the
            // fixture's "Jump" state, 0.8 s long, should still be playing.
            Seconds(0.2f);
            EXPECT_TRUE(player->isJumping) << c.what;
            EXPECT_TRUE(player->_animator->IsInState(PlayerControl::kJumpLayer, "Jump")) << c.what;
        }
    }
}

TEST_F(PlayerOnFoot, RunningNeedsTheButtonAndStopsWhenAiming) {
    script.Axis("Vertical", 1.0f);
    script.Hold("LeftShift");
    Seconds(1.0f);
    EXPECT_TRUE(player->isRunning);
    EXPECT_FLOAT_EQ(player->playerSpeed, PlayerControl::kRunSpeed);
    EXPECT_GT(player->runWeight, 0.9f);
    // Stick and run button both stay held, so aiming alone must end the run, and within one frame.
    follow->aiming = true;
    Frames(1);
    EXPECT_FALSE(player->isRunning);
    // Aiming ends and the button is released before the next frame, so the run has no frame in
    // which it could resume. The stick is still forward, which is why the speed returns to walking
    // pace.
    follow->aiming = false;
    script.Release("LeftShift");
    Seconds(1.0f);
    EXPECT_FALSE(player->isRunning);
    EXPECT_FLOAT_EQ(player->playerSpeed, PlayerControl::kWalkSpeed);
}

TEST_F(PlayerOnFoot, LookPitchIsClampedAndDrivesTheAimPoint) {
    script.Axis("Mouse Y", 10.0f);
    // The pitch has to reach its limit of 45 within these 30 frames; the exact comparisons below
    // hold only at that limit, where the aim point's height is 45 / 20 = 2.25.
    Seconds(0.5f);
    EXPECT_FLOAT_EQ(player->slideY, 45.0f);
    EXPECT_FLOAT_EQ(player->_animator->GetFloat("AimAngle"), -30.0f);
    EXPECT_FLOAT_EQ(player->aimPoint->localPosition().y, 45.0f / 20.0f);
    script.Axis("Mouse Y", 0.0f);
    script.Axis("Mouse X", 2.0f); // one degree a frame
    // Ninety frames at one degree each ask for about 90° of yaw, well past the 60 checked below,
    // and leave the body's lag time to become steady.
    Seconds(1.5f);
    // Easing by 7 × dt trails a 60 °/s turn by about 8.5°.
    EXPECT_NEAR(DeltaAngle(player->transform().eulerAngles().y, player->slideX), 0.0f, 10.0f)
        << "the body turns after the wanted yaw";
    EXPECT_GT(player->slideX, 60.0f);
}

TEST_F(PlayerOnFoot, ALongHoldOfTheViewButtonTogglesTheHudOnce) {
    script.Hold("V");
    // 1.4 s and then 1.6 s of holding lie on either side of the 1.5 s threshold.
    Seconds(1.4f);
    EXPECT_TRUE(hud->activeSelf());
    Seconds(0.2f);
    EXPECT_FALSE(hud->activeSelf()) << "hidden at 1.5 s";
    // The hold now totals 3.6 s. A timer that started over after the first toggle would fire again
    // at 3.0 s and show the HUD, so this wait is long enough to catch it.
    Seconds(2.0f);
    EXPECT_FALSE(hud->activeSelf()) << "one hold toggles once";
    EXPECT_TRUE(player->fpsCamera->activeSelf()) << "the press itself toggled the first-person view";
    script.Release("V");
    Frames(2);
    EXPECT_FLOAT_EQ(player->camTimer, 0.0f);
    // A short press after a full release switches the first-person view back off, which shows that
    // each new press toggles it, however the previous one ended.
    script.Press("V");
    Frames(2);
    EXPECT_FALSE(player->fpsCamera->activeSelf());
}

TEST_F(PlayerOnFoot, HealthIsKeptInRangeAndZeroKills) {
    // Health is written straight into the field, as other code might do, and the player's own
    // update must pull it back: 150 to 100, and later -20 to 0.
    player->playerHealth = 150;
    Frames(1);
    EXPECT_EQ(player->playerHealth, 100);
    player->playerHealth = -20;
    Frames(1);
    EXPECT_EQ(player->playerHealth, 0);
    EXPECT_TRUE(player->died);
    EXPECT_TRUE(player->loseControl);
    // Dying goes through the same loss of control as a fall, so controlable drops 0.1 s later and
    // not in the frame of death; 12 frames cover that delay.
    Seconds(0.2f);
    EXPECT_FALSE(player->controlable);
}

TEST_F(PlayerOnFoot, SeatingWhileStillControllableIsUndone) {
    player->handsOnHandle = true; // a vehicle that forgot to take control first
    Frames(1);
    EXPECT_FALSE(player->handsOnHandle);
    // With control taken first the same flag survives. Seating code must therefore clear
    // controlable before it sets handsOnHandle, or the next frame undoes the seating.
    player->controlable = false;
    player->handsOnHandle = true;
    Seconds(0.5f);
    EXPECT_TRUE(player->handsOnHandle);
    EXPECT_GT(player->handIKwightL, 0.0f);
    // Index 1 is the "Run" button because the fixture fills butts in the order jump, run.
    EXPECT_FALSE(player->butts[1]->activeSelf()) << "the run button hides while riding";
}

struct DropCase {
    float hipsHeight; // above the ground
    bool falls;
};

TEST(PlayerFalls, ADropOfMoreThanFiveUnitsUnderTheHipsIsAFall) {
    // The two heights straddle the limit of 5 by half a unit each. The root is placed 1 lower than
    // the hips, at 3.5 and 4.5, and a single frame is enough for the probe to decide.
    for (DropCase c : {DropCase{4.5f, false}, DropCase{5.5f, true}}) {
        PlayerWorld w;
        auto* player = w.player;
        auto Frames = [&w](int n) { w.Frames(n); };
        player->transform().SetPosition({0, c.hipsHeight - 1.0f, 0}); // hips sit 1 above the root
        Frames(1);
        EXPECT_EQ(player->loseControl, c.falls) << "hips " << c.hipsHeight;
    }
}

TEST_F(PlayerOnFoot, NoGroundBelowIsAFall) {
    player->transform().SetPosition({1000, 0, 1000}); // off the edge of the world
    Frames(1);
    EXPECT_TRUE(player->loseControl);
    // With nothing under the hips the height reads as the standing 1.0 and not as some huge
    // distance, so currentHeight alone cannot tell this fall from standing.
    EXPECT_FLOAT_EQ(player->currentHeight, 1.0f);
}

TEST_F(PlayerOnFoot, AFallTakesControlOnceAndGettingUpGivesItBack) {
    LogCapture logs;
    script.Axis("Vertical", 1.0f);
    Seconds(1.0f);
    // The flag is both the request and the state: setting it starts the fall on the next frame,
    // and it stays set until the player is up again.
    player->loseControl = true;
    Frames(1);
    EXPECT_TRUE(logs.Contains("LostControl"));
    EXPECT_FALSE(player->_characterController->enabled);
    EXPECT_FLOAT_EQ(player->currentSpeed, 0.0f);
    Seconds(0.15f);
    EXPECT_FALSE(player->controlable) << "0.1 s after the fall";
    player->loseControl = true; // asked again while down: no second fall
    Frames(1);
    // The count compares whole log lines, so a second fall would show as a second "LostControl"
    // line.
    EXPECT_EQ(std::count(logs.Lines().begin(), logs.Lines().end(), "LostControl"), 1);
    // The longest wait is 2 + 4 = 6 s; the rest of the 7.5 s is there for the hips to come to rest
    // first.
    Seconds(7.5f); // 1..2 s at rest, 4 s getting up, then control
    EXPECT_TRUE(player->controlable);
    EXPECT_FALSE(player->loseControl);
    EXPECT_TRUE(player->_characterController->enabled);
}

TEST_F(PlayerOnFoot, FootstepsFollowTheGroundSpeed) {
    SceneObject& steps = player->gameObject().AddChild("Footsteps");
    AudioSource& source = steps.AddComponent<AudioSource>();
    // The fixture leaves footStep unset, so the source and a clip are wired here. The clip is
    // silent because the test looks at the source's state and pitch, not at its sound.
    player->footStep = Ref<AudioSource>(source);
    player->clips = {AudioClip::Synthesize("step", 0.5f, 22050, [](double) { return 0.0f; })};
    Seconds(0.5f);
    EXPECT_FALSE(source.isPlaying()) << "paused while standing";
    script.Axis("Vertical", 1.0f);
    Seconds(1.0f);
    EXPECT_TRUE(source.isPlaying());
    EXPECT_NEAR(source.pitch, 1.0f, 0.05f) << "a walk plays at its own pace";
}

} // namespace
} // namespace nagar::testing

namespace nagar::testing {
namespace {

TEST_F(PlayerOnFoot, OnlyTouchesOnTheRightHalfTurnTheView) {
    // With a width of 1280 the halves meet at x = 640: the first drag runs from 200 to 300, the
    // second from 900 to 1000.
    input.SetScreenSize({1280, 720});
    // A drag on the left half (the joystick's side).
    script.TouchAt(1, {200, 300}, TouchPhase::Began);
    Frames(1);
    for (int i = 0; i < 10; ++i) {
        script.TouchAt(1, {200.0f + 10.0f * float(i + 1), 300.0f + 10.0f * float(i + 1)}, TouchPhase::Moved);
        Frames(1);
    }
    script.TouchAt(1, {300, 400}, TouchPhase::Ended);
    Frames(1);
    EXPECT_FLOAT_EQ(player->slideY, 0.0f);
    // The same drag on the right half.
    script.TouchAt(2, {900, 300}, TouchPhase::Began);
    Frames(1);
    for (int i = 0; i < 10; ++i) {
        script.TouchAt(2, {900.0f + 10.0f * float(i + 1), 300.0f + 10.0f * float(i + 1)}, TouchPhase::Moved);
        Frames(1);
    }
    // The drag climbs 10 a frame for ten frames, 100 in all. Half of that is 50, which the clamp
    // cuts to 45; the tolerance lets 45 through but would reject a drag that turned the view by
    // less than 40.
    EXPECT_NEAR(player->slideY, 50.0f, 10.0f) << "half the vertical drag, before the 45 clamp"; // clamped
    EXPECT_LE(player->slideY, 45.0f);
}

struct HugeLookCase {
    const char* name;
    // The frame index lets a touch begin on frame 0 and move on the later ones; the other rows
    // ignore it.
    std::function<void(PlayerWorld&, int frame)> feed; // once a frame for ten frames
};

TEST(PlayerLook, AnAbsurdOrBrokenLookInputLeavesTheAnglesNumbersAndThePlayerTurnsAfterwards) {
    const HugeLookCase cases[] = {
        {"a script's huge held mouse step", [](PlayerWorld& w, int) { w.script.Axis("Mouse X", 3e38f); }},
        {"one that is not a number", [](PlayerWorld& w, int) { w.script.Axis("Mouse X", NAN); }},
        {"a huge mouse motion",
         [](PlayerWorld& w, int) {
             w.input.OnMouseMotion({10, 10}, {3e38f, -3e38f});
         }},
        {"an infinite mouse motion",
         [](PlayerWorld& w, int) {
             w.input.OnMouseMotion({10, 10}, {INFINITY, 0});
         }},
        {"a touch flung across the universe",
         [](PlayerWorld& w, int frame) {
             // Each position fits in a float, whose largest value is about 3.4e38, but the step
             // from one side to the other is 6e38 and overflows to infinity. The sides alternate
             // so that the difference itself goes bad.
             const float side = frame % 2 ? 3e38f : -3e38f;
             if (frame == 0)
                 w.script.TouchAt(7, {1000, 300}, TouchPhase::Began);
             else
                 w.script.TouchAt(7, {side, -side}, TouchPhase::Moved);
         }},
    };
    for (const HugeLookCase& c : cases) {
        PlayerWorld w;
        w.input.SetScreenSize({1280, 720});
        for (int i = 0; i < 10; ++i) {
            c.feed(w, i);
            w.Frames(1);
            // Checked after each frame, since a bad angle could otherwise be clamped or replaced
            // before the end and go unnoticed.
            ASSERT_TRUE(std::isfinite(w.player->slideX)) << c.name << ", frame " << i;
            ASSERT_TRUE(std::isfinite(w.player->slideY)) << c.name << ", frame " << i;
            ASSERT_TRUE(w.player->transform().rotation().IsFinite()) << c.name;
        }
        EXPECT_LE(std::fabs(w.player->slideY), 45.0f) << c.name;
        w.script.Axis("Mouse X", 0.0f);
        // The neutral input goes to all rows, including those that never touched the screen, and
        // two frames let it take effect before the yaw is noted.
        w.script.TouchAt(7, {1000, 300}, TouchPhase::Ended);
        w.Frames(2);
        const float before = w.player->slideX;
        w.script.Axis("Mouse X", 2.0f); // one degree a frame
        w.Frames(30);
        // Thirty frames at one degree must add 30. A yaw that was finite but enormous would fail
        // here, because adding 1 to a float of that size changes nothing.
        EXPECT_NEAR(w.player->slideX - before, 30.0f, 1e-2f) << c.name << ": turns again";
        w.Seconds(1.0f);
        EXPECT_NEAR(DeltaAngle(w.player->transform().eulerAngles().y, w.player->slideX), 0.0f, 10.0f)
            << c.name << ": the body follows";
    }
}

struct RateCase {
    float fps;
};

// The stick's ease and the running turn are tuned per frame at 60 fps; other rates must give the
// same motion over the same time.
TEST(PlayerFrameRate, TheStickEaseAndTheRunningTurnTakeTheSameTimeAtAnyFrameRate) {
    // Times that are whole frames at every rate tested.
    auto run = [](float fps, float& inputAfterAThird, float& turnedAfterASecond) {
        PlayerWorld w;
        const float dt = 1.0f / fps;
        // The product is rounded, not cut off: a third of a second at 24 fps is 8 frames, and a
        // result a hair under 8 must not become 7.
        auto seconds = [&](float s) { w.Frames(int(std::lround(s * fps)), dt); };
        w.script.Axis("Vertical", 1.0f);
        // A third of a second is 20 frames at 60 fps, so the stick stands at 0.8. It is read
        // before it reaches 1, where every rate would agree whatever its step.
        seconds(1.0f / 3.0f);
        inputAfterAThird = w.player->inputY;
        w.script.Hold("LeftShift");
        // The run gets half a second to build up before the yaw is noted, so the measured second
        // covers steering at a run and not the change from walking.
        seconds(0.5f);
        const float start = w.player->slideX;
        w.script.Axis("Horizontal", 1.0f);
        seconds(1.0f);
        turnedAfterASecond = w.player->slideX - start;
    };
    float input60 = 0, turn60 = 0;
    run(60, input60, turn60);
    EXPECT_NEAR(input60, 0.8f, 1e-4f) << "0.04 a frame at 60 fps";
    // This also keeps the comparison below meaningful: its tolerance is 3% of the turn, which
    // would shrink to nothing if the player did not turn at 60 fps.
    EXPECT_GT(turn60, 100.0f) << "runs steer fast";
    for (RateCase c : {RateCase{24}, RateCase{30}, RateCase{144}, RateCase{240}}) {
        float in = 0, turn = 0;
        run(c.fps, in, turn);
        EXPECT_NEAR(in, input60, 0.01f) << c.fps << " fps";
        EXPECT_NEAR(turn, turn60, 0.03f * turn60) << c.fps << " fps";
    }
}

} // namespace
} // namespace nagar::testing
