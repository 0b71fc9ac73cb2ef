/*
 * Logs an error at start when a dog has no player assigned.
 */
#include "Animals.h"

#include "engine/base/Log.h"
#include "engine/scene/Transform.h"

namespace nagar {

void DogAI::Start() {
    if (!player) LogError("Player not assigned. Please assign the player's transform.");
}

} // namespace nagar
