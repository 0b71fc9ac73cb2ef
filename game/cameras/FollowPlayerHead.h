#pragma once
// The first-person camera on the player's head. Shown, it takes over from the third-person
// camera (and its listener); hidden, it hands back, both through the rig's CameraSwitch. Each late tick it eases toward a pose that
// suits what the player is doing.

#include "engine/scene/SceneObject.h"

namespace nagar {

class Camera;
class PlayerControl;

class FollowPlayerHead : public Component {
public:
    float smoothPos = 2.0f;
    Vec3 pistolPos, pistolRot;
    Vec3 akPos, akRot;
    Vec3 bikePos, bikeRot;
    Vec3 cellPos, cellRot;
    Vec3 combatPos, combatRot;
    Ref<PlayerControl> player; // found from the "Player" tag when empty

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateTick() override;

private:
    void ThirdPersonOn(bool on);

    Vec3 startPos_, startRot_;
    float nearClip_ = 0.3f;
    bool warned_ = false;
};

} // namespace nagar
