#pragma once
// A UI text: UTF-8, shaped with the scripts' own rules (joined Arabic script right to left,
// Devanagari conjuncts), in fonts found on the system with fallback per character.

#include "Graphic.h"

#include <memory>
#include <string>

namespace nagar::ui {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

struct TextLayout;

class Text : public Graphic {
public:
    std::string text;  // plain text, no markup: texts double as data ("Calling..")
    int fontSize = 14; // reference pixels
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true; // break lines at spaces to fit the rectangle's width
    float lineSpacing = 1.0f;

    // The layout drawn last frame (empty before the first draw): glyphs and line metrics in
    // screen pixels.
    const TextLayout* layout() const { return layout_.get(); }

private:
    friend class UiSystem;
    std::shared_ptr<const TextLayout> layout_;
};

} // namespace nagar::ui
