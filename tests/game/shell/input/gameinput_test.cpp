// The input start-up against a fake set of devices: the configured maps reach the input layer
// (a pressed mouse button turns on the function the file gives it), devices are used only when
// present and wanted, dead zones go to the axes the device has, and a failing start ends the
// program with status 5.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <unistd.h>

#include "displaylost.h"
#include "gameinput.h"
#include "input.h"
#include "msgbox.h"
#include "shell_fixture.h"

namespace {

struct FakeDevices {
    int32_t  initResult = 0;
    int32_t  present = INPUT_MOUSE | INPUT_JOYSTICK;
    int32_t  axes = 4;
    int32_t  mouseButtons = 0;
    uint32_t joyButtons = 0;
};
FakeDevices fake;

ControlDevices fakeTable(void)
{
    ControlDevices d = {};
    d.inputInit = [] { return fake.initResult; };
    d.inputShutdown = [] {};
    d.joyScanDevices = [] {};
    d.mouseInit = [] {};
    d.mouseUninit = [] {};
    d.handleEvents = [] { return 0; };
    d.devices = [] { return fake.present; };
    d.mouseReadPos = [](int32_t *x, int32_t *y) { *x = *y = 0; };
    d.mouseReadButtons = [] { return fake.mouseButtons; };
    d.joyCounts = [](int32_t *axes, int32_t *buttons, int32_t *hats) {
        *axes = fake.axes;
        *buttons = 12;
        *hats = 0;
    };
    d.joyGetAxis = [](int32_t) { return 0; };
    d.joyGetHat = [](int32_t) { return -1; };
    d.joySetHat = [](int32_t, int32_t) {};
    d.joyReadButtons = [] { return fake.joyButtons; };
    d.joySetButtons = [](uint32_t) {};
    d.inputRead = [] {};
    return d;
}

class InputStartTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        fake = FakeDevices{};
        const ControlDevices table = fakeTable();
        previous_ = CONTROL_SetDevices(&table);
        for (int32_t a = 0; a < JOY_DEADZONES; a++) joySetDeadZone(a, 7, 7);
    }
    void TearDown() override
    {
        CONTROL_Shutdown();
        CONTROL_SetDevices(&previous_);
        ShellTest::TearDown();
    }
    // One tic of input: the functions on.
    static uint64_t pressed(void)
    {
        ControlInfo info;
        CONTROL_GetInput(&info);
        return controlButtonState;
    }
    ControlDevices previous_;
};

}  // namespace

TEST_F(InputStartTest, ConfiguredButtonsDriveTheirFunctions)
{
    dir_.write("dozaduzor.cfg", "[Controls]\nMouseButton0 = \"Jump\"\nControllerButton3 = \"Map\"\n"
                                "ControllerAnalogDead1 = 1500\nControllerAnalogSaturate1 = 9000\n"
                                "ControllerAnalogDead6 = 1500\n");
    ASSERT_EQ(ReadConfigFile(), 0);
    InitInput();
    EXPECT_EQ(CONTROL_MouseEnabled, 1);
    EXPECT_EQ(CONTROL_JoystickEnabled, 1);

    fake.mouseButtons = 1;   // the left button
    EXPECT_EQ(pressed(), uint64_t(1) << gamefunc_Jump);
    fake.mouseButtons = 2;   // the right button keeps its default
    EXPECT_EQ(pressed(), uint64_t(1) << gamefunc_Strafe);
    fake.mouseButtons = 0;
    fake.joyButtons = 1u << 3;
    EXPECT_EQ(pressed(), uint64_t(1) << gamefunc_Map);

    // Dead zones for the four axes the device has; the others keep what they had.
    uint16_t dead, saturation;
    joyGetDeadZone(1, &dead, &saturation);
    EXPECT_EQ(dead, 1500);
    EXPECT_EQ(saturation, 9000);
    joyGetDeadZone(0, &dead, &saturation);
    EXPECT_EQ(dead, 0);
    joyGetDeadZone(6, &dead, &saturation);
    EXPECT_EQ(dead, 7);
}

TEST_F(InputStartTest, DevicesAreUsedOnlyWhenPresentAndWanted)
{
    struct Case {
        int32_t present, wantMouse, wantJoystick;
        uint8_t mouse, joystick;
    };
    const Case cases[] = {
        {INPUT_MOUSE | INPUT_JOYSTICK, 1, 1, 1, 1},
        {INPUT_MOUSE | INPUT_JOYSTICK, 0, 1, 0, 1},
        {INPUT_MOUSE | INPUT_JOYSTICK, 1, 0, 1, 0},
        {0, 1, 1, 0, 0},
        {INPUT_JOYSTICK, 1, 1, 0, 1},
    };
    for (const Case &c : cases) {
        CONTROL_Shutdown();
        fake.present = c.present;
        ReadConfigFile();
        gameConfig.in_mouse = c.wantMouse;
        gameConfig.in_joystick = c.wantJoystick;
        InitInput();
        EXPECT_EQ(CONTROL_MouseEnabled, c.mouse) << c.present << c.wantMouse;
        EXPECT_EQ(CONTROL_JoystickEnabled, c.joystick) << c.present << c.wantJoystick;
        // The cvars follow the same rule when changed at the console.
        run(std::string("in_mouse ") + (c.wantMouse ? "0" : "1"));
        EXPECT_EQ(CONTROL_MouseEnabled, c.wantMouse ? 0 : (c.present & INPUT_MOUSE ? 1 : 0)) << c.present;
    }
}

TEST_F(InputStartTest, DeadZonesReachNoMoreThanNineAxes)
{
    fake.axes = 12;
    std::string text = "[Controls]\n";
    for (int32_t a = 0; a < 9; a++) text += "ControllerAnalogDead" + std::to_string(a) + " = " + std::to_string(100 + a) + "\n";
    dir_.write("dozaduzor.cfg", text);
    ReadConfigFile();
    InitInput();
    uint16_t dead, saturation;
    for (int32_t a = 0; a < 9; a++) {
        joyGetDeadZone(a, &dead, &saturation);
        EXPECT_EQ(dead, 100 + a) << a;
    }
    joyGetDeadZone(9, &dead, &saturation);
    EXPECT_EQ(dead, 7);
}

TEST_F(InputStartTest, GameFunctionsAreButtonsExceptTheConsoleKey)
{
    ReadConfigFile();
    InitInput();
    for (int32_t f = 0; f < NUMGAMEFUNCTIONS; f++) {
        EXPECT_EQ(controlFlags[f].used, f != gamefunc_Show_Console) << f;
        EXPECT_EQ(controlFlags[f].toggle, 0) << f;
    }
    run("gamefunc_open");   // the console command presses the function for the next tic
    EXPECT_EQ(pressed(), uint64_t(1) << gamefunc_Open);
    EXPECT_EQ(pressed(), 0u);
}

TEST_F(InputStartTest, AFailingStartEndsWithStatusFive)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fake.initResult = 1;
    EXPECT_EXIT(InitInput(), testing::ExitedWithCode(5), "There was an error initializing the CONTROL system.\n");
}

// The display goes away while its box is up (the box's connection finds it first), or the exit
// hook finds it gone: the start still ends with status 5, and the game's quit does not run.
TEST_F(InputStartTest, AFailingStartKeepsItsStatusWhenTheDisplayGoesAway)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fake.initResult = 1;
    for (const bool underTheBox : {true, false}) {
        SCOPED_TRACE(underTheBox ? "under the box" : "in the exit hook");
        EXPECT_EXIT(
            {
                displayLostQuit = [] { _exit(0); };
                msgboxSetBackend({[]() -> int32_t { return 1; },
                                  underTheBox ? +[](const SDL_MessageBoxData *, int *) -> int { displayLostEnd(); }
                                              : +[](const SDL_MessageBoxData *, int *) -> int { return -1; }});
                atexit([] { displayLostEnd(); });
                InitInput();
            },
            testing::ExitedWithCode(5), "");
    }
}
