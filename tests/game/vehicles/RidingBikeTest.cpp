// Getting on and off a motorbike: the player of the player fixture beside a built street bike,
// with the vehicle camera on the camera rig and a helmet template.

#include "../player/PlayerFixture.h"

#include "content/vehicles/Bikes.h"
#include "content/vehicles/Cars.h"
#include "engine/base/Log.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Template.h"
#include "game/cameras/BikeCamera.h"
#include "game/vehicles/BikeControl.h"
#include "game/vehicles/RidingBike.h"
#include "game/vehicles/RidingCar.h"

#include <cmath>

namespace nagar::testing {
namespace {

// The constructor registers the template under this name and gives the same name to the player's
// `helmetMesh`. If the two differ, the helmet the ride asks for is not the one `helmetsMade`
// counts.
constexpr const char* kTestHelmet = "TestHelmet";

// The player, the street bike and the vehicle camera in one scene. When the constructor returns,
// the bike has settled and the player stands beside it, so a test can start with `PressF()` or
// `Mount()`. Members are public because tests set state such as `ridingWeight` or `loseControl`
// directly to reach a case quickly.
struct BikeRideWorld : PlayerWorld {
    SceneObject* bikeRoot = nullptr;
    BikeControl* bike = nullptr;
    RidingBike* riding = nullptr;
    BikeCamera* bikeCam = nullptr;
    Transform* head = nullptr;
    Transform* hand = nullptr;
    int helmetsMade = 0;

    // `lying`: the bike has fallen on its side before the player comes.
    explicit BikeRideWorld(bool lying = false, float metres = 1.2f) {
        // The builder captures `this` and runs whenever a helmet is made, so the world must stay
        // at one address while its runtime lives. The tests declare it as a local and never move
        // it.
        rt.templates().Register(kTestHelmet, [this](SceneObject& root) {
            ++helmetsMade;
            root.AddChild("Shell");
        });
        // Two separate anchors under the player let a test tell the stages of the helmet apart by
        // its parent: first the hand, then the head.
        head = &player->gameObject().AddChild("HelmetPos").transform();
        head->SetLocalPosition({0, 1.75f, 0});
        hand = &player->gameObject().AddChild("HelmetHandPos").transform();
        hand->SetLocalPosition({0.3f, 1.0f, 0.2f});
        player->helmetPos = Ref<Transform>(*head);
        player->helmetHandPos = Ref<Transform>(*hand);
        player->helmetMesh = kTestHelmet;
        bikeCam = &follow->gameObject().AddComponent<BikeCamera>();
        // Off at the start, so a test that later finds it enabled knows the ride switched it on.
        bikeCam->enabled = false;
        SceneObject& entering = scene.CreateObject("EnteringVehicle");
        entering.AddChild("BikeButton");
        entering.AddChild("CarButton");
        // A lying bike is made on its side; crashed, nothing rights it.
        bikeRoot = &AddBike("Bike", {20, lying ? 0.45f : 0.0f, 0},
                            lying ? Quat::AngleAxis(80.0f, Vec3::Forward()) : Quat::Identity());
        bike = bikeRoot->GetComponent<BikeControl>();
        riding = bikeRoot->GetComponent<RidingBike>();
        if (lying) {
            // Set before the first frame runs, since an upright-keeping step could otherwise act
            // on the bike. The wait is 1.5 s instead of 0.5 s because the bike starts 0.45 m up
            // and has to drop and come to rest on its side.
            bike->loseControl = true;
            Seconds(1.5f);
        } else {
            Seconds(0.5f);
        }
        PlaceBeside(metres);
    }
    // The pose is set before `BuildBike`, so the body and its parts are built where they will
    // stand rather than moved there afterwards.
    SceneObject& AddBike(const char* name, const Vec3& at, const Quat& rotation = Quat::Identity()) {
        SceneObject& root = scene.CreateObject(name);
        root.transform().SetPositionAndRotation(at, rotation);
        BuildBike(root, *FindBikeKind(biketemplates::BikeStreet));
        return root;
    }
    // The player steps to `metres` on the bike's left, facing it, and is noticed.
    void PlaceBeside(float metres, RidingBike* which = nullptr) {
        RidingBike* r = which ? which : riding;
        Vec3 left = r->transform().right() * -1.0f;
        left.y = 0;
        // For a bike rolled 80 degrees, `right` keeps a horizontal part of about cos 80 = 0.17,
        // which is enough to normalize. Beyond roughly 84 degrees it drops under 0.1 and its
        // direction means little, so world -X is used, which is the left of a bike facing +Z.
        left = left.Magnitude() > 0.1f ? left.Normalized() : Vec3{-1, 0, 0};
        Vec3 at = r->transform().position() + left * metres;
        // Just above the flat ground, whatever the height of the bike's own origin, which differs
        // between a standing and a lying bike.
        at.y = 0.05f;
        Teleport(at, Quat::LookRotation(left * -1.0f));
        Frames(2);
    }
    // The controller is off while the transform is written and is switched on afterwards whatever
    // its state was before. `slideX` gets the yaw of the new facing in degrees, so the player's
    // stored heading and the transform agree.
    void Teleport(const Vec3& at, const Quat& facing) {
        player->_characterController->enabled = false;
        player->transform().SetPositionAndRotation(at, facing);
        player->slideX = facing.EulerAngles().y;
        player->_characterController->enabled = true;
    }
    // Runs exactly one frame after the press, so checks that follow see what the first frame of
    // the answer did.
    void PressF() {
        script.Press(controls::Enter);
        Frames(1);
    }
    // Mounted and riding, control and grips given.
    void Mount() {
        // The wait passes both the moment control is given, about 1.2 s, and the moment the hands
        // return to the grips, before 2.3 s. The assertions end only this helper when they fail;
        // the calling test carries on. The bike has already stood still under control for over a
        // second when this returns, which counts towards the helmet.
        PressF();
        Seconds(2.4f);
        ASSERT_TRUE(riding->onTheBike);
        ASSERT_TRUE(bike->controlable);
        ASSERT_TRUE(player->handsOnHandle);
    }
    // The bike rolls straight on at `kmh`.
    void Roll(float kmh) {
        // Converts to metres per second: 75 km/h becomes about 20.8. The frame afterwards lets the
        // bike take its speed from the body, and may cost it a little of that speed, so cases keep
        // some distance from the limits they test.
        body().SetVelocity(bikeRoot->transform().forward() * (kmh / 3.6f));
        Frames(1);
    }
    bool Parented() const { return player->transform().IsChildOf(bikeRoot->transform()); }
    // Reads the switch for the whole pair of layers in the physics world, not a state of this
    // bike. Whichever vehicle turned the contacts off or on shows up here.
    bool ContactsOff() { return scene.Service<PhysicsWorld>().GetIgnoreLayerCollision(layers::Player, layers::Car); }
    bool ButtonShows() const { return riding->bikeEnterButt && riding->bikeEnterButt->activeSelf(); }
    RigidBody& body() const { return *bikeRoot->GetComponent<RigidBody>(); }
    int Helmets() const { return helmetsMade; }
    bool IsHelmetRunning() const { return riding->IsSequenceRunning("WearHelmet"); }
};

// What the mount looks like at a moment after "F".
struct MountRow {
    // The tables fill this by position, so their column headings must keep the order of these
    // fields. Two swapped bools would still compile.
    float at; // seconds after the press
    bool getInPos, sitsOnBike, onTheBike, bikeControl, canIntract, parented, capsule, hands;
};

void CheckTimeline(BikeRideWorld& w, const std::vector<MountRow>& rows) {
    w.PressF();
    float now = 0.0f;
    for (const MountRow& r : rows) {
        SCOPED_TRACE(r.at);
        w.Seconds(r.at - now);
        now = r.at;
        EXPECT_EQ(w.riding->getInPos, r.getInPos);
        EXPECT_EQ(w.riding->sitsOnBike, r.sitsOnBike);
        EXPECT_EQ(w.riding->onTheBike, r.onTheBike);
        EXPECT_EQ(w.bike->controlable, r.bikeControl);
        EXPECT_EQ(w.riding->canIntract, r.canIntract);
        EXPECT_EQ(w.Parented(), r.parented);
        EXPECT_EQ(w.player->_characterController->enabled, r.capsule);
        EXPECT_EQ(w.player->handsOnHandle, r.hands);
        EXPECT_FALSE(w.player->controlable);
        EXPECT_TRUE(w.ContactsOff());
        EXPECT_FALSE(w.scene.Service<PhysicsWorld>().GetIgnoreLayerCollision(layers::Player, layers::NoCol))
            << "a bike switches the player's contacts with vehicles only";
    }
}

TEST(RidingBike, MountingAnUprightBikeGivesControlAfterOnePointTwoSeconds) {
    BikeRideWorld w;
    ASSERT_TRUE(w.riding->playerControl);
    EXPECT_TRUE(w.player->iships);
    EXPECT_TRUE(w.ButtonShows());
    EXPECT_TRUE(w.riding->playerOnLeft) << "standing on the bike's left";
    //             at     inPos  sits   onBike control canInt parent capsule hands
    CheckTimeline(w, {{0.1f, true, false, false, false, false, false, false, false},
                      {0.3f, false, true, true, false, false, true, false, true},
                      {1.3f, false, true, true, true, false, true, false, false},
                      {2.3f, false, false, true, true, true, true, false, true},
                      {7.5f, false, false, true, true, true, true, false, true}});
    EXPECT_FALSE(w.riding->resetPlayerRot);
    // The grips and pegs are the player's again, though the on-foot steps emptied them.
    ASSERT_EQ(w.player->handBikePos.size(), 2u);
    EXPECT_EQ(w.player->handBikePos[0].Get(), w.riding->leftHand.Get());
    EXPECT_EQ(w.player->handBikePos[1].Get(), w.riding->rightHand.Get());
    ASSERT_EQ(w.player->legBikePos.size(), 2u);
    EXPECT_EQ(w.player->legBikePos[0].Get(), w.riding->leftLeg.Get());
    EXPECT_EQ(w.player->legBikePos[1].Get(), w.riding->rightLeg.Get());
    // Seated on the saddle, the vehicle camera following the bike.
    EXPECT_LT(Vec3::Distance(w.player->transform().position(), w.riding->sitPos->position()), 0.15f);
    EXPECT_TRUE(w.bikeCam->enabled);
    EXPECT_FALSE(w.follow->enabled);
    EXPECT_EQ(w.bikeCam->bike.Get(), w.riding->bikeCamTarget.Get());
    EXPECT_FLOAT_EQ(w.bikeCam->distance, 5.0f);
    EXPECT_FLOAT_EQ(w.bikeCam->height, 1.0f);
    EXPECT_FLOAT_EQ(w.player->_animator->GetLayerWeight(CarBoarding::kRidingLayer), 1.0f);
}

TEST(RidingBike, MountingALyingBikeLiftsItFirstAndGivesControlAfterTwoPointFour) {
    BikeRideWorld w(true);
    // Guards the premise: a bike that had come to rest nearly upright would be mounted the
    // ordinary way, and the table below would test nothing about lifting. The lift puts the
    // ordinary steps 1.2 s later, so the upright rows at 0.3, 1.3 and 2.3 s reappear here at 1.5,
    // 2.5 and 3.5 s. Here `onTheBike` is already true during the lift, before the player sits.
    ASSERT_GT(w.riding->bikeZangle, 20.0f);
    //             at     inPos  sits   onBike control canInt parent capsule hands
    CheckTimeline(w, {{0.1f, true, false, true, false, false, false, false, false},
                      {1.3f, true, false, true, false, false, false, false, false},
                      {1.5f, false, true, true, false, false, true, false, true},
                      {2.3f, false, true, true, false, false, true, false, true},
                      {2.5f, false, true, true, true, false, true, false, false},
                      {3.3f, false, true, true, true, false, true, false, false},
                      {3.5f, false, false, true, true, true, true, false, true}});
    // The fixture set this to lay the bike down; mounting has to clear it, or the bike would stay
    // crashed under its rider.
    EXPECT_FALSE(w.bike->loseControl);
    EXPECT_LT(w.bike->Tilt(), 20.0f) << "lifted upright";
}

TEST(RidingBike, GettingOffWalksOffBelowSeventyAndThrowsAbove) {
    struct Case {
        float kmh;
        bool thrown;
    };
    for (const Case& c : {Case{0, false}, Case{60, false}, Case{75, true}}) {
        SCOPED_TRACE(c.kmh);
        BikeRideWorld w;
        w.Mount();
        // At zero the bike is left exactly as mounting left it, with no velocity written and no
        // extra frame.
        if (c.kmh > 0) w.Roll(c.kmh);
        w.PressF();
        EXPECT_FALSE(w.player->legsOnIK);
        if (c.thrown) {
            EXPECT_TRUE(w.bike->controlable) << "still riding until the throw";
            w.Seconds(0.35f);
            EXPECT_TRUE(w.player->loseControl);
            EXPECT_FALSE(w.Parented());
            EXPECT_FALSE(w.riding->onTheBike);
            EXPECT_TRUE(w.bike->loseControl);
            EXPECT_FALSE(w.bike->controlable);
            EXPECT_TRUE(w.ContactsOff());
            // The throw happened no later than 0.35 s after the press, so this wait ends at least
            // 2 s after it.
            w.Seconds(2.0f);
            EXPECT_FALSE(w.ContactsOff()) << "back 2 s after the throw";
            continue;
        }
        EXPECT_FALSE(w.bike->controlable);
        EXPECT_FALSE(w.player->handsOnHandle);
        w.Seconds(0.55f);
        EXPECT_TRUE(w.riding->getOffBike);
        EXPECT_FALSE(w.Parented());
        // At about 1.55 s the player can already walk, but contacts with vehicles and `canIntract`
        // are still held back. They return together by about 2.05 s, so for a moment the player
        // walks freely beside the bike without colliding with it or boarding it again.
        w.Seconds(1.0f);
        EXPECT_FALSE(w.riding->onTheBike);
        EXPECT_TRUE(w.player->controlable);
        EXPECT_TRUE(w.player->_characterController->enabled);
        EXPECT_TRUE(w.ContactsOff());
        EXPECT_FALSE(w.riding->canIntract);
        w.Seconds(0.5f);
        EXPECT_FALSE(w.ContactsOff());
        EXPECT_TRUE(w.riding->canIntract);
        EXPECT_FALSE(w.player->loseControl);
        EXPECT_FALSE(w.bikeCam->enabled);
        EXPECT_TRUE(w.follow->enabled);
        EXPECT_FALSE(w.bike->controlable) << "a riderless bike obeys nobody";
    }
}

TEST(RidingBike, FeetGoOnThePegsAboveFiveAndComeOffBelow) {
    struct Case {
        float kmh;
        bool before, after;
    };
    const Case cases[] = {{4.9f, false, false}, {4.9f, true, false}, {5.0f, false, false},
                          {5.0f, true, true},   {5.1f, false, true}, {5.1f, true, true}};
    BikeRideWorld w;
    w.Mount();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.kmh << " from " << c.before);
        w.player->legsOnIK = c.before;
        // Halfway, so that a reset to 0 and weights left alone look different: 4.9 gives 0, while
        // 5.0 and 5.1 keep 0.5.
        w.player->legIKweightL = w.player->legIKweightR = 0.5f;
        w.bike->currentSpeed = c.kmh;
        // Called directly, without a frame, because a frame would let the bike work out
        // `currentSpeed` again from its motion and overwrite the value under test.
        w.riding->PhysicsStep();
        EXPECT_EQ(w.player->legsOnIK, c.after);
        const float weight = c.kmh < 5.0f ? 0.0f : 0.5f;
        EXPECT_FLOAT_EQ(w.player->legIKweightL, weight);
        EXPECT_FLOAT_EQ(w.player->legIKweightR, weight);
    }
}

TEST(RidingBike, TheRiderLeansWithTheSteeringAndTheLegFollowsTheStand) {
    struct Case {
        float steer, kmh, lean;
    };
    BikeRideWorld w;
    w.Mount();
    // The lean grows with speed but scales with steering: full steer gives 0.2 at 100 and 0.32 at
    // 200. Half steer at 300 gives 0.16, half of 0.32, so the speed part is no larger at 300 than
    // at 200. `moveX` is three times the lean, for example 0.6 and 0.96, and one call reaches it
    // with no smoothing.
    for (const Case& c : {Case{1, 100, 0.2f}, Case{-1, 100, -0.2f}, Case{1, 200, 0.32f}, Case{0.5f, 300, 0.16f}}) {
        SCOPED_TRACE(c.kmh);
        w.bike->steer = c.steer;
        w.bike->currentSpeed = c.kmh;
        w.riding->PlayerControl();
        EXPECT_NEAR(w.player->_animator->GetFloat("moveX"), 3.0f * c.lean, 1e-4f);
    }
    w.bike->playerWeightShift = 0.25f;
    w.riding->PlayerControl();
    EXPECT_FLOAT_EQ(w.player->_animator->GetFloat("BikeLeg"), 0.75f);
}

TEST(RidingBike, StandingStillPutsTheHelmetOnOnceAndNotWhenWornOrComingOff) {
    struct Case {
        const char* name;
        bool wearing, takingOff, puts;
    };
    for (const Case& c : {Case{"bare", false, false, true}, Case{"worn", true, false, false},
                          Case{"coming off", false, true, false}}) {
        SCOPED_TRACE(c.name);
        BikeRideWorld w;
        w.Mount();
        // Set after mounting but before the standing time has run out, so the flags are in place
        // when the ride decides about the helmet. Either one alone is enough to prevent it.
        w.player->wearingHelmet = c.wearing;
        w.player->takeOffHelmet = c.takingOff;
        w.Seconds(3.2f); // standing still since control came
        EXPECT_EQ(w.IsHelmetRunning(), c.puts);
        if (!c.puts) {
            EXPECT_TRUE(w.bike->controlable);
            EXPECT_EQ(w.Helmets(), 0);
            continue;
        }
        // While the hands are busy with the helmet the ride gives up the bike, the grips and the
        // answer to "F". All three must come back once it is on, which the later checks confirm.
        EXPECT_FALSE(w.bike->controlable);
        EXPECT_FALSE(w.riding->canIntract);
        EXPECT_FALSE(w.player->handsOnHandle);
        ASSERT_EQ(w.Helmets(), 1);
        ASSERT_TRUE(w.player->currentHelmet);
        EXPECT_EQ(w.player->currentHelmet->transform().parent(), w.hand);
        w.Seconds(1.0f); // on the head
        EXPECT_TRUE(w.player->wearingHelmet);
        EXPECT_TRUE(w.bike->controlable);
        EXPECT_TRUE(w.riding->canIntract);
        EXPECT_TRUE(w.player->handsOnHandle);
        EXPECT_EQ(w.player->currentHelmet->transform().parent(), w.head);
        // Longer than the standing time that started the first helmet, so a second one would have
        // been made by now if wearing it did not prevent that.
        w.Seconds(6.0f);
        EXPECT_EQ(w.Helmets(), 1) << "once";
        EXPECT_LT(w.player->currentHelmet->transform().localPosition().Magnitude(), 0.01f);
    }
}

TEST(RidingBike, ACrashWhileMountingLeavesNoControlToARagdollOrAnEmptyBike) {
    for (bool lying : {false, true}) {
        SCOPED_TRACE(lying ? "lying" : "upright");
        BikeRideWorld w(lying);
        w.PressF();
        // The same stage in both cases, the lying one being 1.2 s later: seated, but before
        // control is handed over at about 1.2 s or 2.4 s.
        w.Seconds(lying ? 1.8f : 0.6f);
        ASSERT_TRUE(w.riding->sitsOnBike);
        Collision hit;
        hit.relativeVelocity = {51, 0, 0};
        // The handler is called directly with only the relative velocity filled in, so the hit has
        // an exact speed, just above the limit of 50, and comes at a chosen step of the mount.
        w.riding->OnCollisionEnter(hit);
        EXPECT_TRUE(w.player->loseControl);
        EXPECT_FALSE(w.Parented());
        // Runs past the times at which the mount would have given control and put the hands on the
        // grips. A sequence that outlived the crash would show itself here.
        w.Seconds(3.0f);
        EXPECT_FALSE(w.bike->controlable) << "nobody on it";
        EXPECT_FALSE(w.player->handsOnHandle);
        EXPECT_FALSE(w.riding->onTheBike);
        EXPECT_FALSE(w.Parented());
        EXPECT_TRUE(w.riding->canIntract);
    }
}

TEST(RidingBike, FDuringTheHelmetWaitsAndGettingOffThenLeavesTheBikeAlone) {
    BikeRideWorld w;
    w.Mount();
    w.Seconds(3.2f);
    ASSERT_TRUE(w.IsHelmetRunning());
    w.PressF();
    EXPECT_FALSE(w.riding->IsSequenceRunning("GetOffBike")) << "the helmet goes on first";
    w.Seconds(2.0f);
    ASSERT_TRUE(w.player->wearingHelmet);
    w.PressF(); // now it is off the bike
    EXPECT_TRUE(w.riding->IsSequenceRunning("GetOffBike"));
    // Time for the whole walk-off, and for any leftover step of the helmet sequence, which ends by
    // handing the bike and grips back, to do so wrongly.
    w.Seconds(4.0f);
    EXPECT_FALSE(w.riding->onTheBike);
    EXPECT_TRUE(w.player->controlable);
    EXPECT_FALSE(w.bike->controlable);
    EXPECT_FALSE(w.player->handsOnHandle);
}

TEST(RidingBike, GettingOffMidHelmetPutsTheHelmetInHandOnTheHead) {
    BikeRideWorld w;
    w.Mount();
    w.Seconds(3.2f); // the helmet is in the hand
    ASSERT_TRUE(w.player->currentHelmet);
    ASSERT_EQ(w.player->currentHelmet->transform().parent(), w.hand);
    // A fall mid-way ends the helmet too: it goes onto the head rather than stay in the hand.
    w.player->loseControl = true;
    // One frame must be enough both to stop the sequence and to move the helmet, so it is never
    // left in the hand of a falling player.
    w.Frames(1);
    EXPECT_FALSE(w.IsHelmetRunning());
    EXPECT_TRUE(w.player->wearingHelmet);
    EXPECT_EQ(w.player->currentHelmet->transform().parent(), w.head);
    // In an undisturbed run the helmet returns control and grips within about a second of this
    // stage; waiting 3 s shows that the cancelled one does not.
    w.Seconds(3.0f);
    EXPECT_FALSE(w.bike->controlable);
    EXPECT_FALSE(w.player->handsOnHandle);
}

TEST(RidingBike, TheCrashTestThrowsAnAttachedPlayerAboveFiftyAndFellsAnEmptyBike) {
    struct Case {
        float speed;
        bool attached, crashes;
    };
    // A speed of 50 is still harmless and 51 is a crash, with and without a player. Nobody mounts
    // here: attached only means that the bike has noticed the player 1.2 m away, while 30 m leaves
    // it alone.
    for (const Case& c : {Case{50, true, false}, Case{51, true, true}, Case{50, false, false},
                          Case{51, false, true}}) {
        SCOPED_TRACE(::testing::Message() << c.speed << (c.attached ? " attached" : " alone"));
        BikeRideWorld w(false, c.attached ? 1.2f : 30.0f);
        if (!c.attached) w.Seconds(0.2f);
        ASSERT_EQ(bool(w.riding->playerControl), c.attached);
        Collision hit;
        hit.relativeVelocity = {0, 0, c.speed};
        w.riding->OnCollisionEnter(hit);
        EXPECT_EQ(w.bike->loseControl, c.crashes);
        // Kept as designed: a hard hit next to the bike knocks down the player standing by it.
        EXPECT_EQ(w.player->loseControl, c.crashes && c.attached);
    }
}

TEST(RidingBike, AttachesNearAndDetachesOnlyFarAndFadedOut) {
    BikeRideWorld w(false, 5.0f);
    ASSERT_TRUE(w.riding->playerControl);
    EXPECT_TRUE(w.ButtonShows());
    // Out of reach of the button but inside the detach distance's fade: still attached while
    // the riding layer fades.
    w.riding->ridingWeight = 0.5f;
    w.Teleport(w.bikeRoot->transform().position() + Vec3{0, 0.05f, -7.5f}, Quat::Identity());
    w.Frames(2); // the distance is measured after the button's turn
    EXPECT_FALSE(w.ButtonShows());
    EXPECT_TRUE(w.riding->playerControl) << "the riding layer has not faded yet";
    w.Seconds(0.3f);
    EXPECT_FALSE(w.riding->playerControl);
    // Detaching resets the distance to 0, so a 0 does not mean the player is close. Look at
    // `playerControl` before trusting it.
    EXPECT_EQ(w.riding->playerDistance, 0.0f);
    // Walking back in is noticed again.
    w.PlaceBeside(3.0f);
    EXPECT_TRUE(w.riding->playerControl);
    // The collider that brought the player in is switched off: forgotten, the player still
    // attached until the distance rule lets them go.
    ASSERT_TRUE(w.riding->PlayerThat);
    w.player->gameObject().SetActive(false);
    w.Frames(1);
    EXPECT_FALSE(w.riding->PlayerThat);
    EXPECT_TRUE(w.riding->playerControl);
}

TEST(RidingBike, OfABikeAndACarSideBySideOnlyOneAnswersF) {
    BikeRideWorld w(false, 1.5f);
    // Three metres behind the first bike, which puts the player, 1.5 m to the side, about 3.4 m
    // from this one: near enough to be noticed, but clearly farther than from the first.
    SceneObject& second = w.AddBike("Other", w.bikeRoot->transform().position() + Vec3{0, 0, -3});
    RidingBike* other = second.GetComponent<RidingBike>();
    SceneObject& carRoot = w.scene.CreateObject("Car");
    carRoot.transform().SetPosition(w.bikeRoot->transform().position() + Vec3{-4, 0, 0});
    BuildCar(carRoot, *FindCarKind(cartemplates::CarSedan));
    RidingCar* car = carRoot.GetComponent<RidingCar>();
    w.Seconds(0.5f);
    // Placed again now that all three vehicles exist and have settled, so each has the chance to
    // notice the player.
    w.PlaceBeside(1.5f);
    ASSERT_TRUE(other->playerControl);
    // Both bikes offer the same button: the one that would answer keeps it showing.
    for (int i = 0; i < 10; ++i) {
        w.Frames(1);
        ASSERT_TRUE(w.ButtonShows()) << i;
    }
    w.PressF();
    EXPECT_TRUE(w.riding->getInPos);
    EXPECT_FALSE(other->getInPos);
    EXPECT_FALSE(car->getInPos1);
    w.Seconds(2.5f);
    EXPECT_TRUE(w.riding->onTheBike);
    EXPECT_FALSE(other->busy());
    // The other bike, attached and not ridden, leaves the camera and the riding layer be.
    for (int i = 0; i < 30; ++i) {
        w.Frames(1);
        ASSERT_TRUE(w.bikeCam->enabled) << i;
        ASSERT_FLOAT_EQ(w.player->_animator->GetLayerWeight(CarBoarding::kRidingLayer), 1.0f) << i;
    }
}

TEST(RidingBike, AThrowsPendingContactsDoNotComeBackInTheNextRide) {
    BikeRideWorld w;
    w.Mount();
    // Starts the throw and with it the delayed return of the contacts, which is still pending
    // through everything that follows.
    w.riding->LoseControl();
    EXPECT_TRUE(w.ContactsOff());
    // Up again at once and into a car before the throw's 2 s are over.
    w.player->loseControl = false;
    SceneObject& carRoot = w.scene.CreateObject("Car");
    // Twelve metres from the bike, well beyond the 7.5 m at which the detach test has the bike let
    // go, so the press is the car's to answer.
    carRoot.transform().SetPosition(w.bikeRoot->transform().position() + Vec3{0, 0, -12});
    BuildCar(carRoot, *FindCarKind(cartemplates::CarSedan));
    RidingCar* car = carRoot.GetComponent<RidingCar>();
    w.Frames(2);
    Vec3 at = car->sitPos->position() + carRoot.transform().right() * 2.0f;
    at.y = 0.05f;
    w.Teleport(at, Quat::Identity());
    // Set by hand, like clearing `loseControl` above, to skip the recovery from the fall; waiting
    // for it could use up the 2 s the test depends on.
    w.player->controlable = true;
    w.Frames(2);
    ASSERT_TRUE(car->playerControl);
    w.script.Press(controls::Enter);
    w.Frames(1);
    ASSERT_TRUE(car->getInPos1);
    // Every frame is checked because the throw's delayed step would come in the middle of the
    // boarding, and the contacts must stay off right through that moment.
    for (int i = 0; i < 180; ++i) {
        w.Frames(1);
        ASSERT_TRUE(w.ContactsOff()) << i;
    }
}

TEST(RidingBike, TheWalkToTheSideUsesTheBikesHeightWhenNoGroundWasFound) {
    PlayerWorld w;
    SceneObject& root = w.scene.CreateObject("High");
    root.transform().SetPosition({10, 20, 0}); // 20 m above the ground: the 3 m ray finds nothing
    BuildBike(root, *FindBikeKind(biketemplates::BikeStreet));
    // Kinematic, so the bike hangs at 20 m; otherwise it would fall during the two frames and the
    // exact comparison with its height would not hold.
    root.GetComponent<RigidBody>()->SetKinematic(true);
    RidingBike* riding = root.GetComponent<RidingBike>();
    w.Frames(2);
    EXPECT_FLOAT_EQ(riding->GroundHeight(), 20.0f);
    EXPECT_NEAR(riding->SidePoint().y, 20.0f, 1e-4f);
    root.transform().SetPosition({10, 1, 0});
    w.Frames(1);
    EXPECT_NEAR(riding->GroundHeight(), 0.0f, 0.05f) << "the ground under it once the ray reaches";
}

TEST(RidingBike, TheHeadlightSwitchesOncePerPressOnlyOnTheBike) {
    BikeRideWorld w;
    ASSERT_TRUE(w.riding->headLights);
    w.script.Press(controls::Light);
    w.Frames(1);
    EXPECT_FALSE(w.riding->headLightToggle) << "not on the bike yet";
    w.Mount();
    w.script.Press(controls::Light);
    w.Frames(1);
    EXPECT_TRUE(w.riding->headLightToggle);
    EXPECT_TRUE(w.riding->headLights->activeSelf());
    w.Frames(3);
    w.script.Press(controls::Light);
    w.Frames(1);
    EXPECT_FALSE(w.riding->headLightToggle);
    EXPECT_FALSE(w.riding->headLights->activeSelf());
    w.Frames(2);
    // The pad's left held: one switch until it is let go.
    w.script.Axis(controls::DPadHorizontal, -1.0f);
    w.Frames(5);
    EXPECT_TRUE(w.riding->headLightToggle);
    // One frame at rest ends the hold. Without it the next -1 would be the same press continued
    // and the light would not switch again.
    w.script.Axis(controls::DPadHorizontal, 0.0f);
    w.Frames(1);
    w.script.Axis(controls::DPadHorizontal, -1.0f);
    w.Frames(1);
    EXPECT_FALSE(w.riding->headLightToggle);
}

TEST(RidingBike, ARiderlessBikeRollingPastSeventyFiveFallsOver) {
    for (float kmh : {70.0f, 80.0f}) {
        SCOPED_TRACE(kmh);
        BikeRideWorld w(false, 3.0f);
        // Nobody mounts: the player only stands 3 m away, attached. The speeds lie 5 km/h either
        // side of the limit of 75, which leaves room for what the bike loses in the frame that
        // `Roll()` runs.
        w.Roll(kmh);
        w.riding->PlayerControl();
        EXPECT_EQ(w.bike->loseControl, kmh > 75.0f);
    }
}

TEST(RidingBike, BikesWithoutGripsPegsOrSoundsAreReported) {
    struct Case {
        const char* name;
        // A plain function pointer, which the lambdas below convert to only as long as they
        // capture nothing.
        void (*spoil)(RidingBike&);
    };
    const Case cases[] = {
        {"nothing", [](RidingBike&) {}},
        {"a grip", [](RidingBike& r) { r.leftHand = {}; }},
        {"a foot peg", [](RidingBike& r) { r.rightLeg = {}; }},
        {"saddle", [](RidingBike& r) { r.sitPos = {}; }},
        {"camera target", [](RidingBike& r) { r.bikeCamTarget = {}; }},
        {"headlight sounds", [](RidingBike& r) { r.headlightSounds.resize(1); }},
        {"a silent headlight sound", [](RidingBike& r) { r.headlightSounds[0] = nullptr; }},
    };
    PlayerWorld w;
    // Every bike is built at the same spot in one world, which works because no frame runs and
    // they never get to collide.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject& root = w.scene.CreateObject(c.name);
        BuildBike(root, *FindBikeKind(biketemplates::BikeStreet));
        RidingBike& riding = *root.GetComponent<RidingBike>();
        c.spoil(riding);
        // The unspoiled bike must report no problems, otherwise a check that always complains
        // would pass every other case. The name is made a `std::string` so that the text is
        // compared and not two pointers.
        EXPECT_EQ(RidingBikeProblems(riding).empty(), std::string(c.name) == "nothing");
    }
}

} // namespace
} // namespace nagar::testing
