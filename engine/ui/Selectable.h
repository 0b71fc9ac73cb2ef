#pragma once
// Base of the controls a player operates (buttons, sliders): the interactable flag, the
// colour tint of each state on a target graphic, and highlighting from code (a gamepad
// choosing a weapon on the wheel). One control per scene is selected at a time.

#include "Graphic.h"
#include "PointerEvents.h"
#include "engine/scene/Component.h"

namespace nagar::ui {

struct ColorBlock {
    Color normalColor = kWhite;
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color selectedColor{0.96f, 0.96f, 0.96f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
};

enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

class Selectable : public Component {
public:
    bool interactable = true;
    Ref<Graphic> targetGraphic; // empty: the graphic on the same object, if any
    ColorBlock colors;
    bool highlighted = false; // set from code; drawn as highlighted while interactable

    // Own flag and every canvas group above (as of the last layout pass).
    bool IsInteractable() const { return interactable && groupsAllow_; }
    // Makes this the scene's selected control (drawn selected); the previous one deselects.
    void Select();
    bool IsSelected() const;
    bool IsPressed() const { return pressedBy_ >= 0; }
    SelectionState CurrentState() const;

    void Awake() override;

protected:
    // Pointer bookkeeping the concrete controls call from their handlers.
    void PressBegan(int pointerId) { pressedBy_ = pointerId; }
    void PressEnded(int pointerId) {
        if (pressedBy_ == pointerId) pressedBy_ = -1;
    }

private:
    friend class UiSystem;
    bool groupsAllow_ = true;
    int pressedBy_ = -1;
};

} // namespace nagar::ui
