#pragma once
// The vehicle camera: orbits behind the ridden vehicle while the player looks around, holds
// its angles without input, and swings back behind the vehicle after a while without input.

#include "engine/scene/SceneObject.h"

namespace nagar {

class CamPos;
class RigidBody;
namespace ui {
class Slider;
class Text;
} // namespace ui

class BikeCamera : public Component {
public:
    Ref<Transform> bike;
    float distance = 10.0f;
    float height = 5.0f;
    float rotationDamping = 3.0f;
    float heightDamping = 2.0f;
    float DefaultFOV = 60.0f;
    Vec3 rotationVector;       // pitch, yaw, roll in degrees
    Vec3 targetRotationVector; // wanted pitch, yaw, roll
    Vec3 currentRotationVelocity;
    float rotationSmoothTime = 0.05f; // seconds
    Ref<RigidBody> bikeRigid;
    float RotationSpeed = 2.0f;
    float inputTimeout = 2.0f;     // seconds without look input before recentring
    float resetSmoothTime = 1.0f;  // seconds
    Ref<ui::Slider> rotationSpeedSlider;
    Ref<ui::Text> rotationSpeedText;
    Ref<ui::Slider> rotationSmoothtimeSlider;
    Ref<ui::Text> rotationSmoothtimeText;
    Ref<CamPos> campos;
    float lastInputTime = 0.0f;
    bool isResetting = false;
    bool hasInput = false;
    float resetOffset = 0.0f; // degrees added to the vehicle's yaw when recentring

    void OnEnable() override;
    void OnDisable() override;
    void Tick() override;
    void LateTick() override;

    // Settings panel handlers.
    void ChangeRotationSpeed(float value);
    void ChangeSmoothtime(float value);
};

} // namespace nagar
