#include "SimRun.h"

#include "Bot.h"
#include "NpcReport.h"
#include "PlayerReport.h"
#include "UiTap.h"
#include "VehicleReport.h"

#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/scene/Runtime.h"
#include "engine/ui/InputBridge.h"
#include "game/core/Controls.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <optional>
#include <system_error>

namespace nagar::sim {

using Json = nlohmann::ordered_json;

namespace {

// Reports carry rounded numbers: the same run prints the same bytes, and people can read them.
double Round(double v, double unit) { return std::round(v / unit) * unit; }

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
    AddNpcReport(scene, r);
    AddCameraReport(scene, r);
    AddVehiclesReport(scene, r);
    Json events = Json::array();
    for (const GameEvent& e : rt.events().Take())
        events.push_back({{"t", Round(e.t, 1e-4)}, {"kind", e.kind}, {"name", e.name}});
    r["events"] = events;
    return r;
}

// Every number under `j` must be finite; `where` names it for the message ("player.yaw").
std::string NonFinite(const Json& j, const std::string& where) {
    if (j.is_number_float() && !std::isfinite(j.get<double>()))
        return where + " is " + std::to_string(j.get<double>());
    if (j.is_object())
        for (const auto& [key, value] : j.items())
            if (std::string why = NonFinite(value, where + "." + key); !why.empty()) return why;
    if (j.is_array())
        for (size_t i = 0; i < j.size(); ++i)
            if (std::string why = NonFinite(j[i], where + "[" + std::to_string(i) + "]"); !why.empty())
                return why;
    return {};
}

// A click is a finger down on the element's centre this frame and up the next.
constexpr int kClickFinger = 3001;
struct Tap {
    int finger;
    Vec2 at;
};

// Runs one step; empty when it ran, else why it could not.
std::string RunStep(const ScriptStep& s, Runtime& rt, ScriptedInput& input, bool& reportNow,
                    std::vector<Tap>& taps) {
    Scene& scene = *rt.activeScene();
    if (s.input) {
        input.Apply(*s.input);
    } else if (s.verb == "spawn") {
        scene.Spawn(s.args[0], s.position, Quat::Euler(0, s.yaw, 0));
    } else if (s.verb == "teleport") {
        TeleportPlayer(scene, s.position, s.yaw);
    } else if (s.verb == "timescale") {
        rt.SetTimeScale(s.value);
    } else if (s.verb == "click") {
        // A finger shows the touch controls as it lands; this one must find its target first.
        if (Input* in = rt.FindService<Input>()) in->MarkTouchSeen();
        Vec2 at;
        std::string why;
        if (!UiTapPoint(scene, s.args[0], at, why)) return "cannot click: " + why;
        const Tap tap{kClickFinger + int(taps.size()), at};
        input.TouchAt(tap.finger, tap.at, TouchPhase::Began);
        taps.push_back(tap);
    } else if (s.verb == "report") {
        reportNow = true;
    }
    return {};
}

} // namespace

std::string CheckRunInvariants(Scene& scene) {
    for (SceneObject* root : scene.RootObjects()) {
        const Vec3 p = root->transform().position();
        if (!p.IsFinite() || !root->transform().rotation().IsFinite())
            return "object '" + root->name() + "' has a position that is not a number";
    }
    Json r;
    AddPlayerReport(scene, r);
    AddCameraReport(scene, r);
    for (const char* part : {"player", "camera"})
        if (std::string why = NonFinite(r[part], part); !why.empty()) return why + ", not a number";
    if (const Json& player = r["player"]; player.is_object() && player.contains("playerHealth")) {
        const double health = player["playerHealth"].get<double>();
        if (!(health >= 0.0 && health <= 100.0))
            return "player.playerHealth is " + std::to_string(health) + ", outside 0..100";
    }
    return {};
}

void ReportLost(SimResult& result, const std::string& when) {
    // Streams keep no error of their own; the failed write just before left it in errno.
    const int err = errno;
    result.exitCode = 1;
    result.reportLost = true;
    result.error = "the report could not be written " + when;
    if (err != 0) result.error += " (" + std::generic_category().message(err) + ")";
}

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
    // Scripts and the bot press buttons through the same input layer the devices feed, and
    // touches reach the HUD the way the game wires them.
    Input* input = rt.FindService<Input>();
    if (!input) input = &rt.AddService<Input>(&rt, GameControls());
    input->SetScreenSize(kSimScreen);
    ui::ConnectUiToInput(rt, *input);
    ScriptedInput& scripted = input->AddDevice<ScriptedInput>(*input);
    std::optional<Bot> bot;
    if (options.bot) {
        // The bot plays the game; a second player is not something the game ever makes.
        std::vector<std::string> templates;
        for (std::string& name : rt.templates().Names())
            if (name != "Player") templates.push_back(std::move(name));
        bot.emplace(input->bindings(), std::move(templates), options.botSeed);
    }
    const std::vector<ScriptStep>& steps = options.steps;
    const uint64_t frames = uint64_t(std::llround(options.seconds * options.fps));
    const float dt = float(1.0 / options.fps);
    const uint64_t framesPerReport =
        options.reportEvery > 0.0
            ? std::max<uint64_t>(1, uint64_t(std::llround(options.reportEvery * options.fps)))
            : 0;
    size_t next = 0;
    // False once the report can no longer be written: the run stops rather than lose it.
    auto emit = [&](uint64_t frame) {
        Json r = MakeReport(*rt.activeScene(), rt);
        ++result.reports;
        if (!options.report) return true;
        errno = 0;
        // In pieces below the size a file stream writes straight through, so reports gather in
        // the file's buffer and reach the disk a buffer at a time, however long one report is.
        const std::string line = r.dump() + '\n';
        constexpr size_t kPiece = 512;
        for (size_t at = 0; at < line.size() && *options.report; at += kPiece)
            options.report->write(line.data() + at, std::streamsize(std::min(kPiece, line.size() - at)));
        if (*options.report) return true;
        ReportLost(result, "at frame " + std::to_string(frame));
        return false;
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
    std::vector<Tap> taps;
    std::vector<ScriptStep> botSteps;
    for (uint64_t f = 0; f < frames; ++f) {
        const double playTime = double(f) / options.fps;
        bool reportNow = false;
        for (const Tap& tap : taps) scripted.TouchAt(tap.finger, tap.at, TouchPhase::Ended);
        taps.clear();
        for (; next < steps.size() && steps[next].time <= playTime + 1e-9; ++next) {
            if (std::string why = RunStep(steps[next], rt, scripted, reportNow, taps); !why.empty()) {
                result.exitCode = 2;
                result.error = "line " + std::to_string(steps[next].line) + ": " + why;
                return result;
            }
        }
        if (bot) {
            botSteps.clear();
            bot->Due(playTime, *rt.activeScene(), botSteps);
            // What the bot planned may have gone (a hidden button); it plays on.
            for (const ScriptStep& s : botSteps) RunStep(s, rt, scripted, reportNow, taps);
        }
        rt.Step(dt);
        ++result.frames;
        if (options.screenshot && f + 1 == shotFrame && !shoot()) return result;
        if ((reportNow || (framesPerReport && (f + 1) % framesPerReport == 0)) && !emit(f + 1)) return result;
        if (options.bot || reportNow) {
            if (std::string broken = CheckRunInvariants(*rt.activeScene()); !broken.empty()) {
                result.exitCode = 1;
                result.error = "at frame " + std::to_string(f + 1) + ": " + broken;
                emit(f + 1);
                return result;
            }
        }
    }
    if (bot) {
        result.botActions = bot->chosen();
        result.botButtons = bot->buttonsUsed();
        result.botClicks = bot->clicked();
    }
    if ((!framesPerReport || frames % framesPerReport != 0) && !emit(frames)) return result;
    errno = 0;
    if (options.report && !options.report->flush()) {
        ReportLost(result, "at the end");
        return result;
    }
    if (std::string broken = CheckRunInvariants(*rt.activeScene()); !broken.empty()) {
        result.exitCode = 1;
        result.error = broken;
    }
    return result;
}

} // namespace nagar::sim
