#pragma once
// The boarding of the player's cars, and of the variant placed about the city.

#include "CarBoarding.h"

#include <vector>

namespace nagar {

class AudioSource;
class CleanIK;
class Collider;

inline constexpr BoardingMember kRidingCarMember = {"RidingCar", false, 4.0f, 5.0f, 1, 150.0f, 25.0f, false};
inline constexpr BoardingMember kRidingCarPMember = {"RidingCarP", true, 6.0f, 5.0f, 1, 180.0f, 100.0f, true};

class RidingCar : public CarBoarding {
public:
    Ref<SceneObject> Killtrigger; // knocks people down, only while the player drives
    bool isOncar = false;
    Ref<SceneObject> Abutton, Dbutton; // on-screen steering
    Ref<SceneObject> Joybutton;        // the on-foot joystick
    Ref<SceneObject> Hips;             // the player's hips, looked up under the player
    Ref<AudioSource> StartAudio;
    Ref<SceneObject> enginesound; // shown when the ride starts: parked cars are silent

    RidingCar() : CarBoarding(kRidingCarMember) {}
    void Start() override;
    void Tick() override;
    void OnDestroy() override;

    // While hidden, the colliders under the hips that were on are off, and so is the foot
    // placement on the ground.
    bool hipsHidden() const { return hipsHidden_; }

protected:
    void OnAttach() override;
    void OnRideStart() override;
    void OnRideEnd() override;
    void OnExitStart() override;
    void OnLoseControl() override;

private:
    void ShowHips(bool on);
    bool hipsHidden_ = false;
    std::vector<Ref<Collider>> hiddenHips_;
    Ref<CleanIK> feet_; // the seated player's foot placement, stood down
};

class RidingCarP : public CarBoarding {
public:
    RidingCarP() : CarBoarding(kRidingCarPMember) {}
    void Start() override;

protected:
    void OnLoseControl() override;
    Vec3 ThrowVelocity() const override;
};

} // namespace nagar
