#pragma once
// Pointer (mouse or touch) events and the small interfaces a component implements to hear
// them. Positions are window pixels, origin top left, y down. Down goes to the top-most
// handler under the pointer; drag and up go to the object that took the down, wherever the
// pointer is; click goes to it when the pointer comes up over the same click handler.

#include "engine/base/Vec.h"

namespace nagar::ui {

struct PointerEventData {
    int pointerId = 0;
    Vec2 position;      // now
    Vec2 delta;         // since the last event of this pointer
    Vec2 pressPosition; // where it went down
};

class IPointerDown {
public:
    virtual void OnPointerDown(const PointerEventData& e) = 0;

protected:
    ~IPointerDown() = default;
};

class IPointerUp {
public:
    virtual void OnPointerUp(const PointerEventData& e) = 0;

protected:
    ~IPointerUp() = default;
};

class IPointerClick {
public:
    virtual void OnPointerClick(const PointerEventData& e) = 0;

protected:
    ~IPointerClick() = default;
};

class IDrag {
public:
    virtual void OnDrag(const PointerEventData& e) = 0;

protected:
    ~IDrag() = default;
};

} // namespace nagar::ui
