// Physics step and query costs through our world, each beside raw Bullet doing the same work
// with the same shapes, so the ratio is our overhead (sync in and out, drag, pair diffing and
// dispatch, the wheel model's bookkeeping).

#include "content/fixtures/PhysicsFixtures.h"
#include "engine/physics/CharacterMover.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

namespace nagar {
namespace {

// Both worlds step by this same 50 Hz interval, so an iteration advances ours and raw Bullet by
// equal simulated time.
constexpr float kDt = 0.02f;

// Bodies on a grid: resting on the ground (settled first) or flying without gravity.
void PlaceBodies(Scene& s, int n, bool moving) {
    // The smallest square grid that holds n bodies, filled row by row along x. For n = 1000 the
    // side is 32, so the last body (i = 999) has column 7, row 31 and lands at x = 10.5, z = 46.5.
    int side = int(std::ceil(std::sqrt(float(n))));
    for (int i = 0; i < n; ++i) {
        SceneObject& o = s.CreateObject("Box");
        float x = float(i % side) * 1.5f, z = float(i / side) * 1.5f;
        o.transform().SetPosition({x, moving ? 10.0f : 0.5f, z});
        o.AddComponent<BoxCollider>();
        auto& rb = o.AddComponent<RigidBody>();
        if (moving) {
            rb.SetUseGravity(false);
            // Velocities cycle with periods 7, 5 and 3, so neighbours move differently and some
            // close in on each other. BM_RawStep repeats these formulas, and the two must change
            // together or the ratio compares different motion.
            rb.SetVelocity({float(i % 7) - 3.0f, float(i % 5) - 2.0f, float(i % 3) - 1.0f});
        }
    }
}

void BM_OursStep(benchmark::State& state, bool moving) {
    Runtime rt;
    Scene& s = rt.CreateScene("Bench");
    MakeFlatGround(s, 4000);
    PlaceBodies(s, int(state.range(0)), moving);
    // Resting boxes get 300 steps, six simulated seconds, to settle before timing. Flying ones get
    // a single step, so timing starts while they are still close to their grid.
    for (int i = 0; i < (moving ? 1 : 300); ++i) s.Step(kDt);
    for (auto _ : state) s.Step(kDt);
}

// Member order matters: the dispatcher and world keep pointers to the members above them, and
// members are destroyed in reverse, so those outlive the world.
struct RawWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
    btBoxShape ground{btVector3(2000, 0.5f, 2000)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btCompoundShape>> compounds;
    RawWorld() { world.setGravity(btVector3(0, -9.81f, 0)); }
    ~RawWorld() {
        // Bullet's world does not own its bodies, and the vector holding them is destroyed before
        // the world. Without this removal the world's destructor would walk over freed bodies.
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
    // Mass 0 makes a static body and keeps its inertia at zero. The body stores only a pointer to
    // the shape, so the caller must keep the shape alive. The returned pointer stays valid as more
    // bodies are added, because growing the vector moves the owning pointers and not the bodies.
    btRigidBody* Add(btCollisionShape* shape, float mass, const btVector3& at) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        // There is no motion state, so the start pose has to be in the construction info before
        // the body is made from it.
        info.m_startWorldTransform.setOrigin(at);
        bodies.push_back(std::make_unique<btRigidBody>(info));
        world.addRigidBody(bodies.back().get());
        return bodies.back().get();
    }
    // Like ours, every body is a compound of its colliders.
    btCollisionShape* Compound(btCollisionShape* child) {
        // A compound does not own its children, which lets every box body share the one box shape
        // while having a compound of its own.
        compounds.push_back(std::make_unique<btCompoundShape>());
        compounds.back()->addChildShape(btTransform::getIdentity(), child);
        return compounds.back().get();
    }
};

void BM_RawStep(benchmark::State& state, bool moving) {
    RawWorld raw;
    raw.Add(&raw.ground, 0, btVector3(0, -0.5f, 0));
    int n = int(state.range(0));
    int side = int(std::ceil(std::sqrt(float(n))));
    for (int i = 0; i < n; ++i) {
        btRigidBody* b =
            raw.Add(raw.Compound(&raw.box), 1,
                    btVector3(float(i % side) * 1.5f, moving ? 10.0f : 0.5f, float(i / side) * 1.5f));
        if (moving) {
            // This must follow Add, because adding a body to the world overwrites its gravity with
            // the world's.
            b->setGravity(btVector3(0, 0, 0));
            b->setLinearVelocity(btVector3(float(i % 7) - 3.0f, float(i % 5) - 2.0f, float(i % 3) - 1.0f));
        }
    }
    // Zero substeps makes Bullet advance by exactly kDt in one step, with no accumulator or
    // interpolation. The 300 settling steps also outlast Bullet's default two-second sleep delay,
    // so boxes at rest can be asleep when timing begins.
    for (int i = 0; i < (moving ? 1 : 300); ++i) raw.world.stepSimulation(kDt, 0);
    for (auto _ : state) raw.world.stepSimulation(kDt, 0);
}

void BM_OursResting(benchmark::State& s) { BM_OursStep(s, false); }
void BM_RawResting(benchmark::State& s) { BM_RawStep(s, false); }
void BM_OursMoving(benchmark::State& s) { BM_OursStep(s, true); }
void BM_RawMoving(benchmark::State& s) { BM_RawStep(s, true); }
BENCHMARK(BM_OursResting)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawResting)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursMoving)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawMoving)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_OursCars(benchmark::State& state) {
    Runtime rt;
    Scene& s = rt.CreateScene("Cars");
    MakeFlatGround(s, 4000);
    std::vector<TestCar> cars;
    for (int i = 0; i < state.range(0); ++i) {
        cars.push_back(MakeTestCar(s, {float(i % 16) * 8.0f, 0, float(i / 16) * 12.0f}));
        // The last argument runs through -10, -5, 0, 5 and 10 from car to car, so the cars do not
        // all drive alike.
        cars.back().Drive(300, 0, float(i % 5) * 5.0f - 10.0f);
    }
    for (int i = 0; i < 50; ++i) s.Step(kDt);
    for (auto _ : state) s.Step(kDt);
}
BENCHMARK(BM_OursCars)->Arg(8)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);

// The same cars by hand: a compound chassis and four sphere casts with spring impulses.
void BM_RawCars(benchmark::State& state) {
    RawWorld raw;
    raw.Add(&raw.ground, 0, btVector3(0, -0.5f, 0));
    btBoxShape shell(btVector3(0.9f, 0.45f, 2.1f));
    btSphereShape wheel(0.35f);
    std::vector<btRigidBody*> cars;
    for (int i = 0; i < state.range(0); ++i) {
        auto* compound = new btCompoundShape();
        // The box is raised 0.5 above the body's origin, which Bullet takes as the centre of mass,
        // so the mass sits just under the shell's lower face at 0.05.
        compound->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.5f, 0)), &shell);
        raw.compounds.emplace_back(compound);
        btRigidBody* b =
            raw.Add(compound, 1500, btVector3(float(i % 16) * 8.0f, 0.45f, float(i / 16) * 12.0f));
        // A sleeping car would skip integration and make the raw figure too cheap, and
        // applyImpulse does not wake a body.
        b->setActivationState(DISABLE_DEACTIVATION);
        cars.push_back(b);
    }
    const btVector3 mounts[4] = {
        {-0.8f, 0.05f, 1.3f}, {0.8f, 0.05f, 1.3f}, {-0.8f, 0.05f, -1.3f}, {0.8f, 0.05f, -1.3f}};
    // Has to run before each stepSimulation, which turns the changed velocities into motion.
    auto wheels = [&](float dt) {
        for (btRigidBody* b : cars)
            for (const btVector3& m : mounts) {
                btVector3 top = b->getWorldTransform() * m;
                btVector3 up = b->getWorldTransform().getBasis().getColumn(1);
                btCollisionWorld::ClosestConvexResultCallback cb(top + up * 0.35f, top - up * 0.3f);
                raw.world.convexSweepTest(&wheel, btTransform(btQuaternion::getIdentity(), top + up * 0.35f),
                                          btTransform(btQuaternion::getIdentity(), top - up * 0.3f), cb);
                if (!cb.hasHit()) continue;
                // Converts the hit fraction of the 0.65 m sweep into the wheel centre's distance
                // below its mount: 0 gives -0.35, 1 gives 0.3.
                float reach = 0.65f * cb.m_closestHitFraction - 0.35f;
                // A quarter of the weight plus a spring around a reach of 0.15. There the load is
                // 1500 * 9.81 / 4, about 3679 N; at roughly 0.255 it falls to zero, and the clamp
                // below keeps the spring from pulling the car down.
                float load = 1500 * 9.81f / 4 + 35000 * (0.3f - reach - 0.15f);
                b->applyImpulse(up * (std::max(0.0f, load) * dt),
                                cb.m_hitPointWorld - b->getCenterOfMassPosition());
                btVector3 fwd = b->getWorldTransform().getBasis().getColumn(2);
                // A torque of 300 over the 0.35 m radius is about 857 N; times 0.02 s and halved,
                // each wheel that hits adds about 8.6 N s.
                b->applyImpulse(fwd * (300 / 0.35f * dt * 0.5f),
                                cb.m_hitPointWorld - b->getCenterOfMassPosition());
            }
    };
    for (int i = 0; i < 50; ++i) {
        wheels(kDt);
        raw.world.stepSimulation(kDt, 0);
    }
    for (auto _ : state) {
        wheels(kDt);
        raw.world.stepSimulation(kDt, 0);
    }
}
BENCHMARK(BM_RawCars)->Arg(8)->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);

void BM_OursRaycasts(benchmark::State& state) {
    Runtime rt;
    Scene& s = rt.CreateScene("Rays");
    MakeFlatGround(s, 4000);
    for (int i = 0; i < 1000; ++i) {
        SceneObject& o = s.CreateObject("Pillar");
        o.transform().SetPosition({float(i % 32) * 3.0f, 1, float(i / 32) * 3.0f});
        o.AddComponent<BoxCollider>().SetSize({1, 2, 1});
    }
    PhysicsWorld& w = s.Service<PhysicsWorld>();
    s.Step(kDt);
    for (auto _ : state) {
        int hits = 0;
        for (int i = 0; i < 1000; ++i) {
            RaycastHit hit;
            // A thousand steps of 0.00628 rad make one full turn. The direction drops 0.01 per
            // metre, so a ray that passes the pillars meets the ground about 100 m out, within its
            // 200 m. With 1000 rays an iteration, the microseconds reported read as nanoseconds
            // per ray.
            float a = float(i) * 0.00628f;
            hits += w.Raycast({48, 1, 48}, {std::cos(a), -0.01f, std::sin(a)}, &hit, 200);
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_OursRaycasts)->Unit(benchmark::kMicrosecond);

void BM_RawRaycasts(benchmark::State& state) {
    RawWorld raw;
    raw.Add(&raw.ground, 0, btVector3(0, -0.5f, 0));
    // Half extents, matching the 1 x 2 x 1 pillars above. These bodies use the box directly,
    // without a compound around it.
    btBoxShape pillar(btVector3(0.5f, 1, 0.5f));
    for (int i = 0; i < 1000; ++i)
        raw.Add(&pillar, 0, btVector3(float(i % 32) * 3.0f, 1, float(i / 32) * 3.0f));
    raw.world.stepSimulation(kDt, 0);
    for (auto _ : state) {
        int hits = 0;
        for (int i = 0; i < 1000; ++i) {
            float a = float(i) * 0.00628f;
            btVector3 from(48, 1, 48), to = from + btVector3(std::cos(a), -0.01f, std::sin(a)) * 200;
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            raw.world.rayTest(from, to, cb);
            hits += cb.hasHit();
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_RawRaycasts)->Unit(benchmark::kMicrosecond);

// One character move, the player's way (walking speed plus gravity, one move per physics step), on
// a flat ground among 3,000 static boxes: the lanes between them stay clear, so this is the cost of
// walking on open ground in a crowded world. Arg 0 stands still, 1 walks.
void BM_MoverMove(benchmark::State& state) {
    Runtime rt;
    Scene& s = rt.CreateScene("Mover");
    MakeFlatGround(s, 4000);
    for (int i = 0; i < 3000; ++i) {
        SceneObject& o = s.CreateObject("Block");
        // 55 columns 8 m apart run from -216 to 216. The blocks at x = 0 and x = 8 leave a lane
        // from 1.5 to 6.5, so a character of radius 0.4 at x = 4 has 2.1 m free on either side.
        o.transform().SetPosition({float(i % 55) * 8.0f - 216, 1.5f, float(i / 55) * 8.0f - 216});
        o.AddComponent<BoxCollider>().SetSize({3, 3, 3});
    }
    SceneObject& c = s.CreateObject("Character");
    c.transform().SetPosition({4, 0, -200});
    auto& mover = c.AddComponent<CharacterMover>();
    mover.height = 1.8f;
    mover.radius = 0.4f;
    mover.centre = {0, 0.9f, 0};
    s.Step(kDt);
    bool walking = state.range(0) != 0;
    float speed = 5;
    for (int i = 0; i < 50; ++i) mover.Move(Vec3{0, -5, 0} * kDt); // settle
    for (auto _ : state) {
        // Back and forth along the lane at x = 4, between the block columns.
        float z = c.transform().position().z;
        // The speed is set by side and not negated, so a character still past the limit on the
        // next move does not turn back outward. At 0.1 m a move it overshoots by a tenth of a
        // metre at most, well short of the last blocks' rows.
        if (z > 200) speed = -5;
        if (z < -200) speed = 5;
        Vec3 v{0, -5, walking ? speed : 0.0f};
        // The scene is not stepped inside the loop, so the time is that of the move alone.
        benchmark::DoNotOptimize(mover.Move(v * kDt));
    }
    state.counters["grounded"] = mover.isGrounded() ? 1 : 0;
}
BENCHMARK(BM_MoverMove)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace nagar
