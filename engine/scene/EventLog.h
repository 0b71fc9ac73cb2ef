#pragma once
// What happened, for reports: spawns, removals, scene loads, and what the game adds (deaths,
// purchases, cheats). Kept until someone takes it; bounded so a game with no reader never grows.

#include <deque>
#include <string>
#include <vector>

namespace nagar {

struct GameEvent {
    double t = 0.0;   // scene time, scaled seconds
    std::string kind; // "spawn", "destroy", "sceneLoad", ...
    std::string name; // what it concerns (template, object or scene name)
};

class EventLog {
public:
    static constexpr size_t kMaxKept = 4096;

    void Record(double t, std::string kind, std::string name) {
        if (!enabled_) return;
        if (events_.size() >= kMaxKept) events_.pop_front();
        events_.push_back({t, std::move(kind), std::move(name)});
    }
    std::vector<GameEvent> Take() {
        std::vector<GameEvent> out(events_.begin(), events_.end());
        events_.clear();
        return out;
    }
    // Nothing is kept until a reader turns the log on.
    void SetEnabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }

private:
    bool enabled_ = false;
    std::deque<GameEvent> events_;
};

} // namespace nagar
