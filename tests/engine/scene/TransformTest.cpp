// The transform hierarchy: world and local poses, parenting, child order and lookups.
#include "engine/scene/Runtime.h"

#include <gtest/gtest.h>

#include <functional>

namespace nagar {
namespace {

// Checks transforms by building small trees, moving or reparenting nodes and comparing the
// resulting poses with values worked out by hand. Vectors are compared per component within a
// tolerance, since rotations leave rounding errors. The fixture supplies a scene with one
// parentless root, under which the tests hang their own children. The last two tests look at the
// pose stamp instead of the pose: it has to change when the node or an ancestor moves and stay put
// otherwise.
void ExpectNear(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

struct Hierarchy : ::testing::Test {
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    SceneObject& root = scene.CreateObject("Root");
};

TEST_F(Hierarchy, WorldPoseComposesDownTheTree) {
    SceneObject& arm = root.AddChild("Arm");
    SceneObject& hand = arm.AddChild("Hand");
    root.transform().SetPosition({10, 0, 0});
    root.transform().SetRotation(Quat::Euler(0, 90, 0)); // +Z turns to +X
    arm.transform().SetLocalPosition({0, 0, 2});
    hand.transform().SetLocalPosition({0, 1, 0});
    // The arm's local +Z of 2 becomes world +X under the turned root: 10 + 2 = 12. The hand then
    // adds 1 upwards, which a turn about Y leaves alone.
    ExpectNear(arm.transform().position(), {12, 0, 0});
    ExpectNear(hand.transform().position(), {12, 1, 0});
    ExpectNear(hand.transform().forward(), {1, 0, 0});
    // Moving the root moves the subtree; world writes come back as local values.
    root.transform().SetPosition({0, 0, 0});
    ExpectNear(hand.transform().position(), {2, 1, 0});
    hand.transform().SetPosition({0, 0, 0});
    // The arm now sits at world (2, 0, 0), so the hand at the origin is 2 behind it along world X,
    // which is -2 on the arm's local Z.
    ExpectNear(hand.transform().localPosition(), {0, 0, -2});
    ExpectNear(root.transform().InverseTransformPoint({2, 0, 0}), {0, 0, 2});
    ExpectNear(root.transform().TransformDirection({0, 0, 1}), {1, 0, 0});
}

TEST_F(Hierarchy, ScaleAppliesToPointsButNotDirections) {
    SceneObject& child = root.AddChild("Child");
    root.transform().SetLocalScale({2, 2, 2});
    child.transform().SetLocalPosition({1, 0, 0});
    ExpectNear(child.transform().position(), {2, 0, 0});
    // A direction is only rotated and keeps its length, while TransformVector below applies the
    // scale as well.
    ExpectNear(root.transform().TransformDirection({1, 0, 0}), {1, 0, 0});
    ExpectNear(root.transform().TransformVector({1, 0, 0}), {2, 0, 0});
    ExpectNear(child.transform().lossyScale(), {2, 2, 2});
}

TEST_F(Hierarchy, SetParentKeepsTheWorldPoseUnlessAskedNotTo) {
    SceneObject& seat = scene.CreateObject("Seat");
    // The 45 degree turn makes the test meaningful: the rider's world offset of (1, 0, 0) has
    // different numbers in the seat's axes, so keeping its world pose means recomputing its local
    // one.
    seat.transform().SetPositionAndRotation({5, 1, 5}, Quat::Euler(0, 45, 0));
    SceneObject& rider = scene.CreateObject("Rider");
    rider.transform().SetPosition({6, 1, 5});
    rider.transform().SetParent(&seat.transform());
    ExpectNear(rider.transform().position(), {6, 1, 5});
    EXPECT_EQ(seat.transform().childCount(), 1);
    rider.transform().SetParent(nullptr);
    SceneObject& other = scene.CreateObject("Other");
    other.transform().SetLocalPosition({0, 0, 1});
    // With false the local numbers are kept, so the object jumps to wherever (0, 0, 1) lies in the
    // seat's space.
    other.transform().SetParent(&seat.transform(), false);
    ExpectNear(other.transform().localPosition(), {0, 0, 1});
    ExpectNear(other.transform().position(), seat.transform().TransformPoint({0, 0, 1}));
}

TEST_F(Hierarchy, ParentingCyclesAreRefused) {
    SceneObject& child = root.AddChild("Child");
    // Root is already the child's parent, so accepting this would close a loop and a walk up the
    // parents would never end. The refused call leaves root where it was, without a parent.
    root.transform().SetParent(&child.transform());
    EXPECT_EQ(root.transform().parent(), nullptr);
    root.transform().SetParent(&root.transform());
    EXPECT_EQ(root.transform().parent(), nullptr);
}

TEST_F(Hierarchy, ChildOrderIsKeptAndIndexable) {
    for (const char* n : {"A", "B", "C", "D"}) root.AddChild(n);
    Transform& t = root.transform();
    EXPECT_EQ(t.GetChild(2)->gameObject().name(), "C");
    // Four children have indices 0 to 3; an index past either end gives null.
    EXPECT_EQ(t.GetChild(4), nullptr);
    EXPECT_EQ(t.GetChild(-1), nullptr);
    // Moving D to the front shifts the others back by one: D, A, B, C.
    t.GetChild(3)->SetSiblingIndex(0);
    EXPECT_EQ(t.GetChild(0)->gameObject().name(), "D");
    EXPECT_EQ(t.GetChild(1)->GetSiblingIndex(), 1);
    t.GetChild(0)->SetAsLastSibling();
    EXPECT_EQ(t.GetChild(3)->gameObject().name(), "D");
}

TEST_F(Hierarchy, FindByNameAndPath) {
    SceneObject& canvas = root.AddChild("Canvas");
    SceneObject& butts = canvas.AddChild("butts");
    butts.AddChild("Jump");
    EXPECT_EQ(root.transform().Find("Canvas/butts/Jump")->gameObject().name(), "Jump");
    EXPECT_EQ(root.transform().Find("Canvas/nothing"), nullptr);
    // FindDeep takes a bare name and searches below the direct children, where Find was given the
    // whole path.
    EXPECT_EQ(root.transform().FindDeep("Jump")->parent(), &butts.transform());
    // A scene path starts with the name of the top object, while a transform path starts below the
    // transform it is called on.
    EXPECT_EQ(scene.Find("Root/Canvas/butts"), &butts);
    EXPECT_EQ(scene.Find("butts"), &butts);
    // Only the canvas is switched off; butts drops out of scene lookups because an ancestor is
    // inactive.
    canvas.SetActive(false);
    EXPECT_EQ(scene.Find("butts"), nullptr) << "scene lookups see active objects only";
    EXPECT_NE(root.transform().Find("Canvas/butts"), nullptr) << "transform lookups see all children";
}

TEST_F(Hierarchy, RotationsWrittenPiecewiseAreRenormalised) {
    // The length is sqrt(8), not 1. Normalised it becomes (0, 0.7071, 0, 0.7071), which is a turn
    // of 90 degrees about Y.
    root.transform().SetLocalRotation(Quat{0, 2, 0, 2});
    Quat q = root.transform().localRotation();
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    ExpectNear(root.transform().eulerAngles(), {0, 90, 0}, 1e-3f);
}

TEST_F(Hierarchy, LookAtAndRotateAround) {
    root.transform().LookAt({0, 0, -5});
    ExpectNear(root.transform().forward(), {0, 0, -1});
    root.transform().SetRotation(Quat::Identity());
    root.transform().SetPosition({1, 0, 0});
    // The same sense of turn that takes +Z to +X takes +X to -Z, so the point (1, 0, 0) ends at
    // (0, 0, -1).
    root.transform().RotateAround({0, 0, 0}, Vec3::Up(), 90);
    ExpectNear(root.transform().position(), {0, 0, -1});
}

// Caches of world poses (the physics world's static colliders) trust the stamp: it must change
// whenever a node's world pose can have changed, however far up the move was.
TEST_F(Hierarchy, PoseStampChangesWhenThisOrAnAncestorMoves) {
    SceneObject& arm = root.AddChild("Arm");
    SceneObject& hand = arm.AddChild("Hand");
    SceneObject& other = scene.CreateObject("Other");
    struct Case {
        const char* what;
        std::function<void()> move;
    };
    // The moves build on one another and run in this order; the last one depends on the
    // reparenting before it.
    const Case cases[] = {
        {"root moved",
         [&] {
             root.transform().SetPosition({1, 2, 3});
         }},
        {"root turned",
         [&] {
             // The hand still sits at the root's own position, so this changes its rotation but
             // not its place. The stamp covers the whole pose.
             root.transform().Rotate({0, 30, 0});
         }},
        {"arm scaled",
         [&] {
             // The hand's local position is zero here, so the scale leaves its world position
             // alone and shows only in its world scale.
             arm.transform().SetLocalScale({2, 2, 2});
         }},
        {"hand moved",
         [&] {
             hand.transform().Translate({0, 1, 0});
         }},
        {"arm reparented", [&] { arm.transform().SetParent(&other.transform()); }},
        {"old parent moved",
         [&] {
             // After the reparenting this object is the arm's parent, so the hand's stamp must
             // follow the new chain of ancestors.
             other.transform().SetPosition({5, 0, 0});
         }},
    };
    for (const Case& c : cases) {
        // Read again before each move, so a change caused by an earlier case cannot hide a move
        // that leaves the stamp alone.
        uint64_t before = hand.transform().poseStamp();
        c.move();
        EXPECT_NE(hand.transform().poseStamp(), before) << c.what;
    }
}

TEST_F(Hierarchy, PoseStampSurvivesRepeatedMovesAndStaysWhenNothingMoves) {
    SceneObject& arm = root.AddChild("Arm");
    SceneObject& hand = arm.AddChild("Hand");
    SceneObject& sibling = root.AddChild("Sibling");
    uint64_t first = hand.transform().poseStamp();
    // Reading poses, moving a sibling or another tree leaves it alone.
    (void)hand.transform().position();
    (void)arm.transform().localToWorldMatrix();
    sibling.transform().SetPosition({4, 0, 0});
    scene.CreateObject("Elsewhere").transform().SetPosition({1, 1, 1});
    EXPECT_EQ(hand.transform().poseStamp(), first);
    EXPECT_NE(first, 0u);
    // Hand and arm share the same world pose at this point, yet their stamps differ: a stamp tells
    // whether one node changed and cannot be used to compare two nodes.
    EXPECT_NE(first, arm.transform().poseStamp());

    // The hand is still dirty from the first move when the root moves again: the stamp read in
    // between must not be reused.
    root.transform().SetPosition({1, 0, 0});
    uint64_t afterFirst = hand.transform().poseStamp();
    root.transform().SetPosition({2, 0, 0});
    arm.transform().SetLocalPosition({0, 1, 0});
    EXPECT_NE(hand.transform().poseStamp(), afterFirst);
    // Root's second position (2, 0, 0) plus the arm's (0, 1, 0); a pose kept from the first move
    // would give x = 1.
    ExpectNear(hand.transform().position(), {2, 1, 0});
}

} // namespace
} // namespace nagar
