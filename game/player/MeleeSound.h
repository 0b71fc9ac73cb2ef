#pragma once
// The short-lived object spawned where a blow lands: the clips to pick from and the source that
// plays them. Whoever spawns it picks, plays and destroys it.

#include "engine/scene/Component.h"

#include <memory>
#include <vector>

namespace nagar {

class AudioClip;
class AudioSource;

class MeleeSound : public Component {
public:
    std::vector<std::shared_ptr<AudioClip>> punchFaceClip;
    std::vector<std::shared_ptr<AudioClip>> punchClip;
    std::vector<std::shared_ptr<AudioClip>> kickClip;
    Ref<AudioSource> audioSource;
};

} // namespace nagar
