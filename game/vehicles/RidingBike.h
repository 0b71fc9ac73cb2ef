#pragma once
// Getting on and off the player's motorbikes. A bike has no door: the player walks to its side,
// swings onto the saddle, settles and grips the bars; a bike lying on its side is lifted first.
// While riding it leans the rider with the steering, puts the feet on the pegs above walking
// pace, presses the bike into its springs while the rider settles, puts a helmet on after a
// while standing still, switches the headlight, hands the camera to the vehicle camera and
// throws the rider off on a hard hit or a fall.
//
// It shares the car family's claim (one vehicle answers a player's "F") and camera hand-over;
// what differs between bike members is the row of the member table below.

#include "CarBoarding.h"

#include <array>
#include <memory>
#include <vector>

namespace nagar {

class AudioClip;
class AudioSource;
class BikeControl;

// One row of the bike member table.
struct BikeMember {
    const char* name;
    float showButtonBelow;    // metres from the bike's origin
    float detachAbove;        // metres, once the riding layer has faded out
    int enterButtonChild;     // child of "EnteringVehicle"
    float crashSpeed;         // relative contact speed that throws the rider off
    float throwOffAbove;      // km/h at which getting off throws the rider off
    float riderlessFallAbove; // km/h at which a riderless bike falls over
    float lyingAbove;         // degrees from upright at which the bike is lifted before mounting
    float pegsAbove;          // km/h above which the feet go onto the pegs (below it, off)
    float helmetBelow;        // km/h counted as standing still
    float helmetAfter;        // seconds standing still before the helmet goes on
    float camDistance, camHeight;
};

inline constexpr BikeMember kRidingBikeMember = {"RidingBike", 7.0f, 3.0f, 0, 50.0f, 70.0f, 75.0f,
                                                 20.0f, 5.0f, 3.0f, 3.0f, 5.0f, 1.0f};

// Waits of the sequences, seconds, in step order.
struct BikeWaits {
    float upright, lying, lifted; // before the swing: an upright bike, a lying one, after the lift
    float swing, settle, grip;    // "Riding", "Sitting", then until the rotation is left alone
    std::array<float, 4> off;     // getting off: thrown, stepped down, on the feet, contacts back
    std::array<float, 5> helmet;  // putting the helmet on, steps 0..4
};
inline constexpr BikeWaits kBikeWaits = {0.2f, 1.2f, 0.2f, 1.0f, 1.0f, 5.0f, {0.3f, 0.5f, 1.0f, 0.5f},
                                         {0.2f, 0.3f, 1.1f, 0.5f, 3.0f}};

class RidingBike : public VehicleBoarding {
public:
    Ref<Transform> rightLeg, leftLeg;         // foot-peg IK targets
    Ref<SceneObject> Abutton, Dbutton;        // on-screen steering
    Ref<SceneObject> Joybutton;               // the on-foot joystick
    Ref<SceneObject> PlayerThat;              // the player collider that entered the volume
    bool onTheBike = false;                   // from the start of mounting to the end of dismounting
    bool canIntract = true;                   // "F" may start a sequence
    bool getInPos = false;                    // walking to the side of the bike
    bool sitsOnBike = false;                  // swinging onto and settling on the saddle
    bool getOffBike = false;                  // stepping off
    bool resetPlayerRot = false;              // straighten the character on the saddle
    bool getHelmetPos = false;                // the helmet moves from the hand to the head
    float playerWeight = 0.0f;                // N pressing the bike down
    bool playerWeightOnBike = false;          // settling onto the saddle
    bool playerOnLeft = false;                // the character stands on the bike's left
    bool playerLostControl = false;           // edge memory of the player's fall
    float playerDistance = 0.0f;              // bike origin to character
    float holdTime = 0.0f;                    // seconds standing still while riding
    float ridingWeight = 0.0f;                // weight of the riding layer
    float bikeZangle = 0.0f;                  // degrees between the bike's up and world up
    float bikeXangle = 0.0f;                  // degrees between the bike's forward and world up
    Vec3 groundPos;                           // last ground point below the bike
    Ref<Transform> sitPos, leftHand, rightHand;
    Ref<nagar::PlayerControl> playerControl;
    Ref<PlayerGun> playerGun;
    Ref<Animator> _playerAnim;
    Ref<BikeControl> bike;
    Ref<Transform> bikeCamTarget;
    Ref<SceneObject> bikeEnterButt;
    Ref<SceneObject> headLights;
    Ref<AudioSource> headlightAudio;
    std::vector<std::shared_ptr<AudioClip>> headlightSounds; // [0] off, [1] on
    bool headLightToggle = false;
    bool _AxisInUse = false; // the light input is spent until released

    explicit RidingBike(const BikeMember& member = kRidingBikeMember) : member_(&member) {}
    const BikeMember& member() const { return *member_; }

    void Start() override;
    void Tick() override;
    void PhysicsStep() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerStay(Collider& other) override;
    void OnCollisionEnter(const Collision& collision) override;

    void PlayerControl();
    void BikeCamera();
    void CheckGround();
    Sequence RideBike();
    Sequence GetOffBike();
    Sequence WearHelmet();
    void LoseControl();
    void EnableLayerCollisions();
    void DisableLayerCollisions();

    nagar::PlayerControl* Boarder() const override { return playerControl.Get(); }
    float BoarderDistance() const override { return playerDistance; }
    bool busy() const override { return onTheBike || getInPos || sitsOnBike || getOffBike; }
    bool inReach() const override { return playerDistance < member_->showButtonBelow; }
    SceneObject* EnterButton() const override { return bikeEnterButt.Get(); }
    // The ground height the walk to the side uses: the last hit below the bike, else the bike's own.
    float GroundHeight() const;
    // Where the character stands beside the bike on its chosen side.
    Vec3 SidePoint() const;

protected:
    PlayerGun* BoarderGun() const override { return playerGun.Get(); }

private:
    void Attach(Collider& other);
    void Detach();
    void ShowButton(bool on);
    void HandOverLimbs();
    void Headlight();
    // Ends a helmet half put on: a helmet already in the hand goes onto the head.
    void StopHelmet();
    void Throw(bool fromGetOff);
    const BikeMember* member_;
    bool groundFound_ = false;
    bool helmetInHand_ = false;
};

// What keeps a bike's riding from working: no drive model, no saddle, grips or pegs missing,
// no camera target or one without its camera values, fewer than two headlight sounds. Empty
// when it can be ridden.
std::string RidingBikeProblems(const RidingBike& riding);

} // namespace nagar
