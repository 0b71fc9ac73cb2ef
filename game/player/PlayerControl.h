#pragma once
// The playable character's spine: on-foot input and movement through the capsule mover, the
// body's yaw from touch and mouse, the animation layers' weights and parameters, the fall and
// get-up flags, the helmet and the riding posture. Every other part of the game steers the
// player by reading and writing these fields.

#include "AimMode.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Template.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace nagar {

class Animator;
class AudioClip;
class AudioSource;
class CharacterMover;
class Input;
class RigidBody;
class PlayerDeath;
class CarriedGun;
class RagdollHelper;
class Opponent;
namespace ui {
class CanvasGroup;
}

class PlayerControl : public Component {
public:
    // Animation layers of the player's controller.
    static constexpr int kRunLayer = 1, kStandLayer = 2, kActionLayer = 5, kGestureLayer = 7, kJumpLayer = 8,
                         kPhoneLayer = 10;
    // Layers 0 and 2: the ground probe's mask.
    static constexpr uint32_t kGroundProbeMask = 5;
    // Ground speed of a walk, m/s; footsteps are paced relative to it.
    static constexpr float kWalkSpeed = 2.7f, kRunSpeed = 8.0f;

    bool iships = false;
    Ref<AudioSource> footStep;
    float footOffset = 0.0f;
    bool isRunning = false;
    bool keyboard = false;
    bool controlable = true;
    bool died = false;
    Ref<Animator> _animator;
    Ref<CharacterMover> _characterController;
    Ref<AimMode> smoothFollowClip; // the follow camera's aim mode, found on the main camera's rig
    Ref<PlayerDeath> playerDeath;
    Ref<CarriedGun> playerGun; // the weapons' PlayerGun, seen through the face the player needs
    Ref<RagdollHelper> ragdollHelper;
    int playerHealth = 100;
    bool Invincibility = false;
    float currentSpeed = 0.0f;
    float currentHeight = 0.0f;
    float playerSpeed = 1.2f;
    float playerJumpForce = 6.0f;
    float inputX = 0.0f, inputY = 0.0f;
    float slideY = 0.0f;
    float slideX = 0.0f;
    Vec3 moveDiraction;
    float runWeight = 0.0f, jumpWeight = 0.0f, lookAtWeight = 0.0f, actionWeight = 0.0f;
    bool isAiming = false;
    bool isJumping = false;
    bool isTalking = false;
    uint32_t layerMask = 0;
    uint32_t climbMask = 0;
    float hipsSpeed = 0.0f;
    float duckWeight = 0.0f, fallWeight = 0.0f;
    float standWeight = 0.0f;
    bool isStanding = false, standOnce = true, loseForce = true, loseControl = false, loseOnce = true,
         fallOnBack = false;
    // The pedestrian chosen by the last melee search; the player reaches it through its
    // Opponent face (the pedestrians build on the player, not the other way round).
    Ref<Opponent> targetToFight;
    float boxingAdrenalin = 0.0f;
    bool combatMode = false, knocksTargetOut = false, isPunching = false, gettingPunch = false;
    uint32_t combatMask = 0;
    TemplateRef meleeSounds;
    std::vector<std::shared_ptr<AudioClip>> punchPainSound;
    bool handsOnHandle = false;
    bool legsOnIK = false;
    float handIKwightL = 0.0f, legIKweightL = 0.0f, legIKweightR = 0.0f, handIKwightR = 0.0f;
    std::vector<Ref<Transform>> handBikePos; // [0] left hand, [1] right hand
    std::vector<Ref<Transform>> legBikePos;  // [0] left foot, [1] right foot
    bool ridingCar = false;
    Ref<SceneObject> carCam;
    Ref<SceneObject> currentHelmet;
    TemplateRef helmetMesh;
    Ref<Transform> helmetPos, helmetHandPos;
    Ref<ui::CanvasGroup> bikeCanvas;
    std::vector<Ref<SceneObject>> bikeSteerButts;
    bool wearingHelmet = false, takeOffHelmet = false;
    float helmetWeight = 0.0f;
    float helmetTimer = 0.0f;
    Ref<Transform> aimPoint;
    Ref<Transform> camFollow;
    Ref<SceneObject> fpsCamera;
    std::vector<Ref<SceneObject>> tools;
    std::vector<Ref<SceneObject>> butts;
    Ref<ui::CanvasGroup> playerCanvasGroup;
    std::vector<Ref<RigidBody>> bodyParts;
    Ref<RigidBody> hipsRig;
    Ref<Transform> hips;
    Ref<AudioSource> vocal;
    std::vector<std::shared_ptr<AudioClip>> clips;
    std::vector<std::shared_ptr<AudioClip>> fallSounds, hitSounds, getUpSounds;
    int tap = 0;
    float camTimer = 0.0f;
    // A body that falls below this height (metres, far under the lowest ground) has left the
    // world: it is put back on walkable ground near where it fell.
    float killDepth = -100.0f;

    void Start() override;
    void Tick() override;
    void PhysicsStep() override;
    // The head looks at the aim point; riding, the hands and feet go to the vehicle's grips
    // and pegs with the weights the physics step eases.
    void OnAnimatorIK(int layer) override;

    void Move(float x, float y);
    void Aiming();
    void HipsStats();
    void LostControl();
    void LookAtIK();
    void Bike();
    void Combat();
    void GetNearByNPCs();
    Sequence PunchAir();
    Sequence KnocksTargetOut();
    void CheckPunch();
    void PunchMessage(Opponent* theNpc, int attackID);
    void DelayRun();
    void ResetTap();
    void LoseForce();
    Sequence StandUp();
    Sequence TakeOffHelmet();
    // Damage from a source that goes through the player (the officers' guns); others subtract
    // from playerHealth directly. The clamp of the next tick or step keeps 0..100.
    void TakeDamage(int damageAmount);
    // An opponent's punch landed: `left` non-zero for the left side of the head, `pos` the
    // attacker's position.
    void RecivePunchMessage(int left, Vec3 pos);
    Sequence GettingPunch(int left);
    Sequence PunchForce(Vec3 trPos);

private:
    void HealthAndDeath();
    void JumpCollision();
    void ViewButton();
    void Footsteps();
    bool JumpLayerIn(const char* state) const;
    void SetLayerWeight(int layer, float weight);
    bool FollowCameraAiming() const;
    void CatchFallOutOfWorld();
    bool WalkableGroundAt(float x, float z, Vec3* ground) const;
    bool SolidGroundAt(float x, float z, Vec3* ground) const;
    // The virtual controls; all read as idle when the program has no input layer.
    float Axis(std::string_view name) const;
    bool Button(std::string_view name) const;
    bool ButtonDown(std::string_view name) const;
    bool ButtonUp(std::string_view name) const;
    bool FistsSelected() const;
    // A swing starts: the stance, the flags, the cross-fade; returns the swing's serial.
    int BeginSwing(int row, float fade);
    void EndSwing(int serial);

    Input* input_ = nullptr; // program-wide, outlives every scene
    // Where the capsule last stood on the ground: the way back for a body that left the world.
    Vec3 lastGround_;
    bool stood_ = false;
    // The capsule has moved since it was last switched on: only then is its velocity the body's.
    bool moverMoved_ = false;
    // The row of the swing table (PlayerCombat.cpp) of the swing playing, -1 for none: the blow
    // follows the swing that was started, not what the action layer reports mid cross-fade.
    int swing_ = -1;
    int swingSerial_ = 0;
    bool swingAtTarget_ = false; // started at an opponent (not at the air)
    float swingLength_ = 0.0f;
};

} // namespace nagar
