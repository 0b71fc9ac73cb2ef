#pragma once
// Which pairs of physics layers (0..31) collide. Belongs to the program, not to a scene, so
// it survives scene loads. Always symmetric.

#include <array>
#include <cstdint>

namespace nagar {

class LayerMatrix {
public:
    static constexpr int kLayers = 32;

    LayerMatrix() { masks_.fill(0xFFFFFFFFu); }

    void IgnoreLayerCollision(int a, int b, bool ignore = true) {
        if (!Valid(a) || !Valid(b)) return;
        const uint32_t beforeA = masks_[a], beforeB = masks_[b];
        if (ignore) {
            masks_[a] &= ~(1u << b);
            masks_[b] &= ~(1u << a);
        } else {
            masks_[a] |= 1u << b;
            masks_[b] |= 1u << a;
        }
        // Only a change counts: repeating a setting (a ridden bike does every frame) must not
        // make the physics world refilter every body.
        if (masks_[a] != beforeA || masks_[b] != beforeB) ++version_;
    }
    bool GetIgnoreLayerCollision(int a, int b) const {
        return Valid(a) && Valid(b) && !(masks_[a] & (1u << b));
    }
    // Layers that `layer` collides with, as a bit mask.
    uint32_t CollisionMask(int layer) const { return Valid(layer) ? masks_[layer] : 0u; }
    // Bumped on every change (not on a call that changes nothing), so the physics world can
    // refresh its broadphase filters.
    uint64_t version() const { return version_; }

private:
    static bool Valid(int l) { return l >= 0 && l < kLayers; }
    std::array<uint32_t, kLayers> masks_;
    uint64_t version_ = 0;
};

} // namespace nagar
