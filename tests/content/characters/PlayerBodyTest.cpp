// The playable character's content: body and ragdoll, animation controller, cameras, sounds.

#include "content/characters/CameraRig.h"
#include "content/characters/HumanoidModel.h"
#include "content/characters/PlayerAnimations.h"
#include "content/characters/PlayerSounds.h"

#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/CharacterMover.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joints.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace nagar {
namespace {

// Members are initialised in the order they stand: the runtime first, then the scene made from it,
// then the player made in that scene. Reordering them would make a reference from something not
// yet built. The player is a bare object until a test calls BuildHumanoid on it.
struct PlayerFixture : ::testing::Test {
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    SceneObject& player = scene.CreateObject("Player");

    // Takes the bone's name without the rig prefix and needs a body built on the player
    // beforehand, because the search result is dereferenced at once.
    Transform& Bone(const char* name) { return *player.transform().FindDeep(std::string(kRigPrefix) + name); }
    // Measured in the player's own frame, so y is height above the root and z is distance ahead of
    // it, wherever the player stands or faces.
    Vec3 InRoot(const char* bone) { return player.transform().InverseTransformPoint(Bone(bone).position()); }
};

// ---- Body and ragdoll ----

TEST_F(PlayerFixture, RagdollHasElevenJointedKinematicPartsOfAboutSeventyKilograms) {
    BuiltHumanoid h = BuildHumanoid(player);
    ASSERT_EQ(h.bodyParts.size(), 11u);
    float mass = 0;
    for (size_t i = 0; i < h.bodyParts.size(); ++i) {
        RigidBody* body = h.bodyParts[i].Get();
        ASSERT_TRUE(body);
        SceneObject& o = body->gameObject();
        SCOPED_TRACE(o.name());
        // Added before the hips leave the loop early, so the total covers all eleven parts, the
        // root included.
        mass += body->mass();
        EXPECT_TRUE(body->isKinematic());
        // A search that may only match at position 0 is a "starts with" test: it gives 0 for a
        // prefixed name and npos for one without the prefix.
        EXPECT_EQ(o.name().rfind(kRigPrefix, 0), 0u) << "parts keep the rig's names";
        EXPECT_TRUE(o.GetComponent<Collider>());
        EXPECT_NE(o.layer(), 0);
        EXPECT_NE(o.layer(), 2) << "the ground probe (layers 0 and 2) must not meet the own bones";
        EXPECT_NE(o.layer(), 8);
        CharacterJoint* joint = o.GetComponent<CharacterJoint>();
        // The order of bodyParts matters: the hips must come first, as the one part without a
        // joint. The checks below need a joint and a part higher up, so the hips skip them.
        if (i == 0) {
            EXPECT_FALSE(joint) << "the hips are the ragdoll's root";
            continue;
        }
        ASSERT_TRUE(joint);
        RigidBody* parent = joint->connectedBody.Get();
        ASSERT_TRUE(parent);
        // The connected body is the nearest part above this one in the skeleton.
        const Transform* up = o.transform().parent();
        while (up && !up->gameObject().GetComponent<RigidBody>()) up = up->parent();
        // The walk began at the part's parent, so it cannot find the part itself, and it passed
        // over bones that carry no body. Null here would mean it ran off the top of the hierarchy.
        ASSERT_TRUE(up);
        EXPECT_EQ(&up->gameObject(), &parent->gameObject());
    }
    EXPECT_NEAR(mass, 70.0f, 0.5f);
    ASSERT_TRUE(h.hipsRig.Get());
    EXPECT_EQ(h.hipsRig->gameObject().name(), "mixamorig:Hips");
}

TEST_F(PlayerFixture, RootCarriesTheMoverAnimatorAndNamedPoints) {
    BuiltHumanoid h = BuildHumanoid(player, {}, MakePlayerController());
    // This is the number the ragdoll parts must stay off in the test above, so the root and its
    // bones can be told apart by layer.
    EXPECT_EQ(player.layer(), 8);
    CharacterMover* mover = player.GetComponent<CharacterMover>();
    ASSERT_TRUE(mover);
    EXPECT_FLOAT_EQ(mover->height, 1.8f);
    EXPECT_FLOAT_EQ(mover->radius, 0.3f);
    // Half of the 1.8 m height, so the mover spans y 0 to 1.8 and the root's origin lies at the
    // soles.
    EXPECT_FLOAT_EQ(mover->centre.y, 0.9f);
    EXPECT_FLOAT_EQ(mover->stepOffset, 0.3f);
    ASSERT_TRUE(player.GetComponent<Animator>());
    EXPECT_TRUE(player.GetComponent<Animator>()->controller());

    Transform* camFollow = player.transform().Find("CamFollow");
    Transform* aimPoint = player.transform().Find("Aim/AimPoint");
    ASSERT_TRUE(camFollow);
    ASSERT_TRUE(aimPoint);
    EXPECT_EQ(h.aimPoint.Get(), aimPoint);
    EXPECT_NEAR(camFollow->localPosition().y, 1.6f, 0.05f);
    // The local height is 0 while the world height below is about 1.5 m, so the parent "Aim" has
    // to carry the height.
    EXPECT_NEAR(aimPoint->localPosition().y, 0.0f, 1e-6f) << "the pitch drives this height from 0";
    Vec3 aimWorld = aimPoint->position();
    EXPECT_NEAR(aimWorld.y, 1.5f, 0.1f);
    EXPECT_NEAR(aimWorld.z, 3.0f, 0.1f);
    EXPECT_GT(aimWorld.z, Bone("Head").position().z + 2.0f) << "in front of the head";
    ASSERT_TRUE(h.helmetPos.Get());
    ASSERT_TRUE(h.helmetHandPos.Get());
    EXPECT_EQ(h.helmetPos->parent(), &Bone("Head"));
    EXPECT_EQ(h.helmetHandPos->parent(), &Bone("RightHand"));
}

TEST_F(PlayerFixture, GroundProbeFromTheHipsPassesTheOwnBonesAndFindsTheFloor) {
    SceneObject& floor = scene.CreateObject("Floor");
    // The box is 1 m thick and centred at y -0.5, which puts its top at exactly 0. The distance
    // expected below is therefore simply the height of the hips.
    floor.AddComponent<BoxCollider>().SetSize({20, 1, 20});
    floor.transform().SetPosition({0, -0.5f, 0});
    BuiltHumanoid h = BuildHumanoid(player);
    scene.Step(0.02f);
    RaycastHit hit;
    PhysicsWorld& world = scene.Service<PhysicsWorld>();
    // The mask 5 is binary 101, which selects layers 0 and 2. The ray starts inside the body, so
    // an own bone on either layer could be hit before the floor.
    ASSERT_TRUE(world.Raycast(h.hips->position(), Vec3{0, -1, 0}, &hit, 500.0f, 5u));
    EXPECT_EQ(hit.object, &floor);
    EXPECT_NEAR(hit.distance, h.hips->position().y, 0.01f);
}

TEST_F(PlayerFixture, EveryCharacterHasItsOwnMaterials) {
    HumanoidLook red;
    red.body.shirtColour = {0.8f, 0.1f, 0.1f};
    BuiltHumanoid a = BuildHumanoid(player, red);
    BuiltHumanoid b = BuildHumanoid(scene.CreateObject("Other"));
    // These compare pointers, not colours: two characters sharing one material object would both
    // change when either is recoloured.
    EXPECT_NE(a.materials.skin, b.materials.skin);
    EXPECT_NE(a.materials.shirt, b.materials.shirt);
    EXPECT_FLOAT_EQ(a.materials.shirt->color.x, 0.8f);
    EXPECT_GT(a.renderers.size(), 20u);
    // Unlike the ragdoll parts, whose names must begin with the prefix, the drawn segments may not
    // contain it anywhere.
    for (const Ref<MeshRenderer>& r : a.renderers) {
        ASSERT_TRUE(r.Get());
        EXPECT_EQ(r->gameObject().name().find(kRigPrefix), std::string::npos)
            << "segments are named apart from the rig, so clips never animate them";
    }
}

// ---- Animation controller ----

TEST(PlayerController, HasTheLayersStatesAndParametersThePlayerUses) {
    auto c = MakePlayerController();
    ASSERT_EQ(c->layers.size(), size_t(playerlayers::kCount));
    struct LayerCase {
        int layer;
        const char* defaultState;
        std::vector<const char*> states;
    };
    // Each row gives a layer's index, its default state and states that must live on it. A default
    // may be missing from the list, as "NoStand" is, because it is looked up separately below.
    const LayerCase cases[] = {
        {0, "Walking", {"Walking", "Combat"}},
        {1, "Running", {"Running"}},
        {2, "NoStand", {"stand_back", "stand_front"}},
        {3, "NoAim", {}},
        {4, "NoGun", {}},
        {5,
         "NoAction",
         {"NoAction", "PunchHead", "PunchHeadRight", "KickingLow", "CrossPunch", "Uppercut", "Kicking",
          "HeadHitLeft", "HeadHitRight"}},
        {6,
         "NoVehicle",
         {"EnteringCar", "ExitingCar", "NoVehicle", "CarSeat", "Lifting", "Riding", "Sitting", "GetOff", "Helmet"}},
        {7, "NoGesture", {"HelmetOff"}},
        {8, "DoNoJump", {"Jump", "DoNoJump"}},
        {9, "NoHoldGun", {}},
        {10, "NoPhone", {}},
    };
    for (const LayerCase& lc : cases) {
        SCOPED_TRACE(lc.layer);
        const AnimatorLayer& layer = c->layers[size_t(lc.layer)];
        EXPECT_EQ(layer.defaultState, lc.defaultState);
        for (const char* s : lc.states) {
            int index = c->FindState(s);
            // FindState's index is also the index into stateInfo, and a negative one would turn
            // into a huge subscript once cast to size_t, so the test has to stop here.
            ASSERT_GE(index, 0) << s;
            EXPECT_EQ(c->compiled.stateInfo[size_t(index)].layer, lc.layer) << s;
        }
        int def = c->FindState(lc.defaultState);
        ASSERT_GE(def, 0);
        // Layers other components fill later start idle: their default state moves nothing.
        EXPECT_EQ(c->StateAt(def).motion.kind == MotionKind::None, lc.layer != 0 && lc.layer != 1);
    }
    // The idle state plays no motion, as the loop above checks for layer 5, so its length cannot
    // come from a clip and has to be set on the state.
    EXPECT_NEAR(c->StateAt(c->FindState("NoAction")).length, kNoActionLength, 1e-6f);
    struct ParamCase {
        const char* name;
        AnimatorParameterType type;
    };
    const ParamCase params[] = {
        {"moveX", AnimatorParameterType::Float},        {"moveY", AnimatorParameterType::Float},
        {"AimAngle", AnimatorParameterType::Float},     {"BikeMirror", AnimatorParameterType::Bool},
        {"BikeLeg", AnimatorParameterType::Float},      {"GetUpFromBack", AnimatorParameterType::Bool},
        {"GetUpFromBelly", AnimatorParameterType::Bool}};
    for (const ParamCase& p : params) {
        int i = c->FindParameter(p.name);
        ASSERT_GE(i, 0) << p.name;
        EXPECT_EQ(c->parameters[size_t(i)].type, p.type) << p.name;
    }
    // Upper-body layers leave the legs to the layers below.
    for (int l : {3, 4, 7, 9, 10}) EXPECT_FALSE(c->layers[size_t(l)].mask.empty()) << l;
    // The two lists together name layers 0 to 10 once each. An added layer belongs in one of them,
    // according to whether it moves the whole body or leaves the legs alone.
    for (int l : {0, 1, 2, 5, 6, 8}) EXPECT_TRUE(c->layers[size_t(l)].mask.empty()) << l;
    // Get-up motions are long enough for control to come back after them.
    for (const char* s : {"stand_back", "stand_front"}) {
        float length = c->StateAt(c->FindState(s)).motion.children[0].clip->length;
        EXPECT_GE(length, 2.0f);
        EXPECT_LE(length, 4.0f);
    }
}

// Adds the controller and drives the animator by hand. These tests never step the scene, so the
// animation's time is exactly the sum of the seconds passed to Evaluate.
struct AnimatedPlayer : PlayerFixture {
    Animator* animator = nullptr;
    void SetUp() override {
        BuildHumanoid(player, {}, MakePlayerController());
        // Fetched only after BuildHumanoid, which is what puts the Animator on the root.
        animator = player.GetComponent<Animator>();
    }
    float AngleFromRest(const char* bone) {
        // Relies on the bones having no local rotation at rest. The angle has no sign, so it tells
        // how far a bone has turned but not which way; tests that care about direction compare
        // positions as well.
        return Quat::Angle(Quat::Identity(), Bone(bone).localRotation());
    }
};

TEST_F(AnimatedPlayer, WalkingBlendIsIdleAtRestAndWalksForwardAtFullStick) {
    // Centred stick: the idle pose (legs at rest, arms down).
    animator->Evaluate(0.0f);
    EXPECT_LT(AngleFromRest("LeftUpLeg"), 1.0f);
    EXPECT_LT(InRoot("LeftHand").y, InRoot("LeftArm").y - 0.3f) << "arms hang down";
    // Full forward: the walk's heel strike at its start (left thigh well forward).
    animator->SetFloat("moveY", 1.0f);
    // Zero seconds applies the new moveY without advancing the cycle, so the checks below see the
    // very start of the walk.
    animator->Evaluate(0.0f);
    EXPECT_GT(AngleFromRest("LeftUpLeg"), 15.0f);
    EXPECT_GT(InRoot("LeftFoot").z, InRoot("RightFoot").z + 0.2f);
}

// Left foot ahead at the cycle's start, the right one half a cycle later.
void FeetAlternate(AnimatedPlayer& f, float runWeight, float cycle) {
    f.animator->SetFloat("moveY", 1.0f);
    // Weight 0 leaves the walk of the base layer showing, and weight 1 lays the run over it.
    f.animator->SetLayerWeight(playerlayers::Run, runWeight);
    f.animator->Evaluate(0.0f);
    float leftAhead = f.InRoot("LeftFoot").z - f.InRoot("RightFoot").z;
    float lowest = std::min(f.InRoot("LeftFoot").y, f.InRoot("RightFoot").y);
    f.animator->Evaluate(cycle * 0.5f);
    float rightAhead = f.InRoot("RightFoot").z - f.InRoot("LeftFoot").z;
    f.animator->Evaluate(cycle * 0.25f); // the passing pose: one foot under the body
    lowest = std::min({lowest, f.InRoot("LeftFoot").y, f.InRoot("RightFoot").y});
    EXPECT_GT(leftAhead, 0.2f);
    EXPECT_GT(rightAhead, 0.2f);
    // A foot comes down to the ground (the ankle is 8 cm above the sole); none sinks through it.
    EXPECT_LT(lowest, 0.15f);
    // Toes are checked only in the last pose sampled, at three quarters of the cycle, with 5 cm
    // allowed below the ground.
    EXPECT_GT(f.Bone("LeftToeBase").position().y, -0.05f);
    EXPECT_GT(f.Bone("RightToeBase").position().y, -0.05f);
}

TEST_F(AnimatedPlayer, FeetAlternateInTheWalk) { FeetAlternate(*this, 0, 1.0f); }
// The 0.7 has to match the length of the run's clip. With another value the half-cycle sample
// would miss the moment when the right foot leads.
TEST_F(AnimatedPlayer, FeetAlternateInTheRun) { FeetAlternate(*this, 1, 0.7f); }

TEST_F(AnimatedPlayer, JumpReturnsToDoNoJumpAtItsEnd) {
    animator->SetLayerWeight(playerlayers::Jump, 1);
    animator->Evaluate(0.02f);
    EXPECT_TRUE(animator->IsInState(playerlayers::Jump, "DoNoJump"));
    animator->CrossFadeInFixedTime("Jump", 0.2f);
    float t = 0;
    bool tucked = false;
    for (; t < 0.5f; t += 0.02f) {
        animator->Evaluate(0.02f);
        // Latched, because the tuck is only part of the jump and may be over by the time the loop
        // ends.
        tucked = tucked || AngleFromRest("LeftLeg") > 60.0f;
    }
    EXPECT_TRUE(animator->IsInState(playerlayers::Jump, "Jump"));
    EXPECT_TRUE(tucked) << "the knees tuck in the air";
    // Carries on with the same t, to 2 s after the jump was asked for. Nothing else is requested
    // meanwhile, so the return to "DoNoJump" must come from the controller itself.
    for (; t < 2.0f; t += 0.02f) animator->Evaluate(0.02f);
    EXPECT_TRUE(animator->IsInState(playerlayers::Jump, "DoNoJump"));
    // Being in the state is not enough: the blend back must have finished too.
    EXPECT_FALSE(animator->IsInTransition(playerlayers::Jump));
}

// Lying at the start, standing at the end, started by the get-up flag.
void GetsUp(AnimatedPlayer& f, const char* state, const char* parameter) {
    // The layer's weight has to be raised first, or the get-up would play without showing on the
    // bones.
    f.animator->SetLayerWeight(playerlayers::Stand, 1);
    f.animator->SetBool(parameter, true);
    f.animator->Evaluate(0.02f);
    f.animator->Evaluate(0.3f); // past the 0.2 s blend in
    EXPECT_TRUE(f.animator->IsInState(playerlayers::Stand, state));
    EXPECT_LT(f.InRoot("Hips").y, 0.4f) << "on the ground";
    // Lowered while the motion is still running, so the flag does not ask for a second get-up once
    // the first has ended.
    f.animator->SetBool(parameter, false);
    // 200 steps of 0.02 s make 4 s, on top of the 0.32 s already played. That outlasts the longest
    // get-up the controller test allows, which is 4 s.
    for (int i = 0; i < 200; ++i) f.animator->Evaluate(0.02f);
    EXPECT_NEAR(f.InRoot("Hips").y, HumanoidBody{}.hipsHeight, 0.02f) << "standing at the end";
}

// The ride pose: astride (hips low, knees up) with both feet up riding, the left foot down at a
// stand, and the upper body leaning to the side "moveX" gives; the swing ends astride.
TEST_F(AnimatedPlayer, RidePoseLeansPutsAFootDownAtAStandAndTheSwingEndsAstride) {
    animator->SetLayerWeight(playerlayers::Vehicle, 1);
    animator->Play("Sitting", playerlayers::Vehicle, 0.0f);
    animator->SetFloat("BikeLeg", 1.0f);
    animator->Evaluate(0.02f);
    // Kept as the reference for the stand below, where the left foot must drop by at least 18 cm
    // from this height.
    const float riding = InRoot("LeftFoot").y;
    EXPECT_LT(InRoot("Hips").y, HumanoidBody{}.hipsHeight - 0.05f) << "seated";
    EXPECT_GT(riding, 0.15f) << "feet up";
    EXPECT_NEAR(InRoot("RightFoot").y, riding, 0.05f);
    animator->SetFloat("BikeLeg", 0.0f);
    animator->Evaluate(0.02f);
    EXPECT_LT(InRoot("LeftFoot").y, riding - 0.18f) << "the left foot down at a stand";
    EXPECT_GT(InRoot("RightFoot").y, InRoot("LeftFoot").y + 0.1f) << "the right one stays up";
    // Feet up again before the leans, so that only moveX changes between the two samples.
    animator->SetFloat("BikeLeg", 1.0f);
    for (float lean : {-1.0f, 1.0f}) {
        animator->SetFloat("moveX", lean);
        animator->Evaluate(0.02f);
        // Multiplying by the lean lets one check serve both sides: with lean -1 and the head 0.1 m
        // to the left, -1 × -0.1 gives 0.1, which passes. A lean to the wrong side comes out
        // negative.
        EXPECT_GT(lean * (InRoot("Head").x - InRoot("Hips").x), 0.05f) << "leans to " << lean;
    }
    // Centred again, so no lean is left over when the swing is measured.
    animator->SetFloat("moveX", 0.0f);
    animator->Play("Riding", playerlayers::Vehicle, 0.0f);
    animator->Evaluate(0.0f);
    EXPECT_NEAR(InRoot("Hips").y, HumanoidBody{}.hipsHeight, 0.03f) << "the swing starts standing";
    // 60 steps of 0.02 s play 1.2 s, by which time the swing must have reached the seated pose.
    for (int i = 0; i < 60; ++i) animator->Evaluate(0.02f);
    EXPECT_LT(InRoot("Hips").y, HumanoidBody{}.hipsHeight - 0.05f) << "and ends astride";
    EXPECT_GT(InRoot("RightFoot").y, 0.15f);
}

TEST_F(AnimatedPlayer, GetsUpFromTheBack) { GetsUp(*this, "stand_back", "GetUpFromBack"); }
TEST_F(AnimatedPlayer, GetsUpFromTheBelly) { GetsUp(*this, "stand_front", "GetUpFromBelly"); }

// ---- Cameras ----

TEST(PlayerCameras, RigRendersAndListensOnItsFirstChildAndFirstPersonStartsOff) {
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    CameraRig rig = BuildCameraRig(scene);
    SceneObject* root = scene.Find("CameraRig");
    ASSERT_TRUE(root);
    // The camera's place as child 0 is part of what is tested, so another object added to the rig
    // must come after it.
    Transform* first = root->transform().GetChild(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->gameObject().name(), "Main Camera");
    EXPECT_TRUE(first->gameObject().CompareTag("MainCamera"));
    Camera* cam = first->gameObject().GetComponent<Camera>();
    ASSERT_TRUE(cam);
    EXPECT_FLOAT_EQ(cam->fieldOfView, 60);
    EXPECT_FLOAT_EQ(cam->nearClipPlane, 0.3f);
    EXPECT_FLOAT_EQ(cam->farClipPlane, 600);
    EXPECT_TRUE(first->gameObject().GetComponent<AudioListener>());
    EXPECT_EQ(Camera::main(scene), cam);

    SceneObject& player = scene.CreateObject("Player");
    FirstPersonCamera fps = BuildFirstPersonCamera(player);
    ASSERT_TRUE(fps.object.Get());
    EXPECT_FALSE(fps.object->activeSelf());
    // The listener is switched off separately from its object, so activating the object alone does
    // not enable it. Whatever switches to first person has to handle both.
    EXPECT_FALSE(fps.listener->enabled);
    EXPECT_EQ(fps.object->transform().parent(), &player.transform());
    scene.Step(0.02f);
    // Two cameras exist by now, but the first-person one sits on an inactive object and must not
    // be counted.
    EXPECT_EQ(Camera::allCameras(scene).size(), 1u) << "only the follow camera draws at start";
}

// ---- Sounds ----

float Peak(const AudioClip& c, float from, float to) {
    float peak = 0;
    int a = int(from * float(c.frequency())), b = std::min(c.samples(), int(to * float(c.frequency())));
    for (int i = a; i < b; ++i) peak = std::max(peak, std::fabs(c.data()[size_t(i)]));
    return peak;
}

TEST(PlayerSoundsTest, ClipsAreShortAudibleAndNeverClip) {
    PlayerSounds s = MakePlayerSounds();
    ASSERT_TRUE(s.footstep);
    EXPECT_NEAR(s.footstep->length(), 1.0f, 0.01f);
    // Two steps a second: loud at each step's start, quiet in between.
    for (float step : {0.0f, 0.5f}) {
        EXPECT_GT(Peak(*s.footstep, step, step + 0.05f), 0.08f);
        // The quiet window ends 0.05 s before the next step begins: 0.3 to 0.45 s for the first,
        // 0.8 to 0.95 s for the second.
        EXPECT_LT(Peak(*s.footstep, step + 0.3f, step + 0.45f), 0.02f);
    }
    struct Set {
        const char* name;
        const std::vector<std::shared_ptr<AudioClip>>* clips;
        float maxLength;
    };
    // Each entry points into s, which outlives the loop, so no clips are copied.
    for (const Set& set : {Set{"fall", &s.fallSounds, 2.0f}, Set{"hit", &s.hitSounds, 0.5f},
                           Set{"get up", &s.getUpSounds, 1.0f}}) {
        SCOPED_TRACE(set.name);
        ASSERT_FALSE(set.clips->empty());
        for (const auto& c : *set.clips) {
            ASSERT_TRUE(c);
            EXPECT_LE(c->length(), set.maxLength);
            float peak = Peak(*c, 0, c->length());
            EXPECT_GT(peak, 0.1f);
            EXPECT_LT(peak, 0.99f) << "no hard clipping";
            // Only the last 10 ms are measured, as a clip cut off while still loud would end with
            // an audible jump.
            EXPECT_LT(Peak(*c, c->length() - 0.01f, c->length()), 0.05f) << "fades out, no click";
        }
    }
}

// ---- Looks ----

// Draws the character in a few poses side by side; NAGAR_SHOT_DIR keeps the picture.
TEST(PlayerLooks, PosesDrawTheFigure) {
    Runtime rt;
    Scene& scene = rt.CreateScene("Poses");
    SceneObject& sun = scene.CreateObject("Sun");
    sun.transform().SetRotation(Quat::Euler(40, -30, 0));
    sun.AddComponent<Light>(LightType::Directional);
    SceneObject& ground = scene.CreateObject("Ground");
    ground.AddComponent<MeshRenderer>(Mesh::Plane(40, 40),
                                      std::make_shared<Material>("G", Vec4{0.5f, 0.55f, 0.5f, 1}));
    // One controller serves all eight figures. Each has its own Animator, so their parameters,
    // layer weights and times stay separate.
    auto controller = MakePlayerController();
    struct Pose {
        const char* state;
        float at;
        float moveY;
    };
    const Pose poses[] = {{"Walking", 0.0f, 0},    {"Walking", 0.25f, 1},   {"Running", 0.0f, 1},
                          {"Combat", 0.0f, 0},     {"Jump", 0.25f, 0},      {"CarSeat", 0.0f, 0},
                          {"stand_back", 0.9f, 0}, {"CrossPunch", 0.24f, 0}};
    int i = 0;
    for (const Pose& p : poses) {
        SceneObject& o = scene.CreateObject(p.state);
        // Spaced 1.5 m apart and centred on x 0: the first stands at -5.25 and the eighth at -5.25
        // + 1.5 × 7 = 5.25.
        o.transform().SetPosition({-5.25f + 1.5f * float(i++), 0, 0});
        // Facing +z turned by 150 degrees points mostly towards -z, where the camera stands, and a
        // little to the side, so limbs reaching forward show.
        o.transform().SetRotation(Quat::Euler(0, 150, 0));
        BuildHumanoid(o, {}, controller);
        Animator* a = o.GetComponent<Animator>();
        a->SetFloat("moveY", p.moveY);
        // The layer is looked up from the state, because a pose on an upper layer is visible only
        // once that layer has weight.
        int layer = controller->compiled.stateInfo[size_t(controller->FindState(p.state))].layer;
        a->SetLayerWeight(layer, 1);
        a->Play(p.state, -1, 0.0f);
        // Zero seconds first lets the state start at its beginning; the next call then moves it on
        // by the table's time, such as 0.25 s into the jump.
        a->Evaluate(0);
        a->Evaluate(p.at);
    }
    SceneObject& cam = scene.CreateObject("Cam");
    cam.SetTag("MainCamera");
    cam.AddComponent<Camera>().fieldOfView = 40;
    cam.transform().SetPosition({0, 1.6f, -12});
    // Comes after the position is set, since the direction is worked out from where the camera
    // stands. Aiming at 0.9 m puts the figures' middles on the picture's centre row.
    cam.transform().LookAt({0, 0.9f, 0});
    Image img;
    std::string error;
    // A machine that cannot render skips the test with the renderer's message instead of failing
    // it.
    if (!RenderSceneToImage(scene, 1600, 500, img, &error)) GTEST_SKIP() << error;
    if (const char* dir = std::getenv("NAGAR_SHOT_DIR"))
        RenderSceneToPng(scene, 1600, 500, std::string(dir) + "/poses.png");
    // The middle of the picture holds figures: pixels differing from the ground's and the sky's.
    int figure = 0;
    for (int x = 0; x < img.width; x += 4) {
        const uint8_t* p = img.Pixel(x, img.height / 2);
        const uint8_t* q = img.Pixel(x, 5);
        // The comparison is made before the addition, so each column adds 1 or 0. Every fourth
        // pixel of 1600 gives 400 columns, of which more than 20 must differ.
        figure += std::abs(int(p[0]) - int(q[0])) + std::abs(int(p[2]) - int(q[2])) > 60;
    }
    EXPECT_GT(figure, 20);
}

} // namespace
} // namespace nagar
