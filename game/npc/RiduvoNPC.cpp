// The pedestrian's update, in the order it runs each tick:
//   1 a hostile one takes the player as target     11 a dead or finished body's layer-1 weight climbs
//   2 the hat falls off a fallen body              12 death leaves its pose and its money
//   3 wandering is scheduled                       13 the death layer's weight
//   4 has the agent arrived?                       14 falling: the cry, the ragdoll, the agent off
//   5 looking around while standing                15 balance mode
//   6 the look-at runs out                         16 the knock-out spin
//   7 walking, running or closing in to fight      17 getting up once the hips are at rest
//   8 the knock-back of a blow                     18 the locomotion blend from the agent
//   9 the punch check                              19 facing whoever it talks to
//  10 death: ragdoll, then removal once at rest

#include "RiduvoNPC.h"

#include "game/player/MeleeSound.h"

#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/base/Log.h"
#include "engine/base/MathUtil.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"
#include "game/core/Easing.h"
#include "game/core/Layers.h"
#include "game/core/Tags.h"
#include "game/player/PlayerControl.h"
#include "game/player/RagdollHelper.h"
#include "game/player/RagdollStability.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace nagar {

namespace {

constexpr float kSpinTorque = 5000000.0f; // N·m·s about the spine's up axis, each tick of the spin

// Objects belong together when they share a topmost parent. The casts only reach the transform;
// nothing is changed through them.
bool SameHierarchy(const SceneObject& a, const SceneObject& b) {
    return &const_cast<SceneObject&>(a).transform().root() == &const_cast<SceneObject&>(b).transform().root();
}

const std::string& RootTag(SceneObject& o) { return o.transform().root().gameObject().tag(); }

} // namespace

// Gives null for an empty list, which callers must check. Without the guard the range would be 0
// to -1, and the index could fall outside the list.
std::shared_ptr<AudioClip> RandomClip(Scene& scene, const std::vector<std::shared_ptr<AudioClip>>& clips) {
    if (clips.empty()) return nullptr;
    return clips[size_t(RandomWhole(scene.random(), 0, int(clips.size()) - 1))];
}

// Returns the first hit that is not part of the caller's own body, in the order RaycastAll lists
// them. A hit without an object is not skipped, so a caller that needs the object has to test it.
// `hit` may be null when only the yes or no matters.
bool RaycastSkipping(Scene& scene, const SceneObject& self, const Vec3& origin, const Vec3& direction,
                     float maxDistance, uint32_t mask, RaycastHit* hit) {
    for (const RaycastHit& h :
         scene.Service<PhysicsWorld>().RaycastAll(origin, direction, maxDistance, mask)) {
        if (h.object && SameHierarchy(*h.object, self)) continue;
        if (hit) *hit = h;
        return true;
    }
    return false;
}

// --- helpers ------------------------------------------------------------------------------

bool RiduvoNPC::IsInBaseState(std::string_view state) const { return _anim && _anim->IsInState(0, state); }

// Null without an animator or when the rig lacks the bone, so each use needs a check.
Transform* RiduvoNPC::Bone(int humanBone) const {
    return _anim ? _anim->GetBoneTransform(HumanBodyBones(humanBone)) : nullptr;
}

// Several flags can be set at once, so the order of the tests is a ranking: a corpse that is still
// marked as down reports "dead".
std::string_view RiduvoNPC::LifecycleState() const {
    if (died) return "dead";
    if (deathAnim) return "finisher";
    if (loseControl) return "down";
    if (isTalking) return "talking";
    if (combatMode) return "fighting";
    if (target && lookAtTimer > 0) return "watching";
    if (idleAround) return "wandering";
    return "idle";
}

bool RiduvoNPC::AgentActive() const { return navAgent && navAgent->isActiveAndEnabled(); }

RigidBody* RiduvoNPC::HipsBody() const {
    Transform* hips = Bone(int(HumanBodyBones::Hips));
    return hips ? hips->gameObject().GetComponent<RigidBody>() : nullptr;
}

// Turns about the vertical only, since the height difference is dropped first. A point within 1 mm
// sideways gives no usable direction and is ignored. With t = 3 * dt, a step of 1/60 s covers 5 %
// of the remaining angle.
void RiduvoNPC::TurnToward(const Vec3& point, float t) {
    Vec3 d = point - transform().position();
    d.y = 0;
    if (d.SqrMagnitude() < 1e-6f) return;
    transform().SetRotation(EaseRotation(transform().rotation(), Quat::LookRotation(d.Normalized()), t));
}

// Cuts off whatever the voice source is playing, so a caller that should not interrupt has to test
// isPlaying first.
void RiduvoNPC::PlayVoice(const std::shared_ptr<AudioClip>& clip, float volume, float pitch) {
    if (!vocal || !clip) return;
    vocal->clip = clip;
    vocal->volume = volume;
    vocal->pitch = pitch;
    vocal->Play();
}

void RiduvoNPC::EnableLayerCollisions() {
    scene().Service<PhysicsWorld>().IgnoreLayerCollision(layers::Player, layers::OtherRagdoll, false);
}

// This switches the whole pair of layers in the physics world, so it affects the player against
// everything on OtherRagdoll and not just this pedestrian.
void RiduvoNPC::DisableLayerCollisions() {
    scene().Service<PhysicsWorld>().IgnoreLayerCollision(layers::Player, layers::OtherRagdoll, true);
}

// --- start-up -----------------------------------------------------------------------------

void RiduvoNPC::Start() {
    Random& random = scene().random();
    maxMadness = RandomWhole(random, 2, 4);
    std::string name = "NPC";
    // Four random digits do not make the name unique; two pedestrians can end up with the same
    // one.
    for (int i = 0; i < 4; ++i) name += char('0' + RandomWhole(random, 0, 8));
    gameObject().SetName(name);
    // Half of those with a hat lose it here. Clearing the reference keeps DropHat from working on
    // a destroyed object.
    if (cap && RandomWhole(random, 0, 1) == 0) {
        scene().Destroy(*cap);
        cap = nullptr;
    }
    // The list serves Death and DeathRoutine, which switch all the bodies together. The spine is
    // found by its exact name; without it there is no knock-out spin, and Death does not start the
    // removal.
    bodies.clear();
    for (RigidBody* body : gameObject().GetComponentsInChildren<RigidBody>(true)) {
        body->interpolation = RigidbodyInterpolation::Interpolate;
        bodies.emplace_back(body);
        if (body->gameObject().name() == "mixamorig:Spine") spine = Ref<RigidBody>(body);
    }
    PlaceOnMesh();
}

// Moves the agent onto the nearest walkable point, unless it already stands within 1 mm of one. On
// failure idleAround goes off, so UpdateNPC does not schedule RandomPlace.
void RiduvoNPC::PlaceOnMesh() {
    if (!navAgent) return;
    NavMesh* mesh = scene().FindService<NavMesh>();
    NavMeshHit hit;
    const Vec3 at = transform().position();
    if (mesh && mesh->SamplePosition(at, kPlaceOnMeshDistance, &hit)) {
        if ((hit.position - at).SqrMagnitude() > 1e-6f) navAgent->Warp(hit.position);
        return;
    }
    // Nowhere to walk: it stands where it is (an agent off the mesh moves nothing) and wanders not.
    LogWarning(gameObject().name() + " stands still: no navigation mesh within 5 m of (" +
               std::to_string(at.x) + ", " + std::to_string(at.y) + ", " + std::to_string(at.z) + ")");
    idleAround = false;
}

// --- the update ---------------------------------------------------------------------------

void RiduvoNPC::LateTick() { UpdateNPC(time().delta); }

// The order matters: arrival is settled before Locomotion changes the stopping distance, and Death
// sets `died` before KnockDown, Balance and GetUp read it. Most of what other code does to a
// pedestrian is to set a flag that takes effect here.
void RiduvoNPC::UpdateNPC(float dt) {
    Scene& s = scene();
    Random& random = s.random();

    // 1
    if (iscarainpc) {
        targetToFight = Ref<PlayerControl>(s.FindObjectOfType<PlayerControl>());
        SceneObject* player = s.FindWithTag(tags::Player);
        target = player ? Ref<Transform>(player->transform()) : Ref<Transform>();
    }
    // 2
    DropHat();
    // 3
    if (idleAround && !IsInvoking("RandomPlace"))
        InvokeRepeating("RandomPlace", RandomReal(random, 1, 4), 5, [this] { RandomPlace(); });
    // 4
    if (AgentActive()) reachedToDestin = navAgent->remainingDistance() <= navAgent->stoppingDistance;
    // 5
    if (reachedToDestin && !loseControl && !combatMode) {
        // The flag keeps the timer from being set up again on every tick; leaving this state
        // clears it along with the timer.
        if (!checkPlayersAround) {
            checkPlayersAround = true;
            InvokeRepeating("ChecksAround", RandomReal(random, 1, 3), RandomReal(random, 4, 6),
                            [this] { ChecksAround(); });
        }
        if (target) lookAtWeight = EaseToward(lookAtWeight, 0.4f, 3 * dt);
    } else {
        CancelInvoke("ChecksAround");
        checkPlayersAround = false;
        lookAtWeight = EaseToward(lookAtWeight, 0.0f, 3 * dt);
    }
    // 6
    if (lookAtTimer <= 0) {
        target = nullptr;
        lookAtWeight = EaseToward(lookAtWeight, 0.0f, 3 * dt);
    }
    lookAtTimer = MoveTowards(lookAtTimer, 0, dt);
    // 7, 8, 9
    Locomotion(dt);
    KnockBack(dt);
    if (targetToFight) PunchCheck();
    // 10 .. 13
    Death(dt);
    // 14 .. 17
    KnockDown();
    Balance(dt);
    if (spineSpin && spine)
        spine->AddRelativeTorque({0, spinLeft ? -kSpinTorque : kSpinTorque, 0}, ForceMode::Impulse);
    if (loseControl && !died) GetUp();
    // 18, 19
    if (navAgent && navAgent->enabled) LocomotionParameters(dt);
    if (isTalking && target) TurnToward(target->position(), 3 * dt);
}

// Runs once, on the first tick that finds the pedestrian down, in a finisher or dead. The hat is
// detached with its world pose kept before it gets its own collider and body, so it starts falling
// from the head.
void RiduvoNPC::DropHat() {
    if (!cap || dropOnce || !(loseControl || deathAnim || died)) return;
    dropOnce = true;
    Random& random = scene().random();
    cap->transform().SetParent(nullptr, true);
    cap->AddComponent<BoxCollider>().SetSize({0.24f, 0.1f, 0.26f});
    RigidBody& body = cap->AddComponent<RigidBody>();
    body.SetMass(0.2f);
    body.interpolation = RigidbodyInterpolation::Interpolate;
    body.SetVelocity({0, RandomReal(random, 0, 1), RandomReal(random, -2, 1)});
    body.SetAngularVelocity({RandomReal(random, -5, 4), 0, 0});
}

// Works only from the walking, combat and running states, so hit reactions, talking and getting up
// play out undisturbed. Each cross-fade is asked for only outside its own state and outside a
// transition, or it would start afresh every tick.
void RiduvoNPC::Locomotion(float dt) {
    if (!_anim) return;
    const bool walking = IsInBaseState("Walking") && !loseControl;
    if (!(walking || IsInBaseState("Combat") || IsInBaseState("Running"))) return;
    const bool inTransition = _anim->IsInTransition(0);
    if (!combatMode) {
        if (!navAgent) return;
        navAgent->stoppingDistance = 3;
        navAgent->speed = MoveTowards(navAgent->speed, 2.8f, 3 * dt);
        if (!IsInBaseState("Walking") && !inTransition) _anim->CrossFadeInFixedTime("Walking", 0.1f, 0);
        return;
    }
    if (AgentActive() && navAgent->pathStatus() == NavPathStatus::Partial) {
        // Kept as it plays: a fight ends as soon as the way to the player is cut.
        LogInfo("NPC restarted it's path");
        navAgent->ResetPath();
        if (!navAgent->hasPath()) {
            madnessLvl = 0;
            combatMode = false;
            idleAround = true;
        }
    }
    if (!AgentActive()) return;
    // Beyond 5 m it runs and would stop at 3 m; within 5 m it slows to 1.7 and comes as close as
    // 1.9 m. The speed changes by 4 per second, so going from 6 down to 1.7 takes a little over a
    // second.
    if (navAgent->remainingDistance() > 5) {
        navAgent->stoppingDistance = 3;
        navAgent->speed = MoveTowards(navAgent->speed, 6, 4 * dt);
        if (!IsInBaseState("Running") && !inTransition) _anim->CrossFadeInFixedTime("Running", 0.2f, 0);
    } else {
        navAgent->stoppingDistance = 1.9f;
        navAgent->speed = MoveTowards(navAgent->speed, 1.7f, 4 * dt);
        if (!IsInBaseState("Combat") && !inTransition && !attackingTarget && !deathAnim)
            _anim->CrossFadeInFixedTime("Combat", 0.2f, 0);
    }
    if (!targetToFight || deathAnim) return;
    const Vec3 at = targetToFight->transform().position();
    // reachedToDestin was worked out earlier in this tick, with the stopping distance of the tick
    // before. attackingTarget lets one punch finish before the next begins.
    if (reachedToDestin) {
        TurnToward(at, 3 * dt);
        if (!attackingTarget) StartSequence("ThrowPunch", ThrowPunch());
    }
    // The agent stands still for the length of a swing, while its destination keeps following the
    // player.
    navAgent->isStopped = IsInBaseState("PunchHead") || IsInBaseState("PunchHeadRight");
    navAgent->SetDestination(at);
}

// Pushes along the attacker's forward direction while a hit clip plays. The ease covers 2 * dt of
// 1.5 m, which is 3 m per second: a step of 0.02 s moves it 0.06 m.
void RiduvoNPC::KnockBack(float dt) {
    if (!targetToFight || !combatMode || loseControl) return;
    if (!(IsInBaseState("HeadHitLeft") || IsInBaseState("HeadHitRight") || IsInBaseState("KickingHit")))
        return;
    const Vec3 p = transform().position();
    transform().SetPosition(EaseToward(p, p + targetToFight->transform().forward() * 1.5f, 2 * dt));
}

// ThrowPunch opens the window by setting throwsPunch, and this looks for contact on each tick
// inside it. Walking and Combat are left out because the swing has not begun in those states.
void RiduvoNPC::PunchCheck() {
    if (!throwsPunch || IsInBaseState("Combat") || IsInBaseState("Walking")) return;
    const bool right = IsInBaseState("PunchHeadRight");
    Transform* fist = Bone(int(right ? HumanBodyBones::RightHand : HumanBodyBones::LeftHand));
    Animator* theirs = targetToFight->_animator.Get();
    Transform* head = theirs ? theirs->GetBoneTransform(HumanBodyBones::Head) : nullptr;
    if (!fist || !head) return;
    RaycastHit hit;
    // A ray of 0.3 m from the fist toward the player's head decides the blow. The first thing it
    // meets outside the pedestrian's own body has to belong to the player, so an object in between
    // blocks the punch.
    if (!RaycastSkipping(scene(), gameObject(), fist->position(), head->position() - fist->position(), 0.3f,
                         combatMask, &hit) ||
        !hit.object || RootTag(*hit.object) != tags::Player)
        return;
    // Closing the window at once makes a swing land one time at most, though the fist may stay
    // near the head for many ticks.
    throwsPunch = false;
    targetToFight->RecivePunchMessage(right ? 0 : 1, transform().position());
    Transform* leftHand = Bone(int(HumanBodyBones::LeftHand));
    if (meleeSounds.empty() || !leftHand) return;
    SceneObject* sound = scene().Spawn(meleeSounds, leftHand->position(), Quat::Identity());
    if (!sound) return;
    if (MeleeSound* m = sound->GetComponent<MeleeSound>(); m && m->audioSource) {
        if (auto clip = RandomClip(scene(), m->punchClip)) {
            m->audioSource->clip = clip;
            // At normal speed the pitch lies between 0.9 * 1.2 = 1.08 and 1.1 * 1.2 = 1.32, and
            // slow motion lowers it.
            m->audioSource->pitch = RandomReal(scene().random(), 0.9f, 1.1f) * (time().scale + 0.2f);
            m->audioSource->Play();
        }
    }
    scene().Destroy(*sound, 2.0f);
}

// Runs on every tick, and the part for health below 1 repeats for as long as the corpse exists.
// Whatever may happen only once has its own flag: moneyDropped for the event and the money,
// dieRoutine for the removal.
void RiduvoNPC::Death(float dt) {
    // 10
    if (health < 1) {
        if (boxCollider) boxCollider->enabled = false;
        died = true;
        useEuphoria = false;
        if (ragdoll) {
            ragdoll->SetRagdolled(true);
            ragdoll->enabled = false;
        }
        if (ragdollStability) ragdollStability->enabled = false;
        if (_animEuphoria) _animEuphoria->gameObject().SetActive(false);
        // The animator stays on until the weight has passed 99, so the death pose can blend in
        // first.
        if (dieWeight > 99 && ragdoll && ragdoll->ragdolled()) {
            for (Ref<RigidBody>& b : bodies)
                if (b) {
                    b->SetKinematic(false);
                    b->interpolation = RigidbodyInterpolation::Interpolate;
                }
            if (_anim) _anim->enabled = false;
        }
        // The countdown runs only while the spine is nearly still. A corpse that is pushed again
        // pauses it but does not start it over.
        if (spine && spine->velocity().Magnitude() < kStillSpeed) {
            waitForDeath = MoveTowards(waitForDeath, 0, dt);
            if (waitForDeath <= 0 && !dieRoutine) {
                dieRoutine = true;
                StartSequence("DeathRoutine", DeathRoutine());
            }
        }
    }
    // 11
    if (died || deathAnim) dieWeight = MoveTowards(dieWeight, 100, dt * (time().scale < 1 ? 500.0f : 50.0f));
    // 12
    if (died) {
        if (_anim) _anim->SetBool("IsDie", true);
        if (!moneyDropped) {
            moneyDropped = true;
            scene().runtime().events().Record(time().time, "death", std::string(kind()));
            DeathExtras();
            if (ThisDestroy) scene().Destroy(*ThisDestroy, 8.0f);
        }
        CancelInvoke("RandomPlace");
        if (navAgent) navAgent->enabled = false;
    }
    // 13
    dieWeight = MoveTowards(dieWeight, deathAnim ? 1.0f : 0.0f, 5 * dt);
    // The weight counts up to 100, but the layer takes 0 to 1, so the layer is fully on long
    // before the count ends.
    if (_anim) _anim->SetLayerWeight(kDeathLayer, std::clamp(dieWeight, 0.0f, 1.0f));
}

void RiduvoNPC::DeathExtras() {
    // The population count would be given back here once the traffic population counts
    // pedestrians (`destroyobj`); none does yet.
    if (MoneyTemplate.empty() || !moneyDropPosition) return;
    scene().Spawn(MoneyTemplate, moneyDropPosition->position(), moneyDropPosition->rotation());
}

// While the pedestrian is up, this gives the agent back once the getting-up wait is over. A
// finisher is excluded, since the agent would pull the victim out of its clip.
void RiduvoNPC::KnockDown() {
    if (!loseControl) {
        if (waitForAnim && !(ragdoll && ragdoll->ragdolled()) && !deathAnim && navAgent)
            navAgent->enabled = true;
        return;
    }
    // Set on every tick so that a cry already playing deepens when slow motion starts; at normal
    // speed it comes to 1.1 * 0.9 = 0.99.
    if (vocal) vocal->pitch = (time().scale + 0.1f) * 0.9f;
    if (!loseControlOnce) {
        if (vocal && !vocalPain.empty())
            PlayVoice(RandomClip(scene(), vocalPain), vocal->volume, vocal->pitch);
        // At the moment of the fall the hips may still be at rest, which GetUp would take for
        // having landed. The 0.02 s delay gives the body time to start moving.
        getUpCoolDown = false;
        Invoke("GetUpCoolDown", 0.02f, [this] { getUpCoolDown = true; });
        loseControlOnce = true;
        if (ragdoll && !ragdoll->ragdolled()) {
            ragdoll->SetRagdolled(true);
            if (navAgent) navAgent->enabled = false;
            // Keeps the agent off until the timer set in GetUp runs out.
            waitForAnim = false;
        }
    }
    if (_anim) {
        _anim->SetFloat("moveX", 0);
        _anim->SetFloat("moveY", 0);
    }
}

// With useEuphoria off, the balance part stays disabled and its spring is put back to 1500.
void RiduvoNPC::Balance(float dt) {
    if (!ragdollStability) return;
    if (useEuphoria && !died && !loseControl) ragdollStability->enabled = true;
    if (!useEuphoria) {
        ragdollStability->enabled = false;
        ragdollStability->spring = 1500;
        return;
    }
    if (!loseControl || !ragdollStability->enabled) return;
    // The spring weakens by 1000 per second, so from 1500 it drops below 100 after about 1.4
    // seconds and the body collapses. A hard knock or health under -50 ends the balancing at once.
    ragdollStability->spring = MoveTowards(ragdollStability->spring, 0, 1000 * dt);
    if (ragdollStability->spring < 100 || health < -50 || hitSomething) {
        if (ragdoll) ragdoll->SetRagdolled(true);
        ragdollStability->enabled = false;
    }
}

// Clearing loseControlOnce here lets KnockDown treat the next fall as a new one, with its own cry
// and ragdoll.
void RiduvoNPC::GetUp() {
    RigidBody* hips = HipsBody();
    if (!hips || hips->velocity().Magnitude() >= 0.01f || !loseControlOnce || !getUpCoolDown) return;
    loseControl = false;
    loseControlOnce = false;
    hitSomething = false;
    if (ragdoll) ragdoll->SetRagdolled(false);
    // The hips' forward axis points upward when the body lies on its back, and that picks the
    // clip.
    const bool onBack = hips->transform().forward().y > 0;
    // The clips the base layer plays at this moment: one, or two while it blends.
    float wait = 1;
    if (_anim) {
        _anim->CrossFadeInFixedTime(onBack ? "GetUpBack" : "GetUpBelly", 0.01f, 0);
        wait = _anim->IsInTransition(0) ? 2.0f : 1.0f;
    }
    Invoke("WaitForAnim", wait, [this] { waitForAnim = true; });
}

// The velocity is reduced to a direction, so the blend shows where the pedestrian goes and not how
// fast. A local velocity of (3, 0, 4) has length 5 and gives x = 0.6 and z = 0.8. Standing still
// gives 0 for both, without dividing by zero.
void RiduvoNPC::LocomotionParameters(float dt) {
    Vec3 local = transform().InverseTransformDirection(navAgent->velocity());
    Vec3 flat{local.x, 0, local.z};
    const float length = flat.Magnitude();
    const float x = length > 1e-4f ? flat.x / length : 0, z = length > 1e-4f ? flat.z / length : 0;
    // In the last case the side share is added to the forward one, using sideSpeed from the tick
    // before. The sum can pass 1, so it is capped when it goes to the animator.
    if (sidewaysMove)
        inputSpeed = MoveTowards(inputSpeed, z, 5 * dt);
    else if (combatMode)
        inputSpeed = MoveTowards(inputSpeed, z, dt);
    else
        inputSpeed = MoveTowards(inputSpeed, z + std::fabs(sideSpeed), 5 * dt);
    sideSpeed = MoveTowards(sideSpeed, x, 3 * dt);
    if (_anim) {
        _anim->SetFloat("moveX", std::min(sideSpeed, 1.0f));
        _anim->SetFloat("moveY", std::min(inputSpeed, 1.0f));
    }
}

void RiduvoNPC::OnAnimatorIK(int /*layer*/) {
    if (!_anim) return;
    if (target && !deathAnim && !combatMode) _anim->SetLookAtPosition(target->position() + Vec3{0, 3, 0});
    // Set even without a target, because the weight has to fade to zero after the target is gone.
    _anim->SetLookAtWeight(lookAtWeight);
}

// --- scheduled calls ----------------------------------------------------------------------

void RiduvoNPC::RandomPlace() {
    if (!navAgent || !navAgent->enabled || lookAtTimer > 0) return;
    Transform* head = Bone(int(HumanBodyBones::Head));
    if (!head) return;
    Random& random = scene().random();
    // The offset is far longer than the head's forward direction, so the heading is nearly random
    // while the ray always slopes down. From a head 1.5 m up, an offset of (10, -5, 0) alone would
    // meet flat ground about 3 m away.
    const Vec3 offset{float(RandomWhole(random, -30, 29)), float(RandomWhole(random, -5, -4)),
                      float(RandomWhole(random, -30, 29))};
    RaycastHit hit;
    if (RaycastSkipping(scene(), gameObject(), head->position(), head->forward() + offset, 25,
                        kDefaultRaycastLayers, &hit))
        navAgent->SetDestination(hit.point);
}

void RiduvoNPC::ChecksAround() {
    if (target) return;
    Random& random = scene().random();
    // One schedule only: asking again replaces it.
    CancelInvoke("ChecksAround");
    InvokeRepeating("ChecksAround", RandomReal(random, 1, 3), RandomReal(random, 4, 6),
                    [this] { ChecksAround(); });
    target = nullptr;
    Transform* spineBone = Bone(int(HumanBodyBones::Spine));
    const Vec3 centre = spineBone ? spineBone->position() : transform().position();
    // Several colliders of one player may be found; each sets the same target and rolls the 3 to 6
    // seconds again, so the last roll counts.
    for (Collider* c : scene().Service<PhysicsWorld>().OverlapSphere(centre, 5, combatMask)) {
        Transform& root = c->gameObject().transform().root();
        if (!root.gameObject().CompareTag(tags::Player)) continue;
        target = Ref<Transform>(root);
        lookAtTimer = RandomReal(random, 3, 6);
    }
}

// --- being hit ----------------------------------------------------------------------------

void RiduvoNPC::GetPunchMessage(const Vec3& forceDir, int attackID) {
    if (died) return; // a corpse takes no more blows
    StartSequence("HitReaction", HitReaction(attackID));
    combatMode = true;
    // These three are finishers. They take no health here, because HitReaction takes it once the
    // clip has had time to play.
    if (attackID == 3 || attackID == 5 || attackID == 6) {
        if (boxCollider) boxCollider->enabled = false;
        DisableLayerCollisions();
        return;
    }
    const int damage = RandomWhole(scene().random(), 10, 39);
    // With health 30, damage of 25 leaves 5. Damage of 30 would leave 0, so it counts as a
    // knock-out: nothing is taken here, and KnockOutForce takes 100 and leaves -70.
    if (health - damage > 0) {
        health -= damage;
        return;
    }
    if (boxCollider) boxCollider->enabled = false;
    StartSequence("KnockOutForce", KnockOutForce(forceDir, attackID == 1 || attackID == 4));
}

// Only sets the fields; the fall and a possible death come with the next update.
void RiduvoNPC::JumpedInto(PlayerControl& by, int damage) {
    combatMode = true;
    targetToFight = Ref<PlayerControl>(by);
    loseControl = true;
    health -= damage;
}

Transform* RiduvoNPC::HeadBone() const { return Bone(int(HumanBodyBones::Head)); }
Transform* RiduvoNPC::ChestBone() const { return Bone(int(HumanBodyBones::Chest)); }
NavAgent* RiduvoNPC::ActiveAgent() const { return AgentActive() ? navAgent.Get() : nullptr; }
void RiduvoNPC::FightBack(PlayerControl& player) { targetToFight = Ref<PlayerControl>(player); }

// The agent goes off so that it does not compete with the clip, which moves the body through root
// motion. deathAnim stops KnockDown from turning the agent on again.
void RiduvoNPC::FinisherSetUp() {
    deathAnim = true;
    if (navAgent) navAgent->enabled = false;
    if (_anim) _anim->applyRootMotion = true;
}

// The finishers take their health only after the wait, since Death would switch the ragdoll on and
// spoil the clip if it dropped at once.
Sequence RiduvoNPC::HitReaction(int attackID) {
    if (vocal && !vocal->isPlaying()) PlayVoice(RandomClip(scene(), punchPainSound), 0.4f, time().scale);
    switch (attackID) {
    case 6:
        FinisherSetUp();
        if (_anim) _anim->CrossFadeInFixedTime("UppercutHit", 0.1f, 0);
        co_await Wait(1.0);
        if (_anim) _anim->enabled = false;
        health -= 100;
        break;
    case 5:
        FinisherSetUp();
        if (_anim) _anim->Play("KnockedOut", 0, 0.0f);
        co_await Wait(1.2);
        if (_anim) _anim->enabled = false;
        health -= 100;
        break;
    case 3:
        FinisherSetUp();
        if (_anim) _anim->Play("KickedGroin", 0, 0.0f);
        co_await Wait(2.5);
        health -= 111;
        break;
    default:
        // KnockBack looks for these three states by name, so a renamed state has to be changed
        // there too.
        if (_anim)
            _anim->CrossFadeInFixedTime(attackID == 1   ? "HeadHitLeft"
                                        : attackID == 2 ? "HeadHitRight"
                                                        : "KickingHit",
                                        0.1f, 0);
        break;
    }
}

// `forceDir` is taken by value because the sequence outlives the call that starts it, and a
// reference could dangle after the first wait.
Sequence RiduvoNPC::KnockOutForce(Vec3 forceDir, bool left) {
    DisableLayerCollisions();
    spinLeft = left;
    health -= 100;
    // The health is already gone, so this wait lets Death switch the ragdoll on before the bodies
    // are pushed.
    co_await NextFrame();
    // In world space and away from the attacker: `forceDir` already points from the blow's origin
    // to the head.
    if (Transform* head = Bone(int(HumanBodyBones::Head)))
        if (RigidBody* headBody = head->gameObject().GetComponent<RigidBody>())
            headBody->AddForce(forceDir * 100.0f, ForceMode::Impulse);
    // The difference points to the attacker and the negative factor turns it round: an attacker 1
    // m away gives an impulse of 80 in the opposite direction.
    if (spine && targetToFight)
        spine->AddForce((targetToFight->transform().position() - transform().position()) * -80.0f,
                        ForceMode::Impulse);
    // While this flag is up, UpdateNPC applies the torque on every tick.
    spineSpin = true;
    co_await Wait(1.5);
    spineSpin = false;
}

// --- punching -----------------------------------------------------------------------------

Sequence RiduvoNPC::ThrowPunch() {
    attackingTarget = true;
    co_await Wait(1.0);
    throwsPunch = true;
    const bool right = RandomWhole(scene().random(), 0, 1) == 1;
    if (_anim) _anim->CrossFadeInFixedTime(right ? "PunchHeadRight" : "PunchHead", 0.1f, 0);
    co_await Wait(2.0);
    throwsPunch = false;
    co_await Wait(1.0);
    attackingTarget = false;
}

// --- talking ------------------------------------------------------------------------------

void RiduvoNPC::ReceiveTalk(int talkID) {
    if (isTalking || died) return;
    StartSequence("TalkBack", TalkBack(talkID));
}

Sequence RiduvoNPC::TalkBack(int talkID) {
    isTalking = true;
    // Sending the agent to where it already stands stops the walk without switching it off.
    if (AgentActive()) navAgent->SetDestination(transform().position());
    co_await Wait(1.0);
    Random& random = scene().random();
    std::shared_ptr<AudioClip> line;
    if (talkID == 0) {
        if (_anim) _anim->CrossFadeInFixedTime("TalkLeftArm", 0.1f, 0);
        if (!vocalNegative.empty()) line = vocalNegative[0];
    } else {
        ++madnessLvl;
        // Only the rude lines that exist; a list with none plays nothing.
        const int last = std::min(8, int(vocalNegative.size()) - 1);
        if (last >= 1) line = vocalNegative[size_t(RandomWhole(random, 1, last))];
        // Of five equal rolls, one gives each asking gesture and three give TalkLeftArm.
        const int roll = RandomWhole(random, 0, 4);
        if (_anim)
            _anim->CrossFadeInFixedTime(roll == 0   ? "TalkAskTwoHand"
                                        : roll == 1 ? "TalkAskOneHand"
                                                    : "TalkLeftArm",
                                        0.1f, 0);
    }
    if (line && vocal) {
        vocal->clip = line;
        vocal->Play();
    }
    // isTalking lasts as long as the line; without one the answer ends right after the gesture has
    // been started.
    co_await Wait(line ? line->length() : 0.0);
    isTalking = false;
}

// --- removal ------------------------------------------------------------------------------

Sequence RiduvoNPC::DeathRoutine() {
    for (Ref<RigidBody>& b : bodies)
        if (b) b->SetKinematic(true);
    DisableLayerCollisions();
    co_await Wait(10.0);
    // DropHat detached the hat from the body, so destroying the pedestrian would leave it lying
    // there.
    if (cap) scene().Destroy(*cap);
    scene().Destroy(gameObject());
}

} // namespace nagar
