#pragma once
// The city's plan, worked out before any object exists: the street grid, the blocks with their
// districts, the buildings on each block and the park's furniture. Pure data from a seed, so
// the scene slices only turn it into meshes and colliders.

#include "engine/base/Vec.h"

#include <cstdint>
#include <vector>

namespace nagar {

enum class District { Residential, Market, MarketPlaza, Downtown, Park, Plaza };

// An axis-aligned rectangle on the ground, in metres.
struct GroundRect {
    float minX = 0, minZ = 0, maxX = 0, maxZ = 0;
    float width() const { return maxX - minX; }
    float depth() const { return maxZ - minZ; }
    Vec3 Centre(float y = 0) const { return {(minX + maxX) * 0.5f, y, (minZ + maxZ) * 0.5f}; }
    GroundRect Shrunk(float by) const { return {minX + by, minZ + by, maxX - by, maxZ - by}; }
    bool Contains(float x, float z) const { return x >= minX && x <= maxX && z >= minZ && z <= maxZ; }
    // True when the interiors overlap (touching edges do not count).
    bool Overlaps(const GroundRect& o) const {
        return minX < o.maxX && o.minX < maxX && minZ < o.maxZ && o.minZ < maxZ;
    }
};

enum class BuildingStyle { Tower, Shop, House, Apartment };

struct BuildingPlan {
    GroundRect footprint;
    float height = 10; // to the top of the walls, from the pavement
    BuildingStyle style = BuildingStyle::House;
    int colour = 0; // facade (or glass for towers) index
    // Towers: a narrower top storey group (setback) of this height, 0 for none.
    float setbackHeight = 0;
    bool pitchedRoof = false; // houses: ridge along the longer side
    int streetSide = -1;      // shops: 0 -Z, 1 +X, 2 +Z, 3 -X side faces the street (awning)
    int awning = 0;
};

struct TreePlan {
    Vec3 base;
    float height = 6;
    float crownRadius = 2;
    bool dark = false;
};

struct BenchPlan {
    Vec3 centre;
    float yaw = 0;
};

// A street lamp on the pavement; its arm reaches out over the road along `armDirection`.
struct LampPlan {
    Vec3 base;
    Vec3 armDirection;
};

// A market stall: a counter under a coloured canopy; `yaw` turns its front from -Z.
struct StallPlan {
    Vec3 centre;
    float yaw = 0;
    int canopy = 0;
};

struct BlockPlan {
    int ix = 0, iz = 0; // grid position, 0 at the south-west
    District district = District::Residential;
    GroundRect pad;   // the raised block, pavements included (kerb edge)
    GroundRect inner; // inside the pavements
    std::vector<BuildingPlan> buildings;
    std::vector<TreePlan> trees;
    std::vector<BenchPlan> benches;
    std::vector<LampPlan> lamps;
    std::vector<StallPlan> stalls;
    std::vector<GroundRect> lawns, paths;
    std::vector<GroundRect> plazas; // paved open ground inside the block
    bool hasPond = false;
    GroundRect pond;
};

// One stretch of road between two junctions, along its centre line (y = 0). Traffic keeps
// to the right: lane k (0 next to the centre line) of the direction start -> end is
// laneWidth * (k + 0.5) to the right of the centre line.
struct RoadPlan {
    Vec3 start, end;
    float width = 9;
    int lanesEachWay = 1;
    float laneWidth = 4.5f;
    bool avenue = false;
    GroundRect area; // the asphalt between the two junctions
};

struct JunctionPlan {
    Vec3 centre;
    GroundRect area;
    int lineX = 0, lineZ = 0; // the two grid lines that cross here
    bool avenues = false;     // both roads are avenues
};

struct CityParams {
    int blocks = 9;        // per side
    float blockSize = 110; // kerb to kerb, pavements included
    float avenueWidth = 14;
    float streetWidth = 9;
    int avenueEvery = 3; // lines 0, 3, 6... are avenues (the outer lines too)
    float pavementWidth = 4;
    float kerbHeight = 0.15f;
    float promenadeWidth = 14; // along the water, beyond the outer avenue
    float landBeyond = 400;    // open ground beyond the other two sides
};

struct CityLayout {
    CityParams params;
    uint64_t seed = 0;
    std::vector<float> lines;      // centre coordinate of each grid line (same on X and Z)
    std::vector<float> lineWidths; // road width of each grid line
    std::vector<BlockPlan> blocks; // row by row from the south-west, x fastest
    std::vector<RoadPlan> roads;
    std::vector<JunctionPlan> junctions;
    GroundRect streets;         // the grid out to the outer road edges
    GroundRect land;            // ground box: streets plus the open land to the north and east
    float quayX = 0, quayZ = 0; // the water starts west of quayX and south of quayZ
    float waterLevel = -1.0f;

    // Where the game begins: on the market plaza, facing the kerb where a car can park.
    Vec3 playerStart;
    float playerStartYaw = 0;
    Vec3 parkedCarSpot;
    float parkedCarYaw = 0;
    Vec3 motorbikeSpot; // the street bike, and the scooter behind it facing the other way
    float motorbikeYaw = 0;
    Vec3 scooterSpot;
    float scooterYaw = 0;

    const BlockPlan* Block(int ix, int iz) const;
    bool IsAvenue(int line) const;
};

CityLayout GenerateCityLayout(uint64_t seed, const CityParams& params = {});

} // namespace nagar
