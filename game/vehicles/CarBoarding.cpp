/*
 * Lets a player board, ride and leave a car, and decides which of several nearby vehicles may
 * answer them. The trigger callbacks attach the player and measure the distance to the seat; from
 * then on Step turns a button press into one of two coroutines. The coroutines set phase flags,
 * target angles and rates, and PlayerControls eases the character and the door toward those
 * targets tick by tick. The flags getInPos1, getsInCar and ridingCar also make up busy(), which
 * keeps the claim on this vehicle from the first step of boarding to the last step of leaving.
 * Throw is the common way out for crashes and for leaving at speed.
 */
#include "CarBoarding.h"

// Per tick, while a player is attached: the "F" button (answered only by the vehicle that holds
// the player's claim), the detach distance, then the character, door and riding layer
// (PlayerControls) and the camera (CarCamera). Boarding and leaving are timed sequences that
// stop each other by name; LoseControl stops both and releases what they hold.

#include "CarControl.h"
#include "GlassGlobal.h"
#include "RidingButtons.h"

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/base/Log.h"
#include "engine/base/MathUtil.h"
#include "engine/input/Input.h"
#include "engine/physics/CharacterMover.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joints.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "game/cameras/BikeCamera.h"
#include "game/cameras/SmoothFollowClip.h"
#include "game/core/Controls.h"
#include "game/core/Easing.h"
#include "game/core/Layers.h"
#include "game/core/Tags.h"
#include "game/player/PlayerControl.h"
#include "game/vehicles/CarJointControl.h"
#include "game/weapons/PlayerGun.h"

#include <algorithm>
#include <limits>

namespace nagar {

// The body list includes bodies on inactive children, so SetKinematic reaches them too. The HUD
// button is looked up once by the member's child index and starts hidden.
void CarBoarding::Start() {
    rigParts.clear();
    for (RigidBody* body : gameObject().GetComponentsInChildren<RigidBody>(true))
        rigParts.push_back(Ref<RigidBody>(*body));
    carEnterButton = Ref<SceneObject>(HudChild(scene(), "EnteringVehicle", member_->enterButtonChild));
    ShowButton(false);
}

HingeJoint* CarBoarding::Door() const { return doorsHings.empty() ? nullptr : doorsHings[0].Get(); }

void CarBoarding::ShowButton(bool on) {
    if (carEnterButton) carEnterButton->SetActive(on);
}

void CarBoarding::OnTriggerEnter(Collider& other) {
    if (!other.CompareTag(tags::Player)) return;
    // The collider that touched the volume may sit on a limb, so the climb to the topmost parent
    // finds the object that carries PlayerControl. A player already parented to a vehicle resolves
    // to that vehicle's root instead.
    Transform* root = &other.transform();
    while (root->parent()) root = root->parent();
    PlayerControl* player = root->gameObject().GetComponent<PlayerControl>();
    if (!player) return;
    if (playerControl.Get() != player) playerControl = Ref<PlayerControl>(*player);
    _playerAnim = Ref<Animator>(root->gameObject().GetComponent<Animator>());
    playerGun = Ref<PlayerGun>(root->gameObject().GetComponent<PlayerGun>());
    // Measured here as well as in Step, because Claimant compares this distance and would
    // otherwise read a stale one before the next tick.
    if (sitPos) playerDistance = Vec3::Distance(sitPos->position(), playerControl->transform().position());
    // Riding past on another vehicle: noticed, but the grips and flags stay that vehicle's.
    if (heldElsewhere(player)) return;
    OnAttach();
    if (playerControl->handBikePos.size() < 2) playerControl->handBikePos.resize(2);
    playerControl->handBikePos[0] = leftHand;
    playerControl->handBikePos[1] = rightHand;
}

// A player detached while still inside the volume (placed there, or in it when the car was
// made) is taken again the next step they are seen in it.
void CarBoarding::OnTriggerStay(Collider& other) {
    if (!playerControl) OnTriggerEnter(other);
}

// The member's physicsTick picks one of the two callbacks, so Step runs from either the frame tick
// or the physics step and not from both.
void CarBoarding::Tick() {
    if (!member_->physicsTick) Step();
}

void CarBoarding::PhysicsStep() {
    if (member_->physicsTick) Step();
}

// Ranks candidates by reach first and by distance second; a busy vehicle wins outright. Example: A
// is 1.5 m away but out of its own reach, B is 2 m away and within its reach. If A is seen first,
// B replaces it despite the larger distance; if B is seen first, A fails both tests. The strict
// comparison keeps the first one found on a tie, and the result is null when no enabled vehicle
// has this player attached.
VehicleBoarding* VehicleBoarding::Claimant(Scene& scene, const PlayerControl* player) {
    if (!player) return nullptr;
    // A vehicle whose button cannot show for the player does not keep a nearer-measured one
    // within reach from answering.
    VehicleBoarding* nearest = nullptr;
    bool nearestInReach = false;
    float best = std::numeric_limits<float>::infinity();
    for (VehicleBoarding* b : scene.FindObjectsOfType<VehicleBoarding>()) {
        if (b->Boarder() != player || !b->isActiveAndEnabled()) continue;
        if (b->busy()) return b;
        const bool reach = b->inReach();
        if ((reach && !nearestInReach) || (reach == nearestInReach && b->BoarderDistance() < best)) {
            best = b->BoarderDistance();
            nearest = b;
            nearestInReach = reach;
        }
    }
    return nearest;
}

bool VehicleBoarding::claims() const {
    return Boarder() && Claimant(scene(), Boarder()) == this;
}

// Skips this vehicle, so being busy with the player itself does not count. A merely attached
// vehicle does not count either; it has to be in a sequence or a ride.
bool VehicleBoarding::heldElsewhere(const PlayerControl* player) const {
    if (!player) return false;
    for (VehicleBoarding* b : scene().FindObjectsOfType<VehicleBoarding>())
        if (b != this && b->Boarder() == player && b->isActiveAndEnabled() && b->busy()) return true;
    return false;
}

// With no claimant the button is hidden whatever `show` says. With a claimant that uses a
// different button, this vehicle hides only its own.
void VehicleBoarding::OfferButton(bool show, const PlayerControl* player) const {
    SceneObject* button = EnterButton();
    if (!button) return;
    const VehicleBoarding* claimant = Claimant(scene(), player);
    if (claimant && claimant != this && claimant->EnterButton() == button) return;
    button->SetActive(show && claimant == this);
}

// Goes through every vehicle, because the pending restore may belong to the car that threw the
// player and not to the one now being boarded.
void VehicleBoarding::CancelLayerRestores(Scene& scene) {
    for (VehicleBoarding* b : scene.FindObjectsOfType<VehicleBoarding>()) b->CancelInvoke(kLayerRestore);
}

// The reference `player` outlives the clearing of playerControl further down, so the button can
// still be withdrawn for the player who has just been detached.
void CarBoarding::Step() {
    if (!playerControl) return;
    PlayerControl& player = *playerControl;
    if (sitPos) playerDistance = Vec3::Distance(sitPos->position(), player.transform().position());
    const bool mine = Claimant(scene(), &player) == this;
    // A dead or falling player takes the other branch even when close, which hides the button and
    // ignores presses.
    if (!player.died && !player.loseControl && playerDistance < member_->showButtonBelow) {
        OfferButton(true, &player);
        const Input* input = scene().runtime().FindService<Input>();
        const bool pressed = input && input->GetButtonDown(controls::Enter);
        // getInPos1 and getsInCar mark a sequence in progress, and canIntract drops to false as
        // soon as one starts, so a second press cannot start another on top of it. ridingCar then
        // chooses between boarding and leaving.
        if (mine && pressed && !getInPos1 && !getsInCar) {
            if (!ridingCar && canIntract) {
                canIntract = false;
                StopSequence("GetOffCar");
                StartSequence("RideCar", RideCar());
            } else if (ridingCar && canIntract) {
                canIntract = false;
                StopSequence("RideCar");
                StartSequence("GetOffCar", GetOffCar());
            }
        }
    } else {
        if (playerDistance > member_->detachAbove) {
            ridingWeight = MoveTowards(ridingWeight, 0.0f, 3.0f * time().delta);
            if (_playerAnim && claims()) _playerAnim->SetLayerWeight(kRidingLayer, ridingWeight);
            // Emptying the reference ends the attachment: busy vehicles aside, Claimant no longer
            // considers this one for the player, and OnTriggerStay may attach them afresh.
            playerControl = {};
            playerDistance = 0.0f;
        }
        OfferButton(false, &player);
    }
    // The detach above may have emptied the reference in this very tick.
    if (!playerControl) return;
    PlayerControls();
    if (Claimant(scene(), playerControl.Get()) == this) CarCamera();
}

void CarBoarding::PlayerControls() {
    if (!playerControl) return;
    const float dt = time().delta;
    Transform& character = playerControl->transform();
    if (sitPos) playerDistance = Vec3::Distance(sitPos->position(), character.position());
    // Both sequences set getInPos1, and ridingCar tells them apart: RideCar clears it at its
    // start, while GetOffCar leaves it set until its last step. Boarding therefore aims a third of
    // a metre to the car's right of doorPos, and leaving aims half a metre above doorPos. At 6 per
    // second the riding weight goes from 0 to 1 in about 0.17 s.
    if (getInPos1) {
        ridingWeight = MoveTowards(ridingWeight, 1.0f, 6.0f * dt);
        const float t = Clamp(transformSpeed * dt, 0.0f, 1.0f);
        if (doorPos) {
            const Vec3 target = ridingCar ? doorPos->position() + Vec3{0, 0.5f, 0}
                                          : doorPos->position() + transform().right() / 3.0f;
            character.SetPosition(EaseToward(character.position(), target, t));
        }
        if (!ridingCar)
            character.SetLocalRotation(
                EaseRotation(character.localRotation(), Quat::Euler(0, -20, 0), 2.0f * dt));
    }
    // Local poses can be compared directly because RideCar has parented the character to the
    // vehicle before it sets getsInCar, and sitPos is a child of that same vehicle.
    if (getsInCar && sitPos) {
        character.SetLocalPosition(
            EaseToward(character.localPosition(), sitPos->localPosition(), Clamp01(dt)));
        character.SetLocalRotation(
            EaseRotation(character.localRotation(), sitPos->localRotation(), 4.0f * dt));
    }
    // The door is turned by hand only while doorAnim is set. Outside the sequences its hinge and
    // body move it, and writing the rotation here would fight them.
    if (HingeJoint* door = Door(); doorAnim && door) {
        Transform& d = door->transform();
        d.SetLocalRotation(EaseRotation(d.localRotation(), Quat::Euler(0, doorAngles, 0), doorSpeed * dt));
    }
    // Only the claimant drives the riding layer: a parked car beside a ridden bike leaves it be.
    if (_playerAnim && claims()) _playerAnim->SetLayerWeight(kRidingLayer, ridingWeight);
}

// The gun's camera link takes precedence over the player's. The vehicle camera is expected on the
// same object as the follow camera, and the result is null when it is not there.
BikeCamera* VehicleBoarding::VehicleCamera() const {
    const PlayerGun* gun = BoarderGun();
    const PlayerControl* player = Boarder();
    if (gun && gun->smoothFollowClip) return gun->smoothFollowClip->gameObject().GetComponent<BikeCamera>();
    if (player && player->smoothFollowClip)
        return player->smoothFollowClip->gameObject().GetComponent<BikeCamera>();
    return nullptr;
}

// The player's link needs a cast, so a camera of another type gives null and HandCamera then
// leaves it alone.
SmoothFollowClip* VehicleBoarding::FollowCamera() const {
    const PlayerGun* gun = BoarderGun();
    const PlayerControl* player = Boarder();
    if (gun && gun->smoothFollowClip) return gun->smoothFollowClip.Get();
    if (player && player->smoothFollowClip) return dynamic_cast<SmoothFollowClip*>(player->smoothFollowClip.Get());
    return nullptr;
}

// Switches the two cameras in opposite directions in one call, so that they are not both driving
// the view. Either may be missing.
void VehicleBoarding::HandCamera(bool driving, const Ref<Transform>& target, float distance, float height) const {
    BikeCamera* vehicleCam = VehicleCamera();
    SmoothFollowClip* follow = FollowCamera();
    if (driving) {
        if (vehicleCam) {
            vehicleCam->bike = target;
            vehicleCam->distance = distance;
            vehicleCam->height = height;
            vehicleCam->enabled = true;
        }
        if (follow) follow->enabled = false;
    } else {
        if (vehicleCam) vehicleCam->enabled = false;
        if (follow) follow->enabled = true;
    }
}

void CarBoarding::CarCamera() {
    // RideCar sets both conditions together at step 7 and GetOffCar clears both at its start, so
    // the view changes when the player takes the wheel and returns as soon as they begin to leave.
    const bool driving = _car && _car->controlable && playerControl && playerControl->handsOnHandle;
    HandCamera(driving, camTarget, 9.0f, 2.0f);
}

void CarBoarding::EnableFollowListener() {
    SmoothFollowClip* follow = FollowCamera();
    if (!follow) return;
    if (Transform* first = follow->transform().GetChild(0))
        if (AudioListener* listener = first->gameObject().GetComponent<AudioListener>())
            listener->enabled = true;
}

// This works on pairs of whole layers, not on this one car: until EnableLayerCollisions runs, the
// player passes through everything on those two layers.
void CarBoarding::DisableLayerCollisions() {
    PhysicsWorld& physics = scene().Service<PhysicsWorld>();
    physics.IgnoreLayerCollision(layers::Player, layers::Car, true);
    physics.IgnoreLayerCollision(layers::Player, layers::NoCol, true);
}

void CarBoarding::EnableLayerCollisions() {
    PhysicsWorld& physics = scene().Service<PhysicsWorld>();
    physics.IgnoreLayerCollision(layers::Player, layers::Car, false);
    physics.IgnoreLayerCollision(layers::Player, layers::NoCol, false);
}

// A part that tore off is no longer the car's: it leaves the list instead of being frozen with it.
void CarBoarding::PruneRigParts() {
    std::erase_if(rigParts, [this](const Ref<RigidBody>& body) {
        return !body || (!body->transform().IsChildOf(transform()) && &body->transform() != &transform());
    });
}

void CarBoarding::SetKinematic(bool kinematic) {
    PruneRigParts();
    for (Ref<RigidBody>& body : rigParts)
        if (body) body->SetKinematic(kinematic);
}

// The two flags are independent. The sequences use (false, true) to swing the door by hand past
// its hinge limits, and (true, false) to give it back to physics.
void CarBoarding::DoorFree(bool free, bool kinematic) {
    HingeJoint* door = Door();
    if (!door) return;
    door->useLimits = free;
    if (RigidBody* body = door->GetComponent<RigidBody>()) body->SetKinematic(kinematic);
}

// Both sequences play index 1 as the door starts to move and index 0 as it closes. A missing part,
// source or clip just means silence.
void CarBoarding::PlayDoorSound(size_t index) {
    HingeJoint* door = Door();
    if (!door) return;
    CarJointControl* part = door->GetComponent<CarJointControl>();
    if (part && part->doorAudio && index < part->doorSounds.size() && part->doorSounds[index])
        part->doorAudio->PlayOneShot(part->doorSounds[index]);
}

// The waits put step 3 at 1.0 s, where the climb to the seat begins, and step 7 at 3.4 s, where
// the player gets control; the bodies are released at 3.5 s. The player reference is tested again
// after waits, since Step may have detached them meanwhile.
Sequence CarBoarding::RideCar() {
    const DoorScript& script = kCarDoorScript;
    // A speed of 0 keeps the previous rate. Here ride[0] sets 3, which holds until ride[5] shuts
    // the door at 10 and ride[6] returns it to 3.
    auto door = [this](const DoorStep& s) {
        doorAngles = s.angle;
        if (s.speed > 0) doorSpeed = s.speed;
    };
    // 0.
    if (!playerControl) co_return;
    OnRideStart();
    StopSequence("GetOffCar");
    CancelLayerRestores(scene());
    SetKinematic(true);
    if (playerGun) playerGun->SwitchWeapon(4);
    DisableLayerCollisions();
    // Dereferences playerControl without a test, so each call has to follow a null check. It is
    // repeated after the first wait to override anything that gave the player movement back in
    // between.
    auto holdStill = [this] {
        playerControl->controlable = false;
        if (playerControl->_characterController) playerControl->_characterController->enabled = false;
    };
    holdStill();
    playerControl->handsOnHandle = false;
    playerControl->inputX = playerControl->inputY = 0.0f;
    transformSpeed = 2.0f;
    getInPos1 = true;
    getsInCar = false;
    ridingCar = false;
    if (_car) {
        // The drive model may be enabled now, but controlable stays false until step 7, so the car
        // does not answer the controls while its driver climbs in.
        if (member_->switchesComponent) _car->enabled = true;
        _car->controlable = false;
    }
    doorAnim = true;
    DoorFree(false, true);
    door(script.ride[0]);
    co_await Wait(kRideWaits[0]);
    // 1.
    if (!playerControl) co_return;
    DisableLayerCollisions();
    // Keeps the world pose, so the character does not jump; from here the car carries them and
    // their local pose is relative to it.
    playerControl->transform().SetParent(&transform(), true);
    holdStill();
    if (_playerAnim) _playerAnim->CrossFadeInFixedTime("EnteringCar", 0.2f);
    co_await Wait(kRideWaits[1]);
    // 2.
    PlayDoorSound(1);
    door(script.ride[1]);
    co_await Wait(kRideWaits[2]);
    // 3.
    door(script.ride[2]);
    // Both flags change without a wait between them, so busy() stays true and no other vehicle can
    // take the claim. Step 7 hands over from getsInCar to ridingCar in the same way.
    getInPos1 = false;
    getsInCar = true;
    if (playerControl) playerControl->handsOnHandle = false;
    co_await Wait(kRideWaits[3]);
    door(script.ride[3]); // 4.
    co_await Wait(kRideWaits[4]);
    door(script.ride[4]); // 5.
    co_await Wait(kRideWaits[5]);
    door(script.ride[5]); // 6.
    co_await Wait(kRideWaits[6]);
    // 7.
    if (!playerControl) co_return;
    playerControl->handsOnHandle = true;
    if (_car) _car->controlable = true;
    getsInCar = false;
    ridingCar = true;
    door(script.ride[6]);
    playerControl->carCam = interiorCam;
    playerControl->ridingCar = true;
    // The on-foot step emptied the grips while the player walked here: hand them over again.
    if (playerControl->handBikePos.size() < 2) playerControl->handBikePos.resize(2);
    playerControl->handBikePos[0] = leftHand;
    playerControl->handBikePos[1] = rightHand;
    // Leaving is allowed from here, 0.1 s before the release below. If GetOffCar stops this
    // sequence in that gap, its own ending or Throw does the release instead.
    canIntract = true;
    PlayDoorSound(0);
    co_await Wait(kRideWaits[7]);
    // 8.
    DoorFree(true, false);
    SetKinematic(false);
    doorAnim = false;
    OnRideEnd();
}

Sequence CarBoarding::GetOffCar() {
    const DoorScript& script = kCarDoorScript;
    auto door = [this](const DoorStep& s) {
        doorAngles = s.angle;
        if (s.speed > 0) doorSpeed = s.speed;
    };
    // 0.
    if (!playerControl) co_return;
    OnExitStart();
    StopSequence("RideCar");
    // Sampled once for the two tests in this step. Under 2 km/h the whole car is frozen; under 10
    // the door body is made kinematic. At 5 km/h, for instance, the car rolls on while its door is
    // swung by hand.
    const float speed = _car ? _car->currentSpeed : 0.0f;
    if (speed < 2.0f) SetKinematic(true);
    if (_car) {
        _car->controlable = false;
        if (member_->switchesComponent) _car->enabled = false;
    }
    PlayerControl& p = *playerControl;
    p.handsOnHandle = false;
    p.handIKwightL = p.handIKwightR = 0.0f;
    p.inputX = p.inputY = 0.0f;
    if (_playerAnim) {
        _playerAnim->SetFloat("moveX", 0.0f);
        _playerAnim->SetFloat("moveY", 0.0f);
    }
    p.ridingCar = false;
    if (p.carCam) p.carCam->SetActive(false);
    EnableFollowListener();
    if (_playerAnim) _playerAnim->CrossFadeInFixedTime("ExitingCar", 0.2f);
    getInPos1 = true;
    doorAnim = true;
    transformSpeed = 0.5f;
    door(script.exit[0]);
    if (HingeJoint* hinge = Door()) {
        hinge->useLimits = false;
        if (speed < 10.0f)
            if (RigidBody* body = hinge->GetComponent<RigidBody>()) body->SetKinematic(true);
        PlayDoorSound(1);
    }
    co_await Wait(kExitWaits[0]);
    door(script.exit[1]); // 1.
    co_await Wait(kExitWaits[1]);
    // 2.
    transformSpeed = 1.5f;
    door(script.exit[2]);
    // Reads the speed afresh, 1 s after leaving began, so a car that has braked in the meantime
    // lets the player step out normally.
    if (_car && _car->currentSpeed > member_->throwOutAbove) {
        // Thrown out: the fall owns the player now, so this sequence ends with what it held
        // released, instead of handing a controllable body back to a ragdoll 1.8 s later.
        Throw(false);
        co_return;
    }
    co_await Wait(kExitWaits[2]);
    door(script.exit[3]); // 3.
    co_await Wait(kExitWaits[3]);
    PlayDoorSound(0); // 4.
    co_await Wait(kExitWaits[4]);
    // 5.
    if (playerControl) {
        // The character is detached from the car before their mover and controls come back, and
        // contacts with vehicles return last of all.
        playerControl->transform().SetParent(nullptr, true);
        if (playerControl->_characterController) playerControl->_characterController->enabled = true;
        playerControl->controlable = true;
    }
    getInPos1 = getsInCar = ridingCar = false;
    canIntract = true;
    ReleaseFromSequence();
    EnableLayerCollisions();
}

// What both sequences leave held until their last step: the door and the car's bodies.
void CarBoarding::ReleaseFromSequence() {
    doorSpeed = 3.0f;
    DoorFree(true, false);
    SetKinematic(false);
    doorAnim = false;
}

Vec3 CarBoarding::ThrowVelocity() const { return transform().up() * 15.0f; }

void CarBoarding::LoseControl() { Throw(true); }

// stopExit is false when GetOffCar itself is the caller, since that sequence ends on its own with
// co_return; a crash passes true to stop it from outside.
void CarBoarding::Throw(bool stopExit) {
    if (!playerControl) return;
    // Whatever sequence is running ends here: the fall owns the player from now on.
    StopSequence("RideCar");
    if (stopExit) StopSequence("GetOffCar");
    OnLoseControl();
    PlayerControl& p = *playerControl;
    // Limits the length and keeps the direction. The default 15 m/s passes unchanged, while a
    // member returning 30 m/s would be scaled to 20.
    Vec3 throwVelocity = ThrowVelocity();
    if (throwVelocity.Magnitude() > kMaxThrowSpeed)
        throwVelocity = throwVelocity.Normalized() * kMaxThrowSpeed;
    for (RigidBody* body : p.gameObject().GetComponentsInChildren<RigidBody>(true))
        body->SetVelocity(throwVelocity);
    if (frontGlass) frontGlass->BreakGlass();
    if (_playerAnim) {
        _playerAnim->CrossFade("NoVehicle", 0.2f);
        _playerAnim->SetLayerWeight(kRidingLayer, 0.0f);
    }
    ridingWeight = 0.0f;
    canIntract = false;
    if (_car) _car->controlable = false;
    // While this is set, Step hides the button and ignores presses, so the player cannot board
    // again in mid-fall even though canIntract ends up true below.
    p.loseControl = true;
    p.ridingCar = false;
    if (p.carCam) p.carCam->SetActive(false);
    EnableFollowListener();
    p.transform().SetParent(nullptr, true);
    p.handsOnHandle = false;
    getInPos1 = getsInCar = ridingCar = false;
    ReleaseFromSequence();
    doorAngles = 0.0f;
    canIntract = true;
    // Cancelling first leaves a single pending restore. The 0.2 s delay lets the body get clear of
    // the car before contacts resume: at 15 m/s that is about 3 m.
    CancelInvoke(kLayerRestore);
    Invoke(kLayerRestore, 0.2f, [this] { EnableLayerCollisions(); });
}

void CarBoarding::OnCollisionEnter(const Collision& collision) {
    // Only a car under the player's control throws them, so knocks against a parked car or during
    // boarding do nothing. Throw clears controlable, so further contacts from the same crash are
    // ignored as well.
    if (collision.relativeVelocity.Magnitude() > member_->crashSpeed && _car && _car->controlable) {
        const PlayerControl* player = playerControl.Get();
        LoseControl();
        OfferButton(false, player);
    }
}

} // namespace nagar
