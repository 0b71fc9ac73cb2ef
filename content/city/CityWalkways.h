#pragma once
// Where the city's people walk: the navigation geometry of the pavements, plazas, the park's
// paths, the zebra crossings and the promenades, with the buildings, trees, lamps, benches,
// stalls and the pond cut out of it. Roads and junctions stay out, so pedestrians keep to the
// pavements and cross where the crossings are.

namespace nagar {

class NavMesh;
struct CityLayout;

// Adds the walkways of `city` to `nav` as walkable boxes and obstacles (no colliders: the mesh
// is built from exactly what people may walk on).
void AddCityWalkways(NavMesh& nav, const CityLayout& city);

} // namespace nagar
