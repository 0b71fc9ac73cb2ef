// Layout, canvas groups, hit tests and pointer events, all headless.
#include "UiFixture.h"

#include "engine/ui/Text.h"

#include <cmath>

namespace nagar::ui::test {
namespace {

using UiLayout = UiFixture;

// Each case lays out one rectangle and compares its pixel edges. The size is the anchor span of
// the parent plus sizeDelta, and the pivot sits at the anchor plus anchoredPosition; the result is
// then scaled and flipped to y down.
TEST_F(UiLayout, RectanglesFollowAnchorsPivotAndCanvasScale) {
    struct Case {
        const char* what;
        Vec2 screen;
        // These are in reference units with y up, unlike the expected rectangle.
        Vec2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
        Rect expected; // pixels, y down
    };
    // On the 4K screen the scale is 2, so the 200 × 100 box becomes 400 × 200 around (1920, 1080),
    // giving 1720..2120 and 980..1180. The phone's pivot is its top edge, 191 below the screen's
    // bottom: it starts at 1080 + 191 = 1271 and ends 600 lower, at 1871.
    const Case cases[] = {
        {"centred box at reference size",
         {1920, 1080},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {200, 100},
         {0, 0},
         {860, 490, 1060, 590}},
        {"same box on a 4K screen",
         {3840, 2160},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {200, 100},
         {0, 0},
         {1720, 980, 2120, 1180}},
        {"stretched with a 10 unit margin",
         {1920, 1080},
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {-20, -20},
         {0, 0},
         {10, 10, 1910, 1070}},
        {"bottom-left pivot, offset up and right",
         {1920, 1080},
         {0, 0},
         {0, 0},
         {0, 0},
         {100, 50},
         {10, 20},
         {10, 1010, 110, 1060}},
        {"phone slid below the bottom edge",
         {1920, 1080},
         {0.5f, 0},
         {0.5f, 0},
         {0.5f, 1},
         {400, 600},
         {0, -191},
         {760, 1271, 1160, 1871}},
        {"top bar on a half-size screen",
         {960, 540},
         {0, 1},
         {1, 1},
         {0.5f, 1},
         {0, 100},
         {0, 0},
         {0, 0, 960, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.SetScreenSize(c.screen);
        SceneObject& o = scene.CreateObject(c.what, &canvasObject);
        UiRect& r = o.AddComponent<UiRect>();
        r.anchorMin = c.anchorMin;
        r.anchorMax = c.anchorMax;
        r.pivot = c.pivot;
        r.sizeDelta = c.sizeDelta;
        r.anchoredPosition = c.anchoredPosition;
        // Layout alone is enough to read screenRect, so no frame is stepped.
        ui.UpdateLayout();
        EXPECT_NEAR(r.screenRect().xMin, c.expected.xMin, 0.01f);
        EXPECT_NEAR(r.screenRect().yMin, c.expected.yMin, 0.01f);
        EXPECT_NEAR(r.screenRect().xMax, c.expected.xMax, 0.01f);
        EXPECT_NEAR(r.screenRect().yMax, c.expected.yMax, 0.01f);
        // The cases share one canvas; a finished rectangle is switched off before the next is
        // made.
        o.SetActive(false);
    }
}

// ScaleFor works on the size it is given, so the fixture's screen can stay as it is. The blend is
// geometric: ratios 2 and 1 give about 1.414, where a plain average would give 1.5.
TEST_F(UiLayout, CanvasScaleBlendsWidthAndHeightRatios) {
    EXPECT_FLOAT_EQ(canvas.ScaleFor({1920, 1080}), 1.0f);
    EXPECT_FLOAT_EQ(canvas.ScaleFor({3840, 2160}), 2.0f);
    // A screen twice as wide but as tall: geometric mean of 2 and 1 at match 0.5.
    EXPECT_NEAR(canvas.ScaleFor({3840, 1080}), std::sqrt(2.0f), 1e-5f);
    // At 1 only the height ratio counts, 1080 / 1080, however wide the screen is.
    canvas.matchWidthOrHeight = 1.0f;
    EXPECT_FLOAT_EQ(canvas.ScaleFor({3840, 1080}), 1.0f);
    // Degenerate screens and resolutions keep a usable scale.
    EXPECT_FLOAT_EQ(canvas.ScaleFor({0, 0}), 1.0f);
    // A zero reference width can't be divided by, so the scale falls back to 1.
    canvas.referenceResolution = {0, 1080};
    EXPECT_FLOAT_EQ(canvas.ScaleFor({1920, 1080}), 1.0f);
}

TEST_F(UiLayout, ParentScaleAndNestingCompose) {
    SceneObject& parent = scene.CreateObject("Parent", &canvasObject);
    Place(parent, 960, 540, 200, 200);
    // Scaling grows the box around its central pivot, from 200 to 400 pixels a side, and also
    // applies to what is inside it.
    parent.transform().SetLocalScale({2, 2, 1});
    SceneObject& child = scene.CreateObject("Child", &parent);
    UiRect& c = child.AddComponent<UiRect>();
    c.anchorMin = c.anchorMax = {1, 1}; // the parent's top-right corner
    c.sizeDelta = {10, 10};
    ui.UpdateLayout();
    // Parent covers 760..1160 on screen; its corner is at (1160, 340); the child is 20 px.
    EXPECT_NEAR(c.screenRect().xMin, 1150, 0.01f);
    EXPECT_NEAR(c.screenRect().yMin, 330, 0.01f);
    EXPECT_NEAR(c.screenRect().width(), 20, 0.01f);
    // The reverse trip, from screen pixels to the child's own space. The point is the child's
    // pivot, so it must come back as the origin.
    Vec2 local = c.ScreenToLocal({1160, 340});
    EXPECT_NEAR(local.x, 0, 1e-4f);
    EXPECT_NEAR(local.y, 0, 1e-4f);
}

// The clamp acts when alpha is assigned, so reading it back gives the limited value at once. The
// effect on an image is seen in DrawColor after a layout update.
TEST_F(UiLayout, CanvasGroupAlphaIsClampedAndMultipliesDownTheTree) {
    SceneObject& outer = Panel("Outer");
    CanvasGroup& g1 = outer.AddComponent<CanvasGroup>();
    SceneObject& inner = Panel("Inner", &outer);
    CanvasGroup& g2 = inner.AddComponent<CanvasGroup>();
    Image& img = inner.AddComponent<Image>();
    img.color = {1, 0, 0, 0.8f};

    g1.alpha = 1.7f;
    EXPECT_FLOAT_EQ(g1.alpha, 1.0f);
    g1.alpha = -3.0f;
    EXPECT_FLOAT_EQ(g1.alpha, 0.0f);
    // Not-a-number has to be caught separately from the range, since it compares false with both
    // limits; it ends up as 0.
    g1.alpha = std::nanf("");
    EXPECT_FLOAT_EQ(g1.alpha, 0.0f);
    // Each += goes through the clamp as well. Unclamped, the hundred steps would add up to 5.
    for (int i = 0; i < 100; ++i) g1.alpha += 0.05f; // a fade that runs on past the end
    EXPECT_FLOAT_EQ(g1.alpha, 1.0f);

    g1.alpha = 0.5f;
    g2.alpha = 0.5f;
    ui.UpdateLayout();
    // Both groups count: 0.8 × 0.5 × 0.5 = 0.2.
    EXPECT_NEAR(img.DrawColor().w, 0.8f * 0.25f, 1e-6f);
    // Cuts off the outer group, leaving 0.8 × 0.5 = 0.4. The disabled inner group further down
    // gives the same number for the opposite reason: then only the outer one counts.
    g2.ignoreParentGroups = true;
    ui.UpdateLayout();
    EXPECT_NEAR(img.DrawColor().w, 0.8f * 0.5f, 1e-6f);
    g2.ignoreParentGroups = false;
    g2.enabled = false; // a disabled group has no effect
    ui.UpdateLayout();
    EXPECT_NEAR(img.DrawColor().w, 0.8f * 0.5f, 1e-6f);
}

// A button reacts only if its own flag and every group that applies to it allow it. One flag at a
// time is turned off here, and the click count shows whether the tap got through.
TEST_F(UiLayout, InteractableIsAndedDownTheTree) {
    SceneObject& outer = Panel("Outer");
    CanvasGroup& g1 = outer.AddComponent<CanvasGroup>();
    SceneObject& inner = Panel("Inner", &outer);
    CanvasGroup& g2 = inner.AddComponent<CanvasGroup>();
    int clicks = 0;
    Button& b = MakeButton("B", 960, 540, 200, 100, &clicks, &inner);

    g1.interactable = false;
    Tap(At(960, 540));
    EXPECT_FALSE(b.IsInteractable());
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(b.CurrentState(), SelectionState::Disabled);
    // The button's image shows the disabled tint.
    EXPECT_FLOAT_EQ(b.GetComponent<Image>()->DrawColor().w, b.colors.disabledColor.w);

    // The inner group no longer listens to the outer one, which is still off, so its own setting
    // decides and the tap counts.
    g2.ignoreParentGroups = true;
    Tap(At(960, 540));
    EXPECT_TRUE(b.IsInteractable());
    EXPECT_EQ(clicks, 1);

    g2.ignoreParentGroups = false;
    g1.interactable = true;
    // Both groups now allow input; the button's own flag alone must stop the tap, so the count
    // stays at 1.
    b.interactable = false;
    Tap(At(960, 540));
    EXPECT_EQ(clicks, 1);
}

// Two buttons overlap in the middle; an overlay panel may sit over both.
TEST_F(UiLayout, ClickLandsOnTopMostInteractableElement) {
    // The overlay's four switches, then how many clicks each button should get from a single tap.
    struct Case {
        const char* what;
        bool overlayActive, overlayInteractable, overlayBlocks, overlayRaycastTarget;
        int expectLower, expectUpper;
    };
    const Case cases[] = {
        {"later sibling is on top", false, true, true, true, 0, 1},
        {"a blocking overlay catches the tap", true, true, true, true, 0, 0},
        {"a non-interactable group that still blocks catches the tap", true, false, true, true, 0, 0},
        {"a non-interactable, non-blocking group lets the tap through", true, false, false, true, 0, 1},
        {"an overlay image that is no raycast target lets it through", true, true, true, false, 0, 1},
        {"an inactive overlay lets it through", false, false, true, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh runtime for each case, so no canvas, button or overlay from another case can
        // catch the tap.
        Runtime local;
        Scene& s = local.CreateScene("Case");
        SceneObject& root = s.CreateObject("Canvas");
        root.AddComponent<Canvas>();
        int lower = 0, upper = 0;
        // The fixture's Place touches only the object it is given, so it also serves this separate
        // scene.
        auto button = [&](const char* name, float x, int* counter) {
            SceneObject& o = s.CreateObject(name, &root);
            Place(o, x, 540, 300, 100);
            o.AddComponent<Image>();
            o.AddComponent<Button>().onClick.AddListener([counter] { ++*counter; });
        };
        button("Lower", 900, &lower);
        // Lower spans x 750..1050 and Upper 950..1250. They share 950..1050, and Upper wins there
        // because it was created later.
        button("Upper", 1100, &upper);
        SceneObject& overlay = s.CreateObject("Overlay", &root);
        overlay.AddComponent<UiRect>().SetStretch();
        CanvasGroup& g = overlay.AddComponent<CanvasGroup>();
        g.alpha = 0.0f; // invisible panels still block: alpha is not part of the hit test
        g.interactable = c.overlayInteractable;
        g.blocksRaycasts = c.overlayBlocks;
        overlay.AddComponent<Image>().raycastTarget = c.overlayRaycastTarget;
        overlay.SetActive(c.overlayActive);
        UiSystem& u = s.Service<UiSystem>();
        u.QueueTap(At(1000, 540)); // inside both buttons
        s.Step(0.02f);
        EXPECT_EQ(lower, c.expectLower);
        EXPECT_EQ(upper, c.expectUpper);
    }
}

// The front canvas gets its button first, so creation order alone would favour the back one; the
// higher sortingOrder has to outweigh it.
TEST_F(UiLayout, LaterCanvasSortingOrderIsOnTop) {
    int low = 0, high = 0;
    SceneObject& front = scene.CreateObject("Front");
    front.AddComponent<Canvas>().sortingOrder = 5;
    canvas.sortingOrder = 0;
    MakeButton("Front button", 960, 540, 100, 100, &high, &front);
    MakeButton("Back button", 960, 540, 100, 100, &low); // created later, on the lower canvas
    Tap(At(960, 540));
    EXPECT_EQ(high, 1);
    EXPECT_EQ(low, 0);
}

// A press is remembered per pointer, by the first number of each event, until that pointer goes up
// or is cancelled.
TEST_F(UiLayout, ClickNeedsDownAndUpOverTheSameButton) {
    int a = 0, b = 0;
    MakeButton("A", 500, 540, 200, 100, &a);
    MakeButton("B", 1400, 540, 200, 100, &b);

    // Down on one button and up on the other clicks neither, even with all three events handled in
    // a single step.
    ui.QueuePointer({0, At(500, 540), PointerPhase::Down});
    ui.QueuePointer({0, At(1400, 540), PointerPhase::Move});
    ui.QueuePointer({0, At(1400, 540), PointerPhase::Up});
    scene.Step(0.02f);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);

    // Down in one frame, up in a later one, after wandering off and back.
    ui.QueuePointer({0, At(500, 540), PointerPhase::Down});
    scene.Step(0.02f);
    ui.QueuePointer({0, At(900, 540), PointerPhase::Move});
    scene.Step(0.02f);
    // The release needn't hit the same pixel as the press. The button covers x 400..600 and y
    // 490..590, so (510, 545) still counts, although the move to 900 had left it.
    ui.QueuePointer({0, At(510, 545), PointerPhase::Up});
    scene.Step(0.02f);
    EXPECT_EQ(a, 1);

    // A cancelled touch never clicks.
    ui.QueuePointer({3, At(500, 540), PointerPhase::Down});
    ui.QueuePointer({3, At(500, 540), PointerPhase::Cancel});
    scene.Step(0.02f);
    EXPECT_EQ(a, 1);

    // Two fingers on two buttons at once each click their own.
    ui.QueuePointer({1, At(500, 540), PointerPhase::Down});
    ui.QueuePointer({2, At(1400, 540), PointerPhase::Down});
    ui.QueuePointer({1, At(500, 540), PointerPhase::Up});
    ui.QueuePointer({2, At(1400, 540), PointerPhase::Up});
    scene.Step(0.02f);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
}

// The label lies over the button and is what the raycast finds; the click must then pass up to the
// button that is its parent.
TEST_F(UiLayout, TapOnAButtonLabelClicksTheButton) {
    int clicks = 0;
    Button& b = MakeButton("Play", 960, 540, 300, 100, &clicks);
    SceneObject& label = scene.CreateObject("Label", &b.gameObject());
    label.AddComponent<UiRect>().SetStretch();
    label.AddComponent<Text>().text = "Play";
    Tap(At(960, 540));
    EXPECT_EQ(clicks, 1);
    // Tap has already stepped the scene, so the raycast sees the finished layout.
    EXPECT_EQ(&ui.RaycastTop(At(960, 540))->gameObject(), &label);
}

// Listeners change the scene while queued taps are still being handled. Each tap must therefore
// look up its target afresh, not reuse what an earlier tap in the same step found.
TEST_F(UiLayout, HandlersMayHideOrDestroyWhatWasClicked) {
    int under = 0, killed = 0;
    MakeButton("Under", 500, 540, 200, 100, &under);
    // Created after the button below, so the one inside this panel lies on top at the same place.
    SceneObject& panel = Panel("Panel");
    Button& hide = MakeButton("Hide", 500, 540, 200, 100, nullptr, &panel);
    hide.onClick.AddListener([&] { panel.SetActive(false); });
    Button& kill = MakeButton("Kill", 1400, 540, 200, 100, &killed);
    // Runs second, after the counting listener, and destroys the button whose click is still being
    // handled.
    kill.onClick.AddListener([&] { scene.Destroy(kill.gameObject()); });

    // The first tap hides the panel; the second, in the same frame, reaches the button below.
    ui.QueueTap(At(500, 540));
    ui.QueueTap(At(500, 540));
    // The first tap destroys the button; the second finds nothing to click.
    ui.QueueTap(At(1400, 540));
    ui.QueueTap(At(1400, 540));
    scene.Step(0.02f);
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_EQ(under, 1);
    // A count of 1 shows that the second tap did not reach the destroyed button, although both
    // taps belong to one step.
    EXPECT_EQ(killed, 1);
    EXPECT_FALSE(ui.IsPointOverUi(At(1400, 540)));
    // Runs one more frame with the button gone, to show that nothing still relies on it.
    scene.Step(0.02f);
}

// Every pointer keeps its own last position, and a plain move is enough to set it. An unknown
// pointer counts as not over the UI instead of being an error.
TEST_F(UiLayout, PointerOverUiFollowsTheLastPosition) {
    MakeButton("B", 960, 540, 200, 100, nullptr);
    ui.QueuePointer({0, At(960, 540), PointerPhase::Move});
    ui.QueuePointer({4, At(100, 100), PointerPhase::Down});
    scene.Step(0.02f);
    EXPECT_TRUE(ui.IsPointerOverUi(0));
    EXPECT_FALSE(ui.IsPointerOverUi(4));
    EXPECT_FALSE(ui.IsPointerOverUi(7)); // never seen
}

TEST_F(UiLayout, SelectingFromCodeHighlightsOneButtonAtATime) {
    Button& a = MakeButton("A", 500, 540, 200, 100, nullptr);
    Button& b = MakeButton("B", 1400, 540, 200, 100, nullptr);
    // Different selected colours let the image tell which button is shown as selected.
    a.colors.selectedColor = {1, 1, 0, 1};
    b.colors.selectedColor = {0, 1, 1, 1};
    a.Select();
    scene.Step(0.02f);
    EXPECT_TRUE(a.IsSelected());
    EXPECT_EQ(a.CurrentState(), SelectionState::Selected);
    EXPECT_EQ(a.GetComponent<Image>()->DrawColor(), (Color{1, 1, 0, 1}));
    // Selecting this one must release the first without any call on it, and its image goes back to
    // the normal colour.
    b.Select();
    scene.Step(0.02f);
    EXPECT_FALSE(a.IsSelected());
    EXPECT_EQ(a.GetComponent<Image>()->DrawColor(), a.colors.normalColor);
    EXPECT_EQ(b.GetComponent<Image>()->DrawColor(), (Color{0, 1, 1, 1}));
    // The plain highlight flag also shows, and a pressed button shows pressed.
    Button& c = MakeButton("C", 960, 200, 200, 100, nullptr);
    // The state follows this flag at once, with no step in between.
    c.highlighted = true;
    EXPECT_EQ(c.CurrentState(), SelectionState::Highlighted);
    // The highlight flag is still set, so this shows that pressed takes precedence. There is no Up
    // event, which keeps the button held while it is checked.
    ui.QueuePointer({0, At(960, 200), PointerPhase::Down});
    scene.Step(0.02f);
    EXPECT_EQ(c.CurrentState(), SelectionState::Pressed);
    EXPECT_EQ(c.GetComponent<Image>()->DrawColor(), c.colors.pressedColor);
}

} // namespace
} // namespace nagar::ui::test
