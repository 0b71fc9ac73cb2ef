/*
 * Paints small procedural textures with flat rectangles, then attaches them to one shared set of
 * materials. MakeCityPalette is the entry point: it draws all its randomness from a single stream,
 * builds day textures and matching glow textures, and finishes in the day state. Day and night
 * differ only in each material's emission colour, so switching never repaints or swaps a texture.
 * The glow maps repeat the pixel rectangles of the day maps, and the two must be edited together.
 */
#include "CityPalette.h"

#include "engine/base/Random.h"

#include <algorithm>

namespace nagar {
namespace {

// Covers x0 to x1 - 1 and y0 to y1 - 1, clipped to the image, so a rectangle may overhang an edge
// and an empty or inverted one paints nothing. It overwrites all four channels without blending,
// so later calls win and the painters below work from back to front.
void Fill(Image& img, int x0, int y0, int x1, int y1, const Vec4& c) {
    for (int y = std::max(0, y0); y < std::min(img.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x) {
            uint8_t* p = img.Pixel(x, y);
            p[0] = ToByte(c.x);
            p[1] = ToByte(c.y);
            p[2] = ToByte(c.z);
            p[3] = ToByte(c.w);
        }
}

// Must agree with the tile size in CityPalette.h: 12 m over 4 cells is a 3 m window bay, and 14 m
// over 4 is the 3.5 m storey.
constexpr int kCells = 4;   // windows per texture side
constexpr int kCellPx = 32; // pixels per window cell

// Leaves the filter mode at its default, unlike the painted variant below. Both return an
// unpainted image; the caller fills it and then calls Apply once.
std::shared_ptr<Texture> NewTexture(const char* name, int size) {
    auto t = std::make_shared<Texture>();
    t->name = name;
    t->image = Image(size, size);
    return t;
}

// Windows, doors and joints are painted on the texel grid: up close the nearest texel draws
// them with hard edges where blending would smear them over a whole texel (tens of centimetres).
std::shared_ptr<Texture> NewPaintedTexture(const char* name, int width, int height) {
    auto t = std::make_shared<Texture>();
    t->name = name;
    t->image = Image(width, height);
    t->filterMode = FilterMode::Crisp;
    return t;
}

// A painted wall: white (tinted by the material) with deep-set dark windows and light sills.
std::shared_ptr<Texture> WindowGrid() {
    auto t = NewPaintedTexture("WindowGrid", kCells * kCellPx, kCells * kCellPx);
    Fill(t->image, 0, 0, t->width(), t->height(), {1, 1, 1, 1});
    for (int cy = 0; cy < kCells; ++cy)
        for (int cx = 0; cx < kCells; ++cx) {
            const int x = cx * kCellPx, y = cy * kCellPx;
            // Row 0 is the top of the wall, so the sill has the larger y. The glass is inset one
            // pixel on every side of this rectangle, which leaves the frame as a one-pixel rim.
            Fill(t->image, x + 8, y + 5, x + 24, y + 24, {0.55f, 0.55f, 0.55f, 1});  // frame shade
            Fill(t->image, x + 9, y + 6, x + 23, y + 23, {0.16f, 0.2f, 0.26f, 1});   // glass
            Fill(t->image, x + 9, y + 6, x + 23, y + 9, {0.3f, 0.36f, 0.44f, 1});    // sky reflection
            // Painted after the reflection so that it crosses it. Glass spans 9 to 22, so a bar on
            // 15 and 16 leaves six pixels of pane on either side.
            Fill(t->image, x + 15, y + 6, x + 17, y + 23, {0.5f, 0.5f, 0.5f, 1});    // mullion
            Fill(t->image, x + 7, y + 24, x + 25, y + 26, {0.85f, 0.85f, 0.85f, 1}); // sill
        }
    t->Apply();
    return t;
}

// Curtain wall: glass panes between light mullions, a spandrel band at each floor.
std::shared_ptr<Texture> GlassGrid() {
    auto t = NewPaintedTexture("GlassGrid", kCells * kCellPx, kCells * kCellPx);
    Fill(t->image, 0, 0, t->width(), t->height(), {0.82f, 0.85f, 0.88f, 1});
    for (int cy = 0; cy < kCells; ++cy)
        for (int cx = 0; cx < kCells; ++cx) {
            const int x = cx * kCellPx, y = cy * kCellPx;
            // The uncovered margin forms the framework, joining up with the next cell or the next
            // repeat. Across, 1 pixel at the right plus 2 at the next left make a 3-pixel mullion;
            // down, 7 rows plus 2 make the 9-row spandrel.
            Fill(t->image, x + 2, y + 2, x + 31, y + 25, {0.28f, 0.38f, 0.48f, 1});
            Fill(t->image, x + 2, y + 2, x + 31, y + 8, {0.42f, 0.52f, 0.62f, 1});
        }
    t->Apply();
    return t;
}

// Which windows glow at night: the same cell layout as the grids, a warm pane or nothing.
std::shared_ptr<Texture> LitWindows(Random& random, bool glass) {
    auto t = NewPaintedTexture(glass ? "GlassLit" : "WindowsLit", kCells * kCellPx, kCells * kCellPx);
    Fill(t->image, 0, 0, t->width(), t->height(), {0, 0, 0, 1});
    for (int cy = 0; cy < kCells; ++cy)
        for (int cx = 0; cx < kCells; ++cx) {
            // A dark window uses one draw and a lit one uses two, so changing this threshold also
            // shifts the results for every later cell.
            if (random.Value() > 0.45f) continue;
            const int x = cx * kCellPx, y = cy * kCellPx;
            const float warmth = random.Range(0.75f, 1.0f);
            // Red stays full while green and blue drop together, so a lower warmth looks more
            // orange: 0.75 gives 0.615 green and 0.375 blue, against 0.82 and 0.5 at 1.
            const Vec4 lit{1.0f, 0.82f * warmth, 0.5f * warmth, 1};
            if (glass)
                Fill(t->image, x + 2, y + 2, x + 31, y + 25, lit);
            else
                Fill(t->image, x + 9, y + 6, x + 23, y + 23, lit);
        }
    t->Apply();
    return t;
}

// A shop's ground storey, one repeat across: a fascia on top, a wide window, a door.
std::shared_ptr<Texture> Shopfront(bool lit) {
    auto t = NewPaintedTexture(lit ? "ShopfrontLit" : "Shopfront", 128, 64);
    Image& img = t->image;
    if (lit) {
        // Black marks what must not glow. The window and door below use the same pixels as the
        // glass and door of the unlit version.
        Fill(img, 0, 0, 128, 64, {0, 0, 0, 1});
        Fill(img, 8, 16, 80, 56, {1.0f, 0.9f, 0.7f, 1});
        Fill(img, 92, 18, 116, 64, {0.8f, 0.65f, 0.45f, 1});
    } else {
        Fill(img, 0, 0, 128, 64, {0.93f, 0.9f, 0.84f, 1});
        Fill(img, 0, 0, 128, 11, {0.62f, 0.28f, 0.22f, 1});   // fascia
        Fill(img, 6, 14, 82, 58, {0.85f, 0.85f, 0.82f, 1});   // window frame
        Fill(img, 8, 16, 80, 56, {0.2f, 0.25f, 0.3f, 1});     // glass
        Fill(img, 8, 16, 80, 24, {0.36f, 0.42f, 0.5f, 1});    // reflection
        Fill(img, 90, 16, 118, 64, {0.85f, 0.85f, 0.82f, 1}); // door frame
        Fill(img, 92, 18, 116, 64, {0.38f, 0.26f, 0.18f, 1}); // door
        // Stops at x = 90, where the door frame begins, so the door still reaches the ground.
        Fill(img, 0, 58, 90, 64, {0.55f, 0.55f, 0.55f, 1});   // stall riser
    }
    t->Apply();
    return t;
}

// Square paving slabs with thin joints.
std::shared_ptr<Texture> Slabs(const char* name, const Vec4& slab, const Vec4& joint, int slabsPerSide) {
    const int size = 64;
    auto t = NewPaintedTexture(name, size, size);
    Fill(t->image, 0, 0, size, size, joint);
    // slabsPerSide must be from 1 to 64, since a step of zero would never advance the loops, and
    // should divide 64 so the pattern repeats evenly. Four gives a step of 16: a 15-pixel slab and
    // a one-pixel joint.
    const int step = size / slabsPerSide;
    for (int y = 0; y < size; y += step)
        for (int x = 0; x < size; x += step) Fill(t->image, x + 1, y + 1, x + step, y + step, slab);
    t->Apply();
    return t;
}

// Fine speckle so large flat areas do not look like plastic.
std::shared_ptr<Texture> Speckle(const char* name, Random& random, float spread) {
    const int size = 64;
    auto t = NewTexture(name, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Ranges from 1 - spread up to 1, so a spread of 0.12 darkens by at most 12 percent.
            // Equal channels change the brightness but not the hue.
            const float v = 1.0f - spread + random.Value() * spread;
            Fill(t->image, x, y, x + 1, y + 1, {v, v, v, 1});
        }
    t->Apply();
    return t;
}

// Matte, untextured material. Water and tower glass are built directly instead because they need a
// specular highlight.
std::shared_ptr<Material> Paint(const char* name, const Vec4& colour) {
    auto m = std::make_shared<Material>(name, colour);
    m->specular = 0;
    return m;
}

} // namespace

// Must list the same materials that SetCityNightLights changes. The vector is new but its pointers
// are shared, so editing an entry edits the palette's own material.
std::vector<std::shared_ptr<Material>> CityPalette::NightLit() const {
    std::vector<std::shared_ptr<Material>> out = facades;
    out.insert(out.end(), glass.begin(), glass.end());
    out.push_back(lampHead);
    out.push_back(shopfront);
    return out;
}

CityPalette MakeCityPalette(uint64_t seed) {
    // The order of use is part of the result: the speckle takes 4096 draws first, then the facade
    // windows, then the tower glass. Resizing the speckle or reordering these calls lights
    // different windows for the same seed.
    Random random(seed ^ 0x9e3779b97f4a7c15ull);
    CityPalette p;
    auto speckle = Speckle("Speckle", random, 0.12f);
    p.asphalt = Paint("Asphalt", {0.24f, 0.24f, 0.26f, 1});
    p.asphalt->mainTexture = speckle;
    // Set on the material because the speckle texture itself is shared with the courtyard, lawn,
    // path, grass and flat roofs.
    p.asphalt->textureScale = {0.25f, 0.25f};
    p.pavement = Paint("Pavement", {0.66f, 0.65f, 0.63f, 1});
    p.pavement->mainTexture = Slabs("PavingSlabs", {1, 1, 1, 1}, {0.82f, 0.82f, 0.82f, 1}, 4);
    p.kerb = Paint("Kerb", {0.56f, 0.55f, 0.53f, 1});
    p.plaza = Paint("Plaza", {0.72f, 0.66f, 0.56f, 1});
    p.plaza->mainTexture = Slabs("PlazaSlabs", {1, 1, 1, 1}, {0.85f, 0.83f, 0.8f, 1}, 2);
    p.courtyard = Paint("Courtyard", {0.6f, 0.58f, 0.55f, 1});
    p.courtyard->mainTexture = speckle;
    p.lawn = Paint("Lawn", {0.42f, 0.62f, 0.3f, 1});
    p.lawn->mainTexture = speckle;
    p.path = Paint("ParkPath", {0.84f, 0.75f, 0.58f, 1});
    p.path->mainTexture = speckle;
    p.grass = Paint("Grass", {0.5f, 0.62f, 0.36f, 1});
    p.grass->mainTexture = speckle;
    p.quay = Paint("Quay", {0.62f, 0.6f, 0.56f, 1});
    p.water = std::make_shared<Material>("Water", Vec4{0.2f, 0.46f, 0.66f, 1});
    p.water->specular = 0.8f;
    p.water->smoothness = 0.85f;
    p.markingWhite = Paint("MarkingWhite", {0.93f, 0.93f, 0.9f, 1});
    p.markingYellow = Paint("MarkingYellow", {0.95f, 0.76f, 0.2f, 1});
    p.roofFlat = Paint("RoofFlat", {0.55f, 0.54f, 0.53f, 1});
    p.roofFlat->mainTexture = speckle;
    p.roofTiles = Paint("RoofTiles", {0.74f, 0.38f, 0.26f, 1});
    p.trunk = Paint("Trunk", {0.42f, 0.3f, 0.2f, 1});
    p.crownLight = Paint("CrownLight", {0.42f, 0.64f, 0.26f, 1});
    p.crownDark = Paint("CrownDark", {0.24f, 0.48f, 0.24f, 1});
    p.lampPole = Paint("LampPole", {0.25f, 0.27f, 0.28f, 1});
    p.lampHead = Paint("LampHead", {0.95f, 0.93f, 0.85f, 1});
    p.bench = Paint("Bench", {0.55f, 0.38f, 0.22f, 1});
    p.shopfront = Paint("Shopfront", {1, 1, 1, 1});
    p.shopfront->mainTexture = Shopfront(false);
    // Stays attached by day as well; the emission colour decides whether it shows.
    p.shopfront->illumTexture = Shopfront(true);

    auto windows = WindowGrid();
    auto windowsLit = LitWindows(random, false);
    // Position matters: BuildingPlan::colour is an index into this list, so inserting or
    // reordering entries repaints existing buildings.
    static const Vec4 kWalls[] = {
        {0.9f, 0.8f, 0.62f, 1},   // sand
        {0.95f, 0.91f, 0.8f, 1},  // cream
        {0.96f, 0.77f, 0.62f, 1}, // peach
        {0.93f, 0.66f, 0.58f, 1}, // salmon
        {0.72f, 0.87f, 0.76f, 1}, // mint
        {0.7f, 0.82f, 0.92f, 1},  // sky blue
        {0.83f, 0.76f, 0.88f, 1}, // lilac
        {0.88f, 0.72f, 0.44f, 1}, // ochre
    };
    int i = 0;
    for (const Vec4& c : kWalls) {
        auto m = Paint(("Facade" + std::to_string(i++)).c_str(), c);
        // All facades share one pair of textures, so they differ in tint but have the same pattern
        // of lit windows.
        m->mainTexture = windows;
        m->illumTexture = windowsLit;
        p.facades.push_back(m);
    }
    auto glass = GlassGrid();
    auto glassLit = LitWindows(random, true);
    static const Vec4 kGlass[] = {
        {0.75f, 0.88f, 1.0f, 1}, {0.72f, 0.95f, 0.92f, 1}, {0.95f, 0.86f, 0.74f, 1}};
    i = 0;
    for (const Vec4& c : kGlass) {
        auto m = std::make_shared<Material>("Glass" + std::to_string(i++), c);
        m->mainTexture = glass;
        m->illumTexture = glassLit;
        m->specular = 0.6f;
        m->smoothness = 0.8f;
        p.glass.push_back(m);
    }
    static const Vec4 kAwnings[] = {
        {0.8f, 0.25f, 0.22f, 1}, {0.15f, 0.55f, 0.55f, 1}, {0.92f, 0.7f, 0.2f, 1}, {0.3f, 0.5f, 0.25f, 1}};
    i = 0;
    for (const Vec4& c : kAwnings) p.awnings.push_back(Paint(("Awning" + std::to_string(i++)).c_str(), c));
    // Has to come last, because it walks the lists and materials filled above.
    SetCityNightLights(p, false);
    return p;
}

// The palette is const but the materials behind its pointers are not, so every mesh sharing them
// changes at once. Values are assigned outright, so repeating a call changes nothing. Shopfront
// and lamp head may be null; entries in the two lists may not.
void SetCityNightLights(const CityPalette& palette, bool night) {
    for (const auto& m : palette.facades)
        m->emissionColor = night ? Vec4{0.9f, 0.9f, 0.9f, 1} : Vec4{0, 0, 0, 1};
    for (const auto& m : palette.glass)
        m->emissionColor = night ? Vec4{0.8f, 0.8f, 0.8f, 1} : Vec4{0, 0, 0, 1};
    if (palette.shopfront)
        palette.shopfront->emissionColor = night ? Vec4{0.85f, 0.85f, 0.85f, 1} : Vec4{0, 0, 0, 1};
    if (palette.lampHead)
        palette.lampHead->emissionColor = night ? Vec4{1.0f, 0.85f, 0.55f, 1} : Vec4{0.08f, 0.08f, 0.07f, 1};
}

} // namespace nagar
