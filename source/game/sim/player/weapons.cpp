// weapons.cpp: the weapon table, ammunition, clips and the weapon choice calls the player,
// the items and the keys use, and whether the shown weapon holds the view bob.
#include "weapons.h"

#include "gameglobals.h"
#include "player.h"
#include "snake.h"
#include "viewstate.h"
#include "world.h"

// Group, sequences of states 0..11, ammunition type, spread, per shot, works under water.
int16_t WeaponTable[kWeaponCount][17] = {
    {1, 0, 1, 3, 7, -1, 2, 4, 5, 6, 8, 9, 10, 0, 0, 0, 1},
    {2, 0, 3, 2, 4, -1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0},
    {3, 0, 5, 6, 16, -1, 21, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0},
    {4, 0, 2, 5, 5, 6, 1, 0, 0, 0, 0, 0, 0, 3, 4, 1, 0},
    {5, 0, 2, 3, 4, -1, 1, 0, 0, 0, 0, 0, 0, 4, 0, 1, 1},
    {6, 0, 1, 2, 2, -1, 4, 0, 0, 0, 0, 0, 0, 5, 0, 1, 1},
    {67, 0, 1, 2, 3, -1, 4, 0, 0, 0, 0, 0, 0, 6, 0, 1, 1},
    {0, 0, 1, 2, -1, -1, -1, 0, 0, 0, 0, 0, 0, 7, 0, 0, 1},
    {27, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
    {28, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
    {74, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
};
// Indexed by weapon number 0..6, not by ammunition type. TopUpOwnedWeapons raises the ammunition
// type of each owned weapon to that weapon's entry here.
static const int16_t kStartingAmmo[7] = {0, 24, 51, 50, 1, 0, 0};

// -1 means no ammunition type is on the counter. AddPlayerAmmo refreshes the counter only when the
// type it adds matches this value, which ShowWeaponAmmo sets.
int16_t nDisplayedAmmoType = -1;
int16_t bPowerFlicker;

static bool isLocal(int32_t player) { return player == nLocalPlayerNum; }
// Calls the counter service only when one is installed, so the simulation runs without any
// display.
static void counter(int32_t value)
{
    if (playerServices.setCounter) playerServices.setCounter(value);
}
// Bit w of the player's weapon bits is set when weapon w is owned.
static bool owned(int32_t player, int32_t w) { return (nPlayerWeaponBits[player] >> w) & 1; }
// A weapon whose per-shot column is 0 needs no ammunition; any other needs its ammunition type
// above zero. Weapon 1, for example, has ammunition type 1 and per-shot 1, so it is usable only
// while ammo[1] > 0.
static bool usable(int32_t player, int32_t w)
{
    const PlayerRecord &p = PlayerList[player];
    return WeaponTable[w][kWeaponColPerShot] == 0 || p.ammo[WeaponTable[w][kWeaponColAmmo]] > 0;
}

void ChangePlayerWeapon(int32_t player, int32_t weapon)
{
    if (!IsPlayer(player)) return;
    PlayerRecord &p = PlayerList[player];
    // Weapon 7 bypasses every check below. It keeps the current weapon in weaponBeforeMummy,
    // starts the lower state (5), switches mummy form on and queues 7 as pending.
    if (weapon == 7) {
        p.weaponBeforeMummy = p.weapon;
        p.fireHeld = 0;
        p.weaponState = 5;
        SetPlayerMummyForm(player, 1);
        p.weaponFrame = 0;
        p.pendingWeapon = 7;
        if (isLocal(player)) counter(0);
        return;
    }
    // A negative weapon remembers the current one in nPlayerSavedWeapon and is queued with no
    // other check.
    if (weapon < 0) {
        nPlayerSavedWeapon[player] = p.weapon;
        p.pendingWeapon = int16_t(weapon);
        return;
    }
    if (weapon >= kWeaponCount) return;   // no such weapon: no change
    // Weapon 4 is refused while ammo[4] is below 1.
    if (weapon == 4 && p.ammo[4] < 1) return;
    // Leaving weapon 7 switches at once and skips the fire-held and same-weapon refusals below.
    if (p.weapon == 7) {
        p.weapon = int16_t(weapon);
        p.weaponFrame = 0;
    } else if (p.fireHeld || weapon == p.weapon) {
        return;
    }
    p.pendingWeapon = int16_t(weapon);
    // The counter reads the ammo slot with the weapon's own number; weapons above 6 show 0.
    if (isLocal(player)) counter(weapon <= 6 ? p.ammo[weapon] : 0);
}

// Runs ChangePlayerWeapon first for its side effects (mummy form, saved weapon, counter). It then
// makes the weapon current in the raise state with nothing pending, whatever that call decided.
void ForcePlayerWeapon(int32_t player, int32_t weapon)
{
    if (!IsPlayer(player)) return;
    ChangePlayerWeapon(player, weapon);
    PlayerRecord &p = PlayerList[player];
    p.weapon = int16_t(weapon);
    p.weaponFrame = 0;
    p.pendingWeapon = -1;
    p.weaponState = 0;
}

void ChangeWeaponIfHigher(int32_t player, int32_t weapon)
{
    // Only the numbers are compared: holding 2 and picking up 5 changes weapon, picking up 1 does
    // not.
    if (IsPlayer(player) && PlayerList[player].weapon < weapon) ChangePlayerWeapon(player, weapon);
}

// Scans 6 down to 0 for an owned, usable weapon and falls back to 0. Clearing fireHeld first keeps
// ChangePlayerWeapon from refusing the choice.
void PickBestWeapon(int32_t player)
{
    if (!IsPlayer(player)) return;
    int32_t best = 0;
    for (int32_t w = 6; w >= 0; w--)
        if (owned(player, w) && usable(player, w)) {
            best = w;
            break;
        }
    PlayerList[player].fireHeld = 0;
    ChangePlayerWeapon(player, best);
}

static void stepWeapon(int32_t dir)
{
    const int32_t player = nLocalPlayerNum;
    if (!IsPlayer(player)) return;
    PlayerRecord &p = PlayerList[player];
    // No weapon (-1) searches from 0 upward or from 6 downward; -2 waits for its pending one.
    if (p.fireHeld || p.mummyForm || p.weapon < -1 || p.weapon > 6) return;
    int32_t w = p.weapon;
    // Seven steps cover the six other weapons plus the lap back. From 6 with dir +1 the search
    // goes 0, 1, …; from 0 with dir -1 it goes 6, 5, …
    for (int32_t i = 0; i < 7; i++) {
        w += dir;
        if (w > 6) w = 0;
        if (w < 0) w = 6;
        // Coming back round to the current weapon means no other weapon qualifies, so nothing
        // changes.
        if (w == p.weapon) return;
        if (owned(player, w) && usable(player, w)) {
            p.fireHeld = 0;
            ChangePlayerWeapon(player, w);
            return;
        }
    }
}
void NextPlayerWeapon(void) { stepWeapon(1); }
void PreviousPlayerWeapon(void) { stepWeapon(-1); }

void ResetPlayerWeapons(int32_t player)
{
    if (!IsPlayer(player)) return;
    PlayerRecord &p = PlayerList[player];
    for (int16_t &a : p.ammo) a = 0;
    p.weaponState = 0;
    p.weapon = 0;
    p.weaponFrame = 0;
    nPlayerHeldGrenade[player] = -1;
    // Only bit 0 is set: after a reset the player owns weapon 0 alone.
    nPlayerWeaponBits[player] = 1;
}

// Refills only an empty clip and caps it at 99 from ammunition type 2, without taking anything
// from that ammunition. With 150 rounds the clip becomes 99; with 40 it becomes 40.
void RefillM60Clip(int32_t player)
{
    if (!IsPlayer(player)) return;
    if (nPlayerM60Clip[player] <= 0) {
        const int16_t a = PlayerList[player].ammo[2];
        nPlayerM60Clip[player] = a > 99 ? 99 : a;
    }
}

void TopUpOwnedWeapons(int32_t player)
{
    if (!IsPlayer(player)) return;
    PlayerRecord &p = PlayerList[player];
    for (int32_t w = 0; w <= 6; w++) {
        // Raises ammunition but never lowers it; weapon 4 is skipped.
        if (w == 4 || !owned(player, w)) continue;
        int16_t &a = p.ammo[WeaponTable[w][kWeaponColAmmo]];
        if (a < kStartingAmmo[w]) a = kStartingAmmo[w];
    }
    RefillM60Clip(player);
}

void GiveAllWeapons(int32_t player)
{
    if (!IsPlayer(player)) return;
    PlayerRecord &p = PlayerList[player];
    // -1 sets every weapon bit.
    nPlayerWeaponBits[player] = -1;
    for (int32_t w = 0; w <= 6; w++)
        if (WeaponTable[w][kWeaponColPerShot]) p.ammo[WeaponTable[w][kWeaponColAmmo]] = 99;
    RefillM60Clip(player);
    if (isLocal(player) && p.weapon >= 0 && p.weapon <= 6) counter(p.ammo[WeaponTable[p.weapon][kWeaponColAmmo]]);
}

// An amount of 0 means add one. A positive amount is refused at the cap, but a negative one is
// applied even there. The result is capped at kMaxAmmo with no lower bound: 295 plus 10 gives 300
// and returns 1.
int32_t AddPlayerAmmo(int32_t player, int32_t type, int32_t amount)
{
    if (!IsPlayer(player) || type < 0 || type >= kAmmoTypes) return 0;
    int16_t &a = PlayerList[player].ammo[type];
    if (amount == 0) {
        if (a >= kMaxAmmo) return 0;
        amount = 1;
    } else if (amount > 0 && a >= kMaxAmmo) {
        return 0;
    }
    int32_t v = a + amount;
    if (v > kMaxAmmo) v = kMaxAmmo;
    a = int16_t(v);
    if (isLocal(player) && type == nDisplayedAmmoType) counter(a);
    // Gaining pistol ammunition (type 1) with an empty pistol clip loads the clip with 6.
    if (type == 1 && nPlayerPistolClip[player] <= 0) nPlayerPistolClip[player] = 6;
    return 1;
}

void ShowWeaponAmmo(int32_t player)
{
    if (!isLocal(player)) return;
    const int16_t w = PlayerList[player].weapon;
    if (w < 0 || w >= kWeaponCount) {
        nDisplayedAmmoType = -1;
        counter(0);
        return;
    }
    nDisplayedAmmoType = WeaponTable[w][kWeaponColAmmo];
    // Ammunition types outside the player's ammo array show 0.
    counter(nDisplayedAmmoType < kAmmoTypes ? PlayerList[player].ammo[nDisplayedAmmoType] : 0);
}

int32_t WeaponHoldsViewBob(void)
{
    const int32_t player = nLocalPlayerNum;
    if (!IsPlayer(player) || bChaseCamera || nHeadSceneState == 1 || nHeadSceneState == 2) return 0;
    const int16_t head = nSnakeCam >= 0 ? SnakeHeadSprite(nSnakeCam) : int16_t(-1);
    if (head >= 0 && head < kMaxSprites && sprites[head].statnum < kMaxStatus) return 0;   // the snake's view
    const PlayerRecord &p = PlayerList[player];
    if (p.weapon < 0 || p.weapon >= kWeaponCount) return 0;
    // An out-of-range state is read as state 0.
    const int32_t state = p.weaponState >= 0 && p.weaponState <= 11 ? p.weaponState : 0;
    // Column 1 + state holds that state's sequence, and -1 means none. Weapon 1 in state 4 reads
    // -1 and returns 0, while weapon 3 in state 4 reads 6 and returns 1.
    return state != kWeaponReady && WeaponTable[p.weapon][1 + state] >= 0;
}
