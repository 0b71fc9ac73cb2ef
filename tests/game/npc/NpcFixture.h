#pragma once
// The pedestrian tests' world: the pedestrian and player templates registered, flat ground with a
// 60 m walkable square round the origin, and stepping at one physics step a frame. Fixtures
// that need more (input, a log capture, volumes) build on it.

#include "content/fixtures/PhysicsFixtures.h"
#include "content/npc/Pedestrian.h"
#include "content/player/Player.h"
#include "engine/nav/NavMesh.h"
#include "engine/scene/Runtime.h"
#include "game/npc/RiduvoNPC.h"
#include "game/player/PlayerControl.h"

#include <cmath>

namespace nagar::testing {

inline constexpr float kNpcStep = 1.0f / 50.0f;

struct NpcGround {
    Runtime rt;
    Scene& scene;

    explicit NpcGround(const char* sceneName) : scene(rt.CreateScene(sceneName)) {
        RegisterPedestrians(rt);
        RegisterPlayer(rt);
        MakeFlatGround(scene);
        NavMesh& nav = scene.Service<NavMesh>();
        nav.AddBox({0, -0.05f, 0}, {60, 0.1f, 60}, Quat::Identity(), true);
        nav.Build();
    }
    NpcGround(const NpcGround&) = delete;
    NpcGround& operator=(const NpcGround&) = delete;

    RiduvoNPC& Pedestrian(const Vec3& at = {}, float yaw = 0) {
        return *scene.Spawn("Pedestrian", at, Quat::Euler(0, yaw, 0))->GetComponent<RiduvoNPC>();
    }
    PlayerControl& Player(const Vec3& at, float yaw = 0) {
        return *scene.Spawn("Player", at, Quat::Euler(0, yaw, 0))->GetComponent<PlayerControl>();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene.Step(kNpcStep);
    }
    void Seconds(float s) { Frames(int(std::lround(s / kNpcStep))); }
    // Steps until `done` holds or `limit` seconds pass; false on the time out.
    template <class F> bool Until(F done, float limit) {
        for (int i = 0, n = int(limit / kNpcStep); i < n; ++i) {
            if (done()) return true;
            scene.Step(kNpcStep);
        }
        return done();
    }
};

} // namespace nagar::testing
