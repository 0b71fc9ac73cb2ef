/*
 * Carries a scene's objects and components from creation through waking, starting and per-frame
 * updates to destruction, and answers lookups by tag, name and type. Attached files a new
 * component in the indices, Wake calls Awake and OnEnable and queues its Start, and FlushStarts
 * runs the queued Starts before the next physics steps or ticks. Waking is put off until Activate,
 * or until a template build or copy is complete. Destroy marks its target dead, and
 * RunDeferredDestruction makes the callbacks and frees the memory near the end of the frame, which
 * is why the raw pointers in the lists stay usable in between. One rising serial number, shared by
 * objects and components, gives the creation order.
 */
#include "Scene.h"

#include "Runtime.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>

namespace nagar {

TemplateRef TemplateRef::Of(SceneObject& original) {
    TemplateRef t;
    // Spawn prefers this live reference to a template name and copies the object for as long as it
    // exists.
    t.live = Ref<SceneObject>(original);
    return t;
}

Scene::Scene(Runtime& runtime, std::string name, int buildIndex, uint64_t seed)
    : runtime_(&runtime), name_(std::move(name)), buildIndex_(buildIndex), random_(seed), scheduler_(time_) {
    time_.scale = runtime.timeScale();
}

// After an explicit Teardown this call returns at once, as objects_ and services_ are then empty.
Scene::~Scene() { Teardown(); }

void Scene::SetTimeScale(float scale) {
    runtime_->SetTimeScale(scale);
    // The value is read back because the runtime may have refused it or be holding another one.
    time_.scale = runtime_->timeScale();
}

void Scene::Record(std::string kind, std::string name) {
    runtime_->events().Record(time_.time, std::move(kind), std::move(name));
}

// --- objects ------------------------------------------------------------------------------

SceneObject& Scene::CreateObject(std::string name, SceneObject* parent) {
    // A child hung under a destroyed parent would be swept away with it by RunDeferredDestruction.
    if (parent && parent->destroyed()) {
        LogWarning("'" + name + "' created at the root: its parent " + parent->name() + " is destroyed");
        parent = nullptr;
    }
    std::unique_ptr<SceneObject> obj(new SceneObject(*this, std::move(name), nextSerial_++));
    // The reference stays good when objects_ grows, since the vector moves the owning pointers and
    // not the objects.
    SceneObject& o = *obj;
    objects_.push_back(std::move(obj));
    tagIndex_[o.tag_].push_back(&o); // serials only grow: appending keeps creation order
    if (parent) {
        o.transform_.parent_ = &parent->transform_;
        parent->transform_.children_.push_back(&o.transform_);
        o.activeInHierarchy_ = parent->activeInHierarchy_;
    }
    return o;
}

// Needs a list already sorted by serial and keeps it so: putting object 5 into a list of 3 and 9
// gives 3, 5, 9. FindWithTag relies on this order to return the oldest match.
void Scene::InsertBySerial(std::vector<SceneObject*>& list, SceneObject* o) {
    auto it = std::lower_bound(list.begin(), list.end(), o, [](SceneObject* a, SceneObject* b) {
        return a->creationSerial() < b->creationSerial();
    });
    list.insert(it, o);
}

// Expects o.tag_ to hold the new tag already, which is why the old one is passed in. A list left
// empty keeps its place in the index.
void Scene::TagChanged(SceneObject& o, const std::string& oldTag) {
    auto it = tagIndex_.find(oldTag);
    if (it != tagIndex_.end()) std::erase(it->second, &o);
    InsertBySerial(tagIndex_[o.tag_], &o);
}

// --- component lifecycle ------------------------------------------------------------------

void Scene::Attached(Component& c) {
    c.serial_ = nextSerial_++;
    // typeid gives the concrete class, so each list holds components of exactly one class.
    // ComponentsOfType joins the lists when asked for a base class.
    auto [it, fresh] = typeIndex_.try_emplace(std::type_index(typeid(c)));
    it->second.push_back(&c);
    // A type seen for the first time, or again after its last one went, is matched afresh.
    if (fresh || it->second.size() == 1) typeMatches_.clear();
    if (c.callbacks_ & kCallsTick) tickers_.push_back(&c);
    if (c.callbacks_ & kCallsLateTick) lateTickers_.push_back(&c);
    if (c.callbacks_ & kCallsPhysicsStep) physicsSteppers_.push_back(&c);
    // Until the scene runs, or while a spawn is being put together, Awake must wait, or it would
    // see a half-built tree.
    if (deferDepth_ > 0 || !running_)
        deferredWake_.push_back(&c);
    else
        Wake(c);
}

// May be called repeatedly for the same component: awoken_, enabledCalled_ and inPendingStart_
// keep each stage from being repeated. Activation, enabling and the end of a deferral can
// therefore all come through here.
void Scene::Wake(Component& c) {
    SceneObject& o = c.gameObject();
    if (!c.IsAlive() || !o.activeInHierarchy()) return;
    if (!c.awoken_) {
        c.awoken_ = true;
        c.Awake();
        // Awake may have destroyed the component or switched its object off, in which case
        // OnEnable must not follow.
        if (!c.IsAlive() || !o.activeInHierarchy()) return;
    }
    if (c.enabled && !c.enabledCalled_) {
        c.enabledCalled_ = true;
        c.OnEnable();
    }
    // A disabled component is queued too; FlushStarts keeps it waiting until it is enabled.
    if (!c.started_ && !c.inPendingStart_) {
        c.inPendingStart_ = true;
        pendingStart_.push_back(&c);
    }
}

void Scene::CallOnDisable(Component& c) {
    if (!c.enabledCalled_) return;
    // Cleared before the call, so that an OnDisable that leads back here doesn't run a second
    // time. The flag also means OnDisable follows only an earlier OnEnable.
    c.enabledCalled_ = false;
    c.OnDisable();
}

void Scene::EnabledChanged(Component& c, bool now) {
    // Before Awake there is nothing to report, because Wake will read the enabled flag itself.
    if (!running_ || !c.awoken_ || !c.gameObject().activeInHierarchy()) return;
    if (now)
        Wake(c);
    else
        CallOnDisable(c);
}

void Scene::ActiveChanged(SceneObject& root) {
    std::vector<SceneObject*> changed;
    // Flags are settled for the whole subtree before any callback runs, so callbacks see a
    // consistent tree. A child with activeSelf_ false stays inactive when its parent is switched
    // on; it isn't added to the changed list and gets no callback.
    auto propagate = [&](auto& self, SceneObject& o, bool parentActive) -> void {
        bool now = parentActive && o.activeSelf_;
        if (now != o.activeInHierarchy_) {
            o.activeInHierarchy_ = now;
            changed.push_back(&o);
        }
        for (Transform* c : o.transform_.children_) self(self, c->gameObject(), now);
    };
    Transform* p = root.transform_.parent_;
    propagate(propagate, root, p ? p->gameObject().activeInHierarchy_ : true);
    if (!running_ || deferDepth_ > 0) return; // woken when the build or spawn finishes
    for (SceneObject* o : changed) {
        if (o->destroyed()) continue;
        // The count is fixed and the loop goes by index because a callback may add components and
        // make the vector move. Those added get their Wake from Attached.
        const size_t n = o->components_.size();
        for (size_t i = 0; i < n; ++i) {
            Component& c = *o->components_[i];
            // Read again for each component, since an earlier callback may have switched the
            // object back.
            if (o->activeInHierarchy_) {
                Wake(c);
            } else {
                // Deactivation stops sequences; delayed calls carry on.
                scheduler_.StopAll(c);
                CallOnDisable(c);
            }
        }
    }
}

void Scene::EndDeferredWake() {
    // Deferrals nest: a Spawn inside a template builder raises the depth to 2, its end lowers it
    // to 1 and wakes nothing, and the outer end reaches 0 and wakes the components of both.
    if (deferDepth_ > 0) --deferDepth_;
    if (deferDepth_ > 0 || !running_) return;
    // The batch is taken out first because an Awake may spawn, which fills deferredWake_ again and
    // empties it in a nested call.
    std::vector<Component*> batch = std::move(deferredWake_);
    deferredWake_.clear();
    for (Component* c : batch) Wake(*c);
}

void Scene::FlushStarts() {
    std::vector<Component*> waiting;
    // Starts may spawn objects whose Starts must also run before their first tick.
    for (int pass = 0; pass < 16 && !pendingStart_.empty(); ++pass) {
        // Components queued by these Starts land in the emptied list and are handled by the next
        // pass.
        std::vector<Component*> batch = std::move(pendingStart_);
        pendingStart_.clear();
        for (Component* c : batch) {
            if (c->started_ || !c->IsAlive()) {
                c->inPendingStart_ = false;
                continue;
            }
            if (c->awoken_ && c->isActiveAndEnabled()) {
                c->inPendingStart_ = false;
                c->started_ = true;
                c->Start();
            } else {
                // inPendingStart_ stays true here, so Wake doesn't queue the component a second
                // time.
                waiting.push_back(c); // starts once enabled and active
            }
        }
    }
    // Those still waiting go ahead of anything left over when a chain of spawning Starts outlasts
    // the sixteen passes; both are tried again at the next flush.
    pendingStart_.insert(pendingStart_.begin(), waiting.begin(), waiting.end());
}

// --- destruction --------------------------------------------------------------------------

void Scene::MarkDestroyed(SceneObject& o) {
    // Marks the whole subtree, so children count as destroyed as soon as their root does, though
    // their callbacks come later.
    o.MarkDead();
    for (auto& c : o.components_) c->MarkDead();
    for (Transform* child : o.transform_.children_) MarkDestroyed(child->gameObject());
}

void Scene::Destroy(SceneObject& object, float delay) {
    if (object.destroyed() || &object.scene() != this) return;
    if (delay > 0.0f) {
        // The due time is on the scaled clock, so a paused game doesn't count down. A delay of 0.5
        // asked for at time 2.0 takes effect at the end of the first frame whose time has reached
        // 2.5.
        timedDestroy_.push_back({Ref<SceneObject>(object), {}, time_.time + delay});
        return;
    }
    MarkDestroyed(object);
    // Just the root is queued; its descendants are collected when the destruction runs.
    destroyRoots_.push_back(&object);
}

void Scene::Destroy(Component& component, float delay) {
    if (!component.IsAlive() || &component.scene() != this) return;
    if (delay > 0.0f) {
        timedDestroy_.push_back({{}, Ref<Component>(component), time_.time + delay});
        return;
    }
    component.MarkDead();
    destroyComponents_.push_back(&component);
}

void Scene::RunDeferredDestruction() {
    if (!timedDestroy_.empty()) {
        std::vector<TimedDestroy> due;
        std::erase_if(timedDestroy_, [&](TimedDestroy& d) {
            // The target went by some other way before its time, so the entry is dropped.
            if (!d.object && !d.component) return true;
            if (time_.time < d.dueAt) return false;
            due.push_back(std::move(d));
            return true;
        });
        for (auto& d : due) {
            // Two entries may fall due for one object; Destroy ignores the second because the
            // first has marked it.
            if (SceneObject* o = d.object.Get()) Destroy(*o);
            if (Component* c = d.component.Get()) Destroy(*c);
        }
    }
    if (destroyRoots_.empty() && destroyComponents_.empty()) return;
    scheduler_.NoteDestroyed();

    std::vector<Component*> lone;
    std::vector<SceneObject*> dying, roots;
    // Callbacks may destroy more; a few rounds settle it.
    for (int round = 0; round < 16 && (!destroyRoots_.empty() || !destroyComponents_.empty()); ++round) {
        // Taken out first, so that whatever the callbacks destroy gathers in the emptied members
        // and is dealt with in the next round.
        std::vector<Component*> comps = std::move(destroyComponents_);
        std::vector<SceneObject*> rootsNow = std::move(destroyRoots_);
        destroyComponents_.clear();
        destroyRoots_.clear();
        for (Component* c : comps) {
            CallOnDisable(*c);
            // A component that was never awoken is freed without an OnDestroy.
            if (c->awoken_) c->OnDestroy();
            lone.push_back(c);
        }
        // Remembers where this round's objects begin in dying, so that earlier rounds' objects
        // don't get their callbacks again.
        size_t first = dying.size();
        auto collect = [&](auto& self, SceneObject& o) -> void {
            dying.push_back(&o);
            for (Transform* ch : o.transform_.children_) self(self, ch->gameObject());
        };
        for (SceneObject* r : rootsNow) {
            MarkDestroyed(*r); // also catches children parented after Destroy was called
            collect(collect, *r);
            roots.push_back(r);
            if (!r->spawnedFrom_.empty()) Record("destroy", r->name_);
        }
        // Every OnDisable of the round's objects comes before the first OnDestroy among them.
        for (size_t i = first; i < dying.size(); ++i)
            for (auto& c : dying[i]->components_) CallOnDisable(*c);
        for (size_t i = first; i < dying.size(); ++i)
            for (auto& c : dying[i]->components_)
                if (c->awoken_) c->OnDestroy();
    }
    // Everything dead is still allocated here: compact the indices, then free.
    auto dead = [](Component* c) { return !c->IsAlive(); };
    std::erase_if(tickers_, dead);
    std::erase_if(lateTickers_, dead);
    std::erase_if(physicsSteppers_, dead);
    std::erase_if(pendingStart_, dead);
    std::erase_if(deferredWake_, dead);
    // An emptied list keeps its entry because typeMatches_ holds pointers to these lists. Attached
    // clears the matches when such a list fills again.
    for (auto& [type, list] : typeIndex_) std::erase_if(list, dead);
    for (auto& [tag, list] : tagIndex_) std::erase_if(list, [](SceneObject* o) { return o->destroyed(); });
    // A surviving parent must let go of its child, or its children_ would point at freed memory.
    // Where the parent dies too, both simply go.
    for (SceneObject* r : roots) {
        Transform* p = r->transform_.parent_;
        if (p && !p->gameObject().destroyed()) r->transform_.DetachFromParent();
    }
    for (Component* c : lone) {
        SceneObject& o = c->gameObject();
        if (o.destroyed()) continue; // goes with its object
        std::erase_if(o.components_, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
    }
    std::erase_if(objects_, [](const std::unique_ptr<SceneObject>& o) { return o->destroyed(); });
}

// --- templates and copies -----------------------------------------------------------------

SceneObject* Scene::Spawn(const TemplateRef& tmpl, const Vec3& position, const Quat& rotation,
                          SceneObject* parent) {
    if (SceneObject* original = tmpl.live.Get()) return Instantiate(*original, position, rotation, parent);
    const TemplateBuilder* builder = runtime_->templates().Find(tmpl.name);
    if (!builder) {
        if (runtime_->templates().FirstMiss(tmpl.name))
            LogError("no template named '" + tmpl.name + "': nothing spawned");
        return nullptr;
    }
    // Holds back Awake until the pose is set and the builder has added its parts.
    BeginDeferredWake();
    SceneObject& root = CreateObject(tmpl.name, parent);
    root.transform_.SetPositionAndRotation(position, rotation);
    root.spawnedFrom_ = tmpl.name;
    (*builder)(root);
    EndDeferredWake();
    // Awake has usually run by now, so a spawn made inside it is recorded before this one. An
    // Awake may also have destroyed the root, which stays allocated until the end of the frame.
    Record("spawn", tmpl.name);
    return &root;
}

SceneObject* Scene::Instantiate(const SceneObject& original, const Vec3& position, const Quat& rotation,
                                SceneObject* parent) {
    if (original.destroyed()) return nullptr;
    BeginDeferredWake();
    RefRemap remap;
    std::vector<std::pair<const SceneObject*, SceneObject*>> pairs;
    auto copyTree = [&](auto& self, const SceneObject& src, SceneObject* dstParent) -> SceneObject& {
        SceneObject& dst = CreateObject(src.name_, dstParent);
        if (src.tag_ != dst.tag_) dst.SetTag(src.tag_);
        dst.layer_ = src.layer_;
        dst.transform_.localPosition_ = src.transform_.localPosition_;
        dst.transform_.localRotation_ = src.transform_.localRotation_;
        dst.transform_.localScale_ = src.transform_.localScale_;
        // The local fields were written directly, so the cached world pose has to be marked stale
        // by hand.
        dst.transform_.worldDirty_ = true;
        remap.Add(&src, sizeof(SceneObject), &dst, dst.LifetimeToken());
        pairs.emplace_back(&src, &dst);
        for (Transform* ch : src.transform_.children_)
            if (!ch->gameObject().destroyed()) self(self, ch->gameObject(), &dst);
        // Left until the children exist, so that they are switched off along with their parent.
        // The deferral keeps this from making callbacks.
        if (!src.activeSelf_) dst.SetActive(false);
        return dst;
    };
    SceneObject& root = copyTree(copyTree, original, parent);
    // Replaces the position and rotation just copied to the root, while the scale stays that of
    // the original.
    root.transform_.SetPositionAndRotation(position, rotation);
    // A copy of a copy keeps the first name: copying an object spawned from "Crate" gives "Crate"
    // again, while an object with no such origin passes on its own name. A non-empty value also
    // makes RunDeferredDestruction record the destruction.
    root.spawnedFrom_ = original.spawnedFrom_.empty() ? original.name_ : original.spawnedFrom_;

    // Reserve every copy's storage first so that Refs between components remap in one pass.
    struct PendingCopy {
        const Component* src;
        SceneObject* dst;
        void* storage;
    };
    std::vector<PendingCopy> copies;
    for (auto& [src, dst] : pairs)
        for (const auto& c : src->components_) {
            if (!c->IsAlive() || !c->ops_) continue;
            if (!c->ops_->copyable) {
                LogWarning("a component of " + src->name_ + " cannot be copied; the copy goes without it");
                continue;
            }
            const Component::TypeOps& ops = *c->ops_;
            // Plain operator new guarantees just the default alignment. The form chosen here must
            // also match the one that deleting the component will use.
            void* storage = ops.align > __STDCPP_DEFAULT_NEW_ALIGNMENT__
                                ? ::operator new(ops.size, std::align_val_t(ops.align))
                                : ::operator new(ops.size);
            // The cast to void yields the start of the complete object. A Component pointer may
            // lie further in when a class has several bases, and the range of ops.size bytes would
            // then be wrong.
            remap.Add(dynamic_cast<const void*>(c.get()), ops.size, storage, new Lifetime, true);
            copies.push_back({c.get(), dst, storage});
        }
    for (const PendingCopy& p : copies) {
        Component* copy = p.src->ops_->copyInto(p.storage, *p.src);
        // Attaching follows the order of pairs, parents before children, so the copies' serials
        // run in that order too. Their Awake waits for EndDeferredWake, when the last copy is in
        // place.
        p.dst->Attach(std::unique_ptr<Component>(copy), p.src->callbacks_, p.src->ops_);
    }
    EndDeferredWake();
    Record("spawn", root.spawnedFrom_);
    return &root;
}

// --- lookups ------------------------------------------------------------------------------

SceneObject* Scene::FindWithTag(std::string_view tag) const {
    auto it = tagIndex_.find(std::string(tag));
    if (it == tagIndex_.end()) return nullptr;
    for (SceneObject* o : it->second)
        if (o->activeInHierarchy_ && !o->destroyed()) return o;
    return nullptr;
}

std::vector<SceneObject*> Scene::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<SceneObject*> out;
    auto it = tagIndex_.find(std::string(tag));
    if (it == tagIndex_.end()) return out;
    for (SceneObject* o : it->second)
        if (o->activeInHierarchy_ && !o->destroyed()) out.push_back(o);
    return out;
}

int Scene::CountActiveWithTag(std::string_view tag) const {
    auto it = tagIndex_.find(std::string(tag));
    if (it == tagIndex_.end()) return 0;
    int n = 0;
    for (SceneObject* o : it->second) n += o->activeInHierarchy_ && !o->destroyed();
    return n;
}

std::map<std::string, int> Scene::ActiveCountsByTag() const {
    std::map<std::string, int> out;
    for (const auto& [tag, list] : tagIndex_) {
        int n = 0;
        for (SceneObject* o : list) n += o->activeInHierarchy_ && !o->destroyed();
        // Tags with no active object are left out, including those whose list has become empty.
        if (n > 0) out[tag] = n;
    }
    return out;
}

SceneObject* Scene::Find(std::string_view nameOrPath) const {
    // For "Map/Door/Handle" the root must be named "Map", and "Door/Handle" is looked up below it.
    // If that fails, or leads to an inactive object, the next root of the same name is tried.
    size_t slash = nameOrPath.find('/');
    if (slash != std::string_view::npos) {
        std::string_view rootName = nameOrPath.substr(0, slash);
        for (const auto& o : objects_) {
            if (o->transform_.parent_ || o->name_ != rootName || !o->activeInHierarchy_ || o->destroyed())
                continue;
            if (Transform* t = o->transform_.Find(nameOrPath.substr(slash + 1)))
                if (t->gameObject().activeInHierarchy()) return &t->gameObject();
        }
        return nullptr;
    }
    // A plain name matches at any depth, and the earliest created active object wins.
    for (const auto& o : objects_)
        if (o->name_ == nameOrPath && o->activeInHierarchy_ && !o->destroyed()) return o.get();
    return nullptr;
}

std::vector<SceneObject*> Scene::RootObjects() const {
    std::vector<SceneObject*> out;
    // Inactive roots are included, unlike in Find and the tag lookups.
    for (const auto& o : objects_)
        if (!o->transform_.parent_ && !o->destroyed()) out.push_back(o.get());
    return out;
}

size_t Scene::objectCount() const {
    size_t n = 0;
    for (const auto& o : objects_) n += !o->destroyed();
    return n;
}

std::vector<Component*> Scene::ComponentsOfType(const std::type_info& query,
                                                bool (*matches)(const Component&)) const {
    // Every concrete type whose instances are a `query`: the exact type, or one derived from it.
    auto [found, fresh] = typeMatches_.try_emplace(std::type_index(query));
    std::vector<const std::vector<Component*>*>& matching = found->second;
    // One instance can answer for its whole list, as a list holds a single class. Empty lists have
    // no instance to ask and are skipped. The answer is kept for later queries of the same type.
    if (fresh)
        for (const auto& [type, list] : typeIndex_)
            if (!list.empty() && (type == std::type_index(query) || matches(*list.front())))
                matching.push_back(&list);
    std::vector<Component*> out;
    int lists = 0;
    for (const std::vector<Component*>* list : matching) {
        lists += !list->empty();
        for (Component* c : *list)
            if (c->IsAlive() && c->gameObject().activeInHierarchy()) out.push_back(c);
    }
    // A single list is already in serial order. Several must be merged: serials 4 and 9 from one
    // and 6 from another come out as 4, 6, 9.
    if (lists > 1)
        std::sort(out.begin(), out.end(),
                  [](Component* a, Component* b) { return a->creationSerial() < b->creationSerial(); });
    return out;
}

// --- services -----------------------------------------------------------------------------

void Scene::AddSystem(FrameSystem& s) {
    systems_.push_back(&s);
    // The stable sort keeps systems of equal Order() in the order they were added.
    std::stable_sort(systems_.begin(), systems_.end(),
                     [](FrameSystem* a, FrameSystem* b) { return a->Order() < b->Order(); });
}

// --- the frame ----------------------------------------------------------------------------

namespace {

// Adds the time since the last mark to a phase, when profiling.
class PhaseClock {
public:
    explicit PhaseClock(FrameProfile& p) : p_(p) {
        if (p_.enabled) last_ = std::chrono::steady_clock::now();
    }
    void Mark(FrameProfile::Phase phase) {
        if (!p_.enabled) return;
        auto now = std::chrono::steady_clock::now();
        p_.seconds[phase] += std::chrono::duration<double>(now - last_).count();
        last_ = now;
    }
    // Time already counted elsewhere (the physics steps count their own parts).
    void Skip() {
        if (p_.enabled) last_ = std::chrono::steady_clock::now();
    }

private:
    FrameProfile& p_;
    std::chrono::steady_clock::time_point last_;
};

} // namespace

void Scene::Step(float realSeconds) {
    // The runtime may swap scenes and delete this one during the call, so nothing may touch a
    // member after it.
    if (runtime_->activeScene() == this) runtime_->Step(realSeconds);
}

void Scene::RunPhysicsStep(const std::vector<FrameSystem*>& runtimeSystems) {
    ++time_.physicsStepCount;
    time_.fixedTime += time_.fixedDelta;
    // During the step the general clock shows fixed time, so code reading time and delta works in
    // both kinds of update. RunFrame puts the frame's values back afterwards.
    time_.time = time_.fixedTime;
    time_.delta = time_.fixedDelta;
    time_.inPhysicsStep = true;
    FlushStarts();
    for (FrameSystem* s : runtimeSystems) s->BeginPhysicsStep();
    for (FrameSystem* s : systems_) s->BeginPhysicsStep();
    PhaseClock clock(profile_);
    // Components attached during the loop lie beyond n and wait for the next step. Going by index
    // survives the vector growing.
    for (size_t i = 0, n = physicsSteppers_.size(); i < n; ++i) {
        Component* c = physicsSteppers_[i];
        if (c->started_ && c->isActiveAndEnabled()) c->PhysicsStep();
    }
    clock.Mark(FrameProfile::PhysicsComponents);
    for (FrameSystem* s : systems_) s->StepPhysics(time_.fixedDelta);
    clock.Mark(FrameProfile::PhysicsWorld);
    scheduler_.ResumePhysicsStepWaiters();
    clock.Mark(FrameProfile::SequencesAndCalls);
    time_.inPhysicsStep = false;
}

void Scene::RunFrame(float realSeconds, const std::vector<FrameSystem*>& runtimeSystems) {
    if (!running_) return;
    // A non-finite time counts as 0, a negative one is raised to 0, and a long stall is cut to
    // maximumDelta.
    float real = std::isfinite(realSeconds) ? std::clamp(realSeconds, 0.0f, time_.maximumDelta) : 0.0f;
    // Read anew each frame, because a hold placed on the runtime doesn't notify the scene.
    time_.scale = runtime_->timeScale();
    ++time_.frameCount;
    time_.unscaledDelta = real;
    time_.unscaledTime += real;
    time_.realtimeSinceStartup += real;
    time_.frameDelta = real * time_.scale;
    time_.frameTime += time_.frameDelta;

    PhaseClock clock(profile_);
    if (profile_.enabled) ++profile_.frames;
    for (FrameSystem* s : runtimeSystems) s->BeginFrame();
    for (FrameSystem* s : systems_) s->BeginFrame();
    clock.Mark(FrameProfile::Input);

    // Clamp, then scale, then whole physics steps (at most 8; the excess is dropped rather
    // than carried into a spiral).
    accumulator_ += time_.frameDelta;
    const double fixed = time_.fixedDelta;
    // With a fixed step of 0.02, an accumulator of 0.05 gives 2 steps, leaves 0.01 and sets
    // interpolation to 0.5. The tiny addition lets a quotient such as 2.9999999999, caused by
    // rounding, count as 3.
    int steps = fixed > 0.0 ? int(std::floor(accumulator_ / fixed + 1e-9)) : 0;
    bool capped = steps > Time::kMaxPhysicsStepsPerFrame;
    steps = std::min(steps, Time::kMaxPhysicsStepsPerFrame);
    for (int i = 0; i < steps; ++i) {
        accumulator_ -= fixed;
        RunPhysicsStep(runtimeSystems);
    }
    // The rounding allowance can leave the remainder just below zero, which is raised to 0. After
    // a capped frame the remainder is cut to under one step: 0.30 at 0.02 leaves 0.14 after 8
    // steps and is cut to 0.01998.
    if (capped || accumulator_ < 0.0) accumulator_ = std::clamp(accumulator_, 0.0, fixed * 0.999);
    clock.Skip();
    time_.interpolation = fixed > 0.0 ? float(accumulator_ / fixed) : 0.0f;

    time_.time = time_.frameTime;
    time_.delta = time_.frameDelta;
    // Needed again here, since a frame may contain no physics step, and the steps may have spawned
    // more components.
    FlushStarts();
    for (size_t i = 0, n = tickers_.size(); i < n; ++i) {
        Component* c = tickers_[i];
        if (c->started_ && c->isActiveAndEnabled()) c->Tick();
    }
    clock.Mark(FrameProfile::Ticks);
    scheduler_.ResumeFrameWaiters();
    scheduler_.RunDueInvokes();
    clock.Mark(FrameProfile::SequencesAndCalls);
    // Animation comes between Tick and LateTick, so a LateTick can adjust the pose that was just
    // animated.
    for (FrameSystem* s : systems_) s->Animate(time_.delta);
    clock.Mark(FrameProfile::Animation);
    for (size_t i = 0, n = lateTickers_.size(); i < n; ++i) {
        Component* c = lateTickers_[i];
        if (c->started_ && c->isActiveAndEnabled()) c->LateTick();
    }
    clock.Mark(FrameProfile::LateTicks);
    for (FrameSystem* s : systems_) s->UpdateAudio(time_.delta);
    for (FrameSystem* s : runtimeSystems) s->UpdateAudio(time_.delta);
    for (FrameSystem* s : systems_) s->Render(time_.interpolation);
    for (FrameSystem* s : runtimeSystems) s->Render(time_.interpolation);
    clock.Mark(FrameProfile::AudioAndRender);
    // Whatever these waiters destroy is still dealt with this frame, by the call that follows.
    scheduler_.ResumeEndOfFrameWaiters();
    RunDeferredDestruction();
    scheduler_.Collect();
    for (FrameSystem* s : systems_) s->EndFrame();
    for (FrameSystem* s : runtimeSystems) s->EndFrame();
    clock.Mark(FrameProfile::EndOfFrame);
}

void Scene::Activate() {
    if (running_) return;
    // Set before waking, so that a component attached by an Awake is woken at once instead of
    // being queued.
    running_ = true;
    std::vector<Component*> batch = std::move(deferredWake_);
    deferredWake_.clear();
    for (Component* c : batch) Wake(*c);
}

void Scene::Teardown() {
    if (objects_.empty() && services_.empty()) return;
    // From here on, components attached by a callback are queued and not woken, and the queue is
    // cleared below.
    running_ = false;
    // Every component hears OnDisable, then OnDestroy, in creation order.
    std::vector<SceneObject*> all;
    // A snapshot, because callbacks may create objects and make objects_ grow.
    for (const auto& o : objects_) all.push_back(o.get());
    for (SceneObject* o : all)
        for (auto& c : o->components_) CallOnDisable(*c);
    for (SceneObject* o : all)
        for (auto& c : o->components_)
            if (c->awoken_ && c->IsAlive()) c->OnDestroy();
    // Marks everything dead before any memory is freed, so that destructors find the other objects
    // already counted as destroyed.
    for (const auto& o : objects_) MarkDestroyed(*o);
    scheduler_.Clear();
    tickers_.clear();
    lateTickers_.clear();
    physicsSteppers_.clear();
    pendingStart_.clear();
    deferredWake_.clear();
    typeMatches_.clear();
    typeIndex_.clear();
    tagIndex_.clear();
    timedDestroy_.clear();
    destroyRoots_.clear();
    destroyComponents_.clear();
    // The lists of raw pointers are empty by now. Services go after the objects, so that component
    // destructors can still use them.
    objects_.clear();
    systems_.clear();
    while (!services_.empty()) services_.pop_back(); // newest first
}

} // namespace nagar
