#pragma once
// nagar-sim's random bot: plays the game from a seed, the way a restless player would. Four
// tracks run side by side (moving, looking, acting, and the world: drops, spawns, the time
// scale); when a track's action ends it draws its next one from the action table by weight.
// An action plans its steps ahead ("hold Vertical 1 for 14 s, then let go") from what the scene
// shows now, so the same seed plays the same game. New systems add rows to the table.

#include "Script.h"

#include "engine/base/Random.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace nagar {
class Runtime;
class Scene;
} // namespace nagar

namespace nagar::sim {

enum class BotTrack : uint8_t { Move, Look, Act, World, Count };

class BotPlanner;

struct BotAction {
    std::string_view name;
    BotTrack track;
    int weight; // chances against the other actions of its track
    // Plans the action's steps from now; returns the seconds the track stays busy with it.
    double (*plan)(BotPlanner& planner);
};

// Every action the bot knows.
const std::vector<BotAction>& BotActions();

// Finger ids the bot's touches use; scripts use 0..1000.
inline constexpr int kBotStickFinger = 2001;
inline constexpr int kBotLookFinger = 2002;

class Bot {
public:
    // `templates`: what it may spawn. `actions`: its table (tests give smaller ones).
    Bot(const BindingTable& bindings, std::vector<std::string> templates, uint64_t seed,
        std::vector<BotAction> actions = BotActions());

    // Plans whatever tracks are free at `now` (seconds of play) and hands over, in time order,
    // every planned step due by then.
    void Due(double now, Scene& scene, std::vector<ScriptStep>& out);

    // How often each action was chosen so far, by name.
    const std::map<std::string, int, std::less<>>& chosen() const { return chosen_; }
    // The buttons it pressed or held, and the UI elements it clicked, so far.
    const std::map<std::string, int, std::less<>>& buttonsUsed() const { return buttonsUsed_; }
    const std::map<std::string, int, std::less<>>& clicked() const { return clicked_; }

private:
    friend class BotPlanner;
    void Add(ScriptStep step);

    BindingTable bindings_;
    std::vector<std::string> templates_;
    std::vector<BotAction> actions_;
    Random random_;
    std::array<double, size_t(BotTrack::Count)> busyUntil_{};
    std::vector<ScriptStep> pending_; // by time; equal times in planning order
    // Decks: every button, axis and HUD button comes round once before any comes again.
    std::vector<std::string> buttonDeck_, axisDeck_, clickDeck_;
    std::map<std::string, int, std::less<>> chosen_, buttonsUsed_, clicked_;
};

// What an action plans with: the seed's random numbers, the scene as it is now, and steps at
// offsets from now.
class BotPlanner {
public:
    BotPlanner(Bot& bot, Scene& scene, double now) : bot_(&bot), scene_(&scene), now_(now) {}

    Random& random() { return bot_->random_; }
    Scene& scene() { return *scene_; }
    double Uniform(double lo, double hi) { return double(random().Range(float(lo), float(hi))); }
    bool Chance(float p) { return random().Value() < p; }

    // Steps `after` seconds from now.
    void Axis(double after, std::string_view name, float value);
    void Hold(double after, std::string_view button);
    void Release(double after, std::string_view button);
    void Press(double after, std::string_view button);
    void Touch(double after, int finger, Vec2 position, TouchPhase phase);
    void Click(double after, const std::string& path);
    void Teleport(double after, Vec3 position, float yaw);
    void Spawn(double after, const std::string& templateName, Vec3 position, float yaw);
    void TimeScale(double after, float scale);

    // Keeps another track busy for `seconds` from now (a straight walk wants no turning).
    void Keep(BotTrack track, double seconds);

    // The next of every button, axis or HUD button in turn (empty when there are none).
    std::string NextButton();
    std::string NextAxis();
    std::string NextHudButton();
    const std::vector<std::string>& templates() const { return bot_->templates_; }

    // The player's position and heading, false without a player.
    bool Player(Vec3& position, float& yaw) const;
    // Where the on-screen joystick's centre is, in touch coordinates; false when it is hidden.
    bool JoystickCentre(Vec2& centre) const;

private:
    void Add(double after, ScriptStep step);
    Bot* bot_;
    Scene* scene_;
    double now_;
};

} // namespace nagar::sim
