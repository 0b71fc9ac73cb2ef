#pragma once
// Builds the city into a fresh scene by running every slice, as a scene load would.

#include "content/city/City.h"
#include "engine/scene/Runtime.h"

#include <memory>

namespace nagar::testing {

inline std::shared_ptr<CityInfo> BuildCity(Scene& scene, uint64_t seed, const CityParams& params = {}) {
    auto info = std::make_shared<CityInfo>();
    SceneBuild build;
    AddCitySlices(build, info, seed, params);
    for (const auto& slice : build.slices()) slice.run(scene);
    return info;
}

} // namespace nagar::testing
