/*
 * Builds a steppable scene around one player, wiring by hand the references that the player and
 * the follow camera need. A bare animator controller of named states and parameters is made first,
 * and the player's Animator is constructed from it. The world struct creates the runtime, input,
 * scripted device and scene, fills the scene in its constructor, and steps it only once the wiring
 * is complete. Tests then act through the scripted device and move time on by stepping the scene.
 * The raw pointers it exposes refer to objects of that scene, so they must not outlive the world.
 */
#pragma once
// A small world for player and camera tests: flat ground, a player with a capsule, a minimal
// controller (the jump layer's states), hips, camera points, an on-foot HUD and a camera rig
// with the follow camera. Input goes through the real input layer from a scripted device.

#include "content/fixtures/PhysicsFixtures.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/audio/AudioSource.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/CharacterMover.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "engine/scene/Runtime.h"
#include "engine/ui/CanvasGroup.h"
#include "game/cameras/CameraSwitch.h"
#include "game/cameras/SmoothFollowClip.h"
#include "game/core/Controls.h"
#include "game/core/Layers.h"
#include "game/core/Tags.h"
#include "game/player/PlayerControl.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace nagar::testing {

// `layerStates` replaces the states of the layers it names (a gun's poses, say).
inline std::shared_ptr<const AnimatorController>
MinimalPlayerController(const std::map<int, std::vector<std::string>>& layerStates = {}) {
    AnimatorController c;
    c.name = "TestPlayer";
    for (const char* f : {"moveX", "moveY", "AimAngle", "BikeLeg"})
        c.parameters.push_back({f, AnimatorParameterType::Float});
    for (const char* b : {"BikeMirror", "GetUpFromBack", "GetUpFromBelly"})
        c.parameters.push_back({b, AnimatorParameterType::Bool});
    for (int i = 0; i <= 10; ++i) {
        AnimatorLayer layer;
        layer.name = "Layer" + std::to_string(i);
        layer.states.push_back({"Idle" + std::to_string(i)});
        if (i == 0) layer.states.push_back({"Walking"});
        // Assigned, not appended, so this layer has no Idle2 state; layer 8 below loses Idle8 the
        // same way.
        if (i == 2) layer.states = {{"NoStand"}, {"stand_back"}, {"stand_front"}};
        if (i == 7) layer.states.push_back({"HelmetOff"});
        if (i == 8) {
            AnimatorState jump{"Jump"};
            jump.length = 0.8f; // a jump's worth, then back to standing
            layer.states = {{"DoNoJump"}, jump};
            layer.transitions.push_back({"Jump", "DoNoJump", {}, true, 1.0f, 0.1f});
        }
        // Runs after the defaults so that the caller's list wins. Only the states are replaced:
        // layer 8 keeps its transition from Jump to DoNoJump whatever the list names. An empty
        // list leaves the layer without states.
        if (auto it = layerStates.find(i); it != layerStates.end()) {
            layer.states.clear();
            for (const std::string& name : it->second) layer.states.push_back({name});
        }
        c.layers.push_back(std::move(layer));
    }
    return MakeController(std::move(c));
}

struct PlayerWorld {
    // Members are initialised in declaration order and the next three are each made from an
    // earlier one, so this order has to stay.
    Runtime rt;
    Input& input = rt.AddService<Input>(&rt, GameControls());
    ScriptedInput& script = input.AddDevice<ScriptedInput>(input);
    Scene& scene = rt.CreateScene("PlayerFixture");
    PlayerControl* player = nullptr;
    SmoothFollowClip* follow = nullptr;
    Camera* camera = nullptr;
    SceneObject* hud = nullptr;

    PlayerWorld() {
        MakeFlatGround(scene);

        SceneObject& rig = scene.CreateObject("CameraRig");
        rig.transform().SetPosition({0, 3, -6});
        SceneObject& camObject = rig.AddChild("Main Camera");
        camObject.SetTag("MainCamera");
        camera = &camObject.AddComponent<Camera>();
        camObject.AddComponent<AudioListener>();
        follow = &rig.AddComponent<SmoothFollowClip>();
        follow->cam = Ref<Camera>(camera);
        follow->smooth = 3.0f;
        follow->Mysmoothx = 1.0f;
        follow->Mysmoothy = 3.0f;
        rig.AddComponent<CameraSwitch>();

        hud = &scene.CreateObject("Canvas");
        SceneObject& buttons = hud->AddChild("Buttons");
        buttons.AddComponent<ui::CanvasGroup>();
        SceneObject& b0 = buttons.AddChild("Jump");
        SceneObject& b1 = buttons.AddChild("Run");

        SceneObject& root = scene.CreateObject("Player");
        root.SetTag(std::string(tags::Player));
        root.SetLayer(layers::Player);
        CharacterMover& mover = root.AddComponent<CharacterMover>();
        mover.height = 1.8f;
        mover.radius = 0.3f;
        // Half of the 1.8 m height, which puts the bottom of the capsule at the root's origin.
        mover.centre = {0, 0.9f, 0};
        Animator& animator = root.AddComponent<Animator>(MinimalPlayerController());
        SceneObject& hipsObject = root.AddChild("mixamorig:Hips");
        hipsObject.transform().SetLocalPosition({0, 1.0f, 0});
        hipsObject.AddComponent<RigidBody>();
        hipsObject.AddComponent<SphereCollider>().SetRadius(0.15f);
        hipsObject.SetLayer(layers::OtherRagdoll);
        SceneObject& camFollow = root.AddChild("CamFollow");
        camFollow.transform().SetLocalPosition({0, 1.6f, 0});
        SceneObject& aim = root.AddChild("Aim");
        SceneObject& aimPoint = aim.AddChild("AimPoint");
        aimPoint.transform().SetLocalPosition({0, 0, 3});
        SceneObject& fps = root.AddChild("FPSCamera");
        fps.AddComponent<Camera>();
        // Inactive by default, so a test that wants the first-person view has to switch this
        // object on itself.
        fps.SetActive(false);

        player = &root.AddComponent<PlayerControl>();
        // These references have to be set before the first step, because Start runs inside the
        // Frames call at the end of the constructor.
        player->_animator = Ref<Animator>(animator);
        player->_characterController = Ref<CharacterMover>(mover);
        player->hips = Ref<Transform>(hipsObject.transform());
        player->camFollow = Ref<Transform>(camFollow.transform());
        player->aimPoint = Ref<Transform>(aimPoint.transform());
        player->fpsCamera = Ref<SceneObject>(fps);
        player->butts = {Ref<SceneObject>(b0), Ref<SceneObject>(b1)};
        player->layerMask = 1u << layers::Default;
        // The camera rig is built before the player, so its two targets can be filled in only
        // here, once the player's children exist.
        follow->target = Ref<Transform>(camFollow.transform());
        follow->faceTo = Ref<Transform>(aimPoint.transform());
        Frames(2); // Start, and let the capsule settle on the ground
    }

    // A copy would have references and pointers that still lead into the first world's runtime and
    // scene, so copying is ruled out.
    PlayerWorld(const PlayerWorld&) = delete;
    PlayerWorld& operator=(const PlayerWorld&) = delete;

    void Frames(int frames, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < frames; ++i) scene.Step(dt);
    }
    // Adding a half before the cut to int rounds to the nearest frame: 0.11 s at 60 frames a
    // second is 6.6 frames and steps 7. Without it, a quotient a hair under a whole number would
    // lose a frame.
    void Seconds(float seconds, float dt = 1.0f / 60.0f) { Frames(int(seconds / dt + 0.5f), dt); }
};

// For tests that need one fresh world; tables build one per case.
struct PlayerTest : ::testing::Test, PlayerWorld {};

} // namespace nagar::testing
