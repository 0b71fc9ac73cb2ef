#pragma once
// Program-wide render choices that survive scene loads: the quality level and what it sets,
// the shadow settings the menu cycles, frame pacing, and the size of the screen in pixels.

#include "engine/scene/Runtime.h"

namespace nagar {

enum class ShadowResolution { Low, Medium, High, VeryHigh };
// Texels along one side of the shadow map.
int ShadowMapSize(ShadowResolution r);

class QualitySettings {
public:
    static constexpr int kLevelCount = 3; // 0 low, 1 medium, 2 high

    // Shadows from the sun reach this far from the camera, in metres; 0 turns them off.
    float shadowDistance = 40.0f;
    ShadowResolution shadowResolution = ShadowResolution::High;
    bool softShadows = true;
    // Renderers farther than farClipPlane * drawDistance are neither drawn nor visible.
    float drawDistance = 1.0f;
    // Fraction of the output size the 3D view is drawn at (0.25..1), scaled up afterwards.
    float renderScale = 1.0f;
    bool bloom = true;        // lets a camera's BloomEffect run
    int vSyncCount = 1;       // 0 off, 1 every refresh
    int targetFrameRate = 60; // -1: unlimited; used when vertical sync is off

    int level() const { return level_; }
    // Sets every field above from the level's preset; out-of-range levels are clamped.
    void SetQualityLevel(int level);

    static QualitySettings& Of(Runtime& runtime);

private:
    int level_ = 2;
};

// Pixel size of the window (or of the offscreen target); 1280x720 until a window reports.
class Display {
public:
    int width = 1280;
    int height = 720;
    float dpiScale = 1.0f; // drawable pixels per window unit
    bool fullScreen = false;

    float aspect() const { return height > 0 ? float(width) / float(height) : 1.0f; }
    static Display& Of(Runtime& runtime);
};

} // namespace nagar
