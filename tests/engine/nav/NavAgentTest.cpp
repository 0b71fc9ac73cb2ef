// Agents on the crowd: reaching goals, path state, warps, disabling, parking, and crowds that
// neither overlap nor go NaN.
#include "engine/nav/NavAgent.h"
#include "engine/base/Log.h"
#include "engine/nav/NavMesh.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace nagar {
namespace {

// Fixed step handed to the scene, a 60 Hz frame. Run turns seconds into a whole number of these,
// so Run(0.2f) is 12 steps.
constexpr float kFrame = 1.0f / 60.0f;

// A 40 x 40 plaza (top at y = 0) with a wall across its middle, from x = -12 to 12 at z = 0, and
// a separate 10 x 10 island 60 m away that no path reaches.
struct Fixture {
    // Members are initialised in declaration order, and each of these is obtained from the one
    // before it. The Runtime therefore has to stay first and the NavMesh last.
    Runtime rt;
    Scene& scene = rt.CreateScene("Fixture");
    NavMesh& nav = scene.Service<NavMesh>();

    Fixture() {
        // Sizes are full extents: 40 reaches from -20 to 20, and half of the 0.5 thickness below
        // -0.25 puts the top at 0. The last argument marks the box as ground to walk on (true) or
        // as an obstacle (false).
        nav.AddBox({0, -0.25f, 0}, {40, 0.5f, 40}, Quat::Identity(), true);
        nav.AddBox({0, 1, 0}, {24, 2, 1}, Quat::Identity(), false);
        nav.AddBox({60, -0.25f, 0}, {10, 0.5f, 10}, Quat::Identity(), true);
        // A fatal ASSERT returns from its function in a way a constructor does not allow, so a
        // failed build is recorded with EXPECT and the test body still runs.
        EXPECT_TRUE(nav.Build());
    }
    // The position is written before the component is added, so the agent comes into being where
    // it should stand. The test of many agents keeps pointers to the returned components while it
    // goes on creating more.
    NavAgent& Agent(const Vec3& at, const std::string& name = "Walker") {
        SceneObject& o = scene.CreateObject(name);
        o.transform().SetPosition(at);
        return o.AddComponent<NavAgent>();
    }
    void Run(float seconds) {
        // Rounding instead of truncating keeps a quotient such as 11.9999 from losing a frame.
        for (int i = 0; i < int(std::lround(seconds / kFrame)); ++i) scene.Step(kFrame);
    }
};

// Distance in the ground plane. Height is left out because an agent on the mesh may sit slightly
// off y = 0; the tests that check height allow 0.15 for it.
float Flat(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Start and goal lie on x = 0 on both sides of the wall, so the straight line is blocked and a
// path has to round one end. By way of (12, 0) that is about 14.4 m twice, close to 29 m, walked
// within 30 seconds of frames.
TEST(NavAgent, ReachesAGoalAroundAnObstacleAndStopsWithinItsStoppingDistance) {
    for (float stopping : {0.0f, 2.0f}) {
        SCOPED_TRACE("stopping distance " + std::to_string(stopping));
        Fixture f;
        NavAgent& agent = f.Agent({0, 0, -8});
        agent.stoppingDistance = stopping;
        const Vec3 goal{0, 0, 8};
        ASSERT_TRUE(agent.SetDestination(goal));
        bool wentAround = false, crossedWall = false;
        Vec3 last = agent.transform().position();
        for (int i = 0; i < 60 * 30; ++i) {
            f.scene.Step(kFrame);
            Vec3 p = agent.transform().position();
            ASSERT_TRUE(p.IsFinite());
            wentAround |= std::abs(p.x) > 12.0f;
            // Through the wall would be a step across z = 0 within its length.
            if ((last.z < 0) != (p.z < 0) && std::abs(p.x) < 12.0f) crossedWall = true;
            last = p;
        }
        EXPECT_TRUE(wentAround);
        EXPECT_FALSE(crossedWall);
        Vec3 p = agent.transform().position();
        // With a stopping distance of 2 the agent has to end between 1.0 and 2.1 m from the goal.
        // With 0 the lower bound is -1, which any distance meets, so the upper bound alone
        // decides.
        EXPECT_LE(Flat(p, goal), stopping + 0.1f);
        EXPECT_GE(Flat(p, goal), stopping - 1.0f) << "stops at its stopping distance, not past it";
        EXPECT_NEAR(p.y, 0.0f, 0.15f);
        EXPECT_LT(agent.velocity().Magnitude(), 0.05f);
        // Arriving does not clear the path: it still reads as present and complete, and callers
        // tell arrival by the remaining distance.
        EXPECT_TRUE(agent.hasPath());
        EXPECT_FALSE(agent.pathPending());
        EXPECT_EQ(agent.pathStatus(), NavPathStatus::Complete);
        EXPECT_LE(agent.remainingDistance(), stopping + 0.1f);
        // Still where it stopped a while later.
        f.Run(2);
        EXPECT_LT(Flat(agent.transform().position(), p), 0.05f);
    }
}

// The lane at z = -15 is clear of the wall, so the motion is straight along +X. Three seconds at 2
// m/s use up about 6 of the 30 m, which leaves a remaining distance near 24. A dot product above
// 0.95 means facing within about 18 degrees of the motion.
TEST(NavAgent, WalksTowardItsMotionAtItsSpeedAndTurnsToFaceIt) {
    Fixture f;
    NavAgent& agent = f.Agent({-15, 0, -15});
    agent.speed = 2.0f;
    agent.angularSpeed = 360;
    agent.SetDestination({15, 0, -15});
    f.Run(3);
    Vec3 v = agent.velocity();
    EXPECT_NEAR(v.Magnitude(), 2.0f, 0.2f);
    EXPECT_GT(v.x, 1.5f);
    EXPECT_GT(Vec3::Dot(agent.transform().forward(), Vec3::Right()), 0.95f);
    EXPECT_FALSE(agent.isStopped);
    EXPECT_GT(agent.remainingDistance(), 15.0f);
    EXPECT_LT(agent.remainingDistance(), 26.0f);
}

TEST(NavAgent, DestinationsOffTheMeshGivePartialOrInvalidPaths) {
    struct Case {
        const char* what;
        Vec3 destination;
        bool hasPath;
        NavPathStatus status;
    };
    const Case cases[] = {
        {"on the plaza", {10, 0, -15}, true, NavPathStatus::Complete},
        {"on an island no path reaches", {60, 0, 0}, true, NavPathStatus::Partial},
        {"far from any mesh", {0, 0, 300}, false, NavPathStatus::Invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        NavAgent& agent = f.Agent({-10, 0, -15});
        // The call succeeds for all three rows, even the one with no mesh near it. The verdict
        // shows in hasPath and pathStatus once the crowd has planned, hence the half second before
        // they are read.
        ASSERT_TRUE(agent.SetDestination(c.destination));
        f.Run(0.5f);
        EXPECT_FALSE(agent.pathPending());
        EXPECT_EQ(agent.hasPath(), c.hasPath);
        EXPECT_EQ(agent.pathStatus(), c.status);
        if (!c.hasPath) {
            EXPECT_EQ(agent.remainingDistance(), 0.0f);
        }
    }
    // The partial path leads to the plaza's edge nearest the island, and the agent stops there.
    Fixture f;
    // Starts 10 m from the plaza's edge at x = 20. The bound of 18.5 leaves 1.5 m for the mesh
    // ending short of the edge and for the agent coming to rest.
    NavAgent& agent = f.Agent({10, 0, -15});
    agent.SetDestination({60, 0, 0});
    f.Run(20);
    EXPECT_EQ(agent.pathStatus(), NavPathStatus::Partial);
    EXPECT_GT(agent.transform().position().x, 18.5f);
    EXPECT_LT(agent.velocity().Magnitude(), 0.05f);
}

TEST(NavAgent, PathIsPendingUntilTheCrowdHasPlannedIt) {
    Fixture f;
    NavAgent& agent = f.Agent({-10, 0, -10});
    // Lets the crowd take the agent in first, so that the pending state seen below comes from the
    // request and not from the agent having just been created.
    f.Run(0.2f);
    EXPECT_FALSE(agent.pathPending());
    EXPECT_FALSE(agent.hasPath());
    EXPECT_EQ(agent.remainingDistance(), 0.0f) << "no path reads as arrived";

    agent.SetDestination({10, 0, -10});
    EXPECT_TRUE(agent.pathPending()) << "pending at once";
    EXPECT_FALSE(agent.hasPath());
    // There is no path to measure yet, so the value matches the straight line from x = -10 to x =
    // 10.
    EXPECT_NEAR(agent.remainingDistance(), 20.0f, 0.5f);
    // One frame is shorter than a crowd update: still pending, still standing.
    f.scene.Step(kFrame);
    EXPECT_TRUE(agent.pathPending());
    EXPECT_NEAR(agent.transform().position().x, -10.0f, 1e-3f);
    f.Run(0.1f);
    EXPECT_FALSE(agent.pathPending());
    EXPECT_TRUE(agent.hasPath());
    EXPECT_EQ(agent.destination(), (Vec3{10, 0, -10}));

    // Path state clears inside the call, before any step. The agent's speed does not, which is why
    // the halt is checked after more frames.
    agent.ResetPath();
    EXPECT_FALSE(agent.hasPath());
    EXPECT_FALSE(agent.pathPending());
    EXPECT_EQ(agent.remainingDistance(), 0.0f);
    f.Run(2);
    EXPECT_LT(agent.velocity().Magnitude(), 0.05f) << "a reset path brings the agent to a halt";
}

TEST(NavAgent, IsStoppedHaltsTheAgentAndKeepsItsPath) {
    Fixture f;
    NavAgent& agent = f.Agent({-15, 0, -15});
    agent.SetDestination({15, 0, -15});
    f.Run(1);
    agent.isStopped = true;
    // Time to brake. The position is taken after that, so the next second measures drift at rest
    // and not the slowing down.
    f.Run(1.5f);
    Vec3 held = agent.transform().position();
    EXPECT_LT(agent.velocity().Magnitude(), 0.05f);
    f.Run(1);
    EXPECT_LT(Flat(agent.transform().position(), held), 0.05f);
    EXPECT_TRUE(agent.hasPath());
    // No new SetDestination follows: the path kept through the stop is enough to bring the agent
    // to its old goal.
    agent.isStopped = false;
    f.Run(12);
    EXPECT_LT(Flat(agent.transform().position(), {15, 0, -15}), 0.2f);
}

TEST(NavAgent, WarpMovesOntoTheMeshAndDropsThePath) {
    Fixture f;
    NavAgent& agent = f.Agent({-15, 0, -15});
    agent.SetDestination({15, 0, -15});
    f.Run(1);
    // The target is half a metre above the ground. Warp accepts it and puts the agent on the mesh
    // below, so x and z are kept while y comes back near 0.
    ASSERT_TRUE(agent.Warp({5, 0.5f, 10}));
    EXPECT_LT(Flat(agent.transform().position(), {5, 0, 10}), 1e-3f);
    EXPECT_NEAR(agent.transform().position().y, 0.0f, 0.15f);
    EXPECT_FALSE(agent.hasPath());
    f.Run(1);
    EXPECT_LT(Flat(agent.transform().position(), {5, 0, 10}), 0.05f) << "no path after a warp";

    Vec3 before = agent.transform().position();
    // A refused warp leaves the transform exactly as it was, hence the comparison without a
    // tolerance.
    EXPECT_FALSE(agent.Warp({0, 0, 500})) << "nowhere near the mesh";
    EXPECT_EQ(agent.transform().position(), before);

    // A position written from outside is taken as a warp, and the walk goes on from there.
    agent.SetDestination({-15, 0, 15});
    f.Run(0.5f);
    agent.transform().SetPosition({15, 0, 15});
    f.Run(0.2f);
    EXPECT_LT(Flat(agent.transform().position(), {15, 0, 15}), 0.5f) << "did not snap back";
    // Unlike Warp, writing the transform keeps the destination: the agent walks the 30 m from x =
    // 15 back to x = -15 without being asked again.
    f.Run(15);
    EXPECT_LT(Flat(agent.transform().position(), {-15, 0, 15}), 0.2f);
}

TEST(NavAgent, ADisabledAgentDoesNotMove) {
    Fixture f;
    NavAgent& agent = f.Agent({-15, 0, -15});
    agent.SetDestination({15, 0, -15});
    f.Run(1);
    agent.enabled = false;
    // Read before the next step, so the exact comparison below also rules out one last bit of
    // motion after the flag is cleared.
    Vec3 held = agent.transform().position();
    f.Run(3);
    EXPECT_EQ(agent.transform().position(), held);
    EXPECT_EQ(agent.velocity(), Vec3{});
    EXPECT_FALSE(agent.hasPath());
    // While disabled, both requests return false and leave nothing behind: the agent stands still
    // after it is enabled again.
    EXPECT_FALSE(agent.SetDestination({0, 0, -15}));
    EXPECT_FALSE(agent.Warp({0, 0, -15}));
    EXPECT_EQ(f.nav.activeAgentCount(), 0);

    // Enabled again it stands where it was left until told otherwise.
    agent.enabled = true;
    f.Run(1);
    EXPECT_LT(Flat(agent.transform().position(), held), 0.05f);
    EXPECT_TRUE(agent.SetDestination({-15, 0, -15}));
    f.Run(12);
    EXPECT_LT(Flat(agent.transform().position(), {-15, 0, -15}), 0.2f);
}

TEST(NavAgent, AgentsFarFromTheFocusAreParked) {
    Fixture f;
    // The near agent is 3 m from the focus. The far one is 30 m away on both axes, about 42 m,
    // well outside the radius of 20.
    f.nav.crowdSettings.activeRadius = 20;
    f.nav.SetFocusPoint({-15, 0, -15});
    NavAgent& near = f.Agent({-12, 0, -15}, "Near");
    NavAgent& far = f.Agent({15, 0, 15}, "Far");
    near.SetDestination({-12, 0, -5});
    far.SetDestination({15, 0, 5});
    f.Run(3);
    EXPECT_FALSE(near.isParked());
    EXPECT_TRUE(far.isParked());
    EXPECT_GT(near.transform().position().z, -13.0f) << "the near one walks";
    EXPECT_EQ(far.transform().position(), (Vec3{15, 0, 15}));
    EXPECT_TRUE(far.pathPending()) << "the request waits for the agent to join";
    EXPECT_EQ(f.nav.activeAgentCount(), 1);

    // The focus comes near: the parked agent joins and walks.
    f.nav.SetFocusPoint({15, 0, 10});
    // Now the far agent is 5 m from the focus, and the near one, 27 m away in x alone, falls out
    // of the radius and is parked in turn.
    f.Run(8);
    EXPECT_FALSE(far.isParked());
    EXPECT_LT(Flat(far.transform().position(), {15, 0, 5}), 0.2f);
    EXPECT_TRUE(near.isParked());

    // More agents than the crowd holds: the nearest ones take the places.
    Fixture g;
    g.nav.crowdSettings.maxAgents = 2;
    // The agent limit is followed by an explicit apply, which the radius above did without.
    // Distances to the focus are 1 m for A, 15 m for B and 3 m for C, so B loses its place
    // although it was created before C.
    g.nav.ApplyCrowdSettings();
    g.nav.SetFocusPoint({0, 0, -15});
    NavAgent& a = g.Agent({1, 0, -15}, "A");
    NavAgent& b = g.Agent({-15, 0, -15}, "B");
    NavAgent& c = g.Agent({3, 0, -15}, "C");
    g.Run(0.2f);
    EXPECT_FALSE(a.isParked());
    EXPECT_TRUE(b.isParked());
    EXPECT_FALSE(c.isParked());
}

TEST(NavAgent, ManyAgentsDoNotOverlapAndNeverGoNaN) {
    Fixture f;
    // Two groups of twenty swap sides across the open half of the plaza.
    std::vector<NavAgent*> agents;
    // Lanes run from z = -17 to -1.8 in steps of 0.8, short of the wall. Agents i and i + 20 get
    // the same lane from opposite sides, so each pair meets head on.
    for (int i = 0; i < 40; ++i) {
        bool west = i < 20;
        float z = -18.0f + float(i % 20) * 0.8f + 1.0f;
        NavAgent& a = f.Agent({west ? -16.0f : 16.0f, 0, z}, "A" + std::to_string(i));
        a.speed = 2.5f;
        agents.push_back(&a);
    }
    f.Run(0.2f);
    for (int i = 0; i < 40; ++i) {
        Vec3 p = agents[size_t(i)]->transform().position();
        // The goal mirrors the agent's settled position and not its spawn point, so each one
        // crosses to the other side in its own lane.
        agents[size_t(i)]->SetDestination({-p.x, 0, p.z});
    }
    float closest = 1e9f;
    for (int frame = 0; frame < 60 * 25; ++frame) {
        f.scene.Step(kFrame);
        for (size_t i = 0; i < agents.size(); ++i) {
            Vec3 p = agents[i]->transform().position();
            // Checked before the distances because std::min would drop a NaN silently and leave
            // the closest distance looking fine. ASSERT ends the test at the first bad frame
            // instead of repeating the failure.
            ASSERT_TRUE(p.IsFinite()) << "agent " << i << " frame " << frame;
            ASSERT_TRUE(agents[i]->velocity().IsFinite());
            for (size_t j = i + 1; j < agents.size(); ++j)
                closest = std::min(closest, Flat(p, agents[j]->transform().position()));
        }
    }
    const float diameter = 2 * agents[0]->radius;
    EXPECT_GT(closest, 0.9f * diameter) << "closest pair " << closest;
    int arrived = 0;
    // Each comparison adds 0 or 1. Agents still waiting for a path are not counted, and up to 4 of
    // the 40 may be held up in the crowd.
    for (NavAgent* a : agents) arrived += a->remainingDistance() < 1.0f && !a->pathPending();
    EXPECT_GE(arrived, 36);
}

TEST(NavAgent, CopiesFromTemplatesJoinTheCrowdOnTheirOwn) {
    Fixture f;
    NavAgent& original = f.Agent({-10, 0, -10});
    original.speed = 1.5f;
    f.Run(0.2f);
    // The source is a live agent already in the crowd. The copy has to carry its settings, here
    // the speed of 1.5, but hold a place of its own, which the count of 2 at the end confirms.
    SceneObject* copy = f.scene.Instantiate(original.gameObject(), {10, 0, -10}, Quat::Identity());
    ASSERT_TRUE(copy);
    NavAgent* c = copy->GetComponent<NavAgent>();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->speed, 1.5f);
    c->SetDestination({10, 0, -15});
    f.Run(6);
    EXPECT_LT(Flat(copy->transform().position(), {10, 0, -15}), 0.2f);
    EXPECT_LT(Flat(original.transform().position(), {-10, 0, -10}), 0.05f) << "the original stayed";
    EXPECT_EQ(f.nav.activeAgentCount(), 2);
}

} // namespace
} // namespace nagar
