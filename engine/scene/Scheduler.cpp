#include "Scheduler.h"

#include "Component.h"
#include "Ref.h"

#include <algorithm>

namespace nagar {

// --- coroutine plumbing -------------------------------------------------------------------

std::coroutine_handle<> Sequence::FinalAwaiter::await_suspend(Handle h) noexcept {
    promise_type& p = h.promise();
    if (p.parent) {
        // A nested sequence finished: its caller goes on at once, within the same resume.
        if (p.task) p.task->leaf = p.parent;
        return p.parent;
    }
    if (p.task) p.task->done = true;
    return std::noop_coroutine();
}

std::coroutine_handle<> Sequence::await_suspend(Handle caller) noexcept {
    promise_type& child = handle_.promise();
    child.task = caller.promise().task;
    child.parent = caller;
    if (child.task) child.task->leaf = handle_;
    return handle_;
}

void WaitAwaiter::await_suspend(Sequence::Handle h) noexcept {
    SequenceTask* task = h.promise().task;
    if (!task) return; // a sequence resumed outside the scheduler simply stays suspended
    const Time& t = task->scheduler->time();
    task->leaf = h;
    task->wait = kind;
    task->resumeAt = t.time + seconds;
    task->requestFrame = t.frameCount;
    task->requestStep = task->scheduler->stepsDone();
}

// --- sequences ----------------------------------------------------------------------------

Scheduler::~Scheduler() { Clear(); }

bool Scheduler::OwnerAlive(const Lifetime* l) { return l && l->alive; }

void Scheduler::Start(Component& owner, std::string name, Sequence sequence) {
    if (!sequence) return;
    auto task = std::make_unique<SequenceTask>();
    task->scheduler = this;
    task->name = std::move(name);
    task->owner = &owner;
    task->ownerLife = owner.LifetimeToken();
    Lifetime::Retain(task->ownerLife);
    task->root = sequence.Release();
    task->root.promise().task = task.get();
    task->leaf = task->root;
    SequenceTask& t = *task;
    tasks_.push_back(std::move(task));
    // Runs synchronously up to its first wait.
    Resume(t);
}

void Scheduler::Resume(SequenceTask& task) {
    if (task.done || task.stopped || !OwnerAlive(task.ownerLife)) return;
    task.wait = WaitKind::None;
    task.running = true;
    ++resumeDepth_;
    task.leaf.resume();
    --resumeDepth_;
    task.running = false;
}

void Scheduler::Stop(const Component& owner, std::string_view name) {
    for (auto& t : tasks_)
        if (t->owner == &owner && t->name == name) t->stopped = true;
}

void Scheduler::StopAll(const Component& owner) {
    for (auto& t : tasks_)
        if (t->owner == &owner) t->stopped = true;
}

bool Scheduler::IsRunning(const Component& owner, std::string_view name) const {
    for (const auto& t : tasks_)
        if (t->owner == &owner && t->name == name && !t->done && !t->stopped && OwnerAlive(t->ownerLife))
            return true;
    return false;
}

size_t Scheduler::sequenceCount() const {
    size_t n = 0;
    for (const auto& t : tasks_) n += !t->done && !t->stopped && OwnerAlive(t->ownerLife);
    return n;
}

void Scheduler::ResumePhysicsStepWaiters() {
    // Tasks that ask again while resumed here wait for the next step.
    const uint64_t step = ++stepsDone_;
    for (size_t i = 0, n = tasks_.size(); i < n; ++i) {
        SequenceTask& t = *tasks_[i];
        if (t.wait == WaitKind::NextPhysicsStep && t.requestStep < step) Resume(t);
    }
}

void Scheduler::ResumeFrameWaiters() {
    const uint64_t frame = time_.frameCount;
    for (size_t i = 0, n = tasks_.size(); i < n; ++i) {
        SequenceTask& t = *tasks_[i];
        if (t.requestFrame >= frame) continue;
        if (t.wait == WaitKind::NextFrame || (t.wait == WaitKind::Seconds && time_.time >= t.resumeAt))
            Resume(t);
    }
}

void Scheduler::ResumeEndOfFrameWaiters() {
    // Collect first, so a sequence that waits for the end of frame again resumes next frame.
    std::vector<SequenceTask*> due;
    for (auto& t : tasks_)
        if (t->wait == WaitKind::EndOfFrame) due.push_back(t.get());
    for (SequenceTask* t : due) Resume(*t);
}

// --- delayed calls ------------------------------------------------------------------------

void Scheduler::Invoke(Component& owner, std::string name, double delay, double every,
                       std::function<void()> fn) {
    Lifetime* l = owner.LifetimeToken();
    Lifetime::Retain(l);
    calls_.push_back({std::move(name), &owner, l, time_.time + std::max(0.0, delay), every,
                      time_.frameCount, std::move(fn)});
}

void Scheduler::CancelInvoke(const Component& owner, std::string_view name) {
    for (auto& c : calls_)
        if (c.owner == &owner && c.name == name) c.cancelled = true;
}

void Scheduler::CancelAllInvokes(const Component& owner) {
    for (auto& c : calls_)
        if (c.owner == &owner) c.cancelled = true;
}

bool Scheduler::IsInvoking(const Component& owner, std::string_view name) const {
    for (const auto& c : calls_)
        if (c.owner == &owner && c.name == name && !c.cancelled && OwnerAlive(c.ownerLife)) return true;
    return false;
}

bool Scheduler::IsInvoking(const Component& owner) const {
    for (const auto& c : calls_)
        if (c.owner == &owner && !c.cancelled && OwnerAlive(c.ownerLife)) return true;
    return false;
}

void Scheduler::RunDueInvokes() {
    const uint64_t frame = time_.frameCount;
    for (size_t i = 0, n = calls_.size(); i < n; ++i) {
        // Calls may add calls: index, never hold a reference across fn().
        if (calls_[i].cancelled || !OwnerAlive(calls_[i].ownerLife)) continue;
        if (calls_[i].requestFrame >= frame || time_.time < calls_[i].dueAt) continue;
        std::function<void()> fn = calls_[i].fn;
        if (calls_[i].every < 0.0) {
            calls_[i].cancelled = true;
        } else {
            // A zero interval repeats once a frame rather than spinning.
            calls_[i].dueAt += std::max(calls_[i].every, 0.0);
            if (calls_[i].dueAt < time_.time) calls_[i].dueAt = time_.time;
            calls_[i].requestFrame = frame;
        }
        fn();
    }
}

// --- cleanup ------------------------------------------------------------------------------

void Scheduler::Drop(std::unique_ptr<SequenceTask>& task) {
    if (task->root) task->root.destroy();
    Lifetime::Release(task->ownerLife);
    task.reset();
}

void Scheduler::Collect() {
    if (resumeDepth_ > 0) return;
    for (auto& t : tasks_)
        if (t->done || t->stopped || !OwnerAlive(t->ownerLife)) Drop(t);
    std::erase_if(tasks_, [](const auto& t) { return !t; });
    std::erase_if(calls_, [](DelayedCall& c) {
        bool gone = c.cancelled || !OwnerAlive(c.ownerLife);
        if (gone) Lifetime::Release(c.ownerLife);
        return gone;
    });
}

void Scheduler::Clear() {
    for (auto& t : tasks_) Drop(t);
    tasks_.clear();
    for (auto& c : calls_) Lifetime::Release(c.ownerLife);
    calls_.clear();
}

} // namespace nagar
