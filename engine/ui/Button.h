#pragma once
// A clickable control: its handlers run when a pointer goes down and comes up over it while
// it is interactable.

#include "Selectable.h"

namespace nagar::ui {

class Button : public Selectable, public IPointerDown, public IPointerUp, public IPointerClick {
public:
    UiEvent<> onClick;

    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;
    void OnPointerClick(const PointerEventData& e) override;
};

} // namespace nagar::ui
