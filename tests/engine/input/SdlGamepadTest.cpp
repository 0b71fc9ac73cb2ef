// A game controller through SDL itself: SDL's virtual joystick stands in for a real pad, so the
// whole path (SDL's controller mapping, its events, our device and bindings) runs headless
// under the dummy video driver.
#include "engine/input/Input.h"
#include "engine/input/SdlInput.h"
#include "game/core/Controls.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace nagar {
namespace {

class SdlGamepad : public ::testing::Test {
protected:
    void SetUp() override {
        // The app opens its window before the input; here the window system is SDL's dummy one.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        input = std::make_unique<Input>(nullptr, GameControls());
        input->AddDevice<SdlInput>(*input);
    }
    void TearDown() override {
        if (pad) SDL_JoystickClose(pad);
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        input.reset(); // closes the controllers and the controller subsystem
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Plugs in a pad with the standard controller layout; SDL maps it the way it maps any
    // controller it knows.
    void PlugIn() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.name = "Virtual test pad";
        index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        pad = SDL_JoystickOpen(index);
        ASSERT_NE(pad, nullptr) << SDL_GetError();
        ASSERT_TRUE(SDL_IsGameController(index));
        // Sticks at rest: SDL reports axes it has not seen move as 0 already.
        Frame();
    }
    void Unplug() {
        SDL_JoystickClose(pad);
        pad = nullptr;
        ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
        index = -1;
    }
    void Frame() { input->Poll(1.0f / 60.0f); }

    std::unique_ptr<Input> input;
    SDL_Joystick* pad = nullptr;
    int index = -1;
};

TEST_F(SdlGamepad, LeftStickUpWalksForwardAndTheBottomButtonJumps) {
    PlugIn();
    EXPECT_EQ(input->GetAxis("Vertical"), 0.0f);
    EXPECT_FALSE(input->GetButton("Jump"));

    // Up on a stick is negative Y for SDL; the game reads forward as +1.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, SDL_JOYSTICK_AXIS_MIN);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    Frame();
    EXPECT_EQ(input->GetAxis("Vertical"), 1.0f);
    EXPECT_EQ(input->GetAxis("Horizontal"), 0.0f);
    EXPECT_TRUE(input->GetButtonDown("Jump"));
    EXPECT_TRUE(input->GetButton("Jump"));

    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, SDL_JOYSTICK_AXIS_MAX);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, SDL_JOYSTICK_AXIS_MAX);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_RELEASED);
    Frame();
    EXPECT_EQ(input->GetAxis("Vertical"), -1.0f);
    EXPECT_EQ(input->GetAxis("Horizontal"), 1.0f);
    EXPECT_TRUE(input->GetButtonUp("Jump"));
    EXPECT_FALSE(input->GetButton("Jump"));
}

// Pulled out while held: nothing stays pushed, and a pad plugged in again works.
TEST_F(SdlGamepad, UnpluggingMidRunLetsEverythingGo) {
    PlugIn();
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, SDL_JOYSTICK_AXIS_MIN);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MAX);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    Frame();
    ASSERT_EQ(input->GetAxis("Vertical"), 1.0f);
    ASSERT_EQ(input->GetAxis("PS4_R2"), 1.0f);
    ASSERT_TRUE(input->GetButton("Jump"));

    Unplug();
    Frame();
    EXPECT_EQ(input->GetAxis("Vertical"), 0.0f);
    EXPECT_EQ(input->GetAxis("PS4_R2"), 0.0f);
    EXPECT_FALSE(input->GetButton("Jump"));
    EXPECT_TRUE(input->GetButtonUp("Jump"));
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(input->GetAxis("Vertical"), 0.0f);
    EXPECT_FALSE(input->GetButton("Jump"));

    PlugIn();
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    Frame();
    EXPECT_TRUE(input->GetButtonDown("Jump"));
    EXPECT_EQ(input->GetAxis("Vertical"), 0.0f);
}

} // namespace
} // namespace nagar
