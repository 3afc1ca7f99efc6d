// player.h: the game's player records and the per-player values other modules read. The
// record is also the layout the save slots store, so its offsets are fixed.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t kMaxPlayers = 8;

#pragma pack(push, 1)
struct PlayerRecord {
    int16_t  health;
    int16_t  frame;
    int16_t  action;
    int16_t  sprite;            // the player's sprite (statnum 100), -1 none
    int16_t  mummyForm;
    int16_t  playerKind;        // -3 local, -4 another player
    int16_t  invincibility;
    int16_t  air;
    int16_t  seqGroup;
    int16_t  maskTime;
    uint16_t keys;
    int16_t  magic;
    int8_t   itemCount[6];
    int16_t  reserved1;
    int16_t  ammo[7];
    int16_t  reserved2[2];
    int16_t  weapon;
    int16_t  weaponFrame;
    int16_t  fireHeld;
    int16_t  pendingWeapon;
    int16_t  weaponState;
    int16_t  weaponBeforeMummy;
    int16_t  mainRunRecord;     // the player's record in the main run list
    int32_t  angle;
    int32_t  prevAngle;
    int32_t  horizon;
    int32_t  prevHorizon;
    int32_t  prevX, prevY, prevZ;
};
#pragma pack(pop)
static_assert(sizeof(PlayerRecord) == 92);
static_assert(offsetof(PlayerRecord, sprite) == 6 && offsetof(PlayerRecord, keys) == 20);
static_assert(offsetof(PlayerRecord, itemCount) == 24 && offsetof(PlayerRecord, ammo) == 32);
static_assert(offsetof(PlayerRecord, weapon) == 50 && offsetof(PlayerRecord, mainRunRecord) == 62);
static_assert(offsetof(PlayerRecord, angle) == 64 && offsetof(PlayerRecord, prevX) == 80);

extern PlayerRecord PlayerList[kMaxPlayers];
extern int16_t      nPlayerCount;        // players in the game (1 in a single-player game)
extern int16_t      nLocalPlayerNum;     // the player this machine drives
extern int16_t      nTauntCountdown[kMaxPlayers];
extern int32_t      nPlayerSpeed[kMaxPlayers];   // distance moved in the last tic
