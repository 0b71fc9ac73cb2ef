/*
 * Looks up bindings by name and turns them into text for players. A table row starts from one axis
 * or button, whose sources are split into a keyboard-and-mouse cell and a gamepad cell, each
 * source being put into words by DescribeSource. Empty cells come out as a dash. Nothing here
 * keeps state, so the text follows whatever table is passed in.
 */
#include "Bindings.h"

#include <algorithm>

namespace nagar {

// The first entry with the name wins. The pointer leads into the axes vector, so it holds only
// until that vector is changed.
const AxisBinding* BindingTable::FindAxis(std::string_view name) const {
    for (const AxisBinding& a : axes)
        if (a.name == name) return &a;
    return nullptr;
}

const ButtonBinding* BindingTable::FindButton(std::string_view name) const {
    for (const ButtonBinding& b : buttons)
        if (b.name == name) return &b;
    return nullptr;
}

std::string DescribeSource(const InputSource& s) {
    // Needs an entry for each button below kMouseButtonCount, because the range check below uses
    // that count and not the array's size.
    static constexpr const char* kMouseNames[] = {"left mouse button", "right mouse button",
                                                  "middle mouse button", "mouse button 4", "mouse button 5"};
    switch (s.kind) {
    case SourceKind::Key: {
        Key k = Key(s.code);
        bool arrow = k == Key::UpArrow || k == Key::DownArrow || k == Key::LeftArrow || k == Key::RightArrow;
        return std::string(KeyName(k)) + (arrow ? " arrow" : "");
    }
    case SourceKind::MouseButton:
        return s.code >= 0 && s.code < kMouseButtonCount ? kMouseNames[s.code] : "mouse button ?";
    case SourceKind::PadButton:
        return std::string(PadButtonName(PadButton(s.code)));
    case SourceKind::PadAxis:
        // Only the sign of the scale is shown; its size does not change which control the player
        // moves.
        return std::string(PadAxisName(PadAxis(s.code))) + (s.scale < 0 ? " (inverted)" : "");
    case SourceKind::MouseX:
        return "mouse left / right";
    case SourceKind::MouseY:
        return "mouse up / down";
    case SourceKind::MouseWheel:
        return "mouse wheel";
    }
    return "?";
}

namespace {

// Everything that is not a pad source falls in the keyboard-and-mouse column.
bool IsPad(const InputSource& s) { return s.kind == SourceKind::PadButton || s.kind == SourceKind::PadAxis; }

std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += ", ";
        out += p;
    }
    return out.empty() ? "–" : out;
}

// Keys of a two-way axis read as pairs ("a / d").
std::vector<std::string> Describe(const AxisBinding& a, bool pad) {
    std::vector<std::string> out;
    // Pairs are formed by position, and the longer list sets the count: two negative keys and one
    // positive key give a second pair with a dash on its right.
    size_t pairs = std::max(a.negative.size(), a.positive.size());
    for (size_t i = 0; i < pairs; ++i) {
        const InputSource* neg = i < a.negative.size() ? &a.negative[i] : nullptr;
        const InputSource* pos = i < a.positive.size() ? &a.positive[i] : nullptr;
        // Both halves must belong to the requested device group, so the negative and positive
        // lists should be kept aligned entry by entry.
        if ((neg && IsPad(*neg) != pad) || (pos && IsPad(*pos) != pad)) continue;
        out.push_back((neg ? DescribeSource(*neg) : "–") + " / " + (pos ? DescribeSource(*pos) : "–"));
    }
    for (const InputSource& s : a.analog)
        if (IsPad(s) == pad) out.push_back(DescribeSource(s));
    return out;
}

std::vector<std::string> Describe(const ButtonBinding& b, bool pad) {
    std::vector<std::string> out;
    for (const InputSource& s : b.sources)
        if (IsPad(s) == pad) out.push_back(DescribeSource(s));
    return out;
}

} // namespace

// Texts and names go into the cells verbatim, so they must not contain a pipe or a line break.
std::string BindingsMarkdown(const BindingTable& table) {
    std::string md = "| Action | Input name | Keyboard and mouse | Gamepad | Touch (`--touch`) |\n"
                     "|---|---|---|---|---|\n";
    for (const AxisBinding& a : table.axes)
        md += "| " + a.what + " | `" + a.name + "` (axis) | " + Join(Describe(a, false)) + " | " +
              Join(Describe(a, true)) + " | " + (a.onScreen.empty() ? "–" : a.onScreen) + " |\n";
    for (const ButtonBinding& b : table.buttons)
        md += "| " + b.what + " | `" + b.name + "` | " + Join(Describe(b, false)) + " | " +
              Join(Describe(b, true)) + " | " + (b.onScreen.empty() ? "–" : b.onScreen) + " |\n";
    return md;
}

} // namespace nagar
