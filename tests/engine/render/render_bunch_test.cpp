// What the bunch drawing leaves behind and how it treats portals: the sprite-clip records of
// each kind and the rows they keep (against a float projection of the heights), the two-sky
// rule, the 0x02 and 0x20 portal flags, the room-over-room branches of the solid ending and
// of the layered levels, and, over random maze frames, the masked-wall list, the records of
// walls met closed and the open-column count.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "render_fixture.h"
#include "render_layered.h"
#include "renderkit.h"
#include "ror.h"
#include "sector.h"

namespace {

struct Record {
    int32_t kind;
    std::vector<int16_t> rows;
};

// Room 0 (0..4096 x 0..8192) with its east side split in three walls on x = 4096; the
// middle one is a portal to room 1 (4096..8192 x 2048..6144). The camera stands at
// (1024, 4096, 0) looking east, so the three walls lie at one depth, 3072, and the portal
// spans the middle two thirds of the view.
struct BunchTest : RenderFixture {
    static constexpr int32_t kDepth = 3072;
    static constexpr uint8_t kOverColour = 90;
    int16_t north = -1, portal = -1, south = -1, back = -1;

    void SetUp() override
    {
        RenderFixture::SetUp();
        sceneVisibility = 0;   // every surface in its own colour
        addSector({{{0, 0}, {4096, 0}, {4096, 2048}, {4096, 6144}, {4096, 8192}, {0, 8192}}}, -24576, 24576);
        addSector({{{4096, 2048}, {8192, 2048}, {8192, 6144}, {4096, 6144}}}, -24576, 24576);
        linkPortals();
        north = wallAt(0, 4096, 0);
        portal = wallAt(0, 4096, 2048);
        south = wallAt(0, 4096, 6144);
        back = walls[portal].nextwall;
        // Wall w in colour 40 + w, ceiling of s in 100 + s, floor in 120 + s.
        for (int32_t w = 0; w < wallCount; ++w) {
            tiles.add(200 + w, 16, 16, uint8_t(40 + w));
            walls[w].picnum = int16_t(200 + w);
            walls[w].xscale = walls[w].yscale = 8;
        }
        for (int32_t s = 0; s < sectorCount; ++s) {
            tiles.add(300 + s, 16, 16, uint8_t(100 + s));
            tiles.add(320 + s, 16, 16, uint8_t(120 + s));
            sectors[s].ceilingpicnum = int16_t(300 + s);
            sectors[s].floorpicnum = int16_t(320 + s);
        }
        tiles.add(250, 16, 16, kOverColour);
        walls[portal].overpicnum = 250;
    }
    void TearDown() override
    {
        renderBunchDrawer = classicDrawBunch;
        layerLevel = 8;
        layerGroup = -1;
        rorUpdate(1);
        layerLinkedMode = layerLinkedWallSeen = layerDirection = 0;
        RenderFixture::TearDown();
    }

    void look() { renderDrawSectors(1024, 4096, 0, 0, 100 << 16, 0); }
    void neighbour(int32_t ceilingz, int32_t floorz) { sectors[1].ceilingz = ceilingz, sectors[1].floorz = floorz; }

    // Where height z meets the plane x = 4096 in the view, as a float row: 16 z units per
    // map unit and, at a y/x aspect of 1, a row 4/5 of a column's angle.
    double rowOf(int32_t z) const
    {
        double const r = viewHorizon + double(z) * viewHalfWidth / (1.25 * 16 * kDepth);
        return std::min(std::max(r, 0.0), double(viewHeight));
    }

    int32_t scanOf(int16_t wall) const
    {
        for (int32_t z = 0; z < numscans; ++z)
            if (scanWall[z] == wall) return z;
        return -1;
    }
    std::vector<Record> recordsOf(int16_t wall) const
    {
        std::vector<Record> out;
        for (int32_t n = 0; n < spriteClipCount; ++n) {
            int32_t const z = spriteClipScans[n];
            if (scanWall[z] != wall) continue;
            Record r{spriteClipKinds[n], {}};
            if (r.kind != kClipHidesAll)
                r.rows.assign(spriteClipBuffer + spriteClipStarts[n],
                              spriteClipBuffer + spriteClipStarts[n] + (scanX2[z] - scanX1[z] + 1));
            out.push_back(r);
        }
        return out;
    }
    static std::vector<int32_t> kindsOf(const std::vector<Record> &records)
    {
        std::vector<int32_t> k;
        for (const Record &r : records) k.push_back(r.kind);
        return k;
    }
    bool sectorScanned(int16_t s) const
    {
        for (int32_t z = 0; z < numscans; ++z)
            if (scanSector[z] == s) return true;
        return false;
    }
    // Window pixel of the view column in the middle of the portal.
    uint8_t pixel(int32_t row) const { return at(viewWindowX1 + viewHalfWidth, viewWindowY1 + row); }
    int32_t rowNear(int32_t z, int32_t offset) const { return int32_t(std::lround(rowOf(z))) + offset; }
};

// Own room: ceiling -24576 (row 18), floor 24576 (row 82); the eye at 0 between them.
TEST_F(BunchTest, PortalRecordsTheirKindsAndRows)
{
    struct Case {
        const char *name;
        int32_t nc, nf;
        uint16_t flags;
        std::vector<int32_t> kinds;
        int32_t upperZ, lowerZ;   // heights whose rows a kind 1 and a kind 2 record hold
        bool visits;
    };
    const Case kCases[] = {
        {"neighbour ceiling below the eye", 12288, 24576, 0, {1}, 12288, 0, true},
        {"neighbour floor above the eye", -24576, -12288, 0, {2}, 0, -12288, true},
        {"neighbour higher and lower", -36000, 36000, 0, {1, 2}, -24576, 24576, true},
        {"equal heights", -24576, 24576, 0, {}, 0, 0, true},
        {"neighbour shut: one hiding record", 12288, 12288, 0, {0}, 0, 0, false},
        {"opening drawn solid", -36000, 36000, 0x20, {1, 2, 0}, -24576, 24576, false},
    };
    for (const Case &c : kCases) {
        neighbour(c.nc, c.nf);
        walls[portal].flags = c.flags;
        look();
        std::vector<Record> const records = recordsOf(portal);
        ASSERT_EQ(kindsOf(records), c.kinds) << c.name;
        for (const Record &r : records) {
            if (r.kind == kClipHidesAll) continue;
            double const want = rowOf(r.kind == kClipUpper ? c.upperZ : c.lowerZ);
            for (size_t i = 0; i < r.rows.size(); ++i)
                EXPECT_NEAR(r.rows[i], want, 1.0) << c.name << " kind " << r.kind << " column " << i;
        }
        EXPECT_EQ(sectorScanned(1), c.visits) << c.name;
        EXPECT_EQ(renderBitTest(visitedSectorBits, 1) != 0, c.visits) << c.name;
        EXPECT_EQ(kindsOf(recordsOf(north)), std::vector<int32_t>{0}) << c.name;
        // A shut portal leaves its columns with equal limits: no row to draw, yet open.
        int32_t const z = scanOf(portal);
        EXPECT_EQ(openColumnCount, c.visits || c.flags ? 0 : scanX2[z] - scanX1[z] + 1) << c.name;
    }
    // The opening drawn solid shows the wall's over-tile between the neighbour's planes.
    EXPECT_EQ(pixel(viewHeight / 2), kOverColour);
}

// Both ceilings parallaxed: no upper part, no ceiling limit moved, no upper record; the
// same for floors. One parallaxed plane alone changes nothing.
TEST_F(BunchTest, TwoSkiesMeetWithoutAWallBetweenThem)
{
    struct Case { uint16_t own, other; bool parts; };
    for (const Case &c : {Case{0, 0, true}, Case{1, 0, true}, Case{0, 1, true}, Case{1, 1, false}}) {
        sectors[0].ceilingflags = sectors[0].floorflags = c.own;
        sectors[1].ceilingflags = sectors[1].floorflags = c.other;
        // Upper and lower parts with records: the neighbour is lower and higher than the eye.
        neighbour(12288, -12288);
        look();
        int32_t const upper = pixel(rowNear(-24576, 4)), lower = pixel(rowNear(24576, -4));
        EXPECT_EQ(upper == 40 + portal, c.parts) << c.own << "/" << c.other << " upper " << upper;
        EXPECT_EQ(lower == 40 + portal, c.parts) << c.own << "/" << c.other << " lower " << lower;
        // Higher and lower on the other side: no parts, a record for each side.
        neighbour(-36000, 36000);
        look();
        std::vector<int32_t> const want = c.parts ? std::vector<int32_t>{1, 2} : std::vector<int32_t>{};
        EXPECT_EQ(kindsOf(recordsOf(portal)), want) << c.own << "/" << c.other;
    }
}

// Flag 0x02: the part below the opening takes tile, shade and palette from the wall on the
// far side; the part above keeps this wall's.
TEST_F(BunchTest, LowerPartFromTheFarWall)
{
    neighbour(-12288, 12288);   // parts above row 34 and below row 66
    walls[back].pal = 1;        // palette 1 shows each colour one higher
    look();
    int32_t const above = rowNear(-24576, 4), below = rowNear(24576, -4);
    EXPECT_EQ(pixel(above), 40 + portal);
    EXPECT_EQ(pixel(below), 40 + portal);
    walls[portal].flags = 0x02;
    look();
    EXPECT_EQ(pixel(above), 40 + portal);
    EXPECT_EQ(pixel(below), 40 + back + 1);
}

// The solid ending keeps a wall's columns open beyond a linked plane: with the eye below
// the floor and a floor link the ceiling limit moves down to the floor's edge, with the eye
// above the ceiling and a ceiling link the floor limit moves up to the ceiling's edge;
// otherwise the columns close.
TEST_F(BunchTest, SolidEndingOpensOntoLinkedRooms)
{
    static int32_t drawn;
    renderBunchDrawer = [](int32_t b) {
        if (drawn++ == 0) classicDrawBunch(b);   // room 0's bunch only
    };
    struct Case { int32_t ceilingz, floorz, side; bool limitIsCeiling; int32_t z; };
    for (const Case &c : {Case{-24576, -4096, 1, true, -4096}, Case{4096, 24576, 0, false, 4096}}) {
        sectors[0].ceilingz = c.ceilingz, sectors[0].floorz = c.floorz;
        rorSetWallLink(north, c.side, portal);   // any wall with a sector beyond will do
        drawn = 0;
        look();
        int32_t const z = scanOf(north);
        ASSERT_GE(z, 0);
        int32_t open = 0;
        for (int32_t x = scanX1[z]; x <= scanX2[z]; ++x) {
            int32_t const limit = c.limitIsCeiling ? columnCeilingLimit[x] : columnFloorLimit[x];
            EXPECT_NEAR(limit, rowOf(c.z), 1.0) << "column " << x;
            EXPECT_EQ(c.limitIsCeiling ? columnFloorLimit[x] : columnCeilingLimit[x], c.limitIsCeiling ? viewHeight : 0);
            open += columnCeilingLimit[x] <= columnFloorLimit[x];
        }
        EXPECT_EQ(open, scanX2[z] - scanX1[z] + 1);
        EXPECT_EQ(kindsOf(recordsOf(north)), std::vector<int32_t>{0});
        // The unlinked wall on the other side closes its columns.
        int32_t const zs = scanOf(south);
        for (int32_t x = scanX1[zs]; x <= scanX2[zs]; ++x) EXPECT_GT(columnCeilingLimit[x], columnFloorLimit[x]);
        rorSetWallLink(north, c.side, -1);
    }
}

// Levels above the camera's (layerLevel 9): after an upper part whose columns leave no
// floor rows open, the ceiling limit moves to the sector's own ceiling edge instead of the
// neighbour's. Levels below (7) do the same for the floor after a lower part.
TEST_F(BunchTest, LayeredLevelsMoveLimitsToTheOwnPlanes)
{
    static int32_t drawn, presetCeiling, presetFloor;
    renderBunchDrawer = [](int32_t b) {
        if (drawn++ != 0) return;
        for (int32_t x = 0; x < viewWidth; ++x) {
            if (presetCeiling >= 0) columnCeilingLimit[x] = int16_t(presetCeiling);
            if (presetFloor >= 0) columnFloorLimit[x] = int16_t(presetFloor);
        }
        classicDrawBunch(b);
    };
    struct Case { int32_t level, nc, nf, presetCeiling, presetFloor; bool ceiling; int32_t z; };
    const Case kCases[] = {
        {8, 12288, 24576, -1, 10, true, 12288},     // the neighbour's ceiling edge
        {9, 12288, 24576, -1, 10, true, -24576},    // the own ceiling edge
        {8, -24576, -12288, 90, -1, false, -12288}, // the neighbour's floor edge
        {7, -24576, -12288, 90, -1, false, 24576},  // the own floor edge
    };
    for (const Case &c : kCases) {
        // A layered level draws from the start sector of its group (room 0 here, on the side
        // the level looks through) inside the group's window, here the whole view.
        layerLevel = c.level;
        layerDirection = c.level > 8 ? 1 : 0;
        layerGroup = c.level == 8 ? -1 : 0;
        rorGroupCount = 1;
        rorGroupHeads[layerDirection == 0 ? 1 : 0][0] = 0;
        classicResetLayerBuffers();
        layeredScanActive = 0;
        for (int32_t x = 0; x < viewWidth; ++x) layerWindowTop[x] = 0, layerWindowBottom[x] = int16_t(viewHeight);
        neighbour(c.nc, c.nf);
        presetCeiling = c.presetCeiling, presetFloor = c.presetFloor;
        drawn = 0;
        look();
        int32_t const z = scanOf(portal);
        ASSERT_GE(z, 0);
        for (int32_t x = scanX1[z]; x <= scanX2[z]; ++x)
            EXPECT_NEAR(c.ceiling ? columnCeilingLimit[x] : columnFloorLimit[x], rowOf(c.z), 1.0)
                << "level " << c.level << " column " << x;
    }
}

// While linked walls are drawn (layerLinkedMode), a wall linked on the side the layer
// looks through marks the link seen; a linked portal is skipped (no part, record, masked
// entry or visit) unless its opening is drawn solid.
TEST_F(BunchTest, LinkedWallsOfALayer)
{
    neighbour(-12288, 12288);
    walls[portal].flags = 0x10;
    layerLinkedMode = 1;
    layerDirection = 0;   // the layer below the camera's: floor links count
    rorSetWallLink(portal, 1, portal);
    rorSetWallLink(north, 1, portal);
    look();
    EXPECT_EQ(layerLinkedWallSeen, 1);
    EXPECT_TRUE(recordsOf(portal).empty());
    EXPECT_EQ(maskedWallCount, 0);
    EXPECT_FALSE(renderBitTest(visitedSectorBits, 1));
    EXPECT_NE(pixel(rowNear(-24576, 4)), 40 + portal);   // no upper part
    EXPECT_EQ(kindsOf(recordsOf(north)), std::vector<int32_t>{0});

    walls[portal].flags = 0x30;
    look();
    EXPECT_EQ(kindsOf(recordsOf(portal)), std::vector<int32_t>{0});
    EXPECT_EQ(pixel(viewHeight / 2), kOverColour);
    EXPECT_FALSE(renderBitTest(visitedSectorBits, 1));

    // Linked on the other side only: an ordinary portal.
    layerDirection = 1;
    walls[portal].flags = 0x10;
    look();
    EXPECT_EQ(maskedWallCount, 1);
    EXPECT_TRUE(renderBitTest(visitedSectorBits, 1));
}

// Random frames of mazes with masked, solid-opening and parallaxed portals. Around every
// bunch: the masked list grows by exactly the portal walls with flags 0x10 (not 0x30) that
// had an open column, in order; a scan met with all its columns shut gets exactly one
// record, of kind 0; a wall's records come in the order 1, 2, 0; and the open-column count
// equals the columns whose limits have not crossed.
struct BunchFrames {
    std::vector<int16_t> masked;
    std::string failure;
    int32_t bunches = 0, closedScans = 0;
};
BunchFrames *frames;

bool columnOpen(int32_t x) { return columnCeilingLimit[x] < columnFloorLimit[x]; }

void checkedBunch(int32_t b)
{
    BunchFrames &f = *frames;
    std::vector<int32_t> shut;
    for (int32_t z = bunchStartScan[b]; z >= 0; z = scanNext[z]) {
        bool open = false;
        for (int32_t x = scanX1[z]; x <= scanX2[z]; ++x) open |= columnOpen(x);
        const WallRecord &w = walls[scanWall[z]];
        if (!open) shut.push_back(z);
        else if (w.nextsector >= 0 && (w.flags & 0x30) == 0x10) f.masked.push_back(int16_t(z));
    }
    int32_t const firstRecord = spriteClipCount;
    classicDrawBunch(b);
    ++f.bunches;
    f.closedScans += int32_t(shut.size());

    int32_t notCrossed = 0;
    for (int32_t x = 0; x < viewWidth; ++x) notCrossed += columnCeilingLimit[x] <= columnFloorLimit[x];
    if (notCrossed != openColumnCount && f.failure.empty())
        f.failure = "open count " + std::to_string(openColumnCount) + ", columns open " + std::to_string(notCrossed);
    for (int32_t z : shut) {
        std::vector<int32_t> kinds;
        for (int32_t n = firstRecord; n < spriteClipCount; ++n)
            if (spriteClipScans[n] == z) kinds.push_back(spriteClipKinds[n]);
        if (kinds != std::vector<int32_t>{0} && f.failure.empty())
            f.failure = "shut scan " + std::to_string(z) + " has " + std::to_string(kinds.size()) + " records";
    }
    int32_t lastScan = -1, lastRank = -1;
    for (int32_t n = firstRecord; n < spriteClipCount; ++n) {
        int32_t const rank = spriteClipKinds[n] == kClipHidesAll ? 2 : spriteClipKinds[n] - 1;
        if (spriteClipScans[n] == lastScan && rank <= lastRank && f.failure.empty())
            f.failure = "records of scan " + std::to_string(lastScan) + " out of order";
        lastScan = spriteClipScans[n], lastRank = rank;
    }
}

struct MazeBunchTest : RenderFixture {
    void TearDown() override
    {
        renderBunchDrawer = classicDrawBunch;
        RenderFixture::TearDown();
    }
};

TEST_F(MazeBunchTest, ListsRecordsAndCountsAroundEveryBunch)
{
    renderKitAddTiles(tiles);
    BunchFrames f;
    frames = &f;
    renderBunchDrawer = checkedBunch;
    std::mt19937 rng(5);
    int32_t listed = 0, closedScans = 0;
    for (int32_t map = 0; map < 4; ++map) {
        renderKitMaze(8, 6, uint32_t(map + 1));
        for (int32_t w = 0; w < wallCount; ++w) {
            uint32_t const r = rng() % 8;
            walls[w].flags = uint16_t(r < 3 ? 0x10 : r == 3 ? 0x30 : 0);
            walls[w].overpicnum = 4;
        }
        for (int32_t s = 0; s < sectorCount; ++s) {
            if (rng() % 3 == 0) sectors[s].ceilingflags |= 1;
            if (rng() % 4 == 0) sectors[s].floorflags |= 1;
        }
        for (int32_t round = 0; round < 25; ++round) {
            int32_t x, y;
            int16_t s;
            do {
                x = int32_t(rng() % 8192), y = int32_t(rng() % 6144);
                s = -1;
                sectorUpdate(x, y, &s);
            } while (s < 0);
            int32_t const cz = sectors[s].ceilingz, fz = sectors[s].floorz;
            int32_t const z = cz + 64 + int32_t(rng() % uint32_t(fz - cz - 128));
            f.masked.clear();
            renderDrawSectors(x, y, z, int32_t(rng() % 2048) << 16, (40 + int32_t(rng() % 120)) << 16, s);
            ASSERT_EQ(f.failure, "") << "map " << map << " round " << round;
            ASSERT_EQ(std::vector<int16_t>(maskedWallScans, maskedWallScans + maskedWallCount), f.masked)
                << "map " << map << " round " << round;
            // The maze is closed: no column keeps a row to draw (equal limits stay counted).
            for (int32_t x = 0; x < viewWidth; ++x) ASSERT_GE(columnCeilingLimit[x], columnFloorLimit[x]) << x;
            listed += maskedWallCount;
        }
        closedScans = f.closedScans;
    }
    // The frames met what the checks are about.
    EXPECT_GT(listed, 50);
    EXPECT_GT(closedScans, 50);
}

}  // namespace
