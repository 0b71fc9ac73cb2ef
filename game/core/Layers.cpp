/*
 * Translates between layer numbers and their names and builds layer masks from names. One table of
 * 32 slots, filled at compile time, serves both directions. MaskOf looks up each name through
 * NameToLayer, so a name missing from the table costs a warning and not a wrong bit.
 */
#include "Layers.h"

#include "engine/base/Log.h"

#include <array>
#include <string>

namespace nagar {

namespace {

// Slots that are not assigned here, such as 3, keep an empty name. A new layer needs a line here
// as well as its constant.
constexpr std::array<std::string_view, layers::kCount> kLayerNames = [] {
    std::array<std::string_view, layers::kCount> names{};
    names[layers::Default] = "Default";
    names[layers::TransparentFX] = "TransparentFX";
    names[layers::IgnoreRaycast] = "Ignore Raycast";
    names[layers::Water] = "Water";
    names[layers::UI] = "UI";
    names[layers::Player] = "Player";
    names[layers::Car] = "Car";
    names[layers::NoCol] = "NoCol";
    names[layers::OtherRagdoll] = "OtherRagdoll";
    names[layers::Trigger] = "Trigger";
    names[layers::RoadNode] = "RoadNode";
    return names;
}();

} // namespace

std::string_view LayerName(int layer) {
    if (layer < 0 || layer >= layers::kCount) return {};
    return kLayerNames[size_t(layer)];
}

int NameToLayer(std::string_view name) {
    if (name.empty()) return -1; // unnamed slots are not a name
    for (int i = 0; i < layers::kCount; ++i)
        if (kLayerNames[size_t(i)] == name) return i;
    return -1;
}

// Names combine by OR, so a repeated one changes nothing. "Default" and "Ignore Raycast" give 1 |
// 4 = 5.
uint32_t MaskOf(std::initializer_list<std::string_view> layerNames) {
    uint32_t mask = 0;
    for (std::string_view name : layerNames) {
        int layer = NameToLayer(name);
        if (layer < 0) {
            LogWarning("unknown layer name \"" + std::string(name) + "\" left out of a layer mask");
            continue;
        }
        mask |= uint32_t(1) << layer;
    }
    return mask;
}

} // namespace nagar
