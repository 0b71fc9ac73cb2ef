#pragma once
// The third-person camera on foot: placed behind and above the character's follow point,
// turned onto its aim point, narrowing for aim and scope, chasing the hips while the character
// tumbles, and rising for a moment when the player switches characters. Lives on the camera
// rig's root; the rendering camera and the listener are on the rig's first child.

#include "engine/scene/SceneObject.h"
#include "game/player/AimMode.h"

#include <cstdint>

namespace nagar {

class Animator;
class Camera;
class PlayerControl;
class PlayerDeath;

// `aiming` comes from AimMode, the part the player reads.
class SmoothFollowClip : public AimMode {
public:
    bool isSwitchingPlayers = false;
    float rotationSpeed = 90.0f;
    float switchUpwardMovementSpeed = 5.0f;
    float switchUpwardDistance = 10.0f;
    float upwardMovementSpeed = 5.0f;
    float upwardDistance = 10.0f;
    bool isCameraMovingUp = false;
    float Mysmoothx = 0.0f;
    float Mysmoothy = 0.0f;
    float DistanceAway = 0.0f;
    float distAway = 0.0f;
    float DistanceUp = 0.0f;
    float smooth = 0.0f;
    float offsetAngle = 45.0f;
    float rotateAround = 70.0f;
    float speed = 0.0f;
    Ref<Transform> target;
    Ref<Transform> faceTo;
    uint32_t CamOcclusion = 0;
    float cameraHeight = 55.0f;
    float cameraPan = 0.0f;
    Vec3 camPosition;
    Vec3 camMask;
    Vec3 followMask;
    bool direct = false;
    Ref<Camera> cam;
    Ref<PlayerControl> playerControl;
    Ref<PlayerDeath> playerDeath;
    float cameraWeight = 0.0f;
    bool _AxisInUse = false;
    Ref<SceneObject> SniperAimIMG;
    Ref<Animator> CamAnim;
    Quat initialRotation;
    Ref<SceneObject> Player;
    float defaultFOV = 60.0f;
    float sniperFOV = 10.0f;
    bool Sniperhai = false;

    void Tick() override;
    void LateTick() override;

    // Rises straight up for a moment (a character switch); ignored while a rise runs.
    void MoveCameraUpward();
    // Turns to look straight down over one second; ignored while a switch runs.
    void SwitchCameraOrientation();

private:
    Sequence Rise();
    Sequence Orientation();
    void Smoothing();
    void TuningUpdate();
};

} // namespace nagar
