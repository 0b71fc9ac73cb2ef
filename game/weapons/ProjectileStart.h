#pragma once
// What every thrown or launched projectile does when it appears: it leaves along its forward
// at a set speed and is gone after a while. The blasts arrive with the projectiles' own
// behaviour.

#include "engine/scene/SceneObject.h"

namespace nagar {

class ProjectileStart : public Component {
public:
    bool useConstantForce = false;
    float constantForceSpeed = 0.0f; // m/s along the projectile's forward
    float despawnTime = 5.0f;        // seconds

    void Start() override;
};

} // namespace nagar
