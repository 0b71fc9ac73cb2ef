#pragma once
// Getting into and out of a car by its driver's door: notices the player entering the boarding
// volume, offers the enter button while they stand close, and on "F" runs the timed boarding
// (walk to the door, door swings open, climb onto the seat, door shuts, the car takes over) or
// the reverse. Getting out at speed, or a hard crash, throws the player out instead. While
// riding it keeps the character on the seat, drives the riding layer and the door, and hands
// the camera to the vehicle camera.
//
// The members of the family differ only in the constants of their row in the member table
// below and in a few extra steps (RidingCar, RidingCarP).

#include "engine/scene/SceneObject.h"

#include <array>
#include <vector>

namespace nagar {

class Animator;
class BikeCamera;
class CarControl;
class GlassGlobal;
class HingeJoint;
class PlayerControl;
class PlayerGun;
class RigidBody;
class SmoothFollowClip;

// What every boarding component shares, cars and bikes alike: which one of them holds a player's
// claim (answers their "F", drives the camera and the riding layer), the camera hand-over and
// the pending restore of the player's contacts with vehicles.
class VehicleBoarding : public Component {
public:
    // The attached player, the distance the claim compares, and whether a sequence or a ride
    // holds them.
    virtual PlayerControl* Boarder() const = 0;
    virtual float BoarderDistance() const = 0;
    virtual bool busy() const = 0;
    // Close enough for the button to show.
    virtual bool inReach() const = 0;
    // The HUD button this vehicle offers (shared by every vehicle of its kind), or null.
    virtual SceneObject* EnterButton() const = 0;

    // The one vehicle that answers this player's "F" and drives the camera: the one they are
    // boarding, riding or leaving, else the nearest one within reach, else the nearest one.
    static VehicleBoarding* Claimant(Scene& scene, const PlayerControl* player);
    bool claims() const;
    // Another vehicle holds this player (boarding, riding or leaving it).
    bool heldElsewhere(const PlayerControl* player) const;
    // A boarding that starts cancels every restore of the contacts still pending from a throw,
    // which would switch them back on in the middle of the new ride.
    static void CancelLayerRestores(Scene& scene);
    static constexpr const char* kLayerRestore = "EnableLayerCollisions";

protected:
    // Shows the enter button when `show` and this vehicle holds `player`'s claim, else hides
    // it; a button the claimant shares is the claimant's to show or hide, so a second bike (or
    // car) beside the one that answers does not take the button away.
    void OfferButton(bool show, const PlayerControl* player) const;
    // Driving: the vehicle camera follows `target` at `distance` and `height` and the follow
    // camera rests; otherwise the other way round.
    void HandCamera(bool driving, const Ref<Transform>& target, float distance, float height) const;
    BikeCamera* VehicleCamera() const;
    SmoothFollowClip* FollowCamera() const;
    virtual PlayerGun* BoarderGun() const = 0;
};

// One row of the member table.
struct BoardingMember {
    const char* name;
    bool physicsTick;       // ticks in the physics step, else in the frame tick
    float showButtonBelow;  // metres from the seat
    float detachAbove;      // metres from the seat
    int enterButtonChild;   // child of "EnteringVehicle"
    float crashSpeed;       // relative contact speed that throws the driver out
    float throwOutAbove;    // km/h at which getting out throws the player out
    bool switchesComponent; // the drive model is enabled on boarding, disabled on leaving
};

// One row of the door-script table: the door's target yaw and swing rate per step; a speed of
// 0 leaves the rate as it is.
struct DoorStep {
    float angle, speed;
};
struct DoorScript {
    std::array<DoorStep, 7> ride; // boarding steps 0, 2, 3, 4, 5, 6, 7
    std::array<DoorStep, 4> exit; // leaving steps 0, 1, 2, 3
};

inline constexpr std::array<float, 8> kRideWaits = {0.2f, 0.5f, 0.3f, 1.1f, 0.7f, 0.3f, 0.3f, 0.1f};
inline constexpr std::array<float, 5> kExitWaits = {0.5f, 0.5f, 0.8f, 0.5f, 0.5f};
inline constexpr DoorScript kCarDoorScript = {
    {{{0, 3}, {8, 0}, {-40, 0}, {-35, 0}, {-35, 0}, {0, 10}, {0, 3}}},
    {{{-25, 3}, {-40, 0}, {50, 0}, {0, 5}}}};

class CarBoarding : public VehicleBoarding {
public:
    static constexpr int kRidingLayer = 6;
    static constexpr float kMaxThrowSpeed = 20.0f; // m/s: no throw launches the player out of the city

    bool canIntract = true;
    Ref<Transform> leftHand, rightHand;
    Ref<Transform> sitPos; // a child of the vehicle
    Ref<Transform> doorPos;
    Ref<Transform> camTarget;
    Ref<SceneObject> carEnterButton;
    Ref<SceneObject> interiorCam;
    bool getInPos1 = false;
    bool getsInCar = false;
    bool ridingCar = false;
    bool doorAnim = false;
    float transformSpeed = 0.0f;
    float doorAngles = 0.0f; // degrees, local yaw of door 0
    float doorSpeed = 0.0f;
    float playerDistance = 0.0f;
    float ridingWeight = 0.0f;
    Ref<PlayerControl> playerControl;
    Ref<Animator> _playerAnim;
    Ref<PlayerGun> playerGun;
    Ref<CarControl> _car;
    Ref<GlassGlobal> frontGlass;
    std::vector<Ref<HingeJoint>> doorsHings;
    std::vector<Ref<RigidBody>> rigParts;

    explicit CarBoarding(const BoardingMember& member) : member_(&member) {}
    const BoardingMember& member() const { return *member_; }

    void Start() override;
    void Tick() override;
    void PhysicsStep() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerStay(Collider& other) override;
    void OnCollisionEnter(const Collision& collision) override;

    void PlayerControls();
    void CarCamera();
    Sequence RideCar();
    Sequence GetOffCar();
    void LoseControl();
    void EnableLayerCollisions();
    void DisableLayerCollisions();

    PlayerControl* Boarder() const override { return playerControl.Get(); }
    float BoarderDistance() const override { return playerDistance; }
    bool busy() const override { return getInPos1 || getsInCar || ridingCar; }
    bool inReach() const override { return playerDistance < member_->showButtonBelow; }
    SceneObject* EnterButton() const override { return carEnterButton.Get(); }
    HingeJoint* Door() const;

protected:
    // The member's extra steps.
    virtual void OnAttach() {}
    virtual void OnRideStart() {}
    virtual void OnRideEnd() {}
    virtual void OnExitStart() {}
    virtual void OnLoseControl() {}
    virtual Vec3 ThrowVelocity() const;

private:
    void Step();
    void Throw(bool stopExit);
    void SetKinematic(bool kinematic);
    void DoorFree(bool free, bool kinematic);
    void PlayDoorSound(size_t index);
    void ReleaseFromSequence();
    void ShowButton(bool on);
    PlayerGun* BoarderGun() const override { return playerGun.Get(); }
    void EnableFollowListener();
    void PruneRigParts();
    const BoardingMember* member_;
};

} // namespace nagar
