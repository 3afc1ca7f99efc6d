// weapons.h: the weapon table, ammunition and the choice of weapon (the state machine that
// fires them runs through playerServices.updateWeapon until it is written).
#pragma once
#include <cstdint>

constexpr int32_t kWeaponCount = 11, kAmmoTypes = 7, kMaxAmmo = 300;
extern const int16_t WeaponTable[kWeaponCount][17];
enum : int32_t { kWeaponColGroup = 0, kWeaponColAmmo = 13, kWeaponColSpread = 14, kWeaponColPerShot = 15,
                 kWeaponColUnderwater = 16 };
extern int16_t nDisplayedAmmoType;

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
