// saveslots_test.cpp: the slot file's reads and writes and the one check of player records
// read from files, on crafted slot files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "capture.h"
#include "fileopen.h"
#include "filetraps.h"
#include "runasuser.h"
#include "gameglobals.h"
#include "gamestate.h"
#include "player.h"
#include "playercheck.h"
#include "safefile.h"
#include "saveslots.h"
#include "tempdir.h"
#include "vfs.h"

namespace {

class SlotFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetSlotFolder(dir_.path().c_str());
        nLocalPlayerNum = 0;
        memset(&PlayerList[0], 0, sizeof PlayerList[0]);
        PlayerList[0].sprite        = 17;
        PlayerList[0].playerKind    = -3;
        PlayerList[0].mainRunRecord = 42;
        nPlayerWeaponBits[0] = nPlayerM60Clip[0] = nPlayerPistolClip[0] = 0;
        nPlayerItem[0]  = -1;
        nPlayerLives[0] = 3;
        memset(&SlotRecordBuffer, 0, sizeof SlotRecordBuffer);
        playerServices = {};
        itemShown      = -100;
        playerServices.setItem = [](int32_t, int32_t item) { itemShown = item; };
    }
    void TearDown() override
    {
        SetSlotFolder("");
        playerServices = {};
        fileSaveWriteCall = fwrite;
        nNextLevel     = -1;
    }

    // A 641-byte file as the new-game screen makes it, with a record placed in a slot.
    static std::vector<uint8_t> slotFile(void)
    {
        std::vector<uint8_t> f(kSlotFileSize, 0);
        f.back() = kSlotFileTail;
        return f;
    }
    static void putRecord(std::vector<uint8_t> &f, int32_t slot, const SaveSlotRecord &r)
    {
        memcpy(f.data() + 125 + 103 * slot, &r, sizeof r);
    }
    std::vector<uint8_t> fileBytes(void)
    {
        const std::string s = readFileText(SlotFilePath());
        return std::vector<uint8_t>(s.begin(), s.end());
    }

    static inline int32_t itemShown;
    TempDir dir_;
};

SaveSlotRecord craftedRecord(uint8_t level)
{
    SaveSlotRecord r;
    memset(&r, 0, sizeof r);
    r.level      = level;
    r.weaponBits = 0x1F;
    r.weapon     = 200;
    r.m60Clip    = 500;
    r.item       = 77;
    r.lives      = 2;
    r.player.health            = 400;
    r.player.sprite            = 4000;
    r.player.playerKind        = 9;
    r.player.mainRunRecord     = 30000;
    r.player.action            = 99;
    r.player.weapon            = -7;
    r.player.pendingWeapon     = 11;
    r.player.weaponBeforeMummy = 300;
    r.player.itemCount[0] = 9;
    r.player.itemCount[1] = -2;
    r.player.itemCount[2] = 4;
    r.player.ammo[1] = 9;
    r.player.ammo[2] = -5;
    r.player.ammo[3] = 250;
    return r;
}

TEST_F(SlotFileTest, ACraftedRecordIsClampedAndKeepsTheLivePlayersObjects)
{
    auto f = slotFile();
    putRecord(f, 1, craftedRecord(5));
    dir_.write(kSlotFileName, f);
    ASSERT_EQ(LoadFromSlot(1), 5);
    const PlayerRecord &p = PlayerList[0];
    EXPECT_EQ(p.sprite, 17);
    EXPECT_EQ(p.playerKind, -3);
    EXPECT_EQ(p.mainRunRecord, 42);
    EXPECT_EQ(p.health, 400);
    EXPECT_EQ(p.action, 20);
    EXPECT_EQ(p.weapon, -2) << "the record's own weapon field wins, clamped";
    EXPECT_EQ(p.pendingWeapon, 10);
    EXPECT_EQ(p.weaponBeforeMummy, 10);
    EXPECT_EQ(p.itemCount[0], 5);
    EXPECT_EQ(p.itemCount[1], 0);
    EXPECT_EQ(p.itemCount[2], 4);
    EXPECT_EQ(p.ammo[2], 0);
    EXPECT_EQ(p.ammo[3], 250);
    EXPECT_EQ(nPlayerWeaponBits[0], 0x1F);
    EXPECT_EQ(nPlayerM60Clip[0], 99);
    EXPECT_EQ(nPlayerPistolClip[0], 6);
    EXPECT_EQ(nPlayerItem[0], 5);
    EXPECT_EQ(itemShown, 5);
    EXPECT_EQ(nPlayerLives[0], 2);
}

// A slot is saved only from a game that goes on, with 1 to 5 lives: other counts mark it
// damaged, and it is refused as such with nothing applied.
TEST_F(SlotFileTest, LivesNoGameCanHoldMakeTheSlotDamaged)
{
    const PlayerRecord before = PlayerList[0];
    for (int16_t lives : {int16_t(-17268), int16_t(-1), int16_t(0), int16_t(6), int16_t(32767)}) {
        SaveSlotRecord r = craftedRecord(3);
        r.lives = lives;
        auto f = slotFile();
        putRecord(f, 1, r);
        dir_.write(kSlotFileName, f);
        nPlayerLives[0] = 3;
        const std::string log = captureLogText([] { EXPECT_EQ(LoadFromSlot(1), 0); });
        EXPECT_EQ(log, "Saved game 1 in " + std::string(SlotFilePath()) + " is damaged: it holds " +
                           std::to_string(lives) + " lives\n");
        EXPECT_STREQ(SlotLoadRefusal(), "Saved game is damaged");
        EXPECT_EQ(memcmp(&PlayerList[0], &before, sizeof before), 0) << lives << ": nothing applied";
        EXPECT_EQ(nPlayerLives[0], 3) << lives;
        EXPECT_EQ(SlotRecordBuffer.level, 0) << lives << ": the buffer is left cleared";
    }
    for (int16_t lives : {int16_t(1), int16_t(5)}) {
        SaveSlotRecord r = craftedRecord(3);
        r.lives = lives;
        auto f = slotFile();
        putRecord(f, 1, r);
        dir_.write(kSlotFileName, f);
        EXPECT_EQ(LoadFromSlot(1), 3) << lives;
        EXPECT_EQ(nPlayerLives[0], lives);
        EXPECT_STREQ(SlotLoadRefusal(), "");
    }
}

TEST_F(SlotFileTest, PistolClipIsTheLoadedAmmunitionUpToSix)
{
    const struct { int16_t ammo, clip; } cases[] = {{9, 6}, {6, 6}, {3, 3}, {0, 0}, {-4, 0}};
    for (const auto &c : cases) {
        SaveSlotRecord r = craftedRecord(2);
        r.player.ammo[1] = c.ammo;
        auto f = slotFile();
        putRecord(f, 0, r);
        dir_.write(kSlotFileName, f);
        ASSERT_EQ(LoadFromSlot(0), 2);
        EXPECT_EQ(nPlayerPistolClip[0], c.clip) << c.ammo;
    }
}

TEST_F(SlotFileTest, BadLevelsShortFilesAndBadSlotsAreMissingSlots)
{
    const PlayerRecord before = PlayerList[0];
    for (uint8_t level : {uint8_t(0), uint8_t(21), uint8_t(255)}) {
        auto f = slotFile();
        putRecord(f, 2, craftedRecord(level));
        dir_.write(kSlotFileName, f);
        EXPECT_EQ(LoadFromSlot(2), 0) << int(level);
        EXPECT_EQ(memcmp(&PlayerList[0], &before, sizeof before), 0) << "nothing applied";
        EXPECT_EQ(SlotRecordBuffer.level, 0) << "the buffer is left cleared";
    }
    auto f = slotFile();
    putRecord(f, 4, craftedRecord(20));
    f.resize(125 + 103 * 4 + 50);   // cut inside slot 4
    dir_.write(kSlotFileName, f);
    EXPECT_EQ(LoadFromSlot(4), 0);
    EXPECT_EQ(LoadFromSlot(-1), 0);
    EXPECT_EQ(LoadFromSlot(5), 0);
    remove(SlotFilePath());
    EXPECT_EQ(LoadFromSlot(0), 0);
    EXPECT_EQ(memcmp(&PlayerList[0], &before, sizeof before), 0);
}

TEST_F(SlotFileTest, SaveRewritesOneRecordAndKeepsTheRest)
{
    auto f = slotFile();
    memcpy(f.data() + 25, "ALPHA", 5);
    putRecord(f, 0, craftedRecord(3));
    putRecord(f, 4, craftedRecord(9));
    f.back() = 0x5A;
    dir_.write(kSlotFileName, f);

    PlayerList[0].health = 321;
    PlayerList[0].weapon = 4;
    PlayerList[0].ammo[1] = 12;
    nPlayerWeaponBits[0] = 0x13;
    nPlayerM60Clip[0] = 50;
    nPlayerItem[0] = 2;
    nPlayerLives[0] = 2;
    nNextLevel = 7;
    SaveToSlot(2);
    const auto after = fileBytes();
    ASSERT_EQ(after.size(), f.size());
    for (size_t i = 0; i < f.size(); i++) {
        if (i < 125 + 206 || i >= 125 + 309) {
            ASSERT_EQ(after[i], f[i]) << "byte " << i;
        }
    }
    SaveSlotRecord r;
    memcpy(&r, after.data() + 125 + 206, sizeof r);
    EXPECT_EQ(+r.level, 7);
    EXPECT_EQ(+r.weaponBits, 0x13);
    EXPECT_EQ(+r.weapon, 4);
    EXPECT_EQ(+r.m60Clip, 50);
    EXPECT_EQ(+r.item, 2);
    EXPECT_EQ(+r.lives, 2);
    EXPECT_EQ(memcmp(&r.player, &PlayerList[0], sizeof r.player), 0);

    // And it loads back into a changed player.
    PlayerList[0].health = 1;
    nPlayerLives[0] = 0;
    EXPECT_EQ(LoadFromSlot(2), 7);
    EXPECT_EQ(PlayerList[0].health, 321);
    EXPECT_EQ(nPlayerLives[0], 2);
    EXPECT_EQ(nPlayerPistolClip[0], 6);
}

// Every level a game can write to its slot loads back as that level: the game writes the slot
// before each newly reached level up to the last (20), so a slot saved on the way to the last
// level is a good one. Beyond it, the loader counts the slot as missing.
TEST_F(SlotFileTest, EveryLevelTheGameSavesLoadsBack)
{
    const struct {
        int16_t saved;
        int32_t loaded;
    } kCases[] = {{1, 1}, {2, 2}, {19, 19}, {20, 20}, {21, 0}};
    for (const auto &c : kCases) {
        dir_.write(kSlotFileName, slotFile());
        PlayerList[0].health = 555;
        nPlayerLives[0]      = 4;
        nNextLevel           = c.saved;
        SaveToSlot(3);
        PlayerList[0].health = 1;
        nPlayerLives[0]      = 1;
        EXPECT_EQ(LoadFromSlot(3), c.loaded) << c.saved;
        const bool applied = c.loaded != 0;
        EXPECT_EQ(PlayerList[0].health, applied ? 555 : 1) << c.saved;
        EXPECT_EQ(nPlayerLives[0], applied ? 4 : 1) << c.saved;
    }
}

size_t failAll(const void *, size_t, size_t, FILE *) { return 0; }

TEST_F(SlotFileTest, SaveWritesNothingWithoutAFileOrWhenAWriteFails)
{
    nNextLevel = 3;
    SaveToSlot(0);
    EXPECT_FALSE(fileExists(SlotFilePath())) << "saving never creates the file";
    auto f = slotFile();
    putRecord(f, 0, craftedRecord(2));
    dir_.write(kSlotFileName, f);
    fileSaveWriteCall = failAll;
    SaveToSlot(0);
    fileSaveWriteCall = fwrite;
    EXPECT_EQ(fileBytes(), f) << "the old file is intact";
    SaveToSlot(-1);
    SaveToSlot(5);
    EXPECT_EQ(fileBytes(), f);
}

TEST_F(SlotFileTest, ASaveGrowsAShortFileWithoutMovingItsBytes)
{
    dir_.write(kSlotFileName, std::string("SHORT"));
    nNextLevel = 4;
    SaveToSlot(1);
    const auto after = fileBytes();
    ASSERT_EQ(after.size(), size_t(125 + 206));
    EXPECT_EQ(std::string(after.begin(), after.begin() + 5), "SHORT");
    EXPECT_EQ(after[125 + 103], 4);
}

TEST_F(SlotFileTest, NamesEndByByte24AndHoldOnlyLettersDigitsAndBlanks)
{
    auto f = slotFile();
    memset(f.data(), 'Q', 25);                          // no NUL at all
    memcpy(f.data() + 25, "ab-C 9\x01\xff", 8);
    memcpy(f.data() + 50, "OK 2", 4);
    dir_.write(kSlotFileName, f);
    char names[kSaveSlots][kSlotNameSize];
    EXPECT_EQ(ReadSlotNames(names), 125);
    EXPECT_EQ(std::string(names[0]), std::string(24, 'Q'));
    EXPECT_EQ(std::string(names[1]), "   C 9  ");
    EXPECT_EQ(std::string(names[2]), "OK 2");
    EXPECT_EQ(names[3][0], 0);

    dir_.write(kSlotFileName, std::string("HALF"));
    EXPECT_EQ(ReadSlotNames(names), 4);
    EXPECT_EQ(std::string(names[0]), "HALF");
    EXPECT_EQ(names[1][0], 0);
    remove(SlotFilePath());
    EXPECT_EQ(ReadSlotNames(names), kSafeMissing);
    EXPECT_EQ(names[0][0], 0);
}

// Of two copies of the slot file, whether one names a game the other lacks: a slot it names
// where the other names none or another. A game played on keeps its name; the records do not
// count.
TEST(SlotFileGames, ACopyHoldsAGameTheOtherLacksWhenItNamesOneThatIsNotThere)
{
    const auto names = [](const std::vector<std::string> &slots, uint8_t level = 1) {
        std::string f(641, '\0');
        for (size_t i = 0; i < slots.size(); i++) {
            memcpy(&f[25 * i], slots[i].data(), slots[i].size());
            f[125 + 103 * i] = char(level);
        }
        return f;
    };
    struct Case {
        const char *what;
        std::string a, b;
        bool        missing;
    };
    const std::string full(25, 'Q');   // a first name that fills its field, without its end
    const Case        cases[] = {
        {"the same file", names({"ALPHA", "BETA"}), names({"ALPHA", "BETA"}), false},
        {"the same games further on", names({"ALPHA"}, 1), names({"ALPHA"}, 7), false},
        {"no games", names({}), names({"ALPHA"}), false},
        {"a game in a slot the other has empty", names({"", "BETA"}), names({"ALPHA"}), true},
        {"another game in the same slot", names({"ALPHA"}), names({"OMEGA"}), true},
        {"a name that begins the other's", names({"ALP"}), names({"ALPHA"}), true},
        {"a game in the last slot", names({"", "", "", "", "E"}), names({"", "", "", ""}), true},
        {"against nothing", names({"ALPHA"}), "", true},
        {"a file cut inside a name, against the whole name", "ALP", names({"ALPHA"}), true},
        {"a file cut inside a name, against the same cut", "ALP", std::string("ALP\0\0", 5), false},
        {"a name without its end, against the same", full, full, false},
        {"a name without its end, against one letter shorter", full, std::string(24, 'Q'), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SlotFileHoldsGameMissingFrom(c.a, c.b), c.missing) << c.what;
}

TEST_F(SlotFileTest, ALevelStartRecordFillsThePlayerUpToItsAngleAndTheLives)
{
    SaveSlotRecord r = craftedRecord(6);
    r.player.angle = 1234;
    std::vector<uint8_t> rec(75);
    memcpy(rec.data(), &r, 73);
    rec[73] = 2, rec[74] = 0;
    // The buffer's bytes 73..100 (the angles and positions) stay as they were.
    SlotRecordBuffer.player.angle = 999;
    SlotRecordBuffer.player.prevX = 555;
    const int32_t h = vfsOpenDiskPath(dir_.write("demo.vcr", rec).c_str());
    ASSERT_GE(h, 0);
    EXPECT_EQ(ReadSlotRecord(h, 1), 6);
    vfsClose(h);
    EXPECT_EQ(PlayerList[0].angle, 999);
    EXPECT_EQ(PlayerList[0].prevX, 555);
    EXPECT_EQ(PlayerList[0].action, 20) << "the demo's record goes through the same check";
    EXPECT_EQ(PlayerList[0].sprite, 17);
    EXPECT_EQ(nPlayerLives[0], 2);

    // A record cut short reads as zeros from the cut on.
    const int32_t h2 = vfsOpenDiskPath(dir_.write("cut.vcr", std::vector<uint8_t>(rec.begin(), rec.begin() + 5)).c_str());
    ASSERT_GE(h2, 0);
    EXPECT_EQ(ReadSlotRecord(h2, 1), 6);
    vfsClose(h2);
    EXPECT_EQ(nPlayerItem[0], 0);
    EXPECT_EQ(PlayerList[0].health, 0);
    EXPECT_EQ(nPlayerLives[0], 0);
}

}  // namespace

namespace {

// Bytes after the 641-byte layout are not the game's: the names and records are read as
// usual, and a save rewrites its record and carries the rest over unchanged (any length;
// 70000 bytes is past what a whole-file read of the layout would take).
TEST_F(SlotFileTest, AnOverLongFileIsReadByItsLayoutAndKeepsItsTail)
{
    auto f = slotFile();
    memcpy(f.data(), "LONG", 4);
    putRecord(f, 0, craftedRecord(5));
    std::vector<uint8_t> tail(70000);
    for (size_t i = 0; i < tail.size(); i++) tail[i] = uint8_t(i * 7 + 3);
    std::vector<uint8_t> file = f;
    file.insert(file.end(), tail.begin(), tail.end());
    dir_.write(kSlotFileName, file);

    char names[kSaveSlots][kSlotNameSize];
    EXPECT_EQ(ReadSlotNames(names), 125);
    EXPECT_EQ(std::string(names[0]), "LONG");
    EXPECT_EQ(LoadFromSlot(0), 5);
    nNextLevel = 6;
    EXPECT_EQ(SaveToSlot(3), 0);
    const auto after = fileBytes();
    ASSERT_EQ(after.size(), file.size());
    EXPECT_TRUE(std::equal(after.begin() + 641, after.end(), tail.begin())) << "the tail changed";
    EXPECT_EQ(after[125 + 3 * 103], 6);
    for (size_t i = 0; i < 641; i++) {
        if (i < 125 + 3 * 103 || i >= 125 + 4 * 103) {
            ASSERT_EQ(after[i], file[i]) << "byte " << i;
        }
    }

    const char newNames[kSaveSlots][kSlotNameSize] = {"LONG", "NEXT"};
    EXPECT_EQ(WriteNewGameSlot(1, newNames), 0);
    const auto named = fileBytes();
    ASSERT_EQ(named.size(), file.size());
    EXPECT_TRUE(std::equal(named.begin() + 641, named.end(), tail.begin()));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(named.data()) + 25), "NEXT");
}

size_t fullDisk(const void *, size_t, size_t, FILE *)
{
    errno = ENOSPC;
    return 0;
}

// A save that cannot be made says so: -1, a log line with the file and the reason, the
// reason kept for the screen; the file is as it was.
TEST_F(SlotFileTest, AFailedSaveIsLoggedWithItsReason)
{
    struct Case {
        const char *what;
        int32_t     file;   // 0 none, 1 a slot file, 2 a folder under the name
        bool        diskFull;
        const char *reason;
    };
    const Case kCases[] = {
        {"no slot file", 0, false, "No such file or directory"},
        {"a full disk", 1, true, "No space left on device"},
        {"a folder where the file should be", 2, false, "not a regular file"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        remove(SlotFilePath());
        rmdir(SlotFilePath());
        auto f = slotFile();
        putRecord(f, 1, craftedRecord(4));
        if (c.file == 1) dir_.write(kSlotFileName, f);
        if (c.file == 2) mkdir(SlotFilePath(), 0755);
        if (c.diskFull) fileSaveWriteCall = fullDisk;
        nNextLevel = 8;
        int32_t result = 0;
        const std::string log = captureLogText([&] { result = SaveToSlot(1); });
        fileSaveWriteCall = fwrite;
        EXPECT_EQ(result, -1);
        EXPECT_EQ(std::string(SlotFileProblem()), c.reason);
        EXPECT_NE(log.find(std::string("Game not saved: could not write ") + SlotFilePath() + ": " + c.reason + "\n"),
                  std::string::npos)
            << log;
        if (c.file == 1) {
            EXPECT_EQ(fileBytes(), f);
        }
        if (c.file == 0) {
            EXPECT_FALSE(fileExists(SlotFilePath()));
        }
    }
    rmdir(SlotFilePath());
}

// A refused load names the slot and why in the log, and gives the player's line.
TEST_F(SlotFileTest, ARefusedLoadIsLoggedAndToldAsDamaged)
{
    struct Case {
        const char *what;
        int32_t     cutAt;   // file length; 0 keeps it whole
        uint8_t     level;
        bool        missing;
        const char *logLine;
        const char *told;
    };
    const Case kCases[] = {
        {"a level no slot holds", 0, 57, false, "Saved game 2 in ", "Saved game is damaged"},
        {"a file that ends inside the slot", 125 + 2 * 103 + 40, 3, false, "Saved game 2 in ", "Saved game is damaged"},
        {"no file", 0, 3, true, "Could not read ", "Saved game could not be read"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        auto f = slotFile();
        putRecord(f, 2, craftedRecord(c.level));
        if (c.cutAt) f.resize(size_t(c.cutAt));
        dir_.write(kSlotFileName, f);
        if (c.missing) remove(SlotFilePath());
        int32_t level = -1;
        const std::string log = captureLogText([&] { level = LoadFromSlot(2); });
        EXPECT_EQ(level, 0);
        EXPECT_EQ(std::string(SlotLoadRefusal()), c.told);
        EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
    }
    EXPECT_NE(captureLogText([] { LoadFromSlot(2); }).find("No such file or directory"), std::string::npos);
}

// The slot file is read as the player's own (here user 65534): another user's in a folder
// everyone may write, or their link there to the player's own slot file, gives no game and is
// said once, naming the file by its full path also when the program names it from the current
// folder (as it does); the player's own file there loads. What the screen shows of it is a
// few words, which fit there.
TEST_F(SlotFileTest, AnotherUsersSlotFileInASharedFolderIsNotLoaded)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    constexpr uid_t kUser = kPlayerUid, kOther = kOtherUid;
    struct Case {
        const char *what;
        uid_t       owner;   // of the file or the link in the shared folder
        bool        link;    // a link to the player's own slot file elsewhere
        int32_t     loaded;
        const char *said;    // the end of the refusal; none when it loads
        bool        bare = false;   // named from the current folder, the shared one
    };
    const Case kCases[] = {
        {"the player's own file", kUser, false, 4, nullptr},
        {"another user's file", kOther, false, 0, "it is user 1001's file in @, a folder everyone may write"},
        {"another user's link", kOther, true, 0, "it is a link that user 1001 made in @, a folder everyone may write"},
        {"another user's file named from the current folder", kOther, false, 0,
         "it is user 1001's file in @, a folder everyone may write", true},
    };
    char *before = getcwd(nullptr, 0);
    ASSERT_NE(before, nullptr);
    nNextLevel = 4;
    dir_.write(kSlotFileName, slotFile());
    ASSERT_EQ(SaveToSlot(3), 0);
    const std::string saved = readFileText(SlotFilePath());
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    ASSERT_EQ(chown(SlotFilePath(), kUser, kUser), 0);
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string shared = dir_.file(std::string("shared-") + (c.link ? "l" : "f") + (c.bare ? "b" : "") +
                                             std::to_string(c.owner));
        ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        const std::string path = shared + "/" + kSlotFileName;
        if (c.link) {
            ASSERT_EQ(symlink(dir_.file(kSlotFileName).c_str(), path.c_str()), 0);
        } else {
            dir_.write(path.substr(dir_.path().size() + 1), saved);
        }
        ASSERT_EQ(lchown(path.c_str(), c.owner, c.owner), 0);
        SetSlotFolder(c.bare ? "" : shared.c_str());
        ASSERT_EQ(chdir(c.bare ? shared.c_str() : before), 0);
        int32_t           loaded = -1;
        std::string       log;
        const std::string err = captureStderr([&] {
            log = captureLogText([&] {
                if (setegid(kUser) != 0 || seteuid(kUser) != 0) return;
                for (int32_t i = 0; i < 2; i++) loaded = LoadFromSlot(3);
                if (seteuid(0) != 0 || setegid(0) != 0) std::abort();
            });
        });
        EXPECT_EQ(loaded, c.loaded) << log;
        if (!c.said) continue;
        std::string said = path + " is not read: " + c.said;
        said.replace(said.find('@'), 1, shared);
        size_t count = 0;
        for (size_t at = err.find(said); at != std::string::npos; at = err.find(said, at + 1)) count++;
        EXPECT_EQ(count, 1u) << err;
        EXPECT_NE(log.find("Could not read " + path + ": not your own file\n"), std::string::npos) << log;
        // "PERMISSION DENIED" fits the screen's notice; the words shown instead are no longer.
        EXPECT_LE(strlen(SlotFileProblem()), strlen("Permission denied")) << SlotFileProblem();
    }
    ASSERT_EQ(chdir(before), 0);
    free(before);
}

// Another user's slot file in a folder everyone may write, as a -usecwd run meets it in the
// shared start folder (no profile folder): the line advises a copy only of a file the player
// may read, and that copy, made as the player would (cp into a folder of the player's own where
// the game is then started), loads. Of a file only its owner may read, which cp cannot copy,
// the line says so and names whom to ask.
TEST_F(SlotFileTest, TheAdviceForAnotherUsersSlotFileIsACopyOnlyOfWhatThePlayerMayRead)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make files of other users";
    constexpr uid_t kUser = kPlayerUid, kOther = kOtherUid;
    nNextLevel = 4;
    dir_.write(kSlotFileName, slotFile());
    ASSERT_EQ(SaveToSlot(3), 0);
    const std::string saved = readFileText(SlotFilePath());
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    fileReadSetCopyFolder(nullptr);
    // As the player: the game of slot 3 loaded (its level), or 0, with what was said.
    const auto load = [&](std::string *err) {
        int32_t loaded = -1;
        *err           = captureStderr([&] {
            captureLogText([&] {
                if (setegid(kUser) != 0 || seteuid(kUser) != 0) return;
                loaded = LoadFromSlot(3);
                if (seteuid(0) != 0 || setegid(0) != 0) std::abort();
            });
        });
        return loaded;
    };
    for (const mode_t mode : {mode_t(0644), mode_t(0600)}) {
        SCOPED_TRACE(mode & S_IROTH ? "a file everyone may read" : "a file only its owner may read");
        const std::string shared = dir_.file("shared-" + std::to_string(mode));
        ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        const std::string path = shared + "/" + kSlotFileName;
        dir_.write(path.substr(dir_.path().size() + 1), saved);
        ASSERT_EQ(chown(path.c_str(), kOther, kOther), 0);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        SetSlotFolder(shared.c_str());
        std::string err;
        EXPECT_EQ(load(&err), 0) << err;
        const std::string refused = path + " is not read: it is user 1001's file in " + shared +
                                    ", a folder everyone may write, where anyone could have put it. Its games are "
                                    "not offered, and no game is saved into it. ";
        const std::string mine = dir_.file("mine-" + std::to_string(mode));
        ASSERT_EQ(mkdir(mine.c_str(), 0755), 0);
        ASSERT_EQ(chown(mine.c_str(), kUser, kUser), 0);
        std::string cpSaid;
        const int   copied = runAsOrdinaryUser({"cp", path, mine + "/"}, dir_.path(), &cpSaid);
        if (mode & S_IROTH) {
            EXPECT_NE(err.find(refused + "To use it, copy it into a folder of your own and start the game there.\n"),
                      std::string::npos)
                << err;
            // Followed: the copy made, the game started where it is.
            ASSERT_EQ(copied, 0) << cpSaid;
            SetSlotFolder(mine.c_str());
            EXPECT_EQ(load(&err), 4) << err;
            EXPECT_EQ(err, "");
        } else {
            EXPECT_NE(err.find(refused + "You may not read it, so no copy can be made of it: ask user 1001 for one.\n"),
                      std::string::npos)
                << err;
            EXPECT_EQ(err.find("copy it into"), std::string::npos) << err;
            EXPECT_NE(copied, 0) << "the player could copy a file only its owner may read";
        }
    }
}

}  // namespace
