// Getting in and out of a car: the player of the player fixture beside a built sedan, with the
// vehicle camera on the camera rig.

#include "../player/PlayerFixture.h"

#include "content/npc/Pedestrian.h"
#include "content/vehicles/Cars.h"
#include "engine/base/Log.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/Joints.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/cameras/BikeCamera.h"
#include "game/npc/KillOnTrigger.h"
#include "game/npc/RiduvoNPC.h"
#include "game/vehicles/CarControl.h"
#include "game/vehicles/GlassGlobal.h"
#include "game/vehicles/RidingCar.h"

#include <cmath>

namespace nagar::testing {
namespace {

struct BoardingWorld : PlayerWorld {
    SceneObject* carRoot = nullptr;
    CarControl* car = nullptr;
    RidingCar* riding = nullptr;
    BikeCamera* bikeCam = nullptr;

    explicit BoardingWorld(float seatDistance = 3.0f) {
        bikeCam = &follow->gameObject().AddComponent<BikeCamera>();
        bikeCam->enabled = false;
        carRoot = &AddCar("Sedan", {20, 0, 0});
        car = carRoot->GetComponent<CarControl>();
        riding = carRoot->GetComponent<RidingCar>();
        Seconds(0.5f);
        PlaceBeside(seatDistance);
    }
    SceneObject& AddCar(const char* name, const Vec3& at) {
        SceneObject& root = scene.CreateObject(name);
        root.transform().SetPosition(at);
        BuildCar(root, *FindCarKind(cartemplates::CarSedan));
        return root;
    }
    // The player steps to `metres` from the seat on the door side and is noticed by the car.
    void PlaceBeside(float metres, RidingCar* which = nullptr) {
        RidingCar* r = which ? which : riding;
        const Vec3 seat = r->sitPos->position();
        Vec3 at = seat + r->transform().right() * metres;
        at.y = 0.05f;
        player->_characterController->enabled = false;
        player->transform().SetPosition(at);
        player->_characterController->enabled = true;
        Frames(2);
    }
    void PressF() {
        script.Press(controls::Enter);
        Frames(1);
    }
    bool Parented() const { return player->transform().IsChildOf(carRoot->transform()); }
    bool LayersIgnored() {
        return scene.Service<PhysicsWorld>().GetIgnoreLayerCollision(layers::Player, layers::Car);
    }
    HingeJoint& door() const { return *riding->doorsHings[0]; }
    RigidBody& carBody() const { return *carRoot->GetComponent<RigidBody>(); }
};

TEST(Boarding, RideCarTakesThePlayerToTheSeatAndHandsOverTheCarAndCamera) {
    BoardingWorld w;
    ASSERT_TRUE(w.riding->playerControl);
    EXPECT_TRUE(w.player->iships);
    w.PressF();
    // Step 0.
    EXPECT_FALSE(w.riding->canIntract);
    EXPECT_TRUE(w.riding->getInPos1);
    EXPECT_FALSE(w.player->controlable);
    EXPECT_FALSE(w.player->_characterController->enabled);
    EXPECT_TRUE(w.LayersIgnored());
    EXPECT_TRUE(w.carBody().isKinematic());
    EXPECT_FALSE(w.door().useLimits);
    EXPECT_TRUE(w.riding->doorAnim);
    EXPECT_FALSE(w.car->controlable);
    // Step 1 at 0.2 s: seated on the car's hierarchy.
    w.Seconds(0.3f);
    EXPECT_TRUE(w.Parented());
    // Step 3 at 1.0 s: climbing in, the door open.
    w.Seconds(0.8f);
    EXPECT_TRUE(w.riding->getsInCar);
    EXPECT_FALSE(w.riding->getInPos1);
    w.Seconds(0.5f);
    EXPECT_LT(DeltaAngle(0.0f, w.door().transform().localEulerAngles().y), -20.0f);
    // Step 7 at 3.4 s and step 8 at 3.5 s.
    w.Seconds(1.9f);
    EXPECT_TRUE(w.riding->ridingCar);
    EXPECT_TRUE(w.riding->canIntract);
    EXPECT_TRUE(w.car->controlable);
    EXPECT_TRUE(w.player->handsOnHandle);
    EXPECT_TRUE(w.player->ridingCar);
    EXPECT_FALSE(w.riding->doorAnim);
    EXPECT_TRUE(w.door().useLimits);
    EXPECT_FALSE(w.carBody().isKinematic());
    EXPECT_TRUE(w.riding->isOncar);
    // The vehicle camera follows the car; the follow camera rests.
    EXPECT_TRUE(w.bikeCam->enabled);
    EXPECT_FALSE(w.follow->enabled);
    EXPECT_EQ(w.bikeCam->bike.Get(), w.riding->camTarget.Get());
    // The grips are the player's again, though the on-foot steps emptied them on the way.
    ASSERT_EQ(w.player->handBikePos.size(), 2u);
    EXPECT_EQ(w.player->handBikePos[0].Get(), w.riding->leftHand.Get());
    EXPECT_EQ(w.player->handBikePos[1].Get(), w.riding->rightHand.Get());
    EXPECT_LT(w.riding->playerDistance, 0.5f);
    // The door shut behind them and latched.
    EXPECT_NEAR(DeltaAngle(0.0f, w.door().transform().localEulerAngles().y), 0.0f, 3.0f);
}

TEST(Boarding, TheButtonAndFAnswerOnlyWithinReach) {
    struct Case {
        float metres;
        bool boards, attached;
    };
    for (const Case& c : {Case{3.9f, true, true}, Case{4.5f, false, true}, Case{5.1f, false, false}}) {
        SCOPED_TRACE(c.metres);
        BoardingWorld w(c.metres);
        // Approach from inside the trigger, so the car noticed the player on the way.
        w.PressF();
        w.Frames(2);
        EXPECT_EQ(w.riding->getInPos1, c.boards);
        EXPECT_EQ(bool(w.riding->playerControl), c.attached);
    }
}

TEST(Boarding, ASecondFDuringASequenceIsIgnored) {
    BoardingWorld w;
    w.PressF();
    w.Seconds(1.5f);
    w.PressF();
    w.Frames(2);
    EXPECT_TRUE(w.riding->getsInCar); // still climbing in, no exit started
    w.Seconds(2.0f);
    EXPECT_TRUE(w.riding->ridingCar);
    w.PressF(); // seated: this one gets out
    w.Seconds(0.6f);
    w.PressF();
    w.Frames(2);
    EXPECT_TRUE(w.riding->getInPos1);
    EXPECT_FALSE(w.riding->getsInCar);
}

TEST(Boarding, GettingOutSlowWalksOutAndFastThrowsOut) {
    struct Case {
        float kmh;
        bool thrown;
    };
    // The parking brake builds from the press, so the speed that counts, a second later, is
    // lower than the speed at the press: 45 km/h is still above 25 then.
    for (const Case& c : {Case{1, false}, Case{5, false}, Case{15, false}, Case{45, true}}) {
        SCOPED_TRACE(c.kmh);
        BoardingWorld w;
        w.PressF();
        w.Seconds(3.6f);
        ASSERT_TRUE(w.riding->ridingCar);
        w.script.Hold(controls::Gas);
        for (int i = 0; i < 600 && w.car->currentSpeed < c.kmh; ++i) w.Frames(1);
        w.script.Release(controls::Gas);
        const bool slowest = w.car->currentSpeed < 2.0f;
        w.PressF();
        EXPECT_FALSE(w.car->controlable);
        EXPECT_FALSE(w.player->ridingCar);
        EXPECT_EQ(w.carBody().isKinematic(), slowest);
        w.Seconds(1.1f);
        EXPECT_EQ(w.player->loseControl, c.thrown);
        w.Seconds(2.0f);
        EXPECT_FALSE(w.Parented());
        EXPECT_FALSE(w.riding->doorAnim);
        EXPECT_FALSE(w.carBody().isKinematic());
        EXPECT_FALSE(w.LayersIgnored());
        EXPECT_TRUE(w.riding->canIntract);
        EXPECT_FALSE(w.bikeCam->enabled);
        EXPECT_TRUE(w.follow->enabled);
        EXPECT_EQ(w.riding->frontGlass->broken(), c.thrown);
        if (!c.thrown) {
            EXPECT_TRUE(w.player->controlable);
            EXPECT_TRUE(w.player->_characterController->enabled);
        } else {
            // The fall has the player: getting out does not hand back a controllable body.
            EXPECT_FALSE(w.riding->getInPos1);
            EXPECT_FALSE(w.riding->ridingCar);
        }
        // The car rolls to a stop on its own: nobody holds the throttle.
        for (size_t i = 2; i < 4; ++i) EXPECT_EQ(w.car->Wheel(i)->motorTorque, 0.0f);
    }
}

TEST(Boarding, OfTwoCarsSideBySideOnlyTheNearerTakesThePlayer) {
    BoardingWorld w(2.0f);
    // The second car parked beside the first, its seat 2.5 m from the player: both notice them.
    SceneObject& other = w.AddCar("Other", w.carRoot->transform().position() + Vec3{4.5f, 0, 0});
    RidingCar* second = other.GetComponent<RidingCar>();
    w.Seconds(0.3f);
    w.PlaceBeside(2.0f);
    ASSERT_TRUE(second->playerControl);
    ASSERT_TRUE(w.riding->playerControl);
    EXPECT_LT(second->playerDistance, 4.0f);
    w.PressF();
    w.Seconds(3.6f);
    EXPECT_TRUE(w.riding->ridingCar);
    EXPECT_FALSE(second->busy());
    // The camera stays with the boarded car, frame after frame.
    for (int i = 0; i < 30; ++i) {
        w.Frames(1);
        ASSERT_TRUE(w.bikeCam->enabled) << i;
        ASSERT_FALSE(w.follow->enabled) << i;
    }
}

TEST(Boarding, TheCitysCarsBoardTheSameWayAndThrowOutWithinReason) {
    PlayerWorld w;
    SceneObject& root = w.scene.CreateObject("CityCar");
    root.transform().SetPosition({20, 0, 0});
    BuildCar(root, *FindCarKind(cartemplates::CarSedan), true);
    RidingCarP* riding = root.GetComponent<RidingCarP>();
    ASSERT_NE(riding, nullptr);
    EXPECT_EQ(root.GetComponent<RidingCar>(), nullptr);
    w.Seconds(0.5f);
    Vec3 at = riding->sitPos->position() + root.transform().right() * 5.5f; // within its 6 m
    at.y = 0.05f;
    w.player->_characterController->enabled = false;
    w.player->transform().SetPosition(at);
    w.player->_characterController->enabled = true;
    w.Frames(2);
    ASSERT_TRUE(riding->playerControl);
    w.script.Press(controls::Enter);
    w.Frames(1);
    EXPECT_TRUE(riding->getInPos1);
    w.Seconds(3.6f);
    ASSERT_TRUE(riding->ridingCar);
    EXPECT_TRUE(riding->_car->enabled);
    EXPECT_TRUE(riding->_car->controlable);
    LogCapture log;
    riding->LoseControl();
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines().front(), "LostControl");
    for (RigidBody* body : w.player->gameObject().GetComponentsInChildren<RigidBody>(true))
        EXPECT_LE(body->velocity().Magnitude(), CarBoarding::kMaxThrowSpeed + 0.01f)
            << body->gameObject().name();
    EXPECT_TRUE(w.player->loseControl);
    EXPECT_FALSE(w.player->transform().IsChildOf(root.transform()));
    // Tagged a vehicle seven seconds after it was made.
    EXPECT_NE(root.tag(), "Vehicle");
    w.Seconds(3.0f);
    EXPECT_EQ(root.tag(), "Vehicle");
}

// The volume at the car's front is live while the player drives. It fells a pedestrian the car
// runs into, before the bumper reaches them; the parked car fells nobody, and the volume never
// fells its own driver.
TEST(Boarding, TheDrivenCarKnocksDownPedestriansItRunsIntoButNotItsDriver) {
    BoardingWorld w;
    LogCapture quiet; // the pedestrians chat in the log
    RegisterPedestrians(w.rt);
    NavMesh& nav = w.scene.Service<NavMesh>();
    nav.AddBox({20, -0.05f, 20}, {8, 0.1f, 60}, Quat::Identity(), true);
    nav.Build();
    ASSERT_TRUE(w.riding->Killtrigger);
    SceneObject& volume = *w.riding->Killtrigger;
    KillOnTrigger* kill = volume.GetComponent<KillOnTrigger>();
    ASSERT_NE(kill, nullptr);
    EXPECT_FALSE(volume.activeSelf()) << "parked";
    const Vec3 forward = w.carRoot->transform().forward();

    // Against the parked car's bumper, inside where the volume would be: left standing.
    auto pedestrian = [&](const Vec3& at) {
        return w.scene.Spawn("Pedestrian", at, Quat::LookRotation(forward * -1.0f))
            ->GetComponent<RiduvoNPC>();
    };
    RiduvoNPC* leaning =
        pedestrian(volume.transform().position() - Vec3{0, volume.transform().position().y, 0});
    ASSERT_NE(leaning, nullptr);
    w.Seconds(1.0f);
    EXPECT_FALSE(leaning->loseControl);
    w.scene.Destroy(leaning->gameObject());

    w.PressF();
    w.Seconds(3.6f);
    ASSERT_TRUE(w.riding->ridingCar);
    EXPECT_TRUE(volume.activeSelf()) << "driving";
    const Vec3 ahead = w.carRoot->transform().position() + forward * 25.0f;
    RiduvoNPC* walker = pedestrian({ahead.x, 0, ahead.z});
    ASSERT_NE(walker, nullptr);
    w.script.Hold(controls::Gas);
    bool felled = false, byTheVolume = false;
    for (int i = 0; i < 400 && !felled; ++i) {
        w.Frames(1);
        felled = walker->loseControl;
        byTheVolume = felled && kill->BodiesInside(walker->gameObject()) > 0;
    }
    w.script.Release(controls::Gas);
    EXPECT_TRUE(felled);
    EXPECT_TRUE(byTheVolume);
    EXPECT_FALSE(w.player->loseControl);
    EXPECT_TRUE(w.riding->ridingCar);

    // Seated, the driver has no body out (the capsule is off, the hips hidden). Thrown out, the
    // volume stays live on the rolling car; over the driver's body it takes them in and leaves them
    // be: it fells pedestrians only.
    w.riding->LoseControl();
    w.Frames(2);
    EXPECT_TRUE(volume.activeSelf());
    volume.transform().SetPosition(w.player->hips->position());
    w.Frames(3);
    EXPECT_GT(kill->BodiesInside(w.player->gameObject()), 0) << "the test wants the driver inside";
    EXPECT_FALSE(kill->player) << "the driver was not felled by the volume";
}

// The hips are the boarding player's own, not another body's of the same name. Seated, the body
// stays drawn while the colliders under its hips are off; they come back on getting out, on a
// throw-out, or when a fall from elsewhere takes the player from the seat; one that was already
// off stays off.
TEST(Boarding, SeatedTheHipsCollidersAreOffUntilThePlayerLeavesTheSeat) {
    enum class End { GetOut, ThrownOut, FallFromElsewhere };
    for (End end : {End::GetOut, End::ThrownOut, End::FallFromElsewhere}) {
        SCOPED_TRACE(int(end));
        BoardingWorld w;
        SceneObject& other = w.scene.CreateObject("Bystander");
        other.AddChild("mixamorig:Hips").AddComponent<SphereCollider>();
        SceneObject& hips = w.player->hips->gameObject();
        Collider* hipsBall = hips.GetComponent<Collider>();
        ASSERT_NE(hipsBall, nullptr);
        BoxCollider& holstered = hips.AddChild("Holster").AddComponent<BoxCollider>();
        holstered.enabled = false;
        w.PlaceBeside(12.0f); // away, and back: noticed afresh with the bystander about
        w.Frames(2);
        ASSERT_FALSE(w.riding->playerControl);
        w.PlaceBeside(3.0f);
        ASSERT_TRUE(w.riding->playerControl);
        EXPECT_EQ(w.riding->Hips.Get(), &hips);

        w.PressF();
        EXPECT_FALSE(hipsBall->enabled);
        EXPECT_TRUE(hips.activeInHierarchy()) << "the body is still drawn";
        w.Seconds(3.6f);
        ASSERT_TRUE(w.riding->ridingCar);
        EXPECT_FALSE(hipsBall->enabled);
        EXPECT_TRUE(w.riding->hipsHidden());
        switch (end) {
        case End::GetOut: w.PressF(); break;
        case End::ThrownOut: w.riding->LoseControl(); break;
        case End::FallFromElsewhere: w.player->loseControl = true; break;
        }
        w.Frames(2);
        EXPECT_TRUE(hipsBall->enabled);
        EXPECT_FALSE(holstered.enabled) << "left as it was";
        EXPECT_FALSE(w.riding->hipsHidden());
    }
}

} // namespace
} // namespace nagar::testing
