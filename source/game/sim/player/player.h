// player.h: the game's player records and the per-player values other modules read. The
// record is also the layout the save slots store, so its offsets are fixed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "servicetable.h"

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

// One player's input for one tic (filled by the local input or a demo, read by the tick).
#pragma pack(push, 1)
struct PlayerInput {
    int32_t  xVelocity, yVelocity;   // low 30 bits, signed, map units << 14
    int32_t  angleChange;            // 16.16 angle units
    uint16_t buttons;
    int16_t  aimTarget;              // -1 none
    int32_t  horizon;                // 16.16; 92.0 is level
    int8_t   itemToUse;              // -1 none
    int32_t  extra1;
    uint8_t  extra2;
};
#pragma pack(pop)
enum : uint16_t {
    kButtonJump = 0x0001, kButtonOpen = 0x0004, kButtonFire = 0x0008, kButtonCrouch = 0x0010,
    kButtonAllWeapons = 0x0020, kButtonDeity = 0x0040, kButtonAllKeys = 0x0080, kButtonAllItems = 0x0100,
};
extern PlayerInput aPlayerInputs[kMaxPlayers];

struct PlayerStart {
    int32_t x, y, z;
    int16_t sector, angle;
};
static_assert(sizeof(PlayerStart) == 16);

constexpr int32_t kEyeStanding = -14080, kEyeCrouching = -8320, kEyeDead = -2816;
constexpr int32_t kHorizonLevel = 92 << 16;
constexpr int32_t kMaxRespawns = 100;

extern int16_t nPlayerViewSector[kMaxPlayers];
extern int32_t nPlayerEyeHeight[kMaxPlayers], nPlayerPrevEyeHeight[kMaxPlayers];
extern int16_t nPlayerLinkSprite[kMaxPlayers];
extern int16_t nPlayerDeathFall[kMaxPlayers];
extern int16_t nPlayerInvisible[kMaxPlayers];
extern int16_t nPlayerWeaponPower[kMaxPlayers];
extern int16_t nPlayerTally[kMaxPlayers];
extern int16_t nPlayerHeldGrenade[kMaxPlayers];
extern int16_t aRespawnSprites[kMaxRespawns], nRespawnCount, nRespawnNext;
extern int16_t nPlayerNetFloorSprite[kMaxPlayers];
extern int16_t nPlayerWeaponBits[kMaxPlayers];
extern int16_t nPlayerTorch[kMaxPlayers];
extern int16_t nPlayerPushSoundOn[kMaxPlayers];
extern int16_t nPlayerM60Clip[kMaxPlayers], nPlayerPistolClip[kMaxPlayers];
extern int16_t nPlayerSavedWeapon[kMaxPlayers];
extern int16_t nPlayerNameLength[kMaxPlayers];
extern char    szPlayerNames[kMaxPlayers][11];
extern uint8_t nPlayerMapColor[kMaxPlayers];
extern int16_t nPlayerDeathType[kMaxPlayers];
extern int16_t nPlayerPushSector[kMaxPlayers];
extern int16_t nPlayerPainWait[kMaxPlayers];
extern int16_t nPlayerAirTick[kMaxPlayers];
extern int32_t nPlayerHorizon[kMaxPlayers], nPlayerHorizonGoal[kMaxPlayers];
extern int32_t nPlayerMoveX[kMaxPlayers], nPlayerMoveY[kMaxPlayers];
extern int16_t nPlayerItem[kMaxPlayers];
extern PlayerStart aPlayerStarts[kMaxPlayers];

extern int16_t nPlayersGrabbed, bNoClip, nPlayerHeight;
extern int32_t nLocalPlayerPicnum;
extern int16_t bPlayerLooking, bPlayerAiming, bLocalUnderwater;
extern uint8_t bCentreViewRequest;
extern int32_t nLocalPlayerX, nLocalPlayerY, nLocalPlayerZ;
extern int16_t nLocalPlayerSector, nLocalPlayerAngle;

// What the player reaches in modules above it (status bar, palette, view, sounds, level flow).
// A null entry does nothing (0 for the look keys). Sounds are named by the static sound's name:
// `sprite` is PlayFX2's sprite argument (its 0x2000 full volume and 0x4000 priority bits
// included), -1 a local sound; `flags` are the sound's own bits (pitch variation and the like);
// the fixed-point sound's `flags` are the sector argument's bits.
#define PLAYER_SERVICE_ENTRIES(X)                                                                          \
    X(void, playSound, (const char *name, int32_t sprite, int32_t flags), kServiceFilled)                   \
    X(void, playSoundAtXYZ, (const char *name, int32_t x, int32_t y, int32_t z, int32_t sector, int32_t flags), \
      kServiceFilled)                                                                                       \
    X(void, playStaticSound, (int32_t staticSound, int32_t sprite), kServiceFilled) /* -1 sprite: local */  \
    X(void, stopSpriteSound, (int32_t sprite), kServiceFilled)                                              \
    X(void, stopAllSounds, (void), kServiceFilled)           /* the local channel's sound too */            \
    X(void, addPaletteTint, (int32_t r, int32_t g, int32_t b), kServiceFilled)                              \
    X(void, resetGamePalette, (void), kServiceFilled)                                                       \
    X(void, showMessage, (int32_t ticks, const char *text), kServiceFilled)                                 \
    X(void, statusAnim, (int32_t anim), kServiceFilled)      /* local status animation */                   \
    X(void, healthBar, (int32_t mode), kServiceFilled)                                                      \
    X(void, airBar, (void), kServiceFilled)                                                                 \
    X(void, magicBar, (void), kServiceFilled)                                                               \
    X(void, statusRefresh, (void), kServiceFilled)                                                          \
    X(void, setItem, (int32_t player, int32_t item), kServiceFilled)                                        \
    X(void, setCounter, (int32_t value), kServiceFilled)                                                    \
    X(void, addFlash, (int32_t sector, int32_t x, int32_t y, int32_t z, int32_t strength), kServiceFilled)  \
    X(void, finishLevel, (void), kServiceFilled)                                                            \
    X(void, revealMap, (void), kServiceFilled)                                                              \
    X(void, gameOver, (int32_t finale), kServiceFilled)      /* 1 the finale of the last level */           \
    X(void, beginTalkingHead, (void), kServiceFilled)                                                       \
    X(void, updateAmbience, (int32_t sector), kServiceFilled)                                               \
    X(int32_t, buttonDown, (int32_t key), kServiceFilled)    /* the local look, aim and weapon keys */      \
    X(int32_t, cameraAngle, (void), kServiceFilled)          /* the last drawn frame's, 0..2047 */          \
    X(int32_t, inMenuDemo, (void), kServiceFilled)           /* the level-end pickup ends the menu's demo */ \
    X(void, resetView, (int32_t player), kServiceFilled)     /* the local view follows a new sprite */      \
    /* The view keeps no flash of its own: the muzzle lights its surroundings through addFlash. */          \
    X(void, viewFlash, (int32_t amount), kServiceLeftEmpty)
DZ_SERVICE_TABLE(PlayerServices, PLAYER_SERVICE_ENTRIES)
extern PlayerServices playerServices;
enum : int32_t { kKeyLookUp, kKeyLookDown, kKeyLookStraight, kKeyAimUp, kKeyAimDown, kKeyNextWeapon,
                 kKeyPrevWeapon, kKeyMouseAim };

// The player table of actions: sequence within the group, plot flags, eye height, posture.
struct PlayerAction { int16_t seq, flags; int32_t eye; int16_t posture; };
extern const PlayerAction PlayerActions[21];

int16_t GrabPlayer(void);
void    ResetPlayer(int32_t player);
void    RestartPlayer(int32_t player);
void    StartPlayerDeath(int32_t player, int32_t blownUp);
void    HandlePlayer(int32_t message, int32_t extra, int32_t record);
void    ClearAllPlayerSprites(void);
void    SetPlayerMummyForm(int32_t player, int32_t on);
void    StartPlayerMummyAttack(int32_t player);
void    SetFireHeld(int32_t player);
void    ClearFireHeld(int32_t player);
PlayerRecord *ClearPlayerKeys(int32_t player);
void    SetPlayerStart(int32_t player, int32_t x, int32_t y, int32_t z, int16_t sector, int16_t angle);
void    GetPlayerStart(int32_t player, int32_t *x, int32_t *y, int32_t *z, int16_t *sector, int16_t *angle);
int16_t GrabBodySprite(void);
// The ring of dead players' bodies (the rats' food).
constexpr int32_t kMaxBodySprites = 50;
extern int16_t    aBodySprites[kMaxBodySprites], nBodySpriteNext, nBodySpriteCount;
void    InitBodySprites(void);
// The body and dropped-weapon rings, emptied at level set-up.
void    InitSpareSprites(void);
// Registers the run handlers of the player, animations, bubbles and chunks (a level reset).
void    RegisterPlayerRunHandlers(void);
// The tick of one player (the run message 0x20000).
void    PlayerTick(int32_t player);
// What the sequences ask of the player: the local eye z (INT32_MIN with no player), the local
// player's invisibility, whether a sprite is a player's in a game of several players.
int32_t PlayerLocalEyeZ(void);
int32_t PlayerLocalInvisible(void);
int32_t IsNetPlayerSprite(int16_t sprite);
inline bool IsPlayer(int32_t p) { return p >= 0 && p < kMaxPlayers; }
