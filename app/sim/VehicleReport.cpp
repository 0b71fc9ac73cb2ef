/*
 * Turns the live state of cars and bikes into JSON for the simulation reports. One path lists the
 * vehicles around the player, another describes the one in use, and two smaller ones measure how
 * well the rider's limbs meet the bike and name the active camera controller. The boarding
 * components hold overlapping flags, which the StateOf overloads reduce to one label by testing
 * them in a fixed order. Nothing is kept between calls, so each result reflects the scene at that
 * moment.
 */
#include "VehicleReport.h"

#include "engine/anim/Animator.h"
#include "engine/physics/Joints.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Scene.h"
#include "game/cameras/BikeCamera.h"
#include "game/cameras/SmoothFollowClip.h"
#include "game/core/Tags.h"
#include "game/player/PlayerControl.h"
#include "game/vehicles/CarBoarding.h"
#include "game/vehicles/CarControl.h"
#include "game/vehicles/CarJointControl.h"
#include "game/vehicles/GlassGlobal.h"
#include "game/vehicles/BikeControl.h"
#include "game/vehicles/RidingBike.h"

#include <cmath>

namespace nagar::sim {

namespace {

using Json = nlohmann::ordered_json;

constexpr float kNearby = 60.0f; // metres

// Gives the nearest multiple of `unit`: 12.3456 with 1e-2 becomes 1234.56, then 1235, then 12.35.
// NaN and infinity pass through, so rounding does not hide a broken value.
double Round(double v, double unit) { return std::round(v / unit) * unit; }

Json Vec(const Vec3& v) { return Json::array({Round(v.x, 1e-3), Round(v.y, 1e-3), Round(v.z, 1e-3)}); }

// The boarding state a player would name.
const char* StateOf(const CarBoarding& b) {
    // The flags overlap, so the order of these tests decides the label. With no player attached
    // the car is Idle whatever the other flags hold.
    if (!b.playerControl) return "Idle";
    // Must come before the plain getInPos1 test: that flag is shared by getting in and getting
    // out, and only ridingCar tells them apart.
    if (b.getInPos1 && b.ridingCar) return "Getting out";
    if (b.getInPos1) return "Walking to the door";
    if (b.getsInCar) return "Climbing in";
    if (b.ridingCar) return "Riding";
    return "Near";
}

// Entries carry no door name. Parts still under the car come first, then one entry with a null
// angle for each empty hinge reference.
Json Doors(const CarBoarding& b) {
    Json doors = Json::array();
    for (const CarJointControl* part : b.gameObject().GetComponentsInChildren<CarJointControl>(true)) {
        // Searching from position 0 only makes this a prefix test: "DoorLeft" passes, "LeftDoor"
        // does not.
        if (part->gameObject().name().rfind("Door", 0) != 0) continue;
        // dropped() is tested before locked(), so a part for which both hold reads "dropped".
        doors.push_back({{"angle", Round(part->SwingAngle(), 1e-2)},
                         {"state", part->dropped()  ? "dropped"
                                   : part->locked() ? "locked"
                                                    : "unlocked"}});
    }
    // A door that tore off is no longer below the car; the boarding still names it.
    for (const Ref<HingeJoint>& hinge : b.doorsHings)
        if (!hinge) doors.push_back({{"angle", nullptr}, {"state", "dropped"}});
    return doors;
}

float SpeedKmh(const CarBoarding& b) {
    // The car's own figure is used as it stands. Without a CarControl the body's velocity in m/s
    // is converted, so 10 m/s gives 36; with no body either, the speed is 0.
    if (b._car) return b._car->currentSpeed;
    const RigidBody* body = b.GetComponent<RigidBody>();
    return body ? body->velocity().Magnitude() * 3.6f : 0.0f;
}

const char* StateOf(const RidingBike& b) {
    if (!b.playerControl) return "Idle";
    // Either the flag or the running sequence is enough, and this precedes the other states
    // because onTheBike may still be set while the player gets off.
    if (b.getOffBike || b.IsSequenceRunning("GetOffBike")) return "Dismounting";
    // getInPos covers two phases, and onTheBike separates them.
    if (b.getInPos) return b.onTheBike ? "Lifting" : "WalkingToSide";
    if (b.sitsOnBike) return "Mounting";
    // Putting the helmet on holds the bike until the helmet is on; the rest of it is riding.
    if (b.IsSequenceRunning("WearHelmet") && !(b.bike && b.bike->controlable)) return "Helmet";
    if (b.onTheBike) return "Riding";
    return "Near";
}

float Tilt(const RidingBike& b) { return b.bike ? b.bike->Tilt() : 0.0f; }

} // namespace

// Matches the player by identity and also needs onTheBike, so a bike the player is still walking
// to does not count. The first match is returned.
const RidingBike* RiddenBike(Scene& scene, const PlayerControl& player) {
    for (const RidingBike* b : scene.FindObjectsOfType<RidingBike>())
        if (b->playerControl.Get() == &player && b->onTheBike) return b;
    return nullptr;
}

// Cars are searched before bikes. A car counts only once ridingCar is set and it has a CarControl;
// a bike without a BikeControl gives null.
Json SeatedVehicle(Scene& scene, const PlayerControl& player) {
    for (CarBoarding* b : scene.FindObjectsOfType<CarBoarding>()) {
        if (b->playerControl.Get() != &player || !b->ridingCar || !b->_car) continue;
        const CarControl& car = *b->_car;
        return {{"name", b->gameObject().name()},
                {"kind", "car"},
                {"speed", Round(car.currentSpeed, 1e-2)},
                {"rpm", car.rpm},
                {"gear", car.gear},
                {"accelerate", Round(car.accelerate, 1e-3)},
                {"steer", Round(car.steer, 1e-3)},
                {"controlable", car.controlable}};
    }
    if (const RidingBike* b = RiddenBike(scene, player); b && b->bike) {
        const BikeControl& bike = *b->bike;
        // The lean is the player's sideways offset in local space, which relates to the bike only
        // while the player is parented under it; otherwise it is reported as 0.
        return {{"name", b->gameObject().name()},
                {"kind", "bike"},
                {"speed", Round(bike.currentSpeed, 1e-2)},
                {"rpm", bike.rpm},
                {"gear", bike.gear},
                {"accelerate", Round(bike.accelerate, 1e-3)},
                {"steer", Round(bike.steer, 1e-3)},
                {"controlable", bike.controlable},
                {"tilt", Round(Tilt(*b), 1e-2)},
                {"lean", Round(player.transform().IsChildOf(b->transform()) ? player.transform().localPosition().x : 0.0f,
                               1e-3)},
                {"loseControl", bike.loseControl},
                {"gettingUp", bike.gettingUp}};
    }
    return nullptr;
}

Json HandIK(const PlayerControl& player) {
    Json ik;
    const Animator* animator = player._animator.Get();
    const HumanBodyBones bones[2] = {HumanBodyBones::LeftHand, HumanBodyBones::RightHand};
    const char* names[2] = {"leftHand", "rightHand"};
    for (size_t i = 0; i < 2; ++i) {
        // The grip list may hold fewer than two entries. The bounds check turns a missing one into
        // a null target, so the key is still written, with a null value.
        const Transform* target = i < player.handBikePos.size() ? player.handBikePos[i].Get() : nullptr;
        const Transform* hand = animator ? animator->GetBoneTransform(bones[i]) : nullptr;
        // Both branches are wrapped in Json because a number and nullptr have no common type for
        // the conditional.
        ik[names[i]] = target && hand
                           ? Json(Round(Vec3::Distance(hand->position(), target->position()), 1e-3))
                           : Json(nullptr);
    }
    ik["leftWeight"] = Round(player.handIKwightL, 1e-3);
    ik["rightWeight"] = Round(player.handIKwightR, 1e-3);
    const HumanBodyBones feet[2] = {HumanBodyBones::LeftFoot, HumanBodyBones::RightFoot};
    const char* footNames[2] = {"leftFoot", "rightFoot"};
    for (size_t i = 0; i < 2; ++i) {
        const Transform* peg = i < player.legBikePos.size() ? player.legBikePos[i].Get() : nullptr;
        const Transform* foot = animator ? animator->GetBoneTransform(feet[i]) : nullptr;
        ik[footNames[i]] = peg && foot ? Json(Round(Vec3::Distance(foot->position(), peg->position()), 1e-3))
                                       : Json(nullptr);
    }
    return ik;
}

void AddVehiclesReport(Scene& scene, Json& r) {
    Json list = Json::array();
    // Without a tagged player there is no point to measure from, so the list stays empty but the
    // "vehicles" key is still written.
    const SceneObject* object = scene.FindWithTag(tags::Player);
    if (object) {
        const Vec3 at = object->transform().position();
        for (CarBoarding* b : scene.FindObjectsOfType<CarBoarding>()) {
            if (!b->isActiveAndEnabled()) continue;
            const Transform& t = b->transform();
            // Straight-line distance, height included, to the vehicle's own transform. A vehicle
            // at exactly 60 m is kept.
            if (Vec3::Distance(t.position(), at) > kNearby) continue;
            int broken = 0;
            for (const GlassGlobal* pane : b->gameObject().GetComponentsInChildren<GlassGlobal>(true))
                broken += pane->broken() ? 1 : 0;
            list.push_back({{"name", b->gameObject().name()},
                            {"kind", "car"},
                            {"position", Vec(t.position())},
                            {"yaw", Round(t.eulerAngles().y, 1e-2)},
                            {"speed", Round(SpeedKmh(*b), 1e-2)},
                            {"state", StateOf(*b)},
                            {"doors", Doors(*b)},
                            {"brokenPanes", broken}});
        }
        for (RidingBike* b : scene.FindObjectsOfType<RidingBike>()) {
            if (!b->isActiveAndEnabled()) continue;
            const Transform& t = b->transform();
            if (Vec3::Distance(t.position(), at) > kNearby) continue;
            // Unlike cars, a bike has no fallback to its body's velocity: without a BikeControl
            // its speed and tilt read 0 and loseControl reads false.
            list.push_back({{"name", b->gameObject().name()},
                            {"kind", "bike"},
                            {"position", Vec(t.position())},
                            {"yaw", Round(t.eulerAngles().y, 1e-2)},
                            {"speed", Round(b->bike ? b->bike->currentSpeed : 0.0f, 1e-2)},
                            {"state", StateOf(*b)},
                            {"tilt", Round(Tilt(*b), 1e-2)},
                            {"loseControl", b->bike && b->bike->loseControl}});
        }
    }
    r["vehicles"] = list;
}

Json CameraController(Scene& scene) {
    // BikeCamera is looked for first, so it is the one named if both controllers are enabled.
    for (BikeCamera* c : scene.FindObjectsOfType<BikeCamera>())
        if (c->isActiveAndEnabled()) return "BikeCamera";
    for (SmoothFollowClip* c : scene.FindObjectsOfType<SmoothFollowClip>())
        if (c->isActiveAndEnabled()) return "SmoothFollowClip";
    return nullptr;
}

} // namespace nagar::sim
