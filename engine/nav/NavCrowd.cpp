// The scene's Detour crowd and the NavAgent component that rides on it.

#include "NavAgent.h"
#include "engine/base/Log.h"
#include "engine/base/Quat.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "internal/NavDetail.h"

#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>

namespace nagar {

namespace {

// The last thing the crowd was asked for an agent: nothing, to walk to its target, or to stand
// with zero velocity. Update compares this with what the agent now wants and sends a request only
// when the two differ.
enum CrowdMode { kNone = 0, kFollow = 1, kHalt = 2 };

Vec3 V(const float* f) { return {f[0], f[1], f[2]}; }

// Avoidance quality falls with distance from the focus: the player sees the near ones.
int AvoidanceFor(float distance) {
    if (distance < 25) return 3;
    if (distance < 60) return 2;
    if (distance < 110) return 1;
    return 0;
}

// Update rebuilds these for agents already in the crowd too, so a changed speed or radius on the
// component takes effect at the next update. The constant stands first in each std::max, which
// makes a NaN field fall back to the floor.
dtCrowdAgentParams ParamsOf(const NavAgent& a, int avoidance) {
    dtCrowdAgentParams p{};
    p.radius = std::max(0.05f, a.radius);
    p.height = std::max(0.1f, a.height);
    p.maxAcceleration = std::max(0.0f, a.acceleration);
    p.maxSpeed = std::max(0.0f, a.speed);
    // Both ranges grow with the body: a radius of 0.5 looks 6 units around for neighbours and
    // optimizes the path over 15.
    p.collisionQueryRange = p.radius * 12.0f;
    p.pathOptimizationRange = p.radius * 30.0f;
    p.separationWeight = 2.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    p.obstacleAvoidanceType = (unsigned char)avoidance;
    p.queryFilterType = 0;
    p.userData = nullptr;
    return p;
}

// The crowd works with points on the mesh, while the transform sits baseOffset above them.
// Positions lose the offset on the way in and get it back on the way out.
Vec3 FeetOf(const NavAgent& a) { return a.transform().position() - Vec3{0, a.baseOffset, 0}; }

bool Finite(const float* f) { return std::isfinite(f[0]) && std::isfinite(f[1]) && std::isfinite(f[2]); }

} // namespace

// --- crowd --------------------------------------------------------------------------------

void NavMesh::Impl::InitCrowd(const NavCrowdSettings& s) {
    // Frees any earlier crowd. Agents must have left it by now, because a crowdIndex_ only means
    // something in the crowd that issued it; ApplyCrowdSettings sees to that.
    crowd.reset(dtAllocCrowd());
    crowdCapacity = std::clamp(s.maxAgents, 1, 4096);
    extents = s.queryExtents;
    // The crowd walks this very mesh object, so a new mesh needs a new crowd. On failure the
    // pointer stays null, which Update, UpdateCrowd and Animate take as nothing to do.
    if (!crowd || !crowd->init(crowdCapacity, std::max(0.1f, s.maxAgentRadius), mesh.get())) {
        LogError("NavMesh: could not set up the crowd");
        crowd.reset();
        return;
    }
    // Four avoidance levels, cheapest first.
    const unsigned char divs[4] = {5, 5, 7, 7}, rings[4] = {2, 2, 2, 3}, depth[4] = {1, 2, 3, 3};
    // Each level starts from the parameters Detour already holds, and only these four fields
    // change. Detour tries up to divs * rings + 1 velocities per depth pass, so level 0 costs at
    // most 11 samples and level 3 at most 22 * 3 = 66.
    for (int i = 0; i < 4; ++i) {
        dtObstacleAvoidanceParams p = *crowd->getObstacleAvoidanceParams(i);
        p.velBias = 0.5f;
        p.adaptiveDivs = divs[i];
        p.adaptiveRings = rings[i];
        p.adaptiveDepth = depth[i];
        crowd->setObstacleAvoidanceParams(i, &p);
    }
}

// Can be called for an agent that is not in the crowd. Destination and target are left alone, and
// kNone makes Update request the target again once the agent is back in.
void NavMesh::Impl::RemoveFromCrowd(NavAgent& a) {
    if (a.crowdIndex_ >= 0 && crowd) crowd->removeAgent(a.crowdIndex_);
    a.crowdIndex_ = -1;
    a.crowdMode_ = kNone;
    a.velocity_ = {};
}

// One crowd step in four stages: choose who takes part, bring those agents and their requests up
// to date, advance the crowd, then read positions and path state back. Transforms are mostly left
// to Present; only an agent that joins is placed here.
void NavMesh::Impl::Update(std::vector<NavAgent*>& agents, const NavCrowdSettings& s, const Vec3* focus,
                           float dt) {
    if (!crowd) return;
    // Who is in the crowd: those near the focus, nearest first, up to capacity.
    struct Candidate {
        // Squared distance in the XZ plane, reduced for agents already in the crowd. It is 0 for
        // everyone when there is no focus.
        float d2;
        NavAgent* agent;
    };
    std::vector<Candidate> wanted;
    wanted.reserve(agents.size());
    const float r = std::max(0.0f, s.activeRadius);
    for (NavAgent* a : agents) {
        Vec3 feet = FeetOf(*a);
        float d2 = 0;
        if (focus) {
            Vec3 d = feet - *focus;
            // Height is left out, so an agent on a floor far above the focus still counts as near.
            d2 = d.x * d.x + d.z * d.z;
            // With a radius of 150 an agent joins at 150 or less but leaves only beyond 165, so
            // walking along the edge does not add and remove it over and over.
            float keep = a->crowdIndex_ >= 0 ? r * 1.1f : r; // hysteresis at the edge
            // Written as a negation so that a NaN distance parks the agent instead of letting it
            // through.
            if (!(d2 <= keep * keep)) {
                if (a->crowdIndex_ >= 0) RemoveFromCrowd(*a);
                a->parked_ = true;
                continue;
            }
        }
        // Agents already in the crowd win ties so the set does not churn.
        wanted.push_back({a->crowdIndex_ >= 0 ? d2 * 0.8f : d2, a});
    }
    if (int(wanted.size()) > crowdCapacity) {
        // Sorting is needed only when there are too many. Being stable, it keeps registration
        // order among equal keys, so without a focus the same agents stay in from one update to
        // the next.
        std::stable_sort(wanted.begin(), wanted.end(),
                         [](const Candidate& x, const Candidate& y) { return x.d2 < y.d2; });
        for (size_t i = size_t(crowdCapacity); i < wanted.size(); ++i) {
            // The surplus leaves before anyone joins below, which frees the slots the newcomers
            // need.
            if (wanted[i].agent->crowdIndex_ >= 0) RemoveFromCrowd(*wanted[i].agent);
            wanted[i].agent->parked_ = true;
        }
        wanted.resize(size_t(crowdCapacity));
    }

    for (const Candidate& c : wanted) {
        NavAgent& a = *c.agent;
        // Without a focus all the distances are 0 and would ask for the dearest level for the
        // whole crowd, so a fixed middle level is used.
        int avoidance = focus ? AvoidanceFor(std::sqrt(c.d2)) : 2;
        Vec3 feet = FeetOf(a);
        // A position written from outside since our last write counts as a warp.
        bool moved = a.crowdIndex_ >= 0 && a.hasWritten_ &&
                     (a.transform().position() - a.written_).SqrMagnitude() > 1e-6f;
        // The limit is squared, so a move of more than a millimetre counts. Leaving the crowd
        // sends the agent through the joining branch below, which puts it on the mesh at its new
        // place; its target survives and is requested again.
        if (moved) RemoveFromCrowd(a);
        if (a.crowdIndex_ < 0) {
            if (!feet.IsFinite()) {
                a.Refuse("the crowd", "position " + ValueText(feet));
                // The index stays negative, so the read-back loop passes this agent over, and a
                // pending destination waits until it can join.
                continue;
            }
            Vec3 nearest;
            if (!NearestPoint(feet, extents, nullptr, nearest)) {
                a.onMesh_ = false;
                if (!a.warnedOffMesh_)
                    LogWarning("NavAgent '" + a.gameObject().name() + "' is not on the navigation mesh");
                // Warns once per spell off the mesh: the flag is cleared when the agent joins,
                // while the search itself is repeated at each update.
                a.warnedOffMesh_ = true;
                continue;
            }
            dtCrowdAgentParams p = ParamsOf(a, avoidance);
            float pos[3] = {nearest.x, nearest.y, nearest.z};
            int idx = crowd->addAgent(pos, &p);
            // No free slot. The agent is still wanted and tries again at the next update.
            if (idx < 0) continue;
            a.crowdIndex_ = idx;
            a.crowdMode_ = kNone;
            a.onMesh_ = true;
            a.parked_ = false;
            a.warnedOffMesh_ = false;
            // Both ends of the interpolation start here, so Present does not slide the agent in
            // from an old place. The stopping-distance test below also measures from toPosition_.
            a.fromPosition_ = a.toPosition_ = nearest;
            a.transform().SetPosition(nearest + Vec3{0, a.baseOffset, 0});
            // Read back from the transform rather than computed, so that rounding in the transform
            // is not mistaken for an outside move.
            a.written_ = a.transform().position();
            a.hasWritten_ = true;
        } else {
            dtCrowdAgentParams p = ParamsOf(a, avoidance);
            crowd->updateAgentParameters(a.crowdIndex_, &p);
        }

        // A new destination: its nearest mesh point, or an invalid path.
        if (a.requestPending_) {
            a.requestPending_ = false;
            uint64_t ref = 0;
            Vec3 target;
            if (NearestPoint(a.destination_, extents, &ref, target)) {
                a.targetRef_ = ref;
                a.target_ = target;
                a.hasTarget_ = true;
                // A straight line from the latest crowd position, since no path exists yet. With a
                // stoppingDistance of 2 and a target 1.5 away the agent has arrived at once, and
                // 1.5 becomes its path length.
                const float straight = Vec3::Distance(a.toPosition_, target);
                if (a.stoppingDistance > 0 && straight <= a.stoppingDistance) {
                    // Already within the stopping distance: arrived, so a destination asked for
                    // again every frame (someone followed) never creeps the agent closer.
                    a.planned_ = a.hasPath_ = a.arrived_ = true;
                    a.status_ = NavPathStatus::Complete;
                    a.pathEnd_ = target;
                    a.pathLength_ = straight;
                } else {
                    // hasPath_ keeps its value, so remainingDistance can go on answering from the
                    // previous path until the new one is planned.
                    a.planned_ = false;
                    a.arrived_ = false;
                }
                a.crowdMode_ = kNone; // forces the request below
            } else {
                a.ClearPathState();
                // Has to follow ClearPathState, which sets the status to Complete. With hasTarget_
                // now false, the last branch below also takes the old target from the crowd.
                a.status_ = NavPathStatus::Invalid;
            }
        }
        bool follow = a.hasTarget_ && !a.isStopped && !a.arrived_;
        // Three cases: start walking, stand still while keeping the target, or drop the target.
        // Setting isStopped leads to kHalt, and clearing it leads back to kFollow with a fresh
        // request.
        if (follow && a.crowdMode_ != kFollow) {
            float t[3] = {a.target_.x, a.target_.y, a.target_.z};
            // A refused request leaves the mode unchanged, so it is sent again at the next update.
            if (crowd->requestMoveTarget(a.crowdIndex_, dtPolyRef(a.targetRef_), t)) a.crowdMode_ = kFollow;
        } else if (!follow && a.hasTarget_ && a.crowdMode_ != kHalt) {
            float zero[3] = {0, 0, 0};
            crowd->requestMoveVelocity(a.crowdIndex_, zero);
            a.crowdMode_ = kHalt;
        } else if (!a.hasTarget_ && a.crowdMode_ != kNone) {
            crowd->resetMoveTarget(a.crowdIndex_);
            a.crowdMode_ = kNone;
        }
    }

    // Runs once, after all joins and requests, so a destination taken up above is already part of
    // this step.
    crowd->update(dt, nullptr);

    for (const Candidate& c : wanted) {
        NavAgent& a = *c.agent;
        if (a.crowdIndex_ < 0) continue;
        dtCrowdAgent* ag = crowd->getEditableAgent(a.crowdIndex_);
        if (!ag || !ag->active) continue;
        if (!Finite(ag->npos) || !Finite(ag->vel)) {
            // Never let a bad step reach the transform: restart the agent where it last stood.
            LogWarning("NavAgent '" + a.gameObject().name() + "' got a non-finite crowd state; restarted");
            crowd->removeAgent(a.crowdIndex_);
            // Without an index the agent joins again at the next update from its transform, which
            // still holds the last good position.
            a.crowdIndex_ = -1;
            a.crowdMode_ = kNone;
            a.velocity_ = {};
            continue;
        }
        // Starts from where the agent is really drawn, not from the last crowd position, so it
        // does not jump when an update comes before Present has reached the end of the interval.
        a.fromPosition_ = a.hasWritten_ ? a.written_ - Vec3{0, a.baseOffset, 0} : a.toPosition_;
        a.toPosition_ = V(ag->npos);
        a.velocity_ = V(ag->vel);

        if (a.crowdMode_ == kFollow) {
            switch (ag->targetState) {
            case DT_CROWDAGENT_TARGET_FAILED:
                // Dropping the target as well keeps Update from requesting the same failed path
                // again. The status is set afterwards because ClearPathState resets it.
                a.ClearPathState();
                a.status_ = NavPathStatus::Invalid;
                crowd->resetMoveTarget(a.crowdIndex_);
                a.crowdMode_ = kNone;
                break;
            case DT_CROWDAGENT_TARGET_VALID: {
                const dtPathCorridor& corr = ag->corridor;
                if (corr.getPathCount() <= 0) break;
                a.planned_ = true;
                a.hasPath_ = true;
                // A corridor that ends in another polygon than the target's got only as near as it
                // could, which makes the path partial.
                a.status_ = dtPolyRef(a.targetRef_) == corr.getLastPoly() ? NavPathStatus::Complete
                                                                          : NavPathStatus::Partial;
                a.pathEnd_ = V(corr.getTarget());
                // Along the corners the crowd steers by, then straight on to the end.
                Vec3 at = a.toPosition_;
                // Detour keeps only the next few corners, so a long path is measured partly in a
                // straight line and may come out short. Corners 3 and 4 apart with the end 10
                // further give 17.
                float len = 0;
                bool reachedEnd = ag->ncorners == 0; // no corners left: at the end
                for (int i = 0; i < ag->ncorners; ++i) {
                    Vec3 corner = V(&ag->cornerVerts[i * 3]);
                    len += Vec3::Distance(at, corner);
                    at = corner;
                    if (ag->cornerFlags[i] & DT_STRAIGHTPATH_END) reachedEnd = true;
                }
                if (!reachedEnd) len += Vec3::Distance(at, a.pathEnd_);
                a.pathLength_ = len;
                // Arrived: within the stopping distance, or crawling at the very end (a partial path's
                // end on the mesh's edge is never quite reached).
                const float speedNow = a.velocity_.Magnitude();
                // With no stopping distance and a radius of 0.5, an agent 0.04 from the end has
                // arrived at any speed, and one 0.4 away only when slower than 0.3.
                bool arrived = len <= std::max(a.stoppingDistance, 0.05f) ||
                               (len <= std::max(0.05f, a.radius) && speedNow < 0.3f);
                // The end must be among the known corners. Otherwise a path that bends round a
                // wall could pass for short because its last part was measured straight through.
                if (reachedEnd && arrived) {
                    a.arrived_ = true;
                    float zero[3] = {0, 0, 0};
                    crowd->requestMoveVelocity(a.crowdIndex_, zero);
                    // Set along with the request, so the next update finds the halt already made.
                    a.crowdMode_ = kHalt;
                }
                break;
            }
            default:
                break; // still planning
            }
        } else if (a.arrived_ && a.hasTarget_) {
            // Pushed well away from where it stopped: walk back.
            if (Vec3::Distance(a.toPosition_, a.pathEnd_) > a.stoppingDistance + 0.5f) a.arrived_ = false;
        }
    }
}

// Places the agents between their last two crowd positions, so they move smoothly at any frame
// rate but are drawn up to one interval late.
void NavMesh::Impl::Present(std::vector<NavAgent*>& agents, float fraction, float delta) {
    for (NavAgent* a : agents) {
        if (a->crowdIndex_ < 0) continue;
        Transform& t = a->transform();
        // Moved from outside since our last write: leave it for the next update to take as a warp.
        if (a->hasWritten_ && (t.position() - a->written_).SqrMagnitude() > 1e-6f) continue;
        Vec3 feet = Vec3::LerpUnclamped(a->fromPosition_, a->toPosition_, fraction);
        t.SetPosition(feet + Vec3{0, a->baseOffset, 0});
        // Remembering what was written is what lets the check above, and the one in Update,
        // recognize a move made by other code.
        a->written_ = t.position();
        a->hasWritten_ = true;
        Vec3 flat{a->velocity_.x, 0, a->velocity_.z};
        // Below 0.1 units per second the heading is mostly noise, so the agent keeps its facing.
        // The turn is limited to angularSpeed * delta per frame.
        if (a->updateRotation && flat.SqrMagnitude() > 0.01f && delta > 0) {
            Quat want = Quat::LookRotation(flat.Normalized());
            t.SetRotation(Quat::RotateTowards(t.rotation(), want, std::max(0.0f, a->angularSpeed) * delta));
        }
    }
}

// --- NavAgent -----------------------------------------------------------------------------

NavAgent::NavAgent(const NavAgent& o)
    : Component(o), speed(o.speed), angularSpeed(o.angularSpeed), acceleration(o.acceleration),
      stoppingDistance(o.stoppingDistance), radius(o.radius), height(o.height), baseOffset(o.baseOffset),
      updateRotation(o.updateRotation), isStopped(o.isStopped) {}

// Returns a pointer that callers test, because the mesh may be gone before its agents are.
NavMesh* NavAgent::Service() const { return scene().FindService<NavMesh>(); }

void NavAgent::OnEnable() { scene().Service<NavMesh>().Register(*this); }

void NavAgent::OnDisable() {
    if (NavMesh* nav = Service()) nav->Unregister(*this);
    ClearPathState();
    onMesh_ = false;
    parked_ = false;
    hasWritten_ = false;
    velocity_ = {};
}

// Does nothing after a normal OnDisable, since Unregister ignores agents that are not registered.
void NavAgent::OnDestroy() {
    if (NavMesh* nav = Service()) nav->Unregister(*this);
}

// Touches only the agent's own flags. The crowd keeps its order until Update finds no target with
// a mode other than kNone and resets it. target_ and pathEnd_ keep old values, which count only
// while their flags are set.
void NavAgent::ClearPathState() {
    requestPending_ = false;
    hasTarget_ = false;
    planned_ = false;
    hasPath_ = false;
    arrived_ = false;
    pathLength_ = 0;
    status_ = NavPathStatus::Complete;
}

void NavAgent::Refuse(std::string_view site, const std::string& what) {
    nonFinite_.Refused(
        site, [this] { return "NavAgent on '" + gameObject().name() + "'"; }, what);
}

// Only records the wish; the mesh search and planning happen in the next crowd update. True
// therefore does not mean reachable, and of several calls between two updates the last one wins.
bool NavAgent::SetDestination(const Vec3& target) {
    if (!target.IsFinite()) {
        Refuse("SetDestination", "destination " + ValueText(target));
        return false;
    }
    if (!registered_) return false;
    destination_ = target;
    requestPending_ = true;
    arrived_ = false;
    return true;
}

void NavAgent::ResetPath() {
    ClearPathState();
    // The crowd is told at its next update.
}

// Unlike writing the transform, this also drops the destination and moves the agent onto the mesh
// at once. All checks come first, so a false return leaves the agent as it was.
bool NavAgent::Warp(const Vec3& position) {
    NavMesh* nav = Service();
    if (!registered_ || !nav || !nav->built()) return false;
    NavMesh::Impl& im = nav->impl();
    Vec3 nearest;
    if (!im.NearestPoint(position - Vec3{0, baseOffset, 0}, im.extents, nullptr, nearest)) return false;
    ClearPathState();
    im.RemoveFromCrowd(*this);
    transform().SetPosition(nearest + Vec3{0, baseOffset, 0});
    written_ = transform().position();
    hasWritten_ = false; // joins the crowd at the next update from here
    fromPosition_ = toPosition_ = nearest;
    return true;
}

// Stays true until the crowd reports a valid path, or until the destination fails or is found to
// be within the stopping distance.
bool NavAgent::pathPending() const { return requestPending_ || (hasTarget_ && !planned_); }

// Straight to the raw destination before there is a path, the length from the last update while
// walking, and straight to the path's end otherwise. It is also 0 while a first path is being
// planned, so check pathPending along with it.
float NavAgent::remainingDistance() const {
    if (requestPending_ && !hasPath_)
        return Vec3::Distance(transform().position() - Vec3{0, baseOffset, 0}, destination_);
    if (!hasPath_) return 0.0f;
    if (crowdMode_ == kFollow) return pathLength_;
    return Vec3::Distance(transform().position() - Vec3{0, baseOffset, 0}, pathEnd_);
}

} // namespace nagar
