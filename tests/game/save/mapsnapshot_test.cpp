// mapsnapshot_test.cpp: map snapshots and the input-record file. A snapshot puts the world
// back as it was saved; damaged snapshots (lengths, counts, indices, broken or crossed sprite
// lists) are refused with the world unchanged; saving is refused while sprites above 4095 are
// in use and never leaves a cut file. The input-record file round-trips through its buffer,
// ends exactly where its data does and refuses foreign headers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "capture.h"
#include "game_fixture.h"
#include "tempdir.h"
#include "inputrecord.h"
#include "levelload.h"
#include "mapsnapshot.h"
#include "render_view.h"
#include "safefile.h"
#include "sprite.h"
#include "world.h"

namespace {

// Reads the whole file as bytes; a file that cannot be opened yields an empty vector, so a
// comparison against saved bytes fails rather than throwing.
std::vector<uint8_t> readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// The temporary stream is closed at the end of the statement, so the bytes are on disk before the
// next line reads or loads them.
void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

class SnapshotTest : public GameTest {
protected:
    // Snapshot, recording and link names below are relative, so they all land in this folder.
    GameLevelFolder folder;   // snapshots go into the current folder

    // Level 1 is written with the player at 2048,2048 in sector 0 and loaded, so every test starts
    // from the same world and the same hash.
    void SetUp() override
    {
        GameTest::SetUp();
        MapWorld map = gameMachineryLevel();
        map.pos = {2048, 2048, 0};
        map.sect = 0;
        writeGameLevel(folder.dir(), 1, map);
        ASSERT_EQ(LoadLevel(1), 1);
    }
    void TearDown() override
    {
        // Resets the recording state so a recording a test leaves open does not carry into the
        // next test.
        nInputRecordState = kInputRecordClosed;
        GameTest::TearDown();
    }
    // Moves the world on: a sprite moved and one deleted, a floor raised, a wall retextured.
    static void changeWorld()
    {
        // Moves the first sprite in use and then deletes it, so sprites, sector 0 and wall 1 all
        // differ from any earlier snapshot.
        for (int32_t i = 0; i < kMaxSprites; i++)
            if (sprites[i].statnum != kFreeStatus) {
                sprites[i].x += 100;
                spriteDelete(int16_t(i));
                break;
            }
        sectors[0].floorz -= 512;
        walls[1].picnum = 77;
    }
    // Field offsets inside a snapshot of this world.
    struct Layout {
        size_t walls, sprites, sectorHead, sectorPrev, sectorNext, statusHead, statusPrev, statusNext;
    };
    // Offsets follow the snapshot order: a 2-byte sector count, 40-byte sectors, a 2-byte wall
    // count, 32-byte walls, 4096 sprites of 44 bytes, 4097 sector heads, sector prev and next
    // links of 16384 entries each, 1025 status heads, then status prev and next links.
    static Layout layout()
    {
        Layout l{};
        l.walls      = 2 + 40 * size_t(sectorCount) + 2;
        l.sprites    = l.walls + 32 * size_t(wallCount);
        l.sectorHead = l.sprites + 4096 * 44;
        l.sectorPrev = l.sectorHead + 2 * 4097;
        l.sectorNext = l.sectorPrev + 2 * 16384;
        l.statusHead = l.sectorNext + 2 * 16384;
        l.statusPrev = l.statusHead + 2 * 1025;
        l.statusNext = l.statusPrev + 2 * 16384;
        return l;
    }
    // Stores and reads 16-bit values low byte first, matching the file's byte order.
    static void put16(std::vector<uint8_t> &b, size_t at, int16_t v)
    {
        b[at]     = uint8_t(v);
        b[at + 1] = uint8_t(uint16_t(v) >> 8);
    }
    static int16_t get16(const std::vector<uint8_t> &b, size_t at) { return int16_t(b[at] | b[at + 1] << 8); }
    // The first sprite in use of the world, and its status list.
    static int16_t firstInUse()
    {
        // Returns -1 when no sprite is in use; callers assert against that.
        for (int16_t i = 0; i < kMaxSprites; i++)
            if (sprites[i].statnum != kFreeStatus) return i;
        return -1;
    }
};

TEST_F(SnapshotTest, ASavedWorldComesBack)
{
    const uint64_t saved = gameStateHash();
    ASSERT_EQ(SaveMapSnapshot(3), 1);
    const std::vector<uint8_t> file = readBytes("save3.gam");
    // The layout's end plus the status next links (2 * 16384) plus 8 bytes of column limits;
    // 180224 is 4096 sprites of 44 bytes and 8194 is the 4097 sector heads.
    EXPECT_EQ(file.size(), 2 + 40 * size_t(sectorCount) + 2 + 32 * size_t(wallCount) + 180224 + 8194 + 32768 * 2 +
                               2050 + 32768 * 2 + 8);
    struct stat st {};
    ASSERT_EQ(stat("save3.gam", &st), 0);
    // The save file is created readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    changeWorld();
    ASSERT_NE(gameStateHash(), saved);
    EXPECT_EQ(LoadMapSnapshot(3), 1);
    EXPECT_EQ(gameStateHash(), saved);
    // The lists still work: a sprite can be taken and given back.
    const int16_t s = spriteInsert(0, 5);
    ASSERT_GE(s, 0);
    EXPECT_EQ(spriteDelete(s), 0);

    // Slots outside 0..9 and missing files do nothing and say so.
    changeWorld();
    const uint64_t changed = gameStateHash();
    // 10 and -1 are outside the slots, and slot 7 was never saved, so its file is missing.
    for (int32_t n : {10, -1, 7}) {
        EXPECT_EQ(LoadMapSnapshot(n), 0) << n;
        EXPECT_EQ(gameStateHash(), changed) << n;
    }
    EXPECT_EQ(SaveMapSnapshot(10), 0);
}

TEST_F(SnapshotTest, DamagedSnapshotsAreRefusedWithTheWorldUnchanged)
{
    std::vector<uint8_t> good;
    ASSERT_TRUE(BuildMapSnapshot(&good));
    const Layout  l    = layout();
    // The damage cases below aim at one real sprite, its status list and its sector list.
    const int16_t used = firstInUse();
    ASSERT_GE(used, 0);
    const int16_t list = sprites[used].statnum;
    const int16_t sect = sprites[used].sectnum;
    // Each is refused with the reason the log gives.
    const std::string size = std::to_string(good.size());
    struct Case {
        const char                                *what;
        std::function<void(std::vector<uint8_t> &)> damage;
        std::string                                 reason;
    };
    const std::string lists = "its sprite lists are broken", shape = "its sectors and walls do not fit together";
    const Case kCases[] = {
        {"a byte short", [](std::vector<uint8_t> &b) { b.pop_back(); },
         "it is " + std::to_string(good.size() - 1) + " bytes long where its counts call for " + size},
        {"a byte long", [](std::vector<uint8_t> &b) { b.push_back(0); },
         "it is " + std::to_string(good.size() + 1) + " bytes long where its counts call for " + size},
        {"empty", [](std::vector<uint8_t> &b) { b.clear(); }, "it is 0 bytes long, too short for its sector count"},
        {"more sectors than the game holds", [](std::vector<uint8_t> &b) { put16(b, 0, 1025); },
         "its sector count 1025 is outside 0 to 1024"},
        {"a negative sector count", [](std::vector<uint8_t> &b) { put16(b, 0, -1); },
         "its sector count -1 is outside 0 to 1024"},
        {"a wall count past the walls", [=](std::vector<uint8_t> &b) { put16(b, l.walls - 2, 16385); },
         "its wall count 16385 is outside 0 to 16384"},
        {"a sector's walls past the count", [=](std::vector<uint8_t> &b) { put16(b, 2, int16_t(wallCount)); }, shape},
        {"a wall's next point elsewhere", [=](std::vector<uint8_t> &b) { put16(b, l.walls + 8, 9999); }, shape},
        {"a portal to no sector", [=](std::vector<uint8_t> &b) {
             for (int32_t w = 0; w < wallCount; w++)
                 if (walls[w].nextsector >= 0) {
                     // Offset 12 of a wall record is its portal sector; the first portal found is
                     // set to sectorCount, one past the last sector.
                     put16(b, l.walls + 32 * size_t(w) + 12, int16_t(sectorCount));
                     return;
                 }
         }, shape},
        {"a status link past the sprites", [=](std::vector<uint8_t> &b) { put16(b, l.statusNext + 2 * size_t(used), 20000); },
         lists},
        {"a status list in a circle", [=](std::vector<uint8_t> &b) {
             // Follows the status list from its head to the last sprite, then links that sprite
             // back to the head, so a walk would never reach -1.
             int16_t at = get16(b, l.statusHead + 2 * size_t(list)), last = at;
             while (at >= 0) last = at, at = get16(b, l.statusNext + 2 * size_t(at));
             put16(b, l.statusNext + 2 * size_t(last), get16(b, l.statusHead + 2 * size_t(list)));
         }, lists},
        {"a sprite in two status lists", [=](std::vector<uint8_t> &b) {
             // Makes the sprite the head of a second status list, 6 if its own is 5 and 5
             // otherwise.
             put16(b, l.statusHead + 2 * size_t(list == 5 ? 6 : 5), used);
         }, lists},
        {"a previous link that does not mirror", [=](std::vector<uint8_t> &b) {
             const int16_t real = get16(b, l.statusPrev + 2 * size_t(used));
             // A head's previous link is -1, so it becomes used + 1; any other sprite's becomes
             // -1; either way it no longer mirrors the next links.
             put16(b, l.statusPrev + 2 * size_t(used), int16_t(real == -1 ? used + 1 : -1));
         }, lists},
        {"a sprite whose status is not its list", [=](std::vector<uint8_t> &b) {
             // Offset 26 of a sprite record is its status and offset 24 its sector.
             put16(b, l.sprites + 44 * size_t(used) + 26, int16_t(list + 1));
         }, lists},
        {"a sprite in use in no sector list", [=](std::vector<uint8_t> &b) {
             // Replaces the head of the sprite's sector list with the link after the sprite, which
             // cuts the sprite out when it heads that list.
             put16(b, l.sectorHead + 2 * size_t(sect), get16(b, l.sectorNext + 2 * size_t(used)));
         }, lists},
        {"a sprite in a sector past the count", [=](std::vector<uint8_t> &b) {
             put16(b, l.sprites + 44 * size_t(used) + 24, int16_t(sectorCount + 3));
         }, "sprite " + std::to_string(used) + " is in sector " + std::to_string(sectorCount + 3) + ", not one of its " +
                std::to_string(sectorCount)},
        {"a sprite with a status past the lists", [=](std::vector<uint8_t> &b) {
             put16(b, l.sprites + 44 * size_t(used) + 26, 1025);
         }, "sprite " + std::to_string(used) + " has the status 1025"},
        {"a list head for a sector past the count", [=](std::vector<uint8_t> &b) {
             // A head is given to sector sectorCount + 1, which the count says does not exist.
             put16(b, l.sectorHead + 2 * size_t(sectorCount + 1), 4095);
         }, lists},
        {"a free sprite missing from the free list", [=](std::vector<uint8_t> &b) {
             // Empties head 1024, the last of the 1025 status heads, which this case treats as the
             // free list.
             put16(b, l.statusHead + 2 * 1024, -1);
         }, lists},
    };
    const uint64_t before = gameStateHash();
    // Each case damages a fresh copy of the good snapshot, so one case's damage never reaches
    // another.
    for (const Case &c : kCases) {
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        EXPECT_EQ(ApplyMapSnapshot(bad.data(), bad.size()), 0) << c.what;
        EXPECT_EQ(MapSnapshotProblem(), c.reason) << c.what;
        EXPECT_EQ(gameStateHash(), before) << c.what;
    }
    // Through the file as well, and the log says why, naming the file by its full path.
    std::vector<uint8_t> bad = good;
    bad.pop_back();
    writeBytes("save4.gam", bad);
    // The same short file through LoadMapSnapshot must give the same reason as the first case,
    // prefixed with the full path.
    std::string log = captureLogText([] { EXPECT_EQ(LoadMapSnapshot(4), 0); });
    EXPECT_EQ(log, "Map snapshot " + folder.dir().file("save4.gam") + " not loaded: " + kCases[0].reason + "\n");
    EXPECT_EQ(gameStateHash(), before);
    // A directory at the save name fails the read, and the log carries the system's error text.
    ASSERT_EQ(mkdir("save6.gam", 0755), 0);
    log = captureLogText([] { EXPECT_EQ(LoadMapSnapshot(6), 0); });
    EXPECT_EQ(log, "Map snapshot " + folder.dir().file("save6.gam") + " not loaded: Is a directory\n");
    log = captureLogText([] { EXPECT_EQ(LoadMapSnapshot(8), 0); });
    EXPECT_EQ(log, "Map snapshot " + folder.dir().file("save8.gam") + " not loaded: No such file or directory\n");
    // Applying the undamaged bytes succeeds and clears the problem left by the last refusal.
    EXPECT_EQ(ApplyMapSnapshot(good.data(), good.size()), 1);
    EXPECT_STREQ(MapSnapshotProblem(), "");
    EXPECT_EQ(gameStateHash(), before);
}

// Sprites numbered 4096 and above have no room in the file: such a world is not saved, and
// an earlier file stays as it was; a failing write leaves the earlier file too.
TEST_F(SnapshotTest, SavingNeverLosesSpritesOrCutsAFile)
{
    ASSERT_EQ(SaveMapSnapshot(2), 1);
    const std::vector<uint8_t> before = readBytes("save2.gam");
    // Take every sprite below 4096 so the next one lands above.
    std::vector<int16_t> taken;
    int16_t s = -1;
    while ((s = spriteInsert(0, 7)) >= 0 && s < 4096) taken.push_back(s);
    ASSERT_GE(s, 4096);
    std::string log = captureLogText([] { EXPECT_EQ(SaveMapSnapshot(2), 0); });
    EXPECT_EQ(log, "Map snapshot " + folder.dir().file("save2.gam") + " not saved: sprites numbered 4096 and above are in use\n");
    // The refused save left the earlier file byte for byte as it was.
    EXPECT_EQ(readBytes("save2.gam"), before);
    // Gives back every sprite taken, so the failing-write check below is not refused for the same
    // reason.
    spriteDelete(s);
    for (int16_t t : taken) spriteDelete(t);

    // Changing the world means a write that got through would make the file differ from before.
    sectors[0].floorz -= 256;
    // Every write through the hook fails with ENOSPC; the hook is put back to fwrite before any
    // check, so a failing expectation cannot leave it in place.
    fileSaveWriteCall = [](const void *, size_t, size_t, FILE *) -> size_t {
        errno = ENOSPC;
        return 0;
    };
    log = captureLogText([] { EXPECT_EQ(SaveMapSnapshot(2), 0); });
    fileSaveWriteCall = fwrite;
    EXPECT_EQ(log, "Map snapshot " + folder.dir().file("save2.gam") + " not saved: No space left on device\n");
    EXPECT_EQ(readBytes("save2.gam"), before);
}

// The file's last 8 bytes are two column limits of each kind; without the renderer's tables
// there is nothing to keep or set.
TEST_F(SnapshotTest, ColumnLimitsAreKeptWhenTheTablesExist)
{
    // Puts the renderer's table pointers back when the test ends, even when an ASSERT returns
    // early.
    struct Restore {
        int16_t *top = viewColumnTop, *bottom = viewColumnBottom;
        ~Restore() { viewColumnTop = top, viewColumnBottom = bottom; }
    } restore;
    int16_t top[4] = {3, 4, 5, 6}, bottom[4] = {100, 101, 102, 103};
    viewColumnTop = top, viewColumnBottom = bottom;
    ASSERT_EQ(SaveMapSnapshot(1), 1);
    const std::vector<uint8_t> file = readBytes("save1.gam");
    const std::vector<uint8_t> tail(file.end() - 8, file.end());
    // The tail holds top[0], top[1], bottom[0], bottom[1] as 16-bit values low byte first: 3, 4,
    // 100, 101.
    EXPECT_EQ(tail, (std::vector<uint8_t>{3, 0, 4, 0, 100, 0, 101, 0}));
    top[0] = top[1] = bottom[0] = bottom[1] = -7;
    ASSERT_EQ(LoadMapSnapshot(1), 1);
    EXPECT_EQ(top[0], 3);
    EXPECT_EQ(top[1], 4);
    // top[2] was never overwritten, and the load leaves it at 5, since only two limits of each
    // kind are kept.
    EXPECT_EQ(top[2], 5);
    EXPECT_EQ(bottom[1], 101);

    // With no tables the load still succeeds, and the save writes eight zero bytes in their place.
    viewColumnTop = viewColumnBottom = nullptr;
    EXPECT_EQ(LoadMapSnapshot(1), 1);
    ASSERT_EQ(SaveMapSnapshot(1), 1);
    const std::vector<uint8_t> bare = readBytes("save1.gam");
    EXPECT_EQ(std::vector<uint8_t>(bare.end() - 8, bare.end()), std::vector<uint8_t>(8, 0));
}

TEST_F(SnapshotTest, InputRecordingRoundTripsThroughItsBuffer)
{
    struct Case { const char *what; int32_t bytes; };
    // The sizes fall below, exactly on and past the 16384-byte buffer boundary.
    const Case kCases[] = {{"less than a buffer", 1000}, {"exactly one buffer", 16384}, {"two buffers and a bit", 2 * 16384 + 77}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        remove("input.rec");
        std::vector<uint8_t> data(size_t(c.bytes));
        // The pattern shifts every 255 bytes, so a block read from the wrong offset or repeated
        // would not compare equal.
        for (size_t i = 0; i < data.size(); i++) data[i] = uint8_t(i * 7 + i / 255 + 1);
        int16_t value = 1234;
        ASSERT_EQ(OpenInputRecording("input.rec", &value), 1);
        EXPECT_EQ(nInputRecordState, kInputRecordRecording);
        // The data goes in as two transfers, the first at most 500 bytes, so the second one
        // crosses the buffer boundaries.
        EXPECT_EQ(TransferInputRecord(data.data(), 500 < c.bytes ? 500 : c.bytes), 1);
        if (c.bytes > 500) {
            EXPECT_EQ(TransferInputRecord(data.data() + 500, c.bytes - 500), 1);
        }
        EXPECT_EQ(CloseInputRecording(), 1);
        const std::vector<uint8_t> file = readBytes("input.rec");
        // The file is the 6-byte header plus the data, with nothing added to fill a buffer.
        ASSERT_EQ(file.size(), 6 + data.size());
        // The header is the four-letter tag followed by the value passed in, low byte first.
        EXPECT_EQ(memcmp(file.data(), "VORM\xD2\x04", 6), 0);

        value = 0;
        // The file now exists, so opening it plays it back and fills value from the header.
        ASSERT_EQ(OpenInputRecording("input.rec", &value), 1);
        EXPECT_EQ(value, 1234);
        EXPECT_EQ(nInputRecordState, kInputRecordPlaying);
        std::vector<uint8_t> back(data.size());
        EXPECT_EQ(TransferInputRecord(back.data(), int32_t(back.size())), 1);
        EXPECT_EQ(back, data);
        EXPECT_EQ(nInputRecordState, kInputRecordPlaying) << "the data is not over until a read past it";
        // Past the end: the state says so and the bytes are zeros, not an older block.
        uint8_t more[5] = {9, 9, 9, 9, 9};
        // Reading past the end returns 0, sets the ended state and zero-fills the destination.
        EXPECT_EQ(TransferInputRecord(more, 5), 0);
        EXPECT_EQ(nInputRecordState, kInputRecordEnded);
        EXPECT_EQ(std::vector<uint8_t>(more, more + 5), std::vector<uint8_t>(5, 0));
        EXPECT_EQ(CloseInputRecording(), 1);
    }

    // A recording is only ever a new file: a dangling link at its name is not followed, and
    // a file that is there but cannot be read as a recording is not emptied.
    ASSERT_EQ(symlink("elsewhere.rec", "linked.rec"), 0);
    writeBytes("locked.rec", {'k', 'e', 'e', 'p'});
    // Write-only permission leaves the file unreadable to anyone but the superuser.
    chmod("locked.rec", 0200);
    nInputRecordState = kInputRecordClosed;
    for (const char *name : {"linked.rec", "locked.rec"}) {
        int16_t value = 5;
        const bool unreadable = access(name, R_OK) != 0 || std::string(name) == "linked.rec";
        if (!unreadable) continue;   // the superuser reads anything: nothing to refuse then
        EXPECT_EQ(OpenInputRecording(name, &value), 0) << name;
        // Closing after a refused open still returns 1.
        EXPECT_EQ(CloseInputRecording(), 1) << name;
    }
    EXPECT_FALSE(fileExists("elsewhere.rec")) << "written through a link";
    chmod("locked.rec", 0600);
    EXPECT_EQ(readBytes("locked.rec"), std::vector<uint8_t>({'k', 'e', 'e', 'p'}));
    unlink("linked.rec");

    // Foreign and cut headers are not played.
    writeBytes("foreign.rec", {'V', 'O', 'R', 'X', 1, 0, 5, 5});
    writeBytes("cut.rec", {'V', 'O', 'R'});
    nInputRecordState = kInputRecordClosed;
    for (const char *name : {"foreign.rec", "cut.rec"}) {
        int16_t value = 77;
        EXPECT_EQ(OpenInputRecording(name, &value), 0) << name;
        // A refused header leaves value untouched and the state closed.
        EXPECT_EQ(value, 77) << name;
        EXPECT_EQ(nInputRecordState, kInputRecordClosed) << name;
        EXPECT_EQ(CloseInputRecording(), 1) << name;
    }
    int16_t value = 0;
    // A path inside a folder that does not exist can be neither played nor created.
    EXPECT_EQ(OpenInputRecording("no/such/folder/x.rec", &value), 0);
}

// Closing puts back a snapshot: 0 after a recording, 1 after playback.
TEST_F(SnapshotTest, ClosingTheInputRecordingRestoresASnapshot)
{
    const uint64_t original = gameStateHash();
    // Slot 0 keeps the original world and slot 1 the changed one.
    ASSERT_EQ(SaveMapSnapshot(0), 1);
    changeWorld();
    const uint64_t changed = gameStateHash();
    ASSERT_EQ(SaveMapSnapshot(1), 1);

    int16_t value = 5;
    // restore.rec does not exist yet, so this opens a recording.
    ASSERT_EQ(OpenInputRecording("restore.rec", &value), 1);
    uint8_t b[3] = {1, 2, 3};
    TransferInputRecord(b, 3);
    EXPECT_EQ(CloseInputRecording(), 1);
    // Closing the recording loaded slot 0, bringing back the original world.
    EXPECT_EQ(gameStateHash(), original);

    // The file now exists, so this open plays it back, and closing loads slot 1.
    ASSERT_EQ(OpenInputRecording("restore.rec", &value), 1);
    EXPECT_EQ(CloseInputRecording(), 1);
    EXPECT_EQ(gameStateHash(), changed);
}

}  // namespace
