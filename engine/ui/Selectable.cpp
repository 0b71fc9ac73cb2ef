/*
 * Works out which look a control has and handles a button's pointer events: press and release feed
 * the state through pressedBy_, and a click invokes onClick while the button is interactable.
 */
#include "Selectable.h"

#include "Button.h"
#include "UiSystem.h"
#include "engine/scene/Scene.h"

namespace nagar::ui {

void Selectable::Awake() { scene().Service<UiSystem>(); }

void Selectable::Select() { scene().Service<UiSystem>().SetSelected(this); }

bool Selectable::IsSelected() const {
    const UiSystem* ui = scene().FindService<UiSystem>();
    return ui && ui->selected() == this;
}

SelectionState Selectable::CurrentState() const {
    // The first match wins, so a control held down while its canvas group blocks interaction
    // reports Disabled, not Pressed.
    if (!IsInteractable()) return SelectionState::Disabled;
    if (IsPressed()) return SelectionState::Pressed;
    if (IsSelected()) return SelectionState::Selected;
    if (highlighted) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Button::OnPointerDown(const PointerEventData& e) {
    if (IsInteractable()) PressBegan(e.pointerId);
}

void Button::OnPointerUp(const PointerEventData& e) { PressEnded(e.pointerId); }

void Button::OnPointerClick(const PointerEventData&) {
    if (IsInteractable()) onClick.Invoke();
}

} // namespace nagar::ui
