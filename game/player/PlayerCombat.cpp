// The player's fists: the combat stance, the choice of opponent, the punch and kick sequences,
// whether a blow lands and what it sends. The receiving side is PlayerPunched.cpp.
#include "Opponent.h"
#include "PlayerControl.h"

#include "MeleeSound.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/base/MathUtil.h"
#include "engine/nav/NavAgent.h"
#include "engine/physics/CharacterMover.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "game/core/Controls.h"
#include "game/core/Easing.h"
#include "game/core/Tags.h"
#include "game/player/CarriedGun.h"

#include <climits>
#include <string>

namespace nagar {

namespace {

// Where an opponent is searched for and how close it must be to be swung at, from the hips.
constexpr float kReach = 4.0f;
// The distance a swing draws the player to, from the opponent.
constexpr float kStandOff = 2.1f;
// How close to the striking bone the hit ray must meet the opponent.
constexpr float kHitRange = 0.4f;
constexpr float kStance = 5.0f; // s of combat stance after a swing

enum class Sound { Punch, Face, Kick };

// One row per swing: the action-layer state, the attack id it delivers, the bone that strikes,
// the opponent's bone it aims at, and the bone the blow comes from.
struct SwingRow {
    const char* state;
    int id;
    HumanBodyBones striker;
    bool atHead; // else the chest
    HumanBodyBones origin;
    Sound sound;
};

constexpr SwingRow kSwings[] = {
    {"PunchHead", 1, HumanBodyBones::LeftHand, true, HumanBodyBones::LeftHand, Sound::Punch},
    {"PunchHeadRight", 2, HumanBodyBones::RightHand, true, HumanBodyBones::RightHand, Sound::Punch},
    {"Kicking", 3, HumanBodyBones::RightFoot, false, HumanBodyBones::RightFoot, Sound::Kick},
    {"KickingLow", 4, HumanBodyBones::LeftFoot, false, HumanBodyBones::LeftFoot, Sound::Kick},
    {"CrossPunch", 5, HumanBodyBones::LeftHand, true, HumanBodyBones::RightHand, Sound::Face},
    {"Uppercut", 6, HumanBodyBones::LeftHand, true, HumanBodyBones::LeftHand, Sound::Punch},
};
constexpr int kRows = int(sizeof(kSwings) / sizeof(kSwings[0]));
// The draws of the two sequences, in draw order.
constexpr int kAirSwings[] = {0, 1, 3};   // "PunchHead", "PunchHeadRight", "KickingLow"
constexpr int kHeavySwings[] = {4, 2, 5}; // "CrossPunch", "Kicking", "Uppercut"

const SwingRow* RowOfId(int attackID) {
    for (const SwingRow& r : kSwings)
        if (r.id == attackID) return &r;
    return nullptr;
}

Transform* RootOf(SceneObject& o) { return &o.transform().root(); }

} // namespace

bool PlayerControl::FistsSelected() const {
    // No gun at all is bare fists.
    return !playerGun || playerGun->SelectedWeapon() == CarriedGun::kFists;
}

void PlayerControl::Combat() {
    const float dt = time().delta;
    // 1. The stance.
    if (boxingAdrenalin > 0) {
        combatMode = FistsSelected();
        boxingAdrenalin = MoveTowards(boxingAdrenalin, 0.0f, dt);
    } else {
        combatMode = false;
    }
    // A target gone mid-swing (removed, destroyed) ends the swing.
    if (isPunching && swingAtTarget_ && !targetToFight) {
        isPunching = false;
        swing_ = -1;
        ++swingSerial_;
    }

    // 2. The base layer and root motion.
    Animator* anim = _animator.Get();
    if (anim) {
        if (combatMode) {
            if (!anim->IsInState(0, "Combat") && !anim->IsInTransition(0))
                anim->CrossFadeInFixedTime("Combat", 0.1f, 0);
            anim->applyRootMotion = !isPunching;
        } else {
            if (controlable) anim->applyRootMotion = false;
            if (anim->IsInState(0, "Combat") && !anim->IsInTransition(0))
                anim->CrossFadeInFixedTime("Walking", 0.1f, 0);
        }
    }

    // 3. The attack button.
    if (FistsSelected() && controlable && ButtonDown(controls::Fire)) {
        GetNearByNPCs();
        Opponent* target = targetToFight.Get();
        if (target)
            if (NavAgent* agent = target->ActiveAgent()) agent->SetDestination(transform().position());
        const bool ready =
            swing_ < 0 &&
            (!anim || (anim->IsInState(kActionLayer, "NoAction") && !anim->IsInTransition(kActionLayer)));
        if (!target) {
            if (ready) StartSequence("PunchAir", PunchAir());
        } else if (hips && (target->transform().position() - hips->position()).Magnitude() < kReach &&
                   _characterController && _characterController->enabled) {
            if (ready && !knocksTargetOut && _characterController->isGrounded()) {
                if (RandomWhole(scene().random(), 0, 4) == 0)
                    StartSequence("KnocksTargetOut", KnocksTargetOut());
                else
                    StartSequence("PunchAir", PunchAir());
            }
        }
    }

    // 4. Closing in: drawn to the stand-off distance during a swing, facing the opponent always.
    if (Opponent* target = targetToFight.Get(); target && hips && actionWeight > 0) {
        Transform& them = target->transform();
        const Vec3 away = hips->position() - them.position();
        const float distance = away.Magnitude();
        const Vec3 d = distance > 1e-4f ? Vec3{away.x, 0, away.z} * (kStandOff / distance) : Vec3{};
        // A target right at the hips gives no direction to face or stand off along.
        if (distance < kReach && d.SqrMagnitude() > 1e-6f) {
            if (isPunching || knocksTargetOut) {
                const Vec3 p = transform().position();
                Vec3 goal = them.position() + d;
                goal.y = p.y;
                transform().SetPosition(EaseToward(p, goal, 3.0f * dt));
                them.SetRotation(EaseRotation(them.rotation(), Quat::LookRotation(d), 3.0f * dt));
            }
            transform().SetRotation(EaseRotation(transform().rotation(), Quat::LookRotation(-d), 3.0f * dt));
        }
    }

    // 5. Does the swing land?
    if (targetToFight) CheckPunch();
}

void PlayerControl::GetNearByNPCs() {
    if (isPunching) return;
    targetToFight = {};
    if (!hips) return;
    const Vec3 at = transform().position();
    int best = INT_MAX;
    Opponent* chosen = nullptr;
    Transform* self = RootOf(gameObject());
    for (Collider* c : scene().Service<PhysicsWorld>().OverlapSphere(hips->position(), kReach, combatMask)) {
        Transform* root = RootOf(c->gameObject());
        if (root == self || !root->gameObject().CompareTag(tags::NPC)) continue;
        const int whole = RoundHalfToEven((root->position() - at).Magnitude());
        // Ties go to the first found: only a strictly nearer whole distance replaces it.
        if (whole >= best) continue;
        best = whole;
        Opponent* o = root->gameObject().GetComponent<Opponent>();
        // The nearest one decides: an "NPC" that is no pedestrian gives no target at all.
        chosen = o && o->MeleeTarget() ? o : nullptr;
    }
    if (chosen) targetToFight = Ref<Opponent>(chosen);
}

int PlayerControl::BeginSwing(int row, float fade) {
    boxingAdrenalin = kStance;
    isPunching = true;
    swing_ = row;
    swingAtTarget_ = bool(targetToFight);
    // The swing lasts as long as what the action layer plays when it is asked.
    swingLength_ = 0.0f;
    if (Animator* anim = _animator.Get()) {
        swingLength_ = anim->GetCurrentAnimatorStateInfo(kActionLayer).length;
        anim->CrossFadeInFixedTime(kSwings[row].state, fade, kActionLayer);
    }
    return ++swingSerial_;
}

void PlayerControl::EndSwing(int serial) {
    if (serial != swingSerial_) return; // a later swing, or an early end, owns the flags now
    isPunching = false;
    swing_ = -1;
}

Sequence PlayerControl::PunchAir() {
    const int serial = BeginSwing(kAirSwings[RandomWhole(scene().random(), 0, 2)], 0.2f);
    co_await Wait(swingLength_);
    EndSwing(serial);
}

Sequence PlayerControl::KnocksTargetOut() {
    knocksTargetOut = true;
    const int serial = BeginSwing(kHeavySwings[RandomWhole(scene().random(), 0, 2)], 0.1f);
    co_await Wait(swingLength_);
    EndSwing(serial);
    co_await Wait(0.1);
    knocksTargetOut = false;
}

void PlayerControl::CheckPunch() {
    Opponent* target = targetToFight.Get();
    if (!combatMode || !target || target->OutOfTheFight() || !isPunching || swing_ < 0 || !_animator) return;
    const SwingRow& row = kSwings[swing_];
    Transform* striker = _animator->GetBoneTransform(row.striker);
    Transform* aim = row.atHead ? target->HeadBone() : target->ChestBone();
    if (!striker || !aim) return;
    const Vec3 from = striker->position();
    const Vec3 toward = aim->position() - from;
    if (toward.SqrMagnitude() < 1e-8f) return;
    Transform* self = RootOf(gameObject());
    Transform* theirs = &target->transform().root();
    for (const RaycastHit& hit :
         scene().Service<PhysicsWorld>().RaycastAll(from, toward, kHitRange, combatMask)) {
        if (!hit.object) continue;
        Transform* root = RootOf(*hit.object);
        if (root == self) continue; // the player's own limbs
        // Only the opponent's own body takes the blow; a bystander in the way takes none.
        if (root == theirs && root->gameObject().CompareTag(tags::NPC)) PunchMessage(target, row.id);
        return;
    }
}

void PlayerControl::PunchMessage(Opponent* theNpc, int attackID) {
    if (!theNpc || !theNpc->IsAlive() || theNpc->OutOfTheFight() || !isPunching) return;
    const SwingRow* row = RowOfId(attackID);
    if (!row) return; // not a blow this body can give
    isPunching = false;
    Vec3 origin = hips ? hips->position() : transform().position();
    if (_animator)
        if (Transform* bone = _animator->GetBoneTransform(row->origin)) origin = bone->position();
    theNpc->FightBack(*this);
    Transform* head = theNpc->HeadBone();
    const Vec3 struck = head ? head->position() : theNpc->transform().position();
    scene().runtime().events().Record(time().time, "blow", std::to_string(attackID));
    theNpc->GetPunchMessage(struck - origin, attackID);

    if (!meleeSounds.empty())
        if (SceneObject* sound = scene().Spawn(meleeSounds, origin, Quat::Identity())) {
            if (MeleeSound* m = sound->GetComponent<MeleeSound>(); m && m->audioSource) {
                const auto& clips = row->sound == Sound::Face   ? m->punchFaceClip
                                    : row->sound == Sound::Kick ? m->kickClip
                                                                : m->punchClip;
                if (!clips.empty()) {
                    m->audioSource->clip =
                        clips[size_t(RandomWhole(scene().random(), 0, int(clips.size()) - 1))];
                    m->audioSource->pitch = RandomReal(scene().random(), 0.9f, 1.1f) * (time().scale + 0.2f);
                    m->audioSource->Play();
                }
            }
            scene().Destroy(*sound, 2.0f);
        }
    targetToFight = {};
}

} // namespace nagar
