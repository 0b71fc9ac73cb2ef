#pragma once
// The dogs and birds placed about the world: animated scenery with no behaviour of their own.

#include "engine/scene/Component.h"

namespace nagar {

class Transform;

class DogAI : public Component {
public:
    Ref<Transform> player;
    void Start() override;
};

class DogSit : public Component {};

class BirdAI : public Component {};

class LookAtPlayer : public Component {};

} // namespace nagar
