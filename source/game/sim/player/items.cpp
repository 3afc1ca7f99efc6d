// items.cpp: inventory items, the torch, the pickups and what each does, the search for the
// nearest pickup, the drop ring and the regeneration of pickups.
#include "items.h"

#include <climits>

#include "gameanim.h"
#include "chunks.h"
#include "gameglobals.h"
#include "gamemath.h"
#include "gamesprites.h"
#include "gamestate.h"
#include "osd.h"
#include "player.h"
#include "sequence.h"
#include "sprite.h"
#include "weapons.h"
#include "world.h"

// Indexed by ItemTextLine. It never returns 3 or 28, so those entries are never shown through it.
const char *const ItemTexts[29] = {
    "LIFE BLOOD", "LIFE", "VENOM", "YOU'RE LOSING YOUR GRIP", "FULL LIFE", "INVINCIBILITY", "INVISIBILITY", "TORCH",
    "SOBEK MASK", "INCREASED WEAPON POWER!", "THE MAP!", "AN EXTRA LIFE!", ".357 MAGNUM!", "GRENADE", "M-60",
    "FLAME THROWER!", "COBRA STAFF!", "THE EYE OF RAH GAUNTLET!", "SPEED LOADER", "AMMO", "FUEL", "COBRA!",
    "RAW ENERGY", "POWER KEY", "TIME KEY", "WAR KEY", "EARTH KEY", "MAGIC", "LOCATION PRESERVED",
};
// Magic per item kind 0..5, checked by RequestItemUse and spent by UsePlayerItem. Kind 1 costs
// 1000, the full amount GiveAllItems sets.
const int16_t aItemMagicCost[kItemKinds] = {500, 1000, 100, 500, 400, 200};

// aDropSprites is a ring GrabDropSprite reuses oldest-first. The regeneration list is threaded
// through each sprite's ang field; nRegenCount tracks its length.
int16_t aDropSprites[kMaxDropSprites], nDropSpriteNext;
int16_t nRegenHead = -1, nRegenCount;

// Set by the statnum 960 pickup while the menu demo runs.
int16_t bDemoEndRequest;

// Sequence within "items" and size, per statnum 906..965.
struct ItemAnim { int16_t seq, size; };
// A seq of -1 means no animation, so SetUpItemSprite only sets the scale. Unlisted statnums get
// size 32.
static ItemAnim itemAnim(int32_t statnum)
{
    switch (statnum) {
    case 911: return {6, 64};
    case 913: return {0, 64};
    case 914: return {1, 64};
    case 916: return {4, 64};
    case 917: return {5, 64};
    case 918: return {16, 64};
    case 919: return {10, 64};
    case 921: return {8, 64};
    case 922: return {9, 64};
    case 925: return {7, 64};
    case 937: return {14, 64};
    case 938: return {15, 32};
    case 945: return {17, 48};
    case 946: return {18, 48};
    case 947: return {19, 48};
    case 948: return {20, 48};
    case 949: return {24, 64};
    case 950: return {21, 64};
    case 951: return {23, 32};
    case 959: return {11, 30};
    case 912: return {-1, 48};
    case 923: return {-1, 40};
    default: return {-1, 32};
    }
}

// Maps a pickup statnum to an ItemTexts index, or -1 for no text. Keys 945..948 map to 23..26 in
// order, so 947 gives 25.
int32_t ItemTextLine(int32_t statnum)
{
    switch (statnum) {
    case 906: return 18;
    case 907: return 20;
    case 908: return 19;
    case 909: case 927: case 955: return 13;
    case 911: return 10;
    case 912: return 1;
    case 913: return 0;
    case 914: return 2;
    case 918: return 4;
    case 919: return 5;
    case 920: return 9;
    case 921: return 6;
    case 922: return 7;
    case 923: return 8;
    case 925: return 11;
    case 928: case 952: return 12;
    case 929: case 953: return 14;
    case 930: case 954: return 15;
    case 932: case 956: return 16;
    case 933: case 957: return 17;
    case 937: return 21;
    case 938: return 22;
    case 945: case 946: case 947: case 948: return 23 + statnum - 945;
    case 949: case 950: return 27;
    default: return -1;
    }
}

static bool validSprite(int32_t s) { return s >= 0 && s < kMaxSprites && sprites[s].statnum < kMaxStatus; }
static bool isLocal(int32_t player) { return player == nLocalPlayerNum; }
// Each helper calls its player service only when one is set.
static void tint(int32_t r, int32_t g, int32_t b)
{
    if (playerServices.addPaletteTint) playerServices.addPaletteTint(r, g, b);
}
static void statusAnim(int32_t a)
{
    if (playerServices.statusAnim) playerServices.statusAnim(a);
}
static void message(int32_t ticks, const char *text)
{
    if (playerServices.showMessage) playerServices.showMessage(ticks, text);
}

// Mode 0 puts the torch out, 1 lights it, and 2 toggles it; only the local player's single global
// state changes. With the torch lit, mode 2 puts it out and shows "TORCH IS OUT". A mode that
// changes nothing does nothing.
void TorchSet(int32_t player, int32_t mode)
{
    if (!isLocal(player)) return;
    const int16_t next = int16_t(mode == 2 ? !nTorchState : mode != 0);
    if (next == nTorchState) return;
    nTorchState = next;
    if (next && playerServices.playStaticSound) playerServices.playStaticSound(12, -1);
    message(150, next ? "TORCH IS LIT" : "TORCH IS OUT");
}

// A running torch timer is left alone. Otherwise the torch is lit for 900 tics.
void LightPlayerTorch(int32_t player)
{
    if (!IsPlayer(player) || nPlayerTorch[player] != 0) return;
    TorchSet(player, 1);
    nPlayerTorch[player] = 900;
}

void ShowExpiryWarning(const char *text)
{
    message(300, text);
    if (playerServices.playSound) playerServices.playSound("saw_on", -1, 0);
}

// The effect is applied first, then the count drops by one (never below 0) and magic is reduced by
// the kind's cost. The cost is tested in RequestItemUse, not here. Invincibility only rises to
// 900, and a negative invisibility value is kept.
void UsePlayerItem(int32_t player, int32_t kind)
{
    if (!IsPlayer(player) || kind < 0 || kind >= kItemKinds) return;   // outside input: no item
    PlayerRecord &p = PlayerList[player];
    const int32_t sprite = p.sprite;
    switch (kind) {
    case 0:
        if (p.health < 800) p.health = 800;
        if (isLocal(player) && playerServices.healthBar) playerServices.healthBar(0);
        break;
    case 1:
        if (p.invincibility <= 899) p.invincibility = 900;
        break;
    case 2:
        if (nPlayerTorch[player] == 0) TorchSet(player, 1);
        nPlayerTorch[player] = 900;
        break;
    case 3: nPlayerWeaponPower[player] = 1350; break;
    case 4:
        if (nPlayerInvisible[player] >= 0) nPlayerInvisible[player] = 900;
        if (validSprite(sprite)) sprites[sprite].flags |= 0x8000;
        break;
    case 5:
        p.maskTime = 1350;
        p.air = 100;
        if (isLocal(player) && playerServices.airBar) playerServices.airBar();
        break;
    }
    if (isLocal(player)) {
        tint(16, 16, 16);
        if (kind != 2 && playerServices.playSound) playerServices.playSound("item_use", sprite, 0);
    }
    const int32_t before = p.itemCount[kind];
    if (before > 0) p.itemCount[kind] = int8_t(before - 1);
    // The status animation index comes from the count before use: a count of 3 gives 160.
    if (isLocal(player)) statusAnim((before - 1) * 2 + 156);
    int32_t sel = nPlayerItem[player];
    // When this kind runs out, the selection moves to the lowest kind still held, or -1 if none
    // is.
    if (p.itemCount[kind] == 0) {
        sel = -1;
        for (int32_t k = 0; k < kItemKinds; k++)
            if (p.itemCount[k] > 0) {
                sel = k;
                break;
            }
    }
    p.magic = int16_t(p.magic - aItemMagicCost[kind]);
    nPlayerItem[player] = int16_t(sel);
    if (playerServices.setItem) playerServices.setItem(player, sel);
    if (isLocal(player) && playerServices.magicBar) playerServices.magicBar();
}

// Only queues the selected item in the player's input, and only when it is held and affordable.
void RequestItemUse(int32_t player)
{
    if (!IsPlayer(player)) return;
    const int32_t k = nPlayerItem[player];
    if (k < 0 || k >= kItemKinds) return;
    const PlayerRecord &p = PlayerList[player];
    if (p.itemCount[k] > 0 && p.magic >= aItemMagicCost[k]) aPlayerInputs[player].itemToUse = int8_t(k);
}

// Returns 0 when the count is already at kMaxItemCount, which makes PickUpItem leave the pickup in
// place. The new kind is selected only when nothing, or this same kind, was selected.
int32_t AddPlayerItem(int32_t player, int32_t kind)
{
    if (!IsPlayer(player) || kind < 0 || kind >= kItemKinds) return 0;
    PlayerRecord &p = PlayerList[player];
    if (p.itemCount[kind] >= kMaxItemCount) return 0;
    p.itemCount[kind]++;
    if (nPlayerItem[player] == -1 || nPlayerItem[player] == kind) {
        nPlayerItem[player] = int16_t(kind);
        if (playerServices.setItem) playerServices.setItem(player, kind);
    }
    return 1;
}

void GiveAllItems(int32_t player)
{
    if (!IsPlayer(player)) return;
    PlayerRecord &p = PlayerList[player];
    for (int8_t &c : p.itemCount) c = kMaxItemCount;
    p.magic = 1000;
    if (isLocal(player)) {
        tint(16, 16, 16);
        if (playerServices.magicBar) playerServices.magicBar();
    }
    if (nPlayerItem[player] == -1) {
        nPlayerItem[player] = 0;
        if (playerServices.setItem) playerServices.setItem(player, 0);
    }
}

// Finds the nearest pickup: statnum 900 or above, flag 0x8000 clear, z within -25599..+5119 of z,
// and strictly closer than range. The search covers the sector and every sector through its walls.
// Flag 2 skips 912 and 913, and flag 1 skips 949 and 950. A sector reached twice changes nothing,
// because ties are not taken.
void feebtag(int32_t x, int32_t y, int32_t z, int32_t sector, int16_t *found, int32_t flags, int32_t range)
{
    *found = -1;
    if (sector < 0 || sector >= sectorCount) return;
    int32_t best = range;
    const SectorRecord &sec = sectors[sector];
    // The sector itself, then the sector beyond each of its walls.
    for (int32_t i = -1; i < sec.wallcount; i++) {
        const int32_t search = i < 0 ? sector : walls[sec.firstwall + i].nextsector;
        if (search < 0 || search >= sectorCount) continue;
        int32_t guard = 0;
        // The guard bounds the walk in case the sector's sprite chain forms a loop.
        for (int32_t s = sectorSpriteHead[search]; s >= 0 && guard < kMaxSprites; s = sectorSpriteNext[s], guard++) {
            const SpriteRecord &sp = sprites[s];
            if (sp.statnum < 900 || (sp.flags & 0x8000)) continue;
            if (sp.z < z - 25599 || sp.z > z + 5119) continue;
            if ((flags & 2) && (sp.statnum == 912 || sp.statnum == 913)) continue;
            if ((flags & 1) && (sp.statnum == 949 || sp.statnum == 950)) continue;
            const int64_t dx = sp.x - x, dy = sp.y - y;
            const int64_t sq = dx * dx + dy * dy;
            int32_t d;
            // An overflowing distance becomes INT_MAX, which can never beat best, so such a sprite
            // is never chosen.
            if (sq > INT_MAX) {
                OSD_Printf("%s %d: overflow\n", "feebtag", 629);
                d = INT_MAX;
            } else {
                d = IntSqrt(int32_t(sq));
            }
            if (d < best) {
                best = d;
                *found = int16_t(s);
            }
        }
    }
}

// An animated item gets a looping bright animation, and its index is kept in owner. Statnum 950
// also gets flag 4.
void SetUpItemSprite(int32_t sprite)
{
    if (!validSprite(sprite)) return;
    SpriteRecord &s = sprites[sprite];
    const ItemAnim a = itemAnim(s.statnum);
    if (a.seq < 0) {
        s.owner = -1;
        s.xscale = s.yscale = uint8_t(a.size);
        return;
    }
    const int32_t anim = BuildAnim(sprite, kSeqItems, a.seq, s.x, s.y, s.z, s.sectnum, a.size, kAnimLoop | kAnimBright);
    if (s.statnum == 950) s.flags |= 4;
    s.owner = int16_t(anim);
}

void ClearItemAnim(int32_t sprite)
{
    if (!validSprite(sprite)) return;
    // The animation is destroyed only if it still belongs to this sprite, since its index may have
    // been reused.
    const int16_t anim = sprites[sprite].owner;
    // The owner is cleared so a later grab cannot destroy the animation a second time.
    if (anim >= 0 && IsAnimInUse(anim) && AnimList[anim].sprite == sprite) DestroyAnim(anim);
    sprites[sprite].owner = -1;
}

void InitDropSprites(void)
{
    for (int16_t &d : aDropSprites) d = -1;
    nDropSpriteNext = 0;
}

// The first pass through a slot creates a statnum 899 sprite in sector 0. Later passes reuse the
// oldest one after clearing its animation. On failure the cursor does not advance.
int16_t GrabDropSprite(void)
{
    int16_t &slot = aDropSprites[nDropSpriteNext];
    if (!validSprite(slot)) {
        const int16_t s = InsertGameSprite(0, 899);
        if (s < 0) return -1;
        slot = s;
    } else {
        ClearItemAnim(slot);
    }
    nDropSpriteNext = int16_t((nDropSpriteNext + 1) % kMaxDropSprites);
    SpriteRecord &s = sprites[slot];
    s.tag = -1, s.owner = -1, s.flags = 0;
    return slot;
}

// Regeneration list through the angle field.

static void regenUnlink(int32_t sprite)
{
    // link points at the head or at a sprite's ang field, so unlinking rewrites whichever field
    // pointed at the sprite. The walk stops at the first invalid index.
    int16_t *link = &nRegenHead;
    for (int32_t guard = 0; guard < kMaxSprites && validSprite(*link); guard++) {
        if (*link == sprite) {
            *link = sprites[sprite].ang;
            return;
        }
        link = &sprites[*link].ang;
    }
}

static bool regenListed(int32_t sprite)
{
    int32_t s = nRegenHead;
    for (int32_t guard = 0; guard < kMaxSprites && validSprite(s); guard++, s = sprites[s].ang)
        if (s == sprite) return true;
    return false;
}

void StartItemRegeneration(int32_t sprite)
{
    if (!validSprite(sprite)) return;
    // A sprite already listed is taken out first, so it is never linked twice and the count stays
    // right.
    if (regenListed(sprite)) {
        regenUnlink(sprite);
        nRegenCount--;
    }
    SpriteRecord &s = sprites[sprite];
    // The original scale, palette and shade are parked in the velocity fields, and the sprite is
    // pushed on the list head, hidden at scale 1 with palette 1.
    s.xvel = s.xscale, s.yvel = s.pal, s.zvel = s.shade;
    s.extra = kRegenTics;
    s.ang = nRegenHead;
    nRegenHead = int16_t(sprite);
    s.flags = 0x8000;
    s.xscale = s.yscale = 1;
    s.pal = 1;
    nRegenCount++;
}

void ResetItemRegeneration(void)
{
    nRegenHead = -1;
    nRegenCount = 0;
    nMagicDropCountdown = 0;
}

void TickItemRegeneration(void)
{
    int32_t s = nRegenHead;
    // A restored sprite leaves the list, so the count and the list stay the same length.
    for (int32_t guard = 0; guard < kMaxSprites && validSprite(s); guard++) {
        SpriteRecord &sp = sprites[s];
        // The next link is read before the restore path unlinks this sprite.
        const int32_t next = sp.ang;
        bool restore = false;
        // A positive extra counts down, and reaching 0 restores the sprite with a poof and a
        // sound. A sprite already at 0 or below instead grows by 2 per tic until it reaches its
        // parked xscale.
        if (sp.extra > 0) {
            if (--sp.extra == 0) {
                BuildAnim(-1, kSeqFirepoof, 0, sp.x, sp.y, sp.z, sp.sectnum, 64, kAnimBright);
                if (playerServices.playSound) playerServices.playSound("torch_on", s, 0);
                restore = true;
            }
        } else {
            sp.xscale = uint8_t(sp.xscale + 2);
            sp.yscale = uint8_t(sp.yscale + 2);
            restore = sp.xscale >= uint8_t(sp.xvel);
        }
        if (restore) {
            sp.zvel = 0;
            sp.xscale = sp.yscale = uint8_t(sp.xvel);
            sp.pal = uint8_t(sp.yvel);
            sp.xvel = sp.yvel = 0;
            // On restore the scale and palette come back from xvel and yvel, and flags become 257
            // for statnum 141, else 0.
            sp.flags = sp.statnum == 141 ? 257 : 0;
            regenUnlink(s);
            // When the count reaches zero the head is forced to -1, keeping the list and the count
            // in step.
            if (--nRegenCount <= 0) nRegenHead = -1, nRegenCount = 0;
        }
        s = next;
    }
}

// The pickup table.

enum Outcome { kRefused, kTaken, kStays, kRemoved, kHidden };

// Feedback for one pickup: a tint of red and green with blue 0, and either a named sound or a
// static sound. A named sound wins when both are set.
struct Pickup {
    int32_t     player, sprite, statnum;
    int32_t     red = 0, green = 64;
    const char *sound = nullptr;   // name, or null with staticSound
    int32_t     staticSound = -1;
    bool        bar = false, noMessage = false;
};
enum : int32_t { kSoundItemReg = 9, kSoundGlp = 20, kSoundBbwl = 21, kSoundPois = 22 };

// Only the local player sees or hears anything. The text shows only in games of fewer than two
// players, and only when the statnum has a line.
static void localEffects(const Pickup &k)
{
    if (!isLocal(k.player)) return;
    const int32_t line = ItemTextLine(k.statnum);
    if (!k.noMessage && nPlayerCount < 2 && line >= 0) message(400, ItemTexts[line]);
    tint(k.red, k.green, 0);
    if (k.sound && playerServices.playSound) playerServices.playSound(k.sound, -1, 0);
    else if (k.staticSound >= 0 && playerServices.playStaticSound) playerServices.playStaticSound(k.staticSound, -1);
}

static void removePickup(int32_t sprite)
{
    ClearItemAnim(sprite);
    mydeletesprite(sprite);
}

// Above level 20 a taken pickup regenerates in place; otherwise, or when neverRegenerate is set,
// it is deleted.
static void take(const Pickup &k, bool neverRegenerate = false)
{
    localEffects(k);
    if (nCurrentLevel > 20 && !neverRegenerate) StartItemRegeneration(k.sprite);
    else removePickup(k.sprite);
}

// A dropped item is hidden and loses its animation, but its sprite is kept.
static void hideDropped(const Pickup &k)
{
    localEffects(k);
    sprites[k.sprite].flags = 0x8000;
    ClearItemAnim(k.sprite);
}

static void healthChanged(int32_t player)
{
    if (isLocal(player) && playerServices.healthBar) playerServices.healthBar(0);
}

// Weapon w with ammunition a; dropped is a weapon a dead player left.
static void weaponPickup(Pickup &k, int32_t w, int32_t a, bool dropped)
{
    const int32_t p = k.player;
    const int32_t type = WeaponTable[w][kWeaponColAmmo];
    if (!((nPlayerWeaponBits[p] >> w) & 1)) {
        ChangeWeaponIfHigher(p, w);
        nPlayerWeaponBits[p] = int16_t(nPlayerWeaponBits[p] | (1 << w));
        AddPlayerAmmo(p, type, a);
        k.sound = "weapon";
    } else if (nCurrentLevel > 20) {
        AddPlayerAmmo(p, type, a);
        k.staticSound = kSoundItemReg;
    } else if (w != 2 && !dropped) {
        k.staticSound = kSoundItemReg;
        k.noMessage = true;
        localEffects(k);
        removePickup(k.sprite);
        return;
    } else {
        k.staticSound = kSoundItemReg;
    }
    if (w == 2) RefillM60Clip(p);
    if (dropped) hideDropped(k);
    else take(k);
}

// Cases that return before take, hideDropped or removePickup leave the item where it is.
void PickUpItem(int32_t player, int32_t sprite)
{
    if (!IsPlayer(player) || !validSprite(sprite)) return;
    PlayerRecord &p = PlayerList[player];
    SpriteRecord &s = sprites[sprite];
    Pickup k;
    k.player = player, k.sprite = sprite, k.statnum = s.statnum;
    k.staticSound = kSoundItemReg;
    switch (s.statnum) {
    case 906:
        // Only this ammo is refused when AddPlayerAmmo adds nothing; 907 and 908 are always taken.
        if (!AddPlayerAmmo(player, 1, s.tag2)) return;
        k.sound = "ammo", take(k);
        return;
    case 907: AddPlayerAmmo(player, 3, s.tag2), k.sound = "ammo", take(k); return;
    case 908: AddPlayerAmmo(player, 2, s.tag2), RefillM60Clip(player), k.sound = "ammo", take(k); return;
    case 909: case 927: case 955: {
        // The first grenade also sets weapon bit 0x10 (weapon 4). A 955 is a dropped grenade, so
        // it is hidden rather than taken.
        const bool had = p.ammo[4] > 0 || ((nPlayerWeaponBits[player] >> 4) & 1);
        AddPlayerAmmo(player, 4, 1);
        if (!had) {
            nPlayerWeaponBits[player] = int16_t(nPlayerWeaponBits[player] | 0x10);
            ChangeWeaponIfHigher(player, 4);
        }
        k.sound = "ammo";
        if (s.statnum == 955) hideDropped(k);
        else take(k);
        return;
    }
    case 911:
        if (playerServices.revealMap) playerServices.revealMap();
        take(k);
        return;
    case 912:
        // A full source gives 40 health up to 800, so 780 becomes 800. It is then emptied: tag2
        // cleared, the next picture shown, and statnum 0, below feebtag's 900. The sprite stays.
        if (s.tag2 == 0 || p.health > 799) return;
        p.health = int16_t(p.health + 40 > 800 ? 800 : p.health + 40);
        if (p.health <= 0) StartPlayerDeath(player, 0);
        s.tag2 = 0;
        s.picnum++;
        spriteChangeStatus(int16_t(sprite), 0);
        k.staticSound = kSoundGlp;
        localEffects(k);
        healthChanged(player);
        return;
    case 913:
        if (p.health > 799) return;
        // Gives 160 health capped at 800, so 700 becomes 800. It is refused above 799.
        p.health = int16_t(p.health + 160 > 800 ? 800 : p.health + 160);
        k.staticSound = kSoundBbwl;
        healthChanged(player);
        take(k);
        return;
    case 914: {
        // Venom takes 200 unless the player is invincible. A result of 0 or below is clamped to 0
        // and starts death.
        if (!p.invincibility) p.health = int16_t(p.health - 200);
        k.red = 64, k.green = 0;
        k.staticSound = kSoundPois;
        const bool died = p.health <= 0;
        if (died) {
            p.health = 0;
            StartPlayerDeath(player, 0);
            k.staticSound = -1;   // a venom that kills is silent
        }
        healthChanged(player);
        take(k);
        return;
    }
    case 917: {
        // Adds 10 air up to 100 and never removes the sprite. The breath sound plays only when the
        // air tick is below 89; the tick is then reset to 90.
        p.air = int16_t(p.air + 10 > 100 ? 100 : p.air + 10);
        if (isLocal(player) && playerServices.airBar) playerServices.airBar();
        if (nPlayerAirTick[player] < 89 && playerServices.playSound) playerServices.playSound("jon_bnst", p.sprite, 0);
        nPlayerAirTick[player] = 90;
        return;
    }
    case 918: case 919: case 922: case 920: case 921: case 923: {
        // Maps statnum - 918 to an item kind: 918→0, 919→1, 920→3, 921→4, 922→2, 923→5. For
        // example, 920 (weapon power text) gives kind 3, which UsePlayerItem treats as weapon
        // power.
        static const int8_t kKind[6] = {0, 1, 3, 4, 2, 5};   // statnums 918..923
        if (!AddPlayerItem(player, kKind[s.statnum - 918])) return;
        take(k);
        return;
    }
    case 925:
        // Lives are capped at 5. An extra life never regenerates and plays no sound.
        if (nPlayerLives[player] >= 5) return;
        nPlayerLives[player]++;
        if (isLocal(player)) statusAnim(nPlayerLives[player] * 2 + 144);
        k.red = 128, k.green = 128, k.staticSound = -1;
        take(k, true);
        return;
    case 926: weaponPickup(k, 0, 0, false); return;
    case 928: weaponPickup(k, 1, 6, false); return;
    case 929: weaponPickup(k, 2, 24, false); return;
    case 930: weaponPickup(k, 3, 100, false); return;
    case 932: weaponPickup(k, 5, 20, false); return;
    case 933: weaponPickup(k, 6, 2, false); return;
    case 952: weaponPickup(k, 1, 6, true); return;
    case 953: weaponPickup(k, 2, 24, true); return;
    case 954: weaponPickup(k, 3, 100, true); return;
    case 956: weaponPickup(k, 5, 20, true); return;
    case 957: weaponPickup(k, 6, 2, true); return;
    case 937: AddPlayerAmmo(player, 5, 1), k.sound = "ammo", take(k); return;
    case 938: AddPlayerAmmo(player, 6, s.tag2), k.sound = "ammo", take(k); return;
    case 945: case 946: case 947: case 948: {
        // The keys are bits 0x1000 (945) through 0x8000 (948). With two or more players the key
        // stays in place, so others can take it.
        const uint16_t bit = uint16_t(0x1000 << (s.statnum - 945));
        if (p.keys == bit) return;
        p.keys |= bit;
        if (isLocal(player)) statusAnim(36 + 2 * (s.statnum - 945));
        k.staticSound = -1;
        if (nPlayerCount < 2) take(k);
        else localEffects(k);
        return;
    }
    case 949: case 950:
        // Magic rises by 100 up to 1000 and is refused at 1000. Statnum 950 never regenerates.
        if (p.magic > 999) return;
        p.magic = int16_t(p.magic + 100 > 1000 ? 1000 : p.magic + 100);
        if (isLocal(player) && playerServices.magicBar) playerServices.magicBar();
        k.sound = "mana1";
        take(k, s.statnum == 950);
        return;
    case 959:
        // For the local player the save point's animation moves to the next sequence and stops
        // looping, and the sprite goes to statnum 899. Any player's start is then set to where
        // they stand.
        if (isLocal(player)) {
            const int16_t anim = s.owner;
            if (IsAnimInUse(anim) && AnimList[anim].sprite == sprite) {
                AnimList[anim].sequence++;
                AnimList[anim].frame = 0;
                aAnimFlags[anim] &= ~kAnimLoop;
            }
            spriteChangeStatus(int16_t(sprite), 899);
        }
        if (validSprite(p.sprite)) {
            const SpriteRecord &ps = sprites[p.sprite];
            aPlayerStarts[player] = PlayerStart{ps.x, ps.y, ps.z, ps.sectnum, ps.ang};
        }
        return;
    case 960:
        // In the menu demo only a demo-end request is raised; otherwise the level finishes. Either
        // way the sprite is removed.
        if (playerServices.inMenuDemo && playerServices.inMenuDemo()) bDemoEndRequest = 1;
        else if (playerServices.finishLevel) playerServices.finishLevel();
        removePickup(sprite);
        return;
    default:
        // Any other statnum is taken with the default green tint and item sound.
        take(k);
        return;
    }
}
