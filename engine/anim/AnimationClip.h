#pragma once
// Keyframed transform animation: local rotations (and optionally positions) of transforms found
// by name or path below the animated object, a root-motion track and named events. Sampling is
// linear in position and spherical in rotation between neighbouring keys.

#include "engine/base/Quat.h"

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nagar {

struct RotationKey {
    float time = 0; // seconds from the clip start
    Quat rotation;  // local rotation of the transform
};

struct PositionKey {
    float time = 0;
    Vec3 position; // local position of the transform
};

// The keys of one transform. The path is a child name, a '/'-separated path below the animated
// object, or "" for the object itself; a plain name that is no direct child is searched deeper.
struct BoneCurve {
    std::string path;
    std::vector<RotationKey> rotations; // sorted by time; empty: rotation not animated
    std::vector<PositionKey> positions; // sorted by time; empty: position not animated
};

struct ClipEvent {
    float time = 0;
    std::string name;
};

class AnimationClip {
public:
    std::string name;
    float length = 0; // seconds; a looping clip runs its last key back into its first over the rest
    bool loop = false;
    std::vector<BoneCurve> curves;
    // Displacement of the animated object in its own frame, from the clip start; used for root motion.
    std::vector<PositionKey> rootMotion;
    std::vector<ClipEvent> events; // sorted by time

    // Time in 0..length for an unwrapped playing time: wrapped when looping, clamped otherwise.
    float LocalTime(float seconds) const;
    Quat SampleRotation(const BoneCurve& curve, float localTime) const;
    Vec3 SamplePosition(const BoneCurve& curve, float localTime) const;
    // Root displacement between two unwrapped times (the later one may be several loops on).
    Vec3 RootDisplacement(float fromSeconds, float toSeconds) const;
    // Calls fn(event) for each event passed in (fromSeconds, toSeconds], unwrapped times.
    template <class Fn> void ForEachEventBetween(float fromSeconds, float toSeconds, Fn&& fn) const;
    // Index of the curve with this path, or -1.
    int FindCurve(std::string_view path) const;

private:
    Vec3 RootAt(float localTime) const;
};

// Compact authoring of a clip as a table: one row per key time with one Euler triple (degrees,
// applied Z, X, Y like everywhere else) per bone column. Optional position columns carry the hips
// height or a prop's travel; an optional root column carries root motion.
struct ClipTable {
    struct Row {
        float time = 0;
        std::vector<Vec3> euler; // one per entry of `bones`
    };
    struct PositionColumn {
        std::string bone;
        std::vector<Vec3> values; // one per row
    };
    std::string name;
    bool loop = false;
    float length = 0; // 0: the last row's time
    std::vector<std::string> bones;
    std::vector<Row> rows;
    std::vector<PositionColumn> positions;
    std::vector<Vec3> root; // one per row, or empty
    std::vector<ClipEvent> events;
};

// Builds a clip from a table. Malformed tables (rows out of order, a row with the wrong number of
// entries) are reported with the clip's name; missing entries read as zero.
std::shared_ptr<const AnimationClip> MakeClip(const ClipTable& table);

template <class Fn>
void AnimationClip::ForEachEventBetween(float fromSeconds, float toSeconds, Fn&& fn) const {
    if (events.empty() || toSeconds <= fromSeconds) return;
    if (!loop || length <= 0.0f) {
        for (const ClipEvent& e : events)
            if (e.time > fromSeconds && e.time <= toSeconds) fn(e);
        return;
    }
    // Walk the loops the interval covers; bounded so a huge step cannot spin for long.
    float cycleStart = std::floor(fromSeconds / length) * length;
    for (int guard = 0; cycleStart < toSeconds && guard < 64; ++guard, cycleStart += length)
        for (const ClipEvent& e : events) {
            float t = cycleStart + e.time;
            if (t > fromSeconds && t <= toSeconds) fn(e);
        }
}

} // namespace nagar
