#include "SimRun.h"

#include "PlayerReport.h"

#include "engine/base/Random.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/scene/Runtime.h"
#include "game/core/Controls.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace nagar::sim {

using Json = nlohmann::ordered_json;

namespace {

// Reports carry rounded numbers: the same run prints the same bytes, and people can read them.
double Round(double v, double unit) { return std::round(v / unit) * unit; }

double Number(const std::string& s) { return std::stod(s); }

Json MakeReport(Scene& scene, Runtime& rt) {
    Json r;
    r["t"] = Round(scene.time().time, 1e-4);
    r["frame"] = scene.time().frameCount;
    r["scene"] = scene.name();
    r["timeScale"] = Round(rt.timeScale(), 1e-4);
    AddPlayerReport(scene, r);
    Json byTag = Json::object();
    for (const auto& [tag, n] : scene.ActiveCountsByTag()) byTag[tag] = n;
    r["counts"] = {{"byTag", byTag}};
    AddCameraReport(scene, r);
    Json events = Json::array();
    for (const GameEvent& e : rt.events().Take())
        events.push_back({{"t", Round(e.t, 1e-4)}, {"kind", e.kind}, {"name", e.name}});
    r["events"] = events;
    return r;
}

// Every object's pose must stay a real number.
std::string CheckInvariants(Scene& scene) {
    for (SceneObject* root : scene.RootObjects()) {
        const Vec3 p = root->transform().position();
        if (!p.IsFinite() || !root->transform().rotation().IsFinite())
            return "object '" + root->name() + "' has a position that is not a number";
    }
    return {};
}

void RunStep(const ScriptStep& s, Runtime& rt, ScriptedInput* input, bool& reportNow) {
    Scene& scene = *rt.activeScene();
    if (s.input) {
        if (input) input->Apply(*s.input);
    } else if (s.verb == "spawn") {
        const float yaw = s.args.size() > 4 ? float(Number(s.args[4])) : 0.0f;
        scene.Spawn(s.args[0], {float(Number(s.args[1])), float(Number(s.args[2])), float(Number(s.args[3]))},
                    Quat::Euler(0, yaw, 0));
    } else if (s.verb == "teleport") {
        const float yaw = s.args.size() > 4 ? float(Number(s.args[4])) : 0.0f;
        TeleportPlayer(scene, {float(Number(s.args[1])), float(Number(s.args[2])), float(Number(s.args[3]))},
                       yaw);
    } else if (s.verb == "timescale") {
        rt.SetTimeScale(float(Number(s.args[0])));
    } else if (s.verb == "report") {
        reportNow = true;
    }
}

// The random bot: holds, taps and releases the game's buttons, pushes its axes, spawns
// templates and changes the time scale, all drawn from the seed.
std::vector<ScriptStep> BotSteps(Runtime& rt, const BindingTable& bindings, uint64_t seed, double seconds) {
    Random random(seed ^ 0xB07B07ull);
    // The bot plays the game; a second player is not something the game ever makes.
    std::vector<std::string> templates;
    for (std::string& name : rt.templates().Names())
        if (name != "Player") templates.push_back(std::move(name));
    std::vector<std::string> held;
    std::vector<ScriptStep> steps;
    auto pick = [&](const auto& list) -> const auto& {
        return list[size_t(random.RangeExclusive(0, int(list.size())))];
    };
    for (double t = 0.25; t < seconds; t += 0.25) {
        ScriptStep s;
        s.time = t;
        const int choice = random.RangeInclusive(0, 19);
        if (choice < 7 && !bindings.buttons.empty()) {
            s.input = nagar::ScriptStep{};
            s.input->name = pick(bindings.buttons).name;
            s.input->verb = choice < 3 ? nagar::ScriptStep::Verb::Press : nagar::ScriptStep::Verb::Hold;
            if (s.input->verb == nagar::ScriptStep::Verb::Hold) held.push_back(s.input->name);
        } else if (choice < 11 && !held.empty()) {
            size_t i = size_t(random.RangeExclusive(0, int(held.size())));
            s.input = nagar::ScriptStep{};
            s.input->verb = nagar::ScriptStep::Verb::Release;
            s.input->name = held[i];
            held.erase(held.begin() + long(i));
        } else if (choice < 18 && !bindings.axes.empty()) {
            s.input = nagar::ScriptStep{};
            s.input->verb = nagar::ScriptStep::Verb::Axis;
            s.input->name = pick(bindings.axes).name;
            s.input->value = random.RangeInclusive(0, 3) == 0 ? 0.0f : random.Range(-1.0f, 1.0f);
        } else if (choice < 19 && !templates.empty()) {
            s.verb = "spawn";
            s.args = {pick(templates), std::to_string(random.Range(-40.0f, 40.0f)),
                      std::to_string(random.Range(0.0f, 3.0f)), std::to_string(random.Range(-40.0f, 40.0f)),
                      std::to_string(random.Range(0.0f, 360.0f))};
        } else {
            static const char* scales[] = {"0.25", "0.5", "1", "1", "2"};
            s.verb = "timescale";
            s.args = {scales[random.RangeExclusive(0, 5)]};
        }
        if (s.input) s.verb = "input";
        steps.push_back(std::move(s));
    }
    return steps;
}

} // namespace

SimResult RunSim(Runtime& rt, const SimOptions& options) {
    SimResult result;
    for (const ScriptStep& s : options.steps)
        if (s.verb == "spawn" && !rt.templates().Contains(s.args[0])) {
            result.exitCode = 2;
            result.error = "line " + std::to_string(s.line) + ": no template named '" + s.args[0] + "'";
            return result;
        }
    rt.events().SetEnabled(true);
    if (!rt.StartScene(options.scene)) {
        std::string names;
        for (const auto& n : rt.scenes().Names()) names += (names.empty() ? "" : ", ") + n;
        result.exitCode = 2;
        result.error = "no scene named '" + options.scene + "' (scenes: " + names + ")";
        return result;
    }
    // Scripts and the bot press buttons through the same input layer the devices feed.
    Input* input = rt.FindService<Input>();
    if (!input) input = &rt.AddService<Input>(&rt, GameControls());
    ScriptedInput* scripted = &input->AddDevice<ScriptedInput>(*input);
    const BindingTable bindings = input->bindings();
    const std::vector<ScriptStep> steps =
        options.bot ? BotSteps(rt, bindings, options.botSeed, options.seconds) : options.steps;
    const uint64_t frames = uint64_t(std::llround(options.seconds * options.fps));
    const float dt = float(1.0 / options.fps);
    const uint64_t framesPerReport =
        options.reportEvery > 0.0
            ? std::max<uint64_t>(1, uint64_t(std::llround(options.reportEvery * options.fps)))
            : 0;
    size_t next = 0;
    auto emit = [&] {
        Json r = MakeReport(*rt.activeScene(), rt);
        if (options.report) *options.report << r.dump() << '\n';
        ++result.reports;
    };
    // The frame after which the screenshot is taken (the last one when no time is given).
    const uint64_t shotFrame =
        options.screenshotAt >= 0.0
            ? std::min<uint64_t>(
                  frames, std::max<uint64_t>(1, uint64_t(std::llround(options.screenshotAt * options.fps))))
            : frames;
    auto shoot = [&]() {
        std::string why;
        if (options.screenshot(*rt.activeScene(), why)) return true;
        result.exitCode = 1;
        result.error = "the screenshot failed: " + why;
        return false;
    };
    if (options.screenshot && frames == 0 && !shoot()) return result;
    for (uint64_t f = 0; f < frames; ++f) {
        const double playTime = double(f) / options.fps;
        bool reportNow = false;
        while (next < steps.size() && steps[next].time <= playTime + 1e-9)
            RunStep(steps[next++], rt, scripted, reportNow);
        rt.Step(dt);
        ++result.frames;
        if (options.screenshot && f + 1 == shotFrame && !shoot()) return result;
        if (reportNow || (framesPerReport && (f + 1) % framesPerReport == 0)) emit();
        if (options.bot || reportNow) {
            if (std::string broken = CheckInvariants(*rt.activeScene()); !broken.empty()) {
                result.exitCode = 1;
                result.error = "at frame " + std::to_string(f + 1) + ": " + broken;
                emit();
                return result;
            }
        }
    }
    if (!framesPerReport || frames % framesPerReport != 0) emit();
    if (std::string broken = CheckInvariants(*rt.activeScene()); !broken.empty()) {
        result.exitCode = 1;
        result.error = broken;
    }
    return result;
}

} // namespace nagar::sim
