#pragma once
// Runs timed sequences and delayed calls for one scene. Both are kept in start order so
// that within a frame they resume in the order they were started.

#include "Sequence.h"
#include "Time.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nagar {

class Component;
struct Lifetime;
class Scheduler;

struct SequenceTask {
    Scheduler* scheduler = nullptr;
    std::string name;
    Component* owner = nullptr;
    Lifetime* ownerLife = nullptr;
    Sequence::Handle root;
    Sequence::Handle leaf; // the innermost frame to resume
    WaitKind wait = WaitKind::None;
    double resumeAt = 0.0;
    uint64_t requestFrame = 0;
    uint64_t requestStep = 0;
    uint64_t serial = 0; // start order
    uint32_t ticket = 0; // bumped on every wait, so stale queue entries are recognised
    bool running = false;
    bool done = false;
    bool stopped = false;
};

class Scheduler {
public:
    explicit Scheduler(const Time& time) : time_(time) {}
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    const Time& time() const { return time_; }
    // Physics steps whose waiters have been resumed; a wait asked before a step's end resumes then.
    uint64_t stepsDone() const { return stepsDone_; }

    // Sequences.
    void Start(Component& owner, std::string name, Sequence sequence);
    void Stop(const Component& owner, std::string_view name);
    void StopAll(const Component& owner);
    bool IsRunning(const Component& owner, std::string_view name) const;
    size_t sequenceCount() const;

    void ResumePhysicsStepWaiters();
    void ResumeFrameWaiters(); // seconds and next-frame waits, after the frame tick
    void ResumeEndOfFrameWaiters();

    // Delayed calls.
    void Invoke(Component& owner, std::string name, double delay, double every, std::function<void()> fn);
    void CancelInvoke(const Component& owner, std::string_view name);
    void CancelAllInvokes(const Component& owner);
    bool IsInvoking(const Component& owner, std::string_view name) const;
    bool IsInvoking(const Component& owner) const;
    // Pending calls of one name (a repeating call counts once).
    size_t InvokeCount(const Component& owner, std::string_view name) const;
    void RunDueInvokes();

    // Queues a task that has just begun a wait (called by the awaiters).
    void Enqueue(SequenceTask& task);
    // Something may have died: the next Collect looks.
    void NoteDestroyed() { dirty_ = true; }
    // Frees finished and stopped sequences and cancelled calls; never called mid-resume.
    void Collect();
    // Drops everything (scene teardown).
    void Clear();

private:
    struct DelayedCall {
        std::string name;
        Component* owner;
        Lifetime* ownerLife;
        double dueAt;
        double every; // < 0: once
        uint64_t requestFrame;
        std::function<void()> fn;
        bool cancelled = false;
    };

    // A waiting task in one of the queues; stale once the task waits again or goes away.
    struct Waiting {
        SequenceTask* task;
        uint32_t ticket;
        double at; // Seconds waits only
    };

    void Resume(SequenceTask& task);
    static bool OwnerAlive(const Lifetime* l);
    bool Current(const Waiting& w, WaitKind kind) const;
    void ResumeInStartOrder(std::vector<Waiting>& due);
    void Drop(std::unique_ptr<SequenceTask>& task);

    const Time& time_;
    std::vector<std::unique_ptr<SequenceTask>> tasks_;
    // Waiting tasks by what they wait for; Seconds waits are a min-heap on the wake time, so
    // thousands of long waits cost nothing per frame.
    std::vector<Waiting> frameQueue_, stepQueue_, endQueue_, timedHeap_;
    std::vector<DelayedCall> calls_;
    int resumeDepth_ = 0;
    uint64_t stepsDone_ = 0;
    uint64_t nextSerial_ = 1;
    bool dirty_ = false;
};

} // namespace nagar
