#include "FollowPlayerHead.h"

#include "CameraSwitch.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/base/Log.h"
#include "engine/base/MathUtil.h"
#include "engine/render/Camera.h"
#include "engine/scene/Scene.h"
#include "game/core/Easing.h"
#include "game/core/Tags.h"
#include "game/player/CarriedGun.h"
#include "game/player/PlayerControl.h"
#include "game/player/RagdollHelper.h"

namespace nagar {

void FollowPlayerHead::Awake() {
    // The pose it returns to when nothing special is going on.
    startPos_ = transform().localPosition();
    startRot_ = transform().localEulerAngles();
}

Camera* FollowPlayerHead::OwnCamera() {
    // Looked up once it is there, not every frame; a camera added later is still found.
    if (!camera_) camera_ = Ref<Camera>(GetComponent<Camera>());
    return camera_.Get();
}

void FollowPlayerHead::ThirdPersonOn(bool on) {
    if (!player) {
        SceneObject* p = scene().FindWithTag(tags::Player);
        player = Ref<PlayerControl>(p ? p->GetComponent<PlayerControl>() : nullptr);
    }
    if (!player || !player->smoothFollowClip) return;
    // Our own listener takes over so the world never goes silent.
    if (auto* views = player->smoothFollowClip->GetComponent<CameraSwitch>()) {
        views->ThirdPersonOn(on, GetComponent<AudioListener>());
    } else if (!warned_) {
        LogWarning("FollowPlayerHead: no CameraSwitch beside the follow camera; the views do not hand over");
        warned_ = true;
    }
    // In first person, shots leave the first-person camera.
    if (player->playerGun) {
        Transform* first = player->smoothFollowClip->transform().GetChild(0);
        Camera* thirdPerson = first ? first->gameObject().GetComponent<Camera>() : nullptr;
        player->playerGun->SetWeaponCamera(on ? thirdPerson : OwnCamera());
    }
}

void FollowPlayerHead::OnEnable() { ThirdPersonOn(false); }
void FollowPlayerHead::OnDisable() { ThirdPersonOn(true); }

Transform* FollowPlayerHead::Head() const {
    Animator* anim = player ? player->_animator.Get() : nullptr;
    return anim ? anim->GetBoneTransform(HumanBodyBones::Head) : nullptr;
}

void FollowPlayerHead::LateTick() {
    if (!player) return;
    if (player->died) {
        gameObject().SetActive(false);
        return;
    }
    const float dt = time().delta;
    Transform& t = transform();
    Transform* head = Head();
    // Down (falling, lying, getting up) the body leaves the root behind, and the root is put
    // back under it as it gets up: the view rides on the head bone then, where it sat on the
    // head when the fall began, so it neither hangs in the air nor jumps, whatever moves the
    // head and in whichever order.
    const bool bodyLeads =
        player->loseControl || (player->ragdollHelper && player->ragdollHelper->ragdolled());
    if (bodyLeads && head) {
        if (t.parent() != head) {
            if (!onHead_) {
                // Shown while already down, with no place on the head recorded: its centre.
                headOffset_ = {};
                headTurn_ = Quat::Inverse(head->rotation()) * t.rotation();
                onHead_ = true;
            }
            footParent_ = Ref<Transform>(t.parent());
            t.SetParent(head);
            easedHead_ = head->rotation();
        }
        // A ragdoll's head turns in jolts (and snaps to the animation's as it gets up): the view
        // turns after it, quickly but smoothly, about the head's centre.
        easedHead_ = EaseRotation(easedHead_, head->rotation(), kHeadTurnEase * dt);
        const Quat lag = Quat::Inverse(head->rotation()) * easedHead_;
        t.SetLocalPosition(lag * headOffset_);
        t.SetLocalRotation(lag * headTurn_);
        if (Camera* cam = OwnCamera()) cam->nearClipPlane = MoveTowards(cam->nearClipPlane, 0.3f, 5.0f * dt);
        return;
    }
    if (head && t.parent() == head) t.SetParent(footParent_.Get()); // up again: back on the body
    EasePose(dt);
    if (head) {
        headOffset_ = head->InverseTransformPoint(t.position());
        headTurn_ = Quat::Inverse(head->rotation()) * t.rotation();
        onHead_ = true;
    }
}

void FollowPlayerHead::EasePose(float dt) {
    Vec3 pos = startPos_, rot = startRot_;
    float nearClip = 0.3f;
    bool move = true;
    if (player->isAiming) {
        move = false; // the weapon's own pose arrives with the guns
    } else if (player->handsOnHandle) {
        pos = bikePos;
        rot = bikeRot;
        nearClip = 0.45f;
        if (player->ridingCar) {
            gameObject().SetActive(false);
            return;
        }
    } else if (player->combatMode) {
        pos = combatPos;
        rot = combatRot;
        nearClip = 0.15f;
    }
    if (!move) return;
    Transform& t = transform();
    t.SetLocalPosition(EaseToward(t.localPosition(), pos, smoothPos * dt));
    t.SetLocalRotation(EaseRotation(t.localRotation(), Quat::Euler(rot), smoothPos * dt));
    if (Camera* cam = OwnCamera()) cam->nearClipPlane = MoveTowards(cam->nearClipPlane, nearClip, 5.0f * dt);
}

} // namespace nagar
