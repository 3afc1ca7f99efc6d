// worldmap.cpp: builders of small in-memory maps for the world tests.
#include "worldmap.h"

#include <cstring>

#include "crc32.h"
#include "divide.h"
#include "engine.h"
#include "ror.h"
#include "sprite.h"

void worldTestReset()
{
    // The engine's tables are built on the first call only, while the arrays are repointed and
    // emptied on every call.
    static bool tablesBuilt = false;
    worldPointArrays();
    if (!tablesBuilt) {
        tableDivideInit();
        crc32Init();
        engineBuildTables();
        tablesBuilt = true;
    }
    engineCompatMode = kCompatCurrent;
    sectorCount = 0;
    wallCount = 0;
    // The records themselves are zeroed, not just the counts, so no field of an earlier test's map
    // is left behind.
    memset(sectors, 0, sizeof(SectorRecord) * kMaxSectors);
    memset(walls, 0, sizeof(WallRecord) * kMaxWalls);
    memset(sprites, 0, sizeof(SpriteRecord) * kMaxSprites);
    rorEditorMode = 0;
    rorUpdate(1);
    spriteListsInitDefault();
}

const char *compatModeName(int32_t mode)
{
    // Any mode other than the two named ones gives "Other".
    return mode == kCompatGame ? "Game" : mode == kCompatCurrent ? "Current" : "Other";
}

// Saves the mode in force and sets the new one. The destructor restores the saved mode, so nested
// scopes unwind in order.
CompatMode::CompatMode(int32_t mode) : saved_(engineCompatMode) { engineCompatMode = mode; }
CompatMode::~CompatMode() { engineCompatMode = saved_; }

int16_t addSector(const std::vector<std::vector<Vec2>> &loops, int32_t ceilingz, int32_t floorz)
{
    // The new sector takes the next number and its walls start at the current wall count, so its
    // walls must be appended straight after it.
    int16_t s = sectorCount++;
    SectorRecord &sec = sectors[s];
    sec = SectorRecord{};
    sec.firstwall = wallCount;
    sec.ceilingz = ceilingz;
    sec.floorz = floorz;
    for (const std::vector<Vec2> &loop : loops) {
        int16_t first = wallCount;
        for (size_t i = 0; i < loop.size(); i++) {
            WallRecord &w = walls[wallCount];
            w = WallRecord{};
            w.x = loop[i].x;
            w.y = loop[i].y;
            // Each wall points to the next wall of its loop, and the last wall points back to the
            // loop's first. For a four-point loop starting at wall 4, the next points are 5, 6, 7,
            // 4.
            w.nextpoint = int16_t(i + 1 < loop.size() ? wallCount + 1 : first);
            // Every wall starts solid; linkPortals fills these in afterwards.
            w.nextwall = w.nextsector = -1;
            wallCount++;
        }
    }
    // All loops together make up the sector's walls, so the pillar room gets 4 + 4 = 8.
    sec.wallcount = int16_t(wallCount - sec.firstwall);
    return s;
}

void linkPortals()
{
    for (int16_t s = 0; s < sectorCount; s++)
        for (int16_t w = sectors[s].firstwall; w < sectors[s].firstwall + sectors[s].wallcount; w++) {
            // a runs from its own point to aEnd, the point of the next wall in its loop.
            const WallRecord &a = walls[w], &aEnd = walls[a.nextpoint];
            for (int16_t t = 0; t < sectorCount; t++) {
                if (t == s) continue;
                for (int16_t v = sectors[t].firstwall; v < sectors[t].firstwall + sectors[t].wallcount; v++) {
                    const WallRecord &b = walls[v], &bEnd = walls[b.nextpoint];
                    // A match is a wall of another sector that runs the same segment backwards.
                    // When more than one wall matches, the last one found is kept.
                    if (b.x == aEnd.x && b.y == aEnd.y && bEnd.x == a.x && bEnd.y == a.y) {
                        walls[w].nextwall = v;
                        walls[w].nextsector = t;
                    }
                }
            }
        }
}

int16_t buildSquareRoom()
{
    worldTestReset();
    return addSector({{{0, 0}, {100, 0}, {100, 100}, {0, 100}}});
}

void buildTwoRooms()
{
    worldTestReset();
    addSector({{{0, 0}, {100, 0}, {100, 100}, {0, 100}}});
    // Sector 1 has a ceiling of -20000 and a floor of 1000, unlike sector 0's defaults of -16384
    // and 0.
    addSector({{{100, 0}, {200, 0}, {200, 100}, {100, 100}}}, -20000, 1000);
    linkPortals();
}

int16_t buildRoomWithPillar()
{
    worldTestReset();
    // The hole's loop runs the other way round: (100,100), (100,200), (200,200), (200,100).
    return addSector({{{0, 0}, {300, 0}, {300, 300}, {0, 300}}, {{100, 100}, {100, 200}, {200, 200}, {200, 100}}});
}

int16_t buildSlopedRoom()
{
    worldTestReset();
    int16_t s = addSector({{{0, 0}, {256, 0}, {256, 256}, {0, 256}}}, -16384, 0);
    sectors[s].floorflags |= kPlaneSloped;
    sectors[s].floorslope = 4096;
    return s;
}

void buildThreeRooms(bool solidAC)
{
    worldTestReset();
    addSector({{{0, 0}, {100, 0}, {100, 100}, {0, 100}}});
    addSector({{{100, 0}, {200, 0}, {200, 100}, {100, 100}}});
    // Room 2's top edge is split at (100,100), so each half runs backwards along one room above it
    // and linkPortals joins both.
    addSector({{{0, 100}, {100, 100}, {200, 100}, {200, 200}, {0, 200}}});
    linkPortals();
    if (solidAC) {
        // These are room 0's wall from (100,100) to (0,100) and room 2's wall back along it.
        // Clearing both sides makes that wall solid from either room.
        for (int16_t w : {wallAt(0, 100, 100), wallAt(2, 0, 100)}) walls[w].nextwall = walls[w].nextsector = -1;
    }
}

int16_t wallAt(int16_t sector, int32_t x, int32_t y)
{
    // Only this sector's own walls are searched, by their start point, and the first match wins.
    for (int16_t w = sectors[sector].firstwall; w < sectors[sector].firstwall + sectors[sector].wallcount; w++)
        if (walls[w].x == x && walls[w].y == y) return w;
    return -1;
}
