// fullsave_test.cpp: the full save "save3.gam" end to end. A game with creatures, machinery and
// a moving player is saved, loaded and continued, in this process and in a fresh one, tic for
// tic against the uninterrupted run's state hashes; damaged files (cut at every participant,
// counts past the tables, bad links, the other file of the same name) are refused with the
// game as it was; a failed write keeps the old file; the world record's layout is read back
// at offsets counted from its table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "childtest.h"
#include "cinema.h"
#include "demofile.h"
#include "game_fixture.h"
#include "gameclock.h"
#include "gameglobals.h"
#include "gamestate.h"
#include "gametic.h"
#include "levelload.h"
#include "lavacreature.h"
#include "levelstate.h"
#include "log.h"
#include "mainloop.h"
#include "mapsnapshot.h"
#include "mummy.h"
#include "musictrack.h"
#include "player.h"
#include "render_sky.h"
#include "render_state.h"
#include "render_view.h"
#include "safefile.h"
#include "saveslots.h"
#include "saveregistry.h"
#include "saveworld.h"
#include "seqfile.h"
#include "sequence.h"
#include "sky.h"
#include "spider.h"
#include "sprite.h"
#include "startup.h"
#include "status.h"
#include "switches.h"
#include "timer.h"
#include "traps.h"
#include "video.h"

namespace {

constexpr const char *kChildTest = "FullSaveChild.LoadsAndContinues";
constexpr const char *kChildEnv  = "DZ_FULLSAVE_CHILD";
constexpr const char *kSaveName  = "save3.gam";
constexpr int32_t     kTicsBefore = 45, kTicsAfter = 60;

std::vector<uint8_t> readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// Every participant's record of the game as it is now, without the file's header: the whole
// state the file can hold, so "unchanged" is checked over all of it, not only the hash.
std::vector<uint8_t> ringBytes()
{
    std::vector<uint8_t> out;
    SaveBeginWrite(&out);
    for (SaveParticipant *p = saveParticipants->next; p != saveParticipants; p = p->next) p->Save();
    SaveEndWrite();
    return out;
}
// No message showing, and nothing left of the last one in its buffer (the status bar's
// record holds the whole buffer).
void clearMessage()
{
    status_ClearMessage();
    memset(szStatusMessage, 0, sizeof szStatusMessage);
}

// Each participant's record, in ring order.
std::vector<std::vector<uint8_t>> ringRecords()
{
    std::vector<std::vector<uint8_t>> out;
    for (SaveParticipant *p = saveParticipants->next; p != saveParticipants; p = p->next) {
        out.emplace_back();
        SaveBeginWrite(&out.back());
        p->Save();
        SaveEndWrite();
    }
    return out;
}
// The participants (ring positions, 0 the world) whose records differ from these, and where.
std::string differingRecords(const std::vector<std::vector<uint8_t>> &before)
{
    std::string                             out;
    const std::vector<std::vector<uint8_t>> now = ringRecords();
    for (size_t k = 0; k < now.size() && k < before.size(); k++) {
        if (now[k] == before[k]) continue;
        size_t at = 0;
        while (at < now[k].size() && at < before[k].size() && now[k][at] == before[k][at]) at++;
        out += std::to_string(k) + " at " + std::to_string(at) + "; ";
    }
    return out;
}

// Where each participant's record ends in the file, in ring order.
std::vector<size_t> participantEnds()
{
    std::vector<size_t> ends;
    size_t              at = 6;
    for (SaveParticipant *p = saveParticipants->next; p != saveParticipants; p = p->next) {
        std::vector<uint8_t> one;
        SaveBeginWrite(&one);
        p->Save();
        SaveEndWrite();
        at += one.size();
        ends.push_back(at);
    }
    return ends;
}

void putInt16(std::vector<uint8_t> *b, size_t at, int32_t v)
{
    (*b)[at] = uint8_t(v), (*b)[at + 1] = uint8_t(uint32_t(v) >> 8);
}
int32_t int16At(const std::vector<uint8_t> &b, size_t at) { return int16_t(b[at] | b[at + 1] << 8); }
int32_t int32At(const std::vector<uint8_t> &b, size_t at)
{
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

// Offsets in the file of the world record's items, counted from its table.
struct WorldOffsets {
    size_t sectorCount, wallCount, sectors, walls, sprites, skyMode, sectorHead, statusHead, sectorPrev, statusPrev,
        sectorNext, statusNext, dropSprites, pending, clocks, levels, rorGroups, sky, end;
};
WorldOffsets worldOffsets(int32_t sc, int32_t wc)
{
    WorldOffsets o{};
    o.sectorCount = 6 + 103;
    o.wallCount   = o.sectorCount + 2;
    o.sectors     = o.wallCount + 2;
    o.walls       = o.sectors + 40 * size_t(sc);
    o.sprites     = o.walls + 32 * size_t(wc);
    o.skyMode     = o.sprites + 180224;
    o.sectorHead  = o.skyMode + 2 + 12 + 4 + 17;
    o.statusHead  = o.sectorHead + 8194;
    o.sectorPrev  = o.statusHead + 2050;
    o.statusPrev  = o.sectorPrev + 32768;
    o.sectorNext  = o.statusPrev + 32768;
    o.statusNext  = o.sectorNext + 32768;
    o.dropSprites = o.statusNext + 32768 + 512 + 2048 + 2048 + 4 + 3840 + 512 + 16;
    o.pending     = o.dropSprites + 100 + 8 + 18 + 8 + 4 + 2;
    o.clocks      = o.pending + 12;
    o.levels      = o.clocks + 48;
    o.rorGroups   = o.levels + 8;
    o.sky         = o.rorGroups + 4;
    o.end         = o.sky + 32;
    return o;
}

// The scripted input of tic t: walking, turning, firing and jumping now and then.
void setInput(int32_t t)
{
    PlayerInput &in = aPlayerInputs[0];
    in              = PlayerInput{};
    in.xVelocity    = (t % 40 < 25 ? 14 : -9) << 14;
    in.yVelocity    = ((t / 7) % 3 - 1) << 14;
    in.angleChange  = ((t % 11) - 4) << 18;
    in.buttons      = uint16_t((t % 5 == 1 ? kButtonFire : 0) | (t % 17 == 3 ? kButtonJump : 0) |
                               (t % 13 == 6 ? kButtonOpen : 0));
    in.aimTarget    = -1;
    in.horizon      = 92 << 16;
    in.itemToUse    = -1;
}

using Regions = std::vector<std::pair<std::string, uint64_t>>;

// n tics on the scripted input; the hash after each (and each one's regions, when asked).
std::vector<uint64_t> runTics(int32_t n, std::vector<Regions> *regions = nullptr)
{
    std::vector<uint64_t> hashes;
    for (int32_t i = 0; i < n; i++) {
        setInput(nGameTicCount);
        nPendingMoves = 1;   // raised by the input pump, as the level loop's would
        engineClock.timerTickCount += 4;
        engineClock.timerFixedCount += int64_t(4) << 32;
        RunGameTic();
        hashes.push_back(gameStateHash());
        if (regions) regions->push_back(gameStateRegions());
    }
    return hashes;
}

// Regions that differ between now and a list taken earlier, for the failure message.
std::string differingRegions(const Regions &before)
{
    std::string out;
    const auto  now = gameStateRegions();
    for (size_t i = 0; i < now.size() && i < before.size(); i++)
        if (now[i].second != before[i].second) out += now[i].first + "; ";
    return out;
}

class FullSaveTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        RegisterSaveParticipants();
        clearModes();
    }
    void TearDown() override
    {
        fileSaveWriteCall = fwrite;
        SetDefaultMusicTrackOps();
        nMusicVoice = -1;
        clearModes();
        ResetSequences();
        GameTest::TearDown();
    }
    static void clearModes()
    {
        nHeadSceneState = 0;
        bNetGame        = 0;
        bDemoRecording = bDemoPlayback = 0;
        bMenuDemo       = 0;
        status_ClearMessage();
    }

public:
    // Level 1: the machinery level with three creatures and pickups, the player at its start.
    void startGame()
    {
        gameTestReset();
        ResetPlayer(0);
        PlayerList[0].playerKind = -3;
        nPlayerLives[0]          = 3;
        writeGameLevel(folder_.dir(), 1, gameHuntedMachineryLevel());
        ASSERT_EQ(LoadLevel(1), 1);
        loadGameSequences(folder_.dir(), SeqSetOptions{});
        nNextLevel       = -1;
        nHighestLevel    = 0;
        aPlayerStarts[0] = PlayerStart{levelStart.x, levelStart.y, levelStart.z, levelStart.sector, levelStart.angle};
        RestartPlayer(0);
        StartLevelClocks();
    }
    std::string path(const char *name) const { return folder_.dir().path() + "/" + name; }

protected:
    GameLevelFolder folder_;
};

// A refused load or save: nothing of the game changed, over every region and every record,
// but for the message that said so (the state was taken with no message showing).
#define EXPECT_GAME_UNCHANGED(hashBefore, regionsBefore, ringBefore, recordsBefore)                                 \
    do {                                                                                             \
        clearMessage();                                                                              \
        EXPECT_EQ(gameStateHash(), hashBefore) << "regions that differ: " << differingRegions(regionsBefore); \
        EXPECT_TRUE(ringBytes() == ringBefore) << "records that differ: " << differingRecords(recordsBefore); \
    } while (0)

TEST_F(FullSaveTest, LoadThenContinueMatchesTheRunThatWentOn)
{
    startGame();
    runTics(kTicsBefore);
    ASSERT_EQ(WriteSaveFile(), 1);
    const uint64_t              atSave = gameStateHash();
    const std::vector<uint8_t>  ring   = ringBytes();
    std::vector<Regions>        wentOnRegions;
    const std::vector<uint64_t> wentOn = runTics(kTicsAfter, &wentOnRegions);
    ASSERT_EQ(wentOn.size(), size_t(kTicsAfter));
    EXPECT_NE(wentOn.back(), atSave) << "the run must change the state for the test to mean anything";
    EXPECT_FALSE(ringBytes() == ring);

    ASSERT_EQ(ReadSaveFile(), 1);
    EXPECT_TRUE(ringBytes() == ring) << "every record comes back byte for byte";
    for (int32_t i = 0; i < kTicsAfter; i++)
        ASSERT_EQ(runTics(1)[0], wentOn[size_t(i)])
            << "tic " << i << " after the load; regions that differ: " << differingRegions(wentOnRegions[size_t(i)]);
}

// Save, load, save: the two files are the same whole, with a screen set (so the load places
// the view window) and a status bar as a level's start and a hurt player leave it (two
// animations whose order a refresh of the bar would change, and frames it would restart).
TEST_F(FullSaveTest, SaveLoadSaveGivesTheSameBytes)
{
    const int32_t savedX = xdim, savedY = ydim, savedXres = xres, savedYres = yres;
    xdim = xres = 320;
    ydim = yres = 200;
    renderAllocateBuffers();
    for (const int32_t ticsBetween : {0, 20}) {
        SCOPED_TRACE("tics between the save and the load: " + std::to_string(ticsBetween));
        startGame();
        status_Init();
        status_Refresh();
        status_UpdateHealthBar(-1);   // the flash a hit adds, after the lives picture
        ASSERT_GE(nStatusAnimHead, 0);
        ASSERT_NE(nStatusAnimHead, nStatusAnimTail) << "two animations in the list";
        runTics(kTicsBefore);
        ASSERT_EQ(WriteSaveFile(), 1);
        const std::vector<uint8_t> first = readBytes(path(kSaveName));
        runTics(ticsBetween);
        ASSERT_EQ(ReadSaveFile(), 1);
        ASSERT_EQ(WriteSaveFile(), 1);
        const std::vector<uint8_t> second = readBytes(path(kSaveName));
        ASSERT_EQ(second.size(), first.size());
        size_t at = 0;
        while (at < first.size() && first[at] == second[at]) at++;
        const std::vector<size_t> ends = participantEnds();
        size_t                    k    = 0;
        while (k < ends.size() && ends[k] <= at) k++;
        EXPECT_EQ(at, first.size()) << "the files differ from byte " << at << ", in participant " << k;
    }
    // Buffers made for no screen at all would be empty, not absent: ones for this screen are
    // big enough for none, so they stay unless a screen was there before.
    xdim = savedX, ydim = savedY, xres = savedXres, yres = savedYres;
    if (xdim > 0 && ydim > 0) renderAllocateBuffers();
}

// The level loop's normal path lowers the pending count below 0 and never reads it there: a
// save made then is the game's own and loads.
TEST_F(FullSaveTest, APendingCountBelowZeroFromTheNormalPathLoads)
{
    startGame();
    runTics(kTicsBefore);
    nPendingMoves = -3;
    ASSERT_EQ(WriteSaveFile(), 1);
    nPendingMoves = 1;
    ASSERT_EQ(ReadSaveFile(), 1);
    EXPECT_EQ(nPendingMoves, -3);
}

// A save of level 1 loaded while level 2 runs: the world, its lists and counts, the records
// past the counts and the music are level 1's again, and the game goes on as if never left.
TEST_F(FullSaveTest, ALoadInAnotherLevelRebuildsWhatTheFileDoesNotHold)
{
    startGame();
    runTics(kTicsBefore);
    ASSERT_EQ(WriteSaveFile(), 1);
    const std::vector<uint8_t>  ring = ringBytes();
    std::vector<Regions>        wentOnRegions;
    const std::vector<uint64_t> wentOn = runTics(kTicsAfter, &wentOnRegions);
    const int32_t               sc = sectorCount, wc = wallCount;

    // Level 2: one big room (its start, like level 1's, in sector 0 facing 512), played a little.
    MapWorld open = gameOpenLevel();
    for (int32_t i = 0; i < 40; i++) open.sprites.push_back(mapTestSprite(2000 + 300 * i, 9000, 0));
    writeGameLevel(folder_.dir(), 2, open);
    ASSERT_EQ(LoadLevel(2), 1);
    ASSERT_LT(sectorCount, sc);
    gameStartPlayer();
    runTics(5);
    // Level 2's music plays.
    static int32_t killed = 0;
    killed                = 0;
    musicOps.kill         = [](int32_t) -> int32_t { killed++; return 0; };
    musicOps.playing      = [](int32_t) -> int32_t { return 1; };
    nMusicVoice           = 7;
    bMusicPending         = 0;

    ASSERT_EQ(ReadSaveFile(), 1);
    EXPECT_TRUE(ringBytes() == ring);
    EXPECT_EQ(sectorCount, sc);
    EXPECT_EQ(wallCount, wc);
    const SectorRecord noSector{};
    const WallRecord   noWall{};
    EXPECT_EQ(memcmp(&sectors[sc], &noSector, sizeof noSector), 0);
    EXPECT_EQ(memcmp(&walls[wc], &noWall, sizeof noWall), 0);
    int32_t inUse = 0;
    for (int32_t i = 0; i < kMaxSprites; i++) inUse += sprites[i].statnum != kFreeStatus;
    EXPECT_EQ(spriteCount, inUse);
    int16_t tail = -1;
    for (int16_t at = statusSpriteHead[kFreeStatus]; at >= 0; at = statusSpriteNext[at]) tail = at;
    EXPECT_EQ(freeSpriteTail, tail);
    EXPECT_EQ(killed, 1) << "level 2's track gives way";
    EXPECT_EQ(nMusicVoice, -1);
    EXPECT_EQ(bMusicPending, 1) << "the level loop starts level 1's track";

    for (int32_t i = 0; i < kTicsAfter; i++)
        ASSERT_EQ(runTics(1)[0], wentOn[size_t(i)])
            << "tic " << i << " after the load; regions that differ: " << differingRegions(wentOnRegions[size_t(i)]);

    // Back in the same level the track plays on.
    nMusicVoice = 7;
    ASSERT_EQ(ReadSaveFile(), 1);
    EXPECT_EQ(killed, 1);
    EXPECT_EQ(nMusicVoice, 7);
    nMusicVoice = -1;
}

// The fresh process: the same start, then the file, then the tics.
TEST_F(FullSaveTest, AFreshProcessContinuesTheSameWay)
{
    startGame();
    runTics(kTicsBefore);
    ASSERT_EQ(WriteSaveFile(), 1);
    const std::vector<uint64_t> wentOn = runTics(kTicsAfter);

    const std::string out = path("hashes.bin");
    std::vector<std::string> env;
    for (char **e = environ; *e; e++)
        if (strncmp(*e, kChildEnv, strlen(kChildEnv)) != 0) env.emplace_back(*e);
    env.push_back(std::string(kChildEnv) + "=" + folder_.dir().path());
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = std::string("--gtest_filter=") + kChildTest;
    char        self[] = "/proc/self/exe";
    char       *argv[] = {self, filter.data(), nullptr};
    pid_t       pid    = 0;
    ASSERT_EQ(posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the loading process failed";
    const std::vector<uint8_t> bytes = readBytes(out);
    std::vector<uint64_t>      resumed(bytes.size() / 8);
    if (!resumed.empty()) memcpy(resumed.data(), bytes.data(), resumed.size() * 8);
    ASSERT_EQ(resumed.size(), wentOn.size());
    for (size_t i = 0; i < resumed.size(); i++) ASSERT_EQ(resumed[i], wentOn[i]) << "tic " << i << " after the load";
}

class FullSaveChild : public FullSaveTest {};

// The loading process of AFreshProcessContinuesTheSameWay.
CHILD_TEST_F(FullSaveChild, LoadsAndContinues, kChildEnv)
{
    const char *dir = getenv(kChildEnv);
    const std::vector<uint8_t> save = readBytes(std::string(dir) + "/" + kSaveName);
    ASSERT_FALSE(save.empty());
    startGame();   // writes this process's own copy of the level into its folder
    writeBytes(path(kSaveName), save);
    ASSERT_EQ(ReadSaveFile(), 1);
    const std::vector<uint64_t> hashes = runTics(kTicsAfter);
    writeBytes(std::string(dir) + "/hashes.bin",
               std::vector<uint8_t>(reinterpret_cast<const uint8_t *>(hashes.data()),
                                    reinterpret_cast<const uint8_t *>(hashes.data()) + hashes.size() * 8));
}

TEST_F(FullSaveTest, TheWorldRecordLiesAsItsTableSays)
{
    startGame();
    runTics(10);
    nHighestLevel = 0, nCurrentLevel = 1, nNextLevel = -1;
    ASSERT_EQ(WriteSaveFile(), 1);
    const std::vector<uint8_t> f = readBytes(path(kSaveName));
    ASSERT_GE(f.size(), size_t(6));
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "SRSV");
    EXPECT_EQ(int16At(f, 4), 9999);
    const WorldOffsets o = worldOffsets(sectorCount, wallCount);
    const std::vector<size_t> ends = participantEnds();
    ASSERT_FALSE(ends.empty());
    EXPECT_EQ(ends[0], o.end);
    EXPECT_EQ(o.end - 6, size_t(kWorldRecordFixed) + 40 * size_t(sectorCount) + 32 * size_t(wallCount));
    EXPECT_EQ(ends.back(), f.size());
    EXPECT_EQ(memcmp(f.data() + 6, &SlotRecordBuffer, 103), 0);
    EXPECT_EQ(int16At(f, o.sectorCount), sectorCount);
    EXPECT_EQ(int16At(f, o.wallCount), wallCount);
    EXPECT_EQ(memcmp(f.data() + o.sectors, sectors, 40 * size_t(sectorCount)), 0);
    EXPECT_EQ(memcmp(f.data() + o.walls, walls, 32 * size_t(wallCount)), 0);
    EXPECT_EQ(memcmp(f.data() + o.sprites, sprites, 180224), 0);
    EXPECT_EQ(f[o.skyMode], skyProjection);
    EXPECT_EQ(f[o.skyMode], 2) << "the level load's sky mode";
    EXPECT_EQ(memcmp(f.data() + o.sectorHead, sectorSpriteHead, 8194), 0);
    EXPECT_EQ(memcmp(f.data() + o.statusHead, statusSpriteHead, 2050), 0);
    EXPECT_EQ(memcmp(f.data() + o.sectorPrev, sectorSpritePrev, 32768), 0);
    EXPECT_EQ(memcmp(f.data() + o.statusPrev, statusSpritePrev, 32768), 0);
    EXPECT_EQ(memcmp(f.data() + o.sectorNext, sectorSpriteNext, 32768), 0);
    EXPECT_EQ(memcmp(f.data() + o.statusNext, statusSpriteNext, 32768), 0);
    EXPECT_EQ(int32At(f, o.pending), nPendingMoves);
    EXPECT_EQ(int32At(f, o.pending + 8), nGameTicCount);
    EXPECT_EQ(nGameTicCount, 10);
    EXPECT_EQ(int32At(f, o.clocks + 36), engineClock.timerTickCount);
    EXPECT_EQ(int16At(f, o.levels + 2), 0);
    EXPECT_EQ(int16At(f, o.levels + 4), -1);
    EXPECT_EQ(int16At(f, o.levels + 6), 1);
    const ParallaxSky *sky = skyGetParallax(0);
    EXPECT_EQ(memcmp(f.data() + o.sky, sky, 32), 0);
    EXPECT_EQ(int32At(f, o.sky), 65536) << "the level load's horizon factor";
    // The sky's fields before the lists: horizon factor, y offset, y scale, visibility, offsets.
    EXPECT_EQ(int32At(f, o.skyMode + 2), sky->horizfrac);
    EXPECT_EQ(int32At(f, o.skyMode + 6), sky->yoffset);
    EXPECT_EQ(int32At(f, o.skyMode + 10), sky->yscale);
    EXPECT_EQ(int32At(f, o.skyMode + 14), parallaxVisibility);
    EXPECT_EQ(int8_t(f[o.skyMode + 34]), sky->lognumtiles);
}

struct DamagedCase {
    std::string          name;
    std::vector<uint8_t> bytes;
};

// A good file of the game 45 tics in; the game then 15 tics further on, with a sprite above the
// file's range in use and a pending count below 0 (the level loop's normal path can leave one):
// a refused load must bring all of it back as it was.
class FullSaveDamageTest : public FullSaveTest {
protected:
    void SetUp() override
    {
        FullSaveTest::SetUp();
        startGame();
        runTics(kTicsBefore);
        ASSERT_EQ(WriteSaveFile(), 1);
        good_ = readBytes(path(kSaveName));
        o_    = worldOffsets(sectorCount, wallCount);
        ends_ = participantEnds();
        ASSERT_EQ(ends_.back(), good_.size());
        runTics(15);
    }
    DamagedCase with(const std::string &name, const std::function<void(std::vector<uint8_t> *)> &change) const
    {
        DamagedCase c{name, good_};
        change(&c.bytes);
        return c;
    }
    void expectAllRefused(const std::vector<DamagedCase> &cases)
    {
        std::vector<int16_t> taken;
        int16_t              high = -1;
        while ((high = spriteInsert(0, 7)) >= 0 && high < kSavedSprites) taken.push_back(high);
        for (int16_t t : taken) spriteDelete(t);
        ASSERT_GE(high, kSavedSprites);
        sprites[high].picnum = 77;
        nPendingMoves        = -2;

        clearMessage();
        const uint64_t                  hash    = gameStateHash();
        const auto                      regions = gameStateRegions();
        const std::vector<uint8_t>      ring    = ringBytes();
        const auto                      records = ringRecords();
        const std::vector<SpriteRecord> highSprites(&sprites[kSavedSprites], &sprites[kMaxSprites]);
        const int32_t                   count = spriteCount;
        for (const DamagedCase &c : cases) {
            SCOPED_TRACE(c.name);
            writeBytes(path(kSaveName), c.bytes);
            EXPECT_EQ(ReadSaveFile(), 0);
            EXPECT_STREQ(szStatusMessage, "Error reading save file.");
            EXPECT_GAME_UNCHANGED(hash, regions, ring, records);
            EXPECT_EQ(memcmp(&sprites[kSavedSprites], highSprites.data(), sizeof(SpriteRecord) * highSprites.size()), 0);
            EXPECT_EQ(spriteCount, count);
        }
        // The good file still loads, and frees the sprite the file has no room for.
        writeBytes(path(kSaveName), good_);
        ASSERT_EQ(ReadSaveFile(), 1);
        EXPECT_EQ(sprites[high].statnum, kFreeStatus);
        int32_t inUse = 0;
        for (int32_t i = 0; i < kMaxSprites; i++) inUse += sprites[i].statnum != kFreeStatus;
        EXPECT_EQ(spriteCount, inUse);
        const int16_t again = spriteInsert(0, 3);   // the lists still give and take sprites
        ASSERT_GE(again, 0);
        EXPECT_EQ(spriteDelete(again), 0);
    }

    std::vector<uint8_t> good_;
    WorldOffsets         o_{};
    std::vector<size_t>  ends_;
};

// Cut at every participant's end, one byte short of some, the header alone, a byte too many.
TEST_F(FullSaveDamageTest, ShortAndLongFilesAreRefused)
{
    std::vector<DamagedCase> cases;
    for (size_t k = 0; k < ends_.size(); k++) {
        const auto cut = [&](size_t n) { return std::vector<uint8_t>(good_.begin(), good_.begin() + long(n)); };
        if (ends_[k] < good_.size()) cases.push_back({"cut after participant " + std::to_string(k), cut(ends_[k])});
        if (k % 4 == 0 || k + 1 == ends_.size())
            cases.push_back({"cut inside participant " + std::to_string(k), cut(ends_[k] - 1)});
    }
    cases.push_back({"header only", std::vector<uint8_t>(good_.begin(), good_.begin() + 6)});
    cases.push_back(with("one byte too many", [](std::vector<uint8_t> *b) { b->push_back(0); }));
    expectAllRefused(cases);
}

// Counts past the tables, links past the sprites, crossed lists, bad numbers of every kind.
TEST_F(FullSaveDamageTest, CountsLinksAndNumbersOutOfRangeAreRefused)
{
    const WorldOffsets       o  = o_;
    const int32_t            sc = int16At(good_, o.sectorCount);
    std::vector<DamagedCase> cases;
    for (int32_t count : {1025, -1, 32767})
        cases.push_back(with("sector count " + std::to_string(count), [&](auto *b) { putInt16(b, o.sectorCount, count); }));
    cases.push_back(with("wall count 16385", [&](auto *b) { putInt16(b, o.wallCount, 16385); }));
    // A module's leading count one past its pool: traps, switch links, spiders, mummies, lava creatures.
    struct Over { size_t participant; int32_t count; const char *name; };
    const Over kOver[] = {{1, kMaxTraps + 1, "traps"},  {2, kMaxLinkMaps + 1, "switch links"},
                          {15, kMaxSpiders + 1, "spiders"}, {19, kMaxMummies + 1, "mummies"},
                          {22, kMaxLavaCreatures + 1, "lava creatures"}};
    ASSERT_EQ(ends_.size(), size_t(31));
    for (const Over &v : kOver)
        cases.push_back(with(std::string(v.name) + " one over", [&](auto *b) { putInt16(b, ends_[v.participant - 1], v.count); }));
    // A sprite in use whose sector list goes on to sprite 16384; a list head of 16384.
    const int32_t used = int16At(good_, o.statusHead) >= 0 ? int16At(good_, o.statusHead) : 0;
    cases.push_back(with("sector list link 16384", [&](auto *b) { putInt16(b, o.sectorNext + 2 * size_t(used), 16384); }));
    cases.push_back(with("status list head 16384", [&](auto *b) { putInt16(b, o.statusHead, 16384); }));
    // An empty status list made to start inside a list in use.
    int32_t inUse = -1, empty = -1;
    for (int32_t l = 0; l < kMaxStatus; l++) {
        const bool busy = int16At(good_, o.statusHead + 2 * size_t(l)) >= 0;
        if (busy && inUse < 0) inUse = l;
        if (!busy && empty < 0) empty = l;
    }
    ASSERT_GE(inUse, 0);
    ASSERT_GE(empty, 0);
    cases.push_back(with("status lists crossed", [&](auto *b) {
        putInt16(b, o.statusHead + 2 * size_t(empty), int16At(good_, o.statusHead + 2 * size_t(inUse)));
    }));
    cases.push_back(with("sprite sector 5000", [&](auto *b) {
        putInt16(b, o.sprites + 44 * 1 + 24, 5000);   // sprite 1's sector
        putInt16(b, o.sprites + 44 * 1 + 26, 0);      // and in use
    }));
    cases.push_back(with("first wall -3", [&](auto *b) { putInt16(b, o.sectors, -3); }));
    cases.push_back(with("back sector past the count", [&](auto *b) { putInt16(b, o.walls + 12, sc); }));
    cases.push_back(with("pending moves 5", [&](auto *b) { (*b)[o.pending] = 5; }));
    cases.push_back(with("level 100", [&](auto *b) { putInt16(b, o.levels + 6, 100); }));
    cases.push_back(with("next level 100", [&](auto *b) { putInt16(b, o.levels + 4, 100); }));
    cases.push_back(with("drop sprite 4096", [&](auto *b) { putInt16(b, o.dropSprites + 4, 4096); }));
    cases.push_back(with("room-over-room groups 512", [&](auto *b) { (*b)[o.rorGroups] = 0, (*b)[o.rorGroups + 1] = 2; }));
    expectAllRefused(cases);
}

TEST_F(FullSaveTest, HeaderFaultsAndTheSnapshotOfTheSameNameAreRefused)
{
    startGame();
    runTics(5);
    clearMessage();
    const uint64_t             hash    = gameStateHash();
    const auto                 regions = gameStateRegions();
    const std::vector<uint8_t> ring    = ringBytes();
    const auto                 records = ringRecords();

    EXPECT_EQ(ReadSaveFile(), 0);
    EXPECT_STREQ(szStatusMessage, "Error loading save file save3.gam.");

    ASSERT_EQ(WriteSaveFile(), 1);
    const std::vector<uint8_t> good = readBytes(path(kSaveName));
    std::vector<uint8_t>       b    = good;
    b[0] = 'X';
    writeBytes(path(kSaveName), b);
    EXPECT_EQ(ReadSaveFile(), 0);
    EXPECT_STREQ(szStatusMessage, "Invalid save file signature");
    b = good;
    putInt16(&b, 4, 9998);
    writeBytes(path(kSaveName), b);
    EXPECT_EQ(ReadSaveFile(), 0);
    EXPECT_STREQ(szStatusMessage, "Invalid save file version");
    writeBytes(path(kSaveName), std::vector<uint8_t>(good.begin(), good.begin() + 5));
    EXPECT_EQ(ReadSaveFile(), 0);
    EXPECT_STREQ(szStatusMessage, "Error reading save file.");
    EXPECT_GAME_UNCHANGED(hash, regions, ring, records);

    // Map snapshot 3 is also save3.gam: neither takes the other.
    ASSERT_EQ(SaveMapSnapshot(3), 1);
    EXPECT_EQ(ReadSaveFile(), 0);
    EXPECT_STREQ(szStatusMessage, "Invalid save file signature");
    EXPECT_GAME_UNCHANGED(hash, regions, ring, records);
    ASSERT_EQ(WriteSaveFile(), 1);
    EXPECT_EQ(LoadMapSnapshot(3), 0);
    EXPECT_GAME_UNCHANGED(hash, regions, ring, records);
}

// A save the file cannot hold, or one that cannot be written, leaves the old file and the game.
TEST_F(FullSaveTest, RefusedAndFailedSavesKeepTheOldFile)
{
    startGame();
    runTics(5);
    ASSERT_EQ(WriteSaveFile(), 1);
    const std::vector<uint8_t> old = readBytes(path(kSaveName));
    runTics(5);
    // A sprite numbered 4096 or above in use: the file has no room for it.
    std::vector<int16_t> taken;
    int16_t              high = -1;
    while ((high = spriteInsert(0, 7)) >= 0 && high < kSavedSprites) taken.push_back(high);
    for (int16_t t : taken) spriteDelete(t);
    ASSERT_GE(high, kSavedSprites);
    EXPECT_EQ(WriteSaveFile(), 0);
    EXPECT_STREQ(szStatusMessage, "Can't save while sprites numbered 4096 or above are in use");
    spriteDelete(high);
    EXPECT_TRUE(readBytes(path(kSaveName)) == old);

    clearMessage();
    const uint64_t             hash    = gameStateHash();
    const auto                 regions = gameStateRegions();
    const std::vector<uint8_t> ring    = ringBytes();
    const auto                 records = ringRecords();

    struct Refusal {
        const char *message;
        void (*set)(void);
        void (*clear)(void);
    };
    const Refusal kRefusals[] = {
        {"Can't save during a talking-head scene", [] { nHeadSceneState = 1; }, [] { nHeadSceneState = 0; }},
        {"Can't save in a network game", [] { bNetGame = 1; }, [] { bNetGame = 0; }},
        {"Can't save during a demo", [] { bDemoRecording = 1; }, [] { bDemoRecording = 0; }},
        {"Can't save during a demo", [] { bDemoPlayback = 1; }, [] { bDemoPlayback = 0; }},
        {"Can't save during a demo", [] { bMenuDemo = 1; }, [] { bMenuDemo = 0; }},
    };
    for (const Refusal &r : kRefusals) {
        SCOPED_TRACE(r.message);
        r.set();
        EXPECT_EQ(WriteSaveFile(), 0);
        EXPECT_STREQ(szStatusMessage, r.message);
        std::string load = r.message;
        load.replace(0, 10, "Can't load");
        EXPECT_EQ(ReadSaveFile(), 0);
        EXPECT_EQ(szStatusMessage, load);
        r.clear();
        EXPECT_TRUE(readBytes(path(kSaveName)) == old);
    }
    // The disk fails part way: the old file stays, the game goes on.
    fileSaveWriteCall = [](const void *, size_t, size_t count, FILE *) -> size_t { return count / 2; };
    EXPECT_EQ(WriteSaveFile(), 0);
    EXPECT_STREQ(szStatusMessage, "Error writing save file");
    fileSaveWriteCall = fwrite;
    EXPECT_TRUE(readBytes(path(kSaveName)) == old);
    EXPECT_GAME_UNCHANGED(hash, regions, ring, records);

    SaveFullGame();
    EXPECT_STREQ(szStatusMessage, "Saved game");
    EXPECT_TRUE(readBytes(path(kSaveName)) != old);
    runTics(3);
    LoadFullGame();
    EXPECT_STREQ(szStatusMessage, "Loaded game");
    clearMessage();
    EXPECT_TRUE(ringBytes() == ring) << "records that differ: " << differingRecords(records);
}

// The base class's operations are pure: reaching one ends the game with its fatal error.
struct HalfBuilt : SaveParticipant {
    HalfBuilt() { callSave(this); }   // runs while the object is still only a HalfBuilt
    static void callSave(SaveParticipant *p) { p->Save(); }
};
struct Finished final : HalfBuilt {
    void Save() override {}
    void Load() override {}
};

TEST(FullSaveDeathTest, APureCallEndsTheGame)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            logSetOutput([](const char *text, int32_t) { fputs(text, stderr); });
            Finished f;
        },
        testing::ExitedWithCode(EXIT_STATUS_GAME_ERROR), "Pure virtual function called");
}

}  // namespace
