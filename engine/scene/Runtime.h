#pragma once
// The running program: the scene registry, the active scene and scene changes, templates,
// program-wide services (input, audio device, settings) and what survives a scene load
// (the time scale, the layer collision matrix, the services, the shared generated content).

#include "AssetCache.h"
#include "EventLog.h"
#include "FrameSystem.h"
#include "LayerMatrix.h"
#include "Scene.h"
#include "Template.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace nagar {

// A scene is built in slices so that a background load can spread the work over frames.
class SceneBuild {
public:
    void Add(std::string label, std::function<void(Scene&)> slice) {
        slices_.push_back({std::move(label), std::move(slice)});
    }
    struct Slice {
        std::string label;
        std::function<void(Scene&)> run;
    };
    const std::vector<Slice>& slices() const { return slices_; }

private:
    std::vector<Slice> slices_;
};

struct SceneDefinition {
    std::string name;
    int buildIndex = -1; // -1: loadable by name only (demo and test scenes)
    std::function<void(SceneBuild&)> plan;
};

class SceneRegistry {
public:
    // Replaces an earlier definition of the same name or build index.
    void Register(SceneDefinition def);
    const SceneDefinition* Find(std::string_view name) const;
    const SceneDefinition* Find(int buildIndex) const;
    std::vector<std::string> Names() const;

private:
    std::vector<SceneDefinition> defs_;
};

// Progress of a background scene load: 0..0.9 while building, held at 0.9 until activation
// is allowed, then 1 once the new scene has replaced the old one.
struct SceneLoad {
    float progress = 0.0f;
    bool isDone = false;
    bool allowSceneActivation = true;
    std::string sceneName;
};

class Runtime {
public:
    explicit Runtime(uint64_t seed = 1);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    uint64_t seed() const { return seed_; }
    SceneRegistry& scenes() { return scenes_; }
    TemplateLibrary& templates() { return templates_; }
    EventLog& events() { return events_; }
    LayerMatrix& layers() { return layers_; }
    // Generated content shared by every copy, across scene loads.
    AssetCache& assets() { return assets_; }

    float timeScale() const { return timeScale_; }
    // Negative and non-finite scales are refused (kept at the old value, with a log line).
    // While a hold is on, other writes are ignored.
    void SetTimeScale(float scale);
    // Holds the time scale at `scale` until the next scene replaces the active one, whatever
    // else asks for another meanwhile (a death's slow motion outlasts every toggle); the next
    // scene starts at `afterLoad`. ReleaseTimeScale ends a hold early at `afterLoad`.
    void HoldTimeScale(float scale, float afterLoad);
    void ReleaseTimeScale();
    bool timeScaleHeld() const { return held_; }

    Scene* activeScene() const { return active_.get(); }
    // An empty, running scene, replacing the current one at once (tests, tools).
    Scene& CreateScene(std::string name, int buildIndex = -1);
    // Builds and activates a registered scene now (start-up). False, with a log line, when
    // no scene has that name or index.
    bool StartScene(std::string_view name);
    bool StartScene(int buildIndex);
    // Replaces the active scene at the end of this frame.
    bool LoadScene(std::string_view name);
    bool LoadScene(int buildIndex);
    // Builds one slice per frame; swaps once built and allowed. Empty when unknown.
    std::shared_ptr<SceneLoad> LoadSceneAsync(std::string_view name);
    std::shared_ptr<SceneLoad> LoadSceneAsync(int buildIndex);

    // One frame of the active scene with the given real frame time, then any scene change.
    void Step(float realSeconds);

    // Program-wide services; those that are FrameSystems join every scene's frame.
    template <class T, class... Args> T& AddService(Args&&... args);
    template <class T> T* FindService() const;

private:
    struct PendingLoad {
        const SceneDefinition* def;
        std::unique_ptr<Scene> scene;
        SceneBuild build;
        size_t nextSlice = 0;
        std::shared_ptr<SceneLoad> status;
        bool async = false;
    };

    bool Queue(const SceneDefinition* def, bool async, std::shared_ptr<SceneLoad> status);
    void AdvanceLoad();
    void Swap(std::unique_ptr<Scene> next);
    std::unique_ptr<Scene> NewScene(const SceneDefinition& def);

    uint64_t seed_;
    uint64_t loads_ = 0;
    float timeScale_ = 1.0f;
    bool held_ = false;
    float afterHold_ = 1.0f;
    SceneRegistry scenes_;
    TemplateLibrary templates_;
    EventLog events_;
    LayerMatrix layers_;
    AssetCache assets_;
    std::unique_ptr<Scene> active_;
    std::unique_ptr<PendingLoad> pending_;

    struct ServiceSlot {
        std::type_index type;
        std::shared_ptr<void> object;
        FrameSystem* system;
    };
    std::vector<ServiceSlot> services_;
    std::vector<FrameSystem*> systems_;
};

template <class T, class... Args> T& Runtime::AddService(Args&&... args) {
    auto s = std::make_shared<T>(std::forward<Args>(args)...);
    FrameSystem* fs = nullptr;
    if constexpr (std::is_base_of_v<FrameSystem, T>) fs = s.get();
    services_.push_back({std::type_index(typeid(T)), s, fs});
    if (fs) {
        systems_.push_back(fs);
        std::stable_sort(systems_.begin(), systems_.end(),
                         [](FrameSystem* a, FrameSystem* b) { return a->Order() < b->Order(); });
    }
    return *s;
}

template <class T> T* Runtime::FindService() const {
    for (const auto& s : services_)
        if (s.type == std::type_index(typeid(T))) return static_cast<T*>(s.object.get());
    return nullptr;
}

} // namespace nagar
