#pragma once
// The city pedestrian: wanders the navigation mesh, glances at the player who comes close,
// answers when spoken to, fights back with punches once hit, falls limp when shot, run over or
// knocked down, gets up if it can, and when it dies drops money, lies still and is removed.
//
// Everything runs in one update, in a fixed order (see RiduvoNPC.cpp). The pedestrian runs it in
// its late tick; a variant that must run it in the physics step overrides the two ticks, and one
// that drops no money overrides DeathExtras, so the patrolman reuses this core unchanged.

#include "engine/scene/SceneObject.h"
#include "engine/scene/Template.h"
#include "game/player/Opponent.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace nagar {

class Animator;
class AudioClip;
class AudioSource;
class BoxCollider;
class DestroySceneObject;
class NavAgent;
class PlayerControl;
class RagdollHelper;
class RagdollStability;
class RigidBody;
class Transform;

class RiduvoNPC : public Opponent {
public:
    // Below this speed (m/s) a body counts as at rest: a corpse that only jitters still goes.
    static constexpr float kStillSpeed = 0.05f;
    // How far (m) a pedestrian made off the mesh may be moved onto it at start-up.
    static constexpr float kPlaceOnMeshDistance = 5.0f;
    static constexpr int kDeathLayer = 1;

    bool iscarainpc = false;
    // The population's despawner on this object; the traffic population that counts
    // pedestrians is not in the game yet, so nothing sets it and no count changes.
    Ref<DestroySceneObject> destroyobj;
    Ref<SceneObject> ThisDestroy;
    bool IsNPC = false;
    TemplateRef MoneyTemplate;
    bool moneyDropped = false;
    Ref<Transform> moneyDropPosition;
    int health = 100;
    Ref<Transform> target;
    float targetDir = 0.0f;
    bool loseControl = false;
    bool loseControlOnce = false;
    bool died = false;
    float waitForDeath = 3.0f; // s at rest before the removal sequence
    bool dieRoutine = false;
    bool idleAround = false;
    bool reachedToDestin = false;
    bool getUpCoolDown = true;
    bool waitForAnim = true;
    bool checkPlayersAround = false;
    float lookAtWeight = 0.0f; // 0..0.4
    float lookAtTimer = 0.0f;  // s left looking at `target`
    bool isTalking = false;
    int madnessLvl = 0;
    int maxMadness = 0;
    std::vector<std::shared_ptr<AudioClip>> vocalNegative; // [0] friendly, [1..8] rude
    bool hitSomething = false;
    bool sidewaysMove = false;
    float inputSpeed = 0.0f, sideSpeed = 0.0f;
    uint32_t combatMask = 0;
    Ref<PlayerControl> targetToFight;
    bool combatMode = false;
    bool attackingTarget = false;
    bool throwsPunch = false;
    float dieWeight = 0.0f;
    bool deathAnim = false;
    TemplateRef meleeSounds;
    std::vector<std::shared_ptr<AudioClip>> punchPainSound;
    bool spineSpin = false;
    Ref<RigidBody> spine;
    bool spinLeft = false;
    Ref<BoxCollider> boxCollider;
    Ref<RagdollHelper> ragdoll;
    Ref<Animator> _anim;
    Ref<NavAgent> navAgent;
    Ref<AudioSource> footstep;
    std::vector<std::shared_ptr<AudioClip>> footstepClip;
    Ref<AudioSource> vocal;
    std::vector<std::shared_ptr<AudioClip>> vocalPain;
    bool useEuphoria = false;
    Ref<Animator> _animEuphoria;
    Ref<RagdollStability> ragdollStability;
    std::vector<Ref<RigidBody>> bodies;
    Ref<SceneObject> cap;
    bool dropOnce = false;

    void Start() override;
    void LateTick() override;
    void OnAnimatorIK(int layer) override;

    // Opponent.
    void GetPunchMessage(const Vec3& forceDir, int attackID) override;
    void JumpedInto(PlayerControl& by, int damage) override;
    bool MeleeTarget() const override { return kind() == "pedestrian"; }
    bool OutOfTheFight() const override { return died || deathAnim; }
    Transform* HeadBone() const override;
    Transform* ChestBone() const override;
    NavAgent* ActiveAgent() const override;
    void FightBack(PlayerControl& player) override;

    void ReceiveTalk(int talkID);
    void RandomPlace();
    void ChecksAround();
    void EnableLayerCollisions();
    void DisableLayerCollisions();
    Sequence ThrowPunch();
    Sequence HitReaction(int attackID);
    Sequence KnockOutForce(Vec3 forceDir, bool left);
    Sequence TalkBack(int talkID);
    Sequence DeathRoutine();

    // The whole update with a step of `dt` seconds.
    void UpdateNPC(float dt);

    bool IsInBaseState(std::string_view state) const;
    // What kind of person this is, for reports and the death event.
    virtual std::string_view kind() const { return "pedestrian"; }
    // Where it is in its life, the first that holds of: "dead", "finisher", "down", "talking",
    // "fighting", "watching", "wandering", "idle".
    std::string_view LifecycleState() const;

protected:
    // What a death leaves behind beyond the body: the "IsDie" pose and the money.
    virtual void DeathExtras();

private:
    void DropHat();
    void Locomotion(float dt);
    void KnockBack(float dt);
    void PunchCheck();
    void Death(float dt);
    void KnockDown();
    void Balance(float dt);
    void GetUp();
    void LocomotionParameters(float dt);
    void TurnToward(const Vec3& point, float t);
    void FinisherSetUp();
    void PlayVoice(const std::shared_ptr<AudioClip>& clip, float volume, float pitch);
    bool AgentActive() const;
    RigidBody* HipsBody() const;
    Transform* Bone(int humanBone) const;
    void PlaceOnMesh();
};

// A random element of `clips`, or nullptr when there is none.
std::shared_ptr<AudioClip> RandomClip(Scene& scene, const std::vector<std::shared_ptr<AudioClip>>& clips);

// The first collider the ray meets that is not part of `self`'s hierarchy.
bool RaycastSkipping(Scene& scene, const SceneObject& self, const Vec3& origin, const Vec3& direction,
                     float maxDistance, uint32_t mask, struct RaycastHit* hit);

} // namespace nagar
