/*
 * Holds the values behind the quality levels and hands out the two program-wide services for
 * quality and screen size. SetQualityLevel copies one preset row into the public fields, which
 * rendering code then reads. The Of functions look a service up first and add it on first use, so
 * later callers share the same object.
 */
#include "QualitySettings.h"

#include "engine/base/MathUtil.h"

namespace nagar {

int ShadowMapSize(ShadowResolution r) {
    switch (r) {
    case ShadowResolution::Low:
        return 512;
    case ShadowResolution::Medium:
        return 1024;
    case ShadowResolution::High:
        return 2048;
    case ShadowResolution::VeryHigh:
        return 4096;
    }
    // Reached only by a value cast from outside the enum.
    return 1024;
}

void QualitySettings::SetQualityLevel(int level) {
    // Clamping keeps the table index valid: 7 becomes 2 and -1 becomes 0.
    level_ = Clamp(level, 0, kLevelCount - 1);
    struct Preset {
        float shadowDistance;
        ShadowResolution resolution;
        bool soft;
        float drawDistance;
        float renderScale;
        bool bloom;
    };
    // Low keeps the frame cheap on phones: no shadows, a nearer horizon, a smaller 3D view.
    static const Preset kPresets[kLevelCount] = {
        {0.0f, ShadowResolution::Low, false, 0.6f, 0.75f, false},
        {20.0f, ShadowResolution::Medium, false, 0.8f, 1.0f, false},
        {40.0f, ShadowResolution::High, true, 1.0f, 1.0f, true},
    };
    const Preset& p = kPresets[level_];
    shadowDistance = p.shadowDistance;
    shadowResolution = p.resolution;
    softShadows = p.soft;
    drawDistance = p.drawDistance;
    renderScale = p.renderScale;
    bloom = p.bloom;
}

QualitySettings& QualitySettings::Of(Runtime& runtime) {
    if (auto* q = runtime.FindService<QualitySettings>()) return *q;
    return runtime.AddService<QualitySettings>();
}

Display& Display::Of(Runtime& runtime) {
    if (auto* d = runtime.FindService<Display>()) return *d;
    return runtime.AddService<Display>();
}

} // namespace nagar
