#pragma once
// A headless run of one scene: script or bot input, JSON-lines reports, invariants.

#include "Script.h"

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace nagar {
class Runtime;
class Scene;
} // namespace nagar

namespace nagar::sim {

struct SimOptions {
    std::string scene = "World";
    double seconds = 10.0; // seconds of play (frames = seconds × fps)
    double fps = 60.0;
    double reportEvery = 1.0; // seconds of play between reports; 0: only the final one
    std::vector<ScriptStep> steps;
    bool bot = false;
    uint64_t botSeed = 1;
    std::ostream* report = nullptr; // where JSON lines go; nullptr: nowhere
    // Draws the scene once the run reaches `screenshotAt` seconds of play (or its end when
    // negative); false with a message when it could not.
    std::function<bool(Scene&, std::string& error)> screenshot;
    double screenshotAt = -1.0;
};

struct SimResult {
    int exitCode = 0; // 0 ran clean; 1 the run failed (an invariant, the screenshot, the report); 2 bad input
    std::string error; // one line for the user when exitCode != 0
    uint64_t frames = 0;
    uint64_t reports = 0;
    bool reportLost = false; // the report stream failed: the error says when
    // What the bot did, by name: the actions it chose, the buttons it pressed or held and the
    // UI elements it tapped.
    std::map<std::string, int, std::less<>> botActions, botButtons, botClicks;
};

// Marks `result` failed because the report could not be written `when` ("at frame 60"), with
// the system's reason when errno holds one.
void ReportLost(SimResult& result, const std::string& when);

// What must hold at every frame: every root object's pose is a real number, and so is every
// number the report gives of the player and the camera; the player's health is in 0..100.
// Empty when it holds, else what broke ("player.slideX is nan, not a number").
std::string CheckRunInvariants(Scene& scene);

// Runs the scene named in `options` on `runtime`, whose scenes and templates are registered.
SimResult RunSim(Runtime& runtime, const SimOptions& options);

} // namespace nagar::sim
