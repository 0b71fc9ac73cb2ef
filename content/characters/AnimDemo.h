#pragma once
// "anim-demo": a row of humanoids in different builds and clothes, each on the player's
// controller and showing one part of it (walk and run blends, jump, combat and blows, the
// get-up, the helmet gesture, head look-at toward a moving ball), and a door that a clip player
// opens and closes on a fixed schedule. Everything runs on scene time, so a headless run and a
// windowed one show the same poses at the same moment.

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace nagar {

class Animator;
class ClipPlayer;
class Runtime;
class Scene;
class SceneBuild;
class Transform;

enum class AnimDemoRole { Stroll, Run, Jump, Fight, GetUp, Helmet, LookAt };

// Drives one humanoid's animator for its role; sits on the humanoid's root next to the animator
// so it receives OnAnimatorIK.
class AnimDemoDriver : public Component {
public:
    AnimDemoRole role = AnimDemoRole::Stroll;
    Ref<Animator> animator;
    Ref<Transform> lookTarget; // LookAt: the ball the head follows
    Ref<Transform> ballPath;   // LookAt: the ball is moved around this point

    void Start() override;
    void Tick() override;
    void OnAnimatorIK(int layer) override;

private:
    float clock_ = 0.0f;
    int step_ = -1; // the role's last scheduled step, so each fires once
};

// The door's schedule, seconds into each cycle.
inline constexpr float kDoorCycle = 6.0f;
inline constexpr float kDoorOpensAt = 0.5f;
inline constexpr float kDoorClosesAt = 4.1f;
inline constexpr float kDoorOpenAngle = 100.0f; // hinge yaw when open, degrees
inline constexpr const char* kDoorHingePath = "Frame/Hinge";

// Opens and closes the door through its clip player on the schedule above.
class DoorCycle : public Component {
public:
    Ref<ClipPlayer> player;

    void Tick() override;

private:
    float clock_ = 0.0f;
    int phase_ = -1; // 0 opening, 1 closing, per cycle
    int cycle_ = -1;
};

void PlanAnimDemo(SceneBuild& build);
void BuildAnimDemo(Scene& scene);
// Registers "anim-demo" by name only.
void RegisterAnimDemo(Runtime& runtime);

} // namespace nagar
