#pragma once
// "ui-demo": every language of the menu shaped in one column over a small lit yard, with the
// controls the game's screens are made of (a button, a slider, a fading canvas group and an
// on-screen joystick), so text and controls can be looked at and clicked in one place.

#include "engine/base/DrawList2D.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

#include <string>

namespace nagar {
class Runtime;
class Scene;
class SceneBuild;
} // namespace nagar

namespace nagar::ui {
class CanvasGroup;
class OnScreenJoystick;
class Slider;
class Text;
} // namespace nagar::ui

namespace nagar {

// One row of the language column: the language's name and a line of its menu strings.
struct DemoLanguage {
    const char* name;
    const char* play;   // the language's "Play", which the demo button shows
    const char* phrase; // settings · shadow quality · enabled
    int fontSize;       // reference pixels; Devanagari's letters sit smaller in the em
};
inline constexpr int kDemoLanguageCount = 12;
extern const DemoLanguage kDemoLanguages[kDemoLanguageCount];

// Drives the demo's controls: the button steps through the languages, the slider sets how
// fast the panel fades, and a line reads the joystick's axes back.
class UiDemo : public Component {
public:
    Ref<ui::Text> buttonLabel;
    Ref<ui::Text> languageName;
    Ref<ui::CanvasGroup> fadingGroup;
    Ref<ui::Slider> fadeSpeed; // fade cycles per second
    Ref<ui::Text> fadeReadout;
    Ref<ui::OnScreenJoystick> joystick;
    Ref<ui::Text> stickReadout;
    int language = 0;

    void NextLanguage();
    // Writes the current language's "Play" and name into the button and its caption.
    void ShowLanguage();
    void Tick() override;

private:
    float phase_ = 0.0f; // fade cycle position, 0..1
};

void PlanUiDemo(SceneBuild& build);
void BuildUiDemo(Scene& scene);
// Registers "ui-demo" by name only.
void RegisterUiDemo(Runtime& runtime);

// Lays the scene's UI out for a screen of width x height and fills its draw list, for a
// screenshot of that size (RenderSceneToPng's overlay); nullptr when the scene has no UI. The
// UI's own screen size is left as it was, so the next frame lays out for the window again.
const DrawList2D* LayOutUiForShot(Scene& scene, int width, int height);

} // namespace nagar
