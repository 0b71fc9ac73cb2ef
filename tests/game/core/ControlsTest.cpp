// The game's controls: every name the game reads is bound, and the players' tables are current.
#include "game/core/Controls.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace nagar {
namespace {

std::string ReadFile(const char* path) {
    std::string text;
    FILE* f = std::fopen(path, "rb");
    if (!f) return text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    return text;
}

TEST(GameControls, EveryGameNameIsBoundAndThePlayersTableIsCurrent) {
    const BindingTable t = GameControls();
    for (const char* axis : {"Horizontal", "Vertical", "Mouse X", "Mouse Y", "Mouse ScrollWheel", "PS4_R2",
                             "PS4_L2", "Ps4_RH", "Ps4_RV", "D-PadHorizontal", "MouseD", "MouseA"})
        EXPECT_NE(t.FindAxis(axis), nullptr) << axis;
    for (const char* button :
         {"Jump", "LeftShift", "F", "E",     "Q",   "QQ",        "T",      "V",      "W",      "S",     "A",
          "D",    "L",         "H", "Space", "Tab", "Backspace", "PS4_L1", "PS4_R1", "PS4_RS", "PS4_LS"})
        EXPECT_NE(t.FindButton(button), nullptr) << button;

    // CONTROLS.md beside the table and the README's controls section hold the generated table;
    // regenerate them when the controls change.
    const std::string md = BindingsMarkdown(t);
    for (const char* path : {NAGAR_CONTROLS_MD, NAGAR_README_MD}) {
        const std::string file = ReadFile(path);
        ASSERT_FALSE(file.empty()) << path;
        EXPECT_NE(file.find(md), std::string::npos) << path << " is out of date; the table is now:\n" << md;
    }
}

} // namespace
} // namespace nagar
