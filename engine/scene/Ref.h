#pragma once
// Non-owning references to scene objects and components that read as empty once the target
// is destroyed. The scene owns everything; a Ref only shares a small liveness record with its
// target, so it can never dangle (single-threaded, so the count is a plain integer).

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <map>
#include <utility>

namespace nagar {

// Liveness record shared by a target and every Ref to it.
struct Lifetime {
    bool alive = true;
    uint32_t refs = 1; // the target's own reference

    static void Retain(Lifetime* l) {
        if (l) ++l->refs;
    }
    static void Release(Lifetime* l) {
        if (l && --l->refs == 0) delete l;
    }
};

// Base of everything a Ref can point at.
class Tracked {
public:
    Tracked() : lifetime_(new Lifetime) {}
    // A copy is a new target: it never shares the original's liveness.
    Tracked(const Tracked&);
    Tracked& operator=(const Tracked&) { return *this; }
    virtual ~Tracked() {
        lifetime_->alive = false;
        Lifetime::Release(lifetime_);
    }
    Lifetime* LifetimeToken() const { return lifetime_; }
    // A copy of the shared flag kept beside the object, so hot loops need not follow a pointer.
    bool IsAlive() const { return alive_; }

protected:
    // Called when the target is logically destroyed; memory may live until the end of the frame.
    void MarkDead() {
        alive_ = false;
        lifetime_->alive = false;
    }

private:
    Lifetime* lifetime_;
    bool alive_ = true;
};

// While an object hierarchy is copied, Refs copied along with it are redirected from the
// original hierarchy to the copy. Originals are registered as address ranges, so a Ref to any
// part of an object (a base class, a member transform) maps to the same part of its copy.
class RefRemap {
public:
    struct Target {
        void* ptr;
        Lifetime* lifetime;
    };
    RefRemap() : previous_(active_) { active_ = this; }
    ~RefRemap() { active_ = previous_; }
    RefRemap(const RefRemap&) = delete;
    RefRemap& operator=(const RefRemap&) = delete;

    // `adopt`: the copy is not built yet and takes `toLifetime` as its own when constructed.
    void Add(const void* from, size_t size, void* to, Lifetime* toLifetime, bool adopt = false) {
        ranges_[static_cast<const char*>(from)] = {size, static_cast<char*>(to), toLifetime, adopt};
    }
    static bool Lookup(const void* from, Target& out) {
        if (!active_ || active_->ranges_.empty()) return false;
        auto c = static_cast<const char*>(from);
        auto it = active_->ranges_.upper_bound(c);
        if (it == active_->ranges_.begin()) return false;
        --it;
        if (c >= it->first + it->second.size) return false;
        out.ptr = it->second.to + (c - it->first);
        out.lifetime = it->second.lifetime;
        return true;
    }
    // For a copy under construction at `self`: the lifetime prepared for it, if any.
    static Lifetime* AdoptedLifetime(const void* self) {
        if (!active_) return nullptr;
        for (auto& [to, r] : active_->ranges_)
            if (r.adopt && static_cast<const char*>(self) >= r.to && static_cast<const char*>(self) < r.to + r.size)
                return r.lifetime;
        return nullptr;
    }

private:
    struct Range {
        size_t size;
        char* to;
        Lifetime* lifetime;
        bool adopt;
    };

    static inline thread_local RefRemap* active_ = nullptr;
    RefRemap* previous_;
    std::map<const char*, Range> ranges_;
};

inline Tracked::Tracked(const Tracked&) {
    Lifetime* adopted = RefRemap::AdoptedLifetime(this);
    lifetime_ = adopted ? adopted : new Lifetime;
}

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { Reset(target); }
    Ref(T& target) { Reset(&target); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : ptr_(other.RawUnchecked()), life_(other.LifetimeUnchecked()) {
        Lifetime::Retain(life_);
    }
    Ref(const Ref& o) : ptr_(o.ptr_), life_(o.life_) {
        RefRemap::Target t;
        if (o.ptr_ && RefRemap::Lookup(static_cast<const void*>(o.ptr_), t)) {
            ptr_ = static_cast<T*>(t.ptr);
            life_ = t.lifetime;
        }
        Lifetime::Retain(life_);
    }
    Ref(Ref&& o) noexcept : ptr_(o.ptr_), life_(o.life_) {
        o.ptr_ = nullptr;
        o.life_ = nullptr;
    }
    Ref& operator=(Ref o) noexcept {
        std::swap(ptr_, o.ptr_);
        std::swap(life_, o.life_);
        return *this;
    }
    ~Ref() { Lifetime::Release(life_); }

    T* Get() const { return life_ && life_->alive ? ptr_ : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    void Reset(T* target = nullptr) {
        Lifetime* l = target ? target->LifetimeToken() : nullptr;
        Lifetime::Retain(l);
        Lifetime::Release(life_);
        ptr_ = target;
        life_ = l;
    }

    // Identity comparison; two empty refs are equal.
    template <class U>
    bool operator==(const Ref<U>& o) const {
        return static_cast<const void*>(Get()) == static_cast<const void*>(o.Get());
    }
    bool operator==(const T* p) const { return Get() == p; }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }

    T* RawUnchecked() const { return ptr_; }
    Lifetime* LifetimeUnchecked() const { return life_; }

private:
    T* ptr_ = nullptr;
    Lifetime* life_ = nullptr;
};

} // namespace nagar
