// The player's side of an opponent's blows, and the running jump that knocks an opponent over.
#include "Opponent.h"
#include "PlayerControl.h"

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/CharacterMover.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Scene.h"
#include "game/core/Easing.h"
#include "game/core/Tags.h"

#include <string_view>

namespace nagar {

namespace {

RigidBody* BoneBody(const std::vector<Ref<RigidBody>>& bodies, std::string_view bone) {
    for (const Ref<RigidBody>& b : bodies)
        if (b && b->gameObject().name() == bone) return b.Get();
    return nullptr;
}

} // namespace

void PlayerControl::RecivePunchMessage(int left, Vec3 pos) {
    // A dead player takes no more blows: no damage, and no second push of the corpse.
    if (died) return;
    Scene& s = scene();
    if (vocal && !vocal->isPlaying() && !punchPainSound.empty()) {
        vocal->clip = punchPainSound[size_t(RandomWhole(s.random(), 0, int(punchPainSound.size()) - 1))];
        vocal->volume = 0.4f;
        vocal->pitch = time().scale;
        vocal->Play();
    }
    boxingAdrenalin = 5;
    const int damage = RandomWhole(s.random(), 10, 24);
    if (playerHealth - damage <= 0) StartSequence("PunchForce", PunchForce(pos));
    playerHealth -= damage;
    if (!gettingPunch) {
        gettingPunch = true;
        StartSequence("GettingPunch", GettingPunch(left));
    }
}

Sequence PlayerControl::GettingPunch(int left) {
    if (_animator) _animator->CrossFadeInFixedTime(left != 0 ? "HeadHitLeft" : "HeadHitRight", 0.1f);
    co_await Wait(0.3);
    gettingPunch = false;
}

Sequence PlayerControl::PunchForce(Vec3 trPos) {
    // Time for the death to turn the body into a ragdoll first.
    co_await NextFrame();
    co_await Wait(0.02);
    if (trPos == Vec3{}) co_return;
    Vec3 away = transform().position() - trPos;
    if (away.SqrMagnitude() < 1e-8f) co_return;
    away = away.Normalized();
    if (RigidBody* head = BoneBody(bodyParts, "mixamorig:Head"))
        head->AddForce(away * 50.0f, ForceMode::Impulse);
    if (RigidBody* spine = BoneBody(bodyParts, "mixamorig:Spine"))
        spine->AddForce(away * 300.0f, ForceMode::Impulse);
}

void PlayerControl::JumpCollision() {
    if (!hips || !isJumping || !_characterController) return;
    if (_characterController->velocity().Magnitude() <= 5.0f || !JumpLayerIn("Jump")) return;
    // The probe starts inside the player's own body; only what lies ahead counts.
    for (const RaycastHit& hit : scene().Service<PhysicsWorld>().RaycastAll(
             hips->position(), transform().forward(), 1.0f, layerMask)) {
        if (!hit.object) continue;
        SceneObject& root = hit.object->transform().root().gameObject();
        if (&root == &gameObject()) continue;
        if (!root.CompareTag(tags::NPC)) return;
        Opponent* opponent = root.GetComponent<Opponent>();
        if (!opponent) return;
        loseControl = true;
        opponent->JumpedInto(*this, RandomWhole(scene().random(), 3, 7));
        return;
    }
}

} // namespace nagar
