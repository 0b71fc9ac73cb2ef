/*
 * Runs a timed pulse on a flag, as a named sequence that can be restarted.
 */
#include "PlayerCamAnim.h"

namespace nagar {

void PlayerCamAnim::HardShake(float duration) {
    // An older pulse still waiting would lower the flag during the new one.
    StopSequence("HardShakes");
    StartSequence("HardShakes", HardShakes(duration));
}

Sequence PlayerCamAnim::HardShakes(float duration) {
    shakeCam = true;
    co_await Wait(duration);
    shakeCam = false;
}

} // namespace nagar
