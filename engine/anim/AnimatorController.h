#pragma once
// An animation controller asset: plain data that content builds in code. Parameters, layers of
// states and transitions; a state plays a clip or a 1D/2D blend tree of clips. Adding a state
// or a transition is adding an entry to these tables.
//
// Before an animator uses it, the asset is compiled once (names to indices, checks of the data,
// each fault logged with the controller's name); Compile() does it and is idempotent.

#include "AnimationClip.h"
#include "engine/base/Vec.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nagar {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultValue = 0; // bools and triggers: non-zero is true
};

enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct TransitionCondition {
    std::string parameter;
    ConditionMode mode = ConditionMode::If; // If/IfNot for bools and triggers
    float threshold = 0;
};

struct BlendTreeChild {
    std::shared_ptr<const AnimationClip> clip;
    float threshold = 0; // 1D trees: the parameter value where this child has full weight
    Vec2 position;       // 2D trees: the parameters' point where this child has full weight
};

enum class MotionKind { None, Clip, Blend1D, Blend2D };

struct Motion {
    MotionKind kind = MotionKind::None;
    std::string parameterX;               // blend trees
    std::string parameterY;               // 2D trees
    std::vector<BlendTreeChild> children; // a clip motion has exactly one

    static Motion Of(std::shared_ptr<const AnimationClip> clip);
    static Motion Blend1D(std::string parameter, std::vector<BlendTreeChild> children);
    static Motion Blend2D(std::string parameterX, std::string parameterY,
                          std::vector<BlendTreeChild> children);
};

struct AnimatorState {
    std::string name; // unique across all layers of the controller
    Motion motion;
    float speed = 1;
    std::string speedParameter; // float parameter multiplying speed; empty for none
    std::optional<bool> loop;   // unset: the clip's own flag (blend trees: the first child's)
    float length = 1;           // seconds, for a state without motion
};

inline constexpr std::string_view kAnyState = "*";

struct AnimatorTransition {
    std::string from; // a state of the layer, or kAnyState
    std::string to;
    std::vector<TransitionCondition> conditions; // all must hold
    bool hasExitTime = false;
    float exitTime = 1; // normalized time of the source state (each loop for a looping one)
    float duration = 0.25f;
    bool fixedDuration = true; // seconds; otherwise a fraction of the source state's length
    float offset = 0;          // normalized start time of the destination
};

enum class LayerBlending { Override, Additive };

struct AnimatorLayer {
    std::string name;
    float defaultWeight = 0;
    LayerBlending blending = LayerBlending::Override;
    // Bones this layer may move, each with everything below it; empty: the whole body.
    std::vector<std::string> mask;
    bool ikPass = false;      // OnAnimatorIK(layer) is called and IK goals are solved
    std::string defaultState; // empty: the first state
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions;
};

struct AnimatorController {
    std::string name;
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorLayer> layers;

    // Indices the runtime works with, filled by Compile().
    struct CompiledCondition {
        int parameter = -1; // -1: unknown, never holds
        ConditionMode mode = ConditionMode::If;
        float threshold = 0;
    };
    struct CompiledTransition {
        int from = -1; // state index in the layer; -1: any state
        int to = -1;
        std::vector<CompiledCondition> conditions;
        bool usesTrigger = false;
        bool hasExitTime = false;
        float exitTime = 1;
        float duration = 0;
        bool fixedDuration = true;
        float offset = 0;
    };
    struct CompiledState {
        int layer = 0;
        int indexInLayer = 0;
        int parameterX = -1, parameterY = -1, speedParameter = -1;
        bool loop = false;
        float motionLength = 1; // seconds at speed 1 for a clip; trees average by weight
    };
    struct CompiledLayer {
        int defaultState = -1;
        int firstState = 0; // index of the layer's first state in the controller-wide list
        std::vector<CompiledTransition> transitions;
    };
    struct Compiled {
        bool done = false;
        std::unordered_map<std::string, int> parameterIndex;
        std::unordered_map<std::string, int> stateIndex; // controller-wide index
        std::vector<CompiledState> stateInfo;
        std::vector<CompiledLayer> layers;
    };
    Compiled compiled;

    // Compiles in place and reports faults of the data; safe to call again.
    void Compile();
    int FindParameter(std::string_view name) const;
    // Controller-wide index of a state, or -1.
    int FindState(std::string_view name) const;
    const AnimatorState& StateAt(int index) const;
    int stateCount() const { return int(compiled.stateInfo.size()); }
    // Every clip the controller plays.
    std::vector<const AnimationClip*> Clips() const;
};

// Compiles and shares an asset; the usual way content hands a controller to animators.
std::shared_ptr<const AnimatorController> MakeController(AnimatorController controller);

} // namespace nagar
