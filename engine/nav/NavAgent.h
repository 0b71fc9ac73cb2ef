#pragma once
// An agent that walks its object over the scene's navigation mesh (see NavMesh.h).
//
// Settings are public fields, read at every crowd update. Path state comes back after the crowd
// has planned: SetDestination makes pathPending true until then. The agent owns its object's
// position while enabled; a position written from outside (a knock-back, a teleport) is taken
// as a Warp at the next crowd update. Disabling the agent drops its path and stops it where it is.

#include "engine/base/NonFinite.h"
#include "engine/base/Vec.h"
#include "engine/nav/NavMesh.h"
#include "engine/scene/Component.h"

namespace nagar {

enum class NavPathStatus { Complete, Partial, Invalid };

class NavAgent final : public Component {
public:
    float speed = 3.5f;          // m/s
    float angularSpeed = 120.0f; // deg/s the object turns toward its motion
    float acceleration = 8.0f;   // m/s²
    float stoppingDistance = 0.0f;
    float radius = 0.4f;
    float height = 1.8f;
    float baseOffset = 0.0f;    // the object's pivot sits this far above the mesh
    bool updateRotation = true; // turn the object to face its motion
    // Keeps the path but brakes to a halt; clearing it walks on.
    bool isStopped = false;

    NavAgent() = default;
    NavAgent(const NavAgent& other);

    // Returns false when the agent is disabled or inactive. The path is planned at the next crowd
    // update; a destination with no mesh near it then gives an Invalid status and no path.
    bool SetDestination(const Vec3& target);
    void ResetPath();
    // Moves the agent to the nearest mesh point to `position` and drops its path; false (and no
    // move) when no mesh is near it.
    bool Warp(const Vec3& position);

    const Vec3& destination() const { return destination_; }
    bool pathPending() const;
    bool hasPath() const { return hasPath_; }
    NavPathStatus pathStatus() const { return status_; }
    // Along the path to its end; 0 with no path.
    float remainingDistance() const;
    const Vec3& velocity() const { return velocity_; }
    // Placed on the mesh and taking part in the crowd (false while parked or off the mesh).
    bool isOnNavMesh() const { return onMesh_; }
    bool isParked() const { return parked_; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class NavMesh;
    friend struct NavMesh::Impl;
    NavMesh* Service() const;
    void ClearPathState();

    Vec3 destination_;
    Vec3 velocity_;
    NavPathStatus status_ = NavPathStatus::Complete;
    bool hasPath_ = false;
    bool requestPending_ = false; // SetDestination not yet handed to the crowd
    bool hasTarget_ = false;      // a destination on the mesh is being followed
    bool planned_ = false;        // the crowd has planned toward the current target
    bool arrived_ = false;        // within stopping distance: holding still
    bool onMesh_ = false;
    bool parked_ = false;
    bool registered_ = false;
    bool warnedOffMesh_ = false;
    NonFiniteLog nonFinite_;
    void Refuse(std::string_view site, const std::string& what);
    int crowdIndex_ = -1;
    int crowdMode_ = 0;       // what the crowd was asked: 0 nothing, 1 follow the target, 2 halt
    uint64_t targetRef_ = 0;  // polygon of the destination's nearest point
    Vec3 target_;             // that nearest point
    Vec3 pathEnd_;            // where the planned path ends (short of target_ when partial)
    float pathLength_ = 0.0f; // along the path, at the last crowd update
    // Interpolation between crowd updates, and what this agent last wrote to the transform.
    Vec3 fromPosition_, toPosition_, written_;
    bool hasWritten_ = false;
};

} // namespace nagar
