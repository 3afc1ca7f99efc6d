// renderkit.cpp: a frame, palette, tiles and maps to draw with, and a PNG writer.
#include "renderkit.h"

#include "voxel.h"
#include "voxelkit.h"

#include <algorithm>
#include <climits>
#include <random>

#include "sprite.h"

#include <zlib.h>

#include <cstdio>
#include <random>

#include "palette.h"
#include "render_pass.h"
#include "render_screen.h"
#include "render_state.h"
#include "render_view.h"
#include "ror.h"
#include "video.h"
#include "worldmap.h"

// The renderer's screen globals are set to this frame's size before renderAllocateBuffers, and the
// pixels are allocated after it; until release, frameBuffer points into pixels, so pixels must not
// be resized or reassigned while the renderer draws.
void RenderKitFrame::make(int32_t w, int32_t h)
{
    width = w, height = h;
    xdim = xres = w, ydim = yres = h;
    bpp = 8;
    renderAllocateBuffers();
    tablesXYAspect = tablesViewWidth = tablesViewingRange = -1;
    // The size_t product keeps a large w x h from overflowing int32 before the allocation; every
    // pixel starts as colour 0.
    pixels.assign(size_t(w) * size_t(h), 0);
    // Rows are packed with no padding, so pixel (x, y) is pixels[y * w + x], the same layout
    // renderKitWritePng reads with pitch w.
    bytesPerLine = w;
    renderMakeRowOffsets(w, h);
    renderTargetIsTile = 1;
    frameBuffer = pixels.data();
    // Inclusive bounds: a 320 x 200 frame gives a window of 0..319 by 0..199.
    renderSetViewWindow(0, 0, w - 1, h - 1);
    renderSetViewAspect(65536, 65536);
}

// The pixels are left untouched, so the drawn image can still be read or written out after
// release.
void RenderKitFrame::release()
{
    renderTargetIsTile = 0;
    frameBuffer = nullptr;
}

// Each colour i is split into ramp i >> 5 (eight ramps of 32) and level (i & 31) scaled to 0..255.
// For example, i = 100 gives ramp 3 and i & 31 = 4, so level = 4 * 255 / 31 = 32; tint {0, 0, 1}
// then makes it (0, 0, 32).
RenderKitPalette::RenderKitPalette()
{
    for (int32_t i = 0; i < 256; ++i) {
        int32_t const ramp = i >> 5, level = (i & 31) * 255 / 31;
        static const int32_t tint[8][3] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                           {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {2, 1, 0}};
        for (int32_t k = 0; k < 3; ++k) rgb[i][k] = uint8_t(tint[ramp][k] == 2 ? level : tint[ramp][k] * level);
    }
    // numShades matches the 32 rows filled below. Row r keeps the top three bits of colour c and
    // scales its low five bits. For example, c = 100 is 96 + 4: row 16 gives 96 + 4 * 16 / 32 =
    // 98, and row 31 gives 96 + 4 / 32 = 96, the darkest colour of that ramp.
    numShades = 32;
    // palookup[0] is a single global shared by every palette helper, so a second live instance
    // replaces the first one's table.
    paletteFreeLookup(0);
    maybe_alloc_palookup(0);
    // Row r keeps a colour's ramp and scales its level by (32 - r) / 32.
    for (int32_t r = 0; r < 32; ++r)
        for (int32_t c = 0; c < 256; ++c) palookup[0][r * 256 + c] = uint8_t((c & ~31) | ((c & 31) * (32 - r) / 32));
}

// Only the table is freed; numShades stays 32.
RenderKitPalette::~RenderKitPalette() { paletteFreeLookup(0); }

// Tiles are stored column-major, so p[c * 64 + r] is column c, row r.
void renderKitAddTiles(RenderTestTiles &tiles)
{
    for (int32_t t = 1; t <= 6; ++t) {
        uint8_t *p = tiles.add(t, 64, 64);
        for (int32_t c = 0; c < 64; ++c)
            for (int32_t r = 0; r < 64; ++r) {
                uint8_t v = 0;
                switch (t) {
                // The mortar (colour 8) lies on every 16th row and on columns where c plus 16 on
                // odd courses is a multiple of 32, so the joints shift half a brick each course.
                // For example, in rows 16..31 column 16 is a joint. The brick face varies over
                // 52..59.
                case 1: v = ((r % 16 == 0) || ((c + (r / 16 % 2) * 16) % 32 == 0)) ? 8 : uint8_t(32 + 20 + (c * 7 + r * 3) % 8); break;
                // The checker squares are 8 x 8: colour 31 where the square's column and row
                // indices add to an odd number, colour 10 otherwise.
                case 2: v = ((c / 8 + r / 8) & 1) ? 31 : 10; break;
                // The stripes are 4 columns wide and alternate between colours 108 and 120.
                case 3: v = uint8_t(96 + 12 + (c / 4 % 2) * 12); break;
                case 4: v = (c % 16 == 0 || r % 16 == 0) ? 4 : uint8_t(128 + 24); break;
                case 5: v = (c % 8 == 0 || r % 8 == 0) ? uint8_t(64 + 30) : uint8_t(64 + 8); break;
                // The gradient runs down the rows as 160 + r / 2, covering 160..191, which is all
                // of ramp 5.
                default: v = uint8_t(160 + r / 2); break;
                }
                p[c * 64 + r] = v;
            }
    }
}

void renderKitAddStatusBar(RenderTestTiles &tiles, int32_t barTile, int32_t iconTile)
{
    uint8_t *bar = tiles.add(barTile, 320, 40);
    for (int32_t c = 0; c < 320; ++c)
        for (int32_t r = 0; r < 40; ++r) {
            // The border is a 2-pixel frame around the bar plus 2-pixel dividers at each multiple
            // of 80 columns, which makes four panels.
            bool const border = r < 2 || r >= 38 || c < 2 || c >= 318 || c % 80 < 2;
            // Panel p (c / 80) gets a gauge over rows 12..27 that starts 10 columns into the panel
            // and is (p + 1) * 14 columns long. For example, panel 0 covers columns 10..23 and
            // panel 3 covers columns 250..305.
            bool const gauge = r >= 12 && r < 28 && c % 80 >= 10 && c % 80 < 10 + (c / 80 + 1) * 14;
            bar[c * 40 + r] = border ? uint8_t(31) : gauge ? uint8_t(32 + 24 + r % 4) : uint8_t(224 + 6 + (r + c) % 3);
        }
    uint8_t *icon = tiles.add(iconTile, 24, 24);
    for (int32_t c = 0; c < 24; ++c)
        for (int32_t r = 0; r < 24; ++r) {
            // (2c - 23, 2r - 23) is twice the offset from the centre (11.5, 11.5), so d is four
            // times the squared distance. The bounds 18² and 10² therefore keep pixels whose
            // distance lies between 5 and 9.
            int32_t const d = (2 * c - 23) * (2 * c - 23) + (2 * r - 23) * (2 * r - 23);
            icon[c * 24 + r] = d < 18 * 18 && d > 10 * 10 ? uint8_t(64 + 28) : 255;
        }
}

// The bar is placed at y = 160 << 16 with zoom 65536, and the icon at (290, 140) with zoom 98304
// (1.5 x 65536) and angle 300. Both are clipped to the whole frame.
void renderKitDrawOverlay(int32_t barTile, int32_t iconTile)
{
    renderDrawScreenTile(0, 160 << 16, 65536, 0, int16_t(barTile), 0, 0, 0x2 | 0x8 | 0x10 | 0x40, 0, 0, 0, 0,
                         xdim - 1, ydim - 1);
    renderDrawScreenTile(290 << 16, 140 << 16, 98304, 300, int16_t(iconTile), 0, 0, 0x2 | 0x8, 0, 0, 0, 0,
                         xdim - 1, ydim - 1);
}

void renderKitAddSpriteTiles(RenderTestTiles &tiles)
{
    // The grate has 4-pixel bars at the start of every 16 columns and rows; all other texels are
    // 255, the holes.
    uint8_t *g = tiles.add(7, 64, 64);
    for (int32_t c = 0; c < 64; ++c)
        for (int32_t r = 0; r < 64; ++r) g[c * 64 + r] = (c % 16 < 4 || r % 16 < 4) ? uint8_t(200 + (c + r) % 8) : 255;
    uint8_t *f = tiles.add(8, 32, 64);
    for (int32_t c = 0; c < 32; ++c)
        for (int32_t r = 0; r < 64; ++r) {
            // The head is a circle of radius 9 about (16, 10) in rows 0..19. The body is an
            // ellipse about row 42, and halving dy widens it vertically: at column 16 it spans
            // rows 29..55.
            int32_t const dx = c - 16, dy = r < 20 ? r - 10 : (r - 42) / 2;
            bool const inside = r < 20 ? dx * dx + dy * dy < 81 : dx * dx + dy * dy * 4 < 169;
            f[c * 64 + r] = inside ? uint8_t(224 + (r / 8) % 8) : 255;
        }
    // Tile 9 is drawn as a voxel model: a 12 x 12 x 16 tower with a walkway round it.
    tiles.add(9, 16, 16, 215);
    // level is static so that voxelData's pointer into it stays valid after return. The model is
    // therefore built on the first call only. Later calls reuse it, and a different lambda would
    // change nothing.
    static std::vector<uint8_t> level = voxelKitLevel(voxelKitModel(12, 12, 16, [](int32_t x, int32_t y, int32_t z) -> uint8_t {
        bool const tower = x >= 3 && x < 9 && y >= 3 && y < 9, walkway = z >= 10 && z < 12;
        return tower || walkway ? uint8_t(160 + (x + y + z) % 16) : 255;
    }));
    int32_t const slot = kRenderKitVoxel;
    voxelData[slot][0] = level.data();
    voxelBytes[slot][0] = int32_t(level.size());
    // voxelLevelOk is set true only when voxelCheckLevel returns 0.
    voxelLevelOk[slot][0] = voxelCheckLevel(level.data(), int32_t(level.size())) == 0;
    tileVoxels[9] = int16_t(slot);
}

void renderKitAddSprites(int32_t count, uint32_t seed)
{
    // All choices come from this one generator in a fixed call order, so the same seed on the same
    // map gives the same walls and sprites. Adding or moving an rng() call changes everything
    // drawn after it.
    std::mt19937 rng(seed);
    for (int32_t w = 0; w < wallCount; ++w)
        if (walls[w].nextsector >= 0 && rng() % 8 == 0) {
            walls[w].flags = uint16_t(walls[w].flags | 0x10);
            walls[w].overpicnum = 7;
            if (rng() % 3 == 0) walls[w].flags = uint16_t(walls[w].flags | 0x80);
        }
    for (int32_t k = 0; k < count && sectorCount > 0; ++k) {
        int16_t const s = int16_t(rng() % uint32_t(sectorCount));
        const SectorRecord &sec = sectors[s];
        int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
        for (int32_t w = sec.firstwall; w < sec.firstwall + sec.wallcount; ++w) {
            minX = std::min(minX, walls[w].x), maxX = std::max(maxX, walls[w].x);
            minY = std::min(minY, walls[w].y), maxY = std::max(maxY, walls[w].y);
        }
        int16_t const i = spriteInsert(s, 0);
        if (i < 0) break;
        SpriteRecord &spr = sprites[i];
        // The point lies at least 64 units inside the sector's bounding box. The max(1, ...) keeps
        // the modulus non-zero for boxes 128 units wide or less, which then put the sprite at minX
        // + 64. For example, a box of 0..1024 gives 64..959.
        spr.x = minX + 64 + int32_t(rng() % uint32_t(std::max(1, maxX - minX - 128)));
        spr.y = minY + 64 + int32_t(rng() % uint32_t(std::max(1, maxY - minY - 128)));
        spr.z = sec.floorz;
        spr.picnum = 8;
        // The scale is 40..79 and the angle is 0..2047.
        spr.xscale = spr.yscale = uint8_t(40 + rng() % 40);
        spr.ang = int16_t(rng() % 2048);
        spr.flags = 0;
        // The cases run in order, and each later match overrides flags and picnum, while 0x2 is
        // ORed in last. For example, k = 19 first becomes a grate, then flags 0x20, then the voxel
        // tile 9, and finally gains 0x2.
        if (k % 4 == 3) spr.flags = 0x10, spr.picnum = 7;
        if (k % 6 == 1) spr.flags = 0x20, spr.z = sec.floorz - 64;   // lying on the floor
        if (k % 6 == 2) {   // sloped, resting on the floor at its centre
            int32_t const slope = int32_t(rng() % 4096) - 2048;
            spr.flags = 0x30, spr.picnum = 7, spr.z = sec.floorz - 1024;
            // The signed slope is split into its low byte (xoffset) and bits 8..15 (yoffset). For
            // example, -2 gives xoffset 0xFE and yoffset 0xFF.
            spr.xoffset = int8_t(uint8_t(slope & 255)), spr.yoffset = int8_t(uint8_t((slope >> 8) & 255));
        }
        if (k % 7 == 5) spr.flags = 0, spr.picnum = 9;   // drawn as its voxel model
        if (k % 5 == 4) spr.flags = uint16_t(spr.flags | 0x2);
    }
}

int16_t renderKitBoxRoom(int32_t w, int32_t h)
{
    worldTestReset();
    // After the reset, this sector's walls are the last ones added, which is why the loop below
    // runs from firstwall to wallCount.
    int16_t const s = addSector({{{0, 0}, {w, 0}, {w, h}, {0, h}}}, -16384, 0);
    for (int32_t i = sectors[s].firstwall; i < wallCount; ++i) walls[i].picnum = 1, walls[i].xscale = walls[i].yscale = 8;
    sectors[s].floorpicnum = 2;
    sectors[s].ceilingpicnum = 3;
    return s;
}

namespace {

// A wall runs from its point to its nextpoint. Two walls share an edge when one runs the other's
// edge in reverse, and each is then linked to the other. A repeated call rewrites the same links,
// and sectors with no shared edge are left unchanged.
void linkWalls(int16_t a, int16_t b)
{
    for (int16_t w = sectors[a].firstwall; w < sectors[a].firstwall + sectors[a].wallcount; ++w)
        for (int16_t v = sectors[b].firstwall; v < sectors[b].firstwall + sectors[b].wallcount; ++v) {
            const WallRecord &p = walls[w], &pe = walls[p.nextpoint], &q = walls[v], &qe = walls[q.nextpoint];
            if (p.x == qe.x && p.y == qe.y && pe.x == q.x && pe.y == q.y) {
                walls[w].nextwall = v, walls[w].nextsector = b;
                walls[v].nextwall = w, walls[v].nextsector = a;
            }
        }
}

}  // namespace

void renderKitMaze(int32_t cols, int32_t rows, uint32_t seed)
{
    worldTestReset();
    std::mt19937 rng(seed);
    constexpr int32_t kCell = 1024;
    // Rooms are added row by row after the reset, so sector index equals cell index r * cols + c.
    // linkWalls below relies on this.
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) {
            int32_t const x = c * kCell, y = r * kCell;
            // Ceilings fall between -12288 and -19456 in 1024 steps, and floors between -1024 and
            // 1536 in 512 steps.
            int32_t const ceiling = -12288 - int32_t(rng() % 8) * 1024;
            int32_t const floor = int32_t(rng() % 6) * 512 - 1024;
            int16_t const s = addSector({{{x, y}, {x + kCell, y}, {x + kCell, y + kCell}, {x, y + kCell}}}, ceiling, floor);
            sectors[s].floorpicnum = int16_t(rng() % 2 ? 2 : 5);
            sectors[s].ceilingpicnum = int16_t(rng() % 2 ? 3 : 6);
            sectors[s].floorshade = int8_t(rng() % 4);
            for (int32_t i = sectors[s].firstwall; i < wallCount; ++i) {
                walls[i].picnum = int16_t(rng() % 2 ? 1 : 4);
                walls[i].xscale = walls[i].yscale = 8;
            }
        }
    // Random depth-first spanning tree, then one extra opening in ten.
    std::vector<uint8_t> seen(size_t(cols * rows), 0);
    std::vector<int32_t> stack = {0};
    seen[0] = 1;
    // Each step opens the wall to a random unseen neighbour and moves there, and a dead end pops
    // back. Every cell is marked exactly once, so the maze gets cols * rows - 1 openings and every
    // room can be reached.
    while (!stack.empty()) {
        int32_t const cell = stack.back();
        int32_t const c = cell % cols, r = cell / cols;
        int32_t next[4], n = 0;
        if (c > 0 && !seen[size_t(cell - 1)]) next[n++] = cell - 1;
        if (c < cols - 1 && !seen[size_t(cell + 1)]) next[n++] = cell + 1;
        if (r > 0 && !seen[size_t(cell - cols)]) next[n++] = cell - cols;
        if (r < rows - 1 && !seen[size_t(cell + cols)]) next[n++] = cell + cols;
        if (n == 0) {
            stack.pop_back();
            continue;
        }
        int32_t const to = next[rng() % uint32_t(n)];
        seen[size_t(to)] = 1;
        linkWalls(int16_t(cell), int16_t(to));
        stack.push_back(to);
    }
    // Each right or down neighbour pair opens with a chance of one in ten. A pair already in the
    // tree is simply linked again.
    for (int32_t cell = 0; cell < cols * rows; ++cell) {
        if (cell % cols < cols - 1 && rng() % 10 == 0) linkWalls(int16_t(cell), int16_t(cell + 1));
        if (cell / cols < rows - 1 && rng() % 10 == 0) linkWalls(int16_t(cell), int16_t(cell + cols));
    }
}

void renderKitStackedRooms()
{
    worldTestReset();
    addSector({{{0, 0}, {2048, 0}, {2048, 4096}, {0, 4096}}}, -16384, 0);
    addSector({{{2048, 0}, {4096, 0}, {4096, 4096}, {2048, 4096}}}, -16384, 0);
    addSector({{{2048, 0}, {4096, 0}, {4096, 4096}, {2048, 4096}}}, -40000, -16384);
    addSector({{{0, 0}, {2048, 0}, {2048, 4096}, {0, 4096}}}, -40000, -16384);
    // Portals join the rooms of one level only: 0 with 1 below, 2 with 3 above.
    for (int16_t s : {int16_t(0), int16_t(2)}) linkWalls(s, int16_t(s + 1));
    for (int32_t i = 0; i < wallCount; ++i) walls[i].picnum = 1, walls[i].xscale = walls[i].yscale = 8;
    for (int32_t s = 0; s < 4; ++s) sectors[s].floorpicnum = 2, sectors[s].ceilingpicnum = 3;
    // The links as a map file stores them in the records' fields, then the tables from them.
    int16_t const lowerWest = wallAt(1, 2048, 4096), upperWest = wallAt(2, 2048, 4096);
    // The group and wall-link calls run with rorEditorMode at 1, and rorUpdate runs only after it
    // is set back to 0.
    rorEditorMode = 1;
    rorSetSectorGroup(1, 0, 0);
    rorSetSectorGroup(2, 1, 0);
    rorSetWallLink(lowerWest, 0, upperWest);
    rorSetWallLink(upperWest, 1, lowerWest);
    rorEditorMode = 0;
    rorUpdate(0);
}

bool renderKitBuildMap(const std::string &name)
{
    if (name == "stacked") {
        renderKitStackedRooms();
        return true;
    }
    if (name == "box") {
        renderKitBoxRoom();
        return true;
    }
    if (name == "maze") {
        renderKitMaze(20, 10, 1);
        return true;
    }
    if (name == "tworooms") {
        worldTestReset();
        addSector({{{0, 0}, {4096, 0}, {4096, 4096}, {0, 4096}}}, -16384, 0);
        // The second room shares the edge at x = 4096 with the first but has its own heights. The
        // portals are linked before the tiles are set.
        addSector({{{4096, 0}, {8192, 0}, {8192, 4096}, {4096, 4096}}}, -12288, -2048);
        linkPortals();
        for (int32_t i = 0; i < wallCount; ++i) walls[i].picnum = 1, walls[i].xscale = walls[i].yscale = 8;
        for (int32_t s = 0; s < 2; ++s) sectors[s].floorpicnum = 2, sectors[s].ceilingpicnum = 3;
        return true;
    }
    if (name == "slopes" || name == "sky") {
        // The maze with every floor sloped (and every ceiling sloped, or a sky).
        renderKitMaze(20, 10, 1);
        for (int32_t s = 0; s < sectorCount; ++s) {
            sectors[s].floorflags |= 2;
            // Floor slopes span -800..800 and ceiling slopes -600..600. For example, sector 5 gets
            // 1985 % 1601 - 800 = -416 and 1055 - 600 = 455.
            sectors[s].floorslope = int16_t((s * 397) % 1601 - 800);
            if (name == "sky") {
                sectors[s].ceilingflags |= 1;
            } else {
                sectors[s].ceilingflags |= 2;
                sectors[s].ceilingslope = int16_t((s * 211) % 1201 - 600);
            }
        }
        return true;
    }
    return false;
}

namespace {

// A PNG chunk is a big-endian length, a 4-byte type, the data, then a CRC-32 over the type and
// data but not the length. With empty data, as for IEND, only the 12 bytes of head and tail are
// written.
void putChunk(FILE *f, const char *type, const std::vector<uint8_t> &data)
{
    uint8_t head[8] = {uint8_t(data.size() >> 24), uint8_t(data.size() >> 16), uint8_t(data.size() >> 8),
                       uint8_t(data.size()), uint8_t(type[0]), uint8_t(type[1]), uint8_t(type[2]), uint8_t(type[3])};
    uLong crc = crc32(0, head + 4, 4);
    if (!data.empty()) crc = crc32(crc, data.data(), uInt(data.size()));
    uint8_t tail[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    fwrite(head, 1, 8, f);
    if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
    fwrite(tail, 1, 4, f);
}

}  // namespace

int32_t renderKitWritePng(const std::string &path, const uint8_t *pixels, int32_t w, int32_t h, int32_t pitch,
                          const uint8_t (*rgb)[3])
{
    // Each row is prefixed by filter byte 0 and copied from its pitch-spaced start. A 320 x 200
    // image therefore gives 200 * 321 = 64200 raw bytes.
    std::vector<uint8_t> raw;
    raw.reserve(size_t(h) * size_t(w + 1));
    for (int32_t y = 0; y < h; ++y) {
        raw.push_back(0);   // no filter
        raw.insert(raw.end(), pixels + size_t(y) * size_t(pitch), pixels + size_t(y) * size_t(pitch) + size_t(w));
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    // compressBound sizes the buffer for the worst case, and compress2 writes the zlib stream that
    // IDAT carries.
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK) return -1;
    packed.resize(packedSize);

    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return -1;
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    fwrite(signature, 1, 8, f);
    // The IHDR chunk holds big-endian width and height, bit depth 8, colour type 3 (paletted), and
    // zero compression, filter and interlace.
    std::vector<uint8_t> header = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                                   uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h),
                                   8, 3, 0, 0, 0};
    putChunk(f, "IHDR", header);
    // All 256 palette entries are written, so rgb must have 256 rows.
    std::vector<uint8_t> plte(768);
    for (int32_t i = 0; i < 256; ++i)
        for (int32_t k = 0; k < 3; ++k) plte[size_t(i * 3 + k)] = rgb[i][k];
    putChunk(f, "PLTE", plte);
    putChunk(f, "IDAT", packed);
    putChunk(f, "IEND", {});
    // A failing fclose makes the whole call fail, since buffered bytes may not have reached the
    // file.
    return fclose(f) == 0 ? 0 : -1;
}
