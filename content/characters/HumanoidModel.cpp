/*
 * Turns an empty root object into a complete character: BuildHumanoidSkeleton lays down the bones,
 * then ragdoll bodies, visible segments, anchor points, an optional mover and an animator are
 * attached to them. Bones are found by name, so the skeleton has to exist before anything else is
 * added. Bodies are made from the hips outward because each joint needs the body it hangs from,
 * and they come before the meshes because a mesh object copies its bone's layer when it is added.
 * References to the results are gathered in one BuiltHumanoid, which is filled along the way and
 * returned.
 */
#include "HumanoidModel.h"

#include "engine/anim/Animator.h"
#include "engine/physics/CharacterMover.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joints.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

#include <string>

namespace nagar {

namespace {

std::shared_ptr<Material> Cloth(const std::string& name, const Vec3& colour, float specular) {
    auto m = std::make_shared<Material>(name, Vec4{colour.x, colour.y, colour.z, 1});
    m->specular = specular;
    // One low smoothness for all the character's materials; they differ in colour and specular
    // strength alone.
    m->smoothness = 0.2f;
    return m;
}

// Takes the bone name without the rig prefix: "Spine" is looked up as "mixamorig:Spine" at any
// depth below the root. The name must be one the skeleton contains, because the result is
// dereferenced directly.
SceneObject& BoneOf(SceneObject& root, const char* name) {
    Transform* t = root.transform().FindDeep(std::string(kRigPrefix) + name);
    return t->gameObject();
}

// One visible segment: a child of the bone, so it follows the animation, named apart from the
// rig so clip paths never land on it.
struct Segments {
    BuiltHumanoid& out;
    // Appends the new renderer to out.renderers, so that list follows the order of the Add calls.
    // Scale and rotation go on the segment object and not on the bone; scaling the bone would
    // stretch the bones below it as well.
    void Add(SceneObject& bone, const char* name, std::shared_ptr<Mesh> mesh,
             const std::shared_ptr<Material>& m, const Vec3& at, const Vec3& scale = Vec3::One(),
             const Vec3& euler = Vec3{}) {
        SceneObject& o = bone.AddChild(name);
        o.SetLayer(bone.layer());
        o.transform().SetLocalPosition(at);
        o.transform().SetLocalRotation(Quat::Euler(euler));
        o.transform().SetLocalScale(scale);
        out.renderers.emplace_back(o.AddComponent<MeshRenderer>(std::move(mesh), m));
    }
};

// Body meshes, shared by every character built with the same numbers (materials stay per
// character, so tinting one touches no other).
struct BodyMeshes {
    AssetCache& assets;
    std::shared_ptr<Mesh> Sphere(float radius, int segments, int rings) {
        // Each number that shapes the mesh has to be part of the seed. If one were left out, two
        // different meshes would answer to the same cache entry and a character could be given the
        // wrong one.
        return assets.Get("Mesh.Sphere", AssetCache::SeedOf({radius, float(segments), float(rings)}),
                          [&] { return Mesh::Sphere(radius, segments, rings); });
    }
    std::shared_ptr<Mesh> Cylinder(float radius, float height, int segments) {
        return assets.Get("Mesh.Cylinder", AssetCache::SeedOf({radius, height, float(segments)}),
                          [&] { return Mesh::Cylinder(radius, height, segments); });
    }
    std::shared_ptr<Mesh> Capsule(float radius, float height, int segments, int capRings) {
        return assets.Get("Mesh.Capsule",
                          AssetCache::SeedOf({radius, height, float(segments), float(capRings)}),
                          [&] { return Mesh::Capsule(radius, height, segments, capRings); });
    }
    std::shared_ptr<Mesh> Box(const Vec3& size) {
        return assets.Get("Mesh.Box", AssetCache::SeedOf({size.x, size.y, size.z}),
                          [&] { return Mesh::Box(size); });
    }
};

// A chain of jointed limbs lying on the ground keeps a small solver tremor (a few tenths of a
// radian a second, alternating step to step) that the default sleeping speeds never let rest.
constexpr float kRagdollSleepSpeed = 0.15f; // m/s
constexpr float kRagdollSleepSpin = 0.4f;   // rad/s

// A kinematic ragdoll body on a bone, jointed to the part above it.
RigidBody& Part(SceneObject& bone, float mass, int layer, RigidBody* parent) {
    // Overwrites the layer the skeleton gave this bone. Bones that never pass through here, such
    // as the neck, hands and feet, keep theirs, and so do the segments hung on them.
    bone.SetLayer(layer);
    bone.SetTag("Ragdoll");
    RigidBody& body = bone.AddComponent<RigidBody>();
    body.SetMass(mass);
    body.SetKinematic(true);
    // Animated limbs push nothing: the capsule is what bumps into the world.
    body.SetPushesWhileKinematic(false);
    body.interpolation = RigidbodyInterpolation::Interpolate;
    // Cloth and flesh scrub speed off a tumble; the angular drag also stills the slow creep of
    // limbs resting against their joint limits, so the body comes to rest and sleeps.
    body.drag = kRagdollDrag;
    body.angularDrag = kRagdollAngularDrag;
    body.sleepLinearThreshold = kRagdollSleepSpeed;
    body.sleepAngularThreshold = kRagdollSleepSpin;
    // The hips pass null and get no joint, as they are the top of the chain. Every other part is
    // tied to a body created earlier, and its joint keeps default axes and limits until Limits is
    // called on the same bone.
    if (parent) {
        CharacterJoint& j = bone.AddComponent<CharacterJoint>();
        j.connectedBody = Ref<RigidBody>(parent);
    }
    return body;
}

// Sets the joint that Part created, so it has to run after Part on that bone. On a bone without a
// joint, such as the hips, it does nothing. Angles are in degrees: twist runs from low to high
// around `axis`, and the two swings bound the tilt away from it.
void Limits(SceneObject& bone, Vec3 axis, Vec3 swingAxis, float lowTwist, float highTwist, float swing1,
            float swing2) {
    CharacterJoint* j = bone.GetComponent<CharacterJoint>();
    if (!j) return;
    j->axis = axis;
    j->swingAxis = swingAxis;
    j->lowTwistLimit = {lowTwist, 0};
    j->highTwistLimit = {highTwist, 0};
    j->swing1Limit = {swing1, 0};
    j->swing2Limit = {swing2, 0};
}

// Direction picks the axis the capsule lies along: 0 is X, used for the arms, and 1 is Y, used for
// the legs.
CapsuleCollider& Capsule(SceneObject& bone, float radius, float height, int direction, const Vec3& centre) {
    CapsuleCollider& c = bone.AddComponent<CapsuleCollider>();
    c.SetRadius(radius);
    c.SetHeight(height);
    c.SetDirection(direction);
    c.SetCenter(centre);
    return c;
}

} // namespace

// Meant to run once per root, since each call adds another skeleton and another set of components.
// The controller may be null; the animator is then still added, just without one. Root must
// already belong to a scene, because the mesh cache is reached through it.
BuiltHumanoid BuildHumanoid(SceneObject& root, const HumanoidLook& look,
                            std::shared_ptr<const AnimatorController> controller) {
    const HumanoidBody& b = look.body;
    BuiltHumanoid out;
    out.root = Ref<SceneObject>(root);
    root.SetLayer(look.rootLayer);
    SceneObject& hips = BuildHumanoidSkeleton(root, b);

    HumanoidMaterials& mat = out.materials;
    mat.skin = Cloth("Skin", b.skinColour, 0.15f);
    mat.shirt = Cloth("Shirt", b.shirtColour, 0.05f);
    mat.trousers = Cloth("Trousers", b.trouserColour, 0.05f);
    mat.shoes = Cloth("Shoes", look.shoeColour, 0.3f);
    mat.hair = Cloth("Hair", look.hairColour, 0.2f);
    mat.eyes = Cloth("Eyes", {0.06f, 0.05f, 0.05f}, 0.6f);

    // With the default body this is 0.5 / 3, about 0.167 m; the torso box and the belly and chest
    // meshes are sized from it.
    const float segment = b.spineLength / 3.0f;
    const float thigh = ThighLength(b), shin = ShinLength(b);
    const float chestWidth = b.shoulderWidth + 0.02f;

    SceneObject& spine = BoneOf(root, "Spine");
    SceneObject& spine1 = BoneOf(root, "Spine1");
    SceneObject& spine2 = BoneOf(root, "Spine2");
    SceneObject& neck = BoneOf(root, "Neck");
    SceneObject& head = BoneOf(root, "Head");

    // The ragdoll first, so the segment objects added below inherit the bones' layers.
    float m = look.totalMass;
    RigidBody& hipsBody = Part(hips, m * kRagdollMassShare[0], look.ragdollLayer, nullptr);
    hips.AddComponent<BoxCollider>().SetSize({b.hipWidth + 0.16f, 0.22f, 0.22f});
    RigidBody& spineBody = Part(spine, m * kRagdollMassShare[1], look.ragdollLayer, &hipsBody);
    {
        // Spine up to the neck in one box: the torso bends little when limp.
        float top = b.spineLength + 0.02f - segment * 0.5f;
        // For the default body the box is 0.5 + 0.02 - 0.083, about 0.437 m tall. Its centre is
        // raised by half of that, so it stands on the spine bone and doesn't straddle it.
        BoxCollider& box = spine.AddComponent<BoxCollider>();
        box.SetSize({chestWidth, top, 0.22f});
        box.SetCenter({0, top * 0.5f, 0});
        Limits(spine, {1, 0, 0}, {0, 0, 1}, -20, 30, 10, 15);
    }
    // Jointed straight to the spine body: the neck and the upper spine bones in between carry no
    // body of their own.
    RigidBody& headBody = Part(head, m * kRagdollMassShare[2], look.ragdollLayer, &spineBody);
    {
        SphereCollider& s = head.AddComponent<SphereCollider>();
        s.SetRadius(b.headHeight * 0.5f);
        s.SetCenter({0, b.headHeight * 0.45f, 0.01f});
        Limits(head, {1, 0, 0}, {0, 0, 1}, -40, 25, 25, 40);
    }
    out.bodyParts = {Ref<RigidBody>(hipsBody), Ref<RigidBody>(spineBody), Ref<RigidBody>(headBody)};
    // Shares 0 to 2 went to hips, spine and head. The loop takes four per side in the order arm,
    // forearm, thigh, shin, so the left side uses 3 to 6 and the right 7 to 10. The mass table
    // must hold at least eleven entries in that order.
    int share = 3;
    // Side is the sign of X: the left arm runs along -X and the right along +X, so offsets along
    // an arm are multiplied by it. Legs hang along -Y and need no mirroring.
    for (float side : {-1.0f, 1.0f}) {
        std::string s = side < 0 ? "Left" : "Right";
        SceneObject& arm = BoneOf(root, (s + "Arm").c_str());
        SceneObject& forearm = BoneOf(root, (s + "ForeArm").c_str());
        SceneObject& upLeg = BoneOf(root, (s + "UpLeg").c_str());
        SceneObject& leg = BoneOf(root, (s + "Leg").c_str());

        RigidBody& armBody = Part(arm, m * kRagdollMassShare[share++], look.ragdollLayer, &spineBody);
        Capsule(arm, 0.055f, b.upperArm + 0.04f, 0, {side * b.upperArm * 0.5f, 0, 0});
        Limits(arm, {side, 0, 0}, {0, 1, 0}, -70, 10, 70, 50);
        RigidBody& foreBody = Part(forearm, m * kRagdollMassShare[share++], look.ragdollLayer, &armBody);
        float reach = b.forearm + b.hand * 0.8f;
        // The hand has no body, so the forearm's capsule reaches over most of it: 0.26 + 0.8 *
        // 0.18 = 0.404 m by default, centred 0.202 m out from the elbow.
        Capsule(forearm, 0.05f, reach, 0, {side * reach * 0.5f, 0, 0});
        Limits(forearm, {0, side, 0}, {0, 0, 1}, -5, 130, 10, 10); // the elbow bends forward only
        RigidBody& thighBody = Part(upLeg, m * kRagdollMassShare[share++], look.ragdollLayer, &hipsBody);
        Capsule(upLeg, 0.08f, thigh + 0.06f, 1, {0, -thigh * 0.5f, 0});
        Limits(upLeg, {1, 0, 0}, {0, 0, 1}, -90, 30, 30, 25);
        RigidBody& shinBody = Part(leg, m * kRagdollMassShare[share++], look.ragdollLayer, &thighBody);
        // Spans shin and foot together, as the foot has no body either. The centre is lifted 3 cm
        // from the midpoint between knee and sole.
        Capsule(leg, 0.06f, shin + b.footHeight, 1, {0, -(shin + b.footHeight) * 0.5f + 0.03f, 0});
        Limits(leg, {1, 0, 0}, {0, 0, 1}, 0, 130, 5, 5); // the knee bends backward only
        // Appended in the order the shares were handed out, so bodyParts[i] is the body that was
        // given kRagdollMassShare[i]. Reordering one without the other breaks that match.
        for (RigidBody* r : {&armBody, &foreBody, &thighBody, &shinBody}) out.bodyParts.emplace_back(*r);
    }
    out.hipsRig = out.bodyParts[0];

    // The body, segment by segment; sizes follow the proportions so every build looks right.
    Segments seg{out};
    // The cache belongs to the runtime, so characters in different scenes of one runtime draw on
    // the same meshes.
    BodyMeshes mesh{root.scene().runtime().assets()};
    // A sphere of radius 0.5 is one metre across, so the scale reads directly as the segment's
    // size in metres. That lets differently sized parts share a mesh: pelvis and belly both use
    // the 16 by 10 sphere, whatever the build.
    seg.Add(hips, "Pelvis", mesh.Sphere(0.5f, 16, 10), mat.trousers, {0, -0.03f, 0},
            {b.hipWidth + 0.17f, 0.24f, 0.22f});
    seg.Add(spine1, "Belly", mesh.Sphere(0.5f, 16, 10), mat.shirt, {0, 0, 0.005f},
            {chestWidth - 0.08f, segment * 1.9f, 0.2f});
    // Belly and chest are 1.9 and 1.8 segments tall, well over the length of one segment, so they
    // overlap and leave no gap when the spine bends.
    seg.Add(spine2, "Chest", mesh.Sphere(0.5f, 18, 12), mat.shirt, {0, segment * 0.2f, 0.01f},
            {chestWidth, segment * 1.8f, 0.23f});
    seg.Add(neck, "NeckSkin", mesh.Cylinder(0.05f, b.neckLength + 0.04f, 12), mat.skin,
            {0, b.neckLength * 0.5f, 0});
    seg.Add(head, "Face", mesh.Sphere(0.5f, 20, 14), mat.skin, {0, b.headHeight * 0.45f, 0.01f},
            {b.headHeight * 0.8f, b.headHeight, b.headHeight * 0.88f});
    // Wider and deeper than the face but shorter, and set higher and further back, so it covers
    // the crown and the back of the head. With the default head its front reaches z = 0.098 m and
    // the face 0.116 m, which leaves the face showing.
    seg.Add(head, "HairCap", mesh.Sphere(0.5f, 20, 12), mat.hair, {0, b.headHeight * 0.6f, -0.012f},
            {b.headHeight * 0.86f, b.headHeight * 0.78f, b.headHeight * 0.92f});
    seg.Add(head, "Nose", mesh.Sphere(0.5f, 8, 6), mat.skin, {0, b.headHeight * 0.36f, b.headHeight * 0.44f},
            {0.03f, 0.04f, 0.04f});
    for (const char* eye : {"LeftEye", "RightEye"})
        seg.Add(BoneOf(root, eye), "EyeBall", mesh.Sphere(0.5f, 8, 6), mat.eyes, {0, 0, 0.02f},
                {0.026f, 0.022f, 0.018f});

    for (float side : {-1.0f, 1.0f}) {
        std::string s = side < 0 ? "Left" : "Right";
        SceneObject& arm = BoneOf(root, (s + "Arm").c_str());
        SceneObject& forearm = BoneOf(root, (s + "ForeArm").c_str());
        SceneObject& hand = BoneOf(root, (s + "Hand").c_str());
        SceneObject& upLeg = BoneOf(root, (s + "UpLeg").c_str());
        SceneObject& leg = BoneOf(root, (s + "Leg").c_str());
        SceneObject& foot = BoneOf(root, (s + "Foot").c_str());
        const Vec3 alongX{0, 0, 90}; // capsules stand on Y; arms lie along X in the rest pose

        seg.Add(arm, "ShoulderCap", mesh.Sphere(0.065f, 12, 8), mat.shirt, {side * 0.01f, 0, 0});
        seg.Add(arm, "Sleeve", mesh.Capsule(0.058f, b.upperArm + 0.06f, 12, 4), mat.shirt,
                {side * b.upperArm * 0.5f, 0, 0}, Vec3::One(), alongX);
        // Short sleeves change the material alone; the mesh is the same either way.
        seg.Add(forearm, "Forearm", mesh.Capsule(0.044f, b.forearm + 0.05f, 12, 4),
                look.shortSleeves ? mat.skin : mat.shirt, {side * b.forearm * 0.5f, 0, 0}, Vec3::One(),
                alongX);
        seg.Add(hand, "Palm", mesh.Sphere(0.5f, 10, 8), mat.skin, {side * b.hand * 0.4f, 0, 0.005f},
                {b.hand * 0.85f, 0.045f, 0.09f});
        seg.Add(upLeg, "Thigh", mesh.Capsule(0.082f, thigh + 0.1f, 14, 4), mat.trousers,
                {0, -thigh * 0.5f, 0});
        seg.Add(leg, "Shin", mesh.Capsule(0.062f, shin + 0.05f, 12, 4), mat.trousers, {0, -shin * 0.5f, 0});
        // By default a box 0.28 m long, centred 0.035 m ahead of the ankle, so it covers the heel
        // behind as well as the toes in front.
        seg.Add(foot, "Shoe", mesh.Box({0.1f, b.footHeight + 0.02f, b.toeForward + 0.15f}), mat.shoes,
                {0, -b.footHeight * 0.45f, b.toeForward * 0.5f - 0.03f});
    }

    // Points the cameras, the head look-at and the helmet use.
    SceneObject& camFollow = root.AddChild("CamFollow");
    // CamFollow and Aim hang from the root and not from a bone, so the animation's sway doesn't
    // shake them. Their heights are fixed and don't follow the body's proportions.
    camFollow.transform().SetLocalPosition({0, 1.6f, 0});
    SceneObject& aim = root.AddChild("Aim");
    aim.transform().SetLocalPosition({0, 1.5f, 0});
    SceneObject& aimPoint = aim.AddChild("AimPoint");
    // Three metres ahead of Aim, so turning Aim swings this point around on an arc of that radius.
    aimPoint.transform().SetLocalPosition({0, 0, 3});
    SceneObject& helmetPos = head.AddChild("HelmetPos");
    // Unlike the aim points, the two helmet anchors are children of the head and right hand bones
    // and move with the animation.
    helmetPos.transform().SetLocalPosition({0, b.headHeight * 0.55f, 0});
    SceneObject& rightHand = BoneOf(root, "RightHand");
    SceneObject& helmetHandPos = rightHand.AddChild("HelmetHandPos");
    helmetHandPos.transform().SetLocalPosition({b.hand * 0.6f, -0.12f, 0.04f});

    if (look.characterMover) {
        CharacterMover& mover = root.AddComponent<CharacterMover>();
        mover.height = 1.8f;
        mover.radius = 0.3f;
        // Half the height, which puts the bottom of the capsule at the root's origin, level with
        // the soles. These sizes are the same for every build, so changing the height means
        // changing the centre too.
        mover.centre = {0, 0.9f, 0};
        mover.stepOffset = 0.3f;
        out.mover = Ref<CharacterMover>(mover);
    }
    Animator& animator = root.AddComponent<Animator>();
    if (controller) animator.SetController(std::move(controller));

    out.hips = Ref<Transform>(hips.transform());
    out.spine = Ref<Transform>(spine.transform());
    out.head = Ref<Transform>(head.transform());
    out.leftHand = Ref<Transform>(BoneOf(root, "LeftHand").transform());
    out.rightHand = Ref<Transform>(rightHand.transform());
    out.leftFoot = Ref<Transform>(BoneOf(root, "LeftFoot").transform());
    out.rightFoot = Ref<Transform>(BoneOf(root, "RightFoot").transform());
    out.animator = Ref<Animator>(animator);
    out.camFollow = Ref<Transform>(camFollow.transform());
    out.aim = Ref<Transform>(aim.transform());
    out.aimPoint = Ref<Transform>(aimPoint.transform());
    out.helmetPos = Ref<Transform>(helmetPos.transform());
    out.helmetHandPos = Ref<Transform>(helmetHandPos.transform());
    return out;
}

} // namespace nagar
