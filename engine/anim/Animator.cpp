// Animator evaluation, in order: queued requests, state machines (automatic transitions, time,
// transition progress), sampling of each layer's state (and its transition target) into a
// per-bone accumulation, blending of the layers over the rest pose in layer order by weight
// within their masks, bone writes, root motion, then the IK pass. Every bone a clip of the
// controller animates is written every evaluation, starting from its rest pose, so edits made
// to bones between evaluations (a ragdoll blend in the late tick) never accumulate.
#include "Animator.h"

#include "AnimationSystem.h"
#include "BlendMath.h"
#include "Ik.h"
#include "engine/base/Log.h"
#include "engine/base/MathUtil.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

#include <algorithm>
#include <cmath>

namespace nagar {

namespace {

// Looks for a direct child or exact path first and searches the whole hierarchy only for a plain
// name. A path with '/' that does not match gives null rather than a guess at its last part.
Transform* FindPath(Transform& root, std::string_view path) {
    if (path.empty()) return &root;
    if (Transform* t = root.Find(path)) return t;
    if (path.find('/') == std::string_view::npos) return root.FindDeep(path);
    return nullptr;
}

// Keeps a running weighted average, so samples can arrive one at a time. For weights 0.5, 0.3 and
// 0.2 the second is blended in by 0.3 / 0.8 = 0.375 and the third by 0.2 / 1.0. The total weight
// is kept for the caller, which uses it to see how much of the bone was covered.
void Accumulate(Quat& value, float& weight, const Quat& q, float w) {
    if (weight <= 0.0f)
        value = q;
    else
        value = anim::BlendRotation(value, q, w / (weight + w));
    weight += w;
}

// Same averaging for positions: 0 at weight 0.5 followed by 10 at weight 0.25 gives 10 * 0.25 /
// 0.75, about 3.33.
void Accumulate(Vec3& value, float& weight, const Vec3& p, float w) {
    if (weight <= 0.0f)
        value = p;
    else
        value = Vec3::LerpUnclamped(value, p, w / (weight + w));
    weight += w;
}

// Turns an unwrapped normalized time into clip seconds. For a clip of 2 s, 2.25 reads at 0.5 s
// when looping and at 2 s when not.
float NormalizedToLocal(float normalized, bool loop, float length) {
    if (loop) return (normalized - std::floor(normalized)) * length;
    return std::clamp(normalized, 0.0f, 1.0f) * length;
}

} // namespace

Animator::Animator(std::shared_ptr<const AnimatorController> controller) {
    SetController(std::move(controller));
}

void Animator::Awake() { scene().Service<AnimationSystem>().Add(*this); }

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    if (controller == controller_) return;
    // The controller is shared and const, so one that is not compiled yet is copied and the copy
    // compiled, leaving the caller's object unchanged.
    if (controller && !controller->compiled.done) {
        auto compiled = std::make_shared<AnimatorController>(*controller);
        compiled->Compile();
        controller = std::move(compiled);
    }
    controller_ = std::move(controller);
    // Parameter values sit in the same order as the controller's parameter list, all stored as
    // floats, so compiled parameter indices address both.
    parameters_.clear();
    if (controller_)
        for (const AnimatorParameter& p : controller_->parameters) parameters_.push_back(p.defaultValue);
    ResetLayers();
    // Binding waits for the next Evaluate, since it needs the transforms and not just the
    // controller.
    bound_ = false;
}

void Animator::ResetLayers() {
    layers_.clear();
    if (!controller_) return;
    const auto& c = controller_->compiled;
    for (size_t l = 0; l < controller_->layers.size(); ++l) {
        LayerState layer;
        // The base layer plays at full weight whatever its default says; the layers above it start
        // at their clamped default.
        layer.weight = l == 0 ? 1.0f : Clamp01(controller_->layers[l].defaultWeight);
        int d = c.layers[l].defaultState;
        // The compiled default is an index within the layer, while Playing holds an index over all
        // layers: a layer whose first state is 5 with default 2 starts in state 7. -1 means the
        // layer has no state and is skipped.
        layer.current.state = d < 0 ? -1 : c.layers[l].firstState + d;
        layers_.push_back(layer);
    }
}

void Animator::WarnOnce(const std::string& key, const std::string& line) const {
    // The key identifies the problem, so a setter called every frame with a wrong name logs one
    // line instead of flooding the log.
    if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return;
    warned_.push_back(key);
    LogWarning("animator on '" + gameObjectName() + "': " + line);
}

// ---- Parameters ----

int Animator::ResolveParameter(std::string_view name, AnimatorParameterType wanted, bool allowTrigger) const {
    if (!controller_) return -1;
    int i = controller_->FindParameter(name);
    if (i < 0) {
        WarnOnce("param:" + std::string(name), "no parameter '" + std::string(name) + "'");
        return -1;
    }
    AnimatorParameterType type = controller_->parameters[size_t(i)].type;
    // Triggers are accepted by the bool accessors through allowTrigger, as both are stored as 0 or
    // 1. Any other mismatch yields -1, which makes setters do nothing and getters return zero or
    // false.
    if (type == wanted || (allowTrigger && type == AnimatorParameterType::Trigger)) return i;
    WarnOnce("type:" + std::string(name), "parameter '" + std::string(name) + "' has another type");
    return -1;
}

void Animator::SetFloat(std::string_view name, float value) {
    if (int i = ResolveParameter(name, AnimatorParameterType::Float, false); i >= 0)
        parameters_[size_t(i)] = value;
}
void Animator::SetInteger(std::string_view name, int value) {
    // Integers are kept as floats, so they are exact up to 16,777,216 in size.
    if (int i = ResolveParameter(name, AnimatorParameterType::Int, false); i >= 0)
        parameters_[size_t(i)] = float(value);
}
void Animator::SetBool(std::string_view name, bool value) {
    if (int i = ResolveParameter(name, AnimatorParameterType::Bool, true); i >= 0)
        parameters_[size_t(i)] = value ? 1.0f : 0.0f;
}
// The trigger stays raised until a transition that tests it is taken in AdvanceLayer, or until
// ResetTrigger; it does not expire by itself at the end of the frame.
void Animator::SetTrigger(std::string_view name) {
    if (int i = ResolveParameter(name, AnimatorParameterType::Trigger, false); i >= 0)
        parameters_[size_t(i)] = 1.0f;
}
void Animator::ResetTrigger(std::string_view name) {
    if (int i = ResolveParameter(name, AnimatorParameterType::Trigger, false); i >= 0)
        parameters_[size_t(i)] = 0.0f;
}
float Animator::GetFloat(std::string_view name) const {
    int i = ResolveParameter(name, AnimatorParameterType::Float, false);
    return i >= 0 ? parameters_[size_t(i)] : 0.0f;
}
int Animator::GetInteger(std::string_view name) const {
    int i = ResolveParameter(name, AnimatorParameterType::Int, false);
    return i >= 0 ? int(std::lround(parameters_[size_t(i)])) : 0;
}
bool Animator::GetBool(std::string_view name) const {
    int i = ResolveParameter(name, AnimatorParameterType::Bool, true);
    return i >= 0 && parameters_[size_t(i)] != 0.0f;
}

// ---- Layers and requests ----

int Animator::GetLayerIndex(std::string_view layerName) const {
    if (!controller_) return -1;
    for (size_t l = 0; l < controller_->layers.size(); ++l)
        if (controller_->layers[l].name == layerName) return int(l);
    return -1;
}

void Animator::SetLayerWeight(int layer, float weight) {
    if (layer < 0 || layer >= layerCount()) {
        WarnOnce("layer:" + std::to_string(layer), "no layer " + std::to_string(layer));
        return;
    }
    // The base layer's weight stays at 1, so a call for layer 0 has no effect and logs nothing.
    if (layer > 0) layers_[size_t(layer)].weight = Clamp01(weight);
}

float Animator::GetLayerWeight(int layer) const {
    if (layer < 0 || layer >= layerCount()) return 0.0f;
    return layers_[size_t(layer)].weight;
}

// Checks a request and parks it on the layer that owns the state; nothing changes until
// ApplyRequest runs in the next Evaluate. That lets game code and animation events call the play
// methods at any point without disturbing an evaluation under way.
void Animator::Enqueue(std::string_view state, int layer, Request request, const char* what) {
    if (!controller_) {
        WarnOnce("nocontroller", std::string(what) + " without a controller");
        return;
    }
    int s = controller_->FindState(state);
    if (s < 0) {
        WarnOnce("state:" + std::string(state),
                 std::string(what) + ": no state '" + std::string(state) + "'");
        return;
    }
    int stateLayer = controller_->compiled.stateInfo[size_t(s)].layer;
    // A negative layer means whichever layer owns the state. Naming a different layer is refused
    // with a warning rather than redirected.
    if (layer >= 0 && layer != stateLayer) {
        WarnOnce("statelayer:" + std::string(state), std::string(what) + ": state '" + std::string(state) +
                                                         "' is on layer " + std::to_string(stateLayer) +
                                                         ", not layer " + std::to_string(layer));
        return;
    }
    request.state = s;
    layers_[size_t(stateLayer)].pending = request; // the last request of a frame wins
}

void Animator::CrossFade(std::string_view state, float normalizedDuration, int layer,
                         std::optional<float> offset) {
    // The duration is a share of the target state's length: 0.25 into a state of 1.2 s fades over
    // 0.3 s. The -1 is filled in by Enqueue once the name is resolved.
    Enqueue(state, layer, Request{-1, std::max(normalizedDuration, 0.0f), true, false, offset}, "CrossFade");
}

void Animator::CrossFadeInFixedTime(std::string_view state, float seconds, int layer,
                                    std::optional<float> offset) {
    Enqueue(state, layer, Request{-1, std::max(seconds, 0.0f), false, false, offset}, "CrossFadeInFixedTime");
}

void Animator::Play(std::string_view state, int layer, std::optional<float> normalizedTime) {
    // An absent time differs from time 0: without one, Play leaves a state that is already playing
    // alone, while an explicit 0 restarts it.
    Enqueue(state, layer, Request{-1, 0.0f, false, true, normalizedTime}, "Play");
}

// ---- Queries ----

bool Animator::HasState(std::string_view state) const {
    return controller_ && controller_->FindState(state) >= 0;
}

// Fills w with one weight per child of the state's motion, from the current parameter values. The
// weights sum to 1 when there are children; a state without any leaves w empty, and callers loop
// over nothing.
void Animator::MotionWeights(int state, std::vector<float>& w) const {
    const AnimatorState& st = controller_->StateAt(state);
    const auto& info = controller_->compiled.stateInfo[size_t(state)];
    const auto& children = st.motion.children;
    w.assign(children.size(), 0.0f);
    if (children.empty()) return;
    auto param = [&](int p) { return p >= 0 ? parameters_[size_t(p)] : 0.0f; };
    switch (st.motion.kind) {
    case MotionKind::None:
    case MotionKind::Clip:
        w[0] = 1.0f;
        return;
    case MotionKind::Blend1D: {
        float x = param(info.parameterX);
        // The children need not be sorted by threshold, as the scan finds both neighbours itself.
        // Of children with equal thresholds the first listed is used.
        int lo = -1, hi = -1; // nearest thresholds at or below and above x
        for (size_t i = 0; i < children.size(); ++i) {
            float t = children[i].threshold;
            if (t <= x && (lo < 0 || t > children[size_t(lo)].threshold)) lo = int(i);
            if (t > x && (hi < 0 || t < children[size_t(hi)].threshold)) hi = int(i);
        }
        if (lo < 0)
            w[size_t(hi)] = 1.0f;
        else if (hi < 0)
            w[size_t(lo)] = 1.0f;
        else {
            float a = children[size_t(lo)].threshold, b = children[size_t(hi)].threshold;
            // hi is strictly above x and lo is not, so b - a is positive. Thresholds 2 and 6 with
            // x = 3 give f = 0.25, hence weights 0.75 and 0.25.
            float f = (x - a) / (b - a);
            w[size_t(lo)] = 1.0f - f;
            w[size_t(hi)] = f;
        }
        return;
    }
    case MotionKind::Blend2D: {
        // Gradient bands: each child's weight falls off linearly toward every other child.
        Vec2 p{param(info.parameterX), param(info.parameterY)};
        float sum = 0.0f;
        for (size_t i = 0; i < children.size(); ++i) {
            float wi = 1.0f;
            Vec2 pi = children[i].position;
            for (size_t j = 0; j < children.size() && wi > 0.0f; ++j) {
                if (j == i) continue;
                // The weight is 1 at the child's own position and falls to 0 at the other child's,
                // measured along the line between them. With children at (0,0), (1,0) and (0,1)
                // and p = (0.5,0), the first two get 0.5 each and the third gets 0.
                Vec2 v = children[j].position - pi;
                float len2 = Vec2::Dot(v, v);
                // Children at the same spot have no direction between them, and dividing by their
                // distance would blow up. Each ignores the other, and scaling by the sum splits
                // the weight.
                if (len2 < 1e-8f) continue;
                wi = std::min(wi, Clamp01(1.0f - Vec2::Dot(p - pi, v) / len2));
            }
            w[i] = wi;
            sum += wi;
        }
        if (sum > 1e-6f) {
            for (float& wi : w) wi /= sum;
        } else {
            // With every weight at zero there is nothing to scale, so the nearest child plays
            // alone; on a tie the earlier one is kept.
            size_t nearest = 0;
            for (size_t i = 1; i < children.size(); ++i)
                if ((children[i].position - p).SqrMagnitude() <
                    (children[nearest].position - p).SqrMagnitude())
                    nearest = i;
            w[nearest] = 1.0f;
        }
        return;
    }
    }
}

// Length in seconds of one pass through the state at speed 1. A blend tree averages its clips by
// current weight, so the result moves with the parameters: 1.0 s at 0.75 and 0.6 s at 0.25 give
// 0.9 s.
float Animator::StateLength(int state) const {
    const AnimatorState& st = controller_->StateAt(state);
    const auto& info = controller_->compiled.stateInfo[size_t(state)];
    if (st.motion.kind == MotionKind::None || st.motion.kind == MotionKind::Clip) return info.motionLength;
    // Scratch shared with RootDisplacement, so its contents hold only until the next call of
    // either. SamplePlaying and FireEvents use weights_ instead.
    std::vector<float>& w = lengthWeights_;
    MotionWeights(state, w);
    float length = 0.0f;
    for (size_t i = 0; i < w.size(); ++i)
        if (const AnimationClip* clip = st.motion.children[i].clip.get()) length += w[i] * clip->length;
    // The floor keeps StateRate from dividing by zero when no weighted child has a clip.
    return std::max(length, 1e-3f);
}

// Normalized time gained per second: speed 2, a speed parameter of 0.5 and a length of 2 s give
// 0.5, or one pass in two seconds. A negative product plays backward.
float Animator::StateRate(int state) const {
    const AnimatorState& st = controller_->StateAt(state);
    const auto& info = controller_->compiled.stateInfo[size_t(state)];
    float rate = st.speed;
    if (info.speedParameter >= 0) rate *= parameters_[size_t(info.speedParameter)];
    return rate / StateLength(state);
}

AnimatorStateInfo Animator::InfoOf(const Playing& playing) const {
    AnimatorStateInfo info;
    if (!controller_ || playing.state < 0) return info;
    const AnimatorState& st = controller_->StateAt(playing.state);
    info.name = st.name;
    // The time is not wrapped: 2.5 in a looping state means halfway through its third pass.
    info.normalizedTime = playing.time;
    info.speed = st.speed;
    info.loop = controller_->compiled.stateInfo[size_t(playing.state)].loop;
    float s = std::fabs(st.speed);
    // Reports the length as played at the state's own speed, so 2 s at speed -2 gives 1 s. The
    // speed parameter is left out, and a speed near zero counts as 1 to avoid the division.
    info.length = StateLength(playing.state) / (s > 1e-6f ? s : 1.0f);
    return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    if (layer < 0 || layer >= layerCount()) return {};
    return InfoOf(layers_[size_t(layer)].current);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    if (layer < 0 || layer >= layerCount() || !layers_[size_t(layer)].inTransition) return {};
    return InfoOf(layers_[size_t(layer)].next);
}

bool Animator::IsInTransition(int layer) const {
    return layer >= 0 && layer < layerCount() && layers_[size_t(layer)].inTransition;
}

bool Animator::IsInState(int layer, std::string_view state) const {
    // Tests the current state alone, so during a transition this still answers for the source and
    // not for the target.
    return GetCurrentAnimatorStateInfo(layer).IsName(state);
}

bool Animator::IsInState(std::string_view state) const {
    for (int l = 0; l < layerCount(); ++l)
        if (IsInState(l, state)) return true;
    return false;
}

// ---- State machines ----

bool Animator::ConditionsHold(const AnimatorController::CompiledTransition& t) const {
    // All conditions must hold, and a transition without conditions passes at once. A condition
    // whose parameter was not resolved blocks its transition.
    for (const auto& c : t.conditions) {
        if (c.parameter < 0) return false;
        float v = parameters_[size_t(c.parameter)];
        bool holds = false;
        switch (c.mode) {
        case ConditionMode::If:
            holds = v != 0.0f;
            break;
        case ConditionMode::IfNot:
            holds = v == 0.0f;
            break;
        case ConditionMode::Greater:
            holds = v > c.threshold;
            break;
        case ConditionMode::Less:
            holds = v < c.threshold;
            break;
        case ConditionMode::Equals:
            holds = v == c.threshold;
            break;
        case ConditionMode::NotEqual:
            holds = v != c.threshold;
            break;
        }
        if (!holds) return false;
    }
    return true;
}

void Animator::StartTransition(LayerState& layer, int to, float seconds, float offset) {
    // Both times start at the offset, so events and root motion before it are not counted as
    // played.
    layer.next = Playing{to, offset, offset};
    layer.inTransition = true;
    layer.transitionElapsed = 0.0f;
    layer.transitionDuration = std::max(seconds, 0.0f);
}

void Animator::ApplyRequest(LayerState& layer) {
    if (!layer.pending) return;
    Request r = *layer.pending;
    // The request is removed before it is acted on, so it takes effect once even when it turns out
    // to need no change.
    layer.pending.reset();
    if (r.instant) {
        bool same = layer.current.state == r.state;
        if (same && !layer.inTransition && !r.time) return;
        // Playing the current state without a time during a transition drops the transition and
        // lets the state carry on from where it is.
        float t = r.time.value_or(same ? layer.current.time : 0.0f);
        layer.current = Playing{r.state, t, t};
        layer.inTransition = false;
        layer.next = {};
        return;
    }
    // Without an offset, fading to the state already playing or already being faded to is ignored,
    // so callers can repeat the request every frame. An explicit offset restarts the state
    // instead. During a transition, a fade back to its source state is still accepted.
    if (!r.time) {
        if (!layer.inTransition && layer.current.state == r.state) return;
        if (layer.inTransition && layer.next.state == r.state) return;
    }
    if (layer.inTransition) {
        // Interrupted: whichever side of the old blend dominates becomes the new source.
        float progress =
            layer.transitionDuration > 0.0f ? layer.transitionElapsed / layer.transitionDuration : 1.0f;
        // At 60 percent the old target becomes the source of the new fade; at 40 percent the old
        // source stays. The other side drops out of the blend.
        if (progress >= 0.5f) layer.current = layer.next;
        layer.inTransition = false;
    }
    // Requested fades measure a normalized duration in the target's length, whereas the automatic
    // transitions in AdvanceLayer use the length of the state being left.
    float seconds = r.normalizedDuration ? r.duration * StateLength(r.state) : r.duration;
    StartTransition(layer, r.state, seconds, r.time.value_or(0.0f));
}

void Animator::AdvanceLayer(int layerIndex, LayerState& layer, float dt) {
    if (layer.current.state < 0) return;
    const auto& compiled = controller_->compiled;
    const auto& cl = compiled.layers[size_t(layerIndex)];
    float rate = 0.0f;
    bool haveRate = false; // measured once, unless a consumed trigger could change it
    // Automatic transitions are looked for only while none is running, so a running one can be
    // replaced by a request but not by another condition coming true.
    if (!layer.inTransition) {
        int local = layer.current.state - cl.firstState;
        bool loop = compiled.stateInfo[size_t(layer.current.state)].loop;
        float from = layer.current.time;
        rate = StateRate(layer.current.state);
        haveRate = true;
        // The time this step will reach, worked out ahead so exit times can be tested before the
        // state moves.
        float to = from + rate * dt;
        for (const auto& t : cl.transitions) {
            // A transition with a source applies to that state alone. One with a negative source
            // applies from any state except its own target, which would otherwise restart for as
            // long as the conditions held.
            if (t.from >= 0 ? t.from != local : t.to == local) continue;
            if (t.hasExitTime) {
                // A looping state can leave each time it passes the exit point: for exit time 0.8,
                // going from 1.7 to 1.9 moves the floor from 0 to 1. For other states, or an exit
                // time of 1 or more, the test stays true once the point has been passed, so the
                // conditions may come true later.
                bool reached = loop && t.exitTime < 1.0f
                                   ? std::floor(to - t.exitTime) > std::floor(from - t.exitTime)
                                   : to >= t.exitTime;
                if (!reached) continue;
            }
            if (!ConditionsHold(t)) continue;
            // Triggers are consumed once the transition is certain, so a failed condition leaves
            // them raised. Layers advance in order, so a later layer no longer sees a trigger used
            // here. The rate is measured again because a trigger may also drive a speed or blend
            // parameter.
            if (t.usesTrigger) {
                for (const auto& c : t.conditions)
                    if (controller_->parameters[size_t(c.parameter)].type == AnimatorParameterType::Trigger)
                        parameters_[size_t(c.parameter)] = 0.0f;
                haveRate = false;
            }
            float seconds = t.fixedDuration ? t.duration : t.duration * StateLength(layer.current.state);
            StartTransition(layer, cl.firstState + t.to, seconds, t.offset);
            // The first transition that passes wins, so their order in the compiled list is their
            // priority.
            break;
        }
    }
    // The source keeps playing during the fade. The span from previousTime to time is what
    // FireEvents and RootDisplacement later read as this step.
    layer.current.previousTime = layer.current.time;
    if (!haveRate) rate = StateRate(layer.current.state);
    layer.current.time += rate * dt;
    if (!layer.inTransition) return;
    layer.next.previousTime = layer.next.time;
    layer.next.time += StateRate(layer.next.state) * dt;
    layer.transitionElapsed += dt;
    // A transition of zero length started above ends here in the same step. The target keeps its
    // previousTime when it becomes current, so its events and root motion for this step still
    // count.
    if (layer.transitionElapsed >= layer.transitionDuration) {
        layer.current = layer.next;
        layer.next = {};
        layer.inTransition = false;
    }
}

// ---- Binding ----

std::string Animator::gameObjectName() const { return gameObject().name(); }

// Makes the next use look up bones again, for when the hierarchy or the avatar has changed. The
// rest pose is then read anew from the transforms as they stand.
void Animator::Rebind() {
    bound_ = false;
    humanBound_ = false;
}

// Resolves clip curves, human bones and layer masks to indices into bones_, so evaluation needs no
// name lookups. The result is indexed by state, then child, then curve, with -1 for a curve whose
// bone was not found.
void Animator::Bind() {
    bound_ = true;
    bones_.clear();
    bindings_.clear();
    masks_.clear();
    if (!controller_) return;
    Transform& root = transform();
    std::vector<std::pair<std::string, int>> byPath; // resolved paths, few enough for a scan
    auto boneFor = [&](const std::string& path, const AnimationClip& clip) {
        for (const auto& [p, i] : byPath)
            if (p == path) return i;
        Transform* t = FindPath(root, path);
        int index = -1;
        if (t) {
            // Two different paths can lead to the same transform. They share one entry, so their
            // samples are averaged together instead of one overwriting the other.
            for (size_t i = 0; i < bones_.size() && index < 0; ++i)
                if (bones_[i].transform.Get() == t) index = int(i);
            if (index < 0) {
                index = int(bones_.size());
                // The transform's local pose at this moment becomes its rest pose, the base that
                // layers blend over and additive layers measure from.
                bones_.push_back(Bone{Ref<Transform>(t), t->localRotation(), t->localPosition(), false});
            }
        } else {
            WarnOnce("bone:" + path, "no bone '" + path + "' for clip '" + clip.name + "'");
        }
        // Failed lookups are stored too, so a missing bone is not searched for again by every clip
        // that names it.
        byPath.emplace_back(path, index);
        return index;
    };
    for (int s = 0; s < controller_->stateCount(); ++s) {
        const AnimatorState& st = controller_->StateAt(s);
        std::vector<std::vector<int>> perChild;
        for (const BlendTreeChild& child : st.motion.children) {
            std::vector<int> curves;
            if (child.clip)
                for (const BoneCurve& curve : child.clip->curves) {
                    int b = boneFor(curve.path, *child.clip);
                    if (b >= 0 && !curve.positions.empty()) bones_[size_t(b)].animatesPosition = true;
                    curves.push_back(b);
                }
            perChild.push_back(std::move(curves));
        }
        bindings_.push_back(std::move(perChild));
    }
    // Humanoid bones are written every evaluation even when no clip moves them, so IK and
    // ragdoll edits never outlive the frame they were made for.
    BindHuman();
    for (const auto& human : humanBones_)
        if (Transform* t = human.Get()) {
            bool known = false;
            for (const Bone& b : bones_) known = known || b.transform.Get() == t;
            if (!known)
                bones_.push_back(Bone{Ref<Transform>(t), t->localRotation(), t->localPosition(), false});
        }
    // Masks have one byte per bone, so they are built after the clip and human bones are all in
    // the list. A layer without a mask gets an empty vector, which Evaluate takes as the whole
    // body.
    for (const AnimatorLayer& layer : controller_->layers) {
        std::vector<uint8_t> mask;
        if (!layer.mask.empty()) {
            std::vector<const Transform*> roots;
            for (const std::string& m : layer.mask) {
                if (const Transform* t = FindPath(root, m))
                    roots.push_back(t);
                else
                    WarnOnce("mask:" + m, "mask of layer '" + layer.name + "' names no bone '" + m + "'");
            }
            mask.assign(bones_.size(), 0);
            // Climbs from the bone to the animated object, that object included, and marks the
            // bone if a listed transform is met on the way. Naming one bone thus covers everything
            // below it. If none of the names resolve, the layer moves nothing.
            for (size_t b = 0; b < bones_.size(); ++b)
                for (const Transform* t = bones_[b].transform.Get(); t && !mask[b];
                     t = t == &root ? nullptr : t->parent())
                    if (std::find(roots.begin(), roots.end(), t) != roots.end()) mask[b] = 1;
        }
        masks_.push_back(std::move(mask));
    }
    poseRotation_.resize(bones_.size());
    posePosition_.resize(bones_.size());
    sampled_.resize(bones_.size());

    // Stores the object's forward direction in each bone's own space as posed at binding. Turning
    // it by the bone's later rotation shows where the bone faces, whatever way its axes point.
    for (int h = 0; h < kHumanBoneCount; ++h)
        if (Transform* t = humanBones_[size_t(h)].Get())
            lookForward_[size_t(h)] = Quat::Inverse(t->rotation()) * root.forward();
}

// Runs on first need, because GetBoneTransform can be called before any evaluation. A rig name
// left empty, or not found, leaves that human bone unset. The object itself can be a bone, which a
// search below it would miss.
void Animator::BindHuman() const {
    if (humanBound_) return;
    humanBound_ = true;
    const Avatar& rig = avatar ? *avatar : *Avatar::Mixamo();
    Transform& root = const_cast<Transform&>(transform());
    for (int h = 0; h < kHumanBoneCount; ++h) {
        const std::string& name = rig.boneNames[size_t(h)];
        Transform* t = nullptr;
        if (!name.empty()) t = root.gameObject().name() == name ? &root : root.FindDeep(name);
        humanBones_[size_t(h)].Reset(t);
    }
}

Transform* Animator::GetBoneTransform(HumanBodyBones bone) const {
    int h = int(bone);
    if (h < 0 || h >= kHumanBoneCount) return nullptr;
    BindHuman();
    return humanBones_[size_t(h)].Get();
}

// ---- Sampling ----

void Animator::SamplePlaying(const Playing& playing, float weight, const std::vector<uint8_t>* mask) {
    // Adds one playing state's samples into sampled_ at the given weight. During a transition it
    // runs once for the source and once for the target, whose weights add up to 1.
    if (playing.state < 0 || weight <= 0.0f) return;
    MotionWeights(playing.state, weights_);
    const AnimatorState& st = controller_->StateAt(playing.state);
    bool loop = controller_->compiled.stateInfo[size_t(playing.state)].loop;
    const auto& binding = bindings_[size_t(playing.state)];
    for (size_t c = 0; c < st.motion.children.size(); ++c) {
        const AnimationClip* clip = st.motion.children[c].clip.get();
        float w = weight * weights_[c];
        if (!clip || w <= 0.0f) continue;
        // Children share one normalized time, so clips of different length stay in step: 0.5 reads
        // a 1 s clip at 0.5 s and a 0.6 s clip at 0.3 s.
        float local = NormalizedToLocal(playing.time, loop, clip->length);
        // Only the offset is kept, since the returned reference points into a vector that grows on
        // later calls.
        const size_t offset = CachedSamples(*clip, local).offset;
        for (size_t k = 0; k < clip->curves.size(); ++k) {
            int b = binding[c][k];
            if (b < 0 || (mask && !(*mask)[size_t(b)])) continue;
            const BoneCurve& curve = clip->curves[k];
            const size_t slot = offset + k;
            // Curves outside the mask are never sampled here; a layer that needs them later fills
            // the same slots.
            if (!cacheReady_[slot]) {
                if (!curve.rotations.empty()) cacheRotation_[slot] = clip->SampleRotation(curve, local);
                if (!curve.positions.empty()) cachePosition_[slot] = clip->SamplePosition(curve, local);
                cacheReady_[slot] = 1;
            }
            Sampled& s = sampled_[size_t(b)];
            if (!curve.rotations.empty()) Accumulate(s.rotation, s.rotationWeight, cacheRotation_[slot], w);
            if (!curve.positions.empty()) Accumulate(s.position, s.positionWeight, cachePosition_[slot], w);
        }
    }
}

// Finds or reserves a block of slots for one clip at one time, so layers playing the same clip in
// step sample it once. Times must match exactly, since a near match would return another pose. If
// 20 slots are taken, the next clip's curves start at slot 20.
const Animator::CachedClip& Animator::CachedSamples(const AnimationClip& clip, float localTime) {
    for (const CachedClip& e : sampleCache_)
        if (e.clip == &clip && e.localTime == localTime) return e;
    const size_t offset = cacheReady_.size();
    const size_t n = clip.curves.size();
    cacheRotation_.resize(offset + n);
    cachePosition_.resize(offset + n);
    cacheReady_.resize(offset + n, 0); // curves are sampled when first needed
    sampleCache_.push_back(CachedClip{&clip, localTime, offset});
    return sampleCache_.back();
}

// Root motion of one state over this step, in the object's own frame and weighted over the
// children. Each child's unwrapped times are scaled by its own length: 0.9 to 1.1 in a 2 s clip
// means 1.8 to 2.2 s, across the loop's end.
Vec3 Animator::RootDisplacement(const Playing& playing) const {
    if (playing.state < 0) return {};
    const AnimatorState& st = controller_->StateAt(playing.state);
    std::vector<float>& w = lengthWeights_;
    MotionWeights(playing.state, w);
    Vec3 d;
    for (size_t c = 0; c < st.motion.children.size(); ++c)
        if (const AnimationClip* clip = st.motion.children[c].clip.get(); clip && w[c] > 0.0f)
            d += clip->RootDisplacement(playing.previousTime * clip->length, playing.time * clip->length) *
                 w[c];
    return d;
}

void Animator::FireEvents(const Playing& playing) {
    // A state that stands still or plays backward fires no events.
    if (playing.state < 0 || playing.time <= playing.previousTime) return;
    const AnimatorState& st = controller_->StateAt(playing.state);
    MotionWeights(playing.state, weights_);
    // A blend tree's events come from its heaviest child, so a blend never fires one step twice.
    size_t best = 0;
    for (size_t c = 1; c < weights_.size(); ++c)
        if (weights_[c] > weights_[best]) best = c;
    if (best >= st.motion.children.size()) return;
    const AnimationClip* clip = st.motion.children[best].clip.get();
    if (!clip || clip->events.empty()) return;
    // Names are gathered first so that no listener runs while the clip's event list is being
    // walked.
    std::vector<std::string> names;
    clip->ForEachEventBetween(playing.previousTime * clip->length, playing.time * clip->length,
                              [&](const ClipEvent& e) { names.push_back(e.name); });
    if (names.empty()) return;
    // The list is copied so a listener that adds a component does not disturb the walk over
    // components(). Enabled state is checked per event, so a listener switched off by one event
    // misses the rest.
    std::vector<Component*> targets;
    for (const auto& c : gameObject().components()) targets.push_back(c.get());
    for (const std::string& n : names)
        for (Component* c : targets)
            if (auto* listener = dynamic_cast<AnimationEventListener*>(c);
                listener && c->isActiveAndEnabled())
                listener->OnAnimationEvent(n);
}

// ---- Evaluation ----

void Animator::Evaluate(float delta) {
    if (!controller_) return;
    if (!bound_) Bind();
    float dt = delta * speed;
    // Requests come before time, so a fade asked for since the last evaluation already moves in
    // this one.
    for (auto& layer : layers_) ApplyRequest(layer);
    for (size_t l = 0; l < layers_.size(); ++l) AdvanceLayer(int(l), layers_[l], dt);

    sampleCache_.clear();
    cacheRotation_.clear();
    cachePosition_.clear();
    cacheReady_.clear();
    for (size_t b = 0; b < bones_.size(); ++b) {
        poseRotation_[b] = bones_[b].restRotation;
        posePosition_[b] = bones_[b].restPosition;
    }
    for (size_t l = 0; l < layers_.size(); ++l) {
        LayerState& layer = layers_[l];
        // A layer at zero weight still advances its states above, but it is not sampled and fires
        // no events.
        if (layer.weight <= 0.0f || layer.current.state < 0) continue;
        std::fill(sampled_.begin(), sampled_.end(), Sampled{});
        const std::vector<uint8_t>* mask = masks_[l].empty() ? nullptr : &masks_[l];
        float progress = 0.0f;
        if (layer.inTransition)
            progress = layer.transitionDuration > 0.0f
                           ? Clamp01(layer.transitionElapsed / layer.transitionDuration)
                           : 1.0f;
        SamplePlaying(layer.current, 1.0f - progress, mask);
        if (layer.inTransition) SamplePlaying(layer.next, progress, mask);
        bool additive = controller_->layers[l].blending == LayerBlending::Additive;
        for (size_t b = 0; b < bones_.size(); ++b) {
            const Sampled& s = sampled_[b];
            if (s.rotationWeight > 0.0f) {
                // A bone that only part of the blend animates moves part of the way: covered by
                // one child of weight 0.3, it goes 30 percent from the pose beneath toward the
                // sample. The cap keeps rounding from pushing the factor over the layer's weight.
                float f = layer.weight * std::min(s.rotationWeight, 1.0f);
                if (additive) {
                    // An additive layer contributes the sample's difference from the rest pose,
                    // scaled from no change at all and applied on top of what lower layers
                    // produced. A sample equal to the rest pose therefore adds nothing.
                    Quat change = Quat::Inverse(bones_[b].restRotation) * s.rotation;
                    poseRotation_[b] = poseRotation_[b] * anim::BlendRotation(Quat::Identity(), change, f);
                } else {
                    poseRotation_[b] = anim::BlendRotation(poseRotation_[b], s.rotation, f);
                }
            }
            if (s.positionWeight > 0.0f) {
                float f = layer.weight * std::min(s.positionWeight, 1.0f);
                if (additive)
                    posePosition_[b] += (s.position - bones_[b].restPosition) * f;
                else
                    posePosition_[b] = Vec3::LerpUnclamped(posePosition_[b], s.position, f);
            }
        }
        // Listeners run before the bones are written below, so the transforms they read still hold
        // the pose from before this evaluation.
        FireEvents(layer.current);
        if (layer.inTransition) FireEvents(layer.next);
    }
    for (size_t b = 0; b < bones_.size(); ++b)
        if (Transform* t = bones_[b].transform.Get()) {
            t->SetLocalRotation(poseRotation_[b]);
            // Positions are written only for bones with position curves, so offsets set elsewhere
            // on the others survive.
            if (bones_[b].animatesPosition) t->SetLocalPosition(posePosition_[b]);
        }

    // The step's root displacement is worked out even when it is not applied, so other code can
    // move the object by it. Only the base layer contributes.
    deltaPosition_ = Vec3{};
    if (!layers_.empty()) {
        const LayerState& base = layers_[0];
        float progress = 0.0f;
        if (base.inTransition)
            progress = base.transitionDuration > 0.0f
                           ? Clamp01(base.transitionElapsed / base.transitionDuration)
                           : 1.0f;
        Vec3 local = RootDisplacement(base.current) * (1.0f - progress);
        if (base.inTransition) local += RootDisplacement(base.next) * progress;
        // Clips store displacement in the object's own frame, so it is turned into world space
        // before moving the object.
        deltaPosition_ = transform().rotation() * local;
        if (applyRootMotion && deltaPosition_.SqrMagnitude() > 0.0f)
            transform().SetPosition(transform().position() + deltaPosition_);
    }

    // The callbacks come after bones and root motion are written, so they can place goals from
    // this step's pose.
    bool anyIk = false;
    for (size_t l = 0; l < layers_.size(); ++l) {
        if (!controller_->layers[l].ikPass) continue;
        anyIk = true;
        std::vector<Component*> targets;
        for (const auto& c : gameObject().components())
            if (c->callbackBits() & kCallsAnimatorIK) targets.push_back(c.get());
        for (Component* c : targets)
            if (c->isActiveAndEnabled()) c->OnAnimatorIK(int(l));
    }
    // Solved once, after every layer's callback. The goals are shared between layers, so what a
    // later layer sets replaces an earlier one's values.
    if (anyIk) SolveIK();
    // Weights are cleared each evaluation, so a goal has to be requested again in every callback
    // to stay active. Positions and rotations are kept.
    lookAt_.weight = 0.0f;
    for (Goal& g : goals_) g.positionWeight = g.rotationWeight = g.hintWeight = 0.0f;
}

// ---- IK ----

void Animator::SetLookAtPosition(const Vec3& position) { lookAt_.position = position; }

void Animator::SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight,
                               float clampWeight) {
    lookAt_.weight = Clamp01(weight);
    lookAt_.body = Clamp01(bodyWeight);
    lookAt_.head = Clamp01(headWeight);
    lookAt_.eyes = Clamp01(eyesWeight);
    lookAt_.clamp = Clamp01(clampWeight);
}

void Animator::SetIKPosition(AvatarIKGoal goal, const Vec3& position) {
    // Stored as given; SolveIK checks that the position is finite before using it.
    goals_[size_t(goal)].position = position;
}
void Animator::SetIKRotation(AvatarIKGoal goal, const Quat& rotation) {
    goals_[size_t(goal)].rotation = rotation.Normalized();
}
void Animator::SetIKPositionWeight(AvatarIKGoal goal, float weight) {
    goals_[size_t(goal)].positionWeight = Clamp01(weight);
}
void Animator::SetIKRotationWeight(AvatarIKGoal goal, float weight) {
    goals_[size_t(goal)].rotationWeight = Clamp01(weight);
}
Vec3 Animator::GetIKPosition(AvatarIKGoal goal) const { return goals_[size_t(goal)].position; }
Quat Animator::GetIKRotation(AvatarIKGoal goal) const { return goals_[size_t(goal)].rotation; }
float Animator::GetIKPositionWeight(AvatarIKGoal goal) const { return goals_[size_t(goal)].positionWeight; }
float Animator::GetIKRotationWeight(AvatarIKGoal goal) const { return goals_[size_t(goal)].rotationWeight; }
// Hints share the goal's slot: knee with foot, elbow with hand.
void Animator::SetIKHintPosition(AvatarIKHint hint, const Vec3& position) {
    // The hint's number is used as the goal's index, so both enums must list the limbs in the same
    // order.
    goals_[size_t(hint)].hint = position;
}
void Animator::SetIKHintPositionWeight(AvatarIKHint hint, float weight) {
    goals_[size_t(hint)].hintWeight = Clamp01(weight);
}

// Look-at goes first because turning the spine carries the arms with it; solving the limbs
// afterwards lets hands reach their goals from the final shoulder position.
void Animator::SolveIK() {
    Transform& root = transform();
    auto bone = [&](HumanBodyBones b) { return humanBones_[size_t(b)].Get(); };
    if (lookAt_.weight > 0.0f)
        if (Transform* head = bone(HumanBodyBones::Head)) {
            Vec3 toTarget = lookAt_.position - head->position();
            float distance = toTarget.Magnitude();
            // A target at the head itself gives no direction to turn to, so the look-at is left
            // out for this evaluation.
            if (distance > 1e-4f && toTarget.IsFinite()) {
                // Clamp 0 leaves the full 180 degrees, 0.5 allows 90, and 1 holds the gaze to the
                // object's forward direction.
                float maxAngle = 180.0f * (1.0f - lookAt_.clamp);
                Vec3 aim = head->position() +
                           ClampDirection(toTarget, root.forward(), root.up(), maxAngle) * distance;
                const HumanBodyBones body[] = {HumanBodyBones::Spine, HumanBodyBones::Chest,
                                               HumanBodyBones::UpperChest};
                int count = 0;
                // Rigs may lack some of the spine bones, so the turn is split among those present.
                for (HumanBodyBones b : body) count += bone(b) ? 1 : 0;
                float bodyTotal = lookAt_.weight * lookAt_.body;
                if (count > 0 && bodyTotal > 0.0f) {
                    // Each spine bone takes the same share of what is left, so together they turn by
                    // bodyTotal.
                    float share = 1.0f - std::pow(1.0f - std::min(bodyTotal, 0.999f), 1.0f / float(count));
                    for (HumanBodyBones b : body)
                        if (Transform* t = bone(b)) TurnBoneToward(*t, lookForward_[size_t(b)], aim, share);
                }
                // The head turns after the spine, whose movement it inherits, and closes its part
                // of what is left. The eyes follow last for the same reason.
                TurnBoneToward(*head, lookForward_[size_t(HumanBodyBones::Head)], aim,
                               lookAt_.weight * lookAt_.head);
                for (HumanBodyBones b : {HumanBodyBones::LeftEye, HumanBodyBones::RightEye})
                    if (Transform* t = bone(b))
                        TurnBoneToward(*t, lookForward_[size_t(b)], aim, lookAt_.weight * lookAt_.eyes);
            }
        }
    struct Limb {
        AvatarIKGoal goal;
        HumanBodyBones upper, middle, end;
        float bendForward; // elbows bend back, knees forward
    };
    static const Limb limbs[] = {
        {AvatarIKGoal::LeftFoot, HumanBodyBones::LeftUpperLeg, HumanBodyBones::LeftLowerLeg,
         HumanBodyBones::LeftFoot, 1},
        {AvatarIKGoal::RightFoot, HumanBodyBones::RightUpperLeg, HumanBodyBones::RightLowerLeg,
         HumanBodyBones::RightFoot, 1},
        {AvatarIKGoal::LeftHand, HumanBodyBones::LeftUpperArm, HumanBodyBones::LeftLowerArm,
         HumanBodyBones::LeftHand, -1},
        {AvatarIKGoal::RightHand, HumanBodyBones::RightUpperArm, HumanBodyBones::RightLowerArm,
         HumanBodyBones::RightHand, -1},
    };
    for (const Limb& limb : limbs) {
        const Goal& g = goals_[size_t(limb.goal)];
        Transform *upper = bone(limb.upper), *middle = bone(limb.middle), *end = bone(limb.end);
        // A limb with a bone missing is skipped whole, its end rotation included.
        if (!upper || !middle || !end) continue;
        // A non-finite goal would spread into the bone transforms, so it is reported and the limb
        // keeps its animated pose.
        if (g.positionWeight > 0.0f && !g.position.IsFinite())
            nonFinite_.Refused(
                "SetIKPosition", [this] { return "Animator on '" + gameObject().name() + "'"; },
                "goal " + ValueText(g.position));
        else if (g.positionWeight > 0.0f)
            SolveTwoBoneIK(*upper, *middle, *end,
                           TwoBoneGoal{g.position, g.positionWeight, g.hint, g.hintWeight,
                                       root.forward() * limb.bendForward});
        // The end bone's rotation is set last, because bending the limb above also turns the hand
        // or foot.
        if (g.rotationWeight > 0.0f)
            end->SetRotation(Quat::Slerp(end->rotation(), g.rotation, g.rotationWeight));
    }
}

} // namespace nagar
