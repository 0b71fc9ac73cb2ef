#pragma once
// The animation controller component: runs a controller asset over the bones below its object.
//
// Requests (CrossFade, CrossFadeInFixedTime, Play) are queued and take effect at the next
// evaluation; until then the layer reports its old state, and during a transition it reports the
// source state. A disabled animator keeps its parameters and queued requests and applies them
// when enabled again. Evaluation runs once a frame in the scene's animation slot (after the frame
// tick, before the late tick): requests, state machines, sampling, layer blending within masks,
// bone writes, then OnAnimatorIK(layer) on the object's components for layers with an IK pass,
// then the IK solve.

#include "AnimatorController.h"
#include "HumanBones.h"
#include "engine/base/NonFinite.h"
#include "engine/scene/Component.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nagar {

enum class AvatarIKGoal { LeftFoot, RightFoot, LeftHand, RightHand };
enum class AvatarIKHint { LeftKnee, RightKnee, LeftElbow, RightElbow };

struct AnimatorStateInfo {
    std::string_view name;    // empty for a layer without states (valid while the controller lives)
    float normalizedTime = 0; // the whole part counts completed loops
    float length = 0;         // seconds at the state's own speed
    float speed = 1;
    bool loop = false;
    bool IsName(std::string_view n) const { return !name.empty() && name == n; }
};

// Receives the events of clips an animator or clip player plays on the same object.
class AnimationEventListener {
public:
    virtual ~AnimationEventListener() = default;
    virtual void OnAnimationEvent(std::string_view eventName) = 0;
};

class Animator : public Component {
public:
    Animator() = default;
    explicit Animator(std::shared_ptr<const AnimatorController> controller);
    Animator(const Animator&) = default;

    float speed = 1;
    bool applyRootMotion = false;
    std::shared_ptr<const Avatar> avatar; // empty: the "mixamorig:" rig

    void Awake() override;

    // The asset. Assigning the one already in use changes nothing; another one restarts every
    // layer in its default state with default parameters.
    void SetController(std::shared_ptr<const AnimatorController> controller);
    const AnimatorController* controller() const { return controller_.get(); }

    // Parameters. Unknown names and wrong types are logged once and ignored; a trigger also
    // accepts SetBool. A trigger stays set until a transition uses it or it is reset.
    void SetFloat(std::string_view name, float value);
    void SetInteger(std::string_view name, int value);
    void SetBool(std::string_view name, bool value);
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    float GetFloat(std::string_view name) const;
    int GetInteger(std::string_view name) const;
    bool GetBool(std::string_view name) const;

    // Layers. The base layer (0) always has weight 1.
    int layerCount() const { return int(layers_.size()); }
    int GetLayerIndex(std::string_view layerName) const;
    void SetLayerWeight(int layer, float weight);
    float GetLayerWeight(int layer) const;

    // Requests, applied at the next evaluation. With layer -1 the state is looked up across all
    // layers. A cross-fade to the state already playing (or already the target) is ignored unless
    // it gives a time offset; Play without a time leaves a state that is already current alone.
    void CrossFade(std::string_view state, float normalizedDuration, int layer = -1,
                   std::optional<float> normalizedTimeOffset = std::nullopt);
    void CrossFadeInFixedTime(std::string_view state, float seconds, int layer = -1,
                              std::optional<float> normalizedTimeOffset = std::nullopt);
    void Play(std::string_view state, int layer = -1, std::optional<float> normalizedTime = std::nullopt);

    // State queries.
    bool HasState(std::string_view state) const;
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const; // empty name when not in transition
    bool IsInTransition(int layer) const;
    bool IsInState(int layer, std::string_view state) const;
    bool IsInState(std::string_view state) const; // on any layer

    // The object of a humanoid bone, or nullptr when the rig has none.
    Transform* GetBoneTransform(HumanBodyBones bone) const;

    // IK goals, world space. Set them in OnAnimatorIK; weights fall back to 0 after each solve.
    void SetLookAtPosition(const Vec3& position);
    // clampWeight 0 lets the head turn freely, 0.5 limits it to 90 degrees off the body's
    // forward, 1 holds it still.
    void SetLookAtWeight(float weight, float bodyWeight = 0.0f, float headWeight = 1.0f,
                         float eyesWeight = 0.0f, float clampWeight = 0.5f);
    void SetIKPosition(AvatarIKGoal goal, const Vec3& position);
    void SetIKRotation(AvatarIKGoal goal, const Quat& rotation);
    void SetIKPositionWeight(AvatarIKGoal goal, float weight);
    void SetIKRotationWeight(AvatarIKGoal goal, float weight);
    Vec3 GetIKPosition(AvatarIKGoal goal) const;
    Quat GetIKRotation(AvatarIKGoal goal) const;
    float GetIKPositionWeight(AvatarIKGoal goal) const;
    float GetIKRotationWeight(AvatarIKGoal goal) const;
    void SetIKHintPosition(AvatarIKHint hint, const Vec3& position);
    void SetIKHintPositionWeight(AvatarIKHint hint, float weight);

    // Root displacement of the last evaluation, world space (applied to the object when
    // applyRootMotion is on).
    const Vec3& deltaPosition() const { return deltaPosition_; }

    // Finds the bones again and takes their current local pose as the rest pose.
    void Rebind();
    // One evaluation; the scene's animation service calls it once a frame for enabled animators.
    void Evaluate(float delta);

private:
    struct Request {
        int state = -1; // controller-wide
        float duration = 0;
        bool normalizedDuration = false;
        bool instant = false;
        std::optional<float> time;
    };
    struct Playing {
        int state = -1; // controller-wide; -1 for none
        float time = 0; // normalized, unwrapped
        float previousTime = 0;
    };
    struct LayerState {
        float weight = 0;
        Playing current, next;
        bool inTransition = false;
        float transitionElapsed = 0, transitionDuration = 0;
        std::optional<Request> pending;
    };
    struct Bone {
        Ref<Transform> transform;
        Quat restRotation;
        Vec3 restPosition;
        bool animatesPosition = false;
    };
    struct Goal {
        Vec3 position;
        Quat rotation;
        float positionWeight = 0, rotationWeight = 0;
        Vec3 hint;
        float hintWeight = 0;
    };
    struct LookAt {
        Vec3 position;
        float weight = 0, body = 0, head = 1, eyes = 0, clamp = 0.5f;
    };
    // Per bone accumulation while a layer is sampled.
    struct Sampled {
        Quat rotation;
        float rotationWeight = 0;
        Vec3 position;
        float positionWeight = 0;
    };

    void ResetLayers();
    void Enqueue(std::string_view state, int layer, Request request, const char* what);
    int ResolveParameter(std::string_view name, AnimatorParameterType wanted, bool allowTrigger) const;
    void WarnOnce(const std::string& key, const std::string& line) const;
    AnimatorStateInfo InfoOf(const Playing& playing) const;
    float StateLength(int state) const;
    float StateRate(int state) const;
    bool ConditionsHold(const AnimatorController::CompiledTransition& t) const;
    void ApplyRequest(LayerState& layer);
    void AdvanceLayer(int layerIndex, LayerState& layer, float dt);
    void StartTransition(LayerState& layer, int to, float seconds, float offset);
    void MotionWeights(int state, std::vector<float>& weights) const;
    void SamplePlaying(const Playing& playing, float weight, const std::vector<uint8_t>* mask);
    void FireEvents(const Playing& playing);
    Vec3 RootDisplacement(const Playing& playing) const;
    void Bind();
    void SolveIK();
    void BindHuman() const;
    std::string gameObjectName() const;

    std::shared_ptr<const AnimatorController> controller_;
    std::vector<float> parameters_;
    std::vector<LayerState> layers_;

    bool bound_ = false;
    std::vector<Bone> bones_;
    std::vector<std::vector<std::vector<int>>> bindings_; // [state][child][curve] -> bone or -1
    std::vector<std::vector<uint8_t>> masks_;             // [layer][bone]; empty: whole body
    mutable std::array<Ref<Transform>, kHumanBoneCount> humanBones_;
    std::array<Vec3, kHumanBoneCount>
        lookForward_{}; // each bone's local axis that faced the body's forward at rest
    mutable bool humanBound_ = false;

    std::array<Goal, 4> goals_{};
    LookAt lookAt_;
    Vec3 deltaPosition_;

    // Scratch, reused between evaluations.
    std::vector<Quat> poseRotation_;
    std::vector<Vec3> posePosition_;
    std::vector<Sampled> sampled_;
    std::vector<float> weights_;
    mutable std::vector<float> lengthWeights_; // for queries that run while weights_ is in use
    // Clip samples of the current evaluation, so a clip played at the same time by several
    // blend-tree children or layers is sampled once.
    struct CachedClip {
        const AnimationClip* clip;
        float localTime;
        size_t offset; // into cacheRotation_, cachePosition_ and cacheReady_, one slot per curve
    };
    const CachedClip& CachedSamples(const AnimationClip& clip, float localTime);
    std::vector<CachedClip> sampleCache_;
    std::vector<Quat> cacheRotation_;
    std::vector<Vec3> cachePosition_;
    std::vector<uint8_t> cacheReady_;
    mutable std::vector<std::string> warned_;
    NonFiniteLog nonFinite_;
};

} // namespace nagar
