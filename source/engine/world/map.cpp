// map.cpp: reading level maps (versions 7 to 9 directly, 5 and 6 converted record by
// record) with their checks, digest, script and per-map tiles, and writing them back.
#include "map.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "filebuf.h"
#include "log.h"
#include "md4.h"
#include "osd.h"
#include "palette.h"
#include "ror.h"
#include "sector.h"
#include "sprite.h"
#include "tiles.h"
#include "vfs.h"
#include "video.h"
#include "wall.h"

int32_t     mapVersion = 7;
int32_t     loadedMapVersion = -1;
uint8_t     mapDigest[16];
int32_t     clipMapLoading;

uint8_t automapSectorBits[4096 / 8];
uint8_t automapWallBits[16384 / 8];
uint8_t automapSpriteBits[16384 / 8];
int32_t screenTileStamp;
MapLoadHook mapLoadHook;
MapSaveHook mapSaveHook;
void (*mapApplyVideoSettings)(void);

namespace {

constexpr int32_t kOldSectorSize = 37;
constexpr int32_t kOldWallSize[2] = {35, 32};     // version 5, version 6
constexpr int32_t kOldSpriteSize[2] = {38, 43};

struct Limits {
    int32_t sectors, walls, sprites;
};
constexpr Limits kLimits7{1024, 8192, 4096};
constexpr Limits kLimits8{kMaxSectors, kMaxWalls, kMaxSprites};

const char *errorPrefix() { return osd && osd->errorPrefix ? osd->errorPrefix : ""; }

int16_t le16(const uint8_t *p) { return int16_t(p[0] | p[1] << 8); }
int32_t le32(const uint8_t *p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

// A read cursor over a map file held in memory.
struct MapReader {
    const uint8_t *data;
    int32_t        length;
    int32_t        pos;

    const uint8_t *take(int32_t n)
    {
        if (n < 0 || length - pos < n) return nullptr;
        const uint8_t *p = data + pos;
        pos += n;
        return p;
    }
    bool copy(void *out, int32_t n)
    {
        const uint8_t *p = take(n);
        if (p && n) memcpy(out, p, size_t(n));
        return p != nullptr;
    }
    bool count(int16_t *out)
    {
        const uint8_t *p = take(2);
        if (p) *out = le16(p);
        return p != nullptr;
    }
};

// What a load starts afresh before the records come in: the sprite lists, what the overhead
// map has seen and the walls dragpoint has visited, none of which fit the new level.
void resetForLoad()
{
    spriteListsInit();
    memset(automapSectorBits, 0, sizeof automapSectorBits);
    memset(automapWallBits, 0, sizeof automapWallBits);
    memset(automapSpriteBits, 0, sizeof automapSpriteBits);
    dragpointClearVisited();
}

// A failed load leaves no half-read world behind.
void clearWorld()
{
    sectorCount = 0;
    wallCount = 0;
    spriteListsInit();
    rorUpdate(1);
}

void parseHeader(const uint8_t *h, Vec3 *pos, int16_t *ang, int16_t *sect)
{
    pos->x = le32(h);
    pos->y = le32(h + 4);
    pos->z = le32(h + 8);
    *ang = int16_t(le16(h + 12) & 0x7ff);
    *sect = le16(h + 14);
}

// The first sector in index order whose wall range holds each wall, -1 for none. Ranges
// are clipped to the walls read; a skip list over the walls still unclaimed keeps this
// linear even for ranges that overlap.
void findWallOwners(int16_t *owner)
{
    static int32_t skip[kMaxWalls + 1];
    for (int32_t w = 0; w <= wallCount; w++) skip[w] = w;
    auto nextFree = [](int32_t w) {
        int32_t r = w;
        while (skip[r] != r) r = skip[r];
        while (skip[w] != r) {
            int32_t n = skip[w];
            skip[w] = r;
            w = n;
        }
        return r;
    };
    for (int32_t w = 0; w < wallCount; w++) owner[w] = -1;
    for (int32_t s = 0; s < sectorCount; s++) {
        int32_t first = std::max<int32_t>(sectors[s].firstwall, 0);
        int32_t end = std::min<int32_t>(sectors[s].firstwall + sectors[s].wallcount, wallCount);
        if (first >= end) continue;   // a range starting past the walls read holds none
        for (int32_t w = nextFree(first); w < end; w = nextFree(w)) {
            owner[w] = int16_t(s);
            skip[w] = w + 1;
        }
    }
}

int16_t wallOwners[kMaxWalls];

bool readNativeRecords(MapReader &r, const Limits &limits, int32_t *spritesRead)
{
    int16_t n;
    if (!r.count(&n) || uint16_t(n) > limits.sectors || !r.copy(sectors, n * int32_t(sizeof(SectorRecord))))
        return false;
    sectorCount = n;
    if (!r.count(&n) || uint16_t(n) > limits.walls || !r.copy(walls, n * int32_t(sizeof(WallRecord)))) return false;
    wallCount = n;
    if (!r.count(&n) || uint16_t(n) > limits.sprites || !r.copy(sprites, n * int32_t(sizeof(SpriteRecord))))
        return false;
    *spritesRead = n;
    return true;
}

void convertOldWall(const uint8_t *p, int32_t version, int32_t index, WallRecord *w)
{
    *w = WallRecord{};
    w->x = le32(p);
    w->y = le32(p + 4);
    w->nextpoint = le16(p + 8);
    if (version == 6) {
        w->nextsector = le16(p + 10);
        w->nextwall = le16(p + 12);
        w->picnum = le16(p + 14);
        w->overpicnum = le16(p + 16);
        w->shade = int8_t(p[18]);
        w->pal = p[19];
        w->flags = uint16_t(le16(p + 20));
        w->xscale = p[22];
        w->yscale = p[23];
        w->xpan = p[24];
        w->ypan = p[25];
        w->tag = le16(p + 26);
        w->tag2 = le16(p + 28);
        w->extra = le16(p + 30);
        return;
    }
    w->picnum = le16(p + 10);
    w->overpicnum = le16(p + 12);
    w->shade = int8_t(p[14]);
    w->flags = uint16_t(le16(p + 15));
    w->xscale = p[17];
    w->yscale = p[18];
    w->xpan = p[19];
    w->ypan = p[20];
    w->nextsector = le16(p + 21);
    w->nextwall = le16(p + 23);
    w->tag = le16(p + 29);
    w->tag2 = le16(p + 31);
    w->extra = le16(p + 33);
    // No palette in version 5: the wall's sector lends its floor palette.
    int32_t owner = wallOwners[index];
    w->pal = owner >= 0 ? sectors[owner].floorpal : 0;
}

void convertOldSprite(const uint8_t *p, int32_t version, SpriteRecord *s)
{
    *s = SpriteRecord{};
    s->x = le32(p);
    s->y = le32(p + 4);
    s->z = le32(p + 8);
    if (version == 6) {
        s->flags = uint16_t(le16(p + 12));
        s->shade = int8_t(p[14]);
        s->pal = p[15];
        s->clipdist = p[16];
        s->xscale = p[17];
        s->yscale = p[18];
        s->xoffset = int8_t(p[19]);
        s->yoffset = int8_t(p[20]);
        s->picnum = le16(p + 21);
        s->ang = le16(p + 23);
        s->xvel = le16(p + 25);
        s->yvel = le16(p + 27);
        s->zvel = le16(p + 29);
        s->owner = le16(p + 31);
        s->sectnum = le16(p + 33);
        s->statnum = le16(p + 35);
        s->tag = le16(p + 37);
        s->tag2 = le16(p + 39);
        s->extra = le16(p + 41);
        return;
    }
    s->flags = p[12];
    s->shade = int8_t(p[13]);
    s->xscale = p[14];
    s->yscale = p[15];
    s->picnum = le16(p + 16);
    s->ang = le16(p + 18);
    s->xvel = le16(p + 20);
    s->yvel = le16(p + 22);
    s->zvel = le16(p + 24);
    s->owner = le16(p + 26);
    s->sectnum = le16(p + 28);
    s->statnum = le16(p + 30);
    s->tag = le16(p + 32);
    s->tag2 = le16(p + 34);
    s->extra = le16(p + 36);
    s->clipdist = 32;
    // No palette in version 5 either: the sprite's sector lends its ceiling palette when
    // the ceiling is a parallax sky, else its floor palette.
    if (s->sectnum >= 0 && s->sectnum < sectorCount) {
        const SectorRecord &sec = sectors[s->sectnum];
        s->pal = (sec.ceilingflags & kPlaneParallax) ? sec.ceilingpal : sec.floorpal;
    }
}

// "<map name without extension>.cfg", false when it does not fit the 256-byte buffer.
bool scriptName(const char *mapName, char (&out)[256])
{
    size_t      length = strlen(mapName);
    const char *dot = strrchr(mapName, '.');
    size_t      stem = dot ? size_t(dot - mapName) : length;
    if (stem + 5 > sizeof out) return false;
    memcpy(out, mapName, stem);
    memcpy(out + stem, ".cfg", 5);
    return true;
}

int32_t loadNative(const uint8_t *data, int32_t length, bool complete, const char *name, int32_t flags, Vec3 *pos,
                   int16_t *ang, int16_t *sect)
{
    MapReader      r{data, length, 0};
    const uint8_t *v = r.take(4);
    if (!v) return -2;
    int32_t version = le32(v);
    mapVersion = version;
    if (version < 7 || version > 9) return -2;

    resetForLoad();
    const uint8_t *header = r.take(16);
    int32_t        spritesRead = 0;
    if (!header || !readNativeRecords(r, version == 7 ? kLimits7 : kLimits8, &spritesRead) || !complete ||
        mapCheckStructure() < 0) {
        clearWorld();
        return -3;
    }
    parseHeader(header, pos, ang, sect);

    md4Once(data, size_t(length), mapDigest);
    for (int32_t i = spritesRead - 1; i >= 0; i--) mapCheckSprite(i);

    loadedMapVersion = version;
    rorUpdate(version == 9 ? 0 : 1);
    if (rorEditorMode) rorEditorUpdateVisibility(pos->z);

    if (name && !(flags & MAPLOAD_NOSCRIPT)) {
        char script[256];
        if (scriptName(name, script)) OSD_Exec(script);
        if (mapApplyVideoSettings) mapApplyVideoSettings();
        artLoadPerMapArt(name);
    }
    return mapFinishLoad(pos, sect, spritesRead);
}

int32_t loadOld(const uint8_t *data, int32_t length, Vec3 *pos, int16_t *ang, int16_t *sect)
{
    MapReader      r{data, length, 0};
    const uint8_t *v = r.take(4);
    if (!v) return -1;
    int32_t version = le32(v);
    mapVersion = version;
    if (version != 5 && version != 6) return -2;
    const int32_t layout = version - 5;

    resetForLoad();
    const uint8_t *header = r.take(16);
    auto           fail = [] {
        clearWorld();
        return -1;
    };
    if (!header) return fail();

    // Negative counts are refused as well: they would leave negative world counts.
    int16_t n;
    if (!r.count(&n) || n < 0 || n > kMaxSectors) return fail();
    for (int32_t i = 0; i < n; i++) {
        const uint8_t *p = r.take(kOldSectorSize);
        if (!p) return fail();
        mapConvertOldSector(p, &sectors[i]);
    }
    sectorCount = n;

    if (!r.count(&n) || n < 0 || n > kMaxWalls) return fail();
    const uint8_t *wallBytes = r.take(n * kOldWallSize[layout]);
    if (!wallBytes) return fail();
    wallCount = n;
    if (version == 5) findWallOwners(wallOwners);
    for (int32_t i = 0; i < n; i++) convertOldWall(wallBytes + i * kOldWallSize[layout], version, i, &walls[i]);
    // The sprite checks look for sectors through the walls, so the structure comes first.
    if (mapCheckStructure() < 0) return fail();

    if (!r.count(&n) || n < 0 || n > kMaxSprites) return fail();
    for (int32_t i = 0; i < n; i++) {
        const uint8_t *p = r.take(kOldSpriteSize[layout]);
        if (!p) return fail();
        convertOldSprite(p, version, &sprites[i]);
        mapCheckSprite(i);
    }
    parseHeader(header, pos, ang, sect);
    loadedMapVersion = version;
    return mapFinishLoad(pos, sect, n);
}

// Reads a whole file through the shared reader, which allocates only for the bytes that really
// arrive; false when it cannot be opened. complete is false after a short read.
bool readWholeFile(const char *name, int32_t searchMode, FileBuffer *out, bool *complete)
{
    const int32_t status = fileLoadWhole(name, searchMode, out);
    if (status == FILEBUF_NOTFOUND) return false;
    *complete = status == FILEBUF_OK;
    return true;
}

}  // namespace

// --- loading ------------------------------------------------------------------------

int32_t mapLoad(const char *name, int32_t flags, Vec3 *pos, int16_t *ang, int16_t *sect)
{
    if (mapLoadHook) return mapLoadHook(name, flags, pos, ang, sect);
    return mapLoadNative(name, flags & 0xff, pos, ang, sect);
}

int32_t mapLoadNative(const char *name, int32_t flags, Vec3 *pos, int16_t *ang, int16_t *sect)
{
    FileBuffer data;
    bool       complete = false;
    if (!readWholeFile(name, flags & MAPLOAD_SEARCHMASK, &data, &complete)) {
        mapVersion = 7;
        return -1;
    }
    const int32_t r = loadNative(data.data, data.length, complete, name, flags, pos, ang, sect);
    fileBufferFree(&data);
    return r;
}

int32_t mapLoadOld(const char *name, int32_t flags, Vec3 *pos, int16_t *ang, int16_t *sect)
{
    FileBuffer data;
    bool       complete = false;
    if (!readWholeFile(name, flags & 0xff, &data, &complete)) {
        mapVersion = 5;
        return -1;
    }
    const int32_t r = loadOld(data.data, data.length, pos, ang, sect);
    fileBufferFree(&data);
    return r;
}

int32_t mapLoadBuffer(const uint8_t *data, int32_t length, const char *name, int32_t flags, Vec3 *pos,
                      int16_t *ang, int16_t *sect)
{
    if (!data || length < 0) return -2;
    return loadNative(data, length, true, name, flags, pos, ang, sect);
}

int32_t mapLoadOldBuffer(const uint8_t *data, int32_t length, Vec3 *pos, int16_t *ang, int16_t *sect)
{
    if (!data || length < 0) return -1;
    return loadOld(data, length, pos, ang, sect);
}

int32_t mapReadHeader(int32_t handle, Vec3 *pos, int16_t *ang, int16_t *sect)
{
    resetForLoad();
    uint8_t header[16];
    if (vfsRead(handle, header, 16) != 16) return -1;
    parseHeader(header, pos, ang, sect);
    return 0;
}

void mapConvertOldSector(const uint8_t *p, SectorRecord *out)
{
    SectorRecord &s = *out;
    s = SectorRecord{};
    s.firstwall = le16(p);
    s.wallcount = le16(p + 2);
    s.ceilingpicnum = le16(p + 4);
    s.floorpicnum = le16(p + 6);
    s.ceilingz = le32(p + 12);
    s.floorz = le32(p + 16);
    s.ceilingshade = int8_t(p[20]);
    s.floorshade = int8_t(p[21]);
    s.ceilingxpan = p[22];
    s.floorxpan = p[23];
    s.ceilingypan = p[24];
    s.floorypan = p[25];
    s.ceilingflags = p[26];
    s.floorflags = p[27];
    s.ceilingpal = p[28];
    s.floorpal = p[29];
    s.visibility = p[30];
    s.tag = le16(p + 31);
    s.tag2 = le16(p + 33);
    s.extra = le16(p + 35);
    // Old slopes are 32 times coarser; a plane that is not sloped keeps none.
    auto slope = [](int16_t old, uint16_t flags) -> int16_t {
        if (!(flags & kPlaneSloped)) return 0;
        if (old < -1024) return -32768;
        return int16_t(std::min<int32_t>(old * 32, 32767));
    };
    s.ceilingslope = slope(le16(p + 8), s.ceilingflags);
    s.floorslope = slope(le16(p + 10), s.floorflags);
}

void spriteSetRemoved(int32_t sprite)
{
    memset(&sprites[sprite], 0, sizeof(SpriteRecord));
    sprites[sprite].sectnum = kNoSector;
    sprites[sprite].statnum = kFreeStatus;
}

void mapCheckSprite(int32_t i)
{
    SpriteRecord &s = sprites[i];
    if (uint16_t(s.statnum) >= kMaxStatus) {
        logPrintf("%sMap error: sprite #%d (%d,%d) with illegal statnum (%d) REMOVED.\n", errorPrefix(), i, s.x, s.y,
                  s.statnum);
        spriteSetRemoved(i);
    } else if (uint16_t(s.picnum) >= kMaxTiles) {
        logPrintf("%sMap error: sprite #%d (%d,%d) with illegal picnum (%d) REMOVED.\n", errorPrefix(), i, s.x, s.y,
                  s.picnum);
        spriteSetRemoved(i);
    } else if (uint16_t(s.sectnum) >= uint16_t(sectorCount)) {
        const int32_t x = s.x, y = s.y, old = s.sectnum;
        int16_t       sect = -1;
        sectorUpdate(x, y, &sect);
        if (sect < 0) {
            spriteSetRemoved(i);
            logPrintf("%sMap error: sprite #%d (%d,%d) with illegal sector (%d) REMOVED.\n", errorPrefix(), i, x, y, old);
        } else {
            s.sectnum = sect;
            logPrintf("%sMap error: sprite #%d (%d,%d) with illegal sector (%d) changed to sector %d.\n", errorPrefix(),
                      i, x, y, old, sect);
        }
    }
}

int32_t mapCheckStructure(void)
{
    // Every sector owns a range of existing walls whose next points stay in the range,
    // each wall the next point of exactly one other: the range is made of closed loops.
    static uint8_t targeted[kMaxWalls];
    for (int32_t s = 0; s < sectorCount; s++) {
        const SectorRecord &sec = sectors[s];
        const int32_t       first = sec.firstwall, end = first + sec.wallcount;
        if (first < 0 || sec.wallcount < 1 || end > wallCount) {
            logPrintf("%sMap error: sector #%d with illegal walls (first %d, count %d) of %d.\n", errorPrefix(), s,
                      first, sec.wallcount, wallCount);
            return -1;
        }
        for (int32_t w = first; w < end; w++) targeted[w] = 0;
        for (int32_t w = first; w < end; w++) {
            const int32_t next = walls[w].nextpoint;
            if (next < first || next >= end || targeted[next]) {
                logPrintf("%sMap error: wall #%d of sector #%d with illegal nextpoint (%d).\n", errorPrefix(), w, s,
                          next);
                return -1;
            }
            targeted[next] = 1;
        }
    }
    // Walls outside every sector are never drawn but may still be walked.
    for (int32_t w = 0; w < wallCount; w++)
        if (uint16_t(walls[w].nextpoint) >= uint16_t(wallCount)) {
            logPrintf("%sMap error: wall #%d with illegal nextpoint (%d).\n", errorPrefix(), w, walls[w].nextpoint);
            return -1;
        }

    // A two-sided wall and its back wall name each other, and each names the other's
    // sector. A mutual pair of walls says by itself which sectors it joins, so a sector
    // number that disagrees is taken from the back wall's owner; a pair that is not
    // mutual cannot be trusted and is cut on both sides (the test is symmetric).
    findWallOwners(wallOwners);
    for (int32_t w = 0; w < wallCount; w++) {
        WallRecord   &wall = walls[w];
        const int32_t back = wall.nextwall, backSector = wall.nextsector;
        if (back == -1 && backSector == -1) continue;
        const bool paired = back >= 0 && back < wallCount && back != w && walls[back].nextwall == w &&
                            wallOwners[w] >= 0 && wallOwners[back] >= 0;
        if (paired) {
            if (backSector == wallOwners[back]) continue;
            logPrintf("%sMap error: wall #%d with back wall (%d) in sector %d, not sector (%d): corrected.\n",
                      errorPrefix(), w, back, wallOwners[back], backSector);
            wall.nextsector = wallOwners[back];
            continue;
        }
        logPrintf("%sMap error: wall #%d with illegal back wall (%d) or sector (%d) made solid.\n", errorPrefix(), w,
                  back, backSector);
        wall.nextwall = wall.nextsector = -1;
    }
    return 0;
}

int32_t mapFinishLoad(const Vec3 *pos, int16_t *sect, int32_t spritesRead)
{
    int32_t removed = 0;
    for (int32_t i = 0; i < spritesRead; i++) {
        SpriteRecord &s = sprites[i];
        if ((s.flags & kSpriteKindMask) == kSpriteSloped && s.xoffset == 0 && s.yoffset == 0)
            s.flags &= uint16_t(~kSpriteKindMask);
        if (s.statnum == kFreeStatus) {
            // Keep the numbering: the removed sprite takes its slot and is freed below.
            removed++;
            spriteInsert(0, 0);
            s.statnum = kFreeStatus;
        } else {
            spriteInsert(s.sectnum, s.statnum);
        }
    }
    if (removed)
        for (int32_t i = 0; i < spritesRead; i++)
            if (sprites[i].statnum == kFreeStatus) {
                sprites[i].statnum = 0;
                spriteDelete(int16_t(i));
            }

    sectorUpdate(pos->x, pos->y, sect);

    if (!clipMapLoading) {
        memset(spriteExt, 0, sizeof(SpriteExt) * kMaxSprites);
        memset(wallBlends, 0, kMaxWalls);
    }
    screenTileStamp = 0;
    memset(map2dTileColors, 0, sizeof map2dTileColors);
    return removed;
}
