// saveplayer.cpp: the save records of the item regeneration, of the local player (its record
// and the values kept beside it) and of the weapons. Per-player values are stored for the
// local player only.
#include <cstring>

#include "bullet.h"
#include "chunks.h"
#include "gamestate.h"
#include "items.h"
#include "movement.h"
#include "playercheck.h"
#include "player.h"
#include "savechecks.h"
#include "savefields.h"
#include "sequence.h"
#include "weapons.h"
#include "world.h"

namespace {

// Falls back to player 0 when nLocalPlayerNum is not a player, so that Save and Load always index
// the per-player arrays in range and both pick the same element.
int32_t LocalPlayer(void) { return IsPlayer(nLocalPlayerNum) ? nLocalPlayerNum : 0; }

// ---- item regeneration ------------------------------------------------------------------------

class RegenSaver final : public SaveParticipant {
public:
    // Three 2-byte values, 6 bytes as asserted below; Load reads them back in this same order.
    void Save() override
    {
        WriteSaveData(&nRegenCount, 2);
        WriteSaveData(&nRegenHead, 2);
        WriteSaveData(&nMagicDropCountdown, 2);
    }

    void Load() override
    {
        // The count is read with kMaxSprites as its limit; the walk below then has to agree with
        // it.
        nRegenCount = LoadCount(kMaxSprites, "regeneration count");
        ReadSaveData(&nRegenHead, 2);
        ReadSaveData(&nMagicDropCountdown, 2);
        // The waiting pickups are chained through their sprites' angles (the world record's).
        int32_t n = 0;
        // The links are sprite angles, so the sprites must already be loaded: NewWorldSaver comes
        // before NewRegenSaver in the registry's factory list. The walk also stops as soon as
        // anything has refused the load.
        for (int32_t s = nRegenHead; s != -1 && !SaveLoadRefused(); s = sprites[s].ang) {
            if (!SaveCheckSprite(s, false, "regeneration sprite")) return;
            // Stepping past the count catches a loop in the links. For example, with a count of 3
            // and links 5→7→5, the fourth step fails.
            if (!SaveCheck(++n <= nRegenCount, "regeneration list")) return;
        }
        // A list shorter than its count is refused here.
        SaveCheck(n == nRegenCount, "regeneration count");
    }
};

// ---- player -----------------------------------------------------------------------------------

// The 64-byte player table: the local player's input of the tic, the local view modes, the
// weapon machine's click and flame-overlay counters, and the whole start (the named slot
// holds only its first two bytes).
#pragma pack(push, 1)
struct PlayerTableFile {
    // The fields before start take 26 + 15 bytes (6 + 4 + 1 + 4). That 15 is the constant in
    // spare's length, which pads the table to exactly 64 bytes.
    PlayerInput input;
    int16_t     looking, aiming, noClip;
    int32_t     picnum;
    uint8_t     centreView;
    int16_t     emptyClicks, overlayFrame;
    uint8_t     start[sizeof(PlayerStart)];   // bytes: the packed table does not align it
    uint8_t     spare[64 - sizeof(PlayerInput) - 15 - sizeof(PlayerStart)];
};
#pragma pack(pop)
// If any of these sizes changes, the build stops rather than letting every later field in the file
// shift.
static_assert(sizeof(PlayerInput) == 26 && sizeof(PlayerTableFile) == 64);
static_assert(sizeof(PlayerRecord) == 92 && sizeof(szPlayerNames[0]) == 11 && sizeof(aGrenadeOwner) == 100);
// The player record: 349 bytes, of one element of each per-player array.
static_assert(sizeof nPlayerAirTick[0] + sizeof nPlayerPainWait[0] + sizeof nPlayerPushSector[0] +
                      sizeof nPlayerDeathType[0] + sizeof nPlayerTally[0] + 2 + sizeof nPlayerMoveY[0] +
                      sizeof nPlayerMoveX[0] + sizeof szPlayerNames[0] + sizeof nPlayerPistolClip[0] +
                      sizeof playerDriftX[0] + sizeof playerDriftY[0] + sizeof nPlayerLinkSprite[0] +
                      sizeof nPlayerNameLength[0] + sizeof nPlayerSavedWeapon[0] + sizeof nPlayerM60Clip[0] +
                      sizeof nPlayerPushSoundOn[0] + sizeof nTauntCountdown[0] + sizeof nPlayerTorch[0] +
                      sizeof nPlayerWeaponBits[0] + sizeof nPlayerLives[0] + sizeof nPlayerItem[0] +
                      sizeof(PlayerRecord) + sizeof nPlayerInvisible[0] + sizeof nPlayerWeaponPower[0] +
                      sizeof nPlayerViewSector[0] + sizeof nPlayerNetFloorSprite[0] + 2 + sizeof nPlayerSpeed[0] + 2 +
                      2 + sizeof aRespawnSprites[0] + sizeof nPlayerHeight + sizeof nPlayerHeldGrenade[0] +
                      sizeof aGrenadeOwner + sizeof(PlayerTableFile) + sizeof nPlayersGrabbed + sizeof nRespawnCount +
                      sizeof nRespawnNext + 2 ==
              349);
static_assert(sizeof nRegenCount + sizeof nRegenHead + sizeof nMagicDropCountdown == 6);
static_assert(sizeof nFlamerBurst[0] + sizeof bPowerFlicker == 4);

class PlayerSaver final : public SaveParticipant {
public:
    // Writes one element of each per-player array for the local player only, in the exact order
    // Load reads them. Any field added, removed or moved must be mirrored in Load and keep the
    // 349-byte total asserted above.
    void Save() override
    {
        const int32_t p = LocalPlayer();
        WriteSaveData(&nPlayerAirTick[p], 2);
        WriteSaveData(&nPlayerPainWait[p], 2);
        WriteSaveData(&nPlayerPushSector[p], 2);
        WriteSaveData(&nPlayerDeathType[p], 2);
        WriteSaveData(&nPlayerTally[p], 2);
        // The map colour is widened to 16 bits in the file; Load checks it against 0..255 before
        // narrowing it back to a byte.
        SaveInt16(nPlayerMapColor[p]);
        WriteSaveData(&nPlayerMoveY[p], 4);
        WriteSaveData(&nPlayerMoveX[p], 4);
        WriteSaveData(szPlayerNames[p], 11);
        WriteSaveData(&nPlayerPistolClip[p], 2);
        WriteSaveData(&playerDriftX[p], 4);
        WriteSaveData(&playerDriftY[p], 4);
        WriteSaveData(&nPlayerLinkSprite[p], 2);
        WriteSaveData(&nPlayerNameLength[p], 2);
        WriteSaveData(&nPlayerSavedWeapon[p], 2);
        WriteSaveData(&nPlayerM60Clip[p], 2);
        WriteSaveData(&nPlayerPushSoundOn[p], 2);
        WriteSaveData(&nTauntCountdown[p], 2);
        WriteSaveData(&nPlayerTorch[p], 2);
        WriteSaveData(&nPlayerWeaponBits[p], 2);
        WriteSaveData(&nPlayerLives[p], 2);
        WriteSaveData(&nPlayerItem[p], 2);
        WriteSaveData(&PlayerList[p], sizeof(PlayerRecord));
        WriteSaveData(&nPlayerInvisible[p], 2);
        WriteSaveData(&nPlayerWeaponPower[p], 2);
        WriteSaveData(&nPlayerViewSector[p], 2);
        WriteSaveData(&nPlayerNetFloorSprite[p], 2);
        // The whole start goes out again inside the player table below, so the start appears
        // twice: first two bytes here, in full there.
        WriteSaveData(&aPlayerStarts[p], 2);   // the file has room for the start's first two bytes only
        WriteSaveData(&nPlayerSpeed[p], 4);
        // These two heights fill the two "2" slots after nPlayerSpeed in the size assert.
        SaveInt16(nPlayerEyeHeight[p]);
        SaveInt16(nPlayerPrevEyeHeight[p]);
        WriteSaveData(&aRespawnSprites[p], 2);
        WriteSaveData(&nPlayerHeight, 2);
        WriteSaveData(&nPlayerHeldGrenade[p], 2);
        WriteSaveData(aGrenadeOwner, sizeof aGrenadeOwner);
        // Value-initialised, so the spare bytes go to the file as zeros.
        PlayerTableFile table{};
        table.input      = aPlayerInputs[p];
        table.looking    = bPlayerLooking;
        table.aiming     = bPlayerAiming;
        table.noClip     = bNoClip;
        table.picnum     = nLocalPlayerPicnum;
        table.centreView = bCentreViewRequest;
        table.emptyClicks  = nEmptyClickCounter;
        table.overlayFrame = nWeaponOverlayFrame;
        memcpy(table.start, &aPlayerStarts[p], sizeof table.start);
        WriteSaveData(&table, sizeof table);
        WriteSaveData(&nPlayersGrabbed, 2);
        WriteSaveData(&nRespawnCount, 2);
        WriteSaveData(&nRespawnNext, 2);
        SaveZeros(2);   // a value nothing here keeps
    }

    // The check results are not used to stop reading: every field is read whatever an earlier
    // check said, so the position in the save stream stays the same as Save's.
    void Load() override
    {
        const int32_t p = LocalPlayer();
        ReadSaveData(&nPlayerAirTick[p], 2);
        ReadSaveData(&nPlayerPainWait[p], 2);
        ReadSaveData(&nPlayerPushSector[p], 2);
        SaveCheckSector(nPlayerPushSector[p], true, "player push sector");
        ReadSaveData(&nPlayerDeathType[p], 2);
        ReadSaveData(&nPlayerTally[p], 2);
        const int16_t color = LoadInt16();
        SaveCheckRange(color, 0, 255, "player map colour");
        nPlayerMapColor[p] = uint8_t(color);
        ReadSaveData(&nPlayerMoveY[p], 4);
        ReadSaveData(&nPlayerMoveX[p], 4);
        ReadSaveData(szPlayerNames[p], 11);
        // The file's 11 bytes may lack a terminator; zeroing the last byte makes the name end
        // inside the array whatever was read.
        szPlayerNames[p][10] = 0;
        ReadSaveData(&nPlayerPistolClip[p], 2);
        ReadSaveData(&playerDriftX[p], 4);
        ReadSaveData(&playerDriftY[p], 4);
        ReadSaveData(&nPlayerLinkSprite[p], 2);
        SaveCheckSprite(nPlayerLinkSprite[p], true, "player link sprite");
        ReadSaveData(&nPlayerNameLength[p], 2);
        // 0..10 matches the at most 10 characters left before the terminator forced above.
        SaveCheckRange(nPlayerNameLength[p], 0, 10, "player name length");
        ReadSaveData(&nPlayerSavedWeapon[p], 2);
        SaveCheckRange(nPlayerSavedWeapon[p], kLowestWeapon, kHighestWeapon, "player saved weapon");
        ReadSaveData(&nPlayerM60Clip[p], 2);
        ReadSaveData(&nPlayerPushSoundOn[p], 2);
        ReadSaveData(&nTauntCountdown[p], 2);
        ReadSaveData(&nPlayerTorch[p], 2);
        ReadSaveData(&nPlayerWeaponBits[p], 2);
        ReadSaveData(&nPlayerLives[p], 2);
        SaveCheckRange(nPlayerLives[p], 0, 0x7FFF, "player lives");
        ReadSaveData(&nPlayerItem[p], 2);
        SaveCheckRange(nPlayerItem[p], -1, kItemKinds - 1, "player item");
        // The record is read straight into the live PlayerList entry and then only checked. Unlike
        // ValidatePlayerRecord, nothing is clamped and the sprite and run record are not replaced.
        ReadSaveData(&PlayerList[p], sizeof(PlayerRecord));
        CheckRecord(PlayerList[p]);
        ReadSaveData(&nPlayerInvisible[p], 2);
        ReadSaveData(&nPlayerWeaponPower[p], 2);
        ReadSaveData(&nPlayerViewSector[p], 2);
        SaveCheckSector(nPlayerViewSector[p], true, "player view sector");
        ReadSaveData(&nPlayerNetFloorSprite[p], 2);
        SaveCheckSprite(nPlayerNetFloorSprite[p], true, "player floor sprite");
        ReadSaveData(&aPlayerStarts[p], 2);
        ReadSaveData(&nPlayerSpeed[p], 4);
        nPlayerEyeHeight[p]     = LoadInt16();
        nPlayerPrevEyeHeight[p] = LoadInt16();
        ReadSaveData(&aRespawnSprites[p], 2);
        SaveCheckSprite(aRespawnSprites[p], true, "respawn sprite");
        ReadSaveData(&nPlayerHeight, 2);
        ReadSaveData(&nPlayerHeldGrenade[p], 2);
        SaveCheckRange(nPlayerHeldGrenade[p], -1, kMaxGrenades - 1, "held grenade");
        ReadSaveData(aGrenadeOwner, sizeof aGrenadeOwner);
        for (int16_t owner : aGrenadeOwner) SaveCheckRange(owner, -1, kMaxPlayers - 1, "grenade owner");
        PlayerTableFile table;
        ReadSaveData(&table, sizeof table);
        SaveCheckSprite(table.input.aimTarget, true, "player aim target");
        SaveCheckRange(table.input.itemToUse, -1, kItemKinds - 1, "player item to use");
        // Either -1 or a tile index 0..kMaxTiles-1.
        SaveCheck(table.picnum == -1 || (table.picnum >= 0 && table.picnum < kMaxTiles), "player picture");
        SaveCheckRange(table.emptyClicks, 0, 14, "empty weapon clicks");
        // The max with 0 keeps the range 0..0 when there are no overlay frames. Without it the
        // range would be 0..-1, and every frame would be refused.
        SaveCheckRange(table.overlayFrame, 0, std::max<int32_t>(nWeaponOverlayFrames - 1, 0), "flame overlay frame");
        PlayerStart start;
        // Copied out into an aligned PlayerStart, so that start.sector is read from a properly
        // aligned object rather than from inside the packed table.
        memcpy(&start, table.start, sizeof start);
        SaveCheckSector(start.sector, true, "player start sector");
        aPlayerInputs[p]   = table.input;
        bPlayerLooking     = table.looking;
        bPlayerAiming      = table.aiming;
        bNoClip            = table.noClip;
        nLocalPlayerPicnum = table.picnum;
        bCentreViewRequest = table.centreView;
        nEmptyClickCounter  = table.emptyClicks;
        nWeaponOverlayFrame = table.overlayFrame;
        // Here the whole start is set from the table, over the two bytes read into it earlier.
        aPlayerStarts[p]    = start;
        ReadSaveData(&nPlayersGrabbed, 2);
        // A count, so kMaxPlayers itself is allowed, while grenade owners above are player numbers
        // up to kMaxPlayers - 1 (or -1).
        SaveCheckRange(nPlayersGrabbed, 0, kMaxPlayers, "players grabbed");
        nRespawnCount = LoadCount(kMaxRespawns, "respawn count");
        ReadSaveData(&nRespawnNext, 2);
        // An index into the respawn table, so it must lie in 0..kMaxRespawns-1 even when the count
        // is 0.
        SaveCheckRange(nRespawnNext, 0, kMaxRespawns - 1, "next respawn");
        // Passes over the two zero bytes Save writes last, completing the 349 bytes.
        SkipSaveData(2);
    }

private:
    // What the player code indexes tables with: weapons, action, sequence group, item counts.
    static void CheckRecord(const PlayerRecord &r)
    {
        SaveCheckSprite(r.sprite, true, "player sprite");
        SaveCheckRunRecord(r.mainRunRecord, true, "player run record");
        SaveCheckRange(r.action, 0, kHighestAction, "player action");
        SaveCheckRange(r.seqGroup, 0, kSequenceGroups - 1, "player sequence group");
        SaveCheckRange(r.weapon, kLowestWeapon, kHighestWeapon, "player weapon");
        SaveCheckRange(r.pendingWeapon, kLowestWeapon, kHighestWeapon, "player pending weapon");
        SaveCheckRange(r.weaponBeforeMummy, kLowestWeapon, kHighestWeapon, "player weapon");
        for (int32_t i = 0; i < kItemKinds; i++) SaveCheckRange(r.itemCount[i], 0, kMaxItemCount, "player item count");
    }
};

// ---- weapons ----------------------------------------------------------------------------------

class WeaponsSaver final : public SaveParticipant {
public:
    void Save() override
    {
        // The flamer burst is stored for the local player only; with bPowerFlicker it makes the 4
        // bytes asserted above.
        WriteSaveData(&nFlamerBurst[LocalPlayer()], 2);
        WriteSaveData(&bPowerFlicker, 2);
    }

    void Load() override
    {
        ReadSaveData(&nFlamerBurst[LocalPlayer()], 2);
        ReadSaveData(&bPowerFlicker, 2);
    }
};

}  // namespace

// Each call makes a new participant. RegisterSaveParticipants calls each factory once per run.
SaveParticipant *NewRegenSaver(void) { return new RegenSaver; }
SaveParticipant *NewPlayerSaver(void) { return new PlayerSaver; }
SaveParticipant *NewWeaponsSaver(void) { return new WeaponsSaver; }
