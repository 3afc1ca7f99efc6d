// talkinghead_test.cpp: the talking-head scene on synthetic face tiles: its set-up (particles,
// hidden sprites, the canvas), its phases on the tic clock, the lip sync against the music,
// the ending without a scene sprite, clipped pastes, the canvas copied onto itself, and a
// replay that gives the same canvas and state every tic.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "gameglobals.h"
#include "gamesprites.h"
#include "levelload.h"
#include "musictrack.h"
#include "palfx.h"
#include "player.h"
#include "random.h"
#include "sprite.h"
#include "talkinghead.h"
#include "tiles.h"
#include "vfs.h"

namespace {

std::set<int32_t> gLive;   // music voices still playing
std::string       gTrackFile;
int32_t fakeOpen(const char *name, int32_t)
{
    return gTrackFile.empty() || strcmp(name, "Track07") != 0 ? -1 : vfsOpenDiskPath(gTrackFile.c_str());
}
const char *fakeGroupName(int32_t) { return nullptr; }
int32_t     fakePlay(const uint8_t *, uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                     uint32_t)
{
    gLive.insert(5);
    return 5;
}
int32_t fakeKill(int32_t v)
{
    gLive.erase(v);
    return 0;
}
int32_t fakePlaying(int32_t v) { return gLive.count(v) ? 1 : 0; }
int32_t fakeSetPan(int32_t, int32_t, int32_t, int32_t) { return 0; }

// The face: an opaque oval of colours 1..200 in a 97 x 106 tile.
bool opaque(int32_t x, int32_t y) { return (x - 48) * (x - 48) * 4 + (y - 53) * (y - 53) * 3 < 40 * 40 * 3; }

class TalkingHeadTest : public GameTest {
protected:
    GameLevelFolder folder;
    int16_t         scene = -1, low = -1, high = -1;

    void SetUp() override
    {
        GameTest::SetUp();
        gLive.clear();
        gTrackFile.clear();
        musicOps = {fakeOpen, fakeGroupName, fakePlay, fakeKill, fakePlaying, fakeSetPan};
        loadpics("tiles%03i.art", 4 << 20);   // no ART here: a fresh, empty tile cache
        prepare();
    }
    // The level, the face tiles and the sprites of the scene.
    void prepare()
    {
        MapWorld map = gameArenaLevel();
        map.pos = {4096, 4096, 0};
        map.sect = 0;
        writeGameLevel(folder.dir(), 3, map);
        ASSERT_EQ(LoadLevel(3), 1);
        for (int32_t t = kHeadFaceTile; t <= kHeadFaceTile + 3; t++) {
            uint8_t *p = tileCreate(t, kHeadWidth, kHeadHeight);
            ASSERT_NE(p, nullptr);
            for (int32_t x = 0; x < kHeadWidth; x++)
                for (int32_t y = 0; y < kHeadHeight; y++)
                    p[x * kHeadHeight + y] = opaque(x, y) ? uint8_t(1 + (x * 3 + y + t) % 200) : 255;
        }
        for (int32_t f = 1; f <= 2; f++) {
            uint8_t *p = tileCreate(kHeadMouthTile + f, 20 + 10 * f, 8 + 4 * f);
            ASSERT_NE(p, nullptr);
            memset(p, 210 + f, size_t((20 + 10 * f) * (8 + 4 * f)));
        }
        scene = InsertGameSprite(0, 0);
        sprites[scene].x = 5000, sprites[scene].y = 4096, sprites[scene].xscale = sprites[scene].yscale = 64;
        sprites[scene].flags = 0x8000;
        nHeadSceneSprite = scene;
        low = InsertGameSprite(0, 5);
        sprites[low].flags = 0;
        nCurrentLevel = 3;
        nNextLevel    = -1;
        nTintMagnitude = 0;
    }
    void TearDown() override
    {
        StopMusicTrack();
        SetDefaultMusicTrackOps();
        GameTest::TearDown();
    }
    static int32_t opaqueCount()
    {
        int32_t n = 0;
        for (int32_t x = 0; x < kHeadWidth; x++)
            for (int32_t y = 0; y < kHeadHeight; y++) n += opaque(x, y);
        return n;
    }
    static std::vector<uint8_t> canvasBytes()
    {
        const TileSize &t = tileSizes[kHeadCanvasTile];
        return std::vector<uint8_t>(tileData[kHeadCanvasTile], tileData[kHeadCanvasTile] + t.width * t.height);
    }
    void writeLipSync(const std::vector<int16_t> &offsets)
    {
        std::vector<uint8_t> bytes;
        for (int16_t v : offsets) bytes.push_back(uint8_t(v)), bytes.push_back(uint8_t(uint16_t(v) >> 8));
        folder.dir().write("LEV3.PUP", bytes);
    }
    void begin()
    {
        nHeadSceneState = 1;
        BeginTalkingHead();
    }
    // Runs tics until the phase is reached (at most `limit`); the tics it took.
    static int32_t runUntilPhase(int32_t phase, int32_t limit)
    {
        int32_t n = 0;
        while (nHeadPhase != phase && n < limit) runGameTics(1), n++;
        return n;
    }
};

TEST_F(TalkingHeadTest, SetUpHidesTheWorldAndBuildsTheCloud)
{
    std::vector<int16_t> taken;
    int16_t s = -1;
    while ((s = spriteInsert(0, 7)) >= 0 && s < 4096) taken.push_back(s);
    ASSERT_GE(s, 4096);
    high = s;
    sprites[high].flags = 0;
    for (int16_t t : taken) spriteDelete(t);

    begin();
    EXPECT_EQ(nHeadParticles, opaqueCount());
    EXPECT_EQ(nHeadPhase, kHeadSwirl);
    EXPECT_EQ(sprites[low].flags & 0x8000, 0x8000) << "a sprite of the level stays visible";
    EXPECT_EQ(sprites[high].flags & 0x8000, 0) << "sprites from 4096 on are not the scene's to hide";
    EXPECT_EQ(sprites[scene].flags & 0x8000, 0);
    EXPECT_EQ(sprites[scene].picnum, kHeadSpriteTile);
    EXPECT_EQ(sprites[scene].xscale, 140);
    EXPECT_GE(tileSizes[kHeadCanvasTile].width, kHeadCanvasWidth);
    EXPECT_GE(tileSizes[kHeadCanvasTile].height, kHeadCanvasHeight);
    EXPECT_EQ(canvasBytes(), std::vector<uint8_t>(size_t(kHeadCanvasWidth * kHeadCanvasHeight), 255));
    EXPECT_EQ(bHeadMusicFailed, 1) << "no track files here";
    spriteDelete(high);
}

TEST_F(TalkingHeadTest, NoSceneSpriteFinishesTheLevel)
{
    nHeadSceneSprite = -1;
    begin();
    EXPECT_EQ(nHeadSceneState, 0);
    EXPECT_EQ(nNextLevel, 4);
    runGameTics(3);   // the world goes on; nothing reads sprite -1
    EXPECT_EQ(nHeadSceneState, 0);
}

// Scene time is the tic count: the swirl lasts 120 tics (480 ticks) whatever the frame rate;
// assembly ends in a flash; the tint's decay starts the speaking; the lip sync flips the
// mouth at its offsets; the level ends once the message and the music are over.
TEST_F(TalkingHeadTest, PhasesRunOnTicsAndTheMessageEndsTheLevel)
{
    gTrackFile = folder.dir().write("track07.raw", std::vector<uint8_t>(64, 1));
    writeLipSync({1400, 1500, 1700});
    begin();
    EXPECT_EQ(bHeadMusicFailed, 0);
    EXPECT_EQ(bHeadMouthOpen, 1);
    EXPECT_EQ(runUntilPhase(kHeadAssemble, 1000), 120);
    EXPECT_GT(nHeadReleased, 0);
    // Particles of the swirl stay on the canvas; every one is drawn somewhere.
    const int32_t toFlash = runUntilPhase(kHeadFlash, 1000);
    EXPECT_LT(toFlash, 1000);
    EXPECT_GT(nTintMagnitude, 0);
    EXPECT_LT(runUntilPhase(kHeadSpeaking, 1000), 1000);
    const int32_t speakingFrom = nHeadClock + 4;
    EXPECT_EQ(nHeadSceneState, 2);
    EXPECT_EQ(nTintMagnitude, 0);

    // Speaking: the mouth flips at scene start + offset - 10 ticks.
    std::vector<std::pair<int32_t, int16_t>> flips;
    int16_t open = bHeadMouthOpen;
    for (int32_t i = 0; i < 200 && nNextLevel < 0; i++) {
        runGameTics(1);
        if (bHeadMouthOpen != open) flips.emplace_back(nHeadClock, open = bHeadMouthOpen);
    }
    // The first offset is taken at once; each switch waits for scene start + offset - 10,
    // taken on the first tic at or after it; the last two bytes only close the mouth.
    ASSERT_EQ(flips.size(), 3u);
    EXPECT_EQ(flips[0], std::make_pair(speakingFrom, int16_t(0)));
    EXPECT_EQ(flips[1], std::make_pair(1392, int16_t(1)));
    EXPECT_EQ(flips[2], std::make_pair(1492, int16_t(0)));
    EXPECT_EQ(nHeadLipBytes, 0);
    EXPECT_EQ(nNextLevel, -1) << "the music still plays";
    gLive.clear();
    runGameTics(1);
    EXPECT_EQ(nNextLevel, 4);
}

TEST_F(TalkingHeadTest, WithoutLipSyncOrMusicTheMouthStaysShutAndTheSceneEnds)
{
    begin();
    EXPECT_EQ(nHeadLipBytes, 0);
    EXPECT_EQ(bHeadMouthOpen, 0);
    ASSERT_LT(runUntilPhase(kHeadSpeaking, 2000), 2000);
    runGameTics(1);
    EXPECT_EQ(nHeadMouthFrame, 0);
    EXPECT_EQ(nNextLevel, 4);
}

// A mouth tile larger than the canvas is cut at its edges; the canvas copied onto itself
// comes out as a copy of what it held before.
TEST_F(TalkingHeadTest, PastesAreClippedAndTheCanvasCopiesOntoItself)
{
    begin();
    uint8_t *canvas = tileData[kHeadCanvasTile];
    const int32_t h = tileSizes[kHeadCanvasTile].height;
    for (int32_t i = 0; i < kHeadCanvasWidth * h; i++) canvas[i] = uint8_t(i * 13 + i / 211);
    const std::vector<uint8_t> before = canvasBytes();
    CopyHeadTile(kHeadCanvasTile);
    std::vector<uint8_t> want = before;
    for (int32_t x = 0; x < kHeadWidth; x++)
        for (int32_t y = 0; y < kHeadHeight; y++) want[size_t((49 + x) * h + 53 + y)] = before[size_t(x * h + y)];
    EXPECT_EQ(canvasBytes(), want);

    // A face tile larger than the head area is cut to it; a smaller one pastes what it has.
    uint8_t *big = tileCreate(kHeadFaceTile, 300, 300);
    memset(big, 7, 300 * 300);
    want = canvasBytes();
    for (int32_t x = 0; x < kHeadWidth; x++)
        for (int32_t y = 0; y < kHeadHeight; y++) want[size_t((49 + x) * h + 53 + y)] = 7;
    CopyHeadTile(kHeadFaceTile);
    EXPECT_EQ(canvasBytes(), want);

    // Speaking with a huge mouth: drawn clipped, nothing outside the canvas touched (the
    // sanitizers watch the tile's block).
    uint8_t *mouth = tileCreate(kHeadMouthTile + 1, 400, 300);
    memset(mouth, 9, 400 * 300);
    nHeadPhase      = kHeadSpeaking;
    bHeadMouthOpen  = 1;
    nHeadMouthFrame = 0;
    runGameTics(1);
    EXPECT_EQ(nHeadMouthFrame, 1);
    const std::vector<uint8_t> after = canvasBytes();
    for (int32_t x = 0; x < kHeadCanvasWidth; x++)   // every column, rows 0..158
        for (int32_t y = 0; y < 159; y++) ASSERT_EQ(after[size_t(x * h + y)], 9) << x << "," << y;
}

// The scene replays alike: the same canvas and state on every tic of two runs.
TEST_F(TalkingHeadTest, TheSceneReplaysAlike)
{
    std::vector<uint64_t>             hashes;
    std::vector<std::vector<uint8_t>> canvases;
    for (int32_t run = 0; run < 2; run++) {
        if (run == 1) {
            gameTestReset();
            prepare();
        }
        nTintMagnitude = 0;
        begin();
        for (int32_t t = 0; t < 260; t++) {
            runGameTics(1);
            if (run == 0) {
                hashes.push_back(gameStateHash());
                if (t % 20 == 0) canvases.push_back(canvasBytes());
            } else {
                ASSERT_EQ(gameStateHash(), hashes[size_t(t)]) << "tic " << t;
                if (t % 20 == 0) {
                    ASSERT_EQ(canvasBytes(), canvases[size_t(t / 20)]) << "tic " << t;
                }
            }
        }
    }
}

}  // namespace
