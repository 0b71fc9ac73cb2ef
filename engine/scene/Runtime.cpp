/*
 * Looks up registered scene definitions and takes the program from one active scene to the next. A
 * load request becomes the single pending load in Queue, AdvanceLoad runs its build slices on a
 * scene that is not yet active, and Swap tears the old scene down before it activates the new one.
 * Step runs the active scene's frame first and advances the load afterwards, so a requested change
 * falls between frames, while StartScene and CreateScene swap before they return. The time scale
 * lives here so that it outlasts a swap, and a hold on it ends there.
 */
#include "Runtime.h"

#include "engine/base/Log.h"

#include <cmath>

namespace nagar {

// --- registry -----------------------------------------------------------------------------

void SceneRegistry::Register(SceneDefinition def) {
    // One call can remove two entries: registering "B" with index 1 over "A" with index 1 and "B"
    // with index 2 leaves just the new one. Negative indices don't clash.
    std::erase_if(defs_, [&](const SceneDefinition& d) {
        return d.name == def.name || (def.buildIndex >= 0 && d.buildIndex == def.buildIndex);
    });
    defs_.push_back(std::move(def));
}

// The pointer goes into defs_, so it holds only until the next Register, which may erase or move
// entries.
const SceneDefinition* SceneRegistry::Find(std::string_view name) const {
    for (const auto& d : defs_)
        if (d.name == name) return &d;
    return nullptr;
}

const SceneDefinition* SceneRegistry::Find(int buildIndex) const {
    // Scenes loadable by name share index -1, so a negative index must not match the first of
    // them.
    if (buildIndex < 0) return nullptr;
    for (const auto& d : defs_)
        if (d.buildIndex == buildIndex) return &d;
    return nullptr;
}

std::vector<std::string> SceneRegistry::Names() const {
    std::vector<std::string> out;
    for (const auto& d : defs_) out.push_back(d.name);
    return out;
}

// --- runtime ------------------------------------------------------------------------------

Runtime::Runtime(uint64_t seed) : seed_(seed) {}

Runtime::~Runtime() {
    // Scenes go while the services still exist, because OnDisable and OnDestroy may use them. The
    // services then go newest first.
    pending_.reset();
    if (active_) active_->Teardown();
    active_.reset();
    systems_.clear();
    while (!services_.empty()) services_.pop_back();
}

static bool UsableTimeScale(float scale) {
    // Zero passes and stops scaled time, since each frame's scaled delta is then 0.
    if (std::isfinite(scale) && scale >= 0.0f) return true;
    LogWarning("time scale " + std::to_string(scale) + " refused: it must be finite and not negative");
    return false;
}

void Runtime::SetTimeScale(float scale) {
    if (!UsableTimeScale(scale) || held_) return;
    timeScale_ = scale;
}

void Runtime::HoldTimeScale(float scale, float afterLoad) {
    // Both values are checked before either is stored, so a refused call changes nothing. The
    // scene's own clock picks the held scale up at its next RunFrame.
    if (!UsableTimeScale(scale) || !UsableTimeScale(afterLoad)) return;
    timeScale_ = scale;
    afterHold_ = afterLoad;
    held_ = true;
}

void Runtime::ReleaseTimeScale() {
    if (!held_) return;
    held_ = false;
    timeScale_ = afterHold_;
    // Without this the scene's copy of the scale would stay at the held value until its next
    // frame.
    if (active_) active_->SetTimeScale(timeScale_);
}

std::unique_ptr<Scene> Runtime::NewScene(const SceneDefinition& def) {
    // Each load gets its own stream, fixed by the program seed and the load count.
    uint64_t sceneSeed = seed_ * 0x9E3779B97F4A7C15ull + (++loads_);
    // The count also rises for a load that is later replaced, so a dropped request still shifts
    // the seeds after it.
    return std::make_unique<Scene>(*this, def.name, def.buildIndex, sceneSeed);
}

Scene& Runtime::CreateScene(std::string name, int buildIndex) {
    pending_.reset();
    SceneDefinition def{std::move(name), buildIndex, nullptr};
    Swap(NewScene(def));
    return *active_;
}

static void LogUnknown(std::string_view what) {
    LogError("no scene " + std::string(what) + " is registered");
}

bool Runtime::StartScene(std::string_view name) {
    const SceneDefinition* def = scenes_.Find(name);
    if (!def) {
        LogUnknown("named '" + std::string(name) + "'");
        return false;
    }
    pending_.reset();
    Queue(def, false, std::make_shared<SceneLoad>());
    AdvanceLoad();
    return true;
}

bool Runtime::StartScene(int buildIndex) {
    const SceneDefinition* def = scenes_.Find(buildIndex);
    if (!def) {
        LogUnknown("with build index " + std::to_string(buildIndex));
        return false;
    }
    pending_.reset();
    Queue(def, false, std::make_shared<SceneLoad>());
    AdvanceLoad();
    return true;
}

bool Runtime::Queue(const SceneDefinition* def, bool async, std::shared_ptr<SceneLoad> status) {
    // A newer request replaces one still pending, as the player would expect.
    auto load = std::make_unique<PendingLoad>();
    load->def = def;
    load->scene = NewScene(*def);
    // The plan receives just the SceneBuild; the scene itself is filled when AdvanceLoad runs the
    // slices.
    if (def->plan) def->plan(load->build);
    load->status = std::move(status);
    load->status->sceneName = def->name;
    load->async = async;
    pending_ = std::move(load);
    return true;
}

bool Runtime::LoadScene(std::string_view name) {
    const SceneDefinition* def = scenes_.Find(name);
    if (!def) {
        LogUnknown("named '" + std::string(name) + "'");
        return false;
    }
    return Queue(def, false, std::make_shared<SceneLoad>());
}

bool Runtime::LoadScene(int buildIndex) {
    const SceneDefinition* def = scenes_.Find(buildIndex);
    if (!def) {
        LogUnknown("with build index " + std::to_string(buildIndex));
        return false;
    }
    return Queue(def, false, std::make_shared<SceneLoad>());
}

std::shared_ptr<SceneLoad> Runtime::LoadSceneAsync(std::string_view name) {
    const SceneDefinition* def = scenes_.Find(name);
    if (!def) {
        LogUnknown("named '" + std::string(name) + "'");
        return nullptr;
    }
    // The caller and the pending load share this object: progress is read from it, and clearing
    // allowSceneActivation holds back the swap.
    auto status = std::make_shared<SceneLoad>();
    Queue(def, true, status);
    return status;
}

std::shared_ptr<SceneLoad> Runtime::LoadSceneAsync(int buildIndex) {
    const SceneDefinition* def = scenes_.Find(buildIndex);
    if (!def) {
        LogUnknown("with build index " + std::to_string(buildIndex));
        return nullptr;
    }
    auto status = std::make_shared<SceneLoad>();
    Queue(def, true, status);
    return status;
}

void Runtime::AdvanceLoad() {
    if (!pending_) return;
    PendingLoad& load = *pending_;
    const auto& slices = load.build.slices();
    if (load.async) {
        if (load.nextSlice < slices.size()) slices[load.nextSlice++].run(*load.scene);
    } else {
        while (load.nextSlice < slices.size()) slices[load.nextSlice++].run(*load.scene);
    }
    // With 3 of 4 slices run, built is 0.75 and progress 0.675. A scene without slices counts as
    // built, which avoids dividing by zero.
    const float built = slices.empty() ? 1.0f : float(load.nextSlice) / float(slices.size());
    load.status->progress = 0.9f * built;
    if (load.nextSlice < slices.size() || !load.status->allowSceneActivation) return;
    // Emptied before Swap, because an Awake in the new scene may request another load, and that
    // request must stay in pending_.
    std::unique_ptr<PendingLoad> done = std::move(pending_);
    Swap(std::move(done->scene));
    done->status->progress = 1.0f;
    done->status->isDone = true;
}

void Runtime::Swap(std::unique_ptr<Scene> next) {
    // The old scene goes first, so its OnDestroy never undoes what the new scene's Awake set.
    if (active_) active_->Teardown();
    active_.reset();
    // The hold ends after the old scene's last callbacks, so they can't change the scale, and
    // before the new scene's Awake reads it.
    if (held_) {
        held_ = false;
        timeScale_ = afterHold_;
    }
    active_ = std::move(next);
    // The scene copied the scale when it was made, possibly many frames ago, so it is refreshed
    // before Activate.
    active_->SetTimeScale(timeScale_);
    events_.Record(0.0, "sceneLoad", active_->name());
    active_->Activate();
}

void Runtime::Step(float realSeconds) {
    if (active_) {
        active_->RunFrame(realSeconds, systems_);
    } else {
        // Without a scene, program-wide systems still get their frame begun and ended.
        for (FrameSystem* s : systems_) s->BeginFrame();
        for (FrameSystem* s : systems_) s->EndFrame();
    }
    AdvanceLoad();
}

} // namespace nagar
