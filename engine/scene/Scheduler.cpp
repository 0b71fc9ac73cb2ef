/*
 * Runs coroutine sequences and delayed calls on behalf of components. A sequence runs until it
 * waits; the wait is noted on its task and a ticketed entry goes into the queue for that kind of
 * wait. The Resume...Waiters methods take the entries that are due and still current, and resume
 * their tasks in the order they were started. Stopping, cancelling and finishing only set flags,
 * which the run loops check, and Collect frees the memory later, when no sequence is being
 * resumed. Each task and call holds a retained lifetime token, so a dead owner can be detected
 * without touching the component.
 */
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
    // Only a sequence without a caller gets here, so the end of a nested one never marks the task
    // done. The no-op handle hands control back to Resume.
    if (p.task) p.task->done = true;
    return std::noop_coroutine();
}

std::coroutine_handle<> Sequence::await_suspend(Handle caller) noexcept {
    promise_type& child = handle_.promise();
    // The child shares its caller's task and becomes the leaf, so after a wait Resume enters the
    // innermost sequence directly instead of going through its callers.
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
    // Used as the due time of a Seconds wait only: at time 10, a wait of 0.5 is due at 10.5. The
    // frame number below keeps a zero wait from resuming in the frame that asked for it.
    task->resumeAt = t.time + seconds;
    task->requestFrame = t.frameCount;
    task->requestStep = task->scheduler->stepsDone();
    task->scheduler->Enqueue(*task);
}

// --- sequences ----------------------------------------------------------------------------

Scheduler::~Scheduler() { Clear(); }

bool Scheduler::OwnerAlive(const Lifetime* l) { return l && l->alive; }

// The standard heap functions put the largest element in front, so the comparison is reversed to
// get the earliest time there.
static bool EarlierWake(const auto& a, const auto& b) { return a.at > b.at; } // min-heap order

void Scheduler::Start(Component& owner, std::string name, Sequence sequence) {
    if (!sequence) return;
    auto task = std::make_unique<SequenceTask>();
    task->scheduler = this;
    task->name = std::move(name);
    task->owner = &owner;
    task->ownerLife = owner.LifetimeToken();
    // Keeps the token readable after the component is gone; Drop gives it back.
    Lifetime::Retain(task->ownerLife);
    task->serial = nextSerial_++;
    task->root = sequence.Release();
    // Must be set before the first resume, because a wait finds its task through the promise and
    // does nothing without one.
    task->root.promise().task = task.get();
    task->leaf = task->root;
    SequenceTask& t = *task;
    // Stored before it runs. The reference stays valid if the sequence starts others and the
    // vector grows, since only the pointers move.
    tasks_.push_back(std::move(task));
    // Runs synchronously up to its first wait.
    Resume(t);
}

void Scheduler::Enqueue(SequenceTask& task) {
    // A new ticket outdates any earlier entry of this task: once the ticket is 4, an entry holding
    // 3 no longer matches and is skipped.
    Waiting w{&task, ++task.ticket, task.resumeAt};
    switch (task.wait) {
    case WaitKind::Seconds:
        timedHeap_.push_back(w);
        std::push_heap(timedHeap_.begin(), timedHeap_.end(), EarlierWake<Waiting, Waiting>);
        break;
    case WaitKind::NextFrame:
        frameQueue_.push_back(w);
        break;
    case WaitKind::EndOfFrame:
        endQueue_.push_back(w);
        break;
    case WaitKind::NextPhysicsStep:
        stepQueue_.push_back(w);
        break;
    case WaitKind::None:
        break;
    }
}

// Reads through the entry's task pointer, so entries have to leave the queues before their task is
// freed.
bool Scheduler::Current(const Waiting& w, WaitKind kind) const {
    const SequenceTask& t = *w.task;
    return t.ticket == w.ticket && t.wait == kind && !t.done && !t.stopped && OwnerAlive(t.ownerLife);
}

void Scheduler::Resume(SequenceTask& task) {
    if (task.done || task.stopped || !OwnerAlive(task.ownerLife)) return;
    task.wait = WaitKind::None;
    task.running = true;
    // A depth rather than a flag, because a sequence may start another one and so resume within a
    // resume. Collect frees nothing until it is back to 0.
    ++resumeDepth_;
    task.leaf.resume();
    --resumeDepth_;
    task.running = false;
    if (task.done) dirty_ = true;
}

void Scheduler::ResumeInStartOrder(std::vector<Waiting>& due) {
    // Start order wins over due time: if task 1 was due at 2.0 and task 2 at 1.5 and both come up
    // in one frame, task 1 goes first.
    std::sort(due.begin(), due.end(),
              [](const Waiting& a, const Waiting& b) { return a.task->serial < b.task->serial; });
    for (const Waiting& w : due)
        if (w.task->ticket == w.ticket) Resume(*w.task); // not re-queued by an earlier resume
}

void Scheduler::Stop(const Component& owner, std::string_view name) {
    // Stops every sequence of this owner with that name. One that stops itself still runs on to
    // its next wait, as its frame must outlive the call.
    for (auto& t : tasks_)
        if (t->owner == &owner && t->name == name) t->stopped = dirty_ = true;
}

void Scheduler::StopAll(const Component& owner) {
    for (auto& t : tasks_)
        if (t->owner == &owner) t->stopped = dirty_ = true;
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
    // Tasks that ask again while resumed here go to a fresh queue: the next step.
    ++stepsDone_;
    std::vector<Waiting> due;
    due.swap(stepQueue_);
    std::erase_if(due, [this](const Waiting& w) { return !Current(w, WaitKind::NextPhysicsStep); });
    ResumeInStartOrder(due);
}

void Scheduler::ResumeFrameWaiters() {
    // Waits asked for during this frame resume in a later one, even a wait of zero seconds.
    const uint64_t frame = time_.frameCount;
    std::vector<Waiting> due, later;
    for (const Waiting& w : frameQueue_) {
        if (!Current(w, WaitKind::NextFrame)) continue;
        (w.task->requestFrame < frame ? due : later).push_back(w);
    }
    frameQueue_.swap(later);
    std::vector<Waiting> heldBack;
    // The earliest entry is in front, so the loop can end at the first one not yet due.
    while (!timedHeap_.empty() && timedHeap_.front().at <= time_.time) {
        std::pop_heap(timedHeap_.begin(), timedHeap_.end(), EarlierWake<Waiting, Waiting>);
        Waiting w = timedHeap_.back();
        timedHeap_.pop_back();
        if (!Current(w, WaitKind::Seconds)) continue;
        (w.task->requestFrame < frame ? due : heldBack).push_back(w);
    }
    // Put back only after the loop: they are already due, so pushing them inside it would pop them
    // again without end.
    for (const Waiting& w : heldBack) {
        timedHeap_.push_back(w);
        std::push_heap(timedHeap_.begin(), timedHeap_.end(), EarlierWake<Waiting, Waiting>);
    }
    ResumeInStartOrder(due);
}

void Scheduler::ResumeEndOfFrameWaiters() {
    // A sequence that waits for the end of frame again resumes at the next frame's end.
    std::vector<Waiting> due;
    due.swap(endQueue_);
    std::erase_if(due, [this](const Waiting& w) { return !Current(w, WaitKind::EndOfFrame); });
    ResumeInStartOrder(due);
}

// --- delayed calls ------------------------------------------------------------------------

void Scheduler::Invoke(Component& owner, std::string name, double delay, double every,
                       std::function<void()> fn) {
    Lifetime* l = owner.LifetimeToken();
    Lifetime::Retain(l);
    // A negative delay counts as zero. The frame number makes the call wait for a later frame even
    // then, and calls with the same name add up rather than replace each other.
    calls_.push_back({std::move(name), &owner, l, time_.time + std::max(0.0, delay), every, time_.frameCount,
                      std::move(fn)});
}

void Scheduler::CancelInvoke(const Component& owner, std::string_view name) {
    for (auto& c : calls_)
        if (c.owner == &owner && c.name == name) c.cancelled = dirty_ = true;
}

void Scheduler::CancelAllInvokes(const Component& owner) {
    for (auto& c : calls_)
        if (c.owner == &owner) c.cancelled = dirty_ = true;
}

bool Scheduler::IsInvoking(const Component& owner, std::string_view name) const {
    for (const auto& c : calls_)
        if (c.owner == &owner && c.name == name && !c.cancelled && OwnerAlive(c.ownerLife)) return true;
    return false;
}

size_t Scheduler::InvokeCount(const Component& owner, std::string_view name) const {
    size_t n = 0;
    for (const auto& c : calls_)
        n += c.owner == &owner && c.name == name && !c.cancelled && OwnerAlive(c.ownerLife);
    return n;
}

bool Scheduler::IsInvoking(const Component& owner) const {
    for (const auto& c : calls_)
        if (c.owner == &owner && !c.cancelled && OwnerAlive(c.ownerLife)) return true;
    return false;
}

void Scheduler::RunDueInvokes() {
    const uint64_t frame = time_.frameCount;
    // The count is taken once, so calls added by a callback are not visited in this pass.
    for (size_t i = 0, n = calls_.size(); i < n; ++i) {
        // Calls may add calls: index, never hold a reference across fn().
        if (calls_[i].cancelled || !OwnerAlive(calls_[i].ownerLife)) continue;
        if (calls_[i].requestFrame >= frame || time_.time < calls_[i].dueAt) continue;
        // Copied out because a callback that adds calls can reallocate the vector, and with it the
        // function being run.
        std::function<void()> fn = calls_[i].fn;
        // A negative interval means a single call. It is marked cancelled before it runs, so
        // IsInvoking is already false inside the callback unless other calls match.
        if (calls_[i].every < 0.0) {
            calls_[i].cancelled = dirty_ = true;
        } else {
            // A zero interval repeats once a frame rather than spinning.
            calls_[i].dueAt += std::max(calls_[i].every, 0.0);
            // Missed repeats are dropped, not caught up: due at 1.0 with an interval of 0.1 and
            // the time now 1.5, the next due time of 1.1 is raised to 1.5, giving one run in the
            // next frame.
            if (calls_[i].dueAt < time_.time) calls_[i].dueAt = time_.time;
            calls_[i].requestFrame = frame;
        }
        fn();
    }
}

// --- cleanup ------------------------------------------------------------------------------

void Scheduler::Drop(std::unique_ptr<SequenceTask>& task) {
    // The coroutine frame goes first, while the task its promise points to still exists.
    if (task->root) task->root.destroy();
    Lifetime::Release(task->ownerLife);
    task.reset();
}

void Scheduler::Collect() {
    // Destroying a frame that is still on the call stack would be fatal, so the work is left, with
    // dirty_ still set, for a later call.
    if (resumeDepth_ > 0 || !dirty_) return;
    dirty_ = false;
    auto gone = [](const SequenceTask& t) { return t.done || t.stopped || !OwnerAlive(t.ownerLife); };
    // Queue entries point at tasks: drop those first, then the tasks.
    auto stale = [&](const Waiting& w) { return gone(*w.task); };
    std::erase_if(frameQueue_, stale);
    std::erase_if(stepQueue_, stale);
    std::erase_if(endQueue_, stale);
    // Erasing from the middle breaks the heap order, so it is rebuilt if anything went.
    if (std::erase_if(timedHeap_, stale) > 0)
        std::make_heap(timedHeap_.begin(), timedHeap_.end(), EarlierWake<Waiting, Waiting>);
    for (auto& t : tasks_)
        if (gone(*t)) Drop(t);
    std::erase_if(tasks_, [](const auto& t) { return !t; });
    std::erase_if(calls_, [](DelayedCall& c) {
        bool gone = c.cancelled || !OwnerAlive(c.ownerLife);
        // The test also gives back the token that Invoke retained; this relies on it running once
        // per call.
        if (gone) Lifetime::Release(c.ownerLife);
        return gone;
    });
}

// Frees everything without looking at resumeDepth_, so it must not be reached from inside a
// running sequence.
void Scheduler::Clear() {
    frameQueue_.clear();
    stepQueue_.clear();
    endQueue_.clear();
    timedHeap_.clear();
    for (auto& t : tasks_) Drop(t);
    tasks_.clear();
    for (auto& c : calls_) Lifetime::Release(c.ownerLife);
    calls_.clear();
}

} // namespace nagar
