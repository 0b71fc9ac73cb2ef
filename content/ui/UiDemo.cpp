/*
 * Builds a scene that shows text in twelve languages beside working controls, keeps those controls
 * live each tick, and lays its UI out for screenshots. BuildUiDemo creates the objects and stores
 * Refs to the changing ones in a UiDemo component on the canvas. After that, button clicks change
 * the language index, while Tick reads the slider and joystick and writes the fade and the
 * readouts. LayOutUiForShot stands apart from the demo: it works on the UiSystem of whichever
 * scene it is given and puts the screen size back afterwards.
 */
#include "UiDemo.h"

#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Runtime.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/OnScreenControls.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiPlatform.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace nagar {

// The menu's strings; Nepali is our own authoring (conjuncts, reph and the pre-base vowel sign).
const DemoLanguage kDemoLanguages[kDemoLanguageCount] = {
    {"English", "Play", "Settings · Shadow Quality · Enabled", 34},
    {"Portuguese", "Jogar", "Configurações · Qualidade das Sombras · Ativado", 34},
    {"Farsi", "شروع", "تنظیمات · کیفیت سایه · فعال", 34},
    {"Spanish", "Jugar", "Configuraciones · Calidad de Sombras · Activado", 34},
    {"Indonesian", "Main", "Pengaturan · Qualitas bayangan · Diaktifkan", 34},
    {"French", "Jouer", "Paramètre · Qualité des ombres · Activé", 34},
    {"Nepali", "खेल्नुहोस्", "सेटिङहरू · छायाको गुणस्तर · सक्रिय", 40},
    {"Serbian", "Igraj", "Postavke · Kvalitet Senke · Ukljuceno", 34},
    {"Turkish", "Oyna", "Ayarlar · Gölge Ayarlari · ACIK", 34},
    {"Russian", "играть", "настройки · качество теней · вкл", 34},
    {"Dutch", "Spelen", "Instelling · schaduw kwaliteit · Activeert", 34},
    {"German", "spielen", "instellungen · Schatten qualität · aktivieren", 34},
};

namespace {

using ui::Color;

constexpr Color kPanel{0.04f, 0.06f, 0.09f, 0.78f};
constexpr Color kInk{0.96f, 0.96f, 0.93f, 1};
constexpr Color kMuted{0.70f, 0.76f, 0.82f, 1};
constexpr Color kAccent{0.95f, 0.62f, 0.18f, 1};
// Twelve rows of 70 take 840 of the column's 960 units. With 110 kept at the top for the title, 10
// remain below the last row, so a taller row or a thirteenth language needs a new column layout.
constexpr float kRowHeight = 70.0f;

// A fixed-size rectangle with its bottom-left corner at (x, y) reference units from the
// parent's bottom-left corner.
ui::UiRect& Place(SceneObject& o, float x, float y, float w, float h) {
    // Adds the UiRect itself, so call it once per object. Both anchors sit on the same corner,
    // which makes sizeDelta the full size rather than an offset from the parent's size.
    ui::UiRect& r = o.AddComponent<ui::UiRect>();
    r.anchorMin = r.anchorMax = {0, 0};
    r.pivot = {0, 0};
    r.anchoredPosition = {x, y};
    r.sizeDelta = {w, h};
    return r;
}

ui::Image& Panel(SceneObject& o, Color c) {
    ui::Image& img = o.AddComponent<ui::Image>();
    img.color = c;
    // Backgrounds and handles are decoration; with raycastTarget off they don't take pointer hits
    // meant for the control they belong to.
    img.raycastTarget = false;
    return img;
}

// Creates a child of its own for the text, placed relative to `parent`. The returned Text is what
// BuildUiDemo wraps in a Ref when the string has to change later; fixed captions ignore it.
ui::Text& Label(SceneObject& parent, std::string name, const char* text, float x, float y, float w, float h,
                int size, Color c, ui::TextAnchor align = ui::TextAnchor::MiddleLeft) {
    SceneObject& o = parent.AddChild(std::move(name));
    Place(o, x, y, w, h);
    ui::Text& t = o.AddComponent<ui::Text>();
    t.text = text;
    t.fontSize = size;
    t.color = c;
    t.alignment = align;
    // Each label stays on one line, so a long phrase is not broken into the row below.
    t.wrap = false;
    t.raycastTarget = false;
    return t;
}

// A soft-edged disc, white with coverage in alpha, for the joystick.
std::shared_ptr<const Image> Disc(int size) {
    auto img = std::make_shared<Image>(size, size);
    const float r = float(size) * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Measured from the pixel's middle, hence the added half, so the disc is symmetric for
            // even sizes.
            const float d = std::hypot(float(x) + 0.5f - r, float(y) + 0.5f - r);
            uint8_t* p = img->Pixel(x, y);
            p[0] = p[1] = p[2] = 255;
            // Coverage falls from 1 to 0 over the last pixel of the radius. For size 64, r is 32,
            // and pixel (32, 0) lies about 31.504 from the centre, so its alpha is 126, roughly
            // half.
            p[3] = uint8_t(255.0f * std::clamp(r - d, 0.0f, 1.0f));
        }
    return img;
}

// Makes a new material on each call, so the three crates can share a name and still have their own
// colours.
std::shared_ptr<Material> Paint(const char* name, Vec4 colour) {
    auto m = std::make_shared<Material>(name, colour);
    m->specular = 0.05f;
    return m;
}

void BuildYard(Scene& scene) {
    SceneObject& camera = scene.CreateObject("Main Camera");
    camera.SetTag("MainCamera");
    camera.transform().SetPosition({0, 4, -12});
    camera.transform().LookAt({0, 1.5f, 0});
    camera.AddComponent<Camera>().farClipPlane = 200;

    SceneObject& sun = scene.CreateObject("Sun");
    sun.transform().SetEulerAngles({50, -35, 0});
    Light& light = sun.AddComponent<Light>(LightType::Directional);
    light.color = {1.0f, 0.95f, 0.86f, 1};
    light.shadows = LightShadows::Soft;

    SceneObject& ground = scene.CreateObject("Ground");
    ground.AddComponent<MeshRenderer>(Mesh::Plane(80, 80, 4, 4), Paint("Paving", {0.55f, 0.57f, 0.52f, 1}));
    SceneObject& wall = scene.CreateObject("Wall");
    wall.transform().SetPosition({0, 3, 8});
    wall.AddComponent<MeshRenderer>(Mesh::Box({24, 6, 0.5f}), Paint("Plaster", {0.82f, 0.74f, 0.62f, 1}));
    const Vec4 colours[] = {{0.75f, 0.25f, 0.2f, 1}, {0.2f, 0.45f, 0.7f, 1}, {0.3f, 0.6f, 0.3f, 1}};
    for (int i = 0; i < 3; ++i) {
        SceneObject& crate = scene.CreateObject("Crate" + std::to_string(i));
        // Crates stand at x -4, 0 and 4, turned by -20, 0 and 20 degrees. A height of 0.75 is half
        // their 1.5 size, which puts their undersides at y 0.
        crate.transform().SetPosition({-4.0f + 4.0f * float(i), 0.75f, 2.0f});
        crate.transform().SetEulerAngles({0, 20.0f * float(i - 1), 0});
        crate.AddComponent<MeshRenderer>(Mesh::Box({1.5f, 1.5f, 1.5f}), Paint("Crate", colours[i]));
    }
}

} // namespace

void UiDemo::NextLanguage() {
    // Wraps from the last language to the first: (11 + 1) % 12 is 0.
    language = (language + 1) % kDemoLanguageCount;
    ShowLanguage();
}

void UiDemo::ShowLanguage() {
    // `language` is public and may hold anything, so it is brought back into range before it
    // indexes the table. The labels are checked one by one, so either may be unset.
    if (language < 0 || language >= kDemoLanguageCount) language = 0;
    if (buttonLabel) buttonLabel->text = kDemoLanguages[language].play;
    if (languageName) languageName->text = kDemoLanguages[language].name;
}

void UiDemo::Tick() {
    // Without a slider the fade runs at 0.25 cycles per second, the same as the slider's starting
    // value: one full cycle in four seconds.
    const float speed = fadeSpeed ? fadeSpeed->value() : 0.25f;
    // A triangle wave between 0.15 and 1, so the faded panel never disappears altogether.
    phase_ = std::fmod(phase_ + speed * time().delta, 1.0f);
    // Phase 0 gives wave 0 and alpha 0.15, phase 0.25 gives 0.5 and 0.575, and phase 0.5 gives the
    // peak, 1 and 1. The second half mirrors the first, so there is no jump when the phase wraps.
    const float wave = 1.0f - std::fabs(2.0f * phase_ - 1.0f);
    if (fadingGroup) fadingGroup->alpha = 0.15f + 0.85f * wave;
    char line[96];
    // Needs the group as well as the text, because the line prints the alpha just written above.
    if (fadeReadout && fadingGroup) {
        // The size argument makes snprintf cut an overlong line instead of writing past the
        // buffer, which both readouts share in turn.
        std::snprintf(line, sizeof line, "Fade %.2f / s · alpha %.2f", double(speed),
                      double(fadingGroup->alpha));
        fadeReadout->text = line;
    }
    if (stickReadout && joystick) {
        const Vec2 v = joystick->value();
        std::snprintf(line, sizeof line, "Horizontal %+.2f · Vertical %+.2f", double(v.x), double(v.y));
        stickReadout->text = line;
    }
}

// The UiDemo component is added first and its Refs are filled as each control is made.
// ShowLanguage and Tick come last because they write through those Refs; labels created with an
// empty string get their text there.
void BuildUiDemo(Scene& scene) {
    BuildYard(scene);

    SceneObject& canvasObject = scene.CreateObject("UI Demo");
    canvasObject.AddComponent<ui::Canvas>();
    UiDemo& demo = canvasObject.AddComponent<UiDemo>();

    // Left: the language column.
    SceneObject& column = canvasObject.AddChild("Languages");
    Place(column, 60, 60, 1180, 960);
    Panel(column, kPanel);
    Label(column, "Title", "Twelve languages  ·  ₹ 10000", 40, 960 - 80, 1100, 60, 40, kAccent);
    for (int i = 0; i < kDemoLanguageCount; ++i) {
        const DemoLanguage& lang = kDemoLanguages[i];
        SceneObject& row = column.AddChild(lang.name);
        // Rows count down from the top while y grows upwards: row 0 starts at 780 and row 11 at
        // 10.
        Place(row, 40, 960 - 110 - kRowHeight * float(i + 1), 1100, kRowHeight);
        Label(row, "Name", lang.name, 0, 0, 250, kRowHeight, 30, kMuted);
        Label(row, "Phrase", lang.phrase, 260, 0, 840, kRowHeight, lang.fontSize, kInk);
    }

    // Right: the controls.
    SceneObject& controls = canvasObject.AddChild("Controls");
    Place(controls, 1300, 60, 560, 960);
    Panel(controls, kPanel);

    SceneObject& buttonObject = controls.AddChild("Language Button");
    Place(buttonObject, 40, 820, 480, 100);
    // Unlike Panel, this image keeps its default raycastTarget, as do the slider's track and the
    // joystick's base, since the pointer has to hit them.
    buttonObject.AddComponent<ui::Image>().color = kAccent;
    ui::Button& button = buttonObject.AddComponent<ui::Button>();
    demo.buttonLabel = Ref<ui::Text>(Label(buttonObject, "Label", "", 0, 0, 480, 100, 44,
                                           {0.1f, 0.08f, 0.05f, 1}, ui::TextAnchor::MiddleCenter));
    demo.languageName = Ref<ui::Text>(
        Label(controls, "Language", "", 40, 770, 480, 44, 28, kMuted, ui::TextAnchor::MiddleCenter));
    // The listener holds a Ref instead of capturing `demo` by reference, and a click does nothing
    // when Get() gives null.
    button.onClick.AddListener([target = Ref<UiDemo>(demo)] {
        if (UiDemo* d = target.Get()) d->NextLanguage();
    });

    SceneObject& sliderObject = controls.AddChild("Fade Slider");
    Place(sliderObject, 40, 660, 480, 36);
    sliderObject.AddComponent<ui::Image>().color = {0.25f, 0.28f, 0.33f, 1};
    SceneObject& fill = sliderObject.AddChild("Fill");
    ui::UiRect& fillRect = fill.AddComponent<ui::UiRect>();
    fillRect.SetStretch();
    Panel(fill, kAccent);
    SceneObject& handle = sliderObject.AddChild("Handle");
    ui::UiRect& handleRect = handle.AddComponent<ui::UiRect>();
    // At 56 high the handle stands out 10 units above and below the 36-unit track.
    handleRect.sizeDelta = {28, 56};
    Panel(handle, kInk);
    ui::Slider& slider = sliderObject.AddComponent<ui::Slider>();
    slider.fillRect = Ref<ui::UiRect>(fillRect);
    slider.handleRect = Ref<ui::UiRect>(handleRect);
    // The range is set before the value. The lower end stays above zero so the panel can't stop
    // fading: 0.05 is one cycle in 20 seconds, 1.0 one per second.
    slider.minValue = 0.05f;
    slider.maxValue = 1.0f;
    slider.SetValueWithoutNotify(0.25f);
    demo.fadeSpeed = Ref<ui::Slider>(slider);
    demo.fadeReadout = Ref<ui::Text>(Label(controls, "Fade Readout", "", 40, 600, 480, 44, 26, kMuted));

    SceneObject& fading = controls.AddChild("Fading Panel");
    Place(fading, 40, 460, 480, 120);
    Panel(fading, {0.2f, 0.55f, 0.75f, 1});
    // The group sits on the panel object, so its alpha fades the label under it together with the
    // panel's own image.
    demo.fadingGroup = Ref<ui::CanvasGroup>(fading.AddComponent<ui::CanvasGroup>());
    Label(fading, "Label", "CanvasGroup", 0, 0, 480, 120, 40, kInk, ui::TextAnchor::MiddleCenter);

    SceneObject& stickObject = controls.AddChild("Joystick");
    Place(stickObject, 130, 90, 300, 300);
    ui::Image& base = stickObject.AddComponent<ui::Image>();
    base.texture = Disc(128);
    base.color = {1, 1, 1, 0.25f};
    SceneObject& knob = stickObject.AddChild("Handle");
    ui::UiRect& knobRect = knob.AddComponent<ui::UiRect>();
    knobRect.sizeDelta = {120, 120};
    ui::Image& knobImage = knob.AddComponent<ui::Image>();
    knobImage.texture = Disc(64);
    knobImage.color = kInk;
    // The knob covers the middle of the base; leaving it out of hit tests lets a press there reach
    // the joystick on the parent.
    knobImage.raycastTarget = false;
    ui::OnScreenJoystick& stick = stickObject.AddComponent<ui::OnScreenJoystick>();
    stick.handle = Ref<ui::UiRect>(knobRect);
    demo.joystick = Ref<ui::OnScreenJoystick>(stick);
    demo.stickReadout = Ref<ui::Text>(
        Label(controls, "Stick Readout", "", 20, 30, 520, 44, 26, kMuted, ui::TextAnchor::MiddleCenter));

    demo.ShowLanguage();
    demo.Tick(); // the readouts have their text before the first frame is drawn
}

void PlanUiDemo(SceneBuild& build) { build.Add("ui demo", BuildUiDemo); }

// The name is what callers pass to StartScene, as the screenshot tool does, so change it in both
// places.
void RegisterUiDemo(Runtime& runtime) { runtime.scenes().Register({"ui-demo", -1, PlanUiDemo}); }

// Returns a pointer to the UiSystem's own draw list, not a copy, so draw from it before the list
// is built again. A width or height of zero or less gives nullptr, just as a scene without UI
// does.
const DrawList2D* LayOutUiForShot(Scene& scene, int width, int height) {
    ui::UiSystem* ui = scene.FindService<ui::UiSystem>();
    if (!ui || width <= 0 || height <= 0) return nullptr;
    const Vec2 shot{float(width), float(height)};
    // With a platform the screen size is the window's; without, the system's own.
    if (auto* platform = scene.runtime().FindService<ui::UiPlatform>()) {
        // Layout and draw list must both be made while the shot's size is in place. Restoring the
        // size afterwards does not lay anything out again, so the rectangles keep the shot's
        // layout until the next UpdateLayout.
        const Vec2 saved = platform->screenSize;
        platform->screenSize = shot;
        ui->UpdateLayout();
        ui->BuildDrawList();
        platform->screenSize = saved;
    } else {
        const Vec2 saved = ui->screenSize();
        ui->SetScreenSize(shot);
        ui->UpdateLayout();
        ui->BuildDrawList();
        ui->SetScreenSize(saved);
    }
    return &ui->drawList();
}

} // namespace nagar
