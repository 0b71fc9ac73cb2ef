#pragma once
// The city's shared materials and procedural textures: one Material per look, shared by every
// merged mesh that uses it, so a day-night switch edits a handful of objects.

#include "engine/render/Material.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace nagar {

struct CityPalette {
    std::shared_ptr<Material> asphalt, pavement, kerb, plaza, courtyard, lawn, path, grass, quay;
    std::shared_ptr<Material> water;
    std::shared_ptr<Material> markingWhite, markingYellow;
    std::shared_ptr<Material> roofFlat, roofTiles;
    std::shared_ptr<Material> trunk, crownLight, crownDark;
    std::shared_ptr<Material> lampPole, lampHead, bench;
    // Ground storeys of shops: shop windows, a door and a fascia, lit at night.
    std::shared_ptr<Material> shopfront;
    // Sand and pastel walls with painted window grids (the window texture tinted per colour).
    std::vector<std::shared_ptr<Material>> facades;
    // Tower curtain walls.
    std::vector<std::shared_ptr<Material>> glass;
    std::vector<std::shared_ptr<Material>> awnings;

    // Everything that glows at night: the window grids and the lamp heads.
    std::vector<std::shared_ptr<Material>> NightLit() const;
};

// Metres covered by one repeat of the window textures: four windows of 3 m across, four
// storeys of 3.5 m up.
inline constexpr float kWindowTileWidth = 12.0f;
inline constexpr float kWindowTileHeight = 14.0f;
inline constexpr float kStoreyHeight = 3.5f;
// One shop window and door along a shop's ground storey.
inline constexpr float kShopfrontWidth = 6.0f;

// Builds the palette; `seed` picks which windows are lit at night.
CityPalette MakeCityPalette(uint64_t seed);

// Day: windows dark, lamps off. Night: lit windows and lamp heads through the emission slot.
void SetCityNightLights(const CityPalette& palette, bool night);

} // namespace nagar
