/*
 * Writes the state of the player and the live camera into a JSON report, and can move the player
 * to a given place. The two report functions read the scene and add one key each, "player" and
 * "camera", which is null when there is nothing to describe, so a reader finds the key either way.
 * AddPlayerReport and TeleportPlayer both find the player by its tag. Positions and most other
 * real numbers are rounded to keep the output short.
 */
#include "PlayerReport.h"

#include "VehicleReport.h"

#include "engine/anim/Animator.h"
#include "engine/render/Camera.h"
#include "engine/scene/Scene.h"
#include "game/core/Tags.h"
#include "game/player/Opponent.h"
#include "game/player/PlayerControl.h"
#include "game/player/PlayerDeath.h"
#include "game/player/PlayerHealth.h"
#include "game/player/RagdollHelper.h"
#include "game/weapons/PlayerGun.h"

#include <cmath>

namespace nagar::sim {

namespace {

// Rounds to the nearest multiple of unit, which must not be zero: 1.23456 with 1e-3 becomes 1235
// steps, or 1.235.
double Round(double v, double unit) { return std::round(v / unit) * unit; }

nlohmann::ordered_json Vec(const Vec3& v) {
    return nlohmann::ordered_json::array({Round(v.x, 1e-3), Round(v.y, 1e-3), Round(v.z, 1e-3)});
}

} // namespace

void AddPlayerReport(Scene& scene, nlohmann::ordered_json& r) {
    SceneObject* object = scene.FindWithTag(tags::Player);
    PlayerControl* p = object ? object->GetComponent<PlayerControl>() : nullptr;
    // Null covers both cases: no object carries the tag, or the tagged one has no PlayerControl.
    // Past this test object is known to be non-null too, so the component lookups below use it
    // unchecked.
    if (!p) {
        r["player"] = nullptr;
    } else {
        // ordered_json keeps keys in the order they are inserted, so moving these statements
        // changes the order of the report.
        nlohmann::ordered_json j;
        j["position"] = Vec(p->transform().position());
        j["yaw"] = Round(p->transform().eulerAngles().y, 1e-2);
        j["controlable"] = p->controlable;
        j["loseControl"] = p->loseControl;
        j["died"] = p->died;
        j["handsOnHandle"] = p->handsOnHandle;
        j["ridingCar"] = p->ridingCar;
        {
            const RidingBike* bike = RiddenBike(scene, *p);
            j["ridingBike"] = bike != nullptr;
        }
        j["legsOnIK"] = p->legsOnIK;
        j["legIKweightL"] = Round(p->legIKweightL, 1e-3);
        j["legIKweightR"] = Round(p->legIKweightR, 1e-3);
        j["wearingHelmet"] = p->wearingHelmet;
        j["takeOffHelmet"] = p->takeOffHelmet;
        j["iships"] = p->iships;
        j["isRunning"] = p->isRunning;
        j["isJumping"] = p->isJumping;
        j["combatMode"] = p->combatMode;
        j["isPunching"] = p->isPunching;
        j["knocksTargetOut"] = p->knocksTargetOut;
        j["gettingPunch"] = p->gettingPunch;
        j["boxingAdrenalin"] = Round(p->boxingAdrenalin, 1e-3);
        // The opponent by the id the pedestrians' report gives it.
        j["targetToFight"] = p->targetToFight
                                 ? nlohmann::ordered_json(p->targetToFight->gameObject().creationSerial())
                                 : nlohmann::ordered_json(nullptr);
        j["playerHealth"] = p->playerHealth;
        const PlayerHealth* health = object->GetComponent<PlayerHealth>();
        // A missing component reads as false, so the key stays a boolean and does not turn into
        // null.
        j["healthRegeneration"] = health && health->healthRegeneration;
        j["invokeRegeneration"] = health && health->invokeRegeneration;
        const PlayerDeath* death = p->playerDeath.Get();
        // The component, its death screen and that screen's own active flag must all hold, checked
        // in this order so that nothing null is followed.
        j["wasted"] = death && death->wasted && death->wasted->activeSelf(); // the death screen shows
        j["currentHeight"] = Round(p->currentHeight, 1e-3);
        j["slideX"] = Round(p->slideX, 1e-2);
        j["slideY"] = Round(p->slideY, 1e-2);
        // Starts as an empty object, so a player without an animator reports {} and not null. The
        // keys are layer indexes as text, the values the names of the current states.
        nlohmann::ordered_json layers = nlohmann::ordered_json::object();
        if (p->_animator)
            for (int i = 0; i < p->_animator->layerCount(); ++i)
                layers[std::to_string(i)] = std::string(p->_animator->GetCurrentAnimatorStateInfo(i).name);
        j["ragdoll"] = p->ragdollHelper ? std::string(RagdollStateName(p->ragdollHelper->state)) : "animated";
        // Where the body is while the root waits for it to get up.
        const bool limp = p->ragdollHelper && p->ragdollHelper->ragdolled();
        // Filled in only while the ragdoll is limp and the hips are known; otherwise null, and
        // `position` alone says where the player is.
        j["hips"] = limp && p->hips ? Vec(p->hips->position()) : nlohmann::ordered_json(nullptr);
        j["layers"] = layers;
        j["vehicle"] = SeatedVehicle(scene, *p);
        j["ik"] = HandIK(*p);
        const PlayerGun* gun = object->GetComponent<PlayerGun>();
        // Null means there is no PlayerGun at all, while the gun's other fields below fall back to
        // false.
        j["weapon"] = gun ? nlohmann::ordered_json(gun->weapon) : nlohmann::ordered_json(nullptr);
        j["wheelOpen"] = gun && gun->showWheel;
        j["aiming"] = p->smoothFollowClip && p->smoothFollowClip->aiming;
        j["isShooting"] = gun && gun->isShooting;
        r["player"] = j;
    }
}

// Picks the active, enabled camera with the greatest depth. The >= lets the later one win a tie:
// with depths 0, 1 and 1 in list order, the third is reported.
void AddCameraReport(Scene& scene, nlohmann::ordered_json& r) {
    Camera* live = nullptr;
    for (Camera* c : Camera::allCameras(scene))
        if (c->isActiveAndEnabled() && (!live || c->depth >= live->depth)) live = c;
    if (live)
        r["camera"] = {{"position", Vec(live->transform().position())},
                       {"forward", Vec(live->transform().forward())},
                       {"live", live->gameObject().name()},
                       {"controller", CameraController(scene)}};
    else
        r["camera"] = nullptr;
}

// Returns false only when no object has the player's tag. An object without PlayerControl is still
// moved, it just has no control state to bring in line. The yaw is in degrees about the vertical
// axis, and any earlier pitch or roll is replaced by zero.
bool TeleportPlayer(Scene& scene, const Vec3& position, float yawDeg) {
    SceneObject* object = scene.FindWithTag(tags::Player);
    if (!object) return false;
    object->transform().SetPositionAndRotation(position, Quat::Euler(0, yawDeg, 0));
    if (auto* p = object->GetComponent<PlayerControl>()) {
        p->slideX = yawDeg; // or it turns straight back to where it was looking
        // Clears the stored movement so that the direction from before the jump is not carried
        // over to the new place.
        p->moveDiraction = {};
    }
    return true;
}

} // namespace nagar::sim
