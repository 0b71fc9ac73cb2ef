#pragma once
// The health bar and the slow regeneration: a few points back at random intervals while the
// player lives and is hurt. Health itself is PlayerControl's playerHealth, clamped there.

#include "engine/base/Vec.h"
#include "engine/scene/Component.h"

namespace nagar {

class PlayerControl;
namespace ui {
class Image;
class Slider;
} // namespace ui

class PlayerHealth : public Component {
public:
    // Below this the bar turns red.
    static constexpr int kLowHealth = 40;

    Ref<ui::Slider> healthBar;
    Ref<ui::Image> healthBarFill, healthBarBG;
    Vec4 greenCol{0.3f, 0.85f, 0.35f, 0.95f}, redCol{0.9f, 0.16f, 0.12f, 0.95f};
    Vec4 darkGreenCol{0.05f, 0.2f, 0.07f, 0.6f}, darkRedCol{0.25f, 0.03f, 0.03f, 0.6f};
    bool healthRegeneration = false; // hurt and alive
    bool invokeRegeneration = false; // a HealthRegen is scheduled
    Ref<PlayerControl> player;

    void Start() override;
    void PhysicsStep() override;
    // The scheduled regeneration tick.
    void HealthRegen();
};

} // namespace nagar
