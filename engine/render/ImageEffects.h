#pragma once
// Full-screen effects, as components on a camera's object. They run after the camera has
// drawn, in the order they were added, each only while enabled.

#include "engine/scene/Component.h"

namespace nagar {

enum class ImageEffectKind { Blur, Grayscale, Bloom };

class ImageEffect : public Component {
public:
    virtual ImageEffectKind kind() const = 0;
};

// Box blur: the image is shrunk by 2^downRes, blurred `iterations` times and scaled back.
class BlurEffect : public ImageEffect {
public:
    int iterations = 2;  // 0..8
    int downRes = 1;     // 0..8
    float spread = 1.0f; // texels between taps
    ImageEffectKind kind() const override { return ImageEffectKind::Blur; }
};

class GrayscaleEffect : public ImageEffect {
public:
    float amount = 1.0f; // 0 leaves colour, 1 full grey
    ImageEffectKind kind() const override { return ImageEffectKind::Grayscale; }
};

// Glow around bright pixels; runs only when the quality settings allow bloom (high).
class BloomEffect : public ImageEffect {
public:
    float threshold = 0.8f; // brightness where glow starts
    float intensity = 0.8f;
    int iterations = 4; // blur passes at quarter size
    ImageEffectKind kind() const override { return ImageEffectKind::Bloom; }
};

} // namespace nagar
