// The follow camera on foot and the vehicle camera.
#include "../player/PlayerFixture.h"

#include "engine/ui/Text.h"
#include "game/cameras/BikeCamera.h"
#include "game/cameras/CamPos.h"
#include "game/cameras/FollowPlayerHead.h"

namespace nagar::testing {
namespace {

using FollowCamera = PlayerTest;

// Steps the follow camera and the bike camera through scripted play and checks where they stand,
// where they look, how wide they see and which listener hears. The tests on foot write fields on
// the player or press a button, let frames pass and then read the result, because the camera
// answers over time and not at the call. The bike tests build their own world on the same fixture,
// switch the follow camera off and put the bike camera on the same object, so both groups read the
// camera's place through follow's transform.
TEST_F(FollowCamera, SettlesBehindAndAboveTheCharacterLookingAtTheAimPoint) {
    Seconds(4.0f);
    const Vec3 cam = follow->transform().position();
    const Vec3 body = player->transform().position();
    EXPECT_LT(cam.z, body.z) << "behind (the character faces +Z)";
    EXPECT_GT(cam.y, body.y + 1.0f) << "above";
    EXPECT_LT(Vec3::Distance(cam, follow->camPosition), 0.2f) << "arrived where it aims to be";
    const Vec3 toAim = (player->aimPoint->position() - cam).Normalized();
    EXPECT_GT(Vec3::Dot(follow->transform().forward(), toAim), 0.99f);
    // The tolerance allows 55.5 to 59.5, so a view settled on either target alone, 55 or 60, would
    // fail.
    EXPECT_NEAR(camera->fieldOfView, 57.5f, 2.0f) << "between the scope target (60) and on foot (55)";
}

TEST_F(FollowCamera, AimToggleOnlyWhileInControl) {
    script.Press("E");
    Frames(2);
    EXPECT_TRUE(follow->aiming);
    Seconds(2.0f);
    EXPECT_LT(camera->fieldOfView, 54.0f) << "narrows toward 45 while aiming";
    script.Press("E");
    Frames(2);
    EXPECT_FALSE(follow->aiming);
    // Aiming is off at this point, so a press that was let through would turn it on and fail the
    // last check.
    player->loseControl = true;
    script.Press("E");
    Frames(2);
    EXPECT_FALSE(follow->aiming) << "no aiming while falling";
}

TEST_F(FollowCamera, ScopeNarrowsTheViewAndShowsTheOverlay) {
    SceneObject& scope = scene.CreateObject("Scope");
    follow->SniperAimIMG = Ref<SceneObject>(scope);
    follow->Sniperhai = true;
    script.Press("E");
    Seconds(2.0f);
    EXPECT_TRUE(scope.activeSelf());
    EXPECT_LT(camera->fieldOfView, 35.0f);
    // Aiming is not toggled off here, so the overlay has to follow this flag by itself, within one
    // frame.
    follow->Sniperhai = false;
    Frames(1);
    EXPECT_FALSE(scope.activeSelf());
}

TEST_F(FollowCamera, DeathWidensTheView) {
    player->playerHealth = 0;
    Seconds(4.0f);
    EXPECT_GT(camera->fieldOfView, 64.0f) << "toward 75, still held back by the 60 of the scope blend";
}

TEST_F(FollowCamera, RisesTenUnitsInTwoSecondsThenFollowsAgain) {
    Seconds(2.0f);
    const float start = follow->transform().position().y;
    follow->MoveCameraUpward();
    follow->MoveCameraUpward(); // ignored while rising
    Seconds(1.0f);
    // Ten units in two seconds is five a second, so half the time gives half the height. A second
    // rise stacked on the first would show here as a different height.
    EXPECT_NEAR(follow->transform().position().y - start, 5.0f, 0.3f);
    float highest = 0.0f;
    // The peak is taken frame by frame because following pulls the camera down again as soon as it
    // arrives; one reading after the loop could miss the 10.
    for (int i = 0; i < 66; ++i) {
        Frames(1);
        highest = std::max(highest, follow->transform().position().y - start);
    }
    EXPECT_NEAR(highest, 10.0f, 0.2f); // the frame it arrives, following resumes at once
    EXPECT_FALSE(follow->isCameraMovingUp);
    Seconds(4.0f);
    EXPECT_LT(follow->transform().position().y - start, 1.0f) << "glides back down";
}

TEST_F(FollowCamera, ChasesTheHipsWhenTheCharacterFalls) {
    Seconds(2.0f);
    player->loseControl = true;
    player->transform().SetPosition({0, 0, 30}); // far away: the camera follows
    // Measured before a frame has run, so it holds the full gap that the jump to z = 30 opened.
    const float before = Vec3::Distance(follow->transform().position(), player->hips->position());
    Seconds(1.0f);
    const float after = Vec3::Distance(follow->transform().position(), player->hips->position());
    EXPECT_GT(before, 20.0f);
    EXPECT_LT(after, 12.0f) << "closes in while far";
    Seconds(3.0f);
    EXPECT_GT(Vec3::Distance(follow->transform().position(), player->hips->position()), 3.0f)
        << "holds back once near";
    const Vec3 toHips = (player->hips->position() - follow->transform().position()).Normalized();
    // A dot product of 0.9 allows about 26° off the hips, looser than the 0.99 (about 8°) asked of
    // the settled camera on foot.
    EXPECT_GT(Vec3::Dot(follow->transform().forward(), toHips), 0.9f);
}

// The view button walks through the views on foot and riding; whichever shows, exactly its
// listener hears, and the rig's camera draws only while its view shows.
TEST_F(FollowCamera, TheViewButtonSwitchesViewsAndExactlyOneListenerHears) {
    SceneObject& fps = *player->fpsCamera;
    AudioListener& fpsEar = fps.AddComponent<AudioListener>();
    // Both extra listeners start off, which leaves the rig's as the one that hears before the
    // first press.
    fpsEar.enabled = false;
    fps.AddComponent<FollowPlayerHead>();
    SceneObject& carCam = scene.CreateObject("CarCam");
    SceneObject& inside = carCam.AddChild("Inside");
    inside.AddComponent<Camera>();
    AudioListener& carEar = inside.AddComponent<AudioListener>();
    carEar.enabled = false;
    carCam.SetActive(false);
    player->carCam = Ref<SceneObject>(carCam);
    AudioListener& rigEar = *camera->gameObject().GetComponent<AudioListener>();

    enum class View { Rig, FirstPerson, Car };
    struct Step {
        bool riding, died;
        View shows;
    };
    // The rows are one continuous walk, not separate cases: each press starts from the view the
    // row before left, so their order matters.
    const Step steps[] = {
        {false, false, View::FirstPerson}, {false, false, View::Rig}, {false, false, View::FirstPerson},
        {true, false, View::Car}, // boarding with the head camera on: it goes, the interior shows
        {true, false, View::Rig},          {true, false, View::Car},  {true, false, View::Rig},
        {true, true, View::Rig}, // the dead switch nothing
    };
    // The car's listener sits below CarCam, so an inactive CarCam silences it even while its own
    // switch is on. Both conditions are therefore needed to tell who hears.
    auto hears = [](const AudioListener& l) { return l.enabled && l.gameObject().activeInHierarchy(); };
    int n = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << "press " << ++n);
        player->ridingCar = s.riding;
        player->died = s.died;
        script.Press("V");
        Frames(2);
        EXPECT_EQ(hears(rigEar), s.shows == View::Rig);
        EXPECT_EQ(hears(fpsEar), s.shows == View::FirstPerson);
        EXPECT_EQ(hears(carEar), s.shows == View::Car);
        // Reads the camera's own switch alone, which is expected to stay on in the car view as
        // well as in the rig view.
        EXPECT_EQ(camera->enabled, s.shows != View::FirstPerson);
    }
}

struct BikeCameraWorld : PlayerTest {
    // The members are initialised in this order: the target is made as a child of the vehicle, so
    // the vehicle has to come first.
    SceneObject& vehicle = scene.CreateObject("Car");
    SceneObject& target = vehicle.AddChild("CamTarget");
    BikeCamera* bike = nullptr;
    BikeCameraWorld() {
        // A yaw of 90 turns forward from +Z to +X. Nine units behind x = 10 is then x = 1, with z
        // still 10.
        vehicle.transform().SetPositionAndRotation({10, 0, 10}, Quat::Euler(0, 90, 0));
        target.transform().SetLocalPosition({0, 1, 0});
        target.AddComponent<CamPos>();
        follow->enabled = false; // what boarding does
        bike = &follow->gameObject().AddComponent<BikeCamera>();
        bike->bike = Ref<Transform>(target.transform());
        bike->distance = 9;
        bike->height = 2;
    }
};

TEST_F(BikeCameraWorld, SitsBehindTheVehicleAtItsDistanceAndHeight) {
    Seconds(8.0f); // no input: after 2 s it recentres behind the car (facing +X)
    const Vec3 cam = follow->transform().position();
    EXPECT_NEAR(cam.x, 10.0f - 9.0f, 0.2f);
    EXPECT_NEAR(cam.z, 10.0f, 0.2f);
    EXPECT_NEAR(cam.y, 1.0f + 2.0f * 2.0f, 0.01f) << "height × HeightMulti above the target";
    EXPECT_FALSE(bike->isResetting) << "stops within 1° of behind";
}

TEST_F(BikeCameraWorld, LookInputTurnsItAndTwoSecondsWithoutItSwingsBack) {
    Seconds(8.0f);
    // The turn below is measured from 90°, so the camera must have come to rest behind the vehicle
    // first.
    ASSERT_FALSE(bike->isResetting);
    script.Axis("MouseD", 1.0f);
    Frames(30);
    script.Axis("MouseD", 0.0f);
    Frames(2);
    const float turned = bike->rotationVector.y;
    // The difference is signed, so the turn has to be more than 45° in the positive direction.
    EXPECT_GT(DeltaAngle(90.0f, turned), 45.0f) << "turned by the look input";
    // With the two frames above this stays short of the two seconds after which the camera swings
    // back.
    Seconds(1.5f);
    EXPECT_NEAR(bike->rotationVector.y, turned, 0.5f) << "holds its angle without input";
    Seconds(6.0f);
    EXPECT_NEAR(DeltaAngle(bike->rotationVector.y, 90.0f), 0.0f, 1.0f) << "back behind the vehicle";
}

TEST_F(BikeCameraWorld, PitchNeverGoesBelowMinus25) {
    script.Axis("MouseA", 10.0f);
    Frames(30);
    // Landing on exactly -25 shows that a positive axis value lowers the pitch and that the limit
    // then holds it.
    EXPECT_FLOAT_EQ(bike->targetRotationVector.x, -25.0f);
}

TEST_F(BikeCameraWorld, SettingsLabelsShowOneDecimal) {
    SceneObject& label = scene.CreateObject("Label");
    ui::Text& text = label.AddComponent<ui::Text>();
    bike->rotationSpeedText = Ref<ui::Text>(text);
    bike->ChangeRotationSpeed(2.46f);
    EXPECT_EQ(text.text, "Rotation Speed: 2.5");
    // The rounding belongs to the label; the stored speed keeps the 2.46 it was given.
    EXPECT_FLOAT_EQ(bike->RotationSpeed, 2.46f);
}

} // namespace
} // namespace nagar::testing
