// pushmove.cpp: push move. Every blocking wall within the body's radius pushes it along
// the wall's normal in small steps; passes alternate the wall order and repeat until
// one pushes nothing or 32 pushes are spent.
#include "pushmove.h"

#include "clip.h"
#include "divide.h"
#include "engine_tables.h"
#include "geometry.h"
#include "sector.h"

namespace {

// The point of the wall nearest to (x, y), the test point outside the game's mode.
void nearestOnWall(int32_t x, int32_t y, const WallRecord &w, const WallRecord &w2, int32_t *tx, int32_t *ty)
{
    int64_t const dx = w2.x - w.x, dy = w2.y - w.y;
    int64_t const t = (x - w.x) * dx + (y - w.y) * dy, len = dx * dx + dy * dy;
    if (t <= 0) {
        *tx = w.x, *ty = w.y;
    } else if (t >= len) {
        *tx = w2.x, *ty = w2.y;
    } else {
        int64_t const k = tableDivide64(t * (int64_t(1) << 30), len);
        *tx = w.x + int32_t((dx * k) >> 30);
        *ty = w.y + int32_t((k * dy) >> 30);
    }
}

}  // namespace

int32_t clipPushMove(Vec3 *pos, int16_t *sector, int32_t walldist, int32_t ceildist, int32_t flordist,
                     uint32_t cliptype, uint8_t newList)
{
    if (*sector < 0 || *sector >= sectorCount) return -1;
    uint16_t const wallMask = uint16_t(cliptype);
    int32_t direction = 1, budget = 32;
    bool pushed;
    do {
        if (newList) {
            if (*sector < 0) return 0;
            clipSectorListStart(*sector);
        }
        pushed = false;
        for (int32_t i = 0; i < clipSectorCount; i++) {
            int32_t const s = clipSectorList[i];
            const SectorRecord &sec = sectors[s];
            int32_t const first = sec.firstwall, last = sec.firstwall + sec.wallcount - 1;
            for (int32_t k = 0; k < sec.wallcount; k++) {
                int16_t const w = int16_t(direction > 0 ? first + k : last - k);
                const WallRecord &wall = walls[w], &w2 = walls[wall.nextpoint];
                if (clipWallTouchesBox(pos, w, walldist - 4) != 1) continue;
                if (wall.nextsector >= 0 && !(wall.flags & wallMask)) {
                    int32_t tx = pos->x, ty = pos->y;
                    if (engineCompatMode != kCompatGame) nearestOnWall(pos->x, pos->y, wall, w2, &tx, &ty);
                    if (!clipSectorPassBlocked(s, wall.nextsector, tx, ty, pos->z, ceildist, flordist)) {
                        clipSectorListAdd(wall.nextsector);
                        continue;
                    }
                }
                // Along the wall's normal, toward its front, until it no longer touches.
                int32_t const a = mathGetAngle(w2.x - wall.x, w2.y - wall.y);
                int32_t const sx = sineTable[(a + 1024) & 2047] >> 11, sy = sineTable[(a + 512) & 2047] >> 11;
                pos->x += sx, pos->y += sy;
                for (int32_t j = 0; j < 15 && clipWallTouchesBox(pos, w, walldist - 4); j++) pos->x += sx, pos->y += sy;
                if (--budget == 0) return -1;
                clipUpdateSector(pos->x, pos->y, sector, walldist);
                if (engineCompatMode == kCompatCurrent && *sector < 0) return -1;
                pushed = true;
            }
        }
        direction = -direction;
    } while (pushed);
    return 0;
}
