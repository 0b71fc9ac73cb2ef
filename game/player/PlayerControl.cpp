#include "PlayerControl.h"

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/base/Log.h"
#include "engine/base/MathUtil.h"
#include "engine/input/Input.h"
#include "engine/physics/CharacterMover.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "engine/scene/Runtime.h"
#include "engine/ui/CanvasGroup.h"
#include "game/core/Controls.h"
#include "game/core/Easing.h"
#include "game/core/Layers.h"
#include "game/player/CarriedGun.h"
#include "game/player/PlayerDeath.h"
#include "game/player/RagdollHelper.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nagar {

// --- small helpers ------------------------------------------------------------------------

namespace {

// A wanted yaw kept a usable number: whole turns come off once it has wound far enough to lose
// precision, and one that is not a number at all gives way to the body's yaw.
float KeptYaw(float yaw, float bodyYaw) {
    if (!std::isfinite(yaw)) return bodyYaw;
    constexpr float kWound = 36000.0f; // a hundred turns: still a hundredth of a degree precise
    return std::fabs(yaw) > kWound ? std::fmod(yaw, 360.0f) : yaw;
}

} // namespace

float PlayerControl::Axis(std::string_view name) const { return input_ ? input_->GetAxis(name) : 0.0f; }
bool PlayerControl::Button(std::string_view name) const { return input_ && input_->GetButton(name); }
bool PlayerControl::ButtonDown(std::string_view name) const { return input_ && input_->GetButtonDown(name); }
bool PlayerControl::ButtonUp(std::string_view name) const { return input_ && input_->GetButtonUp(name); }

bool PlayerControl::JumpLayerIn(const char* state) const {
    // Without a controller the character can still jump: it counts as standing, never mid-jump.
    if (!_animator) return std::string_view(state) == "DoNoJump";
    return _animator->IsInState(kJumpLayer, state);
}

void PlayerControl::SetLayerWeight(int layer, float weight) {
    if (_animator) _animator->SetLayerWeight(layer, weight);
}

bool PlayerControl::FollowCameraAiming() const { return smoothFollowClip && smoothFollowClip->aiming; }

// --- start-up -----------------------------------------------------------------------------

void PlayerControl::Start() {
    input_ = scene().runtime().FindService<Input>();
    keyboard = !(input_ && input_->touchMode());
    isJumping = false;
    slideX = transform().eulerAngles().y;
    if (!butts.empty() && butts[0] && butts[0]->transform().parent())
        playerCanvasGroup = Ref<ui::CanvasGroup>(
            butts[0]->transform().parent()->gameObject().GetComponent<ui::CanvasGroup>());
    bodyParts.clear();
    for (RigidBody* body : gameObject().GetComponentsInChildren<RigidBody>(true)) {
        body->SetKinematic(true);
        body->interpolation = RigidbodyInterpolation::Interpolate;
        bodyParts.emplace_back(body);
        if (body->gameObject().name().find("mixamorig:Hips") != std::string::npos)
            hipsRig = Ref<RigidBody>(body);
    }
    if (Camera* main = Camera::main(scene()))
        smoothFollowClip = Ref<AimMode>(main->transform().root().gameObject().GetComponent<AimMode>());
}

// --- frame tick ---------------------------------------------------------------------------

void PlayerControl::ViewButton() {
    const float dt = time().delta;
    // A long hold hides or shows the HUD, once per hold.
    if (Button(controls::View)) {
        camTimer += dt;
        if (RoundHalfToEven(camTimer) == 2) {
            if (playerCanvasGroup) {
                SceneObject& hudRoot = playerCanvasGroup->transform().root().gameObject();
                hudRoot.SetActive(!hudRoot.activeSelf());
            }
            camTimer = 99.0f;
        }
    }
    if (ButtonUp(controls::View)) camTimer = 0.0f;
    // A press switches the view; the cameras' CameraSwitch does that.
}

void PlayerControl::HealthAndDeath() {
    const float dt = time().delta;
    if (playerHealth <= 0) {
        died = true;
        playerHealth = 0;
    } else if (playerHealth > 100) {
        playerHealth = 100;
    }
    if (died) {
        // The death sequence itself (slow motion, the reload) belongs to the death component.
        if (playerCanvasGroup) playerCanvasGroup->alpha -= 6.0f * dt;
        boxingAdrenalin = 0;
        if (playerDeath) playerDeath->GetKilled();
        controlable = false;
        loseControl = true;
        if (vocal) vocal->volume = 0;
    } else if (playerCanvasGroup) {
        playerCanvasGroup->alpha += 0.3f * dt;
    }
}

void PlayerControl::TakeDamage(int damageAmount) {
    // Saturating: no amount wraps a dying player round to full health.
    const long long health = (long long)playerHealth - damageAmount;
    playerHealth =
        int(std::clamp<long long>(health, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    if (playerHealth <= 0) died = true;
}

void PlayerControl::Footsteps() {
    if (!footStep) return;
    if (loseControl || !controlable) {
        footStep->Stop();
        return;
    }
    // Paced by the real ground speed: 1 at a walk, about 1.7 at a run (cadence grows with the
    // square root of speed), 0 standing still.
    if (_characterController) {
        Vec3 v = _characterController->velocity();
        currentSpeed = std::sqrt(std::max(0.0f, Vec3{v.x, 0, v.z}.Magnitude() / kWalkSpeed));
    }
    if (!footStep->isPlaying()) {
        footStep->volume = 0.1f;
        if (!clips.empty()) footStep->clip = clips[0];
        footStep->Play();
    }
    if (currentSpeed > 0.2f && JumpLayerIn("DoNoJump")) {
        footStep->UnPause();
        footStep->pitch = time().scale < 1.0f ? currentSpeed / 10.0f
                                              : currentSpeed + footOffset - (isRunning ? 0.2f : 0.0f);
    } else {
        footStep->Pause();
    }
}

void PlayerControl::Tick() {
    const float dt = time().delta;
    ViewButton();
    HealthAndDeath();
    Footsteps();

    actionWeight = MoveTowards(actionWeight, combatMode ? 1.0f : 0.0f, 5.0f * dt);
    SetLayerWeight(kActionLayer, actionWeight);

    // The stick's feel is tuned at 60 frames a second, 0.04 a frame: the same per second at any
    // frame rate.
    const float ease = 0.04f * FramesAt60(time().unscaledDelta);
    inputX = std::clamp(MoveTowards(inputX, Axis(controls::Horizontal), ease), -1.0f, 1.0f);
    inputY = MoveTowards(inputY, Axis(controls::Vertical), ease);
    runWeight = std::clamp(runWeight, 0.0f, 1.0f);
    SetLayerWeight(kRunLayer, runWeight);

    if (isRunning) {
        boxingAdrenalin = 0;
        playerSpeed = kRunSpeed;
        runWeight += 3.0f * dt;
        inputX = std::clamp(inputX, -0.3f, 0.3f);
        if (FollowCameraAiming()) isRunning = false;
    } else {
        playerSpeed = kWalkSpeed;
        runWeight -= 3.0f * dt;
    }
    inputY = std::clamp(inputY, -1.0f, 1.0f);

    if (!controlable) {
        slideX = transform().eulerAngles().y;
        isRunning = false;
        boxingAdrenalin = 0;
        runWeight -= 3.0f * dt;
    } else if (!loseControl) {
        Move(inputX, inputY);
        Aiming();
    }
}

void PlayerControl::Move(float x, float y) {
    const float dt = time().delta;
    if (_animator) {
        _animator->SetFloat("moveX", x);
        _animator->SetFloat("moveY", y);
    }
    if (!combatMode && _characterController) {
        _characterController->Move(moveDiraction * dt);
        moverMoved_ = true;
    }

    const bool grounded = _characterController && _characterController->isGrounded();
    if (grounded) {
        if (isRunning) x = inputY > 0.5f ? x / 3.0f : 0.0f;
        Vec3 local{x, 0, y};
        if (ButtonDown(controls::Run) && !isAiming) {
            ++tap;
            Invoke("ResetTap", 0.3f, [this] { ResetTap(); });
        }
        const bool jumpAsked = tap == 2 || (ButtonDown(controls::Jump) && inputY > 0.2f && !combatMode);
        if (jumpAsked && JumpLayerIn("DoNoJump")) local.z *= inputY * 1.3f;
        moveDiraction = transform().TransformDirection(local) * playerSpeed;
        // A double tap of run jumps too, even with the stick centred.
        if ((tap == 2 || (ButtonDown(controls::Jump) && inputY > 0.2f)) && JumpLayerIn("DoNoJump") &&
            !combatMode) {
            moveDiraction.y = playerJumpForce;
            if (_animator) _animator->CrossFadeInFixedTime("Jump", 0.2f);
        }
        jumpWeight = EaseToward(jumpWeight, 0.0f, 5.0f * dt);
        isJumping = false;
    } else if (!loseControl && controlable) {
        jumpWeight = EaseToward(jumpWeight, 1.0f, 8.0f * dt);
        isJumping = true;
    }
    SetLayerWeight(kJumpLayer, jumpWeight);
    moveDiraction.y -= 20.0f * dt; // gravity of the capsule

    if (ButtonDown(controls::Run) && !FollowCameraAiming()) isRunning = true;
    if (ButtonUp(controls::Run)) {
        Invoke("DelayRun", 0.5f, [this] { DelayRun(); });
        if (tap == 0) isRunning = false;
    }
}

void PlayerControl::Aiming() {
    const float dt = time().delta;
    if (input_) {
        const float halfWidth = input_->screenSize().x * 0.5f;
        for (const Touch& t : input_->touches()) {
            if (t.position.x <= halfWidth) continue; // the left half is the joystick's
            slideY += t.deltaPosition.y * 0.5f;
            if (!isRunning) slideX += t.deltaPosition.x * 0.5f;
        }
    }
    // Mouse motion is a distance, taken as it comes at any frame rate.
    if (keyboard) {
        slideX += Axis(controls::LookX) * 0.5f;
        slideY += Axis(controls::LookY) * 0.5f;
    }
    slideY = std::isfinite(slideY) ? std::clamp(slideY, -45.0f, 45.0f) : 0.0f;
    // Running steers with the stick: 3 degrees a frame at 60 fps, the same per second at any rate.
    if (isRunning) slideX += Axis(controls::Horizontal) * 3.0f * FramesAt60(time().unscaledDelta);
    slideX = KeptYaw(slideX, transform().eulerAngles().y);

    if (_animator) _animator->SetFloat("AimAngle", slideY / -1.5f);
    if (aimPoint) {
        Vec3 p = aimPoint->localPosition();
        p.y = slideY / 20.0f;
        aimPoint->SetLocalPosition(p);
    }
    if (isPunching) {
        slideX = transform().eulerAngles().y;
    } else if (!isTalking) {
        transform().SetRotation(EaseRotation(transform().rotation(), Quat::Euler(0, slideX, 0), 7.0f * dt));
    }
}

// --- physics step -------------------------------------------------------------------------

void PlayerControl::PhysicsStep() {
    if (controlable) {
        handBikePos.clear();
        legBikePos.clear();
    }
    HealthAndDeath();
    CatchFallOutOfWorld();
    HipsStats();
    LostControl();
    LookAtIK();
    Bike();
    Combat();
}

void PlayerControl::HipsStats() {
    const float dt = time().delta;
    PhysicsWorld& physics = scene().Service<PhysicsWorld>();
    JumpCollision();
    if (hips) {
        RaycastHit hit;
        if (physics.Raycast(hips->position(), Vec3::Down(), &hit, 500.0f, kGroundProbeMask)) {
            currentHeight = hit.distance;
            // Standing on it: somewhere to come back to.
            if (hit.distance < 2.0f && _characterController && _characterController->enabled &&
                _characterController->isGrounded() && !(ragdollHelper && ragdollHelper->ragdolled())) {
                lastGround_ = hit.point;
                stood_ = true;
            }
        } else if (!handsOnHandle && !JumpLayerIn("Jump")) {
            loseControl = true; // nothing below: fall rather than float
            currentHeight = 1.0f;
        }
        fallOnBack = hips->forward().y > 0.0f;
    }

    if (!loseControl) {
        standWeight -= 3.0f * dt;
        if (camFollow) {
            Quat q = camFollow->localRotation();
            q.y = EaseToward(q.y, 0.0f, 5.0f * dt);
            camFollow->SetLocalRotation(q); // renormalised there
        }
    } else if (hipsSpeed >= 1.0f) {
        StopSequence("StandUp"); // still tumbling
        isStanding = false;
        standOnce = true;
        standWeight -= dt;
    } else if (!died) {
        isStanding = true;
        standWeight += 8.0f * dt;
        StartSequence("StandUp", StandUp());
    }

    if (!handsOnHandle && currentHeight > 10.0f && loseControl && vocal && !vocal->isPlaying() &&
        !fallSounds.empty()) {
        vocal->PlayOneShot(fallSounds[size_t(RandomWhole(scene().random(), 0, int(fallSounds.size()) - 1))],
                           0.2f);
    }
    if (!handsOnHandle && currentHeight > 5.0f && !JumpLayerIn("Jump") && controlable) loseControl = true;

    standWeight = std::clamp(standWeight, 0.0f, 1.0f);
    SetLayerWeight(kStandLayer, standWeight);
    // Only a limp body's speed tells rest from tumbling. A kinematic hips body reports the
    // motion the animation gives it, so read as moving it would cancel its own get-up.
    if (hipsRig) hipsSpeed = hipsRig->isKinematic() ? 0.0f : hipsRig->velocity().Magnitude();
}

void PlayerControl::LostControl() {
    // Death while getting up drops the body again as soon as the blend back lets it go limp;
    // otherwise a player who dies standing would stay standing.
    const bool diedStanding = died && ragdollHelper && ragdollHelper->state == RagdollState::animated;
    if (!(loseForce && loseControl && loseOnce) && !diedStanding) return;
    LogInfo("LostControl");
    // With a ragdoll blender the bodies go limp and carry on the character's motion. Without
    // one they stay kinematic, and a velocity kept on them would read as a body that never rests.
    if (ragdollHelper) {
        const bool wasUp = ragdollHelper->state == RagdollState::animated;
        ragdollHelper->SetRagdolled(true);
        // A get-up left waiting from an earlier fall must not cut this one short.
        if (wasUp) StopSequence("StandUp");
        // The capsule's velocity is that of its last move, which may be from before an earlier
        // fall: one switched on again and not moved since stands still.
        Vec3 carried = hipsRig ? hipsRig->velocity() : Vec3{};
        if (_characterController && _characterController->enabled)
            carried = moverMoved_ ? _characterController->velocity() : Vec3{};
        for (const Ref<RigidBody>& body : bodyParts)
            if (body) body->SetVelocity(carried);
    }
    loseForce = false;
    loseOnce = false;
    isJumping = false;
    moveDiraction = {};
    currentSpeed = 0;
    SetLayerWeight(kJumpLayer, 0);
    if (_characterController) _characterController->enabled = false;
    moverMoved_ = false;
    Invoke("LoseForce", 0.1f, [this] { LoseForce(); });
}

bool PlayerControl::WalkableGroundAt(float x, float z, Vec3* ground) const {
    // From well above anything the player has stood on, down to the kill depth.
    const float top = std::max(stood_ ? lastGround_.y : 0.0f, 0.0f) + 500.0f;
    RaycastHit hit;
    if (!scene().Service<PhysicsWorld>().Raycast({x, top, z}, Vec3::Down(), &hit, top - killDepth,
                                                 kGroundProbeMask))
        return false;
    *ground = hit.point;
    return true;
}

bool PlayerControl::SolidGroundAt(float x, float z, Vec3* ground) const {
    if (!WalkableGroundAt(x, z, ground)) return false;
    // Ground a body's length all around at about the same height: a limp body dropped here does
    // not roll off a ledge, a post or a kerb's edge.
    for (Vec3 d : {Vec3{2, 0, 0}, Vec3{-2, 0, 0}, Vec3{0, 0, 2}, Vec3{0, 0, -2}}) {
        Vec3 g;
        if (!WalkableGroundAt(x + d.x, z + d.z, &g) || std::fabs(g.y - ground->y) > 0.5f) return false;
    }
    return true;
}

void PlayerControl::CatchFallOutOfWorld() {
    const bool limp = ragdollHelper && ragdollHelper->ragdolled();
    const Vec3 body = limp && hips ? hips->position() : transform().position();
    if (!(body.y < killDepth)) return;

    // Straight above where it fell; else the nearest ground on the way back to where the player
    // last stood (or the world's origin, for a player who never stood anywhere): doubling steps
    // find ground, halving ones close in on its edge.
    const Vec3 fell{body.x, 0, body.z};
    const Vec3 home = stood_ ? Vec3{lastGround_.x, 0, lastGround_.z} : Vec3{};
    const float span = Vec3::Distance(fell, home);
    const Vec3 way = span > 0.0f ? (home - fell) / span : Vec3{};
    Vec3 ground;
    bool found = SolidGroundAt(fell.x, fell.z, &ground);
    if (!found && span > 0.0f) {
        Vec3 g;
        float miss = 0.0f, hitAt = span;
        for (float at = 1.0f; at < span; at *= 2.0f) {
            const Vec3 p = fell + way * at;
            if (WalkableGroundAt(p.x, p.z, &g)) {
                hitAt = at;
                break;
            }
            miss = at;
        }
        for (int i = 0; i < 32 && hitAt - miss > 0.25f; ++i) {
            const float mid = 0.5f * (miss + hitAt);
            const Vec3 p = fell + way * mid;
            (WalkableGroundAt(p.x, p.z, &g) ? hitAt : miss) = mid;
        }
        // In from the edge until the ground around is whole, so the body does not roll off.
        for (float at = hitAt + 2.0f; !found; at += 2.0f) {
            const Vec3 p = fell + way * std::min(at, span);
            found = SolidGroundAt(p.x, p.z, &ground);
            if (at >= span || at > hitAt + 200.0f) break;
        }
    }
    if (!found) ground = stood_ ? lastGround_ : Vec3{}; // nothing to stand on: where it stood

    LogWarning("player: fell out of the world at (" + std::to_string(body.x) + ", " + std::to_string(body.y) +
               ", " + std::to_string(body.z) + "); back on the ground at (" + std::to_string(ground.x) +
               ", " + std::to_string(ground.y) + ", " + std::to_string(ground.z) + ")");
    if (!limp) {
        transform().SetPosition(ground);
        moveDiraction = {};
        return;
    }
    // The root onto the ground and the ragdoll over it, hips a body's height up, at rest.
    const Vec3 shift = ground + Vec3{0, 1.0f, 0} - body;
    std::vector<std::pair<Transform*, Vec3>> parts;
    for (const Ref<RigidBody>& part : bodyParts)
        if (part) parts.emplace_back(&part->transform(), part->transform().position() + shift);
    transform().SetPosition(ground);
    for (auto& [t, p] : parts) t->SetPosition(p);
    for (const Ref<RigidBody>& part : bodyParts)
        if (part) {
            part->SetVelocity({});
            part->SetAngularVelocity({});
        }
}

void PlayerControl::LoseForce() {
    loseForce = true;
    controlable = false;
}

Sequence PlayerControl::StandUp() {
    co_await Wait(RandomWhole(scene().random(), 1, 2));
    jumpWeight = 0;
    if (!(isStanding && standOnce)) co_return; // an earlier one already got up
    if (died) co_return;                       // the dead stay down
    if (vocal && !getUpSounds.empty())
        vocal->PlayOneShot(
            getUpSounds[size_t(RandomWhole(scene().random(), 0, int(getUpSounds.size()) - 1))]);
    if (_animator) _animator->CrossFadeInFixedTime(fallOnBack ? "stand_back" : "stand_front", 0.1f);
    if (ragdollHelper) ragdollHelper->SetRagdolled(false);
    standOnce = false;
    loseOnce = true;
    if (_characterController) _characterController->enabled = true;
    co_await Wait(4.0);
    if (died) co_return; // died while getting up: the fall stage has dropped the body again
    if (_characterController) _characterController->enabled = true;
    isStanding = false;
    controlable = true;
    loseControl = false;
    loseOnce = true;
    co_await Wait(0.1);
    standOnce = true;
}

void PlayerControl::OnAnimatorIK(int) {
    Animator* animator = _animator.Get();
    if (!animator) return;
    if (aimPoint) {
        animator->SetLookAtPosition(aimPoint->position());
        animator->SetLookAtWeight(lookAtWeight);
    }
    auto reach = [animator](const std::vector<Ref<Transform>>& targets, AvatarIKGoal left, float leftWeight,
                            AvatarIKGoal right, float rightWeight) {
        const std::pair<AvatarIKGoal, float> goals[2] = {{left, leftWeight}, {right, rightWeight}};
        for (size_t i = 0; i < 2 && i < targets.size(); ++i) {
            const Transform* target = targets[i].Get();
            if (!target) continue;
            const auto [goal, weight] = goals[i];
            animator->SetIKPosition(goal, target->position());
            animator->SetIKRotation(goal, target->rotation());
            animator->SetIKPositionWeight(goal, weight);
            animator->SetIKRotationWeight(goal, weight);
        }
    };
    reach(handBikePos, AvatarIKGoal::LeftHand, handIKwightL, AvatarIKGoal::RightHand, handIKwightR);
    reach(legBikePos, AvatarIKGoal::LeftFoot, legIKweightL, AvatarIKGoal::RightFoot, legIKweightR);
}

void PlayerControl::LookAtIK() {
    const float dt = time().delta;
    float goal = 0.0f;
    if (controlable) goal = (_animator ? _animator->GetLayerWeight(kPhoneLayer) : 0.0f) <= 0.0f ? 0.3f : 0.0f;
    lookAtWeight = EaseToward(lookAtWeight, goal, 2.0f * dt);
}

void PlayerControl::Bike() {
    const float dt = time().delta;
    float gestureGoal = 0.0f, gestureRate = 3.0f * dt;
    if (takeOffHelmet) {
        boxingAdrenalin = 0;
        if (currentHelmet && helmetHandPos && currentHelmet->transform().parent() == helmetHandPos.Get()) {
            Transform& h = currentHelmet->transform();
            h.SetLocalPosition(Vec3::MoveTowards(h.localPosition(), Vec3{}, 3.0f * dt));
            h.SetLocalRotation(Quat::RotateTowards(h.localRotation(), Quat::Identity(), 1000.0f * dt));
        }
        gestureGoal = 1.0f;
    } else if (isTalking) {
        gestureGoal = 1.0f;
        gestureRate = 5.0f * dt;
    }
    helmetWeight = EaseToward(helmetWeight, gestureGoal, gestureRate);
    SetLayerWeight(kGestureLayer, helmetWeight);

    auto show = [this](size_t i, bool on) {
        if (i < butts.size() && butts[i]) butts[i]->SetActive(on);
    };
    if (handsOnHandle) {
        if (controlable) {
            boxingAdrenalin = 0;
            handsOnHandle = false; // a vehicle must take control before it seats the player
        }
        helmetTimer = 0;
        if (bikeCanvas) {
            bikeCanvas->alpha = MoveTowards(bikeCanvas->alpha, 1.0f, 3.0f * dt);
            bikeCanvas->interactable = true;
            bikeCanvas->blocksRaycasts = true;
        }
        show(1, false);
        for (int b : {CarriedGun::kAimButton, CarriedGun::kFireButton, CarriedGun::kPunchButton})
            if (SceneObject* button = playerGun ? playerGun->WeaponButton(b) : nullptr)
                button->SetActive(false);
        const bool mirror = _animator && _animator->GetBool("BikeMirror");
        const float left = (mirror ? 0.1f : 0.3f) * dt, right = (mirror ? 0.3f : 0.1f) * dt;
        handIKwightL = MoveTowards(handIKwightL, 1.0f, left);
        handIKwightR = MoveTowards(handIKwightR, 1.0f, right);
        if (legsOnIK) {
            legIKweightL = MoveTowards(legIKweightL, 1.0f, left);
            legIKweightR = MoveTowards(legIKweightR, 1.0f, right);
        }
        return;
    }

    if (wearingHelmet) {
        if (FollowCameraAiming() || isAiming || loseControl || combatMode)
            helmetTimer = 0;
        else
            helmetTimer += dt;
        if (helmetTimer > 7.0f) StartSequence("TakeOffHelmet", TakeOffHelmet());
    }
    if (bikeCanvas) {
        bikeCanvas->alpha = MoveTowards(bikeCanvas->alpha, 0.0f, 3.0f * dt);
        bikeCanvas->interactable = false;
        bikeCanvas->blocksRaycasts = false;
    }
    show(0, true);
    show(1, true);
    if (SceneObject* punch = playerGun ? playerGun->WeaponButton(CarriedGun::kPunchButton) : nullptr) {
        const float phone = _animator ? _animator->GetLayerWeight(kPhoneLayer) : 0.0f;
        punch->SetActive(playerGun->SelectedWeapon() == CarriedGun::kFists && phone < 1.0f);
    }
    handIKwightL = MoveTowards(handIKwightL, 0.0f, 0.8f * dt);
    handIKwightR = MoveTowards(handIKwightR, 0.0f, 0.6f * dt);
}

Sequence PlayerControl::TakeOffHelmet() {
    boxingAdrenalin = 0;
    wearingHelmet = false;
    takeOffHelmet = true;
    if (_animator) _animator->CrossFadeInFixedTime("HelmetOff", 0.2f);
    co_await Wait(0.8);
    // A helmet flag with no helmet object (a bike that set one without the other) ends here.
    if (!currentHelmet) {
        takeOffHelmet = false;
        co_return;
    }
    Ref<SceneObject> helmet = currentHelmet;
    if (helmetHandPos) helmet->transform().SetParent(helmetHandPos.Get());
    co_await Wait(1.2);
    if (!helmet) {
        takeOffHelmet = false;
        co_return;
    }
    RigidBody* body = helmet->GetComponent<RigidBody>();
    if (!body) body = &helmet->AddComponent<RigidBody>();
    body->angularDrag = 1.0f;
    body->SetMass(3.0f);
    body->SetVelocity({0, -1, 0});
    if (auto* sphere = helmet->GetComponent<SphereCollider>()) sphere->enabled = true;
    helmet->transform().SetParent(nullptr);
    takeOffHelmet = false;
    co_await Wait(3.0);
    if (!helmet) co_return;
    helmet->SetLayer(layers::Default);
    if (Transform* first = helmet->transform().GetChild(0)) first->gameObject().SetLayer(layers::Default);
}

void PlayerControl::DelayRun() {
    if (!Button(controls::Run)) isRunning = false;
    CancelInvoke("DelayRun");
}

void PlayerControl::ResetTap() {
    tap = 0;
    CancelInvoke("ResetTap");
}

} // namespace nagar
