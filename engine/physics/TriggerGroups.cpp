// Trigger contacts counted per body. Bullet reports one contact per pair of colliders; a
// listener wants to hear that a body came in and went out, however many of its colliders
// touch. Each trigger pair joins one group per object that hears of it, keyed by the body (or,
// with no body, the object) on the other side; a group sends Enter when its first pair begins,
// one Stay a step while any lasts and Exit when the last ends, naming the collider that
// touched first for as long as it lives.

#include "internal/World.h"

namespace nagar::physics {

namespace {

// The objects that hear of a collider's contacts: its own and its body's.
void Listeners(Collider& c, SceneObject* out[2], int& n) {
    n = 0;
    out[n++] = &c.gameObject();
    if (RigidBody* b = c.attachedRigidbody(); b && &b->gameObject() != &c.gameObject())
        out[n++] = &b->gameObject();
}

// What a listener counts contacts with: the body on the other side, or its object.
uint64_t Visitor(const Collider& c) {
    if (RigidBody* b = c.attachedRigidbody()) return b->creationSerial();
    return c.gameObject().creationSerial();
}

} // namespace

void WorldImpl::JoinTriggerGroups(PairState& st) {
    Collider* a = st.a.Get();
    Collider* b = st.b.Get();
    if (!a || !b) return;
    auto join = [&](Collider& mine, Collider& theirs, std::vector<TriggerGroupKey>& keys) {
        SceneObject* listeners[2];
        int n = 0;
        Listeners(mine, listeners, n);
        for (int i = 0; i < n; ++i) {
            TriggerGroupKey key{listeners[i]->creationSerial(), Visitor(theirs)};
            TriggerGroup& g = triggerGroups[key];
            if (g.pairs++ == 0) {
                g.listener = listeners[i];
                g.first = &theirs;
            }
            keys.push_back(key);
        }
    };
    join(*a, *b, st.groupsA);
    join(*b, *a, st.groupsB);
}

std::vector<WorldImpl::EmptiedGroup> WorldImpl::LeaveTriggerGroups(PairState& st) {
    std::vector<EmptiedGroup> emptied;
    auto leave = [&](std::vector<TriggerGroupKey>& keys, bool sideA) {
        for (const TriggerGroupKey& key : keys) {
            auto it = triggerGroups.find(key);
            if (it == triggerGroups.end()) continue;
            if (--it->second.pairs <= 0) emptied.push_back({key, sideA});
        }
    };
    leave(st.groupsA, true);
    leave(st.groupsB, false);
    return emptied;
}

WorldImpl::TriggerEvent WorldImpl::TakeTriggerEvent(const TriggerGroupKey& key, Collider* other,
                                                    Ref<SceneObject>& listener, Ref<Collider>& reported) {
    auto it = triggerGroups.find(key);
    if (it == triggerGroups.end()) return TriggerEvent::None;
    TriggerGroup& g = it->second;
    if (g.sentStep == dispatchStep && g.pairs > 0) return TriggerEvent::None;
    g.sentStep = dispatchStep;
    // The first collider gone, the one still touching takes its place.
    if (!g.first && other && other->IsAlive()) g.first = other;
    listener = g.listener;
    reported = g.first;
    if (g.pairs <= 0) {
        bool entered = g.entered;
        triggerGroups.erase(it);
        return entered ? TriggerEvent::Exit : TriggerEvent::None;
    }
    if (!g.entered) {
        g.entered = true;
        return TriggerEvent::Enter;
    }
    return TriggerEvent::Stay;
}

void WorldImpl::SendTriggerEvents(const std::vector<TriggerGroupKey>& keys, const Ref<Collider>& other,
                                  Collider* gone) {
    for (const TriggerGroupKey& key : keys) {
        Ref<SceneObject> listener;
        Ref<Collider> first;
        Collider* standIn = other.Get() ? other.Get() : gone;
        TriggerEvent kind = TakeTriggerEvent(key, standIn, listener, first);
        SceneObject* o = listener.Get();
        if (kind == TriggerEvent::None || !o) continue;
        SnapshotCall(*o, [&](Component& c) {
            // Looked up for each component: an earlier one may destroy what it names.
            Collider* named = first.Get() ? first.Get() : other.Get() ? other.Get() : gone;
            if (!named) return;
            if (kind == TriggerEvent::Enter)
                c.OnTriggerEnter(*named);
            else if (kind == TriggerEvent::Stay)
                c.OnTriggerStay(*named);
            else
                c.OnTriggerExit(*named);
        });
    }
}

} // namespace nagar::physics
