// localinput_test.cpp: local input gathering through a made-up device table: the keyboard
// turn speed, the mouse dead zone and bias, a dead player, the horizon's range, friction and
// the packed buttons.
#include <gtest/gtest.h>

#include <cmath>

#include "control.h"
#include "engine.h"
#include "game_fixture.h"
#include "gamecvars.h"
#include "gamefuncs.h"
#include "gameglobals.h"
#include "localinput.h"
#include "mapview.h"
#include "ra.h"

namespace {

int32_t fakeMouseX, fakeMouseY;

int32_t noEvents(void) { return 0; }
void    readMouse(int32_t *x, int32_t *y)
{
    *x = fakeMouseX;
    *y = fakeMouseY;
    fakeMouseX = fakeMouseY = 0;
}
int32_t  noButtons(void) { return 0; }
uint32_t noJoyButtons(void) { return 0; }
void     nothing(void) {}

class LocalInputTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        ControlDevices fake = CONTROL_SetDevices(nullptr);
        fake.handleEvents     = noEvents;
        fake.mouseReadPos     = readMouse;
        fake.mouseReadButtons = noButtons;
        fake.joyReadButtons   = noJoyButtons;
        fake.inputRead        = nothing;
        prevDevices_          = CONTROL_SetDevices(&fake);
        CONTROL_Started      = 1;   // the devices are the fake's
        CONTROL_MouseEnabled = 1;
        CONTROL_JoystickEnabled = 0;
        CONTROL_NumMouseButtons = 0;
        CONTROL_MouseSensitivity = 0.25f;   // 4 x motion x sensitivity: the motion as it is
        CONTROL_MouseAxesScale[0] = CONTROL_MouseAxesScale[1] = 65536;
        in_aimmode = in_mousebias = in_mousedeadzone = in_mouseflip = in_mousemode = 0;
        cl_autorun = cl_runmode = 0;
        nTurnSpeed = nTurnSampleCount = nMouseStrafeRest = 0;
        ClearLocalInput();
        controlButtonState = 0;
        PlayerList[0].health  = 800;
        PlayerList[0].angle   = 0;
        nPlayerHorizon[0]     = kHorizonLevel;
    }
    void TearDown() override
    {
        for (int32_t &f : controlFunctionInput) f = 0;
        for (ControlFlags &f : controlFlags) f.cleared = f.state = 0;
        controlButtonState = 0;
        CONTROL_SetDevices(&prevDevices_);
        CONTROL_MouseEnabled = 0;
        CONTROL_Started      = 0;
        GameTest::TearDown();
    }
    // One sample with these functions held and this mouse motion.
    static void sample(std::initializer_list<int32_t> held, int32_t mx = 0, int32_t my = 0)
    {
        for (int32_t f : held) controlFunctionInput[f] = 1;
        fakeMouseX = mx;
        fakeMouseY = my;
        GatherLocalInput();
    }

    ControlDevices prevDevices_{};
};

TEST_F(LocalInputTest, KeyboardTurnSpeedSettlesAndReturns)
{
    struct Case {
        int32_t autorun;
        int32_t held;                    // samples with Turn_Left held, then released
        std::vector<int32_t> speeds;     // after each sample
    };
    const Case kCases[] = {
        {0, 10, {-1, -2, -3, -4, -5, -6, -7, -7, -7, -7, -6, -5, -4, -3, -2, -1, 0, 0}},
        {1, 14, {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -11, -11, -11, -10, -9}},
    };
    for (const Case &c : kCases) {
        nTurnSpeed = nTurnSampleCount = 0;
        nLocalAngleChange = 0;
        cl_autorun        = c.autorun;
        int64_t wantTurn  = 0;
        for (size_t i = 0; i < c.speeds.size(); i++) {
            if (int32_t(i) < c.held) sample({gamefunc_Turn_Left});
            else sample({});
            EXPECT_EQ(nTurnSpeed, c.speeds[i]) << "autorun " << c.autorun << " sample " << i;
            // Every fourth sample turns by the speed it has reached.
            if (i % 4 == 0) wantTurn += int64_t(c.speeds[i]) * 4 * 65536;
        }
        EXPECT_EQ(nLocalAngleChange, wantTurn);
    }
}

TEST_F(LocalInputTest, MouseDeadZoneAndBias)
{
    struct Case {
        int32_t deadzone, bias, mx, my, wantX, wantY;
    };
    const Case kCases[] = {
        {0, 2, 10, 3, 10, 1},     // the weaker axis is divided
        {0, 2, 4, 4, 2, 4},       // a tie divides x
        {0, 2, -3, 10, -1, 10},   // truncated towards 0
        {5, 0, 0, 3, 0, 0},       // inside the dead zone
        {5, 0, 0, -8, 0, -3},     // moved 5 towards 0
        {5, 2, -20, 8, -15, 1},   // dead zone first, then the bias
        {0, 0, 7, -7, 7, -7},
    };
    for (const Case &c : kCases) {
        in_mousedeadzone = c.deadzone;
        in_mousebias     = c.bias;
        int32_t mx = c.mx, my = c.my;
        FilterMouse(&mx, &my);
        EXPECT_EQ(mx, c.wantX) << c.deadzone << " " << c.bias << " " << c.mx << "," << c.my;
        EXPECT_EQ(my, c.wantY) << c.deadzone << " " << c.bias << " " << c.mx << "," << c.my;
    }
    // Through the device: x motion turns by 2048 units (16.16) a count, after the filter.
    in_mousebias     = 0;
    in_mousedeadzone = 5;
    nTurnSampleCount = 1;   // no keyboard turning step in these samples
    sample({}, 3, 0);
    EXPECT_EQ(nLocalAngleChange, 0);
    sample({}, -8, 0);
    EXPECT_EQ(nLocalAngleChange, -3 * 2048);
}

TEST_F(LocalInputTest, ADeadPlayerGathersNothing)
{
    PlayerList[0].health = 0;
    nLocalXVel = 5000;
    for (int32_t i = 0; i < 8; i++) sample({gamefunc_Move_Forward, gamefunc_Turn_Right, gamefunc_Strafe_Left}, 40, 90);
    EXPECT_EQ(nLocalXVel, 0);
    EXPECT_EQ(nLocalYVel, 0);
    EXPECT_EQ(nLocalAngleChange, 0);
    EXPECT_EQ(nPlayerHorizon[0], kHorizonLevel);
    EXPECT_EQ(nTurnSpeed, 0);
}

TEST_F(LocalInputTest, ForwardMovementInWorldAxesWithFriction)
{
    struct Case {
        int32_t angle, run;
        int32_t wantX, wantY;
    };
    // Facing angle 0 is +x; a step of 6 (12 running) times the sine scale, then the friction
    // v - (v >> 5) - (v >> 6). The player's angle is 16.16, kept within one turn.
    auto friction = [](int32_t v) { return v - ((v >> 5) + (v >> 6)); };
    const Case kCases[] = {
        {0, 0, friction(16384 * 6), 0},
        {512 << 16, 0, 0, friction(16384 * 6)},
        {(512 << 16) - 0x8000, 0, 0, friction(16384 * 6)},   // rounds to 512, as the sprite shows it
        {(2048 + 1024) << 16, 1, friction(-16384 * 12), 0},   // masked to one turn
        {1536 << 16, 1, 0, friction(-16384 * 12)},
    };
    for (const Case &c : kCases) {
        ClearLocalInput();
        PlayerList[0].angle = c.angle;
        cl_autorun          = c.run;
        sample({gamefunc_Move_Forward});
        EXPECT_EQ(nLocalXVel, c.wantX) << c.angle;
        EXPECT_EQ(nLocalYVel, c.wantY) << c.angle;
        EXPECT_EQ(PlayerList[0].angle, c.angle & 0x7FFFFFF);
    }
}

TEST_F(LocalInputTest, AimingKeepsTheHorizonInRange)
{
    in_mousemode = 1;
    // One count of 64 is one angle unit (1024 a turn) of looking up or down.
    sample({}, 0, 64);
    const double want = 92.0 * 65536 + std::round(8388608.0 * std::tan(2.0 * M_PI / 1024.0));
    EXPECT_NEAR(nPlayerHorizon[0], want, 2.0);
    for (int32_t i = 0; i < 60; i++) {
        sample({}, 0, 4000);
        ASSERT_GE(nPlayerHorizon[0], 0);
        ASSERT_LE(nPlayerHorizon[0], kHorizonMax);
    }
    EXPECT_EQ(nPlayerHorizon[0], kHorizonMax);
    for (int32_t i = 0; i < 60; i++) {
        sample({}, 0, -4000);
        ASSERT_GE(nPlayerHorizon[0], 0);
        ASSERT_LE(nPlayerHorizon[0], kHorizonMax);
    }
    EXPECT_EQ(nPlayerHorizon[0], 0);
    // Flipped, the same motion looks the other way.
    in_mouseflip          = 1;
    nPlayerHorizon[0] = kHorizonLevel;
    sample({}, 0, 64);
    EXPECT_LT(nPlayerHorizon[0], kHorizonLevel);
}

TEST_F(LocalInputTest, MouseAimingToggleAndHold)
{
    sample({gamefunc_Mouse_Aiming});
    EXPECT_EQ(in_mousemode, 1);
    sample({gamefunc_Mouse_Aiming});   // still held: the cleared function stays off
    EXPECT_EQ(in_mousemode, 1);
    sample({});
    bCenterView = 0;
    sample({gamefunc_Mouse_Aiming});
    EXPECT_EQ(in_mousemode, 0);
    EXPECT_EQ(bCenterView, 1);
    sample({});
    in_aimmode  = 1;
    bCenterView = 0;
    sample({gamefunc_Mouse_Aiming});
    EXPECT_EQ(in_mousemode, 1);
    sample({});
    EXPECT_EQ(in_mousemode, 0);
    EXPECT_EQ(bCenterView, 1);
}

TEST_F(LocalInputTest, PackedButtonsAndTheBatchInput)
{
    struct Case {
        int16_t  health;
        uint16_t want;
    };
    const uint16_t all = kButtonJump | kButtonFire | kButtonCrouch | kButtonOpen | (5 << kWeaponShift);
    const Case kCases[] = {{100, all}, {0, kButtonOpen}};
    for (const Case &c : kCases) {
        PlayerList[0].health = c.health;
        sample({gamefunc_Jump, gamefunc_Fire, gamefunc_Crouch, gamefunc_Open, gamefunc_Weapon_3, gamefunc_Weapon_5});
        PackLocalButtons();
        EXPECT_EQ(nLocalButtons, c.want) << c.health;
    }
    PlayerList[0].health = 100;
    sample({gamefunc_Fire, gamefunc_Move_Forward});
    nCheatButtons     = 0x40;
    nAimTarget        = 12;
    const int32_t xv  = nLocalXVel;
    nLocalAngleChange = 777;
    PackLocalInput();
    const PlayerInput &in = aPlayerInputs[0];
    EXPECT_EQ(in.buttons, kButtonFire | 0x40);
    EXPECT_EQ(in.xVelocity, xv);
    EXPECT_EQ(in.angleChange, 777);
    EXPECT_EQ(in.aimTarget, 12);
    EXPECT_EQ(RaList[0].target, 12);   // the ra takes the same target
    EXPECT_EQ(in.horizon, nPlayerHorizon[0]);
    // The turn and the cheat bits are used up; the velocity decays instead.
    EXPECT_EQ(nCheatButtons, 0);
    EXPECT_EQ(nLocalAngleChange, 0);
    EXPECT_EQ(nLocalXVel, xv);
}

// With the map shown and not following, the movement keys pan and turn the map; the player
// stands still. Following again, they move the player.
TEST_F(LocalInputTest, TheMapInFreeModeTakesTheMovementKeys)
{
    nMapMode   = 1;
    bMapFollow = 0;
    nMapTurnInput = nMapMoveInput = nMapStrafeInput = 0;
    nLocalXVel = 5000;
    sample({gamefunc_Move_Forward, gamefunc_Strafe_Left, gamefunc_Turn_Right});
    EXPECT_EQ(nMapMoveInput, 256 * 6);
    EXPECT_EQ(nMapStrafeInput, 256 * 6);
    EXPECT_EQ(nMapTurnInput, 8 * (1 * 4 * 65536));   // turn speed 2 - 1 on the first sample
    EXPECT_EQ(nLocalXVel, 0);
    EXPECT_EQ(nLocalYVel, 0);
    EXPECT_EQ(nLocalAngleChange, 0);

    bMapFollow = 1;
    nMapTurnInput = nMapMoveInput = nMapStrafeInput = 0;
    controlFunctionInput[gamefunc_Strafe_Left] = controlFunctionInput[gamefunc_Turn_Right] = 0;
    sample({gamefunc_Move_Forward});
    EXPECT_EQ(nMapMoveInput, 0);
    EXPECT_NE(nLocalXVel, 0);
    nMapMode = 0;
}

}  // namespace
