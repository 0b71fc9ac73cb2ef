#pragma once
// On a ragdoll part: logs the hardest impacts the part takes from things outside its character.

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace nagar {

class RagdollHelper;

class RagdollPartScript : public Component {
public:
    // Relative speed above which an impact is logged, m/s.
    static constexpr float kLoggedImpactSpeed = 110.0f;

    Ref<RagdollHelper> mainScript;

    void OnCollisionEnter(const Collision& collision) override;
};

} // namespace nagar
