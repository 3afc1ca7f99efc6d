// neartag.cpp: near tag. A probe from the point along the angle visits every sector whose
// portal it crosses; each accepted tagged wall, neighbour or sprite pulls the probe's end
// in, so only nearer candidates count afterwards.
#include "neartag.h"

#include "clip.h"
#include "engine_tables.h"
#include "hitscan.h"
#include "intersect.h"
#include "sprite.h"

void mapNearTag(int32_t x, int32_t y, int32_t z, int16_t sector, int16_t angle, int16_t *outSector, int16_t *outWall,
                int16_t *outSprite, int32_t *outDistance, int32_t range, uint32_t flags,
                int32_t (*filter)(int32_t sprite))
{
    // cs and sn are the cosine and sine of angle, read as fractions over 2^14 as the shifts show;
    // a quarter turn is 512 of the table's 2048 steps. The probe ends range units along the angle.
    int32_t const cs = sineTable[(angle + 512) & 2047], sn = sineTable[angle & 2047];
    int32_t ex = x + int32_t((int64_t(range) * cs) >> 14), ey = y + int32_t((int64_t(range) * sn) >> 14), ez = 0;
    *outSector = *outWall = *outSprite = -1;
    *outDistance = 0;
    // The outputs are reset before this test, so an invalid sector, or flags with neither tag bit,
    // still leave -1 and 0.
    if (sector < 0 || sector >= sectorCount || !(flags & 3)) return;
    auto tagged = [&](int16_t tag, int16_t tag2) { return (tag && (flags & 1)) || (tag2 && (flags & 2)); };
    auto distance = [&](int32_t hx, int32_t hy) {
        // The distance is the hit's projection on the probe direction, not the straight-line
        // distance.
        return int32_t((int64_t(hx - x) * cs + int64_t(hy - y) * sn) >> 14);
    };

    clipSectorListStart(sector);
    for (int32_t i = 0; i < clipSectorCount; i++) {
        int32_t const s = clipSectorList[i];
        const SectorRecord &sec = sectors[s];
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
            const WallRecord &wall = walls[w], &w2 = walls[wall.nextpoint];
            int32_t const n = wall.nextsector;
            // Bit 2 marks a tagged wall and bit 1 a tagged sector beyond it.
            int32_t const value = (tagged(wall.tag, wall.tag2) ? 2 : 0) |
                                  (n >= 0 && tagged(sectors[n].tag, sectors[n].tag2) ? 1 : 0);
            if (n < 0 && value == 0) continue;
            // Walls the point sees from the negative side of the cross product are skipped; a
            // point on the wall's line is kept.
            if (int64_t(wall.x - x) * (w2.y - y) < int64_t(wall.y - y) * (w2.x - x)) continue;
            int32_t ix, iy, iz;
            if (!segmentIntersect(x, y, z, ex, ey, ez, wall.x, wall.y, w2.x, w2.y, &ix, &iy, &iz)) continue;
            if (value) {
                if (value & 1) *outSector = int16_t(n);
                if (value & 2) *outWall = int16_t(w);
                *outDistance = distance(ix, iy);
                // Pulling the end in means later walls and sprites count only when nearer;
                // outDistance belongs to whichever was accepted last.
                ex = ix, ey = iy, ez = iz;
            }
            // Every crossed portal is queued, tagged or not, so the search goes on through
            // untagged neighbours.
            if (n >= 0) clipSectorListAdd(n);
        }
        if (flags & 4) continue;
        for (int32_t p = sectorSpriteHead[s]; p >= 0; p = sectorSpriteNext[p]) {
            if (filter && filter(p)) continue;
            const SpriteRecord &spr = sprites[p];
            if (!tagged(spr.tag, spr.tag2)) continue;
            HitInfo hit{ex, ey, ez, -1, -1, -1};
            // Tested only up to the current end, and in the plane: the z part of the probe vector
            // is 0.
            if (!clipHitscanFaceSprite(&spr, x, y, z, ex - x, ey - y, 0, &hit, 1)) continue;
            *outSprite = int16_t(p);
            *outDistance = distance(hit.x, hit.y);
            ex = hit.x, ey = hit.y, ez = hit.z;
        }
    }
}
