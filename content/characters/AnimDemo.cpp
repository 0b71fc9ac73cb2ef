/*
 * Builds a demo scene where a row of humanoids, a door and a moving ball show the animation system
 * at work. BuildAnimDemo walks the list from TheCast and gives each humanoid an AnimDemoDriver
 * with one role. The driver's Start raises the layer that role needs; its Tick then turns a
 * running clock into blend parameters, state changes or the ball's position, and OnAnimatorIK
 * turns the LookAt figure toward that ball. The door is separate: BuildDoor makes its parts and
 * two clips, and DoorCycle plays them on its own clock.
 */
#include "AnimDemo.h"

#include "HumanoidModel.h"
#include "PlayerAnimations.h"
#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animator.h"
#include "engine/anim/ClipPlayer.h"
#include "engine/base/MathUtil.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

#include <cmath>
#include <memory>
#include <string>

namespace nagar {

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kStrollPeriod = 8.0f; // one turn of the walk blend: forward, strafe, back
constexpr float kJumpPeriod = 2.0f;
// Jumps start at 1.55 s, 3.55 s, 5.55 s and so on, so at 4 s one is 0.45 s old.
constexpr float kJumpOffset = 1.55f; // a jump is near its top at 4 s, when the screenshot is taken
constexpr float kBlowPeriod = 1.1f;
constexpr float kGetUpPeriod = 5.0f;
// Starts the cycle halfway through: it wraps at 2.5 s, 7.5 s and so on, and at 4 s it is 1.5 s in.
constexpr float kGetUpOffset = 2.5f;
constexpr float kHelmetPeriod = 3.0f;
constexpr float kBallPeriod = 5.0f;
constexpr float kBallRadius = 0.8f;

// State names on the Action layer, thrown in this order. Tick picks one with step % 4, so that 4
// must follow the length of this list.
const char* const kBlows[] = {"PunchHead", "CrossPunch", "Uppercut", "Kicking"};

// Makes a new material on every call; to share one between meshes, keep the pointer, as BuildDoor
// does for the frame.
std::shared_ptr<Material> Paint(const char* name, Vec4 colour, float specular = 0.05f) {
    auto m = std::make_shared<Material>(name, colour);
    m->specular = specular;
    return m;
}

// Which step of a repeating schedule `clock` is in, or -1 before the first one.
int StepOf(float clock, float period, float offset) {
    // With the jump's period of 2 and offset of 1.55, a clock of 3.6 gives t = 2.05 and step 1; a
    // clock of 1 gives -1.
    float t = clock - offset;
    return t < 0.0f ? -1 : int(std::floor(t / period));
}

// A flat figure of eight: height runs at twice the rate of the sideways swing. At clock 0 the ball
// is 0.4 in front of the centre on z; at 1.25 s, a quarter lap, it is 0.8 out on x and level with
// the centre. It depends on the clock alone, so the builder and Tick agree on the path.
Vec3 BallPosition(const Vec3& centre, float clock) {
    float a = kTwoPi * clock / kBallPeriod;
    return centre +
           Vec3{std::sin(a) * kBallRadius, 0.35f * std::sin(2.0f * a), std::cos(a) * kBallRadius * 0.5f};
}

struct Cast {
    AnimDemoRole role;
    HumanoidLook look;
    float yaw; // degrees off facing the camera
};

HumanoidLook Look(float hips, float shoulders, Vec3 skin, Vec3 shirt, Vec3 trousers, Vec3 hair,
                  bool shortSleeves) {
    HumanoidLook l;
    l.body.hipsHeight = hips;
    l.body.shoulderWidth = shoulders;
    // Scales the spine with the legs: hips at 0.95 give 0.5, hips at 0.88 about 0.46.
    l.body.spineLength = 0.5f * hips / 0.95f;
    l.body.skinColour = skin;
    l.body.shirtColour = shirt;
    l.body.trouserColour = trousers;
    l.hairColour = hair;
    l.shortSleeves = shortSleeves;
    return l;
}

// List order is placement order: BuildAnimDemo sets the entries out from -x to +x, so moving an
// entry moves that figure, and its yaw may need to change with it.
std::vector<Cast> TheCast() {
    const Vec3 lightSkin{0.86f, 0.68f, 0.56f}, midSkin{0.72f, 0.52f, 0.38f}, darkSkin{0.45f, 0.30f, 0.22f};
    const Vec3 black{0.06f, 0.05f, 0.05f}, brown{0.25f, 0.15f, 0.08f}, grey{0.55f, 0.55f, 0.55f};
    return {
        {AnimDemoRole::LookAt,
         Look(0.93f, 0.37f, midSkin, {0.85f, 0.75f, 0.2f}, {0.2f, 0.22f, 0.3f}, black, true), 20},
        {AnimDemoRole::Stroll,
         Look(0.95f, 0.38f, lightSkin, {0.25f, 0.35f, 0.6f}, {0.2f, 0.2f, 0.24f}, brown, true), 25},
        {AnimDemoRole::Run,
         Look(1.0f, 0.40f, darkSkin, {0.8f, 0.2f, 0.15f}, {0.15f, 0.15f, 0.18f}, black, true), 35},
        {AnimDemoRole::Jump,
         Look(0.88f, 0.34f, lightSkin, {0.3f, 0.65f, 0.35f}, {0.35f, 0.3f, 0.25f}, brown, false), 0},
        {AnimDemoRole::Fight,
         Look(0.98f, 0.42f, midSkin, {0.9f, 0.9f, 0.88f}, {0.3f, 0.3f, 0.35f}, black, true), -30},
        {AnimDemoRole::GetUp,
         Look(0.92f, 0.36f, darkSkin, {0.9f, 0.5f, 0.15f}, {0.25f, 0.25f, 0.3f}, grey, true), -70},
        {AnimDemoRole::Helmet,
         Look(0.96f, 0.38f, lightSkin, {0.55f, 0.3f, 0.6f}, {0.18f, 0.2f, 0.22f}, brown, false), -20},
    };
}

// The door's two clips: the hinge swings open with an easing key, and back closed.
std::shared_ptr<const AnimationClip> DoorClip(const char* name, float from, float to, float length) {
    ClipTable t;
    t.name = name;
    // The clip finds what to turn by this path, so it has to agree with the Frame and Hinge names
    // BuildDoor gives the children.
    t.bones = {kDoorHingePath};
    // For DoorClose, 0.8 s long, the middle key falls at 0.36 s with 30% of the open angle left.
    float mid = from + (to - from) * 0.7f; // fast start, slow finish
    t.rows = {{0.0f, {{0, from, 0}}}, {length * 0.45f, {{0, mid, 0}}}, {length, {{0, to, 0}}}};
    return MakeClip(t);
}

void BuildDoor(Scene& scene, const Vec3& at, float yaw) {
    SceneObject& door = scene.CreateObject("Door");
    door.transform().SetPosition(at);
    door.transform().SetEulerAngles({0, yaw, 0});
    // Wood and stone are made once here; the lambda below hands the same stone to all five frame
    // pieces.
    auto wood = Paint("Door Wood", {0.55f, 0.3f, 0.15f, 1}, 0.1f);
    auto stone = Paint("Door Frame", {0.78f, 0.74f, 0.66f, 1});
    const float width = 1.1f, height = 2.2f, post = 0.2f;

    SceneObject& frame = door.AddChild("Frame");
    auto piece = [&](const char* name, Vec3 pos, Vec3 size) {
        SceneObject& o = frame.AddChild(name);
        o.transform().SetLocalPosition(pos);
        o.AddComponent<MeshRenderer>(Mesh::Box(size), stone);
    };
    // Each post is centred 0.65 from the middle, which puts its inner face at 0.55, the edge of
    // the 1.1 wide opening.
    piece("PostLeft", {-(width + post) * 0.5f, height * 0.5f, 0}, {post, height, 0.3f});
    piece("PostRight", {(width + post) * 0.5f, height * 0.5f, 0}, {post, height, 0.3f});
    piece("Lintel", {0, height + post * 0.5f, 0}, {width + 2 * post, post, 0.3f});
    // The wall is 2 wide and centred at 1.75, so it starts at 0.75, just where the post ends.
    piece("WallLeft", {-(width * 0.5f + post + 1.0f), (height + post) * 0.5f, 0},
          {2.0f, height + post, 0.2f});
    piece("WallRight", {width * 0.5f + post + 1.0f, (height + post) * 0.5f, 0}, {2.0f, height + post, 0.2f});

    SceneObject& hinge = frame.AddChild("Hinge");
    // The pivot sits on the opening's edge and the panel is pushed back by half the width, so
    // turning the hinge swings the door about its side, not its centre.
    hinge.transform().SetLocalPosition({-width * 0.5f, 0, 0});
    SceneObject& panel = hinge.AddChild("Panel");
    panel.transform().SetLocalPosition({width * 0.5f, height * 0.5f, 0});
    // Trimmed by 0.02 to leave a gap of 0.01 on each side of the panel.
    panel.AddComponent<MeshRenderer>(Mesh::Box({width - 0.02f, height - 0.02f, 0.06f}), wood);
    SceneObject& knob = panel.AddChild("Knob");
    knob.transform().SetLocalPosition({width * 0.38f, 0, 0.06f});
    knob.AddComponent<MeshRenderer>(Mesh::Sphere(0.04f, 10, 8), Paint("Brass", {0.85f, 0.7f, 0.3f, 1}, 0.6f));

    ClipPlayer& player = door.AddComponent<ClipPlayer>();
    // DoorCycle alone decides when a clip starts.
    player.playAutomatically = false;
    player.AddClip(DoorClip("DoorOpen", 0.0f, kDoorOpenAngle, 1.0f));
    player.AddClip(DoorClip("DoorClose", kDoorOpenAngle, 0.0f, 0.8f));
    door.AddComponent<DoorCycle>().player = Ref<ClipPlayer>(player);
}

} // namespace

// ---- The humanoids' driver ----

void AnimDemoDriver::Start() {
    Animator* a = animator.Get();
    if (!a) return;
    // Weights are set once here and Tick leaves them alone, choosing only states and parameters.
    // Stroll and LookAt need no extra layer.
    switch (role) {
    case AnimDemoRole::Run:
        a->SetLayerWeight(playerlayers::Run, 1);
        break;
    case AnimDemoRole::Jump:
        a->SetLayerWeight(playerlayers::Jump, 1); // its rest state is empty, so the weight can stay
        break;
    case AnimDemoRole::Fight:
        // The stance goes on the base layer, and Tick plays the blows over it on the Action layer.
        a->Play("Combat", playerlayers::Base);
        a->SetLayerWeight(playerlayers::Action, 1);
        break;
    case AnimDemoRole::GetUp:
        a->SetLayerWeight(playerlayers::Stand, 1);
        break;
    case AnimDemoRole::Helmet:
        a->SetLayerWeight(playerlayers::Gesture, 1);
        break;
    case AnimDemoRole::Stroll:
    case AnimDemoRole::LookAt:
        break;
    }
}

void AnimDemoDriver::Tick() {
    clock_ += time().delta;
    Animator* a = animator.Get();
    if (!a) return;
    // True when the step differs from the last one recorded, which it then replaces; -1, before a
    // schedule begins, never fires. Steps skipped by a long frame are dropped, not caught up.
    auto once = [&](int step) {
        if (step < 0 || step == step_) return false;
        step_ = step;
        return true;
    };
    switch (role) {
    case AnimDemoRole::Stroll: {
        // Starts at full forward, then moveX is 1 at 2 s, moveY is -1 at 4 s and moveX is -1 at 6
        // s.
        float angle = kTwoPi * clock_ / kStrollPeriod;
        a->SetFloat("moveX", std::sin(angle));
        a->SetFloat("moveY", std::cos(angle));
        break;
    }
    case AnimDemoRole::Run:
        // Keeps running forward while swaying up to 0.35 to either side.
        a->SetFloat("moveX", 0.35f * std::sin(kTwoPi * clock_ / kStrollPeriod));
        a->SetFloat("moveY", 1.0f);
        break;
    case AnimDemoRole::Jump:
        if (once(StepOf(clock_, kJumpPeriod, kJumpOffset))) a->CrossFadeInFixedTime("Jump", 0.1f);
        break;
    case AnimDemoRole::Fight:
        // Blows begin at 0.3 s, 1.4 s, 2.5 s and 3.6 s; the fifth, at 4.7 s, is PunchHead again.
        if (int step = StepOf(clock_, kBlowPeriod, 0.3f); once(step))
            a->CrossFadeInFixedTime(kBlows[step % 4], 0.1f, playerlayers::Action);
        break;
    case AnimDemoRole::GetUp: {
        // Lying on the back, getting up, standing a while, then down again at once.
        int step = StepOf(clock_ + kGetUpOffset, kGetUpPeriod, 0.0f);
        float inCycle = std::fmod(clock_ + kGetUpOffset, kGetUpPeriod);
        if (once(2 * step)) a->Play("stand_back", playerlayers::Stand, inCycle / kGetUpLength);
        if (inCycle > kGetUpLength && step_ == 2 * step) {
            step_ = 2 * step + 1;
            a->CrossFadeInFixedTime("NoStand", 0.3f, playerlayers::Stand);
        }
        break;
    }
    case AnimDemoRole::Helmet:
        if (once(StepOf(clock_, kHelmetPeriod, 0.0f))) a->CrossFadeInFixedTime("HelmetOff", 0.2f);
        break;
    case AnimDemoRole::LookAt:
        // Worked out afresh from the path's centre each tick, so the ball cannot drift, and moving
        // BallPath carries the whole loop along.
        if (Transform* ball = lookTarget.Get(); ball && ballPath)
            ball->SetPosition(BallPosition(ballPath->position(), clock_));
        break;
    }
}

void AnimDemoDriver::OnAnimatorIK(int layer) {
    // Other roles and layers leave the look-at alone; the aim is the ball's position as Tick last
    // set it.
    if (role != AnimDemoRole::LookAt || layer != playerlayers::Base) return;
    Animator* a = animator.Get();
    Transform* ball = lookTarget.Get();
    if (!a || !ball) return;
    a->SetLookAtWeight(1.0f, 0.35f, 1.0f, 0.0f, 0.5f);
    a->SetLookAtPosition(ball->position());
}

// ---- The door ----

void DoorCycle::Tick() {
    clock_ += time().delta;
    ClipPlayer* p = player.Get();
    if (!p) return;
    // The clock splits into a cycle number and a time within it. A new cycle resets phase_ to -1,
    // waiting; 0 means DoorOpen has been played and 1 DoorClose, so each plays once a cycle.
    int cycle = int(std::floor(clock_ / kDoorCycle));
    float t = clock_ - float(cycle) * kDoorCycle;
    if (cycle != cycle_) {
        cycle_ = cycle;
        phase_ = -1;
    }
    if (phase_ < 0 && t >= kDoorOpensAt) {
        phase_ = 0;
        p->Play("DoorOpen");
    }
    // Not an else: if one long frame passes both times, the door is told to open and then close in
    // the same tick, and the phase still ends at 1.
    if (phase_ == 0 && t >= kDoorClosesAt) {
        phase_ = 1;
        p->Play("DoorClose");
    }
}

// ---- The scene ----

void BuildAnimDemo(Scene& scene) {
    SceneObject& camera = scene.CreateObject("Main Camera");
    camera.SetTag("MainCamera");
    camera.transform().SetPosition({0.8f, 2.2f, -8.5f});
    camera.transform().LookAt({0.8f, 0.95f, 0.5f});
    Camera& cam = camera.AddComponent<Camera>();
    cam.farClipPlane = 200;
    cam.fieldOfView = 58;

    SceneObject& sun = scene.CreateObject("Sun");
    sun.transform().SetEulerAngles({50, 35, 0});
    Light& light = sun.AddComponent<Light>(LightType::Directional);
    light.color = {1.0f, 0.95f, 0.86f, 1};
    light.shadows = LightShadows::Soft;

    SceneObject& ground = scene.CreateObject("Ground");
    ground.SetLayer(0);
    ground.AddComponent<MeshRenderer>(Mesh::Plane(60, 60, 6, 6), Paint("Paving", {0.55f, 0.57f, 0.52f, 1}));
    BoxCollider& floor = ground.AddComponent<BoxCollider>();
    floor.SetSize({60, 1, 60});
    // A box 1 thick centred at -0.5 has its top at y = 0, level with the drawn plane and the
    // humanoids' feet.
    floor.SetCenter({0, -0.5f, 0});

    BuildDoor(scene, {7.2f, 0, 3.6f}, 25.0f);

    std::vector<Cast> cast = TheCast();
    const float spacing = 1.7f;
    // Centres the row on x = 0: seven figures 1.7 apart run from -5.1 to 5.1.
    const float firstX = -spacing * float(cast.size() - 1) * 0.5f;
    for (size_t i = 0; i < cast.size(); ++i) {
        const Cast& c = cast[i];
        SceneObject& root = scene.CreateObject("Humanoid" + std::to_string(i));
        root.transform().SetPosition({firstX + spacing * float(i), 0, 0});
        root.transform().SetEulerAngles({0, 180.0f + c.yaw, 0}); // toward the camera, turned a little
        BuiltHumanoid h =
            BuildHumanoid(root, c.look, SharedPlayerController(scene.runtime().assets(), c.look.body));
        AnimDemoDriver& driver = root.AddComponent<AnimDemoDriver>();
        // Role and animator must be filled in before the scene first steps, since Start reads
        // both.
        driver.role = c.role;
        driver.animator = h.animator;
        if (c.role == AnimDemoRole::LookAt) {
            SceneObject& path = scene.CreateObject("BallPath");
            // Uses the root's position and forward direction, so it must follow the two calls that
            // place and turn the root.
            path.transform().SetPosition(root.transform().position() + root.transform().forward() * 1.2f +
                                         Vec3{0.6f, 1.45f, 0});
            SceneObject& ball = scene.CreateObject("Ball");
            ball.AddComponent<MeshRenderer>(Mesh::Sphere(0.12f, 16, 12),
                                            Paint("Ball", {0.95f, 0.2f, 0.2f, 1}, 0.5f));
            // The same point Tick's formula gives at clock 0, so the ball does not jump when the
            // scene starts.
            ball.transform().SetPosition(BallPosition(path.transform().position(), 0.0f));
            driver.lookTarget = Ref<Transform>(ball.transform());
            driver.ballPath = Ref<Transform>(path.transform());
        }
    }
}

// Registering stores only this planner; the scene's objects are made when the slice it adds is
// run, all in one go.
void PlanAnimDemo(SceneBuild& build) { build.Add("anim demo", BuildAnimDemo); }

void RegisterAnimDemo(Runtime& runtime) { runtime.scenes().Register({"anim-demo", -1, PlanAnimDemo}); }

} // namespace nagar
