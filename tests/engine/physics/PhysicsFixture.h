/*
 * Gives physics tests the pieces to build a world, run it and look at what happened. A test places
 * objects through the fixture, advances the scene frame by frame, then asks the world or the
 * objects for the result. A listener added to an object turns the callbacks it gets during those
 * frames into text that can be counted or compared in order.
 */
#pragma once
// A fresh world per test: a runtime, one scene, helpers to make ground and bodies, and
// Simulate(seconds) in whole physics steps.

#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nagar::test {

class WorldFixture : public ::testing::Test {
protected:
    // Declaration order matters: scene is made from runtime and world from scene, so each must
    // follow the one it uses.
    Runtime runtime;
    Scene* scene = &runtime.CreateScene("PhysicsFixture");
    PhysicsWorld& world = scene->Service<PhysicsWorld>();

    SceneObject& Ground(float y = 0.0f, int layer = 0) {
        SceneObject& g = scene->CreateObject("Ground");
        g.SetLayer(layer);
        // y is the height of the top face: the box is 1 thick, so for y = 0 its centre sits at
        // -0.5.
        g.transform().SetPosition({0, y - 0.5f, 0});
        g.AddComponent<BoxCollider>().SetSize({200, 1, 200});
        return g;
    }
    SceneObject& Box(const std::string& name, const Vec3& pos, const Vec3& size, float mass = 1.0f,
                     bool body = true) {
        SceneObject& o = scene->CreateObject(name);
        o.transform().SetPosition(pos);
        o.AddComponent<BoxCollider>().SetSize(size);
        // Without a body the collider is static and mass is ignored.
        if (body) o.AddComponent<RigidBody>().SetMass(mass);
        return o;
    }
    void Simulate(float seconds, float frame = 0.02f) {
        // Rounds to the nearest frame, as truncation could lose a step when the quotient lands
        // just under a whole number; 0.8 s at 1/144 s is 115.2, so 115 frames.
        int frames = int(seconds / frame + 0.5f);
        for (int i = 0; i < frames; ++i) scene->Step(frame);
    }
};

// Records every trigger and collision callback it hears, as "Kind:otherName".
class Listener : public Component {
public:
    std::vector<std::string> events;
    std::vector<Collision> collisions;
    void OnTriggerEnter(Collider& c) override { events.push_back("TriggerEnter:" + c.gameObject().name()); }
    void OnTriggerStay(Collider& c) override { events.push_back("TriggerStay:" + c.gameObject().name()); }
    void OnTriggerExit(Collider& c) override { events.push_back("TriggerExit:" + c.gameObject().name()); }
    void OnCollisionEnter(const Collision& c) override {
        events.push_back("CollisionEnter:" + c.collider->gameObject().name());
        collisions.push_back(c);
    }
    void OnCollisionStay(const Collision& c) override {
        events.push_back("CollisionStay:" + c.collider->gameObject().name());
    }
    void OnCollisionExit(const Collision& c) override {
        events.push_back("CollisionExit:" + c.collider->gameObject().name());
    }
    int Count(const std::string& e) const {
        int n = 0;
        for (auto& x : events) n += x == e;
        return n;
    }
    // Events with consecutive repeats folded: Enter, Stay, Stay, Exit → Enter, Stay, Exit.
    std::vector<std::string> Folded() const {
        std::vector<std::string> out;
        for (auto& e : events)
            if (out.empty() || out.back() != e) out.push_back(e);
        return out;
    }
};

} // namespace nagar::test
