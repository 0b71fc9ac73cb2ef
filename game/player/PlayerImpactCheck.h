#pragma once
// A hard knock of the player's body against the world: it hurts by the impact speed and knocks
// the player down, and can splatter blood where it touched. Nothing calls it from the collision
// notifications yet; BodyImpact is the handler for whoever connects it.

#include "engine/scene/Component.h"
#include "engine/scene/Template.h"

#include <memory>
#include <vector>

namespace nagar {

class AudioClip;
class PlayerControl;

class PlayerImpactCheck : public Component {
public:
    // Faster than this (m/s) against plain world geometry hurts; faster than the splatter speed bleeds.
    static constexpr float kHurtSpeed = 13.0f, kSplatterSpeed = 4.0f;

    Ref<PlayerControl> player;
    bool BloodSplatter = false;
    TemplateRef bloodFx, bloodParticle;
    std::vector<std::shared_ptr<AudioClip>> bodySounds;

    void BodyImpact(const Collision& collision);

private:
    void Splatter(const Collision& collision);
};

} // namespace nagar
