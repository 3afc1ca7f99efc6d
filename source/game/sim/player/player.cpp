// player.cpp: the player records and the values beside them, the player slots, the body
// sprites, placing a player at a start, death, and the run handler of the player (kind 10).
#include "player.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "gameanim.h"
#include "chunks.h"
#include "gameglobals.h"
#include "gamesprites.h"
#include "gamestate.h"
#include "items.h"
#include "move.h"
#include "movement.h"
#include "bullet.h"
#include "ra.h"
#include "random.h"
#include "runlist.h"
#include "sectortables.h"
#include "sequence.h"
#include "sprite.h"
#include "tiles.h"
#include "weapons.h"
#include "world.h"

PlayerRecord PlayerList[kMaxPlayers];
int16_t      nPlayerCount = 1;
int16_t      nLocalPlayerNum;
int16_t      nTauntCountdown[kMaxPlayers];
int32_t      nPlayerSpeed[kMaxPlayers];

PlayerInput aPlayerInputs[kMaxPlayers];
int16_t     nPlayerViewSector[kMaxPlayers];
int32_t     nPlayerEyeHeight[kMaxPlayers], nPlayerPrevEyeHeight[kMaxPlayers];
int16_t     nPlayerLinkSprite[kMaxPlayers];
int16_t     nPlayerDeathFall[kMaxPlayers];
int16_t     nPlayerInvisible[kMaxPlayers];
int16_t     nPlayerWeaponPower[kMaxPlayers];
int16_t     nPlayerTally[kMaxPlayers];
int16_t     nPlayerHeldGrenade[kMaxPlayers];
int16_t     aRespawnSprites[kMaxRespawns], nRespawnCount, nRespawnNext;
int16_t     nPlayerNetFloorSprite[kMaxPlayers];
int16_t     nPlayerWeaponBits[kMaxPlayers];
int16_t     nPlayerTorch[kMaxPlayers];
int16_t     nPlayerPushSoundOn[kMaxPlayers];
int16_t     nPlayerM60Clip[kMaxPlayers], nPlayerPistolClip[kMaxPlayers];
int16_t     nPlayerSavedWeapon[kMaxPlayers];
int16_t     nPlayerNameLength[kMaxPlayers];
char        szPlayerNames[kMaxPlayers][11];
uint8_t     nPlayerMapColor[kMaxPlayers];
int16_t     nPlayerDeathType[kMaxPlayers];
int16_t     nPlayerPushSector[kMaxPlayers];
int16_t     nPlayerPainWait[kMaxPlayers];
int16_t     nPlayerAirTick[kMaxPlayers];
int32_t     nPlayerHorizon[kMaxPlayers], nPlayerHorizonGoal[kMaxPlayers];
int32_t     nPlayerMoveX[kMaxPlayers], nPlayerMoveY[kMaxPlayers];
int16_t     nPlayerItem[kMaxPlayers];
PlayerStart aPlayerStarts[kMaxPlayers];

int16_t nPlayersGrabbed, bNoClip, nPlayerHeight;
int32_t nLocalPlayerPicnum;
int16_t bPlayerLooking, bPlayerAiming, bLocalUnderwater;
uint8_t bCentreViewRequest;
int32_t nLocalPlayerX, nLocalPlayerY, nLocalPlayerZ;
int16_t nLocalPlayerSector, nLocalPlayerAngle;

PlayerServices playerServices;

const PlayerAction PlayerActions[21] = {
    {18, 0, kEyeStanding, 0},   {0, 0, kEyeStanding, 0},    {9, 0, kEyeStanding, 0},    {27, 0, kEyeStanding, 0},
    {63, 0, kEyeStanding, 0},   {72, 0, kEyeStanding, 0},   {54, 0, kEyeCrouching, 7},  {45, 0, kEyeCrouching, 7},
    {54, 0, kEyeCrouching, 7},  {81, 0, kEyeCrouching, 9},  {90, 0, kEyeCrouching, 9},  {99, 0, kEyeCrouching, 9},
    {108, 0, kEyeCrouching, 9}, {8, 0, kEyeStanding, 0},    {0, 0, kEyeStanding, 0},    {139, 0, kEyeStanding, 0},
    {117, 1, kEyeStanding, 0},  {119, 1, kEyeStanding, 0},  {120, 1, kEyeStanding, 0},  {121, 1, kEyeStanding, 0},
    {122, 1, kEyeStanding, 0},
};

constexpr int16_t kSeqMummyGroup = 10;
int16_t aBodySprites[kMaxBodySprites], nBodySpriteNext, nBodySpriteCount;

// A sprite counts as live only when its index is in range and its statnum is below kMaxStatus; the
// index is checked before `sprites` is read.
static bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }
static bool validSector(int32_t s) { return s >= 0 && s < sectorCount; }
static bool isLocal(int32_t player) { return player == nLocalPlayerNum; }
// IsGameSector is checked first so that SectFlag is only read for a game sector; any other sector
// counts as dry.
static bool underwater(int32_t sector) { return IsGameSector(sector) && (SectFlag[sector] & kSectUnderwater); }

int16_t GrabPlayer(void)
{
    // Slots are handed out in order 0..7 and never returned; once eight have been taken, every
    // later call gets -1.
    if (nPlayersGrabbed >= kMaxPlayers) return -1;
    return nPlayersGrabbed++;
}

void InitBodySprites(void)
{
    for (int16_t &b : aBodySprites) b = -1;
    nBodySpriteNext = 0;
    nBodySpriteCount = 0;
}

// The ring is walked from nBodySpriteNext, one slot per try. An empty or dead slot gets a fresh
// sprite (sector 0, statnum 899). A live sprite with either bit of 0x0101 set belongs to a living
// player (RestartPlayer sets 257, StartPlayerDeath clears it), so it is skipped. With 50 slots
// there are 51 tries, and the 51st takes its slot regardless.
int16_t GrabBodySprite(void)
{
    // The scan is bounded: with every slot still in use, the next slot is taken all the same.
    for (int32_t tries = 0; tries <= kMaxBodySprites; tries++) {
        int16_t &slot = aBodySprites[nBodySpriteNext];
        const int32_t at = nBodySpriteNext;
        // The cursor moves on before the slot is judged, so the next call starts one past this
        // slot whether it was skipped or returned.
        nBodySpriteNext = int16_t((nBodySpriteNext + 1) % kMaxBodySprites);
        if (!validSprite(slot)) {
            const int16_t s = InsertGameSprite(0, 899);
            if (s < 0) return -1;
            slot = s;
            sprites[s].flags = 0x8000;
            // The count stops at the ring size, since a slot that is refilled is not a new one.
            if (nBodySpriteCount < kMaxBodySprites) nBodySpriteCount++;
        } else if ((sprites[slot].flags & 0x0101) && tries < kMaxBodySprites) {
            continue;
        }
        (void)at;
        // Flags are cleared on every path, so the caller always starts from blank flags.
        sprites[slot].flags = 0;
        return slot;
    }
    return -1;
}

void InitSpareSprites(void)
{
    InitBodySprites();
    InitDropSprites();
}

void ClearAllPlayerSprites(void)
{
    for (PlayerRecord &p : PlayerList) p.sprite = -1;
}

// The memset must come first: it zeroes the whole record, and the lines after it set the fields
// whose starting value is not 0.
void ResetPlayer(int32_t player)
{
    if (!IsPlayer(player)) return;
    PlayerRecord &p = PlayerList[player];
    std::memset(&p, 0, sizeof p);
    nPlayerItem[player] = -1;
    nPlayerPainWait[player] = 4;
    ResetPlayerWeapons(player);
    nPlayerLives[player] = 3;
    p.sprite = -1;
    // -1 tells RestartPlayer to put the player into the main run list; a reset is the only thing
    // that sets it back to -1.
    p.mainRunRecord = -1;
    nPlayerPistolClip[player] = 6;
    nPlayerM60Clip[player] = 0;
    p.weapon = 0;
    nPlayerTally[player] = 0;
    // Tile 3571 + player is also the tile of the floor marker RestartPlayer lays in network games.
    const int32_t tile = 3571 + player;
    const TileSize sz = tileSizes[tile];
    nPlayerMapColor[player] = 0;
    if (sz.width > 0 && sz.height > 0) {
        if (!tileData[tile]) tileLoad(int16_t(tile));
        // The colour is the byte at (width/2)*height + height/2. For a 64x32 tile that is 32*32 +
        // 16 = 1040. It stays 0 if the tile has no size or does not load.
        if (tileData[tile]) nPlayerMapColor[player] = tileData[tile][(sz.width / 2) * sz.height + sz.height / 2];
    }
}

void SetPlayerMummyForm(int32_t player, int32_t on)
{
    if (!IsPlayer(player)) return;
    PlayerRecord &p = PlayerList[player];
    // The sprite's xvel and yvel are zeroed so the change of form does not carry any sliding over.
    if (validSprite(p.sprite)) sprites[p.sprite].xvel = sprites[p.sprite].yvel = 0;
    p.mummyForm = int16_t(on ? 1 : 0);
    // Mummy form uses action 13 in group 10; normal form uses action 0 in group kSeqJoe. In both
    // cases frame 0 restarts the sequence.
    p.action = int16_t(on ? 13 : 0);
    p.seqGroup = int16_t(on ? kSeqMummyGroup : int16_t(kSeqJoe));
    p.frame = 0;
}

void StartPlayerMummyAttack(int32_t player)
{
    if (!IsPlayer(player)) return;
    PlayerList[player].frame = 0;
    // Action 15 is taken from the kSeqJoe group, even when the player is in mummy form.
    PlayerList[player].action = 15;
    PlayerList[player].seqGroup = kSeqJoe;
}

void SetFireHeld(int32_t player)
{
    // The flag is only raised from 0, so a nonzero value already there is kept.
    if (IsPlayer(player) && PlayerList[player].fireHeld == 0) PlayerList[player].fireHeld = 1;
}
void ClearFireHeld(int32_t player)
{
    if (IsPlayer(player)) PlayerList[player].fireHeld = 0;
}
// The record is returned so the caller can grant keys right after clearing them. An invalid player
// gets nullptr.
PlayerRecord *ClearPlayerKeys(int32_t player)
{
    if (!IsPlayer(player)) return nullptr;
    PlayerList[player].keys = 0;
    return &PlayerList[player];
}
void SetPlayerStart(int32_t player, int32_t x, int32_t y, int32_t z, int16_t sector, int16_t angle)
{
    if (IsPlayer(player)) aPlayerStarts[player] = PlayerStart{x, y, z, sector, angle};
}
void GetPlayerStart(int32_t player, int32_t *x, int32_t *y, int32_t *z, int16_t *sector, int16_t *angle)
{
    // For an invalid player none of the outputs are written.
    if (!IsPlayer(player)) return;
    const PlayerStart &s = aPlayerStarts[player];
    *x = s.x, *y = s.y, *z = s.z, *sector = s.sector, *angle = s.angle;
}

// Releases the run chain a sprite holds (record in owner, chain head in tag - 1).
static void releaseSpriteChain(int32_t sprite)
{
    if (!validSprite(sprite)) return;
    SpriteRecord &s = sprites[sprite];
    // The owner holds the sprite's record in its run chain. The tag holds that chain's head plus
    // one, so a tag of 0 means the sprite has no chain. Resetting both fields makes a second call
    // do nothing.
    if (IsRunRecord(s.owner)) runlist_Remove(s.owner);
    if (IsRunRecord(s.tag - 1)) runlist_FreeRecord(s.tag - 1);
    s.owner = -1;
    s.tag = 0;
}

void RestartPlayer(int32_t player)
{
    if (!IsPlayer(player)) return;
    PlayerRecord &p = PlayerList[player];
    // The old body is not deleted. It drops to statnum 0 and stays in the body ring as a corpse,
    // while the link and floor sprites are deleted.
    if (validSprite(p.sprite)) {
        releaseSpriteChain(p.sprite);
        spriteChangeStatus(p.sprite, 0);
        if (validSprite(nPlayerNetFloorSprite[player])) mydeletesprite(nPlayerNetFloorSprite[player]);
        nPlayerNetFloorSprite[player] = -1;
        if (validSprite(nPlayerLinkSprite[player])) {
            releaseSpriteChain(nPlayerLinkSprite[player]);
            mydeletesprite(nPlayerLinkSprite[player]);
        }
        nPlayerLinkSprite[player] = -1;
    }

    int32_t x, y, z, sector, angle, floorSprite = -1;
    // In a single-player game, or when there are no respawn points, the player goes to its own
    // start, standing on that sector's floor. The angle is masked to 0..2047.
    if (nPlayerCount < 2 || nRespawnCount <= 0) {
        const PlayerStart &st = aPlayerStarts[player];
        x = st.x, y = st.y, sector = st.sector, angle = st.angle & 0x7FF;
        z = validSector(sector) ? sectors[sector].floorz : st.z;
    } else {
        // The cursor is pulled back into range before use, in case nRespawnCount has shrunk. Each
        // network restart then takes the next respawn point in turn.
        if (nRespawnNext >= nRespawnCount || nRespawnNext < 0) nRespawnNext = 0;
        const int32_t r = aRespawnSprites[nRespawnNext];
        nRespawnNext = int16_t((nRespawnNext + 1) % nRespawnCount);
        if (!validSprite(r)) return;
        const SpriteRecord &rs = sprites[r];
        x = rs.x, y = rs.y, z = rs.z, sector = rs.sectnum, angle = rs.ang & 0x7FF;
    }
    if (!validSector(sector)) return;

    // The body comes from the body ring and is moved into the target sector. A separate link
    // sprite is created there with statnum 100, and the body is also set to statnum 100, the
    // status that damagePlayer checks to recognise a player as the source of damage.
    const int16_t sprite = GrabBodySprite();
    if (sprite < 0) return;
    const int16_t link = InsertGameSprite(sector, 100);
    if (link < 0) return;
    ChangeSpriteSectorChecked(sprite, sector);
    spriteChangeStatus(sprite, 100);
    // In network games a flat marker with the player's own tile (3571 + player) is laid at the
    // spawn point.
    if (nPlayerCount >= 2) {
        floorSprite = InsertGameSprite(sector, 0);
        if (floorSprite >= 0) {
            SpriteRecord &f = sprites[floorSprite];
            f.x = x, f.y = y, f.z = z;
            f.xscale = f.yscale = 64;
            f.flags = 32;
            f.picnum = int16_t(3571 + player);
        }
    }
    p.sprite = sprite;
    nPlayerLinkSprite[player] = link;
    p.prevX = x, p.prevY = y, p.prevZ = z;
    // The angle is held in 16.16 form, so a map angle of 512 becomes 512 << 16 = 33554432.
    p.angle = p.prevAngle = angle << 16;
    nPlayerNetFloorSprite[player] = int16_t(floorSprite);

    SpriteRecord &s = sprites[sprite];
    s.x = x, s.y = y, s.z = z;
    s.ang = int16_t(angle);
    // 257 is 0x0101: the bits GrabBodySprite treats as in use and StartPlayerDeath clears.
    s.flags = 257;
    s.shade = -12;
    s.clipdist = 58;
    s.xscale = s.yscale = 40;
    s.xoffset = s.yoffset = 0;
    s.picnum = GetSeqPicnum(kSeqJoe, 18, 0);
    // nPlayerHeight is one shared value, measured from the standing picnum just set.
    nPlayerHeight = int16_t(GetSpriteHeight(sprite));
    s.xvel = s.yvel = s.zvel = 0;
    s.tag2 = 0;
    s.extra = -1;
    const int16_t chain = runlist_NewChain();
    // The chain is stored as chain + 1 so that a tag of 0 can mean no chain; releaseSpriteChain
    // subtracts the 1 again.
    s.tag = int16_t(chain + 1);
    SpriteRecord &l = sprites[link];
    l.x = x, l.y = y, l.z = z;
    l.xscale = s.xscale, l.yscale = s.yscale;
    // The link sprite copies the body's look, including the flags 257, so both start out the same.
    l.shade = s.shade, l.pal = s.pal, l.ang = s.ang, l.flags = s.flags;
    l.xoffset = l.yoffset = 0;
    const int16_t linkChain = runlist_NewChain();
    l.tag = int16_t(linkChain + 1);

    p.action = 0;
    // A player starts with 1600 health in a network game and 800 otherwise.
    p.health = int16_t(bNetGame ? 1600 : 800);
    p.frame = 0;
    p.mummyForm = 0;
    if (p.invincibility != -1) p.invincibility = 0;   // deity mode survives a restart
    nPlayerTorch[player] = 0;
    TorchSet(player, 0);
    p.maskTime = 0;
    nPlayerInvisible[player] = 0;
    p.weaponFrame = 0;
    p.fireHeld = 0;
    nPlayerViewSector[player] = int16_t(sector);
    p.weaponState = 0;
    nPlayerWeaponPower[player] = 0;
    p.seqGroup = kSeqJoe;
    nPlayerPushSoundOn[player] = -1;
    p.pendingWeapon = -1;
    // Weapon 7 is swapped back for the weapon held before it, so a restart never begins with
    // weapon 7.
    if (p.weapon == 7) p.weapon = p.weaponBeforeMummy;
    p.weaponBeforeMummy = 0;
    p.air = 100;
    bLocalUnderwater = 0;
    // On levels above 20 a restart strips all weapons and magic; on other levels the owned weapons
    // are topped up.
    if (nCurrentLevel > 20) {
        ResetPlayerWeapons(player);
        p.magic = 0;
    } else {
        TopUpOwnedWeapons(player);
    }
    nPlayerHeldGrenade[player] = -1;
    nPlayerEyeHeight[player] = nPlayerPrevEyeHeight[player] = kEyeStanding;
    nPlayerDeathFall[player] = 0;
    playerDriftX[player] = playerDriftY[player] = 0;
    p.horizon = p.prevHorizon = kHorizonLevel;
    nPlayerHorizon[player] = nPlayerHorizonGoal[player] = kHorizonLevel;
    nPlayerAirTick[player] = 90;
    nTauntCountdown[player] = int16_t(RandomBits(3) + 3);

    // The run value carries kind 10 in the high half and the player in the low half, which
    // HandlePlayer reads with & 0xFFFF. For player 2 the value is 0xA0002.
    const int32_t value = (10 << 16) | player;
    l.owner = runlist_Insert(linkChain, value);
    s.owner = runlist_Insert(chain, value);
    // Restarts reuse the existing main-list record, so the player is never run twice per tic.
    if (p.mainRunRecord == -1) p.mainRunRecord = runlist_Insert(nMainRunList, value);
    BuildRa(player);

    if (isLocal(player)) {
        bPlayerLooking = bPlayerAiming = 0;
        if (playerServices.resetView) playerServices.resetView(player);
    }
    // The name is "JOE" followed by the player number, cut to fit the 11 bytes.
    std::snprintf(szPlayerNames[player], sizeof szPlayerNames[player], "JOE%d", int(player));
    nPlayerNameLength[player] = int16_t(std::strlen(szPlayerNames[player]));
    nPlayerSpeed[player] = 0;
    aPlayerInputs[player] = PlayerInput{};
    // After the input is cleared, itemToUse and aimTarget are set to -1 because 0 would name a
    // real item and sprite.
    aPlayerInputs[player].itemToUse = -1;
    aPlayerInputs[player].aimTarget = -1;
    nPlayerDeathType[player] = 0;
    nPlayerQuake[player] = 0;
    if (isLocal(player) && playerServices.healthBar) playerServices.healthBar(0);
}

// The tile of a dropped weapon, by weapon 1..6.
static const int16_t kDropTiles[7] = {0, 488, 490, 491, 878, 899, 3455};

void StartPlayerDeath(int32_t player, int32_t blownUp)
{
    if (!IsPlayer(player)) return;
    PlayerRecord &p = PlayerList[player];
    FreeRa(player);
    p.health = 0;
    const int32_t sprite = p.sprite;
    if (!validSprite(sprite)) return;
    SpriteRecord &s = sprites[sprite];
    const int32_t sector = s.sectnum;
    // The sector's run chain is told the player is leaving. It uses the same tag - 1 convention as
    // the sprite tags.
    if (validSector(sector) && sectors[sector].tag > 0) runlist_SendMessage(sectors[sector].tag - 1, player | kMessageLeave);

    if (nPlayerHeldGrenade[player] < 0) {
        // When no grenade is held, a network game drops the weapon in hand on the floor of the
        // sector below, if there is one. Weapon 3 becomes statnum 954 with tile kDropTiles[3] =
        // 491, placed 512 above the floor.
        if (bNetGame && p.weapon >= 1 && p.weapon <= 6) {
            const int32_t below = IsGameSector(sector) ? SectBelow[sector] : -1;
            const int32_t to = validSector(below) ? below : sector;
            const int16_t d = GrabDropSprite();
            if (d >= 0 && validSector(to)) {
                ChangeSpriteSectorChecked(d, to);
                spriteChangeStatus(d, int16_t(951 + p.weapon));
                SpriteRecord &ds = sprites[d];
                ds.x = s.x, ds.y = s.y, ds.z = sectors[to].floorz - 512;
                ds.picnum = kDropTiles[p.weapon];
                SetUpItemSprite(d);
            }
        }
    } else {
        // A held grenade is thrown instead of a weapon being dropped.
        ThrowGrenade(player, 0, 0, 0, -10000);
    }
    p.fireHeld = 0;
    nPlayerHorizon[player] = p.horizon = p.prevHorizon = kHorizonLevel;
    nPlayerEyeHeight[player] = nPlayerPrevEyeHeight[player] = kEyeStanding;
    nPlayerInvisible[player] = 0;
    nPlayerDeathFall[player] = 15;
    s.flags &= ~0x8000;
    ForcePlayerWeapon(player, -2);
    // A damaging sector always gives death type 2; otherwise the type is the blownUp flag.
    nPlayerDeathType[player] = int16_t(IsGameSector(sector) && SectDamage[sector] >= 1 ? 2 : blownUp);
    // A drowned or normal death in water uses action 16. Otherwise the action is 17, or 19 when
    // the player was blown up, even underwater.
    p.action = int16_t(!blownUp && underwater(sector) ? 16 : 17 + 2 * (blownUp ? 1 : 0));
    p.frame = 0;
    s.flags &= ~0x0101;
    // The lives counter only changes in single-player games. With 3 lives the status animation is
    // 3*3 + 4 = 13. Level 0 costs no life.
    if (nPlayerCount < 2) {
        if (nPlayerLives[player] > 0 && isLocal(player) && playerServices.statusAnim)
            playerServices.statusAnim(nPlayerLives[player] * 3 + 4);
        if (nCurrentLevel > 0 && nPlayerLives[player] > 0) nPlayerLives[player]--;
    }
    nPlayerSpeed[player] = 0;
    if (isLocal(player) && playerServices.statusRefresh) playerServices.statusRefresh();
}

// Damage x 4 from source (a sprite, -1 none); radial is 1 for a blast.
static void damagePlayer(int32_t player, int32_t damage, int32_t source, bool radial)
{
    PlayerRecord &p = PlayerList[player];
    // A player who is already dead takes no more damage, so the tally and the death code run only
    // once per death.
    if (damage == 0 || p.health <= 0) return;
    // Invincibility skips the subtraction and the tint, but the pain code below still checks it
    // separately.
    if (!p.invincibility) {
        p.health = int16_t(p.health - damage);
        if (isLocal(player)) {
            if (playerServices.addPaletteTint) playerServices.addPaletteTint(damage, 0, 0);
            if (playerServices.healthBar) playerServices.healthBar(-1);
        }
    }
    // The dying player's own tally changes. With no source sprite it loses 1. A player source
    // (statnum 100) gives -1 if that player is the victim and +1 otherwise. Any other source
    // leaves the tally alone.
    if (p.health <= 0) {
        if (!validSprite(source)) {
            nPlayerTally[player]--;
        } else if (sprites[source].statnum == 100) {
            const int32_t who = runlist_ObjectOfSprite(source);
            nPlayerTally[player] = int16_t(nPlayerTally[player] + (who == player ? -1 : 1));
        }
        if (radial) {
            // A blast throws ten chunks, using sequences 122 to 131, before the blown-up death.
            for (int32_t i = 0; i < 10; i++)
                BuildCreatureChunk(p.sprite, GetSeqPicnum(kSeqJoe, int16_t(122 + i), 0));
            StartPlayerDeath(player, 1);
        } else {
            StartPlayerDeath(player, 0);
        }
        return;
    }
    // Pain plays for damage above 40, or on 2 tics out of every 16. For example, tic 33 gives 33 &
    // 15 = 1, so it plays. The pain action is 12 underwater and 4 elsewhere, and it restarts only
    // when it is not already playing.
    if ((damage > 40 || (nGameTicCount & 15) < 2) && !p.invincibility) {
        const int32_t sector = validSprite(p.sprite) ? sprites[p.sprite].sectnum : -1;
        if (underwater(sector)) {
            if (p.action != 12) p.action = 12, p.frame = 0;
        } else if (p.action != 4) {
            p.action = 4;
            p.frame = 0;
            // The cry needs a source and a spent countdown, so hits without a source never make
            // the sound. The countdown is re-armed after each cry.
            if (source >= 0 && --nPlayerPainWait[player] <= 0) {
                if (playerServices.playSound) playerServices.playSound("jon_hit3", nPlayerLinkSprite[player], 0);
                nPlayerPainWait[player] = int16_t(RandomBits(3) + 4);
            }
        }
    }
}

void HandlePlayer(int32_t message, int32_t extra, int32_t record)
{
    if (!IsRunRecord(record)) return;
    // The low half of the run value is the player; the high half is the kind.
    const int32_t player = RunRecords[record].value & 0xFFFF;
    if (!IsPlayer(player)) return;
    PlayerRecord &p = PlayerList[player];
    if (p.playerKind == -1) return;
    // Every message, draw included, first copies the current position, angle, horizon and eye
    // height into the prev fields before being handled.
    if (validSprite(p.sprite)) {
        const SpriteRecord &s = sprites[p.sprite];
        p.prevX = s.x, p.prevY = s.y, p.prevZ = s.z;
    }
    p.prevAngle = p.angle;
    p.prevHorizon = p.horizon;
    nPlayerPrevEyeHeight[player] = nPlayerEyeHeight[player];
    switch (message & kMessageMask) {
    case kMessageTick: PlayerTick(player); return;
    case kMessageDamage: {
        // The low half of a damage message is the source sprite, and 0xFFFF means there is none.
        const int32_t low = message & 0xFFFF;
        damagePlayer(player, extra, low == 0xFFFF ? -1 : low, false);
        return;
    }
    case kMessageDraw: {
        // Action and group are clamped to their tables before indexing, falling back to action 0
        // and kSeqJoe.
        const int32_t a = p.action >= 0 && p.action < 21 ? p.action : 0;
        const int32_t group = p.seqGroup >= 0 && p.seqGroup < kSequenceGroups ? p.seqGroup : int32_t(kSeqJoe);
        PlotSequence(message & 0xFFFF, int16_t(SeqBaseOfGroup[group] + PlayerActions[a].seq), p.frame,
                     PlayerActions[a].flags);
        return;
    }
    case kMessageRadialDamage: {
        if (p.health <= 0 || !validSprite(p.sprite)) return;
        // A result of 0 means the blast does not reach the player.
        const int32_t damage = runlist_CheckRadialDamage(p.sprite);
        if (damage == 0) return;
        // The blast's owner may be a run record rather than a sprite: only a sprite is a source.
        const int32_t owner = validSprite(nBlastOwner) ? nBlastOwner : -1;
        damagePlayer(player, damage, owner, true);
        return;
    }
    default: return;
    }
}

// Seams of the sequences: the local player's eye, its invisibility, network player sprites.
int32_t PlayerLocalEyeZ(void)
{
    const int32_t p = nLocalPlayerNum;
    if (!IsPlayer(p) || !validSprite(PlayerList[p].sprite)) return INT32_MIN;
    // The eye height is added to the sprite's z. Standing on z 0, the result is -14080.
    return sprites[PlayerList[p].sprite].z + nPlayerEyeHeight[p];
}
int32_t PlayerLocalInvisible(void) { return IsPlayer(nLocalPlayerNum) && nPlayerInvisible[nLocalPlayerNum] > 0; }
int32_t IsNetPlayerSprite(int16_t sprite)
{
    // Only network games have player sprites to match, and a negative sprite never matches.
    if (nPlayerCount < 2) return 0;
    for (const PlayerRecord &p : PlayerList)
        if (p.sprite == sprite && sprite >= 0) return 1;
    return 0;
}
void RegisterPlayerRunHandlers(void)
{
    // Kind 10 is the kind RestartPlayer packs into each player's run value.
    RunHandlerTable[10] = HandlePlayer;
    RunHandlerTable[kRunKindChunk] = HandleCreatureChunk;
    RunHandlerTable[kRunKindAnim] = HandleAnim;
    RunHandlerTable[kRunKindBubble] = HandleBubble;
}
