#pragma once
// The gun the character carries, as the character's own code and its cameras see it. The gun
// lives in the weapons library, which builds on the player; the player reaches it only
// through this face, so the dependency keeps pointing one way.

#include "engine/scene/Component.h"

namespace nagar {

class Camera;
class SceneObject;

class CarriedGun : public Component {
public:
    static constexpr int kFists = 4;
    // The three weapon buttons of the HUD, by index.
    static constexpr int kAimButton = 0, kFireButton = 1, kPunchButton = 2;

    // The selected weapon number (0..10; 4 is the bare fists).
    virtual int SelectedWeapon() const = 0;
    // One of the three weapon buttons; nullptr when the HUD has none there.
    virtual SceneObject* WeaponButton(int index) const = 0;
    // The camera shots leave from: the view toggles hand it over.
    virtual void SetWeaponCamera(Camera* camera) = 0;
};

} // namespace nagar
