// demo_test.cpp: demos end to end. A game is recorded through the demo loop under a table of
// batch schedules and played back in a fresh process, tic for tic against the state hash;
// the input rounding; crafted files refused with the state unchanged; recording stops cleanly
// on a failed write, on a second game and at a talking-head scene.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "capture.h"
#include "childtest.h"
#include "control.h"
#include "creature.h"
#include "demofile.h"
#include "divide.h"
#include "fakeclock.h"
#include "filesave.h"
#include "game_fixture.h"
#include "gameclock.h"
#include "gamefuncs.h"
#include "gametic.h"
#include "gamekeys.h"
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
#include "sysprocess.h"
#include "sprite.h"
#include "gamesprites.h"
#include "status.h"
#include "timer.h"
#include "vfs.h"

namespace {

constexpr const char *kChildTest = "DemoChild.PlaysBackTheFileItIsGiven";
constexpr const char *kChildEnv  = "DZ_DEMO_CHILD";

std::vector<uint64_t> gTicHashes;
// Called at the end of every tic, after the tic's input took effect.
void hashTic(void) { gTicHashes.push_back(gameStateHash()); }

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
        const TimerSources fake = fakeTimerSources();
        prevSources_            = timerSetSources(&fake);
        rdtscFrequency          = 3000000000u;
        fakeClockMicroseconds        = 5000000000u;
        timerInit(120);
        ref_          = fakeClockMicroseconds;
        timerCallback = nullptr;
        resetDemoState();
    }
    void TearDown() override
    {
        gameTicObserver = nullptr;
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
        fakeClockMicroseconds = ref_ + (uint64_t(ticks) * 1000000 + 119) / 120;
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
        // Creatures that hunt, shoot and bite the player, so their random draws are recorded too.
        writeGameLevel(folder_.dir(), level, gameHuntedMachineryLevel());
        ASSERT_EQ(LoadLevel(level), 1);
        ASSERT_EQ(nCreaturesLeft, 3);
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
        gameTicObserver = hashTic;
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
    nPlayerHorizon[0] = (92 << 16) + 0x8000 + (i % 9) * 0x3C01;   // the local horizon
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

// Runs the child test in a new process of this program: "record" over schedule k into the
// folder, or "play" the folder's DATA.VCR. Returns the tics' hashes it wrote.
std::vector<uint64_t> runChild(const std::string &mode, size_t schedule, const std::string &folder)
{
    const std::string out = folder + "/hashes.bin";
    unlink(out.c_str());
    std::vector<std::string> env;
    for (char **e = environ; *e; e++)
        if (strncmp(*e, kChildEnv, strlen(kChildEnv)) != 0) env.emplace_back(*e);
    env.push_back(std::string(kChildEnv) + "=" + mode + ":" + std::to_string(schedule) + ":" + folder);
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
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the " << mode << " process failed";
    const std::vector<uint8_t> bytes = readBytes(out);
    std::vector<uint64_t>      hashes(bytes.size() / 8);
    if (!hashes.empty()) memcpy(hashes.data(), bytes.data(), hashes.size() * 8);
    return hashes;
}

// The playback side, run only as the child of the tests below.
class DemoChild : public DemoTest {};

// Both sides run in processes of their own, so nothing earlier tests left behind in this
// one can make them differ.
CHILD_TEST_F(DemoChild, PlaysBackTheFileItIsGiven, kChildEnv)
{
    const char *spec = getenv(kChildEnv);
    const std::string all = spec;
    const size_t      a = all.find(':'), b = all.find(':', a + 1);
    ASSERT_NE(b, std::string::npos);
    const std::string mode = all.substr(0, a), dir = all.substr(b + 1);
    const size_t      schedule = size_t(std::stoul(all.substr(a + 1, b - a - 1)));
    ASSERT_LT(schedule, std::size(kSchedules));
    if (mode == "record") {
        int32_t passes = 0;
        record(this, dir, kSchedules[schedule], &passes);
        std::ofstream(dir + "/passes.txt") << passes;
    } else {
        vfsAddSearchPath(dir.c_str(), 0);
        hDemoFile = vfsOpenInGameDir("DATA.VCR", 0);
        vfsRemoveSearchPath(dir.c_str());
        ASSERT_GE(hDemoFile, 0);
        bDemoPlayback = 1;
        startGame();
        ASSERT_EQ(nCurrentLevel, 1);
        // Each pass is given enough time for a full batch: the records decide how many run.
        for (int32_t pass = 0; bDemoPlayback && pass < 10000; pass++) {
            advance(16);
            RunDemoTics();
        }
    }
    writeBytes(dir + "/hashes.bin", std::vector<uint8_t>(reinterpret_cast<const uint8_t *>(gTicHashes.data()),
                                                         reinterpret_cast<const uint8_t *>(gTicHashes.data()) +
                                                             gTicHashes.size() * 8));
}

// The stored angle change is the 16.16 value over 2^18, the horizon whole units, both rounded
// half away from zero (the arithmetic shift makes -(2^17 - 1) round down).
TEST(DemoRounding, AngleAndHorizonAsTheFileStoresThem)
{
    struct AngleCase { int32_t value; int16_t want; };
    const AngleCase kAngles[] = {{1 << 17, 1},         {-(1 << 17), -1},     {(1 << 17) - 1, 0},
                                 {-((1 << 17) - 1), -1}, {0, 0},              {3 << 18, 3},
                                 {(3 << 18) + (1 << 17), 4}, {-(5 << 18), -5}, {(2047 << 16), 512}};
    for (const AngleCase &c : kAngles) EXPECT_EQ(DemoRoundAngle(c.value), c.want) << c.value;
    struct HorizonCase { int32_t value; uint8_t want; };
    const HorizonCase kHorizons[] = {{int32_t(92.5 * 65536), 93}, {int32_t(92.49998 * 65536), 92}, {92 << 16, 92},
                                     {0, 0},                      {184 << 16, 184},                {(1 << 16) - 1, 1}};
    for (const HorizonCase &c : kHorizons) EXPECT_EQ(DemoRoundHorizon(c.value), c.want) << c.value;

    // A crafted pending count never runs a pass longer than 4 tics.
    struct PendingCase { int32_t stored, want; };
    for (const PendingCase &c : {PendingCase{1000000, 4}, PendingCase{-3, 0}, PendingCase{3, 3}, PendingCase{INT32_MIN, 0}}) {
        DemoTicRecord r{};
        r.pending = c.stored;
        PlayerInput in{};
        int32_t     pending = -1;
        DecodeDemoTic(r, &in, &pending);
        EXPECT_EQ(pending, c.want) << c.stored;
    }
}

// While recording, the tics run on the rounded input and the rest of the turn is kept for
// the next pass: over many passes the view turns by the exact total.
TEST_F(DemoTest, RecordingRunsOnTheRoundedInputAndKeepsTheRest)
{
    TempDir dir;
    StartDemoRecording(fopen(dir.file("DATA.VCR").c_str(), "wb+"), dir.file("DATA.VCR"));
    int64_t exact = 0, applied = 0;
    for (int32_t i = 0; i < 40; i++) {
        const int32_t turn = 0x2A3C1 * ((i % 7) - 3);
        exact += turn;
        nLocalAngleChange += turn;
        nPlayerHorizon[0] = (92 << 16) + 0x8000 + i;   // the local horizon the input carries
        nPendingMoves     = 1;
        RecordDemoPass();
        EXPECT_EQ(aPlayerInputs[0].angleChange % (1 << 18), 0);
        EXPECT_EQ(aPlayerInputs[0].horizon, 93 << 16);
        EXPECT_EQ(nPlayerHorizon[0], 93 << 16);
        EXPECT_EQ(PlayerList[0].horizon, 93 << 16);
        applied += aPlayerInputs[0].angleChange;
        EXPECT_EQ(applied + nLocalAngleChange, exact) << "pass " << i;
        EXPECT_LE(std::llabs(nLocalAngleChange), 1 << 17);
    }
    CloseDemoRecordFile();
    EXPECT_EQ(readBytes(dir.file("DATA.VCR")).size(), 40u * 36u);
}

// Level-start records from outside: a level above 99 or an empty file is refused and changes
// nothing; anything else goes through the slot-record check.
TEST_F(DemoTest, CraftedLevelStartRecordsAreRefusedOrChecked)
{
    TempDir dir;
    auto open = [&](const std::vector<uint8_t> &bytes) {
        writeBytes(dir.file("crafted.vcr"), bytes);
        return vfsOpenDiskPath(dir.file("crafted.vcr").c_str());
    };
    auto good = [] {
        LevelStartRecord r{};
        r.level = 2, r.weaponBits = 3, r.weapon = 1, r.item = -1, r.lives = 2;
        r.player[0] = 0x20, r.player[1] = 3;   // health 800
        return r;
    };
    auto bytesOf = [](const LevelStartRecord &r) {
        const uint8_t *b = reinterpret_cast<const uint8_t *>(&r);
        return std::vector<uint8_t>(b, b + sizeof r);
    };
    PlayerList[0].sprite = 5, PlayerList[0].playerKind = -3, PlayerList[0].mainRunRecord = 9;
    nPlayerLives[0] = 3;

    struct Refused { const char *what; std::vector<uint8_t> bytes; const char *logged; };
    LevelStartRecord high = good();
    high.level = 100;
    LevelStartRecord highest = good();
    highest.level = 255;
    const Refused kRefused[] = {
        {"level 100", bytesOf(high), ".VCR starts on level 100, past the last level: nothing to play\n"},
        {"level 255", bytesOf(highest), ".VCR starts on level 255, past the last level: nothing to play\n"},
        {"empty", {}, ".VCR is empty: nothing to play\n"}};
    for (const Refused &c : kRefused) {
        const uint64_t     before = gameStateHash();
        const PlayerRecord was    = PlayerList[0];
        const int32_t      h      = open(c.bytes);
        ASSERT_GE(h, 0);
        int32_t level = 0;
        const std::string log = captureLogText([&] { level = ReadLevelStartRecord(h); });
        EXPECT_EQ(level, -1) << c.what;
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << ": " << log;
        vfsClose(h);
        EXPECT_EQ(gameStateHash(), before) << c.what;
        EXPECT_EQ(memcmp(&PlayerList[0], &was, sizeof was), 0) << c.what;
        // At a game start the refused demo is not played, and the level stays the flow's.
        bDemoPlayback = 1;
        hDemoFile     = open(c.bytes);
        nNextLevel    = 4;
        EXPECT_EQ(DemoStartGame(), 4) << c.what;
        EXPECT_EQ(bDemoPlayback, 0);
        EXPECT_EQ(hDemoFile, -1);
    }

    // Out-of-range values are brought into range; the live player's objects stay its own;
    // the buffer holds nothing of an earlier slot past the record.
    memset(&SlotRecordBuffer, 0x5A, sizeof SlotRecordBuffer);
    LevelStartRecord wild = good();
    wild.weapon = 200, wild.m60Clip = 500, wild.item = 9, wild.lives = -4;
    memset(wild.player + 6, 0x7F, 4);   // sprite and player kind
    wild.player[50] = 77;               // the record's own weapon field
    const int32_t h = open(bytesOf(wild));
    EXPECT_EQ(ReadLevelStartRecord(h), 2);
    vfsClose(h);
    EXPECT_EQ(PlayerList[0].sprite, 5);
    EXPECT_EQ(PlayerList[0].playerKind, -3);
    EXPECT_EQ(PlayerList[0].mainRunRecord, 9);
    EXPECT_LE(PlayerList[0].weapon, 10);
    EXPECT_LE(nPlayerM60Clip[0], 99);
    EXPECT_TRUE(nPlayerItem[0] >= -1 && nPlayerItem[0] <= 5);
    EXPECT_EQ(nPlayerLives[0], 0);
    EXPECT_EQ(PlayerList[0].angle, 0);
    EXPECT_EQ(PlayerList[0].prevX, 0);

    // A record cut short reads the rest as zeros.
    std::vector<uint8_t> cut = bytesOf(good());
    cut.resize(9);
    const int32_t hc = open(cut);
    EXPECT_EQ(ReadLevelStartRecord(hc), 2);
    vfsClose(hc);
    EXPECT_EQ(PlayerList[0].health, 0);
    EXPECT_EQ(nPlayerLives[0], 0);
}

// A stream that takes `limit` bytes and then fails, writing into a real file.
struct LimitedFile { int fd; size_t left; };
ssize_t limitedWrite(void *cookie, const char *buf, size_t size)
{
    LimitedFile *f = static_cast<LimitedFile *>(cookie);
    // As a full disk does: what fits is written, then the write fails with ENOSPC.
    const size_t n = size < f->left ? size : f->left;
    const ssize_t w = n ? write(f->fd, buf, n) : 0;
    if (w > 0) f->left -= size_t(w);
    if (n < size) {
        errno = ENOSPC;
        return -1;
    }
    return w;
}
int limitedClose(void *cookie) { return close(static_cast<LimitedFile *>(cookie)->fd); }

// A write that fails part-way stops the recording and cuts the file back to whole records.
TEST_F(DemoTest, AFailedWriteCutsTheFileBackToItsLastWholeRecord)
{
    TempDir dir;
    const std::string path = dir.file("DATA.VCR");
    LimitedFile cookie{open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 75 + 2 * 36 + 10};
    ASSERT_GE(cookie.fd, 0);
    FILE *f = fopencookie(&cookie, "w", cookie_io_functions_t{nullptr, limitedWrite, nullptr, limitedClose});
    StartDemoRecording(f, path);
    nNextLevel = 1;
    DemoStartGame();
    status_ClearMessage();
    const std::string log = captureLogText([] {
        for (int32_t i = 0; i < 5 && bDemoRecording; i++) {
            nPendingMoves = 1;
            RecordDemoPass();
        }
    });
    EXPECT_EQ(bDemoRecording, 0);
    EXPECT_EQ(demoRecordFile, nullptr);
    EXPECT_EQ(readBytes(path).size(), 75u + 2u * 36u);
    // The disk filled up: the log names the file and why, the status line tells the player.
    EXPECT_NE(log.find("Recording stopped: could not write " + path + ": No space left on device\n"), std::string::npos)
        << log;
    EXPECT_GT(nStatusMessageTime, 0);
    EXPECT_STREQ(szStatusMessage, "Recording stopped: No space left on device");
    status_ClearMessage();
}

// The files a recording in progress is written to beside the demo file in `dir`.
std::vector<std::string> recordingsBeside(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (strncmp(e->d_name, "DATA.VCR.", 9) == 0) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// The command line's recording becomes the demo file as soon as it holds its level-start
// record: a link at the name is followed, the file keeps the old one's mode, and each record
// is in it as soon as it is written, so a run that dies leaves them there. A run that records
// nothing leaves the demo the folder held.
TEST_F(DemoTest, TheRecordingBecomesTheDemoFileWhenItsGameStarts)
{
    const std::string dir = folder_.dir().path(), demo = dir + "/DATA.VCR";
    auto beside = [&] { return recordingsBeside(dir); };
    writeBytes(demo, {1, 2, 3});
    OpenDemoFiles(1, 0, "/");
    ASSERT_EQ(bDemoRecording, 1);
    EXPECT_EQ(beside().size(), 1u) << "the recording is made beside the demo";
    const std::string log = captureLogText([] { CloseDemoRecordFile(); });
    EXPECT_EQ(readBytes(demo), (std::vector<uint8_t>{1, 2, 3})) << "the old demo was lost";
    EXPECT_NE(log.find("Nothing was recorded: " + demo + " keeps the demo it held\n"), std::string::npos) << log;
    EXPECT_TRUE(beside().empty());

    ASSERT_EQ(mkdir((dir + "/mine").c_str(), 0755), 0);
    ASSERT_EQ(rename(demo.c_str(), (dir + "/mine/DATA.VCR").c_str()), 0);
    ASSERT_EQ(chmod((dir + "/mine/DATA.VCR").c_str(), 0640), 0);
    ASSERT_EQ(symlink("mine/DATA.VCR", demo.c_str()), 0);
    OpenDemoFiles(1, 0, "/");
    startGame();
    EXPECT_EQ(readBytes(demo).size(), 75u) << "the level-start record is not in the demo file";
    EXPECT_TRUE(beside().empty()) << beside().front();
    for (int32_t i = 0; i < 5; i++) {
        advance(4);
        setControls(i);
        RunDemoTics();
        EXPECT_EQ(readBytes(demo).size(), 75u + 36u * size_t(i + 1)) << "pass " << i;
    }
    const std::vector<uint8_t> recorded = readBytes(demo);
    CloseDemoRecordFile();
    EXPECT_EQ(readBytes(demo), recorded);
    struct stat st {};
    ASSERT_EQ(lstat(demo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
    ASSERT_EQ(stat(demo.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(beside().empty());
}

// A helper forked from the program that leaves by exit() (the X library's own end in the child
// that shows a message box) runs the program's exit hooks: the recording under way is the
// program's, and the helper leaves it as it is.
// (A test of its own, so that the process it forks from runs no other thread: a lock another
// thread held at the fork would stop the helper's exit.)
TEST(DemoFileDeathTest, AHelperOfTheProgramLeavesTheRecordingAlone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TempDir           folder;
            const std::string dir = folder.path();
            if (chdir(dir.c_str()) != 0) _exit(9);
            sysProcessClaim();
            OpenDemoFiles(1, 0, "/");
            if (recordingsBeside(dir).size() != 1) _exit(10);
            const pid_t helper = fork();
            if (helper == 0) exit(0);
            int status = 0;
            waitpid(helper, &status, 0);
            _exit(recordingsBeside(dir).size() == 1 && !fileExists(dir + "/DATA.VCR") ? 0 : 11);
        },
        testing::ExitedWithCode(0), "");
}

// The disk fills after the recording became the demo file: the recording stops, the demo file
// keeps its game start and the whole records written before (the part of a record that got in
// is cut off), nothing is left beside it, and the end is not told as a failed save.
TEST_F(DemoTest, AFullDiskAfterTheGameStartedKeepsTheRecordedDemo)
{
    const std::string dir = folder_.dir().path(), demo = dir + "/DATA.VCR";
    writeBytes(demo, {1, 2, 3});
    OpenDemoFiles(1, 0, "/");
    startGame();
    ASSERT_EQ(readBytes(demo).size(), 75u);
    for (int32_t i = 0; i < 3; i++) {
        advance(4);
        setControls(i);
        RunDemoTics();
    }
    ASSERT_EQ(readBytes(demo).size(), 75u + 3u * 36u);
    // As a full disk does: ten bytes of the record reach the file, then the write fails.
    fileSaveWriteCall = [](const void *data, size_t, size_t, FILE *f) -> size_t {
        fwrite(data, 1, 10, f);
        fflush(f);
        errno = ENOSPC;
        return 0;
    };
    status_ClearMessage();
    const std::string log = captureLogText([&] {
        advance(4);
        setControls(3);
        RunDemoTics();
    });
    fileSaveWriteCall = fwrite;
    EXPECT_EQ(bDemoRecording, 0);
    EXPECT_STREQ(szStatusMessage, "Recording stopped: No space left on device");
    status_ClearMessage();
    EXPECT_NE(log.find("Recording stopped: could not write " + demo + ": No space left on device\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Could not save"), std::string::npos) << log;
    EXPECT_EQ(readBytes(demo).size(), 75u + 3u * 36u) << "not cut back to its whole records";
    EXPECT_TRUE(recordingsBeside(dir).empty());
    CloseDemoRecordFile();
    EXPECT_EQ(readBytes(demo).size(), 75u + 3u * 36u);
}

// One game per recording: the level-start record of a second game never enters the stream;
// the menu's demo writes nothing even while a recording was asked for; a talking-head scene
// ends the recording.
TEST_F(DemoTest, RecordingHoldsOneGameAndNothingOfTheMenuDemo)
{
    TempDir dir;
    const std::string path = dir.file("DATA.VCR");
    writeBytes(dir.file("DEMO.VCR"), std::vector<uint8_t>(75 + 36, 0));
    StartDemoRecording(fopen(path.c_str(), "wb+"), path);
    vfsAddSearchPath(dir.path().c_str(), 0);
    ASSERT_EQ(StartMenuDemo(), 1);
    vfsRemoveSearchPath(dir.path().c_str());
    EXPECT_EQ(bMenuDemo, 1);
    DemoStartGame();
    nPendingMoves = 1;
    advance(8);
    RunDemoTics();
    EXPECT_EQ(readBytes(path).size(), 0u) << "the menu demo wrote into the recording";
    DemoEndGame();
    EXPECT_EQ(bDemoRecording, 1) << "no game was recorded yet";

    nNextLevel = 1;
    RandomLong();   // whatever came before, a recorded game starts the generator afresh
    DemoStartGame();
    EXPECT_EQ(randomState, kRandomStart);
    EXPECT_EQ(readBytes(path).size(), 75u);
    DemoStartGame();
    EXPECT_EQ(bDemoRecording, 0);
    EXPECT_EQ(readBytes(path).size(), 75u);

    StartDemoRecording(fopen(path.c_str(), "wb+"), path);
    DemoSceneStarted();
    EXPECT_EQ(bDemoRecording, 0);
}

// The ways a demo ends: a key or the level-end pickup during the menu demo, and the data
// running out (the menu demo goes back to the menu, command-line playback goes on live).
TEST_F(DemoTest, EndingsOfPlayback)
{
    TempDir dir;
    const std::string demo = dir.file("demo.vcr");
    DemoTicRecord tic{};
    tic.pending = 1;
    std::vector<uint8_t> bytes(reinterpret_cast<uint8_t *>(&tic), reinterpret_cast<uint8_t *>(&tic) + sizeof tic);
    bytes.insert(bytes.end(), bytes.begin(), bytes.end());
    writeBytes(demo, bytes);

    struct Case {
        const char *what;
        int32_t     menu;
        std::function<void()> act;
        int32_t     passes, toMenu, ticsRun;
    };
    const Case kCases[] = {
        {"a typed key ends the menu demo before reading", 1, [] { keyCharQueuePut('x'); }, 1, 1, 0},
        {"the level-end pickup ends it", 1, [] { bDemoEndRequest = 1; }, 1, 1, 0},
        {"out of data the menu demo ends", 1, [] {}, 3, 1, 2},
        {"a key ends command-line playback after its read", 0, [] { keyCharQueuePut('x'); }, 1, 1, 0},
        {"out of data command-line playback goes on live", 0, [] {}, 3, 0, 2 + 4},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        resetDemoState();
        hDemoFile     = vfsOpenDiskPath(demo.c_str());
        bDemoPlayback = 1;
        bMenuDemo     = c.menu;
        nGameTicCount = 0;
        c.act();
        for (int32_t i = 0; i < c.passes; i++) {
            advance(16);
            RunDemoTics();
        }
        EXPECT_EQ(bDemoQuitToMenu, c.toMenu);
        EXPECT_EQ(bDemoPlayback, 0);
        EXPECT_EQ(hDemoFile, -1);
        EXPECT_EQ(bMenuDemo, 0);
        EXPECT_EQ(nGameTicCount, c.ticsRun);
    }
}

// A loop pass handles the game keys before the demo's tics, as the level loop does: during the
// menu demo the typed key is left to the demo, which ends on it, whatever the key; during
// command-line playback a typed letter goes to the codes and the playback goes on.
TEST_F(DemoTest, ATypedKeyEndsTheMenuDemoPastTheGameKeys)
{
    TempDir dir;
    const std::string demo = dir.file("demo.vcr");
    DemoTicRecord tic{};
    tic.pending = 1;
    std::vector<uint8_t> bytes;
    for (int32_t i = 0; i < 8; i++)
        bytes.insert(bytes.end(), reinterpret_cast<uint8_t *>(&tic), reinterpret_cast<uint8_t *>(&tic) + sizeof tic);
    writeBytes(demo, bytes);

    struct Case {
        const char *what;
        int32_t     menu, typed, toMenu, playing;
    };
    const Case kCases[] = {
        {"K in the menu demo", 1, 'k', 1, 0},        {"Escape in the menu demo", 1, 27, 1, 0},
        {"Return in the menu demo", 1, 13, 1, 0},    {"Space in the menu demo", 1, ' ', 1, 0},
        {"K in command-line playback", 0, 'k', 0, 1},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        resetDemoState();
        hDemoFile     = vfsOpenDiskPath(demo.c_str());
        bDemoPlayback = 1;
        bMenuDemo     = c.menu;
        advance(16);
        HandleGameKeys();
        RunDemoTics();   // a pass with no key: the demo plays
        ASSERT_EQ(bDemoPlayback, 1);
        keyCharQueuePut(c.typed);
        advance(16);
        HandleGameKeys();
        RunDemoTics();
        EXPECT_EQ(bDemoQuitToMenu, c.toMenu);
        EXPECT_EQ(bDemoPlayback, c.playing);
        EXPECT_EQ(bMenuDemo, 0);
    }
    resetDemoState();
}

// Cheats that act outside the tics are refused while recording, as in a network game; those
// that travel as buttons in the input still work.
TEST_F(DemoTest, DirectCheatsAreRefusedWhileRecording)
{
    TempDir dir;
    StartDemoRecording(fopen(dir.file("DATA.VCR").c_str(), "wb+"), dir.file("DATA.VCR"));
    bNoClip       = 0;
    nCheatButtons = 0;
    ApplyCheat(2);   // slip mode
    EXPECT_EQ(bNoClip, 0);
    ApplyCheatSinglePlayer(9);   // the console's god
    EXPECT_EQ(nCheatButtons, 0);
    ApplyCheat(9);   // typed: goes into the recorded buttons
    EXPECT_EQ(nCheatButtons, 0x40);
    CloseDemoRecordFile();
    nCheatButtons = 0;
    ApplyCheat(2);
    EXPECT_EQ(bNoClip, 1);
    bNoClip = 0;
}

// The level map's choice is not in the recording either: neither side shows it.
TEST_F(DemoTest, NoTravelWhileADemoRuns)
{
    EXPECT_EQ(DemoAllowsTravel(), 1);
    TempDir dir;
    StartDemoRecording(fopen(dir.file("DATA.VCR").c_str(), "wb+"), dir.file("DATA.VCR"));
    EXPECT_EQ(DemoAllowsTravel(), 0);
    CloseDemoRecordFile();
    bDemoPlayback = 1;
    EXPECT_EQ(DemoAllowsTravel(), 0);
    bDemoPlayback = 0;
}

class DemoSchedule : public DemoTest, public testing::WithParamInterface<Schedule> {};

TEST_P(DemoSchedule, RecordedGamePlaysBackTicForTicInAFreshProcess)
{
    size_t k = 0;
    while (k + 1 < std::size(kSchedules) && strcmp(kSchedules[k].name, GetParam().name) != 0) k++;
    TempDir      dir;
    const std::vector<uint64_t> recorded = runChild("record", k, dir.path());
    ASSERT_GT(recorded.size(), 20u);
    int32_t passes = 0;
    std::ifstream(dir.file("passes.txt")) >> passes;
    // One level-start record, then one record per pass that ran tics.
    const std::vector<uint8_t> file = readBytes(dir.file("DATA.VCR"));
    EXPECT_EQ(file.size(), 75u + 36u * size_t(passes));

    const std::vector<uint64_t> played = runChild("play", k, dir.path());
    ASSERT_GE(played.size(), recorded.size());
    for (size_t i = 0; i < recorded.size(); i++) ASSERT_EQ(played[i], recorded[i]) << "tic " << i;
    EXPECT_NE(recorded.front(), recorded.back()) << "the game did something";

    // One bit of the angle change of a record in the middle: the game turns differently from
    // that record's first tic on, and never comes back.
    std::vector<uint8_t> flipped = file;
    const size_t record = size_t(passes) / 2;
    int32_t      ticsBefore = 0;
    for (size_t r = 0; r < record; r++) {
        DemoTicRecord t;
        memcpy(&t, &file[75 + 36 * r], sizeof t);
        ticsBefore += t.pending;
    }
    flipped[75 + 36 * record + 12] ^= 0x08;
    writeBytes(dir.file("DATA.VCR"), flipped);
    const std::vector<uint64_t> diverged = runChild("play", k, dir.path());
    ASSERT_GE(diverged.size(), recorded.size());
    for (int32_t i = 0; i < ticsBefore; i++) ASSERT_EQ(diverged[size_t(i)], recorded[size_t(i)]) << "tic " << i;
    for (size_t i = size_t(ticsBefore); i < recorded.size(); i++)
        EXPECT_NE(diverged[i], recorded[i]) << "tic " << i << ", the flipped record starts at " << ticsBefore;
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoSchedule, testing::ValuesIn(kSchedules),
                         [](const testing::TestParamInfo<Schedule> &info) {
                             std::string name = info.param.name;
                             for (char &c : name)
                                 if (!isalnum(uint8_t(c))) c = '_';
                             return name;
                         });

}  // namespace
