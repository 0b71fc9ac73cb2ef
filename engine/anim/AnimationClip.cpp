/*
 * Builds keyframe clips from authored tables and reads them back by time. MakeClip turns the
 * table's rows into one time-ordered key list per bone, and sampling relies on that order to find
 * neighbouring keys by bisection. Rotations and positions are read at a time already brought
 * inside the clip, through one shared routine that also handles both ends. Root motion takes
 * unwrapped times instead, so a step across a loop's end still counts its whole cycles.
 */
#include "AnimationClip.h"

#include "BlendMath.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <cmath>

namespace nagar {

namespace {

// Index of the last key at or before t (keys sorted, t within range), found by bisection.
template <class Key> size_t KeyBefore(const std::vector<Key>& keys, float t) {
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Key& k) { return v < k.time; });
    return it == keys.begin() ? 0 : size_t(it - keys.begin()) - 1;
}

// Shared shape of rotation and position sampling: clamp before the first key, interpolate between
// keys, and for loops run the last key back into the first over the gap to the clip's end.
template <class Key, class Mix>
auto SampleKeys(const std::vector<Key>& keys, float t, float length, bool loop, Mix mix) {
    const Key& first = keys.front();
    const Key& last = keys.back();
    if (keys.size() == 1 || t <= first.time) return mix(first, first, 0.0f);
    if (t >= last.time) {
        // In a loop the stretch after the last key leads back to the first. With length 1 and keys
        // at 0 and 0.8 the gap is 0.2, so t = 0.9 blends halfway; a last key at the very end
        // leaves no gap and is held.
        float gap = length - last.time + first.time;
        if (!loop || gap <= 1e-6f) return mix(last, last, 0.0f);
        return mix(last, first, std::min((t - last.time) / gap, 1.0f));
    }
    // Here t lies strictly between the first and last key times, so key i is not the last one and
    // i + 1 exists.
    size_t i = KeyBefore(keys, t);
    const Key& a = keys[i];
    const Key& b = keys[i + 1];
    float span = b.time - a.time;
    return mix(a, b, span > 1e-6f ? (t - a.time) / span : 0.0f);
}

} // namespace

float AnimationClip::LocalTime(float seconds) const {
    if (length <= 0.0f) return 0.0f;
    if (loop) {
        // fmod keeps the sign of its input, so negative times need the shift: -0.25 in a clip of
        // length 1 becomes 0.75.
        float t = std::fmod(seconds, length);
        return t < 0.0f ? t + length : t;
    }
    return std::clamp(seconds, 0.0f, length);
}

Quat AnimationClip::SampleRotation(const BoneCurve& curve, float t) const {
    if (curve.rotations.empty()) return Quat::Identity();
    return SampleKeys(curve.rotations, t, length, loop,
                      [](const RotationKey& a, const RotationKey& b, float f) {
                          // A factor of exactly 0 returns the stored key itself, so clamped and
                          // single-key reads skip the blend.
                          return f == 0.0f ? a.rotation : anim::BlendRotation(a.rotation, b.rotation, f);
                      });
}

Vec3 AnimationClip::SamplePosition(const BoneCurve& curve, float t) const {
    if (curve.positions.empty()) return Vec3{};
    return SampleKeys(curve.positions, t, length, loop,
                      [](const PositionKey& a, const PositionKey& b, float f) {
                          return Vec3::LerpUnclamped(a.position, b.position, f);
                      });
}

Vec3 AnimationClip::RootAt(float t) const {
    if (rootMotion.empty()) return Vec3{};
    // Root motion never runs back to the first key: a loop's displacement accumulates instead.
    return SampleKeys(rootMotion, t, length, false, [](const PositionKey& a, const PositionKey& b, float f) {
        return Vec3::LerpUnclamped(a.position, b.position, f);
    });
}

Vec3 AnimationClip::RootDisplacement(float from, float to) const {
    if (rootMotion.empty() || length <= 0.0f) return Vec3{};
    // Both times are clamped, so playing on past either end adds no displacement.
    if (!loop) return RootAt(LocalTime(to)) - RootAt(LocalTime(from));
    // Whole cycles are counted apart from the position inside them. With length 2, going from 1.5
    // to 4.5 spans cycles 0 to 2: two full displacements plus RootAt(0.5) minus RootAt(1.5).
    // Because of floor, backward steps work out the same way.
    float fromCycle = std::floor(from / length), toCycle = std::floor(to / length);
    Vec3 perCycle = RootAt(length) - RootAt(0.0f);
    return perCycle * (toCycle - fromCycle) + RootAt(to - toCycle * length) -
           RootAt(from - fromCycle * length);
}

int AnimationClip::FindCurve(std::string_view path) const {
    for (size_t i = 0; i < curves.size(); ++i)
        if (curves[i].path == path) return int(i);
    return -1;
}

std::shared_ptr<const AnimationClip> MakeClip(const ClipTable& table) {
    auto clip = std::make_shared<AnimationClip>();
    clip->name = table.name;
    clip->loop = table.loop;
    float lastTime = table.rows.empty() ? 0.0f : table.rows.back().time;
    // A given length shorter than the last listed row is stretched to it: 1.0 with a last row at
    // 1.2 gives 1.2.
    clip->length = table.length > 0.0f ? std::max(table.length, lastTime) : lastTime;

    for (size_t r = 1; r < table.rows.size(); ++r)
        if (table.rows[r].time < table.rows[r - 1].time) {
            LogError("clip '" + table.name + "': row " + std::to_string(r) +
                     " goes back in time; rows sorted");
            break;
        }
    // Row indices are sorted, not the rows, because the position and root columns are addressed by
    // the original row number and must follow the same order. Rows with equal times keep their
    // table order.
    std::vector<size_t> order(table.rows.size());
    for (size_t r = 0; r < order.size(); ++r) order[r] = r;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return table.rows[a].time < table.rows[b].time; });

    for (size_t r = 0; r < table.rows.size(); ++r)
        if (table.rows[r].euler.size() != table.bones.size())
            LogError("clip '" + table.name + "': row " + std::to_string(r) + " has " +
                     std::to_string(table.rows[r].euler.size()) + " entries for " +
                     std::to_string(table.bones.size()) + " bones; missing ones read as zero");

    for (size_t b = 0; b < table.bones.size(); ++b) {
        BoneCurve curve;
        curve.path = table.bones[b];
        for (size_t r : order) {
            const auto& row = table.rows[r];
            Vec3 e = b < row.euler.size() ? row.euler[b] : Vec3{};
            curve.rotations.push_back({row.time, Quat::Euler(e)});
        }
        clip->curves.push_back(std::move(curve));
    }
    for (const auto& column : table.positions) {
        if (column.values.size() != table.rows.size())
            LogError("clip '" + table.name + "': position column '" + column.bone + "' has " +
                     std::to_string(column.values.size()) + " values for " +
                     std::to_string(table.rows.size()) + " rows; missing ones read as zero");
        // A position column for a bone that already has rotations joins that curve; otherwise it
        // gets a curve of its own with no rotation keys.
        int existing = clip->FindCurve(column.bone);
        if (existing < 0) {
            clip->curves.push_back(BoneCurve{column.bone, {}, {}});
            existing = int(clip->curves.size()) - 1;
        }
        BoneCurve& curve = clip->curves[size_t(existing)];
        for (size_t r : order)
            curve.positions.push_back(
                {table.rows[r].time, r < column.values.size() ? column.values[r] : Vec3{}});
    }
    if (!table.root.empty()) {
        if (table.root.size() != table.rows.size())
            LogError("clip '" + table.name + "': root column has " + std::to_string(table.root.size()) +
                     " values for " + std::to_string(table.rows.size()) + " rows; missing ones read as zero");
        for (size_t r : order)
            clip->rootMotion.push_back({table.rows[r].time, r < table.root.size() ? table.root[r] : Vec3{}});
    }
    clip->events = table.events;
    std::stable_sort(clip->events.begin(), clip->events.end(),
                     [](const ClipEvent& a, const ClipEvent& b) { return a.time < b.time; });
    return clip;
}

} // namespace nagar
