/*
 * Sets the optional launch velocity if a rigid body exists, then schedules the object's removal in
 * either case.
 */
#include "ProjectileStart.h"

#include "engine/physics/RigidBody.h"
#include "engine/scene/Scene.h"

namespace nagar {

void ProjectileStart::Start() {
    if (useConstantForce)
        if (auto* body = GetComponent<RigidBody>())
            body->SetVelocity(transform().forward() * constantForceSpeed);
    scene().Destroy(gameObject(), despawnTime);
}

} // namespace nagar
