/*
 * Runs the registered "physics-demo" scene without a display and checks it as a whole. One test
 * steps it for 12 s and looks at the cars, the door and the falling boxes. The other runs it twice
 * from scratch and compares the final poses of its bodies.
 */
#include "content/fixtures/PhysicsFixtures.h"
#include "engine/physics/Joints.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/SceneObject.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nagar::test {
namespace {

TEST(PhysicsDemo, RunsCarsLoopBoxesFallAndTheDoorSwings) {
    Runtime rt;
    RegisterPhysicsDemo(rt);
    ASSERT_TRUE(rt.StartScene("physics-demo"));
    Scene& s = *rt.activeScene();
    auto cars = s.FindObjectsOfType<RigidBody>();
    std::vector<SceneObject*> roots;
    // Every body in the scene is returned, so the cars are picked out by name.
    for (RigidBody* b : cars)
        if (b->gameObject().name() == "TestCar") roots.push_back(&b->gameObject());
    ASSERT_EQ(roots.size(), 3u);
    std::vector<Vec3> start;
    for (auto* r : roots) start.push_back(r->transform().position());
    SceneObject* door = s.Find("Door");
    ASSERT_NE(door, nullptr);
    float minAngle = 0, maxAngle = 0;
    for (int i = 0; i < 60 * 12; ++i) {
        rt.Step(1.0f / 60.0f);
        // The hinge is fetched anew on each step because a joint that breaks is removed from its
        // object, and a kept pointer would then be stale.
        if (HingeJoint* h = door->GetComponent<HingeJoint>()) {
            minAngle = std::min(minAngle, h->angle());
            maxAngle = std::max(maxAngle, h->angle());
        }
    }
    for (size_t i = 0; i < roots.size(); ++i) {
        Vec3 p = roots[i]->transform().position();
        ASSERT_TRUE(p.IsFinite());
        EXPECT_GT(roots[i]->GetComponent<RigidBody>()->velocity().Magnitude(), 3.0f) << i;
        // An up.y of 0.9 allows a tilt of about 25 degrees, so a car on its side or roof fails.
        EXPECT_GT(roots[i]->transform().up().y, 0.9f) << i;
        // A loop: it stays near where it started.
        EXPECT_LT(Vec3::Distance(p, start[i]), 60.0f) << i;
    }
    // Both extremes start at 0, so this is the total swing in degrees, to either side.
    EXPECT_GT(maxAngle - minAngle, 20.0f);
    int fallen = 0;
    for (SceneObject* o : s.RootObjects())
        if (o->name().rfind("FallingBox", 0) == 0 && o->transform().position().y < 2.0f) ++fallen;
    EXPECT_GT(fallen, 5);
}

// Same scene, same steps, twice: bit-identical body poses.
TEST(PhysicsDemo, IsDeterministic) {
    // Seven floats per body, in the order the scene lists them, so a change in that order fails
    // the comparison too.
    auto run = [] {
        Runtime rt;
        RegisterPhysicsDemo(rt);
        rt.StartScene("physics-demo");
        for (int i = 0; i < 300; ++i) rt.Step(1.0f / 60.0f);
        std::vector<float> state;
        for (RigidBody* b : rt.activeScene()->FindObjectsOfType<RigidBody>()) {
            Vec3 p = b->position();
            Quat q = b->rotation();
            state.insert(state.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
        }
        return state;
    };
    std::vector<float> first = run();
    // With seven values each, more than 40 means at least six bodies, so the comparison cannot
    // pass on an almost empty scene.
    EXPECT_GT(first.size(), 40u);
    // Exact float equality with no tolerance. A NaN in any pose also fails, since it never equals
    // itself.
    EXPECT_EQ(first, run());
}

} // namespace
} // namespace nagar::test
