#pragma once
// A debugging aid, never on a shipped character: the Space key drops the character into a raw
// ragdoll with no get-up, to look at the joints and masses on their own.

#include "engine/scene/Component.h"

namespace nagar {

class RagdollScript : public Component {
public:
    void Start() override;
    void Tick() override;

private:
    void SetBodiesKinematic(bool kinematic);
};

} // namespace nagar
