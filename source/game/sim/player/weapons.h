// weapons.h: the weapon table, ammunition, the choice of weapon, the weapon state machine that
// raises, fires, reloads and lowers them, and the drawing of the local player's weapon.
#pragma once
#include <cstdint>

constexpr int32_t kWeaponCount = 11, kAmmoTypes = 7, kMaxAmmo = 300;
extern int16_t WeaponTable[kWeaponCount][17];
enum : int32_t { kWeaponColGroup = 0, kWeaponColAmmo = 13, kWeaponColSpread = 14, kWeaponColPerShot = 15,
                 kWeaponColUnderwater = 16 };
extern int16_t nDisplayedAmmoType;

// Weapon states.
enum : int32_t { kWeaponRaise = 0, kWeaponReady = 1, kWeaponFire = 2, kWeaponSecond = 3, kWeaponStop = 4,
                 kWeaponLower = 5 };
extern int16_t nFlamerBurst[8];       // consecutive flame frames while Fire is held
extern int16_t nEmptyClickCounter;    // 0..14: an empty weapon clicks when it is 0
extern int16_t bPowerFlicker;         // alternates every drawn frame under weapon power

void    ChangePlayerWeapon(int32_t player, int32_t weapon);
void    ForcePlayerWeapon(int32_t player, int32_t weapon);
void    ChangeWeaponIfHigher(int32_t player, int32_t weapon);
void    PickBestWeapon(int32_t player);
void    NextPlayerWeapon(void);
void    PreviousPlayerWeapon(void);
void    ResetPlayerWeapons(int32_t player);
void    TopUpOwnedWeapons(int32_t player);
void    GiveAllWeapons(int32_t player);
void    RefillM60Clip(int32_t player);
int32_t AddPlayerAmmo(int32_t player, int32_t type, int32_t amount);   // 1 added, 0 refused
void    ShowWeaponAmmo(int32_t player);

// One tic of the weapon machine (the end of every player tick).
void    UpdatePlayerWeapon(int32_t player);
// The hitscan of the sword from (x, y, z, sector) along the player's angle: 0xC000 | sprite or
// 0x8000 | wall when within reach (the point then becomes the hit point), else 0.
int32_t CheckCloseRange(int32_t player, int32_t *x, int32_t *y, int32_t *z, int16_t *sector);
int32_t CanPlayerFire(int32_t player);
void    SetWeaponTableSwordSequences(void);
// A shown weapon that is not ready holds the view bob at the top of its swing (1). The tic
// applies it, not the drawing: the bob is simulation state (the queen's lift reads it), and
// how many frames are drawn must not change a game.
int32_t WeaponHoldsViewBob(void);
