#include "RidingBike.h"

// Per tick, while a player is attached: the "F" button (answered only by the vehicle holding
// the player's claim), the detach distance, the contacts kept off while on the bike, the ground
// below the bike, then the character and the riding layer (PlayerControl) and the camera
// (BikeCamera). Getting on, getting off and the helmet are timed sequences; getting off and a
// throw stop the others, so no step of one runs on a rider another has already let go.

#include "BikeControl.h"
#include "RidingButtons.h"

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/base/Log.h"
#include "engine/base/MathUtil.h"
#include "engine/input/Input.h"
#include "engine/physics/CharacterMover.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "game/cameras/BikeCamera.h"
#include "game/cameras/CamPos.h"
#include "game/core/Controls.h"
#include "game/core/Easing.h"
#include "game/core/Layers.h"
#include "game/core/Tags.h"
#include "game/player/PlayerControl.h"
#include "game/weapons/PlayerGun.h"

#include <algorithm>
#include <cmath>

namespace nagar {

namespace {

void Show(const Ref<SceneObject>& o, bool on) { ShowIfSet(o, on); }

// Flattened onto the ground plane; `fallback` when it has no horizontal part.
Vec3 Flat(Vec3 v, const Vec3& fallback) {
    v.y = 0.0f;
    return v.Magnitude() > 1e-4f ? v.Normalized() : fallback;
}

} // namespace

std::string RidingBikeProblems(const RidingBike& riding) {
    if (!riding.bike && !riding.GetComponent<BikeControl>()) return "no drive model";
    if (!riding.sitPos) return "no saddle point";
    if (!riding.leftHand || !riding.rightHand) return "a grip is missing";
    if (!riding.leftLeg || !riding.rightLeg) return "a foot peg is missing";
    if (!riding.bikeCamTarget) return "no camera target";
    if (!riding.bikeCamTarget->gameObject().GetComponent<CamPos>()) return "the camera target has no camera values";
    if (riding.headlightSounds.size() < 2 || !riding.headlightSounds[0] || !riding.headlightSounds[1])
        return "fewer than two headlight sounds";
    return {};
}

void RidingBike::Start() {
    bike = Ref<BikeControl>(GetComponent<BikeControl>());
    bikeEnterButt = Ref<SceneObject>(HudChild(scene(), "EnteringVehicle", member_->enterButtonChild));
    ShowButton(false);
    // The HUD's steering buttons and joystick, when the HUD has them.
    FindRidingButtons(scene(), Abutton, Dbutton, Joybutton);
    // A bike that appears while someone rides leaves their contacts as the ride set them.
    bool anyoneRiding = false;
    for (VehicleBoarding* b : scene().FindObjectsOfType<VehicleBoarding>())
        anyoneRiding = anyoneRiding || (b != this && b->busy());
    if (!anyoneRiding) EnableLayerCollisions();
    if (std::string problem = RidingBikeProblems(*this); !problem.empty())
        LogWarning(gameObject().name() + ": riding limited, " + problem);
}

void RidingBike::ShowButton(bool on) { Show(bikeEnterButt, on); }

void RidingBike::OnTriggerEnter(Collider& other) { Attach(other); }

// A player standing in the volume when it was made (or put there) is taken on the next step;
// a falling or dead one is not, or the detach rule and this would trade them every step.
void RidingBike::OnTriggerStay(Collider& other) {
    if (playerControl || !other.CompareTag(tags::Player)) return;
    Attach(other);
}

void RidingBike::Attach(Collider& other) {
    if (!other.CompareTag(tags::Player)) return;
    Transform* root = &other.transform();
    while (root->parent()) root = root->parent();
    nagar::PlayerControl* player = root->gameObject().GetComponent<nagar::PlayerControl>();
    if (!player) return;
    if (playerControl.Get() == player && busy()) {
        PlayerThat = Ref<SceneObject>(other.gameObject());
        return;
    }
    if (!playerControl && (player->died || player->loseControl)) return;
    playerControl = Ref<nagar::PlayerControl>(*player);
    PlayerThat = Ref<SceneObject>(other.gameObject());
    _playerAnim = Ref<Animator>(root->gameObject().GetComponent<Animator>());
    playerGun = Ref<PlayerGun>(root->gameObject().GetComponent<PlayerGun>());
    playerDistance = Vec3::Distance(transform().position(), player->transform().position());
    // Passing by on another vehicle: noticed, but its grips and flags stay that vehicle's.
    if (heldElsewhere(player)) return;
    player->iships = true;
    HandOverLimbs();
}

void RidingBike::HandOverLimbs() {
    if (!playerControl) return;
    playerControl->handBikePos = {leftHand, rightHand};
    playerControl->legBikePos = {leftLeg, rightLeg};
}

void RidingBike::Detach() {
    playerControl = {};
    playerDistance = 0.0f;
}

void RidingBike::Tick() {
    // 1. The collider that brought the player in was switched off (a character switch).
    if (PlayerThat && !PlayerThat->activeInHierarchy()) {
        PlayerThat = {};
        OfferButton(false, playerControl.Get());
        return;
    }
    // 2. The button, "F" and the detach distance.
    if (playerControl) {
        const nagar::PlayerControl& player = *playerControl;
        const bool mine = claims();
        if (!player.died && !player.loseControl && playerDistance < member_->showButtonBelow) {
            OfferButton(true, &player);
            const Input* input = scene().runtime().FindService<Input>();
            if (mine && input && input->GetButtonDown(controls::Enter) && !getInPos && !sitsOnBike && !getOffBike &&
                canIntract) {
                canIntract = false;
                if (onTheBike)
                    StartSequence("GetOffBike", GetOffBike());
                else
                    StartSequence("RideBike", RideBike());
            }
        } else {
            if (playerDistance > member_->detachAbove && ridingWeight == 0.0f && !onTheBike) Detach();
            OfferButton(false, &player);
        }
    }
    // 3.
    if (onTheBike) DisableLayerCollisions();
    // 4-5.
    bikeZangle = Vec3::Angle(transform().up(), Vec3::Up());
    CheckGround();
    // 6.
    if (playerControl) {
        PlayerControl();
        BikeCamera();
    }
}

void RidingBike::CheckGround() {
    RaycastHit hit;
    if (scene().Service<PhysicsWorld>().Raycast(transform().position(), Vec3::Down(), &hit, 3.0f)) {
        groundPos = hit.point;
        groundFound_ = true;
    }
}

float RidingBike::GroundHeight() const { return groundFound_ ? groundPos.y : transform().position().y; }

Vec3 RidingBike::SidePoint() const {
    Vec3 p = transform().position() + (playerOnLeft ? -transform().right() : transform().right());
    p.y = GroundHeight();
    return p;
}

void RidingBike::PhysicsStep() {
    // The rider's weight, added once a step: added from the frame tick it would pile up between
    // steps and press harder the higher the frame rate.
    if (playerControl && playerWeight != 0.0f)
        if (RigidBody* body = GetComponent<RigidBody>()) body->AddForce(transform().up() * -playerWeight);
    // The pegs: above walking pace the feet go on, below it they come off; exactly at the
    // threshold neither, so the feet stay as they were.
    if (!playerControl || !onTheBike || !bike) return;
    const float s = bike->currentSpeed;
    if (s > member_->pegsAbove) playerControl->legsOnIK = true;
    if (s < member_->pegsAbove) {
        playerControl->legsOnIK = false;
        playerControl->legIKweightL = playerControl->legIKweightR = 0.0f;
    }
}

void RidingBike::Headlight() {
    const Input* input = scene().runtime().FindService<Input>();
    const bool pressed = input && input->GetButtonDown(controls::Light);
    const bool pad = input && input->GetAxis(controls::DPadHorizontal) == -1.0f;
    if ((pressed || pad) && onTheBike && !playerControl->loseControl && !_AxisInUse) {
        _AxisInUse = true;
        headLightToggle = !headLightToggle;
        Show(headLights, headLightToggle);
        const size_t clip = headLightToggle ? 1 : 0;
        if (headlightAudio && clip < headlightSounds.size() && headlightSounds[clip])
            headlightAudio->PlayOneShot(headlightSounds[clip]);
    }
    if (!pressed && !pad) _AxisInUse = false;
}

void RidingBike::PlayerControl() {
    if (!playerControl) return;
    nagar::PlayerControl& player = *playerControl;
    Transform& character = player.transform();
    const float dt = time().delta;
    // 1-3.
    Headlight();
    playerDistance = Vec3::Distance(transform().position(), character.position());
    playerWeight = EaseToward(playerWeight, playerWeightOnBike ? 2000.0f : 0.0f,
                              dt * (playerWeightOnBike ? 35.0f : 10.0f));
    // 4. The helmet travels from the hand to the head.
    if (getHelmetPos && player.currentHelmet && player.helmetPos) {
        Transform& h = player.currentHelmet->transform();
        if (h.parent() != player.helmetPos.Get()) h.SetParent(player.helmetPos.Get(), true);
        h.SetLocalPosition(Vec3::MoveTowards(h.localPosition(), Vec3{}, 2.0f * dt));
        h.SetLocalRotation(Quat::RotateTowards(h.localRotation(), Quat::Identity(), 1000.0f * dt));
    }
    // 5. Walking to the side, facing the bike.
    if (getInPos) {
        const Vec3 facing = Flat(transform().position() - character.position(), character.forward());
        character.SetRotation(EaseRotation(character.rotation(), Quat::LookRotation(facing), 4.0f * dt));
        character.SetPosition(EaseToward(character.position(), SidePoint(), Clamp01(3.0f * dt)));
    }
    // 6. Onto the saddle; a bike still marked crashed by its fall is set right.
    if (sitsOnBike) {
        if (bike && bike->loseControl && !player.loseControl) bike->loseControl = false;
        character.SetLocalRotation(EaseRotation(character.localRotation(), Quat::Identity(), 4.0f * dt));
        if (sitPos) character.SetPosition(EaseToward(character.position(), sitPos->position(), Clamp01(3.0f * dt)));
    }
    // 7. Stepping down to the side, facing the way the bike points.
    if (getOffBike) {
        const Vec3 ahead = Flat(transform().forward(), character.forward());
        character.SetRotation(EaseRotation(character.rotation(), Quat::LookRotation(ahead), 4.0f * dt));
        character.SetPosition(EaseToward(character.position(), SidePoint(), Clamp01(3.0f * dt)));
    }
    // 8.
    if (resetPlayerRot)
        character.SetLocalRotation(EaseRotation(character.localRotation(), Quat::Identity(), 4.0f * dt));
    // 9. Which side to get on: the one the character stands on, mirrored for the right.
    const float yaw = Quat::FromToRotation(character.forward(), transform().forward()).EulerAngles().y;
    if (!onTheBike) {
        if (_playerAnim && claims()) _playerAnim->SetBool("BikeMirror", yaw < 180.0f);
        playerOnLeft = yaw >= 180.0f;
    }
    // 10. A fall of the player while attached throws them off, once per fall.
    if (player.loseControl && !playerLostControl) {
        playerLostControl = true;
        LoseControl();
        if (!playerControl) return;
    }
    if (!player.loseControl) playerLostControl = false;
    // 11.
    if (onTheBike) {
        bikeXangle = Vec3::Angle(transform().forward(), Vec3::Up());
        if (!getInPos && !sitsOnBike && !getOffBike && bike) {
            const float lean = bike->steer * Clamp(bike->currentSpeed / 500.0f, -0.32f, 0.32f);
            Vec3 local = character.localPosition();
            local.x = EaseToward(local.x, lean, Clamp01(8.0f * dt));
            character.SetLocalPosition(local);
            if (_playerAnim) _playerAnim->SetFloat("moveX", lean * 3.0f);
        }
        if (bike && bike->controlable && bike->currentSpeed < member_->helmetBelow) {
            holdTime += dt;
            if (holdTime > member_->helmetAfter && !player.wearingHelmet && !player.takeOffHelmet &&
                !IsSequenceRunning("WearHelmet"))
                StartSequence("WearHelmet", WearHelmet());
        } else {
            holdTime = 0.0f;
        }
        ridingWeight = MoveTowards(ridingWeight, 1.0f, 3.0f * dt);
    } else {
        if (bike && bike->currentSpeed > member_->riderlessFallAbove) bike->loseControl = true;
        ridingWeight = MoveTowards(ridingWeight, 0.0f, 3.0f * dt);
    }
    // 12. Only the vehicle holding the claim drives the riding layer.
    if (_playerAnim && claims()) {
        _playerAnim->SetLayerWeight(CarBoarding::kRidingLayer, ridingWeight);
        _playerAnim->SetFloat("BikeLeg", 1.0f - (bike ? bike->playerWeightShift : 0.0f));
    }
}

void RidingBike::BikeCamera() {
    if (!claims()) return;
    const bool driving = bike && bike->controlable && playerControl && playerControl->handsOnHandle;
    HandCamera(driving, bikeCamTarget, member_->camDistance, member_->camHeight);
}

void RidingBike::DisableLayerCollisions() {
    scene().Service<PhysicsWorld>().IgnoreLayerCollision(layers::Player, layers::Car, true);
}

void RidingBike::EnableLayerCollisions() {
    scene().Service<PhysicsWorld>().IgnoreLayerCollision(layers::Player, layers::Car, false);
}

Sequence RidingBike::RideBike() {
    if (!playerControl || !bike) {
        canIntract = true;
        co_return;
    }
    const BikeWaits& waits = kBikeWaits;
    auto holdStill = [this] {
        playerControl->controlable = false;
        if (playerControl->_characterController) playerControl->_characterController->enabled = false;
    };
    // 0. Whatever a throw left pending is over: this ride sets the contacts itself.
    StopSequence("GetOffBike");
    CancelLayerRestores(scene());
    bike->hasRider = true;
    {
        nagar::PlayerControl& p = *playerControl;
        p.iships = false;
        p.legIKweightL = p.legIKweightR = 0.0f;
        if (playerGun) playerGun->SwitchWeapon(4);
        DisableLayerCollisions();
        holdStill();
        p.handsOnHandle = false;
        p.inputX = p.inputY = 0.0f;
    }
    getInPos = true;
    sitsOnBike = false;
    if (bikeZangle > member_->lyingAbove) {
        // Lying down: lift it first.
        onTheBike = true;
        if (_playerAnim) _playerAnim->CrossFade("Lifting", 0.2f);
        bike->StartGetUp();
        co_await Wait(waits.lying);
        // 1.
        if (bike) bike->loseControl = false;
        co_await Wait(waits.lifted);
    } else {
        bike->loseControl = false;
        co_await Wait(waits.upright);
    }
    // 2. The swing onto the saddle; the on-foot steps emptied the grips and pegs on the way.
    if (!playerControl) co_return;
    DisableLayerCollisions();
    onTheBike = true;
    playerControl->transform().SetParent(&transform(), true);
    holdStill();
    if (_playerAnim) _playerAnim->CrossFade("Riding", 0.2f);
    getInPos = false;
    sitsOnBike = true;
    playerControl->handsOnHandle = true;
    HandOverLimbs();
    co_await Wait(waits.swing);
    // 3. Settling: the weight presses the bike down, and it obeys already.
    if (!playerControl) co_return;
    playerWeightOnBike = true;
    resetPlayerRot = true;
    if (_playerAnim) _playerAnim->CrossFade("Sitting", 0.2f);
    playerControl->handsOnHandle = false;
    if (bike) bike->controlable = true;
    // As in a car: the steering pair while riding, the joystick on foot.
    Show(Joybutton, false);
    Show(Abutton, true);
    Show(Dbutton, true);
    co_await Wait(waits.settle);
    // 4.
    if (!playerControl) co_return;
    playerWeightOnBike = false;
    sitsOnBike = false;
    playerControl->handsOnHandle = true;
    canIntract = true;
    co_await Wait(waits.grip);
    // 5.
    resetPlayerRot = false;
}

Sequence RidingBike::GetOffBike() {
    const BikeWaits& waits = kBikeWaits;
    if (!playerControl || !bike) {
        canIntract = true;
        co_return;
    }
    // 0. Getting off ends getting on and the helmet where they stand.
    StopSequence("RideBike");
    StopHelmet();
    {
        nagar::PlayerControl& p = *playerControl;
        p.legIKweightL = p.legIKweightR = 0.0f;
        p.legsOnIK = false;
    }
    DisableLayerCollisions();
    resetPlayerRot = false;
    playerWeightOnBike = false;
    if (_playerAnim) _playerAnim->CrossFade("GetOff", 0.2f);
    if (bike->currentSpeed > member_->throwOffAbove) {
        co_await Wait(waits.off[0]);
        // 1. Too fast to step off: thrown.
        Throw(true);
        co_return;
    }
    bike->controlable = false;
    bike->loseControl = false;
    bike->hasRider = false;
    playerControl->handsOnHandle = false;
    sitsOnBike = false;
    co_await Wait(waits.off[1]);
    // 2.
    if (bike) bike->loseControl = false;
    getOffBike = true;
    if (playerControl) playerControl->transform().SetParent(nullptr, true);
    co_await Wait(waits.off[2]);
    // 3.
    onTheBike = false;
    getOffBike = false;
    if (playerControl) {
        if (playerControl->_characterController) playerControl->_characterController->enabled = true;
        playerControl->controlable = true;
    }
    Show(Joybutton, true);
    Show(Abutton, false);
    Show(Dbutton, false);
    co_await Wait(waits.off[3]);
    // 4.
    if (playerControl) playerControl->handsOnHandle = false;
    EnableLayerCollisions();
    canIntract = true;
}

Sequence RidingBike::WearHelmet() {
    const BikeWaits& waits = kBikeWaits;
    if (!playerControl || !bike) co_return;
    // 0. "F" waits until the helmet is on: getting off mid-way would leave the bike to obey alone.
    canIntract = false;
    helmetInHand_ = false;
    bike->loseControl = false;
    DisableLayerCollisions();
    if (playerGun) playerGun->SwitchWeapon(4);
    {
        nagar::PlayerControl& p = *playerControl;
        p.handsOnHandle = false;
        p.handIKwightL = p.handIKwightR = p.legIKweightL = p.legIKweightR = 0.0f;
    }
    bike->controlable = false;
    co_await Wait(waits.helmet[0]);
    // 1.
    if (_playerAnim) _playerAnim->CrossFade("Helmet", 0.2f);
    co_await Wait(waits.helmet[1]);
    // 2. The helmet appears in the hand.
    if (playerControl && playerControl->helmetHandPos && !playerControl->helmetMesh.empty()) {
        Transform* hand = playerControl->helmetHandPos.Get();
        if (SceneObject* helmet =
                scene().Spawn(playerControl->helmetMesh, hand->position(), hand->rotation(), &hand->gameObject())) {
            helmet->transform().SetLocalPosition({});
            helmet->transform().SetLocalRotation(Quat::Identity());
            playerControl->currentHelmet = Ref<SceneObject>(*helmet);
            helmetInHand_ = true;
        }
    }
    co_await Wait(waits.helmet[2]);
    // 3.
    getHelmetPos = true;
    co_await Wait(waits.helmet[3]);
    // 4.
    helmetInHand_ = false;
    if (playerControl) {
        playerControl->handsOnHandle = true;
        playerControl->wearingHelmet = true;
    }
    if (bike) bike->controlable = true;
    canIntract = true;
    co_await Wait(waits.helmet[4]);
    // 5.
    getHelmetPos = false;
}

void RidingBike::StopHelmet() {
    if (!IsSequenceRunning("WearHelmet")) return;
    StopSequence("WearHelmet");
    if (playerControl && helmetInHand_ && playerControl->currentHelmet && playerControl->helmetPos) {
        Transform& h = playerControl->currentHelmet->transform();
        h.SetParent(playerControl->helmetPos.Get(), false);
        h.SetLocalPosition({});
        h.SetLocalRotation(Quat::Identity());
        playerControl->wearingHelmet = true;
    }
    helmetInHand_ = false;
    getHelmetPos = false;
}

void RidingBike::LoseControl() { Throw(false); }

void RidingBike::Throw(bool fromGetOff) {
    if (!playerControl) return;
    // Whatever sequence runs ends here: the fall owns the player from now on.
    StopSequence("RideBike");
    StopHelmet();
    if (!fromGetOff) StopSequence("GetOffBike");
    nagar::PlayerControl& p = *playerControl;
    // 1.
    p.iships = true;
    Show(Joybutton, true);
    Show(Abutton, true);
    Show(Dbutton, true);
    p.legIKweightL = p.legIKweightR = 0.0f;
    // 2.
    canIntract = false;
    if (bike) {
        bike->controlable = false;
        bike->loseControl = true;
        bike->hasRider = false;
    }
    p.loseControl = true;
    if (p.transform().IsChildOf(transform())) p.transform().SetParent(nullptr, true);
    p.handsOnHandle = false;
    playerWeightOnBike = onTheBike = getInPos = sitsOnBike = getOffBike = false;
    // 3. Off the bike the way it was going, the ragdoll spinning as the bike did.
    if (bike && bike->m_rigidBody) {
        Vec3 velocity = transform().up() * 6.0f + transform().forward() * std::fabs(bike->rpm / 15.0f);
        if (velocity.Magnitude() > CarBoarding::kMaxThrowSpeed)
            velocity = velocity.Normalized() * CarBoarding::kMaxThrowSpeed;
        const Vec3 spin = bike->m_rigidBody->angularVelocity() * 0.5f;
        for (RigidBody* body : p.gameObject().GetComponentsInChildren<RigidBody>(true)) {
            body->SetVelocity(velocity);
            body->SetAngularVelocity(spin);
            body->AddForce(transform().up() * 500.0f);
        }
    }
    // 4.
    canIntract = true;
    CancelInvoke(kLayerRestore);
    Invoke(kLayerRestore, 2.0f, [this] { EnableLayerCollisions(); });
}

void RidingBike::OnCollisionEnter(const Collision& collision) {
    if (!bike || collision.relativeVelocity.Magnitude() <= member_->crashSpeed || bike->loseControl) return;
    if (playerControl) {
        const nagar::PlayerControl* player = playerControl.Get();
        LoseControl();
        OfferButton(false, player);
    } else {
        bike->loseControl = true;
    }
}

} // namespace nagar
