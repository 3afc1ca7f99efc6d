// lighting.cpp: flashes, flickers, glows, flows and dimming. Flashes come from a fixed pool
// and are undone in the order they were made, one tic later or after a gradual fade.
#include "lighting.h"

#include <algorithm>
#include <cstdlib>

#include "engine.h"
#include "random.h"
#include "sprite.h"
#include "tiles.h"
#include "world.h"

uint32_t   nFlickerPatterns[kFlickerPatterns];
// The free stack holds the unused Flashes indices, and nFlashFreeCount is its height. nFlashFirst
// and nFlashLast bound a singly linked list of active entries in the order they were taken.
int16_t    nFlickerCount, nGlowCount, nFlowCount, nFlashCount;
int16_t    nFlashFreeStack[kMaxFlashes];
int16_t    nFlashFreeCount;
int16_t    nFlashFirst = -1;
int16_t    nFlashLast  = -1;
int16_t    bFlickerTic, nGlowTic;
int16_t    nFlashDepth = 2;
FlashEntry Flashes[kMaxFlashes];
Flicker    Flickers[kMaxFlickers];
Glow       Glows[kMaxGlows];
Flow       Flows[kMaxFlows];

namespace {

bool validSector(int32_t s) { return s >= 0 && s < sectorCount; }

TileSize tileSize(int32_t tile)
{
    // An unknown tile gives size 0, so a floor flow's wrap becomes -1 and its mask keeps every
    // bit.
    return tile >= 0 && tile < MAXTILES ? tileSizes[tile] : TileSize{};
}

// Only the low end is limited. The amounts AddFlash passes are never positive.
int8_t clampShade(int32_t s) { return int8_t(std::max(s, -127)); }

// An entry at the end of the active list; -1 when the pool is used up.
int16_t takeFlash(uint8_t type, int32_t index, int8_t shade)
{
    // Pops an index from the free stack and appends it at the tail, so UndoFlashes meets entries
    // in creation order. The shade before the flash is stored so it can be put back.
    if (nFlashFreeCount <= 0) return -1;
    const int16_t e = nFlashFreeStack[--nFlashFreeCount];
    Flashes[e]      = FlashEntry{int16_t(index), -1, type, shade};
    if (nFlashLast >= 0) Flashes[nFlashLast].next = e;
    else nFlashFirst = e;
    nFlashLast = e;
    nFlashCount++;
    return e;
}

void shadeSector(int32_t sector, int32_t amount)
{
    SectorRecord &sec = sectors[sector];
    sec.floorshade    = int8_t(sec.floorshade + amount);
    sec.ceilingshade  = int8_t(sec.ceilingshade + amount);
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) walls[w].shade = int8_t(walls[w].shade + amount);
}

void raiseShade(int8_t &shade, int32_t limit)
{
    // One step per call toward the limit; a shade already at or past the limit is left as it is.
    if (shade < limit) shade = int8_t(shade + 1);
}

void dim(int32_t sector, int32_t limit)
{
    SectorRecord &sec = sectors[sector];
    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) raiseShade(walls[w].shade, limit);
    raiseShade(sec.floorshade, limit);
    raiseShade(sec.ceilingshade, limit);
}

}  // namespace

void InitLights(void)
{
    nFlickerCount = nGlowCount = nFlowCount = nFlashCount = 0;
    // Doubling the 31 random bits leaves bit 0 of every pattern clear. This takes 25 draws from
    // the shared generator.
    for (int32_t i = 0; i < kFlickerPatterns; i++) nFlickerPatterns[i] = uint32_t(RandomBits(31)) * 2;
    bFlickerTic = nGlowTic = 0;
    // Entries of the last level's flashes mean nothing now; a fresh level starts them clear.
    for (int32_t i = 0; i < kMaxFlashes; i++) nFlashFreeStack[i] = int16_t(i), Flashes[i] = FlashEntry{};
    nFlashFreeCount = kMaxFlashes;
    nFlashFirst = nFlashLast = -1;
    nFlashDepth = 2;
}

void AddFlash(int32_t sector, int32_t x, int32_t y, int32_t z, int32_t flags)
{
    // Callers pass depth 0 and the spreading call passes 1. With nFlashDepth 2 both pass this
    // check, so a flash spreads one sector deep.
    const int32_t depth = flags >> 8;
    if (depth >= nFlashDepth || !validSector(sector)) return;
    const uint8_t fade  = (flags & kFlashGradual) ? kFlashFade : 0;
    SectorRecord &sec   = sectors[sector];
    int32_t       sum   = 0;
    bool          lit   = false;

    for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
        WallRecord       &wall = walls[w];
        const WallRecord &next = walls[wall.nextpoint];
        // Distance runs from the midpoint of the wall to its next point, measured as |dx| + |dy|.
        const int32_t     mx = wall.x + (next.x - wall.x) / 2, my = wall.y + (next.y - wall.y) / 2;
        const int32_t     distance = std::abs(x - mx) + std::abs(y - my);
        int32_t           amount   = -255;
        if (!(flags & kFlashFull)) {
            if (distance >= 4080) continue;
            // At distance 0 the amount is -255, at 2048 it is -127, and at 4079 it is -1. Walls at
            // 4080 or more add nothing to the sum and do not count as lit.
            amount = (distance >> 4) - 255;
        }
        // The sum covers every lit wall, including walls skipped on the next line, and darkens the
        // floor and ceiling.
        sum += amount;
        lit = true;
        const int32_t other = wall.nextsector;
        // A palette above 4 means the wall is already flashed, since a flash adds 7. A wall is
        // also skipped when the neighbour's floorz is not below this sector's.
        if (wall.pal > 4 || (validSector(other) && sectors[other].floorz >= sec.floorz)) continue;
        // When the pool is used up the flash stops here. Entries already taken stay listed and are
        // undone normally.
        if (takeFlash(kFlashWall | fade, w, wall.shade) < 0) return;
        wall.pal   = uint8_t(wall.pal + 7);
        wall.shade = clampShade(wall.shade + amount);
        // The flash spreads only from the first level, through walls without an overpicnum. It
        // keeps the low flag byte and sets depth 1, and the neighbour's entries join the same
        // list.
        if (depth == 0 && wall.overpicnum == 0 && validSector(other))
            AddFlash(other, x, y, z, (flags & 0xFF) | (1 << 8));
    }
    // The floor, ceiling and sprites change only if some wall was lit.
    if (!lit || sec.floorpal > 3) return;
    if (takeFlash(kFlashFloor | fade, sector, sec.floorshade) < 0) return;
    sec.floorpal   = uint8_t(sec.floorpal + 7);
    sec.floorshade = clampShade(sec.floorshade + sum);
    if (!(sec.ceilingflags & 1) && sec.ceilingpal <= 3) {
        if (takeFlash(kFlashCeiling | fade, sector, sec.ceilingshade) < 0) return;
        sec.ceilingpal   = uint8_t(sec.ceilingpal + 7);
        sec.ceilingshade = clampShade(sec.ceilingshade + sum);
    }
    for (int32_t s = sectorSpriteHead[sector]; s >= 0; s = sectorSpriteNext[s]) {
        SpriteRecord &spr = sprites[s];
        if (spr.pal > 3) continue;
        if (takeFlash(kFlashSprite | fade, s, spr.shade) < 0) return;
        spr.pal = uint8_t(spr.pal + 7);
        if (flags & kFlashFull) {
            spr.shade = -127;
        } else {
            const int32_t distance = std::abs(x - spr.x) + std::abs(y - spr.y);
            // A sprite at 4080 or more still gets the palette and an entry, but its shade stays
            // unchanged.
            if (distance < 4080) spr.shade = clampShade(spr.shade + (distance >> 4) - 255);
        }
    }
}

void UndoFlashes(void)
{
    // prev is the last entry kept in the list, so a removed entry can be unlinked from it.
    int16_t prev = -1;
    for (int16_t e = nFlashFirst; e >= 0;) {
        FlashEntry   &f    = Flashes[e];
        const int16_t next = f.next;
        int8_t       *shade = nullptr;
        uint8_t      *pal   = nullptr;
        // Masking with 0x7F drops kFlashFade to leave the target kind.
        switch (f.type & 0x7F) {
        case kFlashFloor: shade = &sectors[f.index].floorshade, pal = &sectors[f.index].floorpal; break;
        case kFlashCeiling: shade = &sectors[f.index].ceilingshade, pal = &sectors[f.index].ceilingpal; break;
        case kFlashWall: shade = &walls[f.index].shade, pal = &walls[f.index].pal; break;
        default:
            // A sprite is only put back while it still shows the flash palette.
            if (sprites[f.index].pal > 6) shade = &sprites[f.index].shade, pal = &sprites[f.index].pal;
            break;
        }
        // A fading entry brightens by 6 per call until one more step would reach its saved shade.
        // From -127 with a saved 10, it takes 22 steps to reach 5, and the next call sets it back
        // to 10.
        if ((f.type & kFlashFade) && shade && *shade + 6 < f.shade) {
            *shade = int8_t(*shade + 6);
            prev   = e;
        } else {
            // A sprite that no longer shows the flash palette is dropped from the list without
            // being touched.
            if (shade) {
                *pal   = uint8_t(*pal - 7);
                *shade = f.shade;
            }
            if (prev >= 0) Flashes[prev].next = next;
            else nFlashFirst = next;
            // Freed indices go back on the stack for takeFlash to reuse.
            if (nFlashLast == e) nFlashLast = prev;
            nFlashFreeStack[nFlashFreeCount++] = e;
            nFlashCount--;
        }
        e = next;
    }
}

void AddFlicker(int32_t sector, int32_t amount)
{
    if (nFlickerCount >= kMaxFlickers || !validSector(sector)) return;
    Flicker &f = Flickers[nFlickerCount++];
    f.amount   = int16_t(amount);
    f.sector   = int16_t(sector);
    // Amounts outside 0..24 use the nearest end pattern, so equal amounts flicker in step.
    f.pattern  = nFlickerPatterns[std::clamp(amount, 0, kFlickerPatterns - 1)];
}

void AddGlow(int32_t sector, int32_t period)
{
    if (nGlowCount >= kMaxGlows || !validSector(sector)) return;
    // The step starts at -1 and the counter at 0.
    Glows[nGlowCount++] = Glow{-1, 0, int16_t(sector), int16_t(period)};
}

void AddFlow(int32_t index, int32_t speed, int32_t mode)
{
    if (nFlowCount >= kMaxFlows) return;
    Flow f{};
    f.mode = int16_t(mode);
    if (mode == 0 || mode == 1) {
        if (index < 0 || index >= kMaxSprites || !validSector(sprites[index].sectnum)) return;
        const SpriteRecord &s = sprites[index];
        const int32_t       a = s.ang & 2047;
        f.index               = s.sectnum;
        // A floor or ceiling flow moves in the sprite's facing direction, scaled by speed.
        f.vx                  = -sineTable[(a + 512) & 2047] * speed;
        f.vy                  = sineTable[a] * speed;
        const TileSize t      = tileSize(sectors[s.sectnum].floorpicnum);
        // For a 64-wide tile the mask is 0xFFFFF, so x >> 14 gives pans 0..63.
        f.wrapX               = t.width * 0x4000 - 1;
        f.wrapY               = t.height * 0x4000 - 1;
    } else {
        if (index < 0 || index >= wallCount) return;
        const WallRecord &w = walls[index];
        const TileSize    t = tileSize(w.picnum);
        f.index             = int16_t(index);
        // A wall flow only moves vertically: vx stays 0, and mode 2 runs vy upward while mode 3
        // runs it downward.
        f.wrapX             = int32_t(uint32_t(t.width) * w.xscale << 8);
        f.wrapY             = int32_t(uint32_t(t.height) * w.yscale << 8);
        f.vy                = (mode == 2 ? 16384 : -16384) * speed;
    }
    Flows[nFlowCount++] = f;
}

void UpdateLights(void)
{
    // Flickers step on every other call.
    bFlickerTic ^= 1;
    if (bFlickerTic) {
        for (int32_t i = 0; i < nFlickerCount; i++) {
            Flicker       &f = Flickers[i];
            const uint32_t p = f.pattern;
            f.pattern        = (p >> 1) | (p << 31);
            // The shade changes only where bits 0 and 1 of the pattern differ. Because bit 0
            // starts clear, the first change subtracts the amount and the changes then alternate.
            // The sector therefore moves between its own shade and one amount lower, and is back
            // where it started after each 32 steps.
            if (((p ^ (p >> 1)) & 1) && validSector(f.sector)) shadeSector(f.sector, (p & 1) ? f.amount : -f.amount);
        }
    }
    // Glows step every third call. A glow moves the shade by its step for period steps, then turns
    // back. With period 4 the shade drops by 4 and then climbs back by 4.
    if (++nGlowTic >= 3) {
        nGlowTic = 0;
        for (int32_t i = 0; i < nGlowCount; i++) {
            Glow &g = Glows[i];
            g.counter++;
            if (validSector(g.sector)) shadeSector(g.sector, g.step);
            if (g.counter >= g.period) {
                g.counter = 0;
                g.step    = int16_t(-g.step);
            }
        }
    }
    for (int32_t i = 0; i < nFlowCount; i++) {
        Flow &f = Flows[i];
        // Positions run in unsigned 32-bit arithmetic: a wall flow never wraps back by itself.
        f.x = int32_t(uint32_t(f.x) + uint32_t(f.vx));
        f.y = int32_t(uint32_t(f.y) + uint32_t(f.vy));
        switch (f.mode) {
        case 0: {
            SectorRecord &sec = sectors[f.index];
            f.x &= f.wrapX, f.y &= f.wrapY;
            sec.floorxpan = uint8_t(f.x >> 14), sec.floorypan = uint8_t(f.y >> 14);
            break;
        }
        case 1: {
            SectorRecord &sec = sectors[f.index];
            sec.ceilingxpan = uint8_t(f.x >> 14), sec.ceilingypan = uint8_t(f.y >> 14);
            f.x &= f.wrapX, f.y &= f.wrapY;
            break;
        }
        case 2:
            walls[f.index].xpan = uint8_t(f.x >> 14), walls[f.index].ypan = uint8_t(f.y >> 14);
            if (f.x < 0) f.x = int32_t(uint32_t(f.x) + uint32_t(f.wrapX));
            if (f.y < 0) f.y = int32_t(uint32_t(f.y) + uint32_t(f.wrapY));
            break;
        default:
            walls[f.index].xpan = uint8_t(f.x >> 14), walls[f.index].ypan = uint8_t(f.y >> 14);
            if (f.x >= f.wrapX) f.x = int32_t(uint32_t(f.x) - uint32_t(f.wrapX));
            if (f.y >= f.wrapY) f.y = int32_t(uint32_t(f.y) - uint32_t(f.wrapY));
            break;
        }
    }
}

void DimSector(int32_t sector)
{
    // Each call moves every shade of the sector one step toward 40. DarkenAllSectors does the same
    // with limit 100.
    if (validSector(sector)) dim(sector, 40);
}

void DarkenAllSectors(void)
{
    for (int32_t s = 0; s < sectorCount; s++) dim(s, 100);
}
