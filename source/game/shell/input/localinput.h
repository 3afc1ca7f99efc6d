// localinput.h: the local player's controls, sampled up to once per engine tick into
// running totals (velocity in world axes that decays by friction, an angle change, the
// view's horizon) and packed once per batch of tics into that player's PlayerInput.
#pragma once
#include <cstdint>

#include "player.h"   // kMaxPlayers, PlayerInput, aPlayerInputs and the button bits

constexpr int32_t kWeaponShift  = 13;
constexpr int32_t kHorizonMax   = 184 << 16;

extern int32_t     nLocalXVel, nLocalYVel, nLocalAngleChange;
extern uint16_t    nLocalButtons, nCheatButtons;
extern int32_t     nTurnSpeed, nTurnSampleCount, nMouseStrafeRest;
extern uint8_t     bCenterView;   // asks the player code to bring the horizon back to level

// The local player's slot, kept inside the player table.
int32_t LocalPlayer(void);
// The mouse dead zone, then the bias towards the stronger axis.
void    FilterMouse(int32_t *mx, int32_t *my);
// One sample of keyboard, mouse and controller.
void    GatherLocalInput(void);
void    PackLocalButtons(void);
// Packs the totals and buttons into the local player's PlayerInput for a batch of tics.
void    PackLocalInput(void);
void    ClearOpenButton(int32_t player);
// Last key, the 256 key states and the typed-character queue.
void    ClearKeyState(void);
// The totals a level starts with (all 0).
void    ClearLocalInput(void);
