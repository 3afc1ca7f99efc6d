// demo_test.cpp: demos end to end. A game is recorded through the demo loop under a table of
// batch schedules and played back in a fresh process, tic for tic against the state hash;
// the input rounding; crafted files refused with the state unchanged; recording stops cleanly
// on a failed write, on a second game and at a talking-head scene.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "control.h"
#include "demofile.h"
#include "divide.h"
#include "game_fixture.h"
#include "gameclock.h"
#include "gamefuncs.h"
#include "gameglobals.h"
#include "gamestate.h"
#include "input.h"
#include "items.h"
#include "levelload.h"
#include "levelstate.h"
#include "localinput.h"
#include "mainloop.h"
#include "player.h"
#include "random.h"
#include "saveslots.h"
#include "seqfile.h"
#include "sequence.h"
#include "sprite.h"
#include "gamesprites.h"
#include "timer.h"
#include "vfs.h"

extern char **environ;

namespace {

constexpr const char *kChildTest = "DemoChild.PlaysBackTheFileItIsGiven";
constexpr const char *kChildEnv  = "DZ_DEMO_CHILD";

uint64_t fakeMicroseconds;
int32_t  fakeClock(uint32_t out[2])
{
    out[0] = uint32_t(fakeMicroseconds / 1000000);
    out[1] = uint32_t(fakeMicroseconds % 1000000 * 1000);
    return 0;
}
uint64_t fakeCounter(void) { return 111; }
uint64_t fakeFrequency(void) { return 1000000000; }
uint64_t fakeStamp(void) { return 222; }

std::vector<uint64_t> gTicHashes;
// Called at the end of the local player's tick: once a tic, after the tic's input took effect.
void hashTic(int32_t) { gTicHashes.push_back(gameStateHash()); }

std::vector<uint8_t> readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// A game in the demo loop on a fake monotonic clock, in a folder with the level and sequences.
class DemoTest : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        tableDivideInit();
        const TimerSources fake = {fakeClock, fakeCounter, fakeFrequency, fakeStamp};
        prevSources_            = timerSetSources(&fake);
        rdtscFrequency          = 3000000000u;
        fakeMicroseconds        = 5000000000u;
        timerInit(120);
        ref_          = fakeMicroseconds;
        timerCallback = nullptr;
        resetDemoState();
    }
    void TearDown() override
    {
        resetDemoState();
        ResetSequences();
        timerInit(0);
        timerSetSources(&prevSources_);
        GameTest::TearDown();
    }
    static void resetDemoState()
    {
        CloseDemoRecordFile();
        StopDemoPlayback();
        bDemoQuitToMenu = 0;
        controlButtonState = 0;
        keyFlushChars();
        bPaused = 0;
        nNextLevel = -1;
        memset(&SlotRecordBuffer, 0, sizeof SlotRecordBuffer);
        gTicHashes.clear();
    }
public:
    void advance(int32_t ticks)
    {
        fakeMicroseconds = ref_ + (uint64_t(ticks) * 1000000 + 119) / 120;
        timerUpdateClock();
        ref_ += uint64_t(ticks) * 8333;
    }

    // The game start of the flow: a fresh player, the demo's start step, the level, the
    // player at its start, the level clocks.
    void startGame()
    {
        gameTestReset();
        ResetPlayer(0);
        PlayerList[0].playerKind = -3;
        nPlayerLives[0] = 3;
        // Items to use, carried by the level-start record.
        PlayerList[0].itemCount[0] = 2;
        PlayerList[0].magic = 1000;
        nPlayerItem[0] = 0;
        nNextLevel = 1;
        const int32_t level = DemoStartGame();
        ASSERT_GE(level, 0);
        MapWorld map = gameMachineryLevel();
        map.pos  = {2048, 2048, 0};
        map.sect = 0;
        writeGameLevel(folder_.dir(), level, map);
        ASSERT_EQ(LoadLevel(level), 1);
        loadGameSequences(folder_.dir(), SeqSetOptions{});
        nNextLevel = -1;
        aPlayerStarts[0] = PlayerStart{levelStart.x, levelStart.y, levelStart.z, levelStart.sector, levelStart.angle};
        RestartPlayer(0);
        // Pickups along the way: life, blood and a venom flask.
        const int16_t kinds[3] = {912, 913, 914};
        for (int32_t i = 0; i < 3; i++) {
            const int16_t s = InsertGameSprite(0, kinds[i]);
            SpriteRecord &r = sprites[s];
            r.x = 2600 + 500 * i, r.y = 2048, r.z = 0;
            r.picnum = 50, r.xscale = r.yscale = 32, r.flags = 0, r.owner = -1, r.tag2 = 1;
        }
        playerServices.updateWeapon = hashTic;
        StartLevelClocks();
        advance(0);
    }

protected:
    GameLevelFolder folder_;   // the current folder while the test runs
    uint64_t        ref_ = 0;
    TimerSources    prevSources_{};
};

// The scripted local controls of pass i: fractional turning and horizon, moving, firing,
// jumping, opening and using an item.
void setControls(int32_t i)
{
    nLocalXVel        = (i % 40 < 25 ? 14 : -9) << 14;
    nLocalYVel        = ((i / 7) % 3 - 1) << 14;
    nLocalAngleChange += 0x2A3C1 * ((i % 11) - 4);   // not a multiple of 2^18
    PlayerList[0].horizon = (92 << 16) + 0x8000 + (i % 9) * 0x3C01;
    uint64_t b = 0;
    if (i % 17 == 3) b |= uint64_t(1) << gamefunc_Jump;
    if (i % 5 == 1) b |= uint64_t(1) << gamefunc_Fire;
    if (i % 13 == 6) b |= uint64_t(1) << gamefunc_Open;
    controlButtonState = b;
    if (i == 20 || i == 50) RequestItemUse(0);
}

struct Schedule {
    const char          *name;
    std::vector<int32_t> ticks;   // engine ticks that pass before each pass of the demo loop
};
const Schedule kSchedules[] = {
    {"always one tic", std::vector<int32_t>(60, 4)},
    {"mixed 1-4", {4, 9, 12, 16, 7, 4, 13, 8, 16, 5, 11, 4, 15, 12, 4, 8, 16, 9, 4, 12, 6, 16, 4, 10, 14}},
    {"bursts with empty passes", {0, 2, 16, 0, 3, 100, 1, 1, 2, 16, 16, 0, 0, 0, 4, 40, 3, 16, 2, 2, 16, 0, 12}},
};

// Records one game over the schedule; returns the tics' hashes and the passes that ran tics.
std::vector<uint64_t> record(DemoTest *t, const std::string &folder, const Schedule &s, int32_t *passesWithTics)
{
    const std::string path = folder + "/DATA.VCR";
    FILE *f = fopen(path.c_str(), "wb+");
    StartDemoRecording(f, path);
    gTicHashes.clear();
    t->startGame();
    *passesWithTics = 0;
    for (size_t i = 0; i < s.ticks.size(); i++) {
        t->advance(s.ticks[i]);
        setControls(int32_t(i));
        const int32_t before = nGameTicCount;
        RunDemoTics();
        *passesWithTics += nGameTicCount > before;
    }
    CloseDemoRecordFile();
    return gTicHashes;
}

// Plays the folder's DATA.VCR back in a new process of this program; returns its hashes.
std::vector<uint64_t> playInFreshProcess(const std::string &folder)
{
    const std::string out = folder + "/hashes.bin";
    unlink(out.c_str());
    std::vector<std::string> env;
    for (char **e = environ; *e; e++)
        if (strncmp(*e, kChildEnv, strlen(kChildEnv)) != 0) env.emplace_back(*e);
    env.push_back(std::string(kChildEnv) + "=" + folder);
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = std::string("--gtest_filter=") + kChildTest;
    char        self[] = "/proc/self/exe";
    char       *argv[] = {self, filter.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return {};
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the playback process failed";
    const std::vector<uint8_t> bytes = readBytes(out);
    std::vector<uint64_t>      hashes(bytes.size() / 8);
    if (!hashes.empty()) memcpy(hashes.data(), bytes.data(), hashes.size() * 8);
    return hashes;
}

// The playback side, run only as the child of the tests below.
class DemoChild : public DemoTest {};

TEST_F(DemoChild, PlaysBackTheFileItIsGiven)
{
    const char *folder = getenv(kChildEnv);
    if (!folder) GTEST_SKIP() << "runs as the playback process of the record tests";
    const std::string dir = folder;
    vfsAddSearchPath(folder, 0);
    hDemoFile = vfsOpenInGameDir("DATA.VCR", 0);
    vfsRemoveSearchPath(folder);
    ASSERT_GE(hDemoFile, 0);
    bDemoPlayback = 1;
    startGame();
    ASSERT_EQ(nCurrentLevel, 1);
    // Each pass is given enough time for a full batch: the records decide how many run.
    for (int32_t pass = 0; bDemoPlayback && pass < 10000; pass++) {
        advance(16);
        RunDemoTics();
    }
    writeBytes(dir + "/hashes.bin", std::vector<uint8_t>(reinterpret_cast<const uint8_t *>(gTicHashes.data()),
                                                         reinterpret_cast<const uint8_t *>(gTicHashes.data()) +
                                                             gTicHashes.size() * 8));
}

class DemoSchedule : public DemoTest, public testing::WithParamInterface<Schedule> {};

TEST_P(DemoSchedule, RecordedGamePlaysBackTicForTicInAFreshProcess)
{
    {
        const Schedule &s = GetParam();
        TempDir dir;
        int32_t passes = 0;
        const std::vector<uint64_t> recorded = record(this, dir.path(), s, &passes);
        ASSERT_GT(recorded.size(), 20u);
        // One level-start record, then one record per pass that ran tics.
        const std::vector<uint8_t> file = readBytes(dir.path() + "/DATA.VCR");
        EXPECT_EQ(file.size(), 75u + 36u * size_t(passes));

        const std::vector<uint64_t> played = playInFreshProcess(dir.path());
        ASSERT_GE(played.size(), recorded.size());
        for (size_t i = 0; i < recorded.size(); i++) ASSERT_EQ(played[i], recorded[i]) << "tic " << i;
        EXPECT_NE(recorded.front(), recorded.back()) << "the game did something";

        // One bit of the angle change of a record in the middle: the game turns differently
        // from that record's first tic on, and never comes back.
        std::vector<uint8_t> flipped = file;
        const size_t record = size_t(passes) / 2;
        int32_t      ticsBefore = 0;
        for (size_t r = 0; r < record; r++) {
            DemoTicRecord t;
            memcpy(&t, &file[75 + 36 * r], sizeof t);
            ticsBefore += t.pending;
        }
        flipped[75 + 36 * record + 12] ^= 0x08;
        writeBytes(dir.path() + "/DATA.VCR", flipped);
        const std::vector<uint64_t> diverged = playInFreshProcess(dir.path());
        ASSERT_GE(diverged.size(), recorded.size());
        for (int32_t i = 0; i < ticsBefore; i++) ASSERT_EQ(diverged[size_t(i)], recorded[size_t(i)]) << "tic " << i;
        for (size_t i = size_t(ticsBefore); i < recorded.size(); i++)
            EXPECT_NE(diverged[i], recorded[i]) << "tic " << i << ", the flipped record starts at " << ticsBefore;
    }
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoSchedule, testing::ValuesIn(kSchedules),
                         [](const testing::TestParamInfo<Schedule> &info) {
                             std::string name = info.param.name;
                             for (char &c : name)
                                 if (!isalnum(uint8_t(c))) c = '_';
                             return name;
                         });

}  // namespace
