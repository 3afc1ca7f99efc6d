// movesector_test.cpp: trails keep their points in order; push blocks move 64 units a shove
// with what stands on them, less where a wall is near, and not at all when they are not
// blocks; moving sectors reach each point of their trail on the tic the step size gives and
// turn at the ends; bobs cycle every 64 tics; drips play the sound of their floor's kind.
#include <cmath>
#include <vector>

#include "bobsdrips.h"
#include "channels.h"
#include "engine.h"
#include "game_fixture.h"
#include "gamesprites.h"
#include "levelload.h"
#include "movesector.h"
#include "random.h"
#include "sectortables.h"
#include "sequence.h"
#include "sprite.h"
#include "startup.h"
#include "worldmap.h"

namespace {

class MoveSectorTest : public GameTest {
protected:
    GameLevelFolder folder;

    void load(const MapWorld &w)
    {
        writeGameLevel(folder.dir(), 1, w);
        ASSERT_EQ(LoadLevel(1), 1);
    }
    static std::vector<std::pair<int32_t, int32_t>> wallPoints(int32_t sector)
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t w = sectors[sector].firstwall; w < sectors[sector].firstwall + sectors[sector].wallcount; w++)
            out.push_back({walls[w].x, walls[w].y});
        return out;
    }
    static std::vector<int32_t> trailOrders(int32_t t)
    {
        std::vector<int32_t> out;
        for (int16_t p = Trails[t].first; p >= 0 && out.size() < 200; p = TrailPoints[p].next) out.push_back(TrailPoints[p].order);
        return out;
    }
    // A room 0..4096 square with one push block (1024 square, floor -1024) at x0, y0.
    static MapWorld blockRoom(int32_t x0, int32_t y0, int16_t tag = 45, int16_t tag2 = 0)
    {
        worldTestReset();
        addSector({{{0, 0}, {4096, 0}, {4096, 4096}, {0, 4096}},
                   {{x0, y0}, {x0, y0 + 1024}, {x0 + 1024, y0 + 1024}, {x0 + 1024, y0}}},
                  -32768, 0);
        const int16_t b = addSector({{{x0, y0}, {x0 + 1024, y0}, {x0 + 1024, y0 + 1024}, {x0, y0 + 1024}}}, -32768, -1024);
        sectors[b].tag = tag, sectors[b].tag2 = tag2;
        linkPortals();
        MapWorld w = mapWorldFromArrays();
        w.pos = {200, 200, 0};
        w.sect = 0;
        return w;
    }
};

TEST_F(MoveSectorTest, TrailPointsKeepTheirOrder)
{
    MapWorld w = gameArenaLevel();
    w.sprites.clear();
    // Orders 3, 1, 2 on key 7; a second 2 goes after the first; key 8 is a trail of its own.
    const int16_t kTags[][2] = {{903, 7}, {901, 7}, {902, 7}, {902, 7}, {905, 8}};
    for (int32_t i = 0; i < 5; i++) {
        SpriteRecord s = mapTestSprite(1000 + i * 100, 1000, 0);
        s.tag = kTags[i][0], s.tag2 = kTags[i][1];
        w.sprites.push_back(s);
    }
    load(w);
    ASSERT_EQ(nTrailCount, 2);
    EXPECT_EQ(trailOrders(0), (std::vector<int32_t>{1, 2, 2, 3}));
    EXPECT_EQ(TrailPoints[Trails[0].first].x, 1100);
    EXPECT_EQ(TrailPoints[Trails[0].last].order, 3);
    EXPECT_EQ(TrailPoints[TrailPoints[Trails[0].first].next].x, 1200) << "the first 2 stays ahead of the second";
    EXPECT_EQ(TrailPoints[Trails[0].last].prev, 3);
    EXPECT_EQ(trailOrders(1), (std::vector<int32_t>{5}));
    for (int32_t i = 0; i < kMaxSprites; i++) EXPECT_FALSE(sprites[i].statnum == 0 && sprites[i].x >= 1000 && sprites[i].x < 1500);
}

using MoveSectorDeathTest = MoveSectorTest;
TEST_F(MoveSectorDeathTest, PoolsEndTheGame)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    load(gameArenaLevel());
    EXPECT_EXIT(
        {
            for (int32_t i = 0; i <= kMaxTrails; i++) AddTrailPoint(InsertGameSprite(0, 0), 900, int16_t(i + 1));
        },
        ::testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "Too many trails");
    EXPECT_EXIT(
        {
            for (int32_t i = 0; i <= kMaxTrailPoints; i++) AddTrailPoint(InsertGameSprite(0, 0), 900, 1);
        },
        ::testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "Too many trail point sprites");
    EXPECT_EXIT(
        {
            for (int32_t i = 0; i <= kMaxMovingSectors; i++) AddMovingSector(0, 40, 1, 2);
        },
        ::testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "Too many moving sectors");
    EXPECT_EXIT(
        {
            for (int32_t i = 0; i <= kMaxBobs; i++) AddBob(0, 1, 0);
        },
        ::testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "Too many bobs!");
    EXPECT_EXIT(
        {
            for (int32_t i = 0; i <= kMaxDrips; i++) AddDrip(InsertGameSprite(0, 0));
        },
        ::testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "Too many drips!");
}

TEST_F(MoveSectorTest, PushBlockBuild)
{
    load(blockRoom(1024, 1024));
    ASSERT_EQ(nPushBlockCount, 1);
    EXPECT_EQ(sectors[1].extra, 0);
    const PushBlock &b = PushBlocks[0];
    EXPECT_EQ(b.x, 1536);
    EXPECT_EQ(b.y, 1536);
    EXPECT_EQ(b.radius, int32_t(std::floor(std::sqrt(2.0 * 512 * 512))));
    ASSERT_GE(b.sprite, 0);
    EXPECT_EQ(sprites[b.sprite].statnum, 0);
    EXPECT_EQ(sprites[b.sprite].z, -1024 - 256);
    EXPECT_EQ(sprites[b.sprite].flags, 0x8000);
    EXPECT_EQ(sprites[b.sprite].tag, 0);
    EXPECT_EQ(sprites[b.sprite].clipdist, uint8_t(b.radius * 4));
}

TEST_F(MoveSectorTest, PushMoves64WithWhatStandsOnTheBlock)
{
    MapWorld     w     = blockRoom(1024, 1024);
    SpriteRecord thing = mapTestSprite(1300, 1300, 1);
    thing.z            = -1024;
    w.sprites.push_back(thing);
    load(w);
    // A visible standing sprite of a creature's statnum rides the block's floor too.
    const int16_t rider = InsertGameSprite(1, 101);
    sprites[rider].x = 1700, sprites[rider].y = 1700, sprites[rider].z = -1024, sprites[rider].clipdist = 8;
    const auto before = wallPoints(1);
    // The incoming velocity is ignored when an angle is given.
    int32_t vx = 12345, vy = -999;
    MoveSector(1, 0, &vx, &vy);
    EXPECT_EQ(vx, 64 << 14);
    EXPECT_EQ(vy, 0);
    const auto after = wallPoints(1);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); i++) {
        EXPECT_EQ(after[i].first, before[i].first + 64);
        EXPECT_EQ(after[i].second, before[i].second);
    }
    EXPECT_EQ(PushBlocks[0].x, 1536 + 64);
    EXPECT_EQ(sprites[PushBlocks[0].sprite].x, 1536 + 64);
    EXPECT_EQ(sprites[0].x, 1300 + 64) << "a plain sprite on the block is carried";
    EXPECT_EQ(sprites[rider].x, 1700 + 64);
    EXPECT_EQ(sectors[1].floorz, -1024) << "the floor is restored after the probes";

    // A requested velocity (negative angle) is taken as it is.
    vx = -(10 << 14), vy = 20 << 14;
    MoveSector(1, -1, &vx, &vy);
    EXPECT_EQ(vx, -(10 << 14));
    EXPECT_EQ(vy, 20 << 14);
    EXPECT_EQ(PushBlocks[0].x, 1536 + 54);
    EXPECT_EQ(PushBlocks[0].y, 1536 + 20);
}

TEST_F(MoveSectorTest, PushNearAWallMovesLess)
{
    // The block's corner radius is 724; its centre is 40 units beyond that from the wall.
    load(blockRoom(764 - 512, 1500));
    const int32_t x0 = PushBlocks[0].x;
    int32_t       vx = 0, vy = 0;
    MoveSector(1, 1024, &vx, &vy);
    const int32_t moved = x0 - PushBlocks[0].x;
    EXPECT_GT(moved, 0);
    EXPECT_LT(moved, 64);
    EXPECT_EQ(vx, -(moved << 14));
    EXPECT_EQ(walls[sectors[1].firstwall].x, 252 - moved);
    // Pushed again it gets no nearer than its radius.
    for (int32_t i = 0; i < 5; i++) MoveSector(1, 1024, &vx, &vy);
    EXPECT_EQ(vx, 0);
    EXPECT_GE(PushBlocks[0].x, 724 - 1);
}

TEST_F(MoveSectorTest, WhatIsNoPushBlockStaysPut)
{
    load(blockRoom(1024, 1024));
    const auto before = wallPoints(1);
    // extra -1: not a block (the table was full when it was built).
    sectors[1].extra = -1;
    int32_t vx = 1, vy = 1;
    MoveSector(1, 0, &vx, &vy);
    EXPECT_EQ(vx, 0);
    EXPECT_EQ(vy, 0);
    EXPECT_EQ(wallPoints(1), before);
    // A block whose first wall is one-sided stands in no other sector.
    sectors[1].extra = 0;
    const int16_t w0 = sectors[1].firstwall;
    walls[w0].nextsector = -1;
    vx = vy = 1;
    MoveSector(1, 0, &vx, &vy);
    EXPECT_EQ(vx, 0);
    EXPECT_EQ(wallPoints(1), before);
    // A sector of -1 does nothing at all.
    vx = 7, vy = 8;
    MoveSector(-1, 0, &vx, &vy);
    EXPECT_EQ(vx, 7);
    EXPECT_EQ(vy, 8);
}

TEST_F(MoveSectorTest, FullTableLeavesTheSectorNoBlock)
{
    load(blockRoom(1024, 1024));
    nPushBlockCount = kMaxPushBlocks;
    EXPECT_EQ(CreatePushBlock(1), -1);
    EXPECT_EQ(sectors[1].extra, -1);
}

TEST_F(MoveSectorTest, MovingSectorReachesEachPointOnTime)
{
    // Speed 1 is 16 units a tic; the first point is 160 units east of the block's centre.
    MapWorld w = blockRoom(1024, 1024, 40, 6);
    for (auto [x, y, tag] : {std::tuple{1536 + 160, 1536, 900}, std::tuple{1536 + 160, 1536 + 320, 901}}) {
        SpriteRecord s = mapTestSprite(x, y, 0);
        s.tag = int16_t(tag), s.tag2 = 6;
        w.sprites.push_back(s);
    }
    load(w);
    ASSERT_EQ(nMovingSectorCount, 1);
    const MovingSector &m = MovingSectors[0];
    EXPECT_EQ(m.point, Trails[m.trail].first);
    EXPECT_EQ(m.speed, 1);
    EXPECT_NE(sectors[1].ceilingflags & 0x40, 0);
    const int16_t first = m.point;
    for (int32_t tic = 1; tic <= 10; tic++) {
        TickMovingSectors();
        EXPECT_EQ(PushBlocks[0].x, 1536 + 16 * tic) << tic;
        EXPECT_EQ(m.point, first) << tic;
    }
    TickMovingSectors();
    EXPECT_EQ(PushBlocks[0].x, 1536 + 160);
    EXPECT_EQ(m.point, TrailPoints[first].next) << "the next point is taken at tic 11";
    TickMovingSectors();
    EXPECT_EQ(PushBlocks[0].y, 1536 + 16);
    EXPECT_EQ(PushBlocks[0].x, 1536 + 160);
}

TEST_F(MoveSectorTest, PingPongTurnsAtTheEnds)
{
    // Tag 41 (back and forth) on a trail of two points 64 apart, speed 5 (80 units a tic).
    MapWorld w = blockRoom(1024, 1024, 4041, 6);
    for (auto [x, tag] : {std::tuple{1536, 900}, std::tuple{1536 + 64, 901}}) {
        SpriteRecord s = mapTestSprite(x, 1536, 0);
        s.tag = int16_t(tag), s.tag2 = 6;
        w.sprites.push_back(s);
    }
    load(w);
    const MovingSector &m = MovingSectors[0];
    EXPECT_EQ(m.flags, 18);
    std::vector<int32_t> xs;
    for (int32_t tic = 0; tic < 8; tic++) {
        TickMovingSectors();
        xs.push_back(PushBlocks[0].x - 1536);
    }
    // At the first point, on to the second, past the end (turn), back to the first, and again.
    EXPECT_EQ(xs, (std::vector<int32_t>{0, 64, 64, 0, 0, 64, 64, 0}));
}

TEST_F(MoveSectorTest, TrailWithoutPointsDisablesItsSector)
{
    load(blockRoom(1024, 1024, 40, 6));
    ASSERT_EQ(nMovingSectorCount, 1);
    EXPECT_EQ(MovingSectors[0].sector, -1);
    const auto before = wallPoints(1);
    for (int32_t i = 0; i < 5; i++) TickMovingSectors();
    EXPECT_EQ(wallPoints(1), before);
}

// Tags 43 and 44 ask for the channel at 1 at set-up, but the set-up then gives every channel
// 0: the sector waits for its channel like everything else on its key.
TEST_F(MoveSectorTest, SectorsThatStartAtOnceWaitForTheirChannel)
{
    for (int16_t tag : {43, 44}) {
        MapWorld w = blockRoom(1024, 1024, tag, 6);
        for (auto [x, t] : {std::tuple{1536 + 32, 900}, std::tuple{1536 + 64, 901}}) {
            SpriteRecord s = mapTestSprite(x, 1536, 0);
            s.tag = int16_t(t), s.tag2 = 6;
            w.sprites.push_back(s);
        }
        load(w);
        const MovingSector &m = MovingSectors[0];
        ASSERT_GE(m.channel, 0) << tag;
        EXPECT_NE(m.flags & kMoveSectAtOnce, 0) << tag;
        EXPECT_EQ(RunChannels[m.channel].value, 0) << tag;
        runlist_ProcessChannels();
        EXPECT_EQ(RunChannels[m.channel].value, 0) << tag << ": the first tic's message carries 0";
        for (int32_t i = 0; i < 4; i++) TickMovingSectors();
        EXPECT_EQ(PushBlocks[0].x, 1536) << tag << ": still at its start";
        runlist_ChangeChannel(m.channel, 1);   // a switch on key 6
        runlist_ProcessChannels();
        TickMovingSectors();
        TickMovingSectors();
        EXPECT_EQ(PushBlocks[0].x, 1536 + 32) << tag << ": moving once its channel is 1";
    }
}

TEST_F(MoveSectorTest, ChannelFlagsStartAndStop)
{
    // Tag 43: channel-driven, back and forth, channel to 0 at each end, switched on by its key.
    MapWorld w = blockRoom(1024, 1024, 43, 6);
    for (auto [x, tag] : {std::tuple{1536 + 32, 900}, std::tuple{1536 + 64, 901}}) {
        SpriteRecord s = mapTestSprite(x, 1536, 0);
        s.tag = int16_t(tag), s.tag2 = 6;
        w.sprites.push_back(s);
    }
    load(w);
    const MovingSector &m = MovingSectors[0];
    ASSERT_GE(m.channel, 0);
    runlist_ProcessChannels();
    runlist_ChangeChannel(m.channel, 1);
    runlist_ProcessChannels();
    EXPECT_EQ(RunChannels[m.channel].value, 1);
    // Speed 1: the first point at tic 2 (taken at 3), the second at tic 5 (past it at 6); tic 7
    // finds the end, stops the channel and turns.
    for (int32_t i = 0; i < 6; i++) TickMovingSectors();
    EXPECT_EQ(RunChannels[m.channel].value, 1);
    EXPECT_EQ(m.point, -1);
    TickMovingSectors();
    runlist_ProcessChannels();
    EXPECT_EQ(RunChannels[m.channel].value, 0) << "stopped at the end of the trail";
    const int32_t x = PushBlocks[0].x;
    for (int32_t i = 0; i < 4; i++) TickMovingSectors();
    EXPECT_EQ(PushBlocks[0].x, x);
}

TEST_F(MoveSectorTest, BobCyclesEvery64Tics)
{
    MapWorld w = blockRoom(1024, 1024, 0);
    load(w);
    sprites[InsertGameSprite(1, 0)].z = -1024;
    const int16_t rider = sectorSpriteHead[1];
    AddBob(1, 2, 0);
    AddBob(0, 0, 1);
    EXPECT_EQ(Bobs[0].phase, 32);
    EXPECT_EQ(Bobs[0].base, -1024);
    EXPECT_NE(SectFlag[1] & 0x10, 0);
    std::vector<int32_t> floors;
    for (int32_t tic = 1; tic <= 128; tic++) {
        UpdateDripsAndBobs();
        floors.push_back(sectors[1].floorz);
        // A float sine of the phase, 256 to the turn, scaled to +-1024.
        const double phase = 32 + 4 * tic;
        EXPECT_NEAR(sectors[1].floorz, -1024 + 1024 * std::sin(phase * 2 * M_PI / 256), 1.5) << tic;
        EXPECT_EQ(sprites[rider].z, sectors[1].floorz) << "what stands on the floor rides it";
    }
    for (int32_t i = 0; i < 64; i++) EXPECT_EQ(floors[i], floors[i + 64]);
    EXPECT_NE(floors[0], floors[31]);
    EXPECT_NEAR(sectors[0].ceilingz, -32768 + 1024 * std::sin(4 * 128 * 2 * M_PI / 256), 1.5);
}

TEST_F(MoveSectorTest, SnapSectorsDragsTheNearestPoints)
{
    load(gameLinkedWaterLevel());
    walls[sectors[1].firstwall].x += 30;
    walls[sectors[1].firstwall + 2].y -= 12;
    SnapSectors(0, 1, 1);
    for (int32_t i = 0; i < 4; i++) {
        EXPECT_EQ(walls[sectors[1].firstwall + i].x, walls[sectors[0].firstwall + i].x);
        EXPECT_EQ(walls[sectors[1].firstwall + i].y, walls[sectors[0].firstwall + i].y);
    }
    EXPECT_EQ(sectors[1].ceilingz, sectors[0].floorz);
    // With bit 0x1000 the lower sector's bob takes the upper one's phase.
    AddBob(0, 3, 0);
    AddBob(1, 1, 1);
    SectFlag[0] |= 0x1000;
    SnapSectors(0, 1, 0);
    EXPECT_EQ(Bobs[1].phase, Bobs[0].phase);
}

struct PlayedSound {
    int32_t sound, sprite;
};
std::vector<PlayedSound> played;

TEST_F(MoveSectorTest, DripsPlayTheirFloorsSequence)
{
    load(gameLedgeLevel());
    // Two drip sequences: the lava one (2 frames, sounds 10 and 11), the plain one (1 frame, 20).
    ResetSequences();
    SeqBaseOfGroup[62] = 0;
    nSeqTotal = 2;
    SeqFirstFrame[0] = 0, SeqFrameCount[0] = 2;
    SeqFirstFrame[1] = 2, SeqFrameCount[1] = 1;
    nFrameTotal = 3;
    FrameSound[0] = 10, FrameSound[1] = 11, FrameSound[2] = 20;
    played.clear();
    const SequenceServices saved = seqServices;
    seqServices.playFX2 = [](int32_t sound, int32_t sprite) {
        played.push_back({sound, sprite});
        return 0;
    };
    const int16_t lava = InsertGameSprite(3, 0), plain = InsertGameSprite(0, 0);
    AddDrip(lava);
    AddDrip(plain);
    EXPECT_EQ(sprites[lava].flags, 0x8000);
    Drips[0].countdown = Drips[1].countdown = 1;
    UpdateDripsAndBobs();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_TRUE(played[0].sound == 10 || played[0].sound == 11);
    EXPECT_EQ(played[0].sprite, lava);
    EXPECT_EQ(played[1].sound, 20);
    EXPECT_GE(Drips[0].countdown, 90);
    EXPECT_LT(Drips[0].countdown, 90 + 256);

    // A sequence without frames: no sound, but the same draws.
    SeqFrameCount[1] = 0;
    played.clear();
    Drips[1].countdown = 1;
    const uint32_t state = randomState;
    RandomBits(2);
    const int32_t expect = RandomBits(8) + 90;
    randomState = state;
    UpdateDripsAndBobs();
    EXPECT_TRUE(played.empty());
    EXPECT_EQ(Drips[1].countdown, expect);
    seqServices = saved;
    ResetSequences();
}

}  // namespace

namespace {

// A dry block (sector 1, in room 0: x 0..4096) riding a trail, over a water level whose room
// (3) reaches further west; the water block (2) has the same outline and the same key.
MapWorld linkedBlocks()
{
    worldTestReset();
    const std::vector<Vec2> block = {{1024, 1024}, {2048, 1024}, {2048, 2048}, {1024, 2048}};
    const std::vector<Vec2> hole  = {{1024, 1024}, {1024, 2048}, {2048, 2048}, {2048, 1024}};
    addSector({{{0, 0}, {4096, 0}, {4096, 4096}, {0, 4096}}, hole}, -32768, 0);
    addSector({block}, -32768, -1024);
    addSector({block}, 0, 32768);
    addSector({{{-4096, 0}, {4096, 0}, {4096, 4096}, {-4096, 4096}}, hole}, 0, 32768);
    // Portals within each level only: the two levels overlap on the map.
    for (auto [a, b] : {std::pair{0, 1}, std::pair{3, 2}})
        for (int32_t w = sectors[a].firstwall; w < sectors[a].firstwall + sectors[a].wallcount; w++)
            for (int32_t v = sectors[b].firstwall; v < sectors[b].firstwall + sectors[b].wallcount; v++)
                if (walls[v].x == walls[walls[w].nextpoint].x && walls[v].y == walls[walls[w].nextpoint].y &&
                    walls[walls[v].nextpoint].x == walls[w].x && walls[walls[v].nextpoint].y == walls[w].y) {
                    walls[w].nextwall = int16_t(v), walls[w].nextsector = int16_t(b);
                    walls[v].nextwall = int16_t(w), walls[v].nextsector = int16_t(a);
                }
    sectors[1].tag = 40, sectors[1].tag2 = 6;
    sectors[2].tag = 40, sectors[2].tag2 = 6;
    MapWorld w = mapWorldFromArrays();
    w.pos = {200, 200, 0};
    w.sect = 0;
    for (auto [x, y, sect, tag, tag2] : {std::tuple{-1000, 1536, 0, 900, 6}, std::tuple{100, 3000, 2, 80, 0},
                                         std::tuple{-3000, 3000, 3, 80, 0}}) {
        SpriteRecord s = mapTestSprite(x, y, int16_t(sect));
        s.tag = int16_t(tag), s.tag2 = int16_t(tag2);
        w.sprites.push_back(s);
    }
    return w;
}

}  // namespace

TEST_F(MoveSectorTest, WaterBlockFollowsTheBlockItRidesUnder)
{
    // The trail point lies beyond the dry room's west wall: the dry block stops short there,
    // while the water room would let its block go on.
    MapWorld w = linkedBlocks();
    w.sprites[0].sectnum = 3;
    load(w);
    ASSERT_EQ(nMovingSectorCount, 2);
    EXPECT_EQ(MovingSectors[0].link, 2);
    EXPECT_EQ(MovingSectors[1].sector, -1) << "the water block's own ride is off";
    EXPECT_NE(sectors[2].ceilingflags & 0x40, 0);
    int32_t lastX = PushBlocks[0].x;
    bool    stopped = false;
    for (int32_t tic = 0; tic < 80; tic++) {
        TickMovingSectors();
        EXPECT_EQ(wallPoints(1), wallPoints(2)) << "tic " << tic;
        stopped |= PushBlocks[0].x == lastX;
        lastX = PushBlocks[0].x;
    }
    EXPECT_TRUE(stopped);
    EXPECT_LT(PushBlocks[0].x, 1536 - 500);
    EXPECT_GE(PushBlocks[0].x, 700);
    EXPECT_EQ(PushBlocks[1].x, PushBlocks[0].x) << "the water block's centre follows";
}
