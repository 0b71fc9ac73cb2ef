// The plan is drawn in a fixed order (grid, districts, then each block from the south-west,
// row by row) from one random stream, so a seed always gives the same city.
#include "CityLayout.h"

#include "CityPalette.h"

#include "engine/base/MathUtil.h"
#include "engine/base/Random.h"

#include <algorithm>
#include <cmath>

namespace nagar {
namespace {

// Where the districts sit, as fractions of the grid (0 south-west, 1 north-east), so a grid of
// another size keeps the same arrangement: the market by the water, downtown to the north,
// the park to the south-east with the fairground plaza at its edge.
struct Area {
    // Both bounds are inclusive and in x0, x1, z0, z1 order. DistrictOf tests a block's centre,
    // not its edges: with 9 blocks the centres in x are 0.056, 0.167 and so on, so the park takes
    // columns 5 and 6 (0.611, 0.722) but not 7 (0.833), which leaves that column to the fairground
    // plaza.
    float x0, x1, z0, z1;
    bool Has(float fx, float fz) const { return fx >= x0 && fx <= x1 && fz >= z0 && fz <= z1; }
};
constexpr Area kDowntown{0.45f, 0.78f, 0.55f, 0.88f};
constexpr Area kMarket{0.10f, 0.44f, 0.22f, 0.55f};
constexpr Area kPark{0.55f, 0.78f, 0.10f, 0.33f};
constexpr Vec2 kMarketPlaza{0.28f, 0.39f};
constexpr Vec2 kPond{0.61f, 0.17f};
constexpr Vec2 kFairPlaza{0.83f, 0.17f};

// Market copies these values into BuildingPlan::streetSide, whose meaning is fixed in the header
// (0 is -Z, 1 is +X, 2 is +Z, 3 is -X), so renumbering them here would move the awnings to other
// walls.
enum Side { kSouth = 0, kEast = 1, kNorth = 2, kWest = 3 };

// Limits in metres for the lots of one row: depth away from the street, front along it, and the
// gap to the next lot. The styles below are filled in by position, so the order of the fields
// matters. frontMin must stay above zero, or Row might not move forward.
struct RowStyle {
    float depthMin, depthMax;
    float frontMin, frontMax;
    float gapMin, gapMax;
};

// Gives the index of the block that holds fraction f of the grid: 0.28 of 9 blocks is 2.52, so
// block 2. The clamp keeps f = 1, which would give n, inside the grid.
int Nearest(int n, float f) { return Clamp(int(std::floor(f * float(n))), 0, n - 1); }

// A lot along one side of the block's inner rectangle: `along` runs parallel to the street.
GroundRect LotOnSide(const GroundRect& inner, int side, float a0, float a1, float depth) {
    // a0 and a1 are X values for the south and north sides and Z values for the west and east
    // sides. The street edge lies on the inner rectangle's border and the depth grows inwards from
    // there, so a deeper lot takes ground from the courtyard and not from the pavement.
    switch (side) {
    case kSouth:
        return {a0, inner.minZ, a1, inner.minZ + depth};
    case kNorth:
        return {a0, inner.maxZ - depth, a1, inner.maxZ};
    case kWest:
        return {inner.minX, a0, inner.minX + depth, a1};
    default:
        return {inner.maxX - depth, a0, inner.maxX, a1};
    }
}

class Planner {
public:
    // random_ is one running stream, so a planner is good for one Run; a second Run would start
    // wherever the first one stopped. Run takes the seed again just to record it in the layout.
    Planner(uint64_t seed, const CityParams& p) : random_(seed), p_(p) {}

    CityLayout Run(uint64_t seed) {
        CityLayout city;
        // Must come before Grid, since CityLayout::IsAvenue reads city.params to choose the road
        // widths.
        city.params = p_;
        city.seed = seed;
        Grid(city);
        // x runs fastest, which is the order CityLayout::Block relies on when it works out an
        // index.
        for (int iz = 0; iz < p_.blocks; ++iz)
            for (int ix = 0; ix < p_.blocks; ++ix) city.blocks.push_back(Block(city, ix, iz));
        Roads(city);
        // Lamps also draws the avenue trees from the random stream, after the last block is
        // planned, so these trees come behind the block's own in its list. Start has to follow,
        // because it removes some of the lamps placed here.
        for (BlockPlan& b : city.blocks) Lamps(city, b);
        Start(city);
        return city;
    }

private:
    float Range(float a, float b) { return random_.Range(a, b); }
    bool Chance(float p) { return random_.Value() < p; }
    int Pick(int count) { return random_.RangeExclusive(0, count); }

    void Grid(CityLayout& city) {
        const int n = p_.blocks;
        // There is one more line than there are blocks, so block i always has line i on its low
        // side and line i + 1 on its high side.
        for (int i = 0; i <= n; ++i)
            city.lineWidths.push_back(city.IsAvenue(i) ? p_.avenueWidth : p_.streetWidth);
        // Lines are first laid out from 0: the next centre is half this road, one block and half
        // the next road away. With the defaults the first step is 7 + 110 + 4.5 = 121.5 m and the
        // second, between two streets, 4.5 + 110 + 4.5 = 119 m.
        city.lines.push_back(0);
        for (int i = 0; i < n; ++i)
            city.lines.push_back(city.lines.back() + city.lineWidths[size_t(i)] * 0.5f + p_.blockSize +
                                 city.lineWidths[size_t(i) + 1] * 0.5f);
        // Shifting by half the total length centres the grid on the origin. The default 1086 m
        // then runs from -543 to 543, and with half an avenue added the streets end at -550 and
        // 550. One list serves both axes, so the grid is square.
        const float middle = city.lines.back() * 0.5f;
        for (float& l : city.lines) l -= middle;
        const float lo = city.lines.front() - city.lineWidths.front() * 0.5f;
        const float hi = city.lines.back() + city.lineWidths.back() * 0.5f;
        city.streets = {lo, lo, hi, hi};
        city.quayX = lo - p_.promenadeWidth;
        city.quayZ = lo - p_.promenadeWidth;
        city.land = {city.quayX, city.quayZ, hi + p_.landBeyond, hi + p_.landBeyond};
    }

    District DistrictOf(int ix, int iz) const {
        const int n = p_.blocks;
        const float fx = (float(ix) + 0.5f) / float(n), fz = (float(iz) + 0.5f) / float(n);
        // The two plazas are tested before the areas because the market plaza lies inside kMarket
        // and would otherwise become a plain market block. With 9 blocks they are (2, 3) and (7,
        // 1).
        if (ix == Nearest(n, kMarketPlaza.x) && iz == Nearest(n, kMarketPlaza.y))
            return District::MarketPlaza;
        if (ix == Nearest(n, kFairPlaza.x) && iz == Nearest(n, kFairPlaza.y)) return District::Plaza;
        if (kDowntown.Has(fx, fz)) return District::Downtown;
        if (kPark.Has(fx, fz)) return District::Park;
        if (kMarket.Has(fx, fz)) return District::Market;
        return District::Residential;
    }

    BlockPlan Block(const CityLayout& city, int ix, int iz) {
        BlockPlan b;
        b.ix = ix;
        b.iz = iz;
        b.district = DistrictOf(ix, iz);
        const auto& L = city.lines;
        const auto& W = city.lineWidths;
        // The pad runs from road edge to road edge. Grid spaced the lines by the same half widths,
        // so it is blockSize on a side whatever roads surround it; by default the inner rectangle
        // is then 102 m.
        b.pad = {L[size_t(ix)] + W[size_t(ix)] * 0.5f, L[size_t(iz)] + W[size_t(iz)] * 0.5f,
                 L[size_t(ix) + 1] - W[size_t(ix) + 1] * 0.5f, L[size_t(iz) + 1] - W[size_t(iz) + 1] * 0.5f};
        b.inner = b.pad.Shrunk(p_.pavementWidth);
        switch (b.district) {
        case District::Downtown:
            Downtown(b);
            break;
        case District::Market:
            Market(b, {});
            break;
        case District::MarketPlaza:
            Market(b, {kNorth});
            break;
        case District::Residential:
            Residential(b);
            break;
        case District::Park:
            // The pond goes into a single block of the park, (5, 1) in the default grid, and
            // appears only if DistrictOf made that block a park.
            Park(b, ix == Nearest(p_.blocks, kPond.x) && iz == Nearest(p_.blocks, kPond.y));
            break;
        case District::Plaza:
            FairPlaza(b);
            break;
        }
        return b;
    }

    // Walks one side of the block placing lots; `make` turns each lot into a building.
    template <class Make>
    void Row(BlockPlan& b, int side, float from, float to, const RowStyle& s, Make make) {
        // Each pass moves on by at least frontMin, so the walk ends, and a stretch shorter than
        // frontMin, or a negative one, gets no lot.
        float a = from;
        while (to - a >= s.frontMin) {
            float front = Range(s.frontMin, s.frontMax);
            // A remainder too short for another lot is joined to this one, so a front can exceed
            // frontMax. With the market's 8 to 14 m, 20 m left and a draw of 13 would leave 7, so
            // the lot becomes 20 m. The gap is not counted in this test, so a row with gaps may
            // still end in a short open strip.
            if (to - a - front < s.frontMin) front = to - a; // the last lot takes the rest
            const float depth = Range(s.depthMin, s.depthMax);
            make(LotOnSide(b.inner, side, a, a + front, depth), side);
            a += front + Range(s.gapMin, s.gapMax);
        }
    }

    // Rows on every side not listed in `open`; corners belong to the south and north rows.
    template <class Make>
    void Perimeter(BlockPlan& b, const RowStyle& s, std::initializer_list<int> open, Make make) {
        auto isOpen = [&](int side) { return std::find(open.begin(), open.end(), side) != open.end(); };
        const GroundRect& in = b.inner;
        if (!isOpen(kSouth)) Row(b, kSouth, in.minX, in.maxX, s, make);
        if (!isOpen(kNorth)) Row(b, kNorth, in.minX, in.maxX, s, make);
        // The side rows start behind the deepest lot the south row could hold, since the real
        // depths vary, plus 1 m. For the market that is 17 m from each closed end, leaving 68 of
        // the default 102 m. Beside an open side they run right up to its edge.
        const float z0 = isOpen(kSouth) ? in.minZ : in.minZ + s.depthMax + 1.0f;
        const float z1 = isOpen(kNorth) ? in.maxZ : in.maxZ - s.depthMax - 1.0f;
        if (!isOpen(kWest)) Row(b, kWest, z0, z1, s, make);
        if (!isOpen(kEast)) Row(b, kEast, z0, z1, s, make);
    }

    // The margin of 1.5 m beyond the deepest lot keeps the yard clear of the buildings on all four
    // sides.
    static GroundRect Courtyard(const BlockPlan& b, float depth) { return b.inner.Shrunk(depth + 1.5f); }

    void Downtown(BlockPlan& b) {
        const Vec3 c = b.inner.Centre();
        const GroundRect lots[] = {{b.inner.minX, b.inner.minZ, c.x, c.z},
                                   {c.x, b.inner.minZ, b.inner.maxX, c.z},
                                   {b.inner.minX, c.z, c.x, b.inner.maxZ},
                                   {c.x, c.z, b.inner.maxX, b.inner.maxZ}};
        for (const GroundRect& lot : lots) {
            // Taking 4 m off the lot leaves at least that much slack, more than the 2 m offset
            // below, so the footprint stays within its lot. A default lot is 51 m, so there the
            // drawn 24 to 40 m holds unchanged.
            BuildingPlan t;
            const float w = std::min(Range(24, 40), lot.width() - 4),
                        d = std::min(Range(24, 40), lot.depth() - 4);
            // Towers stand toward the street corner of their lot, leaving a plaza behind.
            const float slackX = lot.width() - w, slackZ = lot.depth() - d;
            // The comparison tells the western lots from the eastern ones. Western buildings start
            // 0 to 2 m from the inner edge; eastern ones are pushed by the slack so that their far
            // wall ends 0 to 2 m from it. The next line does the same for south and north.
            const float x0 = lot.minX + (lot.minX <= b.inner.minX ? Range(0, 2) : slackX - Range(0, 2));
            const float z0 = lot.minZ + (lot.minZ <= b.inner.minZ ? Range(0, 2) : slackZ - Range(0, 2));
            t.footprint = {x0, z0, x0 + w, z0 + d};
            if (Chance(0.25f)) {
                t.style = BuildingStyle::Apartment;
                t.height = kStoreyHeight * float(random_.RangeInclusive(6, 10));
                t.colour = Pick(8);
            } else {
                t.style = BuildingStyle::Tower;
                // Rounds to whole storeys: 100 m is 28.57 storeys, so it becomes 29 storeys or
                // 101.5 m. The results run from 38.5 to 119 m.
                t.height = std::round(Range(40, 120) / kStoreyHeight) * kStoreyHeight;
                t.colour = Pick(3);
                if (Chance(0.45f)) t.setbackHeight = kStoreyHeight * float(random_.RangeInclusive(3, 6));
            }
            b.buildings.push_back(t);
        }
        b.plazas.push_back(b.inner);
        for (int i = 0; i < 4; ++i) {
            const Vec3 at = b.inner.Centre() + Vec3{Range(-4, 4), 0, Range(-4, 4)};
            // Braced lists evaluate their values from left to right, which fixes the order of the
            // draws. As arguments of an ordinary function call the order would be up to the
            // compiler, and one seed could give different cities.
            b.trees.push_back({at, Range(5, 7), Range(1.8f, 2.4f), Chance(0.5f)});
        }
    }

    void Market(BlockPlan& b, std::initializer_list<int> open) {
        const RowStyle s{12, 16, 8, 14, 0, 0.6f};
        Perimeter(b, s, open, [&](const GroundRect& lot, int side) {
            BuildingPlan shop;
            shop.footprint = lot;
            shop.style = BuildingStyle::Shop;
            shop.height = kStoreyHeight * float(random_.RangeInclusive(2, 3)) + 0.6f;
            shop.colour = Pick(8);
            shop.streetSide = side;
            shop.awning = Pick(4);
            b.buildings.push_back(shop);
        });
        GroundRect yard = b.inner.Shrunk(s.depthMax + 1.5f);
        if (open.size() > 0) {
            // The open side's plaza reaches the pavement.
            yard = {b.inner.minX + s.depthMax + 1.5f, b.inner.minZ + s.depthMax + 1.5f,
                    b.inner.maxX - s.depthMax - 1.5f, b.inner.maxZ};
            b.plazas.push_back({b.inner.minX, b.inner.minZ, b.inner.maxX, b.inner.maxZ});
            const Vec3 c = yard.Centre();
            // Six trees in a ring of 16 m radius, its middle 6 m south of c. The northernmost
            // stand about 7.9 m north of c, short of the first stalls at 16 m.
            for (int i = 0; i < 6; ++i) {
                const float angle = float(i) * 60.0f * kDeg2Rad;
                b.trees.push_back({c + Vec3{std::cos(angle) * 16, 0, std::sin(angle) * 16 - 6},
                                   Range(5, 6.5f), Range(1.8f, 2.2f), i % 2 == 0});
            }
            for (int i = 0; i < 4; ++i)
                b.benches.push_back(
                    {c + Vec3{i < 2 ? -8.0f : 8.0f, 0, i % 2 ? 4.0f : -14.0f}, i < 2 ? 90.0f : 270.0f});
            // Two rows of stalls facing each other, between the trees and the player's start.
            for (int i = 0; i < 6; ++i)
                b.stalls.push_back({c + Vec3{i < 3 ? -7.0f : 7.0f, 0, 16.0f + 5.0f * float(i % 3)},
                                    i < 3 ? 270.0f : 90.0f, Pick(4)});
        } else {
            b.plazas.push_back(b.inner);
            // A covered market hall in the courtyard.
            BuildingPlan hall;
            // The hall keeps 9 m of open ground to the yard's edge on all sides: the default yard
            // of 67 m gives a hall 49 m square. Its streetSide stays -1, as it faces no street.
            hall.footprint = yard.Shrunk(9);
            hall.style = BuildingStyle::Shop;
            hall.height = 6.6f;
            hall.colour = Pick(8);
            b.buildings.push_back(hall);
        }
    }

    void Residential(BlockPlan& b) {
        const RowStyle s{10, 15, 11, 22, 1.5f, 4.5f};
        Perimeter(b, s, {}, [&](const GroundRect& lot, int side) {
            BuildingPlan h;
            h.colour = Pick(8);
            // Chance stands first so that each lot uses up one draw whatever its size; testing the
            // size first would shift the rest of the stream. A lot of 15 by 12.5 m (187.5 square
            // metres) is large enough, one of 14.5 by 12.2 m is not. Width is measured along X, so
            // for west and east lots it is the depth from the street.
            if (Chance(0.4f) && lot.width() > 14 && lot.depth() > 12 && lot.width() * lot.depth() > 180) {
                h.style = BuildingStyle::Apartment;
                h.height = kStoreyHeight * float(random_.RangeInclusive(4, 6)) + 0.6f;
                h.footprint = lot;
            } else {
                h.style = BuildingStyle::House;
                h.height = kStoreyHeight * 2;
                h.pitchedRoof = true;
                // Houses sit back from the pavement behind a small front strip.
                const float back = Range(0.5f, 2.0f);
                // Only the wall on the street side moves; the back wall stays on the lot's line,
                // so the house gets shallower, down to 8 m for a 10 m lot.
                h.footprint = lot;
                switch (side) {
                case kSouth:
                    h.footprint.minZ += back;
                    break;
                case kNorth:
                    h.footprint.maxZ -= back;
                    break;
                case kWest:
                    h.footprint.minX += back;
                    break;
                default:
                    h.footprint.maxX -= back;
                    break;
                }
            }
            b.buildings.push_back(h);
        });
        b.plazas.push_back(b.inner);
        const GroundRect yard = Courtyard(b, s.depthMax);
        b.lawns.push_back(yard);
        for (int i = 0; i < 6; ++i) {
            // Trunks keep 4 m from the yard's edge, so that crowns of up to 3 m do not reach over
            // the lawn's border.
            const Vec3 at{Range(yard.minX + 4, yard.maxX - 4), 0, Range(yard.minZ + 4, yard.maxZ - 4)};
            b.trees.push_back({at, Range(5, 8), Range(2, 3), Chance(0.5f)});
        }
    }

    void Park(BlockPlan& b, bool pond) {
        const Vec3 c = b.pad.Centre();
        b.lawns.push_back(b.inner);
        const float half = 2.0f; // paths 4 m wide, crossing in the middle from pavement to pavement
        b.paths.push_back({b.inner.minX, c.z - half, b.inner.maxX, c.z + half});
        b.paths.push_back({c.x - half, b.inner.minZ, c.x + half, b.inner.maxZ});
        if (pond) {
            b.hasPond = true;
            // The pond is centred halfway between the crossing and the north-east corner of the
            // inner rectangle. In a default block that is 25.5 m from the crossing each way, so
            // its near edges are 11.5 and 16.5 m from the path centre lines.
            const Vec3 q{(c.x + b.inner.maxX) * 0.5f, 0, (c.z + b.inner.maxZ) * 0.5f};
            b.pond = {q.x - 14, q.z - 9, q.x + 14, q.z + 9};
        }
        // Rejects points within 2.5 m of a path's edge, or within 4 m of the pond, as shrinking by
        // a negative amount grows the rectangle. It reads b.hasPond and b.pond, so the pond must
        // be set before the trees are drawn.
        auto clear = [&](float x, float z) {
            if (std::fabs(x - c.x) < half + 2.5f || std::fabs(z - c.z) < half + 2.5f) return false;
            if (b.hasPond && b.pond.Shrunk(-4).Contains(x, z)) return false;
            return true;
        };
        // The limit on tries ends the loop even where few points are clear, so a park may get
        // fewer than 36 trees. A rejected point has still used two draws, so changing clear() also
        // changes what is drawn afterwards.
        for (int tries = 0, placed = 0; tries < 200 && placed < 36; ++tries) {
            const float x = Range(b.inner.minX + 3, b.inner.maxX - 3),
                        z = Range(b.inner.minZ + 3, b.inner.maxZ - 3);
            if (!clear(x, z)) continue;
            b.trees.push_back({{x, 0, z}, Range(5, 9), Range(2, 3.4f), Chance(0.5f)});
            ++placed;
        }
        // Benches face the paths, a few metres from the crossing.
        const float offsets[] = {-30, -16, 16, 30};
        for (float o : offsets) {
            b.benches.push_back({{c.x + o, 0, c.z + half + 0.9f}, 180});
            b.benches.push_back({{c.x - half - 0.9f, 0, c.z + o}, 90});
        }
    }

    void FairPlaza(BlockPlan& b) {
        b.plazas.push_back(b.inner);
        const GroundRect ring = b.inner.Shrunk(3);
        // An eighth is exact in binary, so the loop makes exactly eight steps with no rounding
        // drift. On the default 96 m ring the trees stand 12 m apart, and the north row is shifted
        // by half a step, 6 m. Nothing here draws from the random stream.
        for (float t = 0; t < 1.0f; t += 0.125f) {
            b.trees.push_back({{Lerp(ring.minX, ring.maxX, t), 0, ring.minZ}, 6, 2, false});
            b.trees.push_back({{Lerp(ring.minX, ring.maxX, t + 0.0625f), 0, ring.maxZ}, 6, 2, true});
        }
    }

    void Roads(CityLayout& city) {
        const auto& L = city.lines;
        const auto& W = city.lineWidths;
        const int n = p_.blocks;
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j) {
                JunctionPlan jn;
                jn.centre = {L[size_t(i)], 0, L[size_t(j)]};
                jn.area = {L[size_t(i)] - W[size_t(i)] * 0.5f, L[size_t(j)] - W[size_t(j)] * 0.5f,
                           L[size_t(i)] + W[size_t(i)] * 0.5f, L[size_t(j)] + W[size_t(j)] * 0.5f};
                jn.lineX = i;
                jn.lineZ = j;
                jn.avenues = city.IsAvenue(i) && city.IsAvenue(j);
                city.junctions.push_back(jn);
            }
        // Adds the stretch of a line between junctions `from` and `from` + 1, cut back to the
        // edges of the two junctions so that the asphalt areas touch without overlapping. Start to
        // end runs toward +Z or +X. Lanes come out 3.5 m wide on a default avenue (14 / 4) and 4.5
        // m on a street (9 / 2).
        auto road = [&](int line, int from, bool alongZ) {
            RoadPlan r;
            r.avenue = city.IsAvenue(line);
            r.width = W[size_t(line)];
            r.lanesEachWay = r.avenue ? 2 : 1;
            r.laneWidth = r.width / float(2 * r.lanesEachWay);
            const float c = L[size_t(line)], a = L[size_t(from)] + W[size_t(from)] * 0.5f;
            const float e = L[size_t(from) + 1] - W[size_t(from) + 1] * 0.5f;
            if (alongZ) {
                r.start = {c, 0, a};
                r.end = {c, 0, e};
                r.area = {c - r.width * 0.5f, a, c + r.width * 0.5f, e};
            } else {
                r.start = {a, 0, c};
                r.end = {e, 0, c};
                r.area = {a, c - r.width * 0.5f, e, c + r.width * 0.5f};
            }
            city.roads.push_back(r);
        };
        for (int line = 0; line <= n; ++line)
            for (int from = 0; from < n; ++from) {
                road(line, from, true);
                road(line, from, false);
            }
    }

    // Lamps along every pavement about every 30 m, 0.6 m in from the kerb, arms over the road.
    void Lamps(const CityLayout& city, BlockPlan& b) {
        (void)city;
        const float in = 0.6f, step = 30.0f;
        auto along = [&](float a0, float a1, auto place) {
            // The 12 m keep the end lamps at least 6 m from the corners, and the row is centred on
            // the side. For 110 m, 98 / 30 gives 3 whole steps, so four lamps stand at 10, 40, 70
            // and 100 m.
            const int count = std::max(1, int(std::floor((a1 - a0 - 12.0f) / step)) + 1);
            const float used = float(count - 1) * step, first = (a0 + a1 - used) * 0.5f;
            for (int i = 0; i < count; ++i) place(first + float(i) * step);
        };
        along(b.pad.minX, b.pad.maxX, [&](float x) {
            b.lamps.push_back({{x, 0, b.pad.minZ + in}, Vec3::Back()});
            b.lamps.push_back({{x, 0, b.pad.maxZ - in}, Vec3::Forward()});
        });
        along(b.pad.minZ, b.pad.maxZ, [&](float z) {
            b.lamps.push_back({{b.pad.minX + in, 0, z}, Vec3::Left()});
            b.lamps.push_back({{b.pad.maxX - in, 0, z}, Vec3::Right()});
        });
        // Street trees between the lamps on the avenue sides.
        auto avenueSide = [&](int line) { return city.IsAvenue(line); };
        const float treeIn = 1.8f;
        auto treesAlong = [&](float a0, float a1, auto place) {
            // Uses the same step as the lamps but starts at 21 m: on a 110 m side the trees stand
            // at 21, 51 and 81 m, 11 m past a lamp. Another step or start could put a trunk next
            // to a lamp post.
            for (float a = a0 + 21.0f; a < a1 - 8.0f; a += step) place(a);
        };
        if (b.district == District::Park) return; // the park has its own trees
        // Block iz lies between lines iz and iz + 1, so its south side faces line iz and its north
        // side line iz + 1; the same holds for ix with west and east.
        if (avenueSide(b.iz))
            treesAlong(b.pad.minX, b.pad.maxX, [&](float x) {
                b.trees.push_back(
                    {{x, 0, b.pad.minZ + treeIn}, Range(4.5f, 6), Range(1.4f, 1.8f), Chance(0.5f)});
            });
        if (avenueSide(b.iz + 1))
            treesAlong(b.pad.minX, b.pad.maxX, [&](float x) {
                b.trees.push_back(
                    {{x, 0, b.pad.maxZ - treeIn}, Range(4.5f, 6), Range(1.4f, 1.8f), Chance(0.5f)});
            });
        if (avenueSide(b.ix))
            treesAlong(b.pad.minZ, b.pad.maxZ, [&](float z) {
                b.trees.push_back(
                    {{b.pad.minX + treeIn, 0, z}, Range(4.5f, 6), Range(1.4f, 1.8f), Chance(0.5f)});
            });
        if (avenueSide(b.ix + 1))
            treesAlong(b.pad.minZ, b.pad.maxZ, [&](float z) {
                b.trees.push_back(
                    {{b.pad.maxX - treeIn, 0, z}, Range(4.5f, 6), Range(1.4f, 1.8f), Chance(0.5f)});
            });
    }

    // The player stands on the market plaza near its open north edge, facing the street; the
    // car's spot is at the kerb of the near (eastbound) lane; two motorbikes stand beside it in
    // the lane's outer half, back to back, each facing a long straight of the street and clear
    // of the car's way out.
    void Start(CityLayout& city) {
        BlockPlan* plaza = nullptr;
        for (BlockPlan& b : city.blocks)
            if (b.district == District::MarketPlaza) plaza = &b;
        if (!plaza) plaza = &city.blocks[city.blocks.size() / 2];
        const float x = plaza->pad.Centre().x;
        const float kerb = plaza->pad.maxZ;
        // The player is on the raised pad, hence the kerb height, while the vehicles stand on the
        // road at y = 0. In the default city this is 13.25 m north of the last stalls and midway
        // between their two rows.
        city.playerStart = {x, p_.kerbHeight, kerb - 7.0f};
        city.playerStartYaw = 0;
        city.parkedCarSpot = {x, 0, kerb + 1.2f};
        city.parkedCarYaw = 90;
        city.motorbikeSpot = {x + 1.25f, 0, kerb + 2.55f};
        city.motorbikeYaw = 90;
        city.scooterSpot = {x - 1.45f, 0, kerb + 2.8f};
        city.scooterYaw = 270;
        // Keep the walk to the car clear of lamp posts.
        auto& lamps = plaza->lamps;
        // The z test picks the lamps along the north kerb. A side with an odd number of lamps has
        // one right at its middle: 80 m gives lamps at 10, 40 and 70 m, and the one at 40 goes.
        // The default 110 m has its nearest lamps 15 m away, so all of them stay.
        lamps.erase(std::remove_if(lamps.begin(), lamps.end(),
                                   [&](const LampPlan& l) {
                                       return std::fabs(l.base.x - x) < 7.0f && l.base.z > kerb - 2;
                                   }),
                    lamps.end());
    }

    Random random_;
    CityParams p_;
};

} // namespace

bool CityLayout::IsAvenue(int line) const {
    return line % std::max(1, params.avenueEvery) == 0 || line == params.blocks;
}

const BlockPlan* CityLayout::Block(int ix, int iz) const {
    // Positions off the grid give null, so callers can ask for a neighbour without checking the
    // border first. Otherwise the pointer refers into this layout's own vector and lasts no longer
    // than that does. Block (2, 3) of 9 per side is entry 29.
    if (ix < 0 || iz < 0 || ix >= params.blocks || iz >= params.blocks) return nullptr;
    return &blocks[size_t(iz) * size_t(params.blocks) + size_t(ix)];
}

CityLayout GenerateCityLayout(uint64_t seed, const CityParams& params) {
    CityParams p = params;
    // With a single block both plazas would fall on it and the fairground one would be lost; from
    // two blocks up they lie in different columns. The layout keeps these adjusted values, so its
    // params match the blocks it really holds.
    p.blocks = std::max(2, p.blocks);
    p.blockSize = std::max(40.0f, p.blockSize);
    return Planner(seed, p).Run(seed);
}

} // namespace nagar
