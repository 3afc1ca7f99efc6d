// Keyboard, mouse and controller state, and the joystick path with SDL's virtual joysticks.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "events.h"
#include "input.h"
#include "log.h"
#include "osd.h"
#include "render_state.h"
#include "sdlayer.h"
#include "tempdir.h"
#include "video.h"

namespace {

std::string logged;
void captureLog(const char *text, int32_t) { logged += text; }

TEST(KeyQueues, ScanQueueOverrunsAfterThirtyTwoPresses)
{
    for (int32_t i = 0; i < 256; i++) keyRemap[i] = uint8_t(i);
    keyFlushScans();
    for (int32_t i = 1; i <= 31; i++) keySetState(i, 1);
    EXPECT_EQ(keyGetScan(), 1);
    keyFlushScans();
    for (int32_t i = 1; i <= 32; i++) keySetState(i, 1);
    EXPECT_EQ(keyGetScan(), 0);   // the write index met the read index: reads as empty
    keySetState(40, 0);
    EXPECT_EQ(keyGetScan(), 0);   // a release changes the state only
    EXPECT_EQ(keyGetState(40), 0);
}

TEST(KeyQueues, CharacterQueueHoldsSixtyThree)
{
    keyFlushChars();
    EXPECT_EQ(keyGetChar(), 0);
    for (int i = 0; i < 70; i++) keyCharQueuePut(uint8_t('0' + i % 10));
    EXPECT_EQ(keyCharQueueFull(), 1);
    int n = 0;
    while (keyGetChar()) n++;
    EXPECT_EQ(n, 63);
    keyCharQueuePut('x');
    keyFlushChars();
    EXPECT_EQ(keyGetChar(), 0);
}

class MouseTest : public testing::Test {
protected:
    void SetUp() override
    {
        OSD_Init();
        appActive = mouseInWindow = mouseEnabled = mouseGrabbed = 1;
        mouseButtons = 0x05;
        mouseDelta = {7, -3};
        osd->flags &= ~OSD_CAPTURE;
    }
    void TearDown() override
    {
        mouseEnabled = mouseGrabbed = 0;
        osd->flags &= ~OSD_CAPTURE;
    }
};

TEST_F(MouseTest, ButtonsOnlyWhileTheGameHasThePointer)
{
    EXPECT_EQ(mouseReadButtons(), 0x05);
    for (uint8_t *flag : {&mouseEnabled, &appActive, &mouseInWindow}) {
        *flag = 0;
        EXPECT_EQ(mouseReadButtons(), 0);
        *flag = 1;
    }
    osd->flags |= OSD_CAPTURE;
    EXPECT_EQ(mouseReadButtons(), 0);
}

TEST_F(MouseTest, MotionIsReadOnceAndKeptWhileNotGrabbed)
{
    int32_t x, y;
    mouseGrabbed = 0;   // e.g. the console took the pointer
    mouseReadPos(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(mouseDelta.x, 7);

    mouseGrabbed = 1;
    int32_t buttons;
    EXPECT_EQ(mouseReadState(&x, &y, &buttons), 0x05);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, -3);
    mouseReadPos(&x, &y);
    EXPECT_EQ(x, 0);
}

TEST_F(MouseTest, ClickStateSteps)
{
    EXPECT_EQ(mouseSetClickState(1), 1);
    EXPECT_EQ(mouseAdvanceClick(), 1);
    EXPECT_EQ(mouseClickState, 2);
    EXPECT_EQ(mouseAdvanceClick(), 1);
    EXPECT_EQ(mouseClickState, 2);
    EXPECT_EQ(mouseSetClickState(0), 3);
    EXPECT_EQ(mouseAdvanceClick(), 1);
    EXPECT_EQ(mouseAdvanceClick(), 0);
}

TEST_F(MouseTest, WindowPositionIntoScreenTileSpace)
{
    struct Case {
        int32_t xres, yres, xdim, ydim, aspect, offset;
        MouseXY window, want;   // want in 16.16
    };
    const Case cases[] = {
        {640, 480, 320, 240, 65536, 0, {0, 0}, {0, 0}},
        {640, 480, 320, 240, 65536, 0, {320, 240}, {160 << 16, 100 << 16}},
        {640, 480, 320, 240, 65536, 0, {639, 12}, {(319 << 16) | 32768, 5 << 16}},
        // 320 x 200 pixels are taller than wide: the frame spans 384 units
        {640, 400, 320, 200, 65536, 0, {0, 200}, {-(32 << 16), 100 << 16}},
        // a wide frame: 426 units across, so the left edge lies 53 units left of the tiles
        {1280, 720, 426, 240, 65536, 0, {0, 360}, {-(53 << 16), 100 << 16}},
        // screen tiles drawn at half height and 10 units lower
        {640, 400, 320, 200, 32768, 10 << 16, {320, 300}, {160 << 16, (200 - 10) << 16}},
    };
    for (const Case &c : cases) {
        xres = c.xres, yres = c.yres, xdim = c.xdim, ydim = c.ydim;
        screenTileYXAspect = c.aspect, screenTileYOffset = c.offset;
        MouseXY out{-1, -1};
        EXPECT_EQ(mouseReadAbs(&out, &c.window), 1);
        EXPECT_EQ(out.x, c.want.x) << c.window.x << "," << c.window.y;
        EXPECT_EQ(out.y, c.want.y) << c.window.x << "," << c.window.y;
    }
    const MouseXY window{1, 1};
    MouseXY out{-1, -1};
    osd->flags |= OSD_CAPTURE;
    EXPECT_EQ(mouseReadAbs(&out, &window), 0);
    osd->flags &= ~OSD_CAPTURE;
    xres = -1;   // no mode yet
    EXPECT_EQ(mouseReadAbs(&out, &window), 0);
    EXPECT_EQ(out.x, -1);
    xres = 640;
    screenTileYXAspect = 65536, screenTileYOffset = 0;
}

// A virtual joystick opened through the input start-up, moved through SDL.
class JoystickTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (SDL_NumJoysticks() != 0) GTEST_SKIP() << "a real joystick is attached";
        prevLog = logSetOutput(captureLog);
        logged.clear();
        appActive = 1;
        for (int i = 0; i < JOY_DEADZONES; i++) joySetDeadZone(i, 1000, 9000);
    }
    void TearDown() override
    {
        inputShutdown();
        if (device) SDL_JoystickClose(device);
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        if (prevLog) logSetOutput(prevLog);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
        appActive = 1;
    }
    void attach(SDL_JoystickType type, int axes, int buttons, int hats)
    {
        index = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
        ASSERT_GE(index, 0) << SDL_GetError();
        joyScanDevices();
        device = SDL_JoystickOpen(index);   // the same device: moves it for the test
        ASSERT_NE(device, nullptr);
        pump();   // SDL takes the resting values first
    }
    static void pump()
    {
        SDL_JoystickUpdate();
        handleEvents();
    }

    SDL_Joystick *device = nullptr;
    int           index = -1;
    LogOutput     prevLog = nullptr;
};

TEST_F(JoystickTest, CountsAreCappedAndReported)
{
    attach(SDL_JOYSTICK_TYPE_UNKNOWN, 12, 40, 2);
    EXPECT_EQ(JoyInfo.isGameController, 0);
    EXPECT_EQ(JoyInfo.numAxes, 9);
    EXPECT_EQ(JoyInfo.numButtons, 32);
    EXPECT_EQ(JoyInfo.numHats, 1);   // room for the direction bits of one hat above 32 buttons
    EXPECT_EQ(JoyInfo.numBalls, 0);
    EXPECT_TRUE(inputDevices & INPUT_JOYSTICK);
    EXPECT_NE(logged.find("Game controllers:\n  1. "), std::string::npos) << logged;
    EXPECT_NE(logged.find("Using joystick "), std::string::npos) << logged;
    EXPECT_NE(logged.find("Joystick 1 has 9 axes, 32 buttons, 1 hats, and no balls.\n"), std::string::npos)
        << logged;

    struct Name {
        int32_t     kind, index;
        const char *name;   // none: no such control
    };
    const Name names[] = {{0, 8, "Axis 8"}, {0, 9, nullptr},   {1, 31, "Button 31"}, {1, 32, nullptr},
                          {2, 0, "Hat 0"},  {2, 1, nullptr},   {3, 0, nullptr},      {0, -1, nullptr}};
    for (const Name &n : names) {
        const char *got = joyGetName(n.kind, n.index);
        if (n.name)
            EXPECT_STREQ(got, n.name) << n.kind << "/" << n.index;
        else
            EXPECT_EQ(got, nullptr) << n.kind << "/" << n.index;
    }

    inputShutdown();
    joyScanDevices();   // a rescan opens it again
    EXPECT_TRUE(inputDevices & INPUT_JOYSTICK);
}

TEST_F(JoystickTest, AxesThroughDeadZoneAndSaturation)
{
    attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    struct Case {
        int16_t  raw;
        uint16_t dead, sat;
        int32_t  want;
    };
    const Case cases[] = {
        {2000, 1000, 9000, 0},            // 6.1 %: inside the 10 % dead zone
        {-3000, 1000, 9000, 0},
        {3277, 1000, 9000, 3641},         // exactly 10 %: rescaled, 3277 x 10000 / 9000
        {16384, 1000, 9000, 18204},
        {-16384, 1000, 9000, -18204},
        {29491, 1000, 9000, 32767},       // 90 %: saturated
        {-32768, 1000, 9000, -32767},
        {5000, 1000, 0, 32767},           // no saturation: full scale outside the dead zone
        {-5000, 1000, 0, -32767},
        {12000, 0, 10000, 12000},         // no dead zone, saturation at full deflection: as it is
    };
    for (const Case &c : cases) {
        joySetDeadZone(1, c.dead, c.sat);
        SDL_JoystickSetVirtualAxis(device, 1, c.raw);
        pump();
        EXPECT_EQ(JoyInfo.axes[1], c.want) << c.raw << " dead " << c.dead << " sat " << c.sat;
    }

    appActive = 0;   // no input while the window is in the background
    SDL_JoystickSetVirtualAxis(device, 1, 0);
    pump();
    EXPECT_EQ(JoyInfo.axes[1], cases[std::size(cases) - 1].want);
}

// The game's axis value from a raw one, worked out in real numbers: the 0..10000 reading
// is raw / 32767 of full scale, cut towards zero; inside the dead zone nothing, from the
// saturation on full scale, and between them raw * 10000 / saturation, cut towards zero.
int32_t referenceAxis(int32_t raw, int32_t dead, int32_t sat)
{
    int32_t const reading = int32_t(std::trunc(raw * 10000.0 / 32767.0));
    if (std::abs(reading) < dead) return 0;
    if (reading >= sat) return 32767;
    if (reading <= -sat) return -32767;
    return int32_t(std::trunc(raw * 10000.0 / sat));
}

SDL_Event axisEvent(int32_t axis, int32_t raw)
{
    SDL_Event ev{};
    ev.type = SDL_JOYAXISMOTION;
    ev.jaxis.axis = uint8_t(axis);
    ev.jaxis.value = int16_t(raw);
    return ev;
}

// Each edge met one step inside and one step outside, through SDL's queue.
TEST_F(JoystickTest, AxisEdgesOneStepEachSide)
{
    attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    struct Case {
        int32_t  raw;
        uint16_t dead, sat;
        int32_t  want;
    };
    const Case cases[] = {
        // 10 % dead zone: 3277 reads 1000 (3277 x 10000 / 32767 = 1000.09), 3276 reads 999.
        {3276, 1000, 9000, 0},
        {3277, 1000, 9000, 3641},   // 3277 x 10000 / 9000
        {-3276, 1000, 9000, 0},
        {-3277, 1000, 9000, -3641},
        // 90 % saturation: 29491 reads 9000 (9000.2), 29490 reads 8999 and is rescaled.
        {29490, 1000, 9000, 32766},
        {29491, 1000, 9000, 32767},
        {-29490, 1000, 9000, -32766},
        {-29491, 1000, 9000, -32767},
        // A reading exactly at the saturation is full scale, even where rescaling would
        // overshoot: 330 reads 100 (100.7) and would rescale to 33000.
        {330, 0, 100, 32767},
        {-330, 0, 100, -32767},
        {327, 0, 100, 32700},         // reads 99 (99.8): rescaled, 327 x 10000 / 100
        // 70 %: 22937 reads 7000 (7000.03) over 32767, but would read 6999 over 32768.
        {22936, 7000, 9000, 0},
        {22937, 7000, 9000, 25485},
        {-22937, 7000, 9000, -25485},
        // Full-scale saturation: 32766 reads 9999 (9999.7), but would read 10000 over 32766.
        {32766, 0, 10000, 32766},
        {32767, 0, 10000, 32767},
        {-32767, 0, 10000, -32767},
        {-32768, 0, 10000, -32767},   // reads -10000: saturated, never -32768
        {0, 0, 10000, 0},
        // No saturation: everything outside a dead zone of 1 is full scale, even a reading of 1.
        {3, 1, 0, 0},                 // reads 0
        {4, 1, 0, 32767},             // reads 1
        {-4, 1, 0, -32767},
        // The whole range dead: only full deflection reads 10000 and gets through.
        {32766, 10000, 10000, 0},
        {32767, 10000, 10000, 32767},
        {-32768, 10000, 10000, -32767},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(referenceAxis(c.raw, c.dead, c.sat), c.want) << "reference, raw " << c.raw;
        joySetDeadZone(1, c.dead, c.sat);
        SDL_Event ev = axisEvent(1, c.raw);
        ev.jaxis.which = SDL_JoystickInstanceID(device);
        ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
        handleEvents();
        EXPECT_EQ(JoyInfo.axes[1], c.want) << "raw " << c.raw << " dead " << c.dead << " sat " << c.sat;
    }
}

// Every raw value, for dead zones and saturations wide, narrow, crossed and absent.
TEST_F(JoystickTest, EveryRawAxisValueMatchesTheReference)
{
    attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
    struct Zone {
        uint16_t dead, sat;
    };
    const Zone zones[] = {{1000, 9000}, {7000, 9000}, {0, 10000}, {1, 0},   {0, 0},
                          {2500, 2500}, {5000, 3000}, {10000, 10000}, {333, 9999}};
    for (const Zone &z : zones) {
        joySetDeadZone(1, z.dead, z.sat);
        for (int32_t raw = -32768; raw <= 32767; raw++) {
            SDL_Event const ev = axisEvent(1, raw);
            ASSERT_EQ(sdlHandleInputEvent(&ev), 0);
            ASSERT_EQ(JoyInfo.axes[1], referenceAxis(raw, z.dead, z.sat))
                << "raw " << raw << " dead " << z.dead << " sat " << z.sat;
        }
    }
}

TEST_F(JoystickTest, HatAnglesAndButtonBits)
{
    attach(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 32, 1);
    EXPECT_EQ(JoyInfo.hats[0], -1);
    struct Case {
        uint8_t bits;
        int32_t angle;
    };
    const Case cases[] = {
        {SDL_HAT_UP, 0},          {SDL_HAT_RIGHTUP, 4500},    {SDL_HAT_RIGHT, 9000}, {SDL_HAT_RIGHTDOWN, 13500},
        {SDL_HAT_DOWN, 18000},    {SDL_HAT_LEFTDOWN, 22500},  {SDL_HAT_LEFT, 27000}, {SDL_HAT_LEFTUP, 31500},
        {SDL_HAT_CENTERED, -1},   {SDL_HAT_UP | SDL_HAT_DOWN, -1},
    };
    for (const Case &c : cases) {
        SDL_JoystickSetVirtualHat(device, 0, c.bits);
        pump();
        EXPECT_EQ(JoyInfo.hats[0], c.angle) << int(c.bits);
    }

    SDL_JoystickSetVirtualButton(device, 31, SDL_PRESSED);   // the top bit of the word
    SDL_JoystickSetVirtualButton(device, 0, SDL_PRESSED);
    pump();
    int32_t bits;
    joyReadButtons(&bits);
    EXPECT_EQ(uint32_t(bits), 0x80000001u);
    appActive = 0;
    joyReadButtons(&bits);
    EXPECT_EQ(bits, 0);
    appActive = 1;
    SDL_JoystickSetVirtualButton(device, 31, SDL_RELEASED);
    pump();
    joyReadButtons(&bits);
    EXPECT_EQ(bits, 1);
}

TEST_F(JoystickTest, GameControllerHasNamedControls)
{
    attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    if (!JoyInfo.isGameController) GTEST_SKIP() << "SDL maps no virtual controller here";
    EXPECT_NE(logged.find("Using controller "), std::string::npos) << logged;
    EXPECT_EQ(JoyInfo.numAxes, 6);
    EXPECT_EQ(JoyInfo.numButtons, 15);
    EXPECT_EQ(JoyInfo.numHats, 0);
    EXPECT_STREQ(joyGetName(1, 14), "D-Pad Right");
    EXPECT_EQ(joyGetName(1, 15), nullptr);
    EXPECT_STREQ(joyGetName(0, 5), "Right Trigger");
    EXPECT_EQ(joyGetName(2, 0), nullptr);

    // Controller events count; the raw joystick events of the same device do not.
    SDL_JoystickSetVirtualAxis(device, SDL_CONTROLLER_AXIS_LEFTX, 16384);
    SDL_JoystickSetVirtualButton(device, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(device, SDL_CONTROLLER_BUTTON_MISC1, SDL_PRESSED);   // past the 15 named
    pump();
    EXPECT_EQ(JoyInfo.axes[SDL_CONTROLLER_AXIS_LEFTX], 18204);
    EXPECT_EQ(JoyInfo.bits, 1u << SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
}

TEST_F(JoystickTest, ControllerDatabaseMapsAPlainJoystick)
{
    // SDL maps a virtual joystick by its GUID only when it carries a vendor and product.
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = 6;
    desc.nbuttons = 15;
    desc.vendor_id = 0x1234;
    desc.product_id = 0x5678;
    index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    char guid[64];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);

    TempDir dir;
    dir.write("gamecontrollerdb.txt",
              std::string(guid) + ",Test Pad,a:b0,b:b1,x:b2,y:b3,leftx:a0,lefty:a1,platform:Linux,\n");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    inputInit();
    ASSERT_EQ(chdir(cwd), 0);

    EXPECT_NE(logged.find("Loaded game controller database\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Using controller Test Pad\n"), std::string::npos) << logged;
    EXPECT_EQ(JoyInfo.isGameController, 1);
    EXPECT_EQ(inputDevices, INPUT_KEYBOARD | INPUT_MOUSE | INPUT_JOYSTICK);
}

TEST_F(JoystickTest, NoDeviceNoDatabase)
{
    TempDir dir;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    for (bool empty : {false, true}) {
        // no "gamecontrollerdb.txt", then an empty one: skipped without a word
        if (empty) dir.write("gamecontrollerdb.txt", "");
        logged.clear();
        inputInit();
        EXPECT_EQ(logged, "No game controllers found\n");
        EXPECT_EQ(inputDevices, INPUT_KEYBOARD | INPUT_MOUSE);
    }
    ASSERT_EQ(chdir(cwd), 0);
}

// The controller subsystem is started by the input start-up and stopped by its shutdown, as
// many times as SDL counted: repeated start-ups (the input layer's, with the shutdowns of the
// input layer and of the system after them) leave it where they found it, stopped or held by
// another start of its own, and leave no events behind.
TEST(InputStartup, RepeatedStartUpsLeaveTheControllerSubsystemWhereItWas)
{
    const uint32_t start = SDL_WasInit(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK | SDL_INIT_EVENTS);
    ASSERT_EQ(start & SDL_INIT_GAMECONTROLLER, 0u) << "a test before left it started";
    const LogOutput previous = logSetOutput(captureLog);
    TempDir dir;
    char    cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);   // no controller database
    for (int32_t held = 0; held < 2; held++) {
        if (held) {
            ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        }
        for (int32_t i = 0; i < 50; i++) {
            EXPECT_EQ(inputInit(), 0);
            EXPECT_NE(SDL_WasInit(SDL_INIT_GAMECONTROLLER), 0u);
            if (i % 2) {
                EXPECT_EQ(inputInit(), 0);   // started again without a shutdown between
            }
            inputShutdown();
            if (i % 3 == 0) inputShutdown();   // the system's shutdown after the input layer's
            EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0, held == 1) << i;
        }
        if (held) {
            if (!(start & SDL_INIT_EVENTS)) {
                EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
            }
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);   // the one start of its own
        }
        EXPECT_EQ(SDL_WasInit(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK | SDL_INIT_EVENTS), start) << held;
    }
    ASSERT_EQ(chdir(cwd), 0);
    logSetOutput(previous);
}

TEST(KeyNames, SdlNamesByScanCode)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    sdlInitKeyTable();
    inputInit();
    EXPECT_STREQ(keyGetTableEntry(0x1E), "A");
    EXPECT_STREQ(keyGetTableEntry(0x39), "Space");
    EXPECT_STREQ(keyGetTableEntry(0x4C), SDL_GetKeyName(SDL_GetKeyFromScancode(SDL_SCANCODE_KP_5)));
    EXPECT_STREQ(keyGetTableEntry(0x00), "");
    EXPECT_EQ(keyGetTableEntry(256), nullptr);
    EXPECT_EQ(keyGetTableEntry(-1), nullptr);
    inputShutdown();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
