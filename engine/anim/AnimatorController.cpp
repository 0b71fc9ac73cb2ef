/*
 * Builds motions and turns a controller's hand-written tables into the index tables the runtime
 * works with. Compile goes through the parameters and then the layers, resolving names to
 * integers, filling in defaults and logging faults while carrying on with the rest. The lookups by
 * name read that result, so they find nothing until it has run, and StateAt goes back through it
 * into the original layers. States must therefore keep their places once compiled.
 */
#include "AnimatorController.h"

#include "engine/base/Log.h"

#include <algorithm>

namespace nagar {

Motion Motion::Of(std::shared_ptr<const AnimationClip> clip) {
    Motion m;
    // The kind is chosen before the clip is moved from. A null clip gives a motion without
    // children, so the state falls back on its own length.
    m.kind = clip ? MotionKind::Clip : MotionKind::None;
    if (clip) m.children.push_back({std::move(clip), 0, {}});
    return m;
}

Motion Motion::Blend1D(std::string parameter, std::vector<BlendTreeChild> children) {
    Motion m;
    m.kind = MotionKind::Blend1D;
    m.parameterX = std::move(parameter);
    m.children = std::move(children);
    // Ascending thresholds put the lowest child first, and Compile takes a state's loop flag and
    // length from the first child. Equal thresholds keep the order they were given in.
    std::stable_sort(
        m.children.begin(), m.children.end(),
        [](const BlendTreeChild& a, const BlendTreeChild& b) { return a.threshold < b.threshold; });
    return m;
}

Motion Motion::Blend2D(std::string parameterX, std::string parameterY, std::vector<BlendTreeChild> children) {
    Motion m;
    m.kind = MotionKind::Blend2D;
    m.parameterX = std::move(parameterX);
    m.parameterY = std::move(parameterY);
    m.children = std::move(children);
    return m;
}

int AnimatorController::FindParameter(std::string_view name) const {
    auto it = compiled.parameterIndex.find(std::string(name));
    return it == compiled.parameterIndex.end() ? -1 : it->second;
}

int AnimatorController::FindState(std::string_view name) const {
    auto it = compiled.stateIndex.find(std::string(name));
    return it == compiled.stateIndex.end() ? -1 : it->second;
}

// The index is not range-checked, so test a FindState result for -1 first. The reference points
// into layers and lasts only as long as the states there stay put.
const AnimatorState& AnimatorController::StateAt(int index) const {
    const CompiledState& s = compiled.stateInfo[size_t(index)];
    return layers[size_t(s.layer)].states[size_t(s.indexInLayer)];
}

std::vector<const AnimationClip*> AnimatorController::Clips() const {
    std::vector<const AnimationClip*> out;
    // Clips shared by several states are listed once, in order of first use. The pointers don't
    // own the clips.
    for (const auto& layer : layers)
        for (const auto& state : layer.states)
            for (const auto& child : state.motion.children)
                if (child.clip && std::find(out.begin(), out.end(), child.clip.get()) == out.end())
                    out.push_back(child.clip.get());
    return out;
}

void AnimatorController::Compile() {
    // Edits made after the first compile are not picked up while this flag is set.
    if (compiled.done) return;
    Compiled c;
    c.done = true;
    auto fault = [&](const std::string& what) { LogError("animator controller '" + name + "': " + what); };

    for (size_t i = 0; i < parameters.size(); ++i)
        if (!c.parameterIndex.emplace(parameters[i].name, int(i)).second)
            fault("parameter '" + parameters[i].name + "' is declared twice; the first one is used");
    auto parameter = [&](const std::string& p, const std::string& where) {
        // An empty name means no parameter was asked for, so it gives -1 without a log line,
        // unlike an unknown one.
        if (p.empty()) return -1;
        auto it = c.parameterIndex.find(p);
        if (it == c.parameterIndex.end()) {
            fault(where + " names unknown parameter '" + p + "'");
            return -1;
        }
        return it->second;
    };

    for (size_t l = 0; l < layers.size(); ++l) {
        const AnimatorLayer& layer = layers[l];
        CompiledLayer cl;
        // A controller-wide index is firstState plus the index in the layer: with layers of 3 and
        // 2 states, the second layer starts at 3 and its last state is 4.
        cl.firstState = int(c.stateInfo.size());
        for (size_t s = 0; s < layer.states.size(); ++s) {
            const AnimatorState& state = layer.states[s];
            int global = int(c.stateInfo.size());
            // A repeated name still gets its stateInfo entry below, which keeps that sum valid for
            // the states after it.
            if (!c.stateIndex.emplace(state.name, global).second)
                fault("state '" + state.name + "' (layer " + std::to_string(l) +
                      ") repeats a name; state names are unique across layers, so it cannot be reached by "
                      "name");
            CompiledState cs;
            cs.layer = int(l);
            cs.indexInLayer = int(s);
            const Motion& m = state.motion;
            std::string where = "state '" + state.name + "'";
            if (m.kind == MotionKind::Blend1D || m.kind == MotionKind::Blend2D)
                cs.parameterX = parameter(m.parameterX, where);
            if (m.kind == MotionKind::Blend2D) cs.parameterY = parameter(m.parameterY, where);
            cs.speedParameter = parameter(state.speedParameter, where);
            const AnimationClip* first = m.children.empty() ? nullptr : m.children.front().clip.get();
            if (m.kind != MotionKind::None && !first) fault(where + " has a motion without a clip");
            cs.loop = state.loop.value_or(first ? first->loop : false);
            // The floor of a millisecond keeps the length above zero, even for an empty clip or a
            // state length of 0.
            cs.motionLength = first ? std::max(first->length, 1e-3f) : std::max(state.length, 1e-3f);
            c.stateInfo.push_back(cs);
        }
        auto localState = [&](const std::string& stateName) {
            for (size_t s = 0; s < layer.states.size(); ++s)
                if (layer.states[s].name == stateName) return int(s);
            return -1;
        };
        cl.defaultState = layer.states.empty() ? -1 : 0;
        if (!layer.defaultState.empty()) {
            int d = localState(layer.defaultState);
            if (d < 0)
                fault("layer " + std::to_string(l) + " default state '" + layer.defaultState +
                      "' is not in it");
            else
                cl.defaultState = d;
        }
        for (const AnimatorTransition& t : layer.transitions) {
            CompiledTransition ct;
            std::string where =
                "transition '" + t.from + "' -> '" + t.to + "' (layer " + std::to_string(l) + ")";
            // Here -1 can mean any state or a name not found, so the check below looks at t.from
            // again to tell them apart.
            ct.from = t.from == kAnyState ? -1 : localState(t.from);
            ct.to = localState(t.to);
            if ((t.from != kAnyState && ct.from < 0) || ct.to < 0) {
                fault(where + " names a state that is not in its layer; dropped");
                continue;
            }
            if (t.conditions.empty() && !t.hasExitTime) {
                fault(where + " has neither conditions nor an exit time; dropped");
                continue;
            }
            for (const TransitionCondition& cond : t.conditions) {
                int p = parameter(cond.parameter, where);
                if (p >= 0 && parameters[size_t(p)].type == AnimatorParameterType::Trigger)
                    ct.usesTrigger = true;
                // A condition on an unknown parameter is kept with -1 and never holds. Leaving it
                // out would let the transition fire on its remaining conditions alone.
                ct.conditions.push_back({p, cond.mode, cond.threshold});
            }
            ct.hasExitTime = t.hasExitTime;
            ct.exitTime = t.exitTime;
            ct.duration = std::max(t.duration, 0.0f);
            ct.fixedDuration = t.fixedDuration;
            ct.offset = t.offset;
            cl.transitions.push_back(std::move(ct));
        }
        c.layers.push_back(std::move(cl));
    }
    compiled = std::move(c);
}

std::shared_ptr<const AnimatorController> MakeController(AnimatorController controller) {
    // The argument may be an edited copy of a compiled controller; without this reset Compile
    // would return early and keep the old indices.
    controller.compiled = {};
    controller.Compile();
    return std::make_shared<const AnimatorController>(std::move(controller));
}

} // namespace nagar
