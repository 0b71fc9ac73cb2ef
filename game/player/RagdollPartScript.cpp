/*
 * Ignores contacts within the part's own hierarchy and logs the speed of the hard ones that
 * remain.
 */
#include "RagdollPartScript.h"

#include "engine/base/Log.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"

#include <cmath>
#include <string>

namespace nagar {

void RagdollPartScript::OnCollisionEnter(const Collision& collision) {
    if (!collision.gameObject) return;
    if (&collision.gameObject->transform().root() == &transform().root()) return; // its own body
    const float speed = collision.relativeVelocity.Magnitude();
    // Logged in hundredths: 123.456 m/s appears as 12346.
    if (speed > kLoggedImpactSpeed) LogInfo(std::to_string(long(std::lround(speed * 100.0f))));
}

} // namespace nagar
