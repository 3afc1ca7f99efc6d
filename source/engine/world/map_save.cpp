// map_save.cpp: writing the world as a map file of version 7, 8 or 9. The file is written
// beside its target and renamed over it only when every byte is on disk, so a failed
// save never leaves a truncated map behind.
#include "map.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "filesave.h"
#include "log.h"
#include "ror.h"
#include "sprite.h"

namespace {

// The list of heads (count entries) that holds sprite i, found by walking back to the
// list's first sprite; -1 when no head leads to it.
int32_t findList(const int16_t *heads, int32_t count, const int16_t *prev, int32_t i)
{
    int32_t first = i;
    for (int32_t steps = 0; steps < kMaxSprites; steps++) {
        int32_t p = prev[first];
        if (p < 0 || p >= kMaxSprites) break;
        first = p;
    }
    for (int32_t l = 0; l < count; l++)
        if (heads[l] == first) return l;
    return -1;
}

// Moves sprite i whose list field is out of range into list 0. The field cannot say
// which list the sprite is really in, so that is looked up before unlinking; a sprite
// found in no list is only linked.
void moveToListZero(int16_t *heads, int32_t count, int16_t *prev, int16_t *next, int32_t i)
{
    int32_t from = findList(heads, count, prev, i);
    if (from >= 0) {
        int32_t p = prev[i], n = next[i];
        if (heads[from] == i) heads[from] = int16_t(n);
        if (p >= 0) next[p] = int16_t(n);
        if (n >= 0) prev[n] = int16_t(p);
    }
    int32_t h = heads[0];
    prev[i] = -1;
    next[i] = int16_t(h);
    if (h >= 0) prev[h] = int16_t(i);
    heads[0] = int16_t(i);
}

void repairSprites()
{
    for (int32_t i = 0; i < kMaxSprites; i++) {
        SpriteRecord &s = sprites[i];
        if (uint16_t(s.statnum) > kFreeStatus) {
            logPrintf("Map error: sprite #%d(%d,%d) with an illegal statnum(%d)\n", i, s.x, s.y, s.statnum);
            if (findList(statusSpriteHead, kFreeStatus + 1, statusSpritePrev, i) == kFreeStatus) {
                s.statnum = kFreeStatus;   // it is on the free list: it is free
            } else {
                moveToListZero(statusSpriteHead, kFreeStatus + 1, statusSpritePrev, statusSpriteNext, i);
                s.statnum = 0;
            }
        }
        if (uint16_t(s.sectnum) > kNoSector) {
            logPrintf("Map error: sprite #%d(%d,%d) with an illegal sectnum(%d)\n", i, s.x, s.y, s.sectnum);
            if (s.statnum == kFreeStatus) {
                s.sectnum = kNoSector;
            } else {
                moveToListZero(sectorSpriteHead, kNoSector + 1, sectorSpritePrev, sectorSpriteNext, i);
                s.sectnum = 0;
            }
        }
    }
}

bool anyRorGroup()
{
    if (rorGroupCount > 0) return true;
    for (int32_t s = 0; s < sectorCount; s++)
        if (rorGetSectorGroup(int16_t(s), 0) >= 0 || rorGetSectorGroup(int16_t(s), 1) >= 0) return true;
    return false;
}

template <typename T>
void put(std::vector<uint8_t> &out, T value)
{
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

// The file image. Outside the editor the room-over-room tables go back into the fields
// they were read from, with the flag bits that mark them.
void buildImage(std::vector<uint8_t> &out, int32_t version, const Vec3 *pos, int16_t ang, int16_t sect,
                int32_t inUse)
{
    const bool links = !rorEditorMode;
    out.reserve(26 + size_t(sectorCount) * 40 + size_t(wallCount) * 32 + size_t(inUse) * 44);
    put(out, version);
    put(out, pos->x);
    put(out, pos->y);
    put(out, pos->z);
    put(out, ang);
    put(out, sect);

    put(out, sectorCount);
    for (int32_t s = 0; s < sectorCount; s++) {
        SectorRecord copy = sectors[s];
        if (links) {
            int32_t c = rorSectorGroups[s][0], f = rorSectorGroups[s][1];
            if (c >= 0) copy.ceilingxpan = uint8_t(c), copy.ceilingflags |= kPlaneRorGroup;
            if (f >= 0) copy.floorxpan = uint8_t(f), copy.floorflags |= kPlaneRorGroup;
        }
        put(out, copy);
    }
    put(out, wallCount);
    for (int32_t w = 0; w < wallCount; w++) {
        WallRecord copy = walls[w];
        if (links) {
            int32_t c = rorWallLinks[w][0], f = rorWallLinks[w][1];
            if (c >= 0) copy.tag = int16_t(c), copy.flags |= kWallRorCeiling;
            if (f >= 0) copy.extra = int16_t(f), copy.flags |= kWallRorFloor;
        }
        put(out, copy);
    }
    put(out, int16_t(inUse));
    for (int32_t i = 0; i < kMaxSprites; i++)
        if (sprites[i].statnum != kFreeStatus) put(out, sprites[i]);
}

}  // namespace

int32_t mapSave(const char *name, const Vec3 *pos, int16_t ang, int16_t sect)
{
    if (mapSaveHook) return mapSaveHook(name, pos, ang, sect);

    repairSprites();
    int32_t inUse = 0;
    for (int32_t i = 0; i < kMaxSprites; i++) inUse += sprites[i].statnum != kFreeStatus;

    int32_t version = 7;
    if (anyRorGroup())
        version = 9;
    else if (sectorCount > 1024 || wallCount > 8192 || inUse > 4096)
        version = 8;
    mapVersion = version;

    std::vector<uint8_t> image;
    buildImage(image, version, pos, ang, sect, inUse);

    int  error = 0;
    bool opened = false;
    if (fileWriteReplacing(name, image.data(), image.size(), 0600, &error, &opened) != 0) {
        if (!opened)
            logPrintf("Couldn't open \"%s\" for writing: %s\n", name, strerror(error));
        else
            logPrintf("Couldn't write \"%s\": %s\n", name, strerror(error));
        return -1;
    }
    return 0;
}
