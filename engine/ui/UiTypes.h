#pragma once
// Small value types shared by the UI components: rectangles, colours, clamped fields and
// the handler lists that buttons and sliders call.

#include "engine/base/MathUtil.h"
#include "engine/base/Vec.h"

#include <functional>
#include <utility>
#include <vector>

namespace nagar::ui {

// Axis-aligned rectangle; in layout space y grows up, on screen y grows down.
struct Rect {
    float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    float width() const { return xMax - xMin; }
    float height() const { return yMax - yMin; }
    Vec2 center() const { return {(xMin + xMax) * 0.5f, (yMin + yMax) * 0.5f}; }
    bool Contains(Vec2 p) const { return p.x >= xMin && p.x < xMax && p.y >= yMin && p.y < yMax; }
    bool operator==(const Rect&) const = default;
};

// Colours are linear RGBA in 0..1, in a Vec4 (x r, y g, z b, w alpha).
using Color = Vec4;
inline constexpr Color kWhite{1, 1, 1, 1};
inline Color Multiply(const Color& a, const Color& b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }

// A float that always holds a value in 0..1 (alpha, fill amount): writes outside are clamped,
// and NaN reads as 0, so `alpha += 3 * dt` can run for ever without leaving the range.
class UnitFloat {
public:
    UnitFloat(float v = 0.0f) { *this = v; }
    UnitFloat& operator=(float v) {
        value_ = v == v ? Clamp01(v) : 0.0f;
        return *this;
    }
    UnitFloat& operator+=(float d) { return *this = value_ + d; }
    UnitFloat& operator-=(float d) { return *this = value_ - d; }
    operator float() const { return value_; }

private:
    float value_ = 0.0f;
};

// Handlers bound to a button or slider, called in the order they were added. A handler may
// add or remove handlers while it runs; the change applies from the next call.
template <class... Args> class UiEvent {
public:
    using Handler = std::function<void(Args...)>;
    void AddListener(Handler h) { handlers_.push_back(std::move(h)); }
    void RemoveAllListeners() { handlers_.clear(); }
    size_t listenerCount() const { return handlers_.size(); }
    void Invoke(Args... args) const {
        std::vector<Handler> copy = handlers_;
        for (const Handler& h : copy)
            if (h) h(args...);
    }

private:
    std::vector<Handler> handlers_;
};

} // namespace nagar::ui
