/*
 * Resolves on-screen controls by holder name and child index into references that stay empty when
 * a lookup fails, which the switching helper then tolerates.
 */
#include "RidingButtons.h"

#include "engine/scene/Scene.h"

namespace nagar {

SceneObject* HudChild(Scene& scene, const char* holder, int index) {
    SceneObject* parent = scene.Find(holder);
    Transform* child = parent ? parent->transform().GetChild(index) : nullptr;
    return child ? &child->gameObject() : nullptr;
}

void FindRidingButtons(Scene& scene, Ref<SceneObject>& Abutton, Ref<SceneObject>& Dbutton,
                       Ref<SceneObject>& Joybutton) {
    // All three references are overwritten, even with an empty one.
    Abutton = Ref<SceneObject>(HudChild(scene, "Vehicle", kSteerLeftChild));
    Dbutton = Ref<SceneObject>(HudChild(scene, "Vehicle", kSteerRightChild));
    Joybutton = Ref<SceneObject>(HudChild(scene, "Canvas", kJoystickChild));
}

void ShowIfSet(const Ref<SceneObject>& object, bool on) {
    // Skipping an empty reference lets RidingCar switch its controls without checking each.
    if (object) object->SetActive(on);
}

} // namespace nagar
