// render_fixture.h: a headless 8-bit frame with guard bands, the renderer's per-resolution
// buffers, a hand-set view and small maps for the 3D pass tests.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render_edges.h"
#include "render_loops.h"
#include "render_pass.h"
#include "render_standin.h"
#include "render_visit.h"

// Every frame byte starts as this value: a pixel still holding it after a draw was never written,
// and a guard byte holding anything else shows a write off the frame.
constexpr uint8_t kSentinel = 0xEE;

struct RenderFixture : ::testing::Test {
    static constexpr int32_t kGuard = 16;
    int32_t frameW = 0, frameH = 0, pitch = 0;
    std::vector<uint8_t> frame;
    // Eight per-column arrays, one entry per frame column, which makeFrame hands to the renderer
    // as its column limits and edge rows.
    std::vector<int16_t> limits[8];
    std::vector<int32_t> rowOffsets, angles, rowTables;
    std::vector<SectorRecord> sectorStore = std::vector<SectorRecord>(kMaxSectors);
    std::vector<WallRecord> wallStore = std::vector<WallRecord>(kMaxWalls);
    std::vector<SpriteRecord> spriteStore = std::vector<SpriteRecord>(kMaxSprites);
    std::vector<SpriteRecord> viewSpriteStore = std::vector<SpriteRecord>(2560);

    // Order matters: makeFrame creates the column arrays that setWindow writes, and setWindow sets
    // viewingRange through setAspect before setAngle scales by it.
    void SetUp() override
    {
        sectors = sectorStore.data();
        walls = wallStore.data();
        sprites = spriteStore.data();
        viewSprites = viewSpriteStore.data();
        sectorCount = 0;
        wallCount = 0;
        // -1 heads leave every sprite list empty; the loop also covers index kMaxSectors.
        for (int32_t s = 0; s <= kMaxSectors; ++s) sectorSpriteHead[s] = -1;
        renderBunchDrawer = classicDrawBunchFlat;
        renderMirrorPass = 0;
        automapEnabled = 0;
        rorGroupCount = 0;
        makeFrame(200, 150);
        setWindow(20, 10, 179, 109);
        setAngle(0);
    }

    // The frame vector is destroyed with the fixture, so the renderer's pointer into it and the
    // tile-target flag are cleared.
    void TearDown() override
    {
        renderTargetIsTile = 0;
        frameBuffer = nullptr;
    }

    // The frame sits inside guard bands; everything starts as the sentinel. Drawing goes
    // to it as to a render-target tile, which the draw lock leaves in place.
    void makeFrame(int32_t w, int32_t h)
    {
        // With the default 200 x 150 frame: pitch 232, a 232 x 182 byte block, and drawing starts
        // 16 x 232 + 16 = 3728 bytes in.
        frameW = w, frameH = h, pitch = w + 2 * kGuard;
        frame.assign(size_t(pitch) * size_t(h + 2 * kGuard), kSentinel);
        xdim = w, ydim = h;
        bytesPerLine = pitch;
        loopBytesPerLine = pitch;
        renderTargetIsTile = 1;
        frameBuffer = frame.data() + kGuard * pitch + kGuard;
        for (auto &l : limits) l.assign(size_t(w), 0);
        columnCeilingLimit = limits[0].data(), columnFloorLimit = limits[1].data();
        viewColumnTop = limits[2].data(), viewColumnBottom = limits[3].data();
        ceilingEdgeRows = limits[4].data(), floorEdgeRows = limits[5].data();
        nextCeilingEdgeRows = limits[6].data(), nextFloorEdgeRows = limits[7].data();
        rowOffsets.resize(size_t(h + 1));
        for (int32_t i = 0; i <= h; ++i) rowOffsets[size_t(i)] = i * pitch;
        frameRowOffsets = rowOffsets.data();
        angles.assign(size_t(w), 0);
        viewColumnAngle = angles.data();
        // 8h ints: with h = 150 the reciprocal table starts at 0, the depth table at 600, and the
        // bias is 300.
        rowTables.assign(size_t(h) * 8, 0);
        rowReciprocalTable = rowTables.data();
        rowDepthTable = rowTables.data() + 4 * h;
        rowTableBias = 2 * h;
        tablesXYAspect = tablesViewWidth = tablesViewingRange = -1;
    }

    // 16.16 fixed point: with range and yx both 65536 and a 160-column window, both inverses are
    // 65536, the projection scale 32768 and the clip scale 131072.
    void setAspect(int32_t range, int32_t yx)
    {
        viewingRange = range;
        viewingRangeInverse = int32_t((int64_t(1) << 32) / range);
        viewYXAspect = yx;
        viewXYAspect = int32_t((int64_t(1) << 32) / yx);
        viewProjectionScale = int32_t(int64_t(viewWidth) * yx / 320);
        viewClipScale = int32_t(int64_t(viewXYAspect) * 320 / viewWidth);
    }

    void setWindow(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        viewWindowX1 = x1, viewWindowY1 = y1, viewWindowX2 = x2, viewWindowY2 = y2;
        // The default window (20, 10, 179, 109) gives width 160, half 80, height 100 and
        // reciprocal 2^32 / 160 = 26843545.
        viewWidth = x2 - x1 + 1;
        viewHalfWidth = viewWidth >> 1;
        viewHeight = y2 - y1 + 1;
        viewWidthRecip = int32_t((int64_t(1) << 32) / viewWidth);
        // Columns outside the window get top 1 and bottom 0, an empty span; inside, the bottom is
        // one past y2.
        for (int32_t x = 0; x < frameW; ++x) {
            bool const in = x >= x1 && x <= x2;
            viewColumnTop[x] = int16_t(in ? y1 : 1);
            viewColumnBottom[x] = int16_t(in ? y2 + 1 : 0);
        }
        // This resets any earlier aspect to unit, so a test needing another must call setAspect
        // after setWindow, then setAngle.
        setAspect(65536, 65536);
    }

    // Camera angle 0..2047 as sine and cosine x 16384.
    void setAngle(int32_t a)
    {
        // 2048 units per turn: a = 512 is a quarter turn, giving cos 0 and sin 16384.
        double const t = a * M_PI / 1024.0;
        viewAngle = int16_t(a);
        viewCos = int32_t(std::cos(t) * 16384.0);
        viewSin = int32_t(std::sin(t) * 16384.0);
        viewCosRange = int32_t((int64_t(viewCos) * viewingRange) >> 16);
        viewSinRange = int32_t((int64_t(viewSin) * viewingRange) >> 16);
    }

    // One wall loop per list, clockwise on the map (y down); returns the sector.
    int16_t addSector(const std::vector<std::vector<Vec2>> &loops, int32_t ceilingz, int32_t floorz)
    {
        // Appends the sector; its walls follow those already stored, so sectors are added one
        // after another.
        int16_t const s = sectorCount++;
        SectorRecord &sec = sectors[s];
        sec = SectorRecord{};
        sec.firstwall = wallCount;
        sec.ceilingz = ceilingz;
        sec.floorz = floorz;
        for (const auto &loop : loops) {
            int16_t const first = wallCount;
            for (size_t i = 0; i < loop.size(); ++i) {
                WallRecord &w = walls[wallCount];
                w = WallRecord{};
                w.x = loop[i].x, w.y = loop[i].y;
                // The last wall of each loop points back to the loop's first; every wall starts
                // solid, with no neighbour, until linkPortals.
                w.nextpoint = int16_t(i + 1 < loop.size() ? wallCount + 1 : first);
                w.nextwall = w.nextsector = -1;
                w.xscale = w.yscale = 8;
                ++wallCount;
            }
        }
        sec.wallcount = int16_t(wallCount - sec.firstwall);
        return s;
    }

    // Joins walls that run between the same two points in opposite directions.
    void linkPortals()
    {
        // Compares every wall with every wall, its own sector included; each wall sets only its
        // own link, and both sides end up linked because each is visited.
        for (int32_t s = 0; s < sectorCount; ++s)
            for (int32_t w = sectors[s].firstwall; w < sectors[s].firstwall + sectors[s].wallcount; ++w)
                for (int32_t t = 0; t < sectorCount; ++t)
                    for (int32_t v = sectors[t].firstwall; v < sectors[t].firstwall + sectors[t].wallcount; ++v) {
                        const WallRecord &a = walls[w], &b = walls[v];
                        const WallRecord &an = walls[a.nextpoint], &bn = walls[b.nextpoint];
                        if (a.x == bn.x && a.y == bn.y && an.x == b.x && an.y == b.y) {
                            walls[w].nextwall = int16_t(v);
                            walls[w].nextsector = int16_t(t);
                        }
                    }
    }

    // Coordinates are relative to the frame's origin, so the guard offset is added; at(0, 0) with
    // the default frame reads byte 3728.
    uint8_t at(int32_t x, int32_t y) const { return frame[size_t((y + kGuard) * pitch + x + kGuard)]; }
    // x and y may lie in the guard bands.
    bool inWindow(int32_t x, int32_t y) const
    {
        return x >= viewWindowX1 && x <= viewWindowX2 && y >= viewWindowY1 && y <= viewWindowY2;
    }
};
