// wall.cpp: the owner of a wall, the previous wall of a loop and vertex dragging.
#include "wall.h"

#include <bitset>

#include "log.h"
#include "ror.h"

namespace {

bool validWall(int32_t w) { return w >= 0 && w < wallCount; }

// dragpoint's visited set survives between calls when the caller asks to keep it.
std::bitset<kMaxWalls> dragVisited;
int16_t dragQueue[kMaxWalls];

// The wall starting at the same vertex in the neighbouring sector behind a red wall,
// -1 for a solid wall.
int32_t backWall(int32_t w)
{
    int32_t back = walls[w].nextwall;
    return validWall(back) ? back : -1;
}

}  // namespace

int32_t wallSearchSector(int32_t wall)
{
    int32_t i = sectorCount >> 1, step = i;
    while (step > 1) {
        step >>= 1;
        if (sectors[i].firstwall < wall)
            i += step;
        else
            i -= step;
    }
    while (i > 0 && wall < sectors[i].firstwall) i--;
    while (i < sectorCount - 1 && wall >= sectors[i].firstwall + sectors[i].wallcount) i++;
    return i;
}

int32_t wallFindSector(int16_t wall)
{
    if (uint16_t(wall) >= uint16_t(wallCount)) return -1;
    return wallSearchSector(wall);
}

int32_t wallGetSector(int16_t wall)
{
    if (uint16_t(wall) >= uint16_t(wallCount)) return -1;
    int16_t back = walls[wall].nextwall;
    if (back >= 0 && back < kMaxWalls) return walls[back].nextsector;
    return wallSearchSector(wall);
}

int16_t wallGetPrevious(int16_t wall)
{
    if (wall > 0 && walls[wall - 1].nextpoint == wall) return int16_t(wall - 1);
    int32_t w = wall;
    for (int32_t steps = 0; steps < wallCount; steps++) {
        int32_t next = walls[w].nextpoint;
        if (next == wall) return int16_t(w);
        if (!validWall(next)) break;
        w = next;
    }
    return wall;
}

void dragpointClearVisited(void) { dragVisited.reset(); }

void dragpoint(int16_t wall, int32_t x, int32_t y, uint8_t flags)
{
    if (!validWall(wall)) return;
    if (!(flags & 1))
        for (int32_t w = 0; w < wallCount; w++) dragVisited.reset(w);

    int32_t head = 0, tail = 0;
    dragQueue[tail++] = wall;
    dragVisited.set(wall);
    while (head < tail) {
        int32_t start = dragQueue[head++];
        int32_t f = start, budget = kMaxWalls;
        bool forward = true;
        for (;;) {
            walls[f].x = x;
            walls[f].y = y;
            dragVisited.set(f);

            // The walls of other levels linked to this one, each chain followed until it
            // ends or comes back to a wall already met.
            for (int32_t side = 0; side < 2; side++)
                for (int32_t l = rorGetNextWall(int16_t(f), side); l >= 0 && !dragVisited.test(l);
                     l = rorGetNextWall(int16_t(l), side)) {
                    dragVisited.set(l);
                    dragQueue[tail++] = int16_t(l);
                }

            if (--budget == 0) {
                logPrintf("dragpoint %d: infloop!\n", wall);
                return;
            }
            if (forward) {
                int32_t back = backWall(f);
                if (back >= 0) {
                    int32_t g = walls[back].nextpoint;
                    if (validWall(g) && !dragVisited.test(g)) {
                        f = g;
                        continue;
                    }
                }
                forward = false;
                f = backWall(wallGetPrevious(int16_t(start)));
            } else {
                f = backWall(wallGetPrevious(int16_t(f)));
            }
            if (f < 0 || dragVisited.test(f)) break;
        }
    }
}
