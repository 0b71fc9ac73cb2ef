#pragma once
// Runs nagar-sim's loop in the test process and hands back its reports, as text and parsed.

#include "app/sim/SimRun.h"
#include "content/Content.h"
#include "engine/scene/Runtime.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace nagar::sim {

struct SimOutput {
    SimResult result;
    std::string text;
    std::vector<nlohmann::json> reports;
};

// Runs `o` (its `script` checked first) on a fresh runtime with all the content, seeded with
// o.botSeed.
inline SimOutput RunOptions(SimOptions o, const std::string& script = "") {
    Runtime rt(o.botSeed);
    RegisterContent(rt);
    ScriptParse p = ParseScript(script, DefaultVerbs());
    EXPECT_TRUE(p.Ok()) << p.error;
    o.steps = p.steps;
    std::ostringstream out;
    o.report = &out;
    SimOutput r;
    r.result = RunSim(rt, o);
    r.text = out.str();
    std::istringstream lines(r.text);
    for (std::string line; std::getline(lines, line);) r.reports.push_back(nlohmann::json::parse(line));
    return r;
}

inline SimOutput RunScript(const std::string& script, double seconds, double reportEvery = 0.25) {
    SimOptions o;
    o.seconds = seconds;
    o.reportEvery = reportEvery;
    return RunOptions(o, script);
}

// The first report at or after `t` seconds of play at 60 frames a second (the last one if none
// is).
inline const nlohmann::json& At(const SimOutput& out, double t) {
    for (const nlohmann::json& r : out.reports)
        if (r["frame"].get<double>() >= t * 60.0 - 1e-6) return r;
    return out.reports.back();
}

} // namespace nagar::sim
