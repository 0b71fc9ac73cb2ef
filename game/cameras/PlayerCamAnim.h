#pragma once
// The gun camera's shake pulse: every shot raises `shakeCam` for a moment. Nothing moves the
// camera from it yet; the flag is there for whatever shake the camera gains.

#include "engine/scene/SceneObject.h"

namespace nagar {

class Animator;

class PlayerCamAnim : public Component {
public:
    Ref<Animator> _camAnim;
    bool shakeCam = false;

    // `shakeCam` is true for `duration` seconds of game time from now; a new pulse while one
    // runs starts the count again, so rapid fire keeps it raised.
    void HardShake(float duration);
    Sequence HardShakes(float duration);
};

} // namespace nagar
