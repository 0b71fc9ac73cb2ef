#pragma once
// A scene owns its objects and runs them, one frame per Step, in this order:
//
//   input poll (BeginFrame)
//   zero or more physics steps, each: pending Starts, BeginPhysicsStep, PhysicsStep of every
//     component, the physics world step with its trigger and collision callbacks, sequences
//     waiting for a physics step
//   pending Starts, Tick
//   sequences resumed after a wait or a frame, then delayed calls that are due
//   animation (state machines, OnAnimatorIK, IK)
//   LateTick
//   audio, rendering and UI
//   end-of-frame sequences
//   deferred destruction, then EndFrame of the services (settings flush)
//
// Nothing here needs a window, a GPU or a sound device.

#include "Component.h"
#include "FrameSystem.h"
#include "SceneObject.h"
#include "Scheduler.h"
#include "Template.h"
#include "Time.h"
#include "engine/base/Random.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace nagar {

class Runtime;

// Where a frame's time went, summed over the frames since profiling was switched on
// (seconds of real time). Off by default: a frame then reads no clock at all.
struct FrameProfile {
    enum Phase {
        Input,
        PhysicsComponents,
        PhysicsWorld,
        Ticks,
        SequencesAndCalls,
        Animation,
        LateTicks,
        AudioAndRender,
        EndOfFrame,
        kPhases
    };
    static constexpr const char* kNames[kPhases] = {"input",      "physics components",  "physics world",
                                                    "ticks",      "sequences and calls", "animation",
                                                    "late ticks", "audio and render",    "end of frame"};
    double seconds[kPhases] = {};
    uint64_t frames = 0;
    bool enabled = false;
    // Of the phases above, the time spent in capsule mover moves (whichever phase made them).
    double moverSeconds = 0;
    uint64_t moves = 0;
};

class Scene {
public:
    Scene(Runtime& runtime, std::string name, int buildIndex, uint64_t seed);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    Runtime& runtime() const { return *runtime_; }
    const Time& time() const { return time_; }
    Random& random() { return random_; }
    // The time scale belongs to the program; this forwards to it.
    void SetTimeScale(float scale);

    // Objects.
    SceneObject& CreateObject(std::string name, SceneObject* parent = nullptr);
    // Deferred to the end of this frame (or the first frame end after `delay` seconds of scaled
    // time); idempotent. Refs read empty from the moment destruction takes effect.
    void Destroy(SceneObject& object, float delay = 0.0f);
    void Destroy(Component& component, float delay = 0.0f);

    // Copies of templates. Awake runs inside Spawn; Start runs later, so the caller's writes
    // into the fresh copy are seen by Start. Returns nullptr (with a log line) for an unknown
    // template.
    SceneObject* Spawn(const TemplateRef& tmpl, const Vec3& position, const Quat& rotation,
                       SceneObject* parent = nullptr);
    SceneObject* Spawn(const TemplateRef& tmpl) { return Spawn(tmpl, Vec3{}, Quat{}); }
    // Copies a live hierarchy; Refs inside it are redirected to the copy.
    SceneObject* Instantiate(const SceneObject& original, const Vec3& position, const Quat& rotation,
                             SceneObject* parent = nullptr);

    // Lookups: active objects only, in creation order, from indices.
    SceneObject* FindWithTag(std::string_view tag) const;
    std::vector<SceneObject*> FindGameObjectsWithTag(std::string_view tag) const;
    int CountActiveWithTag(std::string_view tag) const;
    // Active objects with a given name, or a '/'-separated path from a root object.
    SceneObject* Find(std::string_view nameOrPath) const;
    template <class T> T* FindObjectOfType() const;
    template <class T> std::vector<T*> FindObjectsOfType() const;
    std::vector<SceneObject*> RootObjects() const;
    size_t objectCount() const;
    // Counts layer changes of objects, so services that keep an object's layer can skip checking
    // every object when none changed.
    uint64_t layerChanges() const { return layerChanges_; }
    // Tag → number of active objects, sorted by tag.
    std::map<std::string, int> ActiveCountsByTag() const;

    // Services: engine systems of this scene, created on first use.
    template <class T> T& Service();
    template <class T> T* FindService() const;

    // Runs one frame with the given real frame time; convenience for the scene's runtime.
    void Step(float realSeconds);

    Scheduler& scheduler() { return scheduler_; }
    bool running() const { return running_; }
    size_t sequenceCount() const { return scheduler_.sequenceCount(); }
    FrameProfile& profile() { return profile_; }

    // Internal to the engine: the runtime drives these.
    void RunFrame(float realSeconds, const std::vector<FrameSystem*>& runtimeSystems);
    void Activate();
    void Teardown();
    // Building (scene slices, Spawn) defers Awake until the whole hierarchy exists.
    void BeginDeferredWake() { ++deferDepth_; }
    void EndDeferredWake();

private:
    friend class SceneObject;
    friend class Component;
    friend class EnabledFlag;

    // Lifecycle.
    void Attached(Component& c);
    void Wake(Component& c);
    void CallOnDisable(Component& c);
    void ActiveChanged(SceneObject& root);
    void EnabledChanged(Component& c, bool now);
    void TagChanged(SceneObject& o, const std::string& oldTag);
    void FlushStarts();
    void MarkDestroyed(SceneObject& o);
    void RunDeferredDestruction();
    void RunPhysicsStep(const std::vector<FrameSystem*>& runtimeSystems);
    void AddSystem(FrameSystem& s);
    void Record(std::string kind, std::string name);

    static void InsertBySerial(std::vector<SceneObject*>& list, SceneObject* o);
    std::vector<Component*> ComponentsOfType(const std::type_info& query,
                                             bool (*matches)(const Component&)) const;

    Runtime* runtime_;
    FrameProfile profile_;
    std::string name_;
    int buildIndex_;
    Time time_;
    Random random_;
    Scheduler scheduler_;
    bool running_ = false;
    double accumulator_ = 0.0;

    uint64_t nextSerial_ = 1;
    uint64_t layerChanges_ = 0;
    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::unordered_map<std::string, std::vector<SceneObject*>> tagIndex_;
    std::unordered_map<std::type_index, std::vector<Component*>> typeIndex_;
    // Per query type, the concrete types in typeIndex_ that are one: lookups made every frame
    // (listeners, canvases) then test no type but those. Dropped when a concrete type gets its
    // first component (or its first again).
    mutable std::unordered_map<std::type_index, std::vector<const std::vector<Component*>*>> typeMatches_;

    std::vector<Component*> tickers_, lateTickers_, physicsSteppers_;
    std::vector<Component*> pendingStart_;
    std::vector<Component*> deferredWake_;
    int deferDepth_ = 0;

    struct TimedDestroy {
        Ref<SceneObject> object;
        Ref<Component> component;
        double dueAt;
    };
    std::vector<TimedDestroy> timedDestroy_;
    std::vector<SceneObject*> destroyRoots_;
    std::vector<Component*> destroyComponents_;
    bool listsDirty_ = false;

    std::vector<std::pair<std::type_index, std::unique_ptr<FrameSystem>>> services_;
    std::vector<FrameSystem*> systems_; // services_ that take part in the frame, in slot order
};

template <class T> T& Scene::Service() {
    if (T* existing = FindService<T>()) return *existing;
    auto s = std::make_unique<T>(*this);
    T& ref = *s;
    services_.emplace_back(std::type_index(typeid(T)), std::move(s));
    AddSystem(ref);
    return ref;
}

template <class T> T* Scene::FindService() const {
    for (const auto& [type, s] : services_)
        if (type == std::type_index(typeid(T))) return static_cast<T*>(s.get());
    return nullptr;
}

template <class T> std::vector<T*> Scene::FindObjectsOfType() const {
    std::vector<T*> out;
    for (Component* c : ComponentsOfType(
             typeid(T), [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; }))
        out.push_back(dynamic_cast<T*>(c));
    return out;
}

template <class T> T* Scene::FindObjectOfType() const {
    auto all = FindObjectsOfType<T>();
    return all.empty() ? nullptr : all.front();
}

} // namespace nagar
