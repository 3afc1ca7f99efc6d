// clipmap.cpp: clip maps. The loader merges the listed map files into a private world,
// records one shape per pivot sprite with its geometry relative to the pivot, and keeps a
// copy of the walls with every loop reversed for mirrored placements. The clip queries
// claim sprites of shaped tiles and place the shapes at them during their clip-map pass.
#include "clipmap.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "clip.h"
#include "engine_tables.h"
#include "geometry.h"
#include "log.h"
#include "map.h"
#include "sector.h"
#include "sprite.h"
#include "tiles.h"

// Names added by clipMapAddFile, one copy per call; clipMapLoad reads them all, in order, on each
// load.
char       **clipMapFiles;
int32_t      clipMapFileCount, clipMapFileCapacity;
// Every shape made by the last load, in the order the pivot sprites were scanned. A tile's shapes
// form a chain through each shape's next field.
ClipMapShape clipMapShapes[kClipMapMaxShapes];
int32_t      clipMapShapeCount;
// Each sector joins at most one shape as an inner sector, but a shape's outer sector is appended
// once per shape that borders it. That is why the room is the sector limit plus one per shape.
int16_t      clipMapShapeSectors[kClipMapMaxSectors + kClipMapMaxShapes];
int32_t      clipMapShapeSectorCount;
// Head of each tile's shape chain; -1 for a tile with no shape.
int16_t      clipMapTileShape[kMaxTiles];
ClipMapWorld clipMapWorld;
// Same indices and sectors as clipMapWorld.walls, with each loop's points in reverse order;
// clipMapPlaceShape switches to it for placements with a net flip.
WallRecord  *clipMapMirroredWalls;

namespace {

// Inside the clip-map world some record fields hold the shape's data: a sector's floor and
// ceiling relative to the pivot, a wall's point relative to it.
constexpr size_t kRelFloor = offsetof(SectorRecord, ceilingxpan), kRelCeiling = offsetof(SectorRecord, visibility);
// These fields are overwritten during shape building, which is why buildShapes copies the wall
// tags into the loader first.
constexpr size_t kRelX = offsetof(WallRecord, picnum), kRelY = offsetof(WallRecord, tag);

// Reads four bytes at an arbitrary offset; memcpy avoids both alignment and aliasing trouble.
int32_t getField(const void *record, size_t offset)
{
    int32_t v;
    memcpy(&v, static_cast<const uint8_t *>(record) + offset, 4);
    return v;
}
void setField(void *record, size_t offset, int32_t v) { memcpy(static_cast<uint8_t *>(record) + offset, &v, 4); }

// Fixed-point multiply with 1 << 22 as one. For example, mulscale22(1 << 21, 100) is 50.
int32_t mulscale22(int32_t a, int32_t b) { return int32_t((int64_t(a) * b) >> 22); }

bool isFloorSprite(const SpriteRecord &s) { return (s.flags & kSpriteKindMask) == kSpriteFloor; }

// The pivot's reference values, kept in its shape's first sector.
struct Reference {
    uint32_t xscale, yscale;
    uint16_t flags;
    int16_t  ang;
};
Reference referenceOf(const SectorRecord &r) { return {r.floorpal, r.floorxpan, uint16_t(r.tag2), r.extra}; }

// What one loaded file contributed, for the messages that name sprites and sectors by
// their numbers within the file.
struct LoadedFile {
    const char *name;
    int32_t     firstSector, firstSprite;
};

// Values of Loader::sectorClass besides a shape index, which is never negative. kOuter marks a
// sector with at least one wall that has no neighbour.
constexpr int16_t kUnassigned = -1, kOuter = -2;

// A single static instance is reused across loads. The merged arrays and the file table live on
// the heap and are freed by release.
struct Loader {
    SectorRecord *allSectors = nullptr;
    WallRecord   *allWalls = nullptr;
    SpriteRecord *allSprites = nullptr;
    LoadedFile   *files = nullptr;
    int32_t       fileCount = 0;
    int32_t       sectorTotal = 0, wallTotal = 0, spriteTotal = 0;
    int16_t       sectorClass[kMaxSectors];   // kUnassigned, kOuter or the shape's index
    int16_t       wallSector[kMaxWalls];
    int16_t       wallTag[kMaxWalls], wallTag2[kMaxWalls];   // read before the relative points overwrite them
    int16_t       rangeTile[kMaxTiles];                      // tiles a shape's walls select, given at the end

    // Back to empty for the next load (the tables are filled before they are read).
    void release()
    {
        free(allSectors);
        free(allWalls);
        free(allSprites);
        free(files);
        allSectors = nullptr, allWalls = nullptr, allSprites = nullptr, files = nullptr;
        fileCount = sectorTotal = wallTotal = spriteTotal = 0;
    }
    // Linear scan for the last file whose first sprite is at or below the given one. For example,
    // with files starting at sprites 0, 40 and 90, sprite 55 belongs to file 1.
    const LoadedFile &fileOfSprite(int32_t sprite) const
    {
        int32_t i = 0;
        while (i + 1 < fileCount && files[i + 1].firstSprite <= sprite) i++;
        return files[i];
    }
    // Same scan over first sectors; the result is the sector's number as the message's file knows
    // it.
    int32_t sectorInFile(int32_t sector) const
    {
        int32_t i = 0;
        while (i + 1 < fileCount && files[i + 1].firstSector <= sector) i++;
        return sector - files[i].firstSector;
    }
};

// Appends the map mapLoad just put into the global sectors, walls and sprites. The indices are
// shifted so that the earlier files' records keep their places.
bool appendFile(Loader &ld, const char *name, int32_t spritesRead)
{
    // Any file that would pass a limit is refused whole, and nothing of it is appended.
    if (ld.sectorTotal + sectorCount > kClipMapMaxSectors || ld.wallTotal + wallCount > kClipMapMaxWalls ||
        ld.spriteTotal + spritesRead > kClipMapMaxSprites) {
        logPrintf("clip map: warning: exceeded limits when loading %s, aborting.\n", name);
        return false;
    }
    // The merged arrays grow with the files read, not to the limits at once.
    ld.allSectors = static_cast<SectorRecord *>(xrealloc(ld.allSectors, sizeof(SectorRecord) * size_t(ld.sectorTotal + sectorCount + 1)));
    ld.allWalls = static_cast<WallRecord *>(xrealloc(ld.allWalls, sizeof(WallRecord) * size_t(ld.wallTotal + wallCount + 1)));
    ld.allSprites = static_cast<SpriteRecord *>(xrealloc(ld.allSprites, sizeof(SpriteRecord) * size_t(ld.spriteTotal + spritesRead + 1)));
    for (int32_t s = 0; s < sectorCount; s++) {
        SectorRecord &out = ld.allSectors[ld.sectorTotal + s];
        out = sectors[s];
        // For example, when 100 walls are already merged, a file's wall 5 becomes wall 105. Its
        // nextpoint 6 becomes 106 by the same shift.
        out.firstwall = int16_t(out.firstwall + ld.wallTotal);
    }
    for (int32_t w = 0; w < wallCount; w++) {
        WallRecord &out = ld.allWalls[ld.wallTotal + w];
        out = walls[w];
        out.nextpoint = int16_t(out.nextpoint + ld.wallTotal);
        // Only walls with both links set are shifted; walls with no neighbour keep their negative
        // values.
        if (out.nextwall >= 0 && out.nextsector >= 0) {
            out.nextwall = int16_t(out.nextwall + ld.wallTotal);
            out.nextsector = int16_t(out.nextsector + ld.sectorTotal);
        }
    }
    for (int32_t i = 0; i < spritesRead; i++) {
        SpriteRecord &out = ld.allSprites[ld.spriteTotal + i];
        out = sprites[i];
        out.sectnum = int16_t(out.sectnum + ld.sectorTotal);
    }
    ld.sectorTotal += sectorCount, ld.wallTotal += wallCount, ld.spriteTotal += spritesRead;
    return true;
}

// An error of the shape scan: the message is printed by the caller; everything is reset.
int32_t fail(int32_t code)
{
    // Empties the clip-map world and the global world that held the merged maps, then rebuilds the
    // sprite lists.
    clipMapReset();
    spriteListsInit();
    return code;
}

void selectTile(Loader &ld, int32_t tile, int16_t shape)
{
    // The first shape to select a tile keeps it. Tiles 0 and kMaxTiles and up are never selected.
    if (tile >= 1 && tile < kMaxTiles && ld.rangeTile[tile] < 0) ld.rangeTile[tile] = shape;
}

// The tiles a shape wall's two tags select: one tile, or the range from the smaller tag up
// to (not including) the larger.
void selectTiles(Loader &ld, int32_t tag, int32_t tag2, int16_t shape)
{
    // For example, tags 10 and 13 select tiles 10, 11 and 12, and tags 5 and 0 select tile 5. Two
    // equal positive tags select nothing.
    if (tag >= 1 && tag < kMaxTiles && tag2 <= 0) {
        selectTile(ld, tag, shape);
    } else if (tag > 0 && tag2 > 0 && tag != tag2) {
        int32_t const lo = tag < tag2 ? tag : tag2, hi = tag < tag2 ? tag2 : tag;
        for (int32_t t = lo; t < hi && t < kMaxTiles; t++) selectTile(ld, t, shape);
    } else if (tag <= 0 && tag2 >= 1 && tag2 < kMaxTiles) {
        selectTile(ld, tag2, shape);
    }
}

// Makes one shape of pivot sprite i: 0, or the error code (after its message).
int32_t makeShape(Loader &ld, int32_t i)
{
    const SpriteRecord &spr = sprites[i];
    const LoadedFile   &file = ld.fileOfSprite(i);
    int32_t const       fileSprite = i - file.firstSprite, sect = spr.sectnum;
    int16_t const       k = int16_t(clipMapShapeCount);

    // The tile already has a shape, and the pivot's sector was taken by an earlier shape. The
    // shape is not started.
    if (clipMapTileShape[spr.picnum] >= 0 && ld.sectorClass[sect] >= 0) {
        logPrintf("clip map \"%s\": error: tried to chain picnum %d (sprite %d) in sector %d which already belongs to "
                  "picnum %d.\n",
                  file.name, spr.picnum, fileSprite, ld.sectorInFile(sect), clipMapShapes[ld.sectorClass[sect]].picnum);
        return 2;
    }
    ClipMapShape &shape = clipMapShapes[clipMapShapeCount++];
    shape.picnum = spr.picnum;
    // New shapes go to the head of the tile's chain, so the chain lists them newest first.
    shape.next = clipMapTileShape[spr.picnum];
    clipMapTileShape[spr.picnum] = k;
    shape.radius = 0;

    // Flag 2 makes the shape placed without turning, so the pivot's angle only matters without it.
    if (!(spr.flags & 2) && spr.ang != 512 && spr.ang != 1536)
        logPrintf("clip map \"%s\": warning: sprite %d pointing neither northward nor southward. %s will be wrong.\n",
                  file.name, fileSprite, isFloorSprite(spr) ? "Scaling and flipping" : "X-flipping");

    // The shape's sectors, breadth first through the red walls from the pivot's sector.
    int32_t const first = clipMapShapeSectorCount;
    int32_t       outer = -1;
    auto other = [&](int32_t s) {
        logPrintf("clip map \"%s\": error: encountered sector %d belonging to index %d while collecting sectors for "
                  "sprite %d (index %d).\n",
                  file.name, ld.sectorInFile(s), ld.sectorClass[s], fileSprite, k);
        return 4;
    };
    // The pivot sits in another shape's sector, so the sprite cannot start its own shape there.
    if (ld.sectorClass[sect] >= 0) return other(sect);
    ld.sectorClass[sect] = k;
    clipMapShapeSectors[clipMapShapeSectorCount++] = int16_t(sect);
    // The shape's sector list grows as the loop reads it, so the loop is the breadth-first queue.
    // Outer sectors are never queued, so the walk stops at them.
    for (int32_t q = first; q < clipMapShapeSectorCount; q++) {
        const SectorRecord &sec = sectors[clipMapShapeSectors[q]];
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
            int32_t const n = walls[w].nextsector;
            if (n < 0 || n >= sectorCount) continue;
            if (ld.sectorClass[n] == kUnassigned) {
                ld.sectorClass[n] = k;
                clipMapShapeSectors[clipMapShapeSectorCount++] = int16_t(n);
            } else if (ld.sectorClass[n] == kOuter) {
                // The same outer sector met again through another wall is allowed; a second,
                // different one ends the shape.
                if (outer >= 0 && outer != n) {
                    logPrintf("clip map \"%s\": error: encountered more than one outer sector (%d and %d) for sprite "
                              "%d.\n",
                              file.name, ld.sectorInFile(outer), ld.sectorInFile(n), fileSprite);
                    return 3;
                }
                outer = n;
            } else if (ld.sectorClass[n] != k) {
                return other(n);
            }
        }
    }
    if (outer < 0) {
        logPrintf("clip map: INTERNAL ERROR: outersect==-1!\n");
        return 5;
    }
    // The outer sector goes last, so shape.last always names it, and clipMapPlaceShape falls back
    // to it.
    clipMapShapeSectors[clipMapShapeSectorCount++] = int16_t(outer);
    shape.first = int16_t(first);
    shape.last = int16_t(clipMapShapeSectorCount - 1);

    // Geometry relative to the pivot; the first sector keeps the pivot's reference values.
    SectorRecord &ref = sectors[clipMapShapeSectors[first]];
    // These become the shape's Reference, read back by referenceOf at claim and placement time.
    ref.floorpal = spr.xscale, ref.floorxpan = spr.yscale;
    ref.ceilingshade = spr.xoffset, ref.floorshade = spr.yoffset;
    ref.tag2 = int16_t(spr.flags), ref.extra = spr.ang;
    for (int32_t q = first; q <= shape.last; q++) {
        SectorRecord &sec = sectors[clipMapShapeSectors[q]];
        // Heights are relative to the pivot's z, written into borrowed fields; the outer sector is
        // included.
        int32_t const floorz = sec.floorz - spr.z, ceilingz = sec.ceilingz - spr.z;
        setField(&sec, kRelFloor, floorz);
        setField(&sec, kRelCeiling, ceilingz);
        bool const inner = q < shape.last;
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
            WallRecord   &wall = walls[w];
            int32_t const x = wall.x - spr.x, y = wall.y - spr.y;
            // The saved tags are used because, from this wall on, tag holds the relative y.
            selectTiles(ld, ld.wallTag[w], ld.wallTag2[w], k);
            setField(&wall, kRelX, x);
            setField(&wall, kRelY, y);
            // Only inner walls set the radius; the outer sector's walls do not.
            if (!inner) continue;
            int64_t const ax = std::abs(int64_t(x)), ay = std::abs(int64_t(y));
            int64_t       d;
            // For example, a wall at (300, -400) from the pivot gives 400 with flag 2 (the larger
            // axis) and 500 without it (the distance). The squared distance is capped to 32 bits
            // before the square root.
            if (spr.flags & 2) {
                d = ax > ay ? ax : ay;
            } else {
                int64_t const sq = ax * ax + ay * ay;
                d = mathSqrt(uint32_t(sq > 0xFFFFFFFFll ? 0xFFFFFFFFll : sq));
            }
            if (d > shape.radius) shape.radius = int32_t(d > INT32_MAX ? INT32_MAX : d);
        }
    }
    return 0;
}

// The walls with every loop of three or more reversed, linked again from scratch.
WallRecord *mirrorWalls()
{
    // Returns a new heap array that the caller owns; the global walls pointer is left as it was.
    WallRecord *const original = walls;
    auto *mirrored = static_cast<WallRecord *>(xmalloc(sizeof(WallRecord) * size_t(wallCount ? wallCount : 1)));
    memcpy(mirrored, original, sizeof(WallRecord) * size_t(wallCount));
    // Static, so the two wall-sized tables do not sit on the stack; seen is cleared for the used
    // entries only.
    static uint8_t seen[kMaxWalls];
    static int16_t loop[kMaxWalls];
    memset(seen, 0, size_t(wallCount));
    for (int32_t s = 0; s < sectorCount; s++) {
        const SectorRecord &sec = sectors[s];
        for (int32_t d = sec.firstwall; d < sec.firstwall + sec.wallcount; d++) {
            if (d < 0 || d >= wallCount || seen[d]) continue;
            int32_t n = 0;
            // A loop is followed through nextpoint until it meets a wall already seen or an index
            // out of range.
            for (int32_t w = d; w >= 0 && w < wallCount && !seen[w]; w = original[w].nextpoint) {
                seen[w] = 1;
                loop[n++] = int16_t(w);
            }
            // Loops of fewer than three walls keep the plain copy made above.
            if (n < 3) continue;
            // New point J is old point (n + 1 - J) mod n; each wall keeps its place in the loop.
            for (int32_t j = 0; j < n; j++) {
                WallRecord &out = mirrored[loop[j]];
                // For example, with n = 4, positions 0 to 3 take old points 1, 0, 3 and 2. Read in
                // loop order, that is the old cycle backwards.
                out = original[loop[(n + 1 - j) % n]];
                out.nextpoint = loop[(j + 1) % n];
            }
        }
    }
    // Every link in the copy is cleared first, then rebuilt with the global walls pointer aimed at
    // the copy, because wallRelink works on the global arrays.
    for (int32_t w = 0; w < wallCount; w++) mirrored[w].nextwall = mirrored[w].nextsector = -1;
    walls = mirrored;
    for (int32_t s = 0; s < sectorCount; s++)
        for (int32_t w = sectors[s].firstwall; w < sectors[s].firstwall + sectors[s].wallcount; w++)
            wallRelink(int16_t(w), int16_t(s));
    walls = original;
    return mirrored;
}

// Works on the merged maps held in the global arrays. It classifies sectors, makes one shape per
// usable pivot sprite, then gives the range-selected tiles to shapes.
int32_t buildShapes(Loader &ld)
{
    for (int32_t s = 0; s < sectorCount; s++) {
        ld.sectorClass[s] = kUnassigned;
        for (int32_t w = sectors[s].firstwall; w < sectors[s].firstwall + sectors[s].wallcount; w++) {
            ld.wallSector[w] = int16_t(s);
            if (walls[w].nextsector < 0) ld.sectorClass[s] = kOuter;
        }
    }
    // Red walls between two outer sectors are cut on both sides.
    for (int32_t s = 0; s < sectorCount; s++) {
        if (ld.sectorClass[s] != kOuter) continue;
        for (int32_t w = sectors[s].firstwall; w < sectors[s].firstwall + sectors[s].wallcount; w++) {
            WallRecord &wall = walls[w];
            if (wall.nextsector < 0 || ld.sectorClass[wall.nextsector] != kOuter) continue;
            // The partner wall is cleared through nextwall before this wall's own nextwall is
            // overwritten; the reverse order would lose it.
            if (wall.nextwall >= 0) walls[wall.nextwall].nextwall = walls[wall.nextwall].nextsector = -1;
            wall.nextwall = wall.nextsector = -1;
        }
    }
    for (int32_t w = 0; w < wallCount; w++) ld.wallTag[w] = walls[w].tag, ld.wallTag2[w] = walls[w].tag2;
    for (int16_t &t : ld.rangeTile) t = -1;

    for (int32_t i = 0; i < ld.spriteTotal; i++) {
        const SpriteRecord &spr = sprites[i];
        // The unsigned cast sends negative status values past the limit as well, so the first such
        // sprite ends the scan.
        if (uint16_t(spr.statnum) >= kMaxStatus) break;
        // Pivots in an outer sector, or with a tile or sector out of range, are skipped without a
        // message.
        if (spr.picnum < 1 || spr.picnum >= kMaxTiles || spr.sectnum < 0 || spr.sectnum >= sectorCount ||
            ld.sectorClass[spr.sectnum] == kOuter)
            continue;
        if (spr.xscale == 0 || spr.yscale == 0) {
            // The shape's size is the sprite's scale over these: a zero would divide by zero.
            const LoadedFile &file = ld.fileOfSprite(i);
            logPrintf("clip map \"%s\": warning: sprite %d has x or y scale 0, not used as a pivot.\n", file.name,
                      i - file.firstSprite);
            continue;
        }
        if (clipMapShapeCount >= kClipMapMaxShapes) {
            logPrintf("warning: reached max clip map number %d, not processing any more\n", kClipMapMaxShapes);
            break;
        }
        // The first error ends the build; clipMapLoad then resets everything.
        if (int32_t const r = makeShape(ld, i)) return r;
    }
    // Range selections only fill tiles that no pivot sprite gave a shape.
    for (int32_t t = 1; t < kMaxTiles; t++)
        if (ld.rangeTile[t] >= 0 && clipMapTileShape[t] < 0) clipMapTileShape[t] = ld.rangeTile[t];
    return 0;
}

}  // namespace

void clipMapAddFile(const char *name)
{
    // Capacity grows by one per name, so each call reallocates.
    if (clipMapFileCount >= clipMapFileCapacity) {
        clipMapFileCapacity = clipMapFileCount + 1;
        clipMapFiles = static_cast<char **>(xrealloc(clipMapFiles, sizeof(char *) * size_t(clipMapFileCapacity)));
    }
    clipMapFiles[clipMapFileCount++] = xstrdup(name);
}

// Also zeroes the global sector and wall counts, leaving the global world empty.
void clipMapReset(void)
{
    free(clipMapWorld.sectors);
    free(clipMapWorld.walls);
    free(clipMapMirroredWalls);
    clipMapWorld = ClipMapWorld{};
    clipMapMirroredWalls = nullptr;
    for (int16_t &t : clipMapTileShape) t = -1;
    clipMapShapeCount = 0;
    clipMapShapeSectorCount = 0;
    sectorCount = 0;
    wallCount = 0;
}

int32_t clipMapLoad(void)
{
    clipMapReset();
    // The loader's own tables are large: made once and kept (making them anew was most of
    // the time of loading a small file).
    static Loader *const ld = new (std::nothrow) Loader;
    // With no files, the -1 return still frees whatever the loader held.
    if (!ld) utilOutOfMemory();
    if (clipMapFileCount == 0) {
        ld->release();
        return -1;
    }
    ld->files = static_cast<LoadedFile *>(xmalloc(sizeof(LoadedFile) * size_t(clipMapFileCount)));

    // Set only while the files are read.
    clipMapLoading = 1;
    for (int32_t f = 0; f < clipMapFileCount; f++) {
        Vec3    pos{};
        int16_t ang = 0, sect = 0;
        int32_t const firstSector = ld->sectorTotal, firstSprite = ld->spriteTotal;
        int32_t const r = mapLoad(clipMapFiles[f], MAPLOAD_NOSCRIPT, &pos, &ang, &sect);
        // A file mapLoad refuses is skipped, and the following files are still tried.
        if (r < 0) continue;
        logPrintf("Loading clip map: %s\n", clipMapFiles[f]);
        // The loader keeps the numbering: removed sprites stay as free slots.
        int32_t spritesRead = spriteCount + r;
        // An out-of-range count adds the file's sectors and walls with no sprites.
        if (spritesRead < 0 || spritesRead > kMaxSprites) spritesRead = 0;
        if (sectorCount < 0 || wallCount < 0) continue;
        // A file past the limits stops the loading, but the files already appended are kept.
        if (!appendFile(*ld, clipMapFiles[f], spritesRead)) break;
        ld->files[ld->fileCount++] = {clipMapFiles[f], firstSector, firstSprite};
    }
    clipMapLoading = 0;

    // An empty merge is treated like having no files.
    if (ld->sectorTotal == 0 || ld->wallTotal == 0 || ld->spriteTotal == 0) {
        ld->release();
        clipMapReset();
        spriteListsInit();
        return -1;
    }
    spriteListsInit();
    // The merge goes into the global arrays, because buildShapes and mirrorWalls read and write
    // the globals.
    memcpy(sectors, ld->allSectors, sizeof(SectorRecord) * size_t(ld->sectorTotal));
    memcpy(walls, ld->allWalls, sizeof(WallRecord) * size_t(ld->wallTotal));
    memcpy(sprites, ld->allSprites, sizeof(SpriteRecord) * size_t(ld->spriteTotal));
    sectorCount = int16_t(ld->sectorTotal);
    wallCount = int16_t(ld->wallTotal);

    int32_t const r = buildShapes(*ld);
    // Taken before release sets fileCount back to zero.
    int32_t const loaded = ld->fileCount;
    ld->release();
    if (r) return fail(r);

    clipMapMirroredWalls = mirrorWalls();
    clipMapWorld.sectorCount = sectorCount;
    clipMapWorld.wallCount = wallCount;
    // The clip-map world gets its own heap copies, including the relative fields the shape build
    // wrote.
    clipMapWorld.sectors = static_cast<SectorRecord *>(xmalloc(sizeof(SectorRecord) * size_t(sectorCount)));
    clipMapWorld.walls = static_cast<WallRecord *>(xmalloc(sizeof(WallRecord) * size_t(wallCount)));
    memcpy(clipMapWorld.sectors, sectors, sizeof(SectorRecord) * size_t(sectorCount));
    memcpy(clipMapWorld.walls, walls, sizeof(WallRecord) * size_t(wallCount));

    // The global world is left empty again once the copies are made.
    sectorCount = 0;
    wallCount = 0;
    spriteListsInit();
    logPrintf("Loaded clip map%s.\n", loaded > 1 ? "s" : "");
    return 0;
}

int32_t clipMapNextShape(int16_t sprite, int32_t previous)
{
    // Nothing loaded (or not yet reset at start-up): no tile has a shape.
    if (clipMapShapeCount == 0) return -1;
    // The sprite is read from the global sprites array, so the caller's world must be installed.
    const SpriteRecord &spr = sprites[sprite];
    if (spr.picnum < 0 || spr.picnum >= kMaxTiles) return -1;
    // Pass -1 to start from the tile's chain head, or a shape returned earlier to go on. A caller
    // can walk every matching shape until -1 comes back.
    int32_t k = previous < 0 ? clipMapTileShape[spr.picnum] : clipMapShapes[previous].next;
    // A shape matches only when bit 0x20 of its pivot's stored flags equals that bit of the
    // sprite's flags.
    for (; k >= 0; k = clipMapShapes[k].next)
        if ((clipMapWorld.sectors[clipMapShapeSectors[clipMapShapes[k].first]].tag2 & 0x20) == (spr.flags & 0x20))
            return k;
    return -1;
}

int32_t clipMapClaimSprite(int16_t sprite, int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax)
{
    int32_t const k = clipMapNextShape(sprite, -1);
    if (k < 0) return 0;
    const SpriteRecord &spr = sprites[sprite];
    const ClipMapShape &shape = clipMapShapes[k];
    Reference const     ref = referenceOf(clipMapWorld.sectors[clipMapShapeSectors[shape.first]]);
    // The radius is scaled by the placed sprite's scale over the pivot's. For example, a radius of
    // 1000 with scales 64 against 32 reaches 2000, and 976 after the 1024 below.
    int64_t             reach = (uint32_t(shape.radius) * spr.xscale) / ref.xscale;
    if (isFloorSprite(spr)) {
        int64_t const ry = (uint32_t(shape.radius) * spr.yscale) / ref.yscale;
        if (ry > reach) reach = ry;
    }
    reach -= 1024;
    // The sprite is listed only when its reach overlaps the box and the sprite list has room.
    if (spr.x >= xmin - reach && spr.x <= xmax + reach && spr.y >= ymin - reach && spr.y <= ymax + reach &&
        clipSpriteCount < kClipMaxSprites)
        clipSpriteList[clipSpriteCount++] = sprite;
    // 1 means the sprite has a shape, and so is claimed, whether or not it was listed.
    return 1;
}

int32_t clipMapPlaceShape(int32_t k, int16_t sprite, int32_t *cursor, const Vec3 *mover)
{
    const ClipMapShape &shape = clipMapShapes[k];
    const SpriteRecord &spr = sprites[sprite];
    Reference const     ref = referenceOf(clipMapWorld.sectors[clipMapShapeSectors[shape.first]]);
    int32_t const       turn = (spr.ang - ref.ang) & 2047;
    bool const          noTurn = ref.flags & 2;

    // 22-bit fixed-point ratios: equal scales give 1 << 22, which leaves relative coordinates
    // unchanged under mulscale22.
    int32_t const scaleX = int32_t((int64_t(spr.xscale) << 22) / ref.xscale);
    int32_t const scaleY = int32_t((int64_t(spr.yscale) << 22) / ref.yscale);
    int32_t       sx, sy, sz, fx = (spr.flags & 4) ? -1 : 1, fy = 1;
    // Floor sprites scale y by yscale and heights by xscale; other sprites scale x and y by xscale
    // and heights by yscale.
    if (isFloorSprite(spr)) {
        sx = scaleX, sy = scaleY, sz = scaleX;
        fy = (spr.flags & 8) ? -1 : 1;
    } else {
        sx = sy = scaleX, sz = scaleY;
    }
    // Shapes with flag 2 are never flipped or turned. Otherwise -1 means exactly one of the x and
    // y flips applies, and then the mirrored walls are used.
    int32_t const result = noTurn ? 1 : fx * fy;
    // Each placement picks its own walls, so a mirrored shape does not leave the next one mirrored.
    walls = result < 0 ? clipMapMirroredWalls : clipMapWorld.walls;

    int32_t pz = spr.z;
    int32_t const height = (spr.picnum >= 0 && spr.picnum < kMaxTiles) ? tileSizes[spr.picnum].height : 0;
    int32_t const lift = int32_t(uint32_t(height) * spr.yscale * 2);
    // The pivot's z is adjusted by twice the tile height times yscale when only one of the two
    // sprites has the centred flag.
    if ((spr.flags & kSpriteCentered) && !(ref.flags & kSpriteCentered)) pz += lift;
    if (!(spr.flags & kSpriteCentered) && (ref.flags & kSpriteCentered)) pz -= lift;

    // Sine and cosine of the turn, with a 2048-step circle. The >> 14 below takes the table's
    // values as fractions of 16384.
    int32_t const sn = sineTable[turn & 2047], cs = sineTable[(turn + 512) & 2047];
    // The clip sector list and the caller's cursor restart for each placement.
    clipSectorCount = 0;
    *cursor = 0;
    memset(clipSectorMap, 0, size_t((sectorCount + 7) >> 3));
    for (int32_t q = shape.first; q <= shape.last; q++) {
        int32_t const s = clipMapShapeSectors[q];
        SectorRecord &sec = sectors[s];
        // The stored relative heights are scaled and moved to the placed pivot's z, overwriting
        // the clip-map world's floor and ceiling.
        sec.floorz = mulscale22(sz, getField(&sec, kRelFloor)) + pz;
        sec.ceilingz = mulscale22(sz, getField(&sec, kRelCeiling)) + pz;
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; w++) {
            WallRecord &wall = walls[w];
            int32_t     x = mulscale22(sx, getField(&wall, kRelX)), y = mulscale22(sy, getField(&wall, kRelY));
            // Flag 2 places walls by scale and offset alone, with no flip or turn.
            if (noTurn) {
                wall.x = x + spr.x, wall.y = y + spr.y;
                continue;
            }
            x *= fx, y *= fy;
            wall.x = int32_t(((int64_t(x) * cs - int64_t(y) * sn) >> 14) + spr.x);
            wall.y = int32_t(((int64_t(y) * cs + int64_t(x) * sn) >> 14) + spr.y);
        }
        // Only shape sectors that contain the mover's point go on the list.
        if (sectorContainsPoint(mover->x, mover->y, int16_t(s)) == 1) clipSectorListAdd(s);
    }
    // When the mover is in none of them, the list starts with the outer sector instead.
    if (clipSectorCount == 0) clipSectorListStart(clipMapShapeSectors[shape.last]);
    return result;
}

// Either pointer may be null. The save copies the current global counts and arrays, and the load
// makes the given world the global one.
void clipMapSwapWorld(ClipMapWorld *save, const ClipMapWorld *load)
{
    if (save) *save = {sectorCount, wallCount, sectors, walls};
    if (!load) return;
    sectorCount = load->sectorCount, wallCount = load->wallCount;
    sectors = load->sectors, walls = load->walls;
}

// The clip-map world is installed, and the caller's sector list and membership bits are saved.
// clipMapPassEnd with the same state must follow to put them back.
void clipMapPassBegin(ClipMapPassState *state)
{
    clipMapSwapWorld(&state->world, &clipMapWorld);
    state->sectorCount = clipSectorCount;
    memcpy(state->sectorList, clipSectorList, sizeof state->sectorList);
    memcpy(state->sectorMap, clipSectorMap, sizeof state->sectorMap);
}

// The saved world is restored, which also undoes the walls pointer a placement chose. The sector
// list and its bits return to their state before the pass.
void clipMapPassEnd(const ClipMapPassState *state)
{
    clipMapSwapWorld(nullptr, &state->world);
    clipSectorCount = state->sectorCount;
    memcpy(clipSectorList, state->sectorList, sizeof state->sectorList);
    memcpy(clipSectorMap, state->sectorMap, sizeof state->sectorMap);
}
