// localinput.cpp: local input gathering. The keyboard turn speed accelerates over a few
// samples and is applied every fourth sample, so turning feels the same at any frame rate.
#include "localinput.h"

#include <cmath>
#include <cstdlib>

#include "control.h"
#include "engine.h"
#include "gamecvars.h"
#include "gamefuncs.h"
#include "gameglobals.h"
#include "input.h"
#include "mapview.h"
#include "ra.h"
#include "status.h"

int32_t     nLocalXVel, nLocalYVel, nLocalAngleChange;
uint16_t    nLocalButtons, nCheatButtons;
int32_t     nTurnSpeed, nTurnSampleCount, nMouseStrafeRest;
uint8_t     bCenterView;

namespace {

int32_t held(int32_t function) { return int32_t((controlButtonState >> function) & 1); }

int32_t towardZero(int32_t v, int32_t d)
{
    if (v > 0) return v > d ? v - d : 0;
    if (v < 0) return v < -d ? v + d : 0;
    return 0;
}

// An analog total scaled to range / 32767, truncated.
int32_t scaleAnalog(int32_t total, int32_t range) { return int32_t(int64_t(total) * range / 32767); }

void handleToggles(void)
{
    if (in_aimmode) {
        in_mousemode = held(gamefunc_Mouse_Aiming);
        if (!in_mousemode) bCenterView = 1;
    } else if (held(gamefunc_Mouse_Aiming)) {
        CONTROL_ClearButton(gamefunc_Mouse_Aiming);
        in_mousemode = !in_mousemode;
        status_ShowMessage(in_mousemode ? "Mouse aiming ON" : "Mouse aiming OFF", 150);
        if (!in_mousemode) bCenterView = 1;
    }
    if (held(gamefunc_AutoRun)) {
        CONTROL_ClearButton(gamefunc_AutoRun);
        cl_autorun = !cl_autorun;
        status_ShowMessage(cl_autorun ? "Auto run ON" : "Auto run OFF", 150);
    }
}

// The horizon moves by an angle, not by rows, so looking feels even up to the limits.
int32_t moveHorizon(int32_t horizon, int32_t aim, int32_t looking)
{
    const float kPi   = 3.14159265358979f;
    // Without a turn the horizon stays as it is: the round trip through the angle is not
    // exact in single precision and would creep.
    if (aim - 12 * scaleAnalog(looking, 65536) == 0) return horizon;
    const float h     = float(horizon - kHorizonLevel);
    float       theta = std::atan2(h, 8388608.0f) * (1024.0f / (2.0f * kPi));
    theta += float(aim - 12 * scaleAnalog(looking, 65536)) / 65536.0f;
    const float rows = 8388608.0f * std::tan(theta * (2.0f * kPi / 1024.0f));
    const float next = float(kHorizonLevel) + std::nearbyint(rows);
    if (!(next > 0.0f)) return 0;   // also a NaN from a turn past the vertical
    if (next > float(0xB7FFFF)) return kHorizonMax;
    return int32_t(next);
}

}  // namespace

int32_t LocalPlayer(void) { return nLocalPlayerNum >= 0 && nLocalPlayerNum < kMaxPlayers ? nLocalPlayerNum : 0; }

void FilterMouse(int32_t *mx, int32_t *my)
{
    if (in_mousedeadzone) {
        *mx = towardZero(*mx, in_mousedeadzone);
        *my = towardZero(*my, in_mousedeadzone);
    }
    // The weaker axis is damped, so a sweep meant to turn does not also nod the view.
    if (in_mousebias) {
        if (std::abs(*mx) > std::abs(*my)) *my /= in_mousebias;
        else *mx /= in_mousebias;
    }
}

void ClearLocalInput(void)
{
    nLocalXVel = nLocalYVel = nLocalAngleChange = 0;
    nCheatButtons = 0;
}

void GatherLocalInput(void)
{
    // Before the input layer starts (and in programs that only render) there is nothing to
    // sample, and the device pump must not run inside someone else's drawing.
    if (!CONTROL_Started) return;
    CONTROL_ProcessBinds();
    ControlInfo info{};
    CONTROL_GetInput(&info);
    handleToggles();

    int32_t mx = info.mousex, my = info.mousey;
    FilterMouse(&mx, &my);

    PlayerRecord &player = PlayerList[LocalPlayer()];
    if (player.health == 0) {
        nLocalXVel = nLocalYVel = nLocalAngleChange = 0;
        return;
    }

    const int32_t runHeld = held(gamefunc_Run);
    const int32_t run     = cl_runmode ? (cl_autorun || runHeld) : (cl_autorun ^ runHeld);
    const int32_t step    = run ? 12 : 6;
    const int32_t limit   = run ? 12 : 8;
    const int32_t strafe  = held(gamefunc_Strafe);
    // Analog totals: turning, strafing, looking, moving.
    const int32_t turning = info.dyaw, strafing = info.dx, looking = info.dpitch, moving = info.dz;

    int32_t fwd = 0, side = 0, turn = 0;
    if (strafe) {
        const int32_t m = mx + nMouseStrafeRest;
        side             = (-m) >> 6;
        nMouseStrafeRest = m % 64;
        side -= scaleAnalog(turning, step);
    } else {
        turn = int32_t(int64_t(mx) * 65536 / 32) + 24 * scaleAnalog(turning, 65536);
    }
    int32_t aim = 0;
    if (in_mousemode) aim = int32_t(int64_t(my) * 65536 / 64);
    else fwd = -(my >> 6);
    if (in_mouseflip) aim = -aim;
    side -= scaleAnalog(strafing, step);
    fwd -= scaleAnalog(moving, step);

    if (strafe) {
        if (held(gamefunc_Turn_Left)) side += step;
        if (held(gamefunc_Turn_Right)) side -= step;
    } else {
        if (held(gamefunc_Turn_Left)) {
            nTurnSpeed -= 2;
            if (nTurnSpeed < -limit) nTurnSpeed = -limit;
        } else if (held(gamefunc_Turn_Right)) {
            nTurnSpeed += 2;
            if (nTurnSpeed > limit) nTurnSpeed = limit;
        }
        if (nTurnSpeed > 0) nTurnSpeed--;
        else if (nTurnSpeed < 0) nTurnSpeed++;
        if ((nTurnSampleCount++ & 3) == 0) turn += nTurnSpeed * 4 * 65536;
    }
    if (held(gamefunc_Strafe_Left)) side += step;
    if (held(gamefunc_Strafe_Right)) side -= step;
    if (held(gamefunc_Move_Forward)) fwd += step;
    if (held(gamefunc_Move_Backward)) fwd -= step;
    fwd  = fwd < -12 ? -12 : fwd > 12 ? 12 : fwd;
    side = side < -12 ? -12 : side > 12 ? 12 : side;

    // The map shown and not following: the movement keys pan and turn the map instead.
    if (nMapMode != 0 && !bMapFollow) {
        nMapTurnInput += 8 * turn;
        nMapMoveInput += 256 * fwd;
        nMapStrafeInput += 256 * side;
        nLocalXVel = nLocalYVel = nLocalAngleChange = 0;
        return;
    }
    nLocalAngleChange += turn;
    // The record's angle is 16.16: kept within one turn, and its whole units (rounded as the
    // player's sprite shows them) give the direction. Masking the fixed value itself with
    // 2047 would throw the facing away at every sample.
    player.angle      = player.angle & 0x7FFFFFF;
    const int32_t a   = ((player.angle + 0x8000) >> 16) & 2047;
    const int32_t c   = sineTable[(a + 512) & 2047];
    const int32_t s   = sineTable[a];
    nLocalXVel += c * fwd + s * side;
    nLocalYVel += s * fwd - c * side;
    nLocalXVel -= (nLocalXVel >> 5) + (nLocalXVel >> 6);
    nLocalYVel -= (nLocalYVel >> 5) + (nLocalYVel >> 6);

    // The local horizon is the one the look keys move in the player's tic and the packed
    // input carries to the view.
    int32_t &horizon = nPlayerHorizon[LocalPlayer()];
    horizon          = moveHorizon(horizon, aim, looking);
}

void PackLocalButtons(void)
{
    uint16_t b = 0;
    if (PlayerList[LocalPlayer()].health != 0) {
        if (held(gamefunc_Jump)) b |= kButtonJump;
        if (held(gamefunc_Fire)) b |= kButtonFire;
        if (held(gamefunc_Crouch)) b |= kButtonCrouch;
        for (int32_t w = 7; w >= 1; w--)
            if (held(gamefunc_Weapon_1 + w - 1)) {
                b |= uint16_t(w << kWeaponShift);
                break;
            }
    }
    if (held(gamefunc_Open)) b |= kButtonOpen;
    nLocalButtons = b;
}

void PackLocalInput(void)
{
    PackLocalButtons();
    const int32_t local = LocalPlayer();
    PlayerInput  &in    = aPlayerInputs[local];
    in.xVelocity        = nLocalXVel;
    in.yVelocity        = nLocalYVel;
    in.buttons          = uint16_t(nCheatButtons | nLocalButtons);
    in.angleChange      = nLocalAngleChange;
    in.aimTarget        = nAimTarget;
    in.horizon          = nPlayerHorizon[local];
    RaList[local].target = in.aimTarget;   // the ra strikes what the view aims at
    nCheatButtons       = 0;
    nLocalAngleChange   = 0;
}

void ClearOpenButton(int32_t player)
{
    if (player < 0 || player >= kMaxPlayers) return;
    aPlayerInputs[player].buttons &= uint16_t(~kButtonOpen);
    CONTROL_ClearButton(gamefunc_Open);
}

void ClearKeyState(void)
{
    nLastKey = 0;
    for (uint8_t &k : keyStatus) k = 0;
    keyFlushChars();
}
