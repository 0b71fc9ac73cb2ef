#pragma once
// Base of every behaviour. The scene calls the callbacks a component overrides, in the frame
// order documented in Scene.h; callbacks a type does not override cost nothing per frame.

#include "Ref.h"
#include "Sequence.h"
#include "Time.h"

#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

namespace nagar {

class SceneObject;
class Scene;
class Transform;
class Collider;
struct Collision;

// Which callbacks a component type overrides, found at compile time in AddComponent.
enum CallbackBits : uint32_t {
    kCallsTick = 1u << 0,
    kCallsLateTick = 1u << 1,
    kCallsPhysicsStep = 1u << 2,
    kCallsAnimatorIK = 1u << 3,
};

class Component;

// `component->enabled = false` behaves like a field but runs OnDisable / OnEnable.
class EnabledFlag {
public:
    explicit EnabledFlag(Component& owner) : owner_(&owner) {}
    EnabledFlag(const EnabledFlag&) = delete;
    EnabledFlag& operator=(const EnabledFlag& o) { return *this = bool(o); }
    EnabledFlag& operator=(bool value);
    operator bool() const { return value_; }

private:
    friend class Component;
    Component* owner_;
    bool value_ = true;
};

class Component : public Tracked {
public:
    Component() : enabled(*this) {}
    Component(const Component& o) : Tracked(o), enabled(*this) { enabled.value_ = o.enabled.value_; }
    Component& operator=(const Component&) = delete;
    ~Component() override;

    EnabledFlag enabled;

    SceneObject& gameObject() const { return *object_; }
    Transform& transform() const;
    Scene& scene() const;
    const Time& time() const;
    const std::string& name() const;
    const std::string& tag() const;
    bool CompareTag(std::string_view t) const;
    // Enabled, on an object that is active in the hierarchy, and not destroyed.
    bool isActiveAndEnabled() const;

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;

    // Timed sequences, owned by this component: stopped when its object is deactivated,
    // dropped when it is destroyed, kept running while it is merely disabled.
    bool StartSequence(std::string name, Sequence sequence);
    void StopSequence(std::string_view name);
    void StopAllSequences();
    bool IsSequenceRunning(std::string_view name) const;

    // Delayed named calls in scaled time; several of one name may be pending.
    void Invoke(std::string name, float delay, std::function<void()> fn);
    void InvokeRepeating(std::string name, float first, float every, std::function<void()> fn);
    void CancelInvoke(std::string_view name);
    void CancelInvoke();
    bool IsInvoking(std::string_view name) const;
    bool IsInvoking() const;
    size_t InvokeCount(std::string_view name) const;

    // Callbacks.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Tick() {}
    virtual void LateTick() {}
    virtual void PhysicsStep() {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    virtual void OnAnimatorIK(int /*layer*/) {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    uint64_t creationSerial() const { return serial_; }
    uint32_t callbackBits() const { return callbacks_; }
    bool started() const { return started_; }

    template <class T> static constexpr uint32_t CallbacksOf() {
        uint32_t bits = 0;
        if (!std::is_same_v<decltype(&T::Tick), void (Component::*)()>) bits |= kCallsTick;
        if (!std::is_same_v<decltype(&T::LateTick), void (Component::*)()>) bits |= kCallsLateTick;
        if (!std::is_same_v<decltype(&T::PhysicsStep), void (Component::*)()>) bits |= kCallsPhysicsStep;
        if (!std::is_same_v<decltype(&T::OnAnimatorIK), void (Component::*)(int)>) bits |= kCallsAnimatorIK;
        return bits;
    }

private:
    friend class SceneObject;
    friend class Scene;
    friend class EnabledFlag;

    void EnabledChanged(bool now);

    SceneObject* object_ = nullptr;
    uint64_t serial_ = 0;
    uint32_t callbacks_ = 0;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false; // OnEnable ran without a matching OnDisable
    bool inPendingStart_ = false;
    // Copies this component's dynamic type into raw storage (set by AddComponent).
    struct TypeOps {
        size_t size;
        size_t align;
        bool copyable;
        Component* (*copyInto)(void* storage, const Component& from);
    };
    const TypeOps* ops_ = nullptr;

    template <class T> static const TypeOps* OpsOf();
};

template <class T> const Component::TypeOps* Component::OpsOf() {
    static const TypeOps ops{sizeof(T), alignof(T), std::is_copy_constructible_v<T>,
                             [](void* storage, const Component& from) -> Component* {
                                 if constexpr (std::is_copy_constructible_v<T>)
                                     return new (storage) T(static_cast<const T&>(from));
                                 else
                                     return (void)storage, (void)from, nullptr;
                             }};
    return &ops;
}

} // namespace nagar
