#pragma once
// On each bone of a pedestrian: a hard knock from anything but a person fells it and costs the
// knock's speed in health; a car always fells it; while it is down, hard hits on plain ground
// leave blood and a thud.

#include "engine/scene/Component.h"
#include "engine/scene/Template.h"

#include <memory>
#include <vector>

namespace nagar {

class AudioClip;
class RiduvoNPC;

class RiduvoImpactCheck : public Component {
public:
    static constexpr float kFellSpeed = 50.0f;  // m/s of relative speed
    static constexpr float kBloodSpeed = 44.0f; // m/s, while down

    Ref<RiduvoNPC> player;
    bool BloodSplatter = false;
    TemplateRef bloodFx;
    TemplateRef bloodParticle;
    std::vector<std::shared_ptr<AudioClip>> bodySounds;

    void OnCollisionEnter(const Collision& collision) override;

private:
    void Splatter(const Collision& collision, float speed);
};

} // namespace nagar
