// The input-control layer against devices the test plays: single and double clicks,
// repeating and one-shot binds, the joystick axes' thresholds, scale, invert and clamp,
// toggles and cleared functions, the menus' input, the key names, and the range checks of
// the binding and defining calls.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "control.h"
#include "osd.h"
#include "input.h"

namespace {

// Device state the callbacks in fakeDevices read and write; SetUp replaces it with a fresh copy
// for every test.
struct FakeDevices {
    int32_t  present = INPUT_MOUSE | INPUT_JOYSTICK;
    int32_t  mouseDx = 0, mouseDy = 0;
    int32_t  mouseBits = 0;
    int32_t  axes[12] = {};
    int32_t  numAxes = 9, numButtons = 12, numHats = 0;
    // -1 is the hat angle that maps to no direction, as HatDirections checks.
    int32_t  hat = -1;
    uint32_t joyBits = 0;
    // inits and initResult back the init callback (counted, and its result returned); pumps and
    // reads count the pump callback and the last callback, one each per tic.
    int32_t  pumps = 0, reads = 0, inits = 0, initResult = 0;
    int32_t  now = 0;
};
FakeDevices fake;

// Each lambda fills the ControlDevices field at its position, so the order must match that struct.
// The hat-centering and button-setting callbacks write back into fake, which is how CenterHats and
// ClearJoyButtonsMasked become visible to the test.
const ControlDevices fakeDevices = {
    [] { fake.inits++; return fake.initResult; },
    [] {},
    [] {},
    [] {},
    [] {},
    [] { fake.pumps++; return 0; },
    [] { return fake.present; },
    [](int32_t *x, int32_t *y) {
        *x = fake.mouseDx;
        *y = fake.mouseDy;
    },
    [] { return fake.mouseBits; },
    [](int32_t *axes, int32_t *buttons, int32_t *hats) {
        *axes = fake.numAxes;
        *buttons = fake.numButtons;
        *hats = fake.numHats;
    },
    [](int32_t axis) { return fake.axes[axis]; },
    [](int32_t) { return fake.hat; },
    [](int32_t, int32_t angle) { fake.hat = angle; },
    [] { return fake.joyBits; },
    [](uint32_t bits) { fake.joyBits = bits; },
    [] { fake.reads++; },
};

// The control layer's clock given to CONTROL_Startup; tests move time by setting fake.now.
int32_t testClock(void) { return fake.now; }

std::vector<std::string> commands;
// Rebuilds the command line from its name and arguments joined by single spaces; for example, the
// bind "rec a" is recorded as "rec a", which the bind tests count.
int32_t record(const OsdFuncParm *parm)
{
    std::string line = parm->name;
    for (int32_t i = 0; i < parm->numparms; i++) line += std::string(" ") + parm->parms[i];
    commands.push_back(line);
    return OSDCMD_OK;
}

bool on(int32_t function) { return (controlButtonState >> function) & 1; }

class Control : public testing::Test {
protected:
    // CONTROL_Startup ignores a second call, as StartupTakesTheDevicesOnce shows, so the devices
    // are set and the layer shut down first; otherwise an earlier test's start would keep its
    // clock and settings. At 120 ticks a second the double-click window is 68.
    void SetUp() override
    {
        fake = FakeDevices();
        CONTROL_SetDevices(&fakeDevices);
        CONTROL_Shutdown();
        ASSERT_EQ(CONTROL_Startup(1, testClock, 120), 0);
        CONTROL_ClearAssignments();
        // Every function starts as non-toggling (flag 0); the toggle test turns flag 5 on itself.
        for (int32_t f = 0; f < CONTROL_NUM_FLAGS; f++) CONTROL_DefineFlag(f, 0);
        CONTROL_BindsEnabled = 1;
        memset(keyStatus, 0, sizeof keyStatus);
        memset(controlFunctionInput, 0, sizeof controlFunctionInput);
        controlButtonState = controlLastButtonState = 0;
        commands.clear();
        OSD_RegisterFunction("rec", "rec: records the command", record);
    }
    // Shutdown comes before the devices are cleared, so any device call made while shutting down
    // still reaches the fake.
    void TearDown() override
    {
        CONTROL_Shutdown();
        CONTROL_SetDevices(nullptr);
        memset(keyStatus, 0, sizeof keyStatus);
    }
    // One CONTROL_GetInput pass: it pumps and reads the devices once each (see AnalogTotals) and
    // updates controlButtonState and controlLastButtonState.
    static ControlInfo tic()
    {
        ControlInfo info;
        CONTROL_GetInput(&info);
        return info;
    }
};

}  // namespace

TEST_F(Control, StartupTakesTheDevicesOnce)
{
    EXPECT_EQ(fake.inits, 1);
    EXPECT_EQ(CONTROL_DoubleClickWindow, 68);
    EXPECT_TRUE(CONTROL_MousePresent && CONTROL_MouseEnabled);
    EXPECT_TRUE(CONTROL_JoyPresent && CONTROL_JoystickEnabled);
    EXPECT_EQ(CONTROL_NumMouseButtons, 10);
    EXPECT_EQ(CONTROL_NumJoyAxes, 9);
    EXPECT_EQ(CONTROL_NumJoyButtons, 12);
    // The second start's arguments are ignored: init is not called again and the 120-tick window
    // stays.
    EXPECT_EQ(CONTROL_Startup(0, nullptr, 10), 0);  // a second start does nothing
    EXPECT_EQ(fake.inits, 1);
    EXPECT_EQ(CONTROL_DoubleClickWindow, 68);

    // The key hook notes the last key pressed.
    nLastKey = 0;
    // Only a press (1) is noted; the later release of 0x30 leaves nLastKey at 0x1E.
    keyHook(0x1E, 1);
    keyHook(0x30, 0);
    EXPECT_EQ(nLastKey, 0x1E);

    struct Case {
        int32_t ticks;
        uint8_t window;
    };
    // The window follows the tick rate: 68 at 120, 57 at 100, 1 at a rate of 1. At 1000 it is 570,
    // stored in 8 bits as uint8_t(570), which is 58.
    const Case windows[] = {{120, 68}, {1000, uint8_t(570)}, {1, 1}, {100, 57}};
    for (const Case &c : windows) {
        CONTROL_Shutdown();
        ASSERT_EQ(CONTROL_Startup(0, testClock, c.ticks), 0);
        EXPECT_EQ(CONTROL_DoubleClickWindow, c.window) << c.ticks;
    }

    CONTROL_Shutdown();
    // A failing init makes Startup return 1 and leaves the layer not started.
    fake.initResult = -1;
    EXPECT_EQ(CONTROL_Startup(0, testClock, 120), 1);
    EXPECT_FALSE(CONTROL_Started);
}

TEST_F(Control, DeviceCountsAreCapped)
{
    // 12 axes are capped at 9. 30 buttons plus the hat directions are capped at 32; the next case
    // shows 4 buttons growing to 8.
    fake.numAxes = 12;
    fake.numButtons = 30;
    fake.numHats = 2;
    CONTROL_ScanForControllers();
    EXPECT_EQ(CONTROL_NumJoyAxes, 9);
    EXPECT_EQ(CONTROL_NumJoyButtons, 32);
    fake.numButtons = 4;
    CONTROL_ScanForControllers();
    EXPECT_EQ(CONTROL_NumJoyButtons, 8);  // four hat directions above the buttons
}

// Press, release and press again at the given times: the second press is a double click
// only inside the window, not at its very end.
TEST_F(Control, DoubleClickInsideAndExactlyAtTheWindow)
{
    struct Case {
        int32_t secondPress;
        bool    doubleClick;
        int32_t phaseAfter;
    };
    // The first press is at 0, so the deadline is 68: second presses at 30 and 67 are double
    // clicks, while 68 and 69 are fresh single presses (phase 1).
    const Case cases[] = {{30, true, 2}, {67, true, 2}, {68, false, 1}, {69, false, 1}};
    for (const Case &c : cases) {
        // A zeroed track per case so no deadline or phase carries over between cases.
        ControlButtonTrack t = {};
        EXPECT_EQ(CONTROL_ButtonState(1, 0, 1, &t), 1);
        EXPECT_EQ(t.doubleState[0], 0);
        EXPECT_EQ(t.deadline[0], 68);
        EXPECT_EQ(CONTROL_ButtonState(0, 10, 1, &t), 0);
        CONTROL_ButtonState(1, c.secondPress, 1, &t);
        EXPECT_EQ(t.state[0], 1);
        EXPECT_EQ(t.doubleState[0], c.doubleClick) << c.secondPress;
        EXPECT_EQ(t.phase[0], c.phaseAfter) << c.secondPress;
        // Held 100 ticks later, well past the deadline: the double-click state lasts until the
        // release.
        CONTROL_ButtonState(1, c.secondPress + 100, 1, &t);  // held: a double click stays
        EXPECT_EQ(t.doubleState[0], c.doubleClick) << c.secondPress;
        CONTROL_ButtonState(0, c.secondPress + 101, 1, &t);
        EXPECT_EQ(t.doubleState[0], 0);
    }

    // After a double click the next press starts afresh.
    ControlButtonTrack t = {};
    // Press, release, double-click press, release, press: the fifth event is phase 1, not a second
    // double click.
    CONTROL_ButtonState(1, 0, 1, &t);
    CONTROL_ButtonState(0, 1, 1, &t);
    CONTROL_ButtonState(1, 2, 1, &t);
    CONTROL_ButtonState(0, 3, 1, &t);
    CONTROL_ButtonState(1, 4, 1, &t);
    EXPECT_EQ(t.doubleState[0], 0);
    EXPECT_EQ(t.phase[0], 1);
}

TEST_F(Control, MouseButtonsReachTheirSingleAndDoubleClickFunctions)
{
    // The third argument picks the single (0) or double-click (1) function of mouse button 0:
    // function 3 single, function 4 double.
    CONTROL_MapButton(3, 0, 0, CONTROL_DEVICE_MOUSE);
    CONTROL_MapButton(4, 0, 1, CONTROL_DEVICE_MOUSE);
    struct Step {
        int32_t now, bits;
        bool    single, dbl;
    };
    // A press at 40 falls inside the window that opened at 0, so both functions are on; they stay
    // on while held at 50 and both drop at the release at 60.
    const Step steps[] = {
        {0, 1, true, false}, {5, 0, false, false}, {40, 1, true, true}, {50, 1, true, true}, {60, 0, false, false},
    };
    for (const Step &s : steps) {
        fake.now = s.now;
        fake.mouseBits = s.bits;
        tic();
        EXPECT_EQ(on(3), s.single) << s.now;
        EXPECT_EQ(on(4), s.dbl) << s.now;
    }
    // With the mouse disabled its button bits are ignored.
    CONTROL_MouseEnabled = 0;
    fake.mouseBits = 1;
    tic();
    EXPECT_FALSE(on(3));
}

TEST_F(Control, RepeatingAgainstOneShotBinds)
{
    // The third argument makes a bind repeat (1) or run once per press (0). Mouse button n is bit
    // 1 << n of mouseBits, so 0x02 | 0x04 holds the buttons of "rec m" and "rec r".
    ASSERT_EQ(CONTROL_BindKey(0x1E, "rec a", 1, "A"), 0);
    ASSERT_EQ(CONTROL_BindKey(0x30, "rec b", 0, "B"), 0);
    ASSERT_EQ(CONTROL_BindMouse(1, "rec m", 0, "MOUSE2"), 0);
    ASSERT_EQ(CONTROL_BindMouse(2, "rec r", 1, "MOUSE3"), 0);

    keyStatus[0x1E] = keyStatus[0x30] = 1;
    fake.mouseBits = 0x02 | 0x04;
    // Three passes while held: repeating binds run each pass, one-shot binds only on the first.
    for (int32_t i = 0; i < 3; i++) {
        CONTROL_ProcessBinds();
        tic();
    }
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "rec a"), 3);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "rec b"), 1);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "rec m"), 1);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "rec r"), 3);

    // Released for a tic, then pressed again: the one-shot binds run once more.
    keyStatus[0x30] = 0;
    // Released for one pass, which re-arms the one-shot key and mouse binds.
    fake.mouseBits = 0;
    CONTROL_ProcessBinds();
    tic();
    keyStatus[0x30] = 1;
    fake.mouseBits = 0x02;
    CONTROL_ProcessBinds();
    tic();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "rec b"), 2);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "rec m"), 2);

    // Keys run from 255 down.
    commands.clear();
    keyStatus[0x30] = 0;
    CONTROL_BindKey(0x10, "rec low", 1, "Q");
    keyStatus[0x10] = 1;
    CONTROL_ProcessBinds();
    EXPECT_THAT(commands, testing::ElementsAre("rec a", "rec low"));

    // Nothing runs while binds are off.
    commands.clear();
    CONTROL_BindsEnabled = 0;
    CONTROL_ProcessBinds();
    fake.mouseBits = 0x04;
    tic();
    EXPECT_TRUE(commands.empty());

    // Unbound, the mouse button reaches its function again.
    CONTROL_BindsEnabled = 1;
    // Mouse button 1 is mapped to function 6 but stays off while a bind holds the button; once
    // FreeMouseBind(1) returns 0, the same press turns the function on.
    CONTROL_MapButton(6, 1, 0, CONTROL_DEVICE_MOUSE);
    fake.mouseBits = 0x02;
    tic();
    EXPECT_FALSE(on(6));
    EXPECT_EQ(CONTROL_FreeMouseBind(1), 0);
    tic();
    EXPECT_TRUE(on(6));
}

TEST_F(Control, ABindThatUnbindsItsOwnKeyIsSafe)
{
    // The command frees the bind of the very key being processed; the bind's cmd must end null
    // across this pass and one more.
    OSD_RegisterFunction("unbindme", "unbindme: frees the bind of A", [](const OsdFuncParm *) {
        CONTROL_FreeKeyBind(0x1E);
        return int32_t(OSDCMD_OK);
    });
    CONTROL_BindKey(0x1E, "unbindme", 1, "A");
    keyStatus[0x1E] = 1;
    CONTROL_ProcessBinds();
    CONTROL_ProcessBinds();
    EXPECT_EQ(keyBinds[0x1E].cmd, nullptr);
}

TEST_F(Control, AxisThresholdTable)
{
    // Function 20 follows the positive direction of axis 0 and function 21 the negative one.
    CONTROL_MapDigitalAxis(0, 20, 1, CONTROL_DEVICE_JOYSTICK);  // positive
    CONTROL_MapDigitalAxis(0, 21, 0, CONTROL_DEVICE_JOYSTICK);  // negative
    struct Step {
        int32_t value;
        int8_t  direction;
    };
    // Past 1677 a direction comes on; once on it holds down to 420.
    const Step steps[] = {
        {1000, 0}, {1677, 0}, {1678, 1}, {1000, 1}, {420, 1}, {419, 0}, {1000, 0},
        {-1000, 0}, {-1678, -1}, {-420, -1}, {-419, 0}, {-2000, -1}, {2000, 1}, {0, 0},
    };
    for (const Step &s : steps) {
        fake.axes[0] = s.value;
        tic();
        EXPECT_EQ(CONTROL_AxisDirectionActive(0, 1), s.direction == 1) << s.value;
        EXPECT_EQ(CONTROL_AxisDirectionActive(0, 0), s.direction == -1) << s.value;
        EXPECT_EQ(on(20), s.direction == 1) << s.value;
        EXPECT_EQ(on(21), s.direction == -1) << s.value;
    }

    // A direction marked cleared stays inactive until the axis leaves it.
    fake.axes[0] = 2000;
    tic();
    // Cleared while the axis still reads 2000: it stays inactive, and only after dropping to 100
    // and rising past 1677 again does it come back on.
    CONTROL_ClearAxisDirection(0, 1);
    tic();
    EXPECT_FALSE(CONTROL_AxisDirectionActive(0, 1));
    fake.axes[0] = 100;
    tic();
    fake.axes[0] = 2000;
    tic();
    EXPECT_TRUE(CONTROL_AxisDirectionActive(0, 1));
}

TEST_F(Control, AxisScaleInvertAndClamp)
{
    struct Case {
        int32_t value, scale;
        bool    invert;
        int32_t want;
    };
    // Scale 65536 is 1.0. 32767 × 2 clamps to 32767 and -32768 × 1 to -32767, so the range is
    // ±32767; inverting negates. 1000 × 0.5 = 500, -1.5 gives -2, scale 0 gives 0, and 16384 × 4 =
    // 65536 clamps.
    const Case cases[] = {
        {32767, 131072, false, 32767},   {32767, 131072, true, -32767}, {-32768, 65536, false, -32767},
        {-32768, 65536, true, 32767},    {1000, 32768, false, 500},     {-1000, 32768, true, 500},
        {-3, 32768, false, -2},          {20000, 0, false, 0},          {16384, 262144, false, 32767},
    };
    CONTROL_MapAnalogAxis(2, 1, CONTROL_DEVICE_JOYSTICK);
    for (const Case &c : cases) {
        CONTROL_SetAnalogAxisScale(2, c.scale, CONTROL_DEVICE_JOYSTICK);
        CONTROL_SetAnalogAxisInvert(2, c.invert, CONTROL_DEVICE_JOYSTICK);
        fake.axes[2] = c.value;
        ControlInfo info = tic();
        EXPECT_EQ(CONTROL_GetJoyAxis(2), c.want) << c.value << " x " << c.scale << (c.invert ? " inverted" : "");
        // Field 1 of an analog mapping feeds info.dx, the same field order as in the next test.
        EXPECT_EQ(info.dx, c.want);
    }
}

TEST_F(Control, AnalogTotalsGoToTheirFieldsAndAdd)
{
    // Fields 0 to 5 feed dyaw, dx, dpitch, dy, droll and dz. Axis 6 also feeds field 5, so dz is
    // 600 + 7; axis 7, mapped to -1, feeds nothing.
    for (int32_t a = 0; a < 6; a++) {
        CONTROL_MapAnalogAxis(a, a, CONTROL_DEVICE_JOYSTICK);
        fake.axes[a] = 100 * (a + 1);
    }
    CONTROL_MapAnalogAxis(6, 5, CONTROL_DEVICE_JOYSTICK);
    fake.axes[6] = 7;
    CONTROL_MapAnalogAxis(7, -1, CONTROL_DEVICE_JOYSTICK);
    fake.axes[7] = 5000;
    ControlInfo info = tic();
    EXPECT_EQ(info.dyaw, 100);
    EXPECT_EQ(info.dx, 200);
    EXPECT_EQ(info.dpitch, 300);
    EXPECT_EQ(info.dy, 400);
    EXPECT_EQ(info.droll, 500);
    EXPECT_EQ(info.dz, 607);
    EXPECT_EQ(fake.pumps, 1);
    EXPECT_EQ(fake.reads, 1);

    // With the joystick disabled no analog total is fed.
    CONTROL_JoystickEnabled = 0;
    info = tic();
    EXPECT_EQ(info.dz, 0);
}

TEST_F(Control, MouseMotionScaledBySensitivityAndAxisScale)
{
    struct Case {
        int32_t dx, dy, xscale, yscale;
        float   sensitivity;
        int32_t x, y;
    };
    // Each case is delta × sensitivity × 4 × scale / 65536, rounded. For example 10 × 4.0 × 4 ×
    // 1.0 = 160, and y in the second case is 3 × 4.0 × 4 × 2.0 = 96.
    const Case cases[] = {
        {10, -10, 65536, 65536, 4.0f, 160, -160},
        {10, 3, 32768, 131072, 4.0f, 80, 96},
        {1, 1, 65536, 65536, 0.3f, 1, 1},     // 1.2 rounds to 1
        {1, -1, 65536, 65536, 0.45f, 2, -2},  // 1.8 rounds to 2
        {-3, 0, 65536, 65536, 1.0f, -12, 0},
    };
    // Sensitivity is a global that SetUp does not reset, so it is put back after the cases.
    float saved = CONTROL_MouseSensitivity;
    for (const Case &c : cases) {
        fake.mouseDx = c.dx;
        fake.mouseDy = c.dy;
        CONTROL_SetAnalogAxisScale(0, c.xscale, CONTROL_DEVICE_MOUSE);
        CONTROL_SetAnalogAxisScale(1, c.yscale, CONTROL_DEVICE_MOUSE);
        CONTROL_MouseSensitivity = c.sensitivity;
        ControlInfo info = tic();
        EXPECT_EQ(info.mousex, c.x) << c.dx;
        EXPECT_EQ(info.mousey, c.y) << c.dy;
    }
    CONTROL_MouseSensitivity = saved;
}

TEST_F(Control, JoystickButtonsAndTheHatAboveThem)
{
    // With 4 buttons and one hat, the hat's directions take buttons 4 to 7 (4 up, 5 right).
    // joyBits 0x2 is button 1, and angle 4500 turns on both up and right, direction bits 1 | 2 =
    // 3.
    fake.numButtons = 4;
    fake.numHats = 1;
    CONTROL_ScanForControllers();
    CONTROL_MapButton(10, 1, 0, CONTROL_DEVICE_JOYSTICK);
    CONTROL_MapButton(11, 4, 0, CONTROL_DEVICE_JOYSTICK);  // hat up
    CONTROL_MapButton(12, 5, 0, CONTROL_DEVICE_JOYSTICK);  // hat right
    fake.joyBits = 0x2;
    fake.hat = 4500;  // up and right
    tic();
    EXPECT_TRUE(on(10));
    EXPECT_TRUE(on(11));
    EXPECT_TRUE(on(12));
    EXPECT_EQ(CONTROL_GetHatDirection(0), 3);
    CONTROL_CenterHats();
    tic();
    EXPECT_FALSE(on(11));

    // Clearing the mask goes through the device's button setter, which the fake writes into
    // joyBits.
    CONTROL_ClearJoyButtonsMasked(0x2);
    EXPECT_EQ(fake.joyBits, 0u);
}

TEST_F(Control, HatDirections)
{
    struct Case {
        int32_t angle, bits;
    };
    // Angles in hundredths of a degree give bits 1 up, 2 right, 4 down, 8 left. Each pure
    // direction spans 45 degrees around its angle: up covers 33750 to 35999 and 0 to 2249, while
    // 2250 and 33749 are already diagonals.
    const Case cases[] = {{-1, 0},      {0, 1},      {4500, 3},   {9000, 2},  {13500, 6}, {18000, 4},
                          {22500, 12},  {27000, 8},  {31500, 9},  {33749, 9}, {33750, 1}, {35999, 1},
                          {2249, 1},    {2250, 3}};
    for (const Case &c : cases) EXPECT_EQ(CONTROL_HatToDirection(c.angle), c.bits) << c.angle;
}

TEST_F(Control, TogglesFlipOnReleaseAndNotBeforeTheFirstPress)
{
    CONTROL_DefineFlag(5, 1);
    struct Step {
        int32_t input;
        bool    state;
    };
    // Two idle tics stay off, the press leaves the state as it was, and the release at step 4
    // turns it on. The next press keeps it on and the release at step 7 turns it off.
    const Step steps[] = {{0, false}, {0, false}, {1, false}, {1, false}, {0, true}, {0, true}, {1, true}, {0, false}};
    int32_t n = 0;
    for (const Step &s : steps) {
        controlFunctionInput[5] = s.input;
        tic();
        EXPECT_EQ(on(5), s.state) << "step " << n++;
    }
}

TEST_F(Control, AClearedFunctionStaysOffUntilItsInputIsSeenOff)
{
    // MapKey takes the function, then a first and a second key, and returns 0 on success. The
    // cleared function stays off while the key is held and comes back only after the key is seen
    // up and pressed again.
    ASSERT_EQ(CONTROL_MapKey(7, 0x11, 0), 0);
    keyStatus[0x11] = 1;
    tic();
    EXPECT_TRUE(on(7));
    EXPECT_TRUE(CONTROL_KeyboardFunctionPressed(7));
    CONTROL_ClearButton(7);
    EXPECT_FALSE(on(7));
    tic();
    tic();
    EXPECT_FALSE(on(7));  // still held
    keyStatus[0x11] = 0;
    tic();
    keyStatus[0x11] = 1;
    tic();
    EXPECT_TRUE(on(7));
    // controlLastButtonState holds the previous tic's state, and that tic had the key up.
    EXPECT_FALSE((controlLastButtonState >> 7) & 1);  // the tic of the release
}

TEST_F(Control, AKeyWithABindNeverCountsForItsFunction)
{
    // A bind on 0x12 takes that key away from function 8, while the function's second key 0x13
    // still counts.
    CONTROL_MapKey(8, 0x12, 0x13);
    keyStatus[0x12] = 1;
    EXPECT_EQ(CONTROL_KeyFunctionPressed(8), 1);
    CONTROL_BindKey(0x12, "rec e", 0, "E");
    EXPECT_EQ(CONTROL_KeyFunctionPressed(8), 0);
    keyStatus[0x13] = 1;
    EXPECT_EQ(CONTROL_KeyFunctionPressed(8), 1);
}

TEST_F(Control, GameFunctionInputIsFoldedAndCleared)
{
    // Game input is taken for one tic and zeroed. The next tic the function is off, but the last
    // state still shows the tic it was on.
    controlFunctionInput[40] = 1;
    tic();
    EXPECT_TRUE(on(40));
    EXPECT_EQ(controlFunctionInput[40], 0);
    tic();
    EXPECT_FALSE(on(40));
    EXPECT_TRUE((controlLastButtonState >> 40) & 1);
}

TEST_F(Control, OutOfRangeCallsAreRefused)
{
    // Refused ranges: keys outside 0 to 255, mouse buttons outside 0 to 9, functions outside 0 to
    // 63. FlagUsed answers 0 for 99, and ClearButton with a bad number changes nothing.
    EXPECT_EQ(CONTROL_BindKey(256, "rec x", 0, "X"), -1);
    EXPECT_EQ(CONTROL_BindKey(-1, "rec x", 0, "X"), -1);
    EXPECT_EQ(CONTROL_BindMouse(10, "rec x", 0, "X"), -1);
    EXPECT_EQ(CONTROL_BindMouse(-1, "rec x", 0, "X"), -1);
    EXPECT_EQ(CONTROL_FreeKeyBind(1000), -1);
    EXPECT_EQ(CONTROL_FreeMouseBind(10), -1);
    EXPECT_EQ(CONTROL_DefineFlag(64, 0), -1);
    EXPECT_EQ(CONTROL_DefineFlag(-1, 1), -1);
    EXPECT_EQ(CONTROL_MapKey(64, 1, 2), -1);
    EXPECT_EQ(CONTROL_MapKey(3, 256, 0), -1);
    EXPECT_EQ(CONTROL_FlagUsed(99), 0);
    CONTROL_ClearButton(64);
    CONTROL_ClearButton(-5);

    // Function numbers out of range map to none: nothing is pressed by these buttons.
    CONTROL_MapButton(200, 0, 0, CONTROL_DEVICE_MOUSE);
    CONTROL_MapButton(-1, 0, 1, CONTROL_DEVICE_MOUSE);
    CONTROL_MapButton(5, 10, 0, CONTROL_DEVICE_MOUSE);
    CONTROL_MapButton(5, 0, 0, 3);
    CONTROL_MapDigitalAxis(9, 5, 1, CONTROL_DEVICE_JOYSTICK);
    CONTROL_MapDigitalAxis(0, 5, 1, CONTROL_DEVICE_MOUSE);
    CONTROL_MapDigitalAxis(0, -7, 1, CONTROL_DEVICE_JOYSTICK);
    CONTROL_MapAnalogAxis(0, 6, CONTROL_DEVICE_JOYSTICK);
    fake.mouseBits = 1;
    fake.axes[0] = 30000;
    ControlInfo info = tic();
    fake.now = 10;
    fake.mouseBits = 0;
    tic();
    fake.now = 20;
    fake.mouseBits = 1;
    tic();
    EXPECT_EQ(controlButtonState, 0u);
    EXPECT_EQ(info.dyaw + info.dx + info.dy + info.dz + info.dpitch + info.droll, 0);
    EXPECT_TRUE(commands.empty());
}

TEST_F(Control, KeyNames)
{
    EXPECT_STREQ(CONTROL_KeyNames[0].name, "Escape");
    EXPECT_EQ(CONTROL_KeyNames[0].code, 0x01);
    EXPECT_STREQ(CONTROL_KeyNames[CONTROL_NUM_KEYNAMES - 1].name, "Delete");
    EXPECT_EQ(CONTROL_KeyNames[CONTROL_NUM_KEYNAMES - 1].code, 0xd3);
    for (int32_t i = 0; i < 10; i++) {
        std::string name = "F" + std::to_string(i + 1);
        EXPECT_EQ(CONTROL_KeyNameToScanCode(name.c_str()), 0x3b + i) << name;
    }

    struct Case {
        const char *name;
        int32_t     code;
    };
    // Lookup ignores case ("kpdent", "rctrl"); an unknown name or the empty string gives 0.
    const Case cases[] = {{"kpdent", 0x9c}, {"KPAD*", 0x37}, {"Backslash", 0x2b}, {"LessThan", 0x56},
                          {"PrtScn", 0xb7}, {"rctrl", 0x9d}, {"'", 0x28},         {"Nope", 0},
                          {"", 0}};
    for (const Case &c : cases) EXPECT_EQ(CONTROL_KeyNameToScanCode(c.name), c.code) << c.name;

    EXPECT_STREQ(CONTROL_ScanCodeToKeyName(0x1c), "Enter");
    // Only the low 8 bits of the code are looked up. 0x54 has no name and gives the empty string.
    EXPECT_STREQ(CONTROL_ScanCodeToKeyName(0x11c), "Enter");  // the low 8 bits
    EXPECT_STREQ(CONTROL_ScanCodeToKeyName(0x54), "");
    EXPECT_EQ(CONTROL_KeyNameToScanCode(nullptr), 0);
}

TEST_F(Control, MenuInput)
{
    struct Case {
        std::vector<int32_t> keys;
        int32_t              mouse;
        int32_t              dir;   // -1: left as it was
        uint8_t              button0, button1;
    };
    // Down keys 0xd0/0x50 win over up keys 0xc8/0x48, and left 0xcb wins over right 0xcd. Mouse
    // bits 0x10 and 0x20 give up and down. 0x9c, 0x1c or mouse bit 0x01 set button0; 0x01 or mouse
    // bit 0x02 set button1.
    const Case cases[] = {
        {{}, 0, -1, 0, 0},
        {{0xd0}, 0, CONTROL_DIR_DOWN, 0, 0},
        {{0x50, 0xc8}, 0, CONTROL_DIR_DOWN, 0, 0},   // down wins over up
        {{0x48}, 0, CONTROL_DIR_UP, 0, 0},
        {{}, 0x10, CONTROL_DIR_UP, 0, 0},
        {{}, 0x20, CONTROL_DIR_DOWN, 0, 0},
        {{0xcb, 0xcd}, 0, CONTROL_DIR_LEFT, 0, 0},
        {{0x4d}, 0, CONTROL_DIR_RIGHT, 0, 0},
        {{0x9c}, 0, -1, 1, 0},
        {{}, 0x01, -1, 1, 0},
        {{0x01}, 0, -1, 0, 1},
        {{}, 0x02, -1, 0, 1},
    };
    for (const Case &c : cases) {
        memset(keyStatus, 0, sizeof keyStatus);
        for (int32_t k : c.keys) keyStatus[k] = 1;
        fake.mouseBits = c.mouse;
        // The buttons start at 9 so the cases show they are written on every call; dir starts at
        // -1, which a case with no direction expects to find unchanged.
        UserInput in = {9, 9, -1};
        CONTROL_GetUserInput(&in);
        EXPECT_EQ(in.dir, c.dir);
        EXPECT_EQ(in.button0, c.button0);
        EXPECT_EQ(in.button1, c.button1);
    }

    // 0x1e is not a menu key and is left pressed. The mouse loses bits 0x01, 0x02, 0x10 and 0x20:
    // 0x7f less 0x33 is 0x4c.
    for (int32_t k : {0xc8, 0x48, 0xd0, 0x50, 0xcb, 0x4b, 0xcd, 0x4d, 0x9c, 0x1c, 0x01, 0x1e}) keyStatus[k] = 1;
    mouseButtons = 0x7f;
    CONTROL_ClearUserInput();
    EXPECT_EQ(keyStatus[0x1e], 1);
    for (int32_t k : {0xc8, 0x48, 0xd0, 0x50, 0xcb, 0x4b, 0xcd, 0x4d, 0x9c, 0x1c, 0x01}) EXPECT_EQ(keyStatus[k], 0) << k;
    EXPECT_EQ(mouseButtons, 0x4c);
    mouseButtons = 0;
}

TEST_F(Control, ClearAssignmentsResetsMapsAndScales)
{
    // Resetting drops the button and axis maps and puts both mouse scales back to 65536.
    CONTROL_MapButton(3, 0, 0, CONTROL_DEVICE_MOUSE);
    CONTROL_SetAnalogAxisScale(0, 5, CONTROL_DEVICE_MOUSE);
    CONTROL_MapAnalogAxis(0, 0, CONTROL_DEVICE_JOYSTICK);
    CONTROL_ClearAssignments();
    EXPECT_EQ(CONTROL_MouseAxesScale[0], 65536);
    EXPECT_EQ(CONTROL_MouseAxesScale[1], 65536);
    fake.mouseBits = 1;
    fake.axes[0] = 1000;
    ControlInfo info = tic();
    EXPECT_FALSE(on(3));
    EXPECT_EQ(info.dyaw, 0);
    EXPECT_EQ(CONTROL_GetJoyAxis(0), 1000);  // read at scale 1.0, feeding nothing
}

namespace {

// Whose rule the "probe" command ran by (-1 the player's own), with its word.
std::vector<std::string> bindProbes;
// Notes the uid of the script maker the command runs under (-1 when there is none) and its first
// argument.
int32_t bindProbe(const OsdFuncParm *parm)
{
    const FileMaker *maker = OSD_ScriptMaker();
    bindProbes.push_back(std::to_string(maker ? maker->uid : -1) + " " + (parm->numparms ? parm->parms[0] : ""));
    return OSDCMD_OK;
}

// Runs the step as a line of another user's script would (null writer: the player's own).
std::function<void()> bindStep;
// The command callback is a captureless lambda, so the step is passed through the global bindStep.
// "step" is registered again on each call and dispatched with writer as the maker, so fn runs as a
// line of that user's script would.
void asWriter(const FileMaker *writer, std::function<void()> fn)
{
    bindStep = std::move(fn);
    OSD_RegisterFunction("step", "step: runs the test's step", [](const OsdFuncParm *) {
        bindStep();
        return int32_t(OSDCMD_OK);
    });
    OSD_DispatchBy("step", writer);
}

// Another user's script: uid 1001, which the expected probe lines show.
const FileMaker kBindWriter = {1001, "/games/theirs/lev1.cfg"};

// The line the player's bindings script keeps for the key.
std::string keptBind(int32_t key) { return OSD_SettingKept(keyBinds[key].setBy, CONTROL_BindLine(keyBinds[key])); }

}  // namespace

// A bind another user's script made (over the player's, new, or an unbind) runs by the rule for
// their script when the key is pressed, and the player's bindings keep the player's own bind; the
// player's own bind made since is the player's again.
TEST_F(Control, ABindAnotherUsersScriptMadeRunsByTheirRuleAndKeepsThePlayers)
{
    constexpr int32_t kA = 0x1E, kB = 0x30, kC = 0x2E, kD = 0x20;
    OSD_RegisterFunction("probe", "probe: notes whose rule it runs by", bindProbe);
    struct Case {
        const char              *name;
        std::function<void()>    theirs;
        std::function<void()>    mine;      // the player's own change after theirs, if any
        std::vector<std::string> pressed;   // what pressing A, B, C and D runs, by whose rule
        std::vector<std::string> file;      // the player's bindings of A, B, C and D
    };
    // The player's bindings file writes a repeating bind plainly and a one-shot bind with
    // norepeat.
    const std::string mineA = "bind \"A\" \"probe a\"\n", mineC = "bind \"C\" norepeat \"probe c\"\n";
    // Keys run from 0x30 down: B, C, D, A. In the first case C is unbound, so only D runs by the
    // player's rule; the file still keeps the player's A, C and D with no line for B.
    const Case kCases[] = {
        {"over the player's, new, and an unbind",
         [] {
             CONTROL_BindKey(kA, "probe theirs-a", 1, "A");
             CONTROL_BindKey(kB, "probe theirs-b", 0, "B");
             CONTROL_FreeKeyBind(kC);
         },
         nullptr, {"1001 theirs-b", "-1 d", "1001 theirs-a"}, {mineA, "", mineC, "bind \"D\" \"probe d\"\n"}},
        {"all unbound", [] { CONTROL_ClearAllBinds(); }, nullptr, {}, {mineA, "", mineC, "bind \"D\" \"probe d\"\n"}},
        {"the player's own bind again", [] { CONTROL_BindKey(kD, "probe theirs-d", 1, "D"); },
         [] { CONTROL_BindKey(kD, "probe again", 1, "D"); }, {"-1 c", "-1 again", "-1 a"},
         {mineA, "", mineC, "bind \"D\" \"probe again\"\n"}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // The player's binds are made outside asWriter, so they count as the player's own before
        // each case.
        CONTROL_ClearAllBinds();
        CONTROL_BindKey(kA, "probe a", 1, "A");
        CONTROL_BindKey(kC, "probe c", 0, "C");
        CONTROL_BindKey(kD, "probe d", 1, "D");
        asWriter(&kBindWriter, c.theirs);
        if (c.mine) c.mine();
        for (int32_t k : {kA, kB, kC, kD}) keyStatus[k] = 1;
        bindProbes.clear();
        // One pass pressed, then one released, so every bind runs exactly once and each one-shot
        // bind is re-armed for the next case.
        CONTROL_ProcessBinds();
        memset(keyStatus, 0, sizeof keyStatus);
        CONTROL_ProcessBinds();
        EXPECT_EQ(bindProbes, c.pressed);
        EXPECT_EQ((std::vector<std::string>{keptBind(kA), keptBind(kB), keptBind(kC), keptBind(kD)}), c.file);
        // The maker set for "step" must be gone once the dispatch returns.
        EXPECT_EQ(OSD_ScriptMaker(), nullptr) << "the writer outlasted the bind";
    }
}
