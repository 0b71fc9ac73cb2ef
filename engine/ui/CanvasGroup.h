#pragma once
// Alpha and input flags for a whole subtree. Alpha multiplies down the tree; interactable and
// blocksRaycasts are and-ed down it, unless a group ignores its parents' groups.

#include "UiTypes.h"
#include "engine/scene/Component.h"

namespace nagar::ui {

class CanvasGroup : public Component {
public:
    UnitFloat alpha = 1.0f;     // clamped to 0..1 on every write
    bool interactable = true;   // buttons and sliders below respond to input
    bool blocksRaycasts = true; // false: pointers pass through everything below
    bool ignoreParentGroups = false;
};

} // namespace nagar::ui
