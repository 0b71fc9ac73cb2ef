#pragma once
// The first-person camera on the player's head. Shown, it takes over from the third-person
// camera (and its listener); hidden, it hands back, both through the rig's CameraSwitch. Each
// late tick it eases toward a pose that suits what the player is doing; while the player is
// down it rides the head.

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
    // Per second: how fast the view turns after the head while riding it.
    static constexpr float kHeadTurnEase = 10.0f;

    void ThirdPersonOn(bool on);
    void EasePose(float dt);
    Transform* Head() const;
    Camera* OwnCamera();

    Vec3 startPos_, startRot_;
    Ref<Camera> camera_;
    bool warned_ = false;
    // Where the view sat on the head bone, in the head's frame, as of the last frame on foot.
    Vec3 headOffset_;
    Quat headTurn_;
    bool onHead_ = false;
    Ref<Transform> footParent_; // the view's parent on foot, while it rides the head
    Quat easedHead_;            // the head's turn as the view follows it
};

} // namespace nagar
