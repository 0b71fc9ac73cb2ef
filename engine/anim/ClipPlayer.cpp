/*
 * Plays any number of clips on a transform hierarchy and blends them by weight. The public clip
 * list is the source of truth: Sync brings the per-slot states and curve bindings in line with it
 * before anything indexes them. Play and CrossFade only set times, weights and fade rates; Advance
 * then moves these on, has Write put the blended pose on the transforms, and afterwards disables
 * clips that ended or faded out. The const queries don't sync, so they check the slot against the
 * states' size instead.
 */
#include "ClipPlayer.h"

#include "AnimationSystem.h"
#include "BlendMath.h"
#include "engine/base/Log.h"
#include "engine/base/MathUtil.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

#include <algorithm>

namespace nagar {

void ClipPlayer::Awake() { scene().Service<AnimationSystem>().Add(*this); }

void ClipPlayer::Start() {
    if (playAutomatically && !clip.empty()) Play(clip);
}

// Null entries are skipped, and the first of several clips with the same name wins.
int ClipPlayer::Find(std::string_view name) const {
    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i] && clips[i]->name == name) return int(i);
    return -1;
}

// The clip list is a public field; states and bindings follow it whenever it changes.
void ClipPlayer::Sync() {
    // State belongs to the slot: a clip replaced in place takes over the time, speed and weight
    // found there, and only its bindings are rebuilt.
    states_.resize(clips.size());
    bindings_.resize(clips.size());
    boundClips_.resize(clips.size(), nullptr);
    Transform& root = transform();
    for (size_t i = 0; i < clips.size(); ++i) {
        if (boundClips_[i] == clips[i].get()) continue;
        boundClips_[i] = clips[i].get();
        bindings_[i].clear();
        if (!clips[i]) continue;
        for (const BoneCurve& curve : clips[i]->curves) {
            Transform* t = curve.path.empty() ? &root : root.Find(curve.path);
            // A bare name that is not found directly may sit deeper in the hierarchy; a path with
            // a slash must match as written.
            if (!t && curve.path.find('/') == std::string::npos) t = root.FindDeep(curve.path);
            if (!t)
                LogWarning("clip player on '" + gameObject().name() + "': clip '" + clips[i]->name +
                           "' animates '" + curve.path + "', which is not below it");
            // A missing target is stored as null too, because Write pairs bindings with curves by
            // index.
            bindings_[i].emplace_back(t);
        }
    }
}

bool ClipPlayer::HasClip(std::string_view name) const { return Find(name) >= 0; }

void ClipPlayer::AddClip(std::shared_ptr<const AnimationClip> newClip) {
    if (!newClip) return;
    int existing = Find(newClip->name);
    if (existing >= 0)
        clips[size_t(existing)] = std::move(newClip);
    else
        clips.push_back(std::move(newClip));
}

bool ClipPlayer::Play(std::string_view name) {
    Sync();
    int index = Find(name);
    if (index < 0) {
        LogWarning("clip player on '" + gameObject().name() + "': no clip '" + std::string(name) + "'");
        return false;
    }
    for (size_t i = 0; i < states_.size(); ++i) {
        ClipState& s = states_[i];
        if (int(i) == index) {
            // A clip that ran to its end was disabled by Advance, so playing it again starts from
            // 0.
            if (!s.enabled) s.time = 0.0f;
            s.enabled = true;
            s.weight = s.targetWeight = 1.0f;
        } else {
            s.enabled = false;
            s.weight = s.targetWeight = 0.0f;
        }
        // Cancels any running fade, which would otherwise go on changing the weight in Advance.
        s.fadeRate = 0.0f;
    }
    return true;
}

void ClipPlayer::CrossFade(std::string_view name, float fadeLength) {
    Sync();
    int index = Find(name);
    if (index < 0) {
        LogWarning("clip player on '" + gameObject().name() + "': no clip '" + std::string(name) + "'");
        return;
    }
    // A fade of 0.25 s gives a rate of 4 per second, so a frame of 0.05 s moves a weight by 0.2.
    // Very short fades get rate 0 and switch at once below.
    float rate = fadeLength > 1e-4f ? 1.0f / fadeLength : 0.0f;
    for (size_t i = 0; i < states_.size(); ++i) {
        ClipState& s = states_[i];
        bool target = int(i) == index;
        // A target that is already playing keeps its time and fades on from its present weight, so
        // reversing a fade halfway causes no jump.
        if (target && !s.enabled) {
            s.enabled = true;
            s.time = 0.0f;
            s.weight = 0.0f;
        }
        s.targetWeight = target ? 1.0f : 0.0f;
        s.fadeRate = rate;
        if (rate == 0.0f) {
            s.weight = s.targetWeight;
            if (!target) s.enabled = false;
        }
    }
}

bool ClipPlayer::IsPlaying(std::string_view name) const {
    int index = Find(name);
    return index >= 0 && size_t(index) < states_.size() && states_[size_t(index)].enabled;
}

bool ClipPlayer::isPlaying() const {
    return std::any_of(states_.begin(), states_.end(), [](const ClipState& s) { return s.enabled; });
}

void ClipPlayer::Stop(std::string_view name) {
    int index = Find(name);
    // The reset also puts the speed back to 1. The transforms keep the pose last written.
    if (index >= 0 && size_t(index) < states_.size()) states_[size_t(index)] = ClipState{};
}

void ClipPlayer::Stop() {
    for (ClipState& s : states_) s = ClipState{};
}

float ClipPlayer::GetTime(std::string_view name) const {
    int index = Find(name);
    return index >= 0 && size_t(index) < states_.size() ? states_[size_t(index)].time : 0.0f;
}

void ClipPlayer::SetTime(std::string_view name, float seconds) {
    Sync();
    // Only the time changes: a stopped clip stays stopped, and Play or CrossFade would start it
    // from 0 again.
    if (int index = Find(name); index >= 0) states_[size_t(index)].time = seconds;
}

void ClipPlayer::SetSpeed(std::string_view name, float speed) {
    Sync();
    if (int index = Find(name); index >= 0) states_[size_t(index)].speed = speed;
}

void ClipPlayer::Sample() {
    Sync();
    Write();
}

void ClipPlayer::Advance(float delta) {
    Sync();
    for (size_t i = 0; i < states_.size(); ++i) {
        ClipState& s = states_[i];
        if (!s.enabled || !clips[i]) continue;
        s.time += delta * s.speed;
        if (s.fadeRate > 0.0f) s.weight = MoveTowards(s.weight, s.targetWeight, s.fadeRate * delta);
    }
    Write();
    // Stopping after the write leaves a finished clip's last pose (or a faded-out clip's last
    // share of it) in place.
    for (size_t i = 0; i < states_.size(); ++i) {
        ClipState& s = states_[i];
        if (!s.enabled || !clips[i]) continue;
        const AnimationClip& c = *clips[i];
        // The end depends on the direction of play: with a negative speed the clip finishes at 0,
        // not at its length.
        bool ended = !c.loop && (s.speed >= 0.0f ? s.time >= c.length : s.time <= 0.0f);
        bool fadedOut = s.targetWeight == 0.0f && s.weight <= 0.0f;
        if (ended || fadedOut) {
            s.enabled = false;
            s.weight = s.targetWeight = 0.0f;
        }
    }
}

void ClipPlayer::Write() {
    // Few clips touch the same transform at once, so accumulate per transform on the fly.
    struct Accum {
        Transform* target;
        Quat rotation;
        float rotationWeight;
        Vec3 position;
        float positionWeight;
    };
    std::vector<Accum> accum;
    auto slot = [&](Transform* t) -> Accum& {
        // The returned reference is good only until the next call, since push_back may move the
        // entries.
        for (Accum& a : accum)
            if (a.target == t) return a;
        accum.push_back({t, t->localRotation(), 0.0f, t->localPosition(), 0.0f});
        return accum.back();
    };
    for (size_t i = 0; i < states_.size(); ++i) {
        const ClipState& s = states_[i];
        const AnimationClip* c = clips[i].get();
        if (!s.enabled || !c || s.weight <= 0.0f) continue;
        float local = c->LocalTime(s.time);
        for (size_t k = 0; k < c->curves.size() && k < bindings_[i].size(); ++k) {
            Transform* t = bindings_[i][k].Get();
            if (!t) continue;
            const BoneCurve& curve = c->curves[k];
            Accum& a = slot(t);
            if (!curve.rotations.empty()) {
                Quat q = c->SampleRotation(curve, local);
                // This keeps a running weighted average. Weights 0.5, 0.25 and 0.25 blend the
                // second clip in by 0.25 / 0.75 and the third by 0.25 / 1, which leaves shares of
                // 0.5, 0.25 and 0.25. Rotation and position are weighed separately, as a curve may
                // have keys for just one of them.
                a.rotation =
                    a.rotationWeight <= 0.0f
                        ? q
                        : anim::BlendRotation(a.rotation, q, s.weight / (a.rotationWeight + s.weight));
                a.rotationWeight += s.weight;
            }
            if (!curve.positions.empty()) {
                Vec3 p = c->SamplePosition(curve, local);
                a.position =
                    a.positionWeight <= 0.0f
                        ? p
                        : Vec3::LerpUnclamped(a.position, p, s.weight / (a.positionWeight + s.weight));
                a.positionWeight += s.weight;
            }
        }
    }
    // Partial total weight blends with the pose the transform already has.
    for (const Accum& a : accum) {
        // A total of 0.4 moves the transform 40% of the way from its current pose, and totals
        // above 1 count as 1. A cross-fade between two clips that starts at weights 1 and 0 keeps
        // the total at 1.
        if (a.rotationWeight > 0.0f)
            a.target->SetLocalRotation(
                anim::BlendRotation(a.target->localRotation(), a.rotation, std::min(a.rotationWeight, 1.0f)));
        if (a.positionWeight > 0.0f)
            a.target->SetLocalPosition(
                Vec3::Lerp(a.target->localPosition(), a.position, std::min(a.positionWeight, 1.0f)));
    }
}

} // namespace nagar
