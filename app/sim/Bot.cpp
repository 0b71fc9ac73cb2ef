/*
 * Plays the game at random by planning short actions on several tracks at once. When a track is
 * free, Due draws one of its actions by weight and runs it with a BotPlanner; the seconds it
 * returns keep that track busy. An action does nothing to the game itself: the planner turns its
 * offsets into absolute times and queues steps in pending_, which the tracks share and which stays
 * sorted by time. Due then hands over the steps whose time has come. Card decks held in the bot
 * spread the choice of buttons and axes evenly across actions.
 */
#include "Bot.h"

#include "UiTap.h"

#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/OnScreenControls.h"
#include "game/core/Controls.h"
#include "game/core/Tags.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nagar::sim {

namespace {

using Verb = nagar::ScriptStep::Verb;

// --- moving ------------------------------------------------------------------------------

// Far in one direction: long enough to leave the plaza, reach the water or the edge of the land.
double WalkFar(BotPlanner& p) {
    const double d = p.Uniform(6, 20);
    p.Keep(BotTrack::Look, d); // straight on: no turning meanwhile
    // Keep does not cancel steps already queued, and a turn may be under way from the Look track,
    // so the axis is set to 0 here.
    p.Axis(0, controls::LookX, 0);
    p.Axis(0, controls::Vertical, 1);
    p.Axis(0, controls::Horizontal, p.Chance(0.3f) ? p.random().Range(-0.3f, 0.3f) : 0.0f);
    p.Axis(d, controls::Vertical, 0);
    p.Axis(d, controls::Horizontal, 0);
    return d;
}

// Running steers with the stick, so a run bends; the act track's jumps take it over kerbs and
// ledges on the way.
double RunFar(BotPlanner& p) {
    const double d = p.Uniform(5, 15);
    p.Axis(0, controls::Vertical, 1);
    p.Hold(0, controls::Run);
    // The first change comes within 3 seconds and a run lasts at least 5, so a run has at least
    // one. Stopping before d keeps a late change from following the return to centre. About half
    // the changes steer straight.
    for (double t = p.Uniform(1, 3); t < d; t += p.Uniform(1, 4))
        p.Axis(t, controls::Horizontal, p.Chance(0.5f) ? p.random().Range(-1.0f, 1.0f) : 0.0f);
    p.Release(d, controls::Run);
    p.Axis(d, controls::Vertical, 0);
    p.Axis(d, controls::Horizontal, 0);
    return d;
}

// Short stick pushes every which way, backwards included.
double Wander(BotPlanner& p) {
    const double d = p.Uniform(3, 8);
    for (double t = 0; t < d; t += p.Uniform(0.4, 2)) {
        p.Axis(t, controls::Vertical, p.random().Range(-1.0f, 1.0f));
        p.Axis(t, controls::Horizontal, p.random().Range(-1.0f, 1.0f));
    }
    p.Axis(d, controls::Vertical, 0);
    p.Axis(d, controls::Horizontal, 0);
    return d;
}

double StandStill(BotPlanner& p) { return p.Uniform(0.5, 4); }

// The on-screen joystick, dragged by a finger and held off centre.
double DragJoystick(BotPlanner& p) {
    Vec2 centre;
    // With no joystick to touch, nothing is queued and the short wait lets the Move track soon try
    // something else.
    if (!p.JoystickCentre(centre)) return p.Uniform(0.5, 2);
    const double d = p.Uniform(2, 8);
    p.Touch(0, kBotStickFinger, centre, TouchPhase::Began);
    for (double t = 0.1; t < d; t += p.Uniform(0.5, 2)) {
        // Angle 0 points along +y, and four times in five the drag stays within 0.6 radians of it;
        // otherwise it is turned half a circle. An angle of 0.6 with a reach of 100 moves the
        // finger by about 56 in x and 83 in y.
        const float angle = p.random().Range(-0.6f, 0.6f) + (p.Chance(0.8f) ? 0.0f : 3.14159f);
        const float reach = p.random().Range(20.0f, 120.0f); // pixels: past the stick's range at times
        // Measured from the fixed centre, not from the finger's last place, so the offsets do not
        // add up.
        p.Touch(t, kBotStickFinger, centre + Vec2{std::sin(angle), std::cos(angle)} * reach,
                TouchPhase::Moved);
    }
    // Lifts the finger at the returned time, since the next drag uses the same finger number.
    p.Touch(d, kBotStickFinger, centre, TouchPhase::Ended);
    return d;
}

// --- looking -----------------------------------------------------------------------------

// A held turn, one way, for a long stretch: circles and spirals when walking.
double TurnLong(BotPlanner& p) {
    const double d = p.Uniform(2, 10);
    // Size and direction are drawn separately so that the speed never comes out near 0, as a range
    // from -4 to 4 would allow.
    const float speed = p.random().Range(0.5f, 4.0f) * (p.Chance(0.5f) ? 1.0f : -1.0f);
    p.Axis(0, controls::LookX, speed);
    p.Axis(d, controls::LookX, 0);
    return d;
}

double LookUpDown(BotPlanner& p) {
    const double d = p.Uniform(0.5, 2);
    p.Axis(0, controls::LookY, p.random().Range(-3.0f, 3.0f));
    p.Axis(d, controls::LookY, 0);
    return d;
}

double LookStill(BotPlanner& p) { return p.Uniform(1, 5); }

// A finger dragged on the right half of the screen turns the view.
double TouchLook(BotPlanner& p) {
    const Vec2 screen = kSimScreen;
    Vec2 at{p.random().Range(0.55f, 0.95f) * screen.x, p.random().Range(0.3f, 0.8f) * screen.y};
    const double d = p.Uniform(1, 3);
    p.Touch(0, kBotLookFinger, at, TouchPhase::Began);
    // One step serves the whole drag, so the finger moves in a straight line, up to 30 pixels in x
    // every 0.1 seconds, until the limits stop it. The lower x limit is just past the middle,
    // which keeps it on the right half.
    const Vec2 step{p.random().Range(-30.0f, 30.0f), p.random().Range(-10.0f, 10.0f)};
    for (double t = 0.1; t < d; t += 0.1) {
        at.x = std::clamp(at.x + step.x, screen.x * 0.5f + 1.0f, screen.x - 1.0f);
        at.y = std::clamp(at.y + step.y, 1.0f, screen.y - 1.0f);
        p.Touch(t, kBotLookFinger, at, TouchPhase::Moved);
    }
    p.Touch(d, kBotLookFinger, at, TouchPhase::Ended);
    return d;
}

// --- acting ------------------------------------------------------------------------------

double Jump(BotPlanner& p) {
    p.Press(0, controls::Jump);
    return p.Uniform(0.5, 3);
}

// Run tapped twice jumps too, with the stick centred.
double DoubleTapRun(BotPlanner& p) {
    p.Press(0, controls::Run);
    p.Press(0.12, controls::Run);
    return p.Uniform(1, 3);
}

// Every button of the bindings in turn, a tap or a hold.
double TapButton(BotPlanner& p) {
    const std::string name = p.NextButton();
    // The name is empty when the bindings have no buttons; the action then just waits.
    if (!name.empty()) p.Press(0, name);
    return p.Uniform(0.3, 2);
}

double HoldButton(BotPlanner& p) {
    const std::string name = p.NextButton();
    const double d = p.Uniform(0.3, 3); // the view button held past 2 s hides the HUD
    if (!name.empty()) {
        p.Hold(0, name);
        p.Release(d, name);
    }
    return d + p.Uniform(0, 1);
}

// Every axis of the bindings in turn (triggers, the right stick, the wheel...).
double PushAxis(BotPlanner& p) {
    const std::string name = p.NextAxis();
    const double d = p.Uniform(0.5, 3);
    if (!name.empty()) {
        p.Axis(0, name, p.random().Range(-1.0f, 1.0f));
        p.Axis(d, name, 0);
    }
    return d;
}

// Whatever on-screen button is showing, in turn, tapped where it is.
double TapHud(BotPlanner& p) {
    const std::string path = p.NextHudButton();
    if (!path.empty()) p.Click(0, path);
    return p.Uniform(0.5, 2);
}

// The wheel held open on the pad, the right stick pointing at a slot, then let go: a weapon.
double PickWeapon(BotPlanner& p) {
    const float angle = p.random().Range(0.0f, 6.2832f);
    const double open = p.Uniform(0.3, 1.2);
    p.Hold(0, controls::PadWeaponWheel);
    // The stick is pushed at 0.1, before the earliest release at 0.3, and centred 0.1 after the
    // release, so it still points at the slot when the wheel closes. Cosine and sine give a full
    // push in any direction.
    p.Axis(0.1, controls::PadLookX, std::cos(angle));
    p.Axis(0.1, controls::PadLookY, std::sin(angle));
    p.Release(open, controls::PadWeaponWheel);
    p.Axis(open + 0.1, controls::PadLookX, 0);
    p.Axis(open + 0.1, controls::PadLookY, 0);
    return open + p.Uniform(0.5, 2);
}

// Aim, hold the trigger for a burst (or a flurry of punches with bare fists), stop aiming.
double AimAndFire(BotPlanner& p) {
    // With a burst of 2, Aim is pressed at 0, Fire is held from 0.3 to 2.3, Aim is pressed again
    // at 2.5 and the track is free from 2.6 at the earliest. Three times in ten the second Aim
    // press is left out.
    const double burst = p.Uniform(0.3, 3);
    p.Press(0, controls::Aim);
    p.Hold(0.3, controls::Fire);
    p.Release(0.3 + burst, controls::Fire);
    if (p.Chance(0.7f)) p.Press(0.5 + burst, controls::Aim);
    return 0.6 + burst + p.Uniform(0, 1);
}

double Punch(BotPlanner& p) {
    const int punches = p.random().RangeInclusive(1, 5);
    for (int i = 0; i < punches; ++i) p.Press(0.35 * i, controls::Fire);
    // Five punches are pressed from 0 to 1.4, and the track stays busy for at least 1.95, so the
    // last one has time before the next action.
    return 0.35 * punches + p.Uniform(0.2, 1.5);
}

double Idle(BotPlanner& p) { return p.Uniform(0.5, 3); }

// --- the world ---------------------------------------------------------------------------

// Up onto a height and off it: falls, the ragdoll and getting up.
double Drop(BotPlanner& p) {
    Vec3 at;
    float yaw;
    if (p.Player(at, yaw)) {
        // The cap keeps the target within the world's height, so a player near the top rises by
        // less than was drawn. Without a player nothing is queued, but the wait is the same.
        at.y = std::min(at.y + p.random().Range(6.0f, 60.0f), kWorldHighest);
        p.Teleport(0, at, std::fmod(yaw, 360.0f));
    }
    return p.Uniform(8, 20);
}

double SpawnNear(BotPlanner& p) {
    Vec3 at;
    float yaw;
    // The list is tested first because the index below needs at least one template. Each
    // horizontal offset is up to 30 either way, then held inside the world's limits.
    if (!p.templates().empty() && p.Player(at, yaw)) {
        const auto& list = p.templates();
        const std::string& name = list[size_t(p.random().RangeExclusive(0, int(list.size())))];
        const Vec3 spot{
            std::clamp(at.x + p.random().Range(-30.0f, 30.0f), -kWorldHalfWidth, kWorldHalfWidth),
            std::clamp(at.y + p.random().Range(0.0f, 3.0f), kWorldLowest, kWorldHighest),
            std::clamp(at.z + p.random().Range(-30.0f, 30.0f), -kWorldHalfWidth, kWorldHalfWidth)};
        p.Spawn(0, name, spot, p.random().Range(0.0f, 360.0f));
    }
    return p.Uniform(3, 15);
}

double ChangeTimeScale(BotPlanner& p) {
    static constexpr float kScales[] = {0.25f, 0.5f, 2.0f};
    const double d = p.Uniform(2, 8);
    // The upper limit is exclusive and must match the number of scales in the array.
    p.TimeScale(0, kScales[p.random().RangeExclusive(0, 3)]);
    // Restores normal speed at the moment the World track becomes free, so its next action does
    // not start under the changed scale.
    p.TimeScale(d, 1.0f);
    return d;
}

double LeaveTheWorld(BotPlanner& p) { return p.Uniform(5, 20); }

} // namespace

const std::vector<BotAction>& BotActions() {
    using T = BotTrack;
    // Each row gives a name, a track, a weight and the planning function. Weights count within
    // their own track: Move adds up to 14, so "walk far" is drawn 5 times in 14. Names are also
    // the keys under which Due counts the choices.
    static const std::vector<BotAction> actions = {
        {"walk far", T::Move, 5, WalkFar},
        {"run far", T::Move, 4, RunFar},
        {"wander", T::Move, 2, Wander},
        {"stand still", T::Move, 1, StandStill},
        {"drag the joystick", T::Move, 2, DragJoystick},
        {"turn for long", T::Look, 3, TurnLong},
        {"look up or down", T::Look, 1, LookUpDown},
        {"look still", T::Look, 2, LookStill},
        {"drag to look", T::Look, 2, TouchLook},
        {"jump", T::Act, 4, Jump},
        {"double-tap run", T::Act, 1, DoubleTapRun},
        {"tap a button", T::Act, 3, TapButton},
        {"hold a button", T::Act, 2, HoldButton},
        {"push an axis", T::Act, 1, PushAxis},
        {"tap the HUD", T::Act, 2, TapHud},
        {"pick a weapon", T::Act, 1, PickWeapon},
        {"aim and fire", T::Act, 2, AimAndFire},
        {"punch", T::Act, 1, Punch},
        {"idle", T::Act, 2, Idle},
        {"drop from a height", T::World, 2, Drop},
        {"spawn nearby", T::World, 2, SpawnNear},
        {"change the time scale", T::World, 1, ChangeTimeScale},
        {"leave the world be", T::World, 3, LeaveTheWorld},
    };
    return actions;
}

// --- the bot -----------------------------------------------------------------------------

Bot::Bot(const BindingTable& bindings, std::vector<std::string> templates, uint64_t seed,
         std::vector<BotAction> actions)
    : bindings_(bindings), templates_(std::move(templates)), actions_(std::move(actions)),
      random_(seed ^ 0xB07B07ull) {}

// upper_bound places a step after those with the same time, so equal times keep the order in which
// they were planned. A button pressed and released at one moment would otherwise risk being
// swapped.
void Bot::Add(ScriptStep step) {
    auto at = std::upper_bound(pending_.begin(), pending_.end(), step.time,
                               [](double t, const ScriptStep& s) { return t < s.time; });
    pending_.insert(at, std::move(step));
}

// Plans first and collects afterwards, so a step with offset 0 goes out in the same call. Steps
// are appended to out, which is not cleared.
void Bot::Due(double now, Scene& scene, std::vector<ScriptStep>& out) {
    for (size_t track = 0; track < size_t(BotTrack::Count); ++track) {
        // The small margin lets a time that falls short by rounding count as reached.
        if (busyUntil_[track] > now + 1e-9) continue;
        int total = 0;
        for (const BotAction& a : actions_)
            if (size_t(a.track) == track) total += std::max(0, a.weight);
        if (total == 0) {
            // A track without usable actions is put to rest for good, which also keeps an empty
            // range from the random draw below.
            busyUntil_[track] = std::numeric_limits<double>::infinity();
            continue;
        }
        int pick = random_.RangeExclusive(0, total);
        for (const BotAction& a : actions_) {
            if (size_t(a.track) != track || a.weight <= 0) continue;
            // Subtracts weights until the number goes below 0. With Look's 3, 1, 2, 2 and a pick
            // of 4, it becomes 1, then 0, then -2, so the third action is taken.
            if ((pick -= a.weight) >= 0) continue;
            // The returned seconds overwrite this track's busy time, so an action can use Keep to
            // hold another track but not to extend its own.
            BotPlanner planner(*this, scene, now);
            // Never less than a frame or two, so a track cannot spin within one frame.
            busyUntil_[track] = now + std::max(0.05, a.plan(planner));
            ++chosen_[std::string(a.name)];
            break;
        }
    }
    size_t n = 0;
    while (n < pending_.size() && pending_[n].time <= now + 1e-9) ++n;
    // Counts before the steps are moved out, while their names are still there. Releases are left
    // out, so a hold counts once.
    for (size_t i = 0; i < n; ++i) {
        const ScriptStep& s = pending_[i];
        if (s.input && (s.input->verb == Verb::Press || s.input->verb == Verb::Hold))
            ++buttonsUsed_[s.input->name];
        if (s.verb == "click") ++clicked_[s.args[0]];
    }
    out.insert(out.end(), std::make_move_iterator(pending_.begin()),
               std::make_move_iterator(pending_.begin() + std::ptrdiff_t(n)));
    // Removes the moved-from steps; they are the front of the list because it is sorted by time.
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(n));
}

// --- planning ----------------------------------------------------------------------------

void BotPlanner::Keep(BotTrack track, double seconds) {
    double& until = bot_->busyUntil_[size_t(track)];
    // Taking the maximum means a track can be held longer but never freed early.
    until = std::max(until, now_ + seconds);
}

void BotPlanner::Add(double after, ScriptStep step) {
    // Offsets count from the moment of planning, and a negative one is treated as now.
    step.time = now_ + std::max(0.0, after);
    bot_->Add(std::move(step));
}

namespace {
ScriptStep InputStep(Verb verb, std::string_view name) {
    ScriptStep s;
    s.verb = "input";
    s.input = nagar::ScriptStep{};
    s.input->verb = verb;
    s.input->name = std::string(name);
    return s;
}
} // namespace

void BotPlanner::Axis(double after, std::string_view name, float value) {
    ScriptStep s = InputStep(Verb::Axis, name);
    s.input->value = value;
    Add(after, std::move(s));
}
void BotPlanner::Hold(double after, std::string_view button) { Add(after, InputStep(Verb::Hold, button)); }
void BotPlanner::Release(double after, std::string_view button) {
    Add(after, InputStep(Verb::Release, button));
}
void BotPlanner::Press(double after, std::string_view button) { Add(after, InputStep(Verb::Press, button)); }

void BotPlanner::Touch(double after, int finger, Vec2 position, TouchPhase phase) {
    ScriptStep s = InputStep(Verb::Touch, {});
    s.input->fingerId = finger;
    // Keeps the finger on the screen, as a joystick drag of up to 120 pixels can otherwise run
    // past its edge.
    s.input->position = {std::clamp(position.x, 0.0f, kSimScreen.x),
                         std::clamp(position.y, 0.0f, kSimScreen.y)};
    s.input->phase = phase;
    Add(after, std::move(s));
}

void BotPlanner::Click(double after, const std::string& path) {
    ScriptStep s;
    s.verb = "click";
    s.args = {path};
    Add(after, std::move(s));
}

void BotPlanner::Teleport(double after, Vec3 position, float yaw) {
    ScriptStep s;
    s.verb = "teleport";
    s.args = {"player"};
    s.position = position;
    s.yaw = yaw;
    Add(after, std::move(s));
}

void BotPlanner::Spawn(double after, const std::string& templateName, Vec3 position, float yaw) {
    ScriptStep s;
    s.verb = "spawn";
    s.args = {templateName};
    s.position = position;
    s.yaw = yaw;
    Add(after, std::move(s));
}

void BotPlanner::TimeScale(double after, float scale) {
    ScriptStep s;
    s.verb = "timescale";
    s.value = scale;
    Add(after, std::move(s));
}

namespace {
// Deals the next card, reshuffling a full deck from `all` when it runs out.
std::string Deal(std::vector<std::string>& deck, const std::vector<std::string>& all, Random& random) {
    if (deck.empty()) {
        deck = all;
        // Swaps each place, from the last down, with one at or before it. For three cards, slot 2
        // swaps with 0 to 2, then slot 1 with 0 or 1. Cards are dealt from the back, and none
        // repeats until the deck is used up.
        for (size_t i = deck.size(); i > 1; --i)
            std::swap(deck[i - 1], deck[size_t(random.RangeExclusive(0, int(i)))]);
    }
    // Still empty only when there was nothing to deal; callers take the empty name as "do
    // nothing".
    if (deck.empty()) return {};
    std::string card = std::move(deck.back());
    deck.pop_back();
    return card;
}
} // namespace

std::string BotPlanner::NextButton() {
    std::vector<std::string> all;
    for (const ButtonBinding& b : bot_->bindings_.buttons) all.push_back(b.name);
    // The deck belongs to the bot, because a new planner is made for every action and could not
    // remember what was dealt.
    return Deal(bot_->buttonDeck_, all, random());
}

std::string BotPlanner::NextAxis() {
    std::vector<std::string> all;
    for (const AxisBinding& a : bot_->bindings_.axes) all.push_back(a.name);
    return Deal(bot_->axisDeck_, all, random());
}

std::string BotPlanner::NextHudButton() {
    // What shows changes (riding, the HUD hidden): only the buttons a tap reaches now count.
    const std::vector<std::string> now = PressableHudButtons(*scene_);
    std::vector<std::string>& deck = bot_->clickDeck_;
    // Drops cards for buttons that cannot be tapped at present. A button that has just appeared is
    // not added to a started deck and waits for the next reshuffle.
    std::erase_if(
        deck, [&](const std::string& path) { return std::find(now.begin(), now.end(), path) == now.end(); });
    return Deal(deck, now, random());
}

// With no player the outputs are left as they were, so callers must test the result before reading
// them. A position or yaw that is not finite also gives false, which keeps it out of the teleport
// and spawn steps.
bool BotPlanner::Player(Vec3& position, float& yaw) const {
    SceneObject* player = scene_->FindWithTag(tags::Player);
    if (!player) return false;
    position = player->transform().position();
    yaw = player->transform().eulerAngles().y;
    return position.IsFinite() && std::isfinite(yaw);
}

bool BotPlanner::JoystickCentre(Vec2& centre) const {
    for (ui::OnScreenJoystick* stick : scene_->FindObjectsOfType<ui::OnScreenJoystick>()) {
        if (!stick->isActiveAndEnabled()) continue;
        std::string why;
        // Takes the first enabled joystick for which a tap point is found. The reason for a
        // failure is dropped, since the next stick may still do.
        if (UiTapPoint(*scene_, UiPath(stick->gameObject()), centre, why)) return true;
    }
    return false;
}

} // namespace nagar::sim
