/*
 * Connects a component to the object and scene it belongs to. The accessors forward to the object,
 * changes of the enabled flag go to the scene, and sequences and delayed calls go to the scene's
 * scheduler with this component as their owner. The plain accessors need an attached object, while
 * the timing calls do nothing or report nothing without one.
 */
#include "Component.h"

#include "Runtime.h"
#include "Scene.h"
#include "SceneObject.h"
#include "engine/base/Log.h"

namespace nagar {

// Writing the value it already has notifies nobody. The new value is stored first, so code run by
// the notification already reads it.
EnabledFlag& EnabledFlag::operator=(bool value) {
    if (value_ == value) return *this;
    value_ = value;
    owner_->EnabledChanged(value);
    return *this;
}

Component::~Component() = default;

void Component::EnabledChanged(bool now) {
    if (object_) object_->scene().EnabledChanged(*this, now);
}

Transform& Component::transform() const { return object_->transform(); }
Scene& Component::scene() const { return object_->scene(); }
const Time& Component::time() const { return object_->scene().time(); }
const std::string& Component::name() const { return object_->name(); }
const std::string& Component::tag() const { return object_->tag(); }
bool Component::CompareTag(std::string_view t) const { return object_->CompareTag(t); }

bool Component::isActiveAndEnabled() const {
    return object_ && enabled && object_->activeInHierarchy() && IsAlive();
}

bool Component::StartSequence(std::string name, Sequence sequence) {
    if (!object_ || !IsAlive()) return false;
    // Only the object's active state matters here: a component that is merely disabled can still
    // start a sequence.
    if (!object_->activeInHierarchy()) {
        LogWarning("sequence '" + name + "' not started: " + object_->name() + " is inactive");
        return false;
    }
    scene().scheduler().Start(*this, std::move(name), std::move(sequence));
    return true;
}

void Component::StopSequence(std::string_view name) {
    // Unlike starting, stopping does not ask IsAlive, so it still reaches the scheduler after the
    // component is marked dead.
    if (object_) scene().scheduler().Stop(*this, name);
}

void Component::StopAllSequences() {
    if (object_) scene().scheduler().StopAll(*this);
}

bool Component::IsSequenceRunning(std::string_view name) const {
    return object_ && scene().scheduler().IsRunning(*this, name);
}

void Component::Invoke(std::string name, float delay, std::function<void()> fn) {
    if (object_ && IsAlive()) scene().scheduler().Invoke(*this, std::move(name), delay, -1.0, std::move(fn));
}

void Component::InvokeRepeating(std::string name, float first, float every, std::function<void()> fn) {
    // Invoke passes -1 in this place for a single call, so the interval is clamped: an `every` of
    // -2 becomes 0.
    if (object_ && IsAlive())
        scene().scheduler().Invoke(*this, std::move(name), first, std::max(0.0f, every), std::move(fn));
}

void Component::CancelInvoke(std::string_view name) {
    if (object_) scene().scheduler().CancelInvoke(*this, name);
}

void Component::CancelInvoke() {
    if (object_) scene().scheduler().CancelAllInvokes(*this);
}

bool Component::IsInvoking(std::string_view name) const {
    return object_ && scene().scheduler().IsInvoking(*this, name);
}

size_t Component::InvokeCount(std::string_view name) const {
    return object_ ? scene().scheduler().InvokeCount(*this, name) : 0;
}

bool Component::IsInvoking() const { return object_ && scene().scheduler().IsInvoking(*this); }

} // namespace nagar
