#pragma once
// The physics layer table. Numbers are fixed because masks in the scene data are bit sets
// over them (the player's ground probe uses 5, layers 0 and 2). Walkable ground stays on 0 or 2;
// trigger volumes and road-node colliders get layers of their own so ground probes never meet them.

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace nagar {

namespace layers {
inline constexpr int kCount = 32;

inline constexpr int Default = 0;
inline constexpr int TransparentFX = 1;
inline constexpr int IgnoreRaycast = 2;
inline constexpr int Water = 4;
inline constexpr int UI = 5;
inline constexpr int Player = 8;
inline constexpr int Car = 9;
inline constexpr int NoCol = 10;
inline constexpr int OtherRagdoll = 11;
inline constexpr int Trigger = 12;  // trigger volumes
inline constexpr int RoadNode = 13; // the traffic network's node colliders
} // namespace layers

// Name of a layer number; empty for an unnamed slot or a number outside 0..31.
std::string_view LayerName(int layer);
// Number of a named layer, or -1 when no layer has that name.
int NameToLayer(std::string_view name);

// Bit set of the given layer numbers; numbers outside 0..31 add nothing.
constexpr uint32_t LayerMask(std::initializer_list<int> layerNumbers) {
    uint32_t mask = 0;
    for (int layer : layerNumbers)
        if (layer >= 0 && layer < layers::kCount) mask |= uint32_t(1) << layer;
    return mask;
}
// Bit set of the named layers; an unknown name adds nothing and is reported in the log.
uint32_t MaskOf(std::initializer_list<std::string_view> layerNames);

} // namespace nagar
