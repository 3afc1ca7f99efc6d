// keptfiles_test.cpp: carrying the kept folder's files into the profile folder. Of two copies
// of a setting the newer stays; of two slot files the newer, with the older kept beside it when
// it holds a game the newer lacks; any other file that differs, or a profile file made
// read-only, is never replaced. Nothing is left to be read in the profile's place, and what
// cannot be carried stays where it was.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "capture.h"
#include "filetraps.h"
#include "input.h"
#include "keptfiles.h"
#include "tempdir.h"

namespace fs = std::filesystem;

namespace {

// A slot file's names (the records do not matter here), with a level byte to tell copies apart.
std::string slots(const std::vector<std::string> &names, uint8_t level)
{
    std::string f(641, '\0');
    for (size_t i = 0; i < names.size(); i++) {
        memcpy(&f[25 * i], names[i].data(), names[i].size());
        f[125 + 103 * i] = char(level);
    }
    f[640] = 15;
    return f;
}

struct File {
    std::string name, bytes;
    time_t      age = 0;       // seconds before now
    mode_t      mode = 0644;
};

std::map<std::string, std::string> filesIn(const std::string &folder)
{
    std::map<std::string, std::string> all;
    if (!fs::exists(folder)) return all;
    for (const auto &e : fs::directory_iterator(folder)) all[e.path().filename()] = readFileText(e.path().string());
    return all;
}

TEST(KeptFiles, TheKeptFilesAreCarriedIntoTheProfile)
{
    const std::string kSlotA2 = slots({"ALPHA"}, 2), kSlotA3 = slots({"ALPHA"}, 3), kSlotB = slots({"", "BETA"}, 4);
    struct Case {
        const char                        *name;
        std::vector<File>                  kept, profile;
        std::map<std::string, std::string> after;      // the profile's files afterwards
        std::map<std::string, std::string> keptAfter;  // what stays in the kept folder (none: it is gone)
        const char                        *notes;      // what the line lists; "" for no line
        int                                result = 0;
        bool                               profileReadOnly = false;
    };
    const std::vector<Case> cases = {
        {"nothing kept", {}, {{"dozaduzor.cfg", "mine", 9}}, {{"dozaduzor.cfg", "mine"}}, {}, ""},
        {"only in the kept folder", {{"dozaduzor.cfg", "kept"}}, {}, {{"dozaduzor.cfg", "kept"}}, {}, "dozaduzor.cfg"},
        {"newer settings", {{"dozaduzor_cvars.cfg", "new", 1}}, {{"dozaduzor_cvars.cfg", "old", 9}},
         {{"dozaduzor_cvars.cfg", "new"}}, {}, "dozaduzor_cvars.cfg"},
        {"older settings", {{"dozaduzor.cfg", "old", 9}}, {{"dozaduzor.cfg", "new", 1}}, {{"dozaduzor.cfg", "new"}}, {},
         "dozaduzor.cfg (older than the profile's, which stays)"},
        {"the same bytes", {{"grpfiles.cache", "same", 1}}, {{"grpfiles.cache", "same", 9}},
         {{"grpfiles.cache", "same"}}, {}, "grpfiles.cache"},
        {"a newer slot file with the same games", {{"savgamea.sav", kSlotA3, 1}}, {{"savgamea.sav", kSlotA2, 9}},
         {{"savgamea.sav", kSlotA3}}, {}, "savgamea.sav"},
        {"a newer slot file, and the profile's holds another game", {{"savgamea.sav", kSlotA3, 1}},
         {{"savgamea.sav", kSlotB, 9}}, {{"savgamea.sav", kSlotA3}, {"savgamea-1.sav", kSlotB}}, {},
         "savgamea.sav (the profile's older copy is kept as savgamea-1.sav)"},
        {"an older slot file holding another game", {{"savgamea.sav", kSlotB, 9}}, {{"savgamea.sav", kSlotA3, 1}},
         {{"savgamea.sav", kSlotA3}, {"savgamea-1.sav", kSlotB}}, {},
         "savgamea.sav (older than the profile's: kept as savgamea-1.sav)"},
        {"an older slot file with the same games", {{"savgamea.sav", kSlotA2, 9}}, {{"savgamea.sav", kSlotA3, 1}},
         {{"savgamea.sav", kSlotA3}}, {}, "savgamea.sav (older than the profile's, which holds its games)"},
        {"a map snapshot of the same name", {{"save3.gam", "kept", 1}}, {{"save3.gam", "profile's", 9}},
         {{"save3.gam", "kept"}, {"save3-1.gam", "profile's"}}, {},
         "save3.gam (the profile's older copy is kept as save3-1.gam)"},
        {"a screenshot of the same name, and the first free name taken",
         {{"capt0000.png", "kept", 1}},
         {{"capt0000.png", "profile's", 9}, {"capt0000-1.png", "another", 9}},
         {{"capt0000.png", "profile's"}, {"capt0000-1.png", "another"}, {"capt0000-2.png", "kept"}}, {},
         "capt0000.png (as capt0000-2.png, beside the profile's own)"},
        {"a settings file made read-only in the profile", {{"dozaduzor_cvars.cfg", "kept", 1}},
         {{"dozaduzor_cvars.cfg", "frozen", 9, 0444}},
         {{"dozaduzor_cvars.cfg", "frozen"}, {"dozaduzor_cvars-1.cfg", "kept"}}, {},
         "dozaduzor_cvars.cfg (as dozaduzor_cvars-1.cfg, beside the profile's own)"},
        {"the new file of a save that never finished", {{"savgamea.sav.new-Ab12Cd", "half"}}, {}, {}, {}, ""},
        {"a file of the user's named like a copy", {{"dozaduzor.cfg.backup", "mine"}, {"notes.Ab12Cd", "too"}}, {},
         {{"dozaduzor.cfg.backup", "mine"}, {"notes.Ab12Cd", "too"}}, {}, "dozaduzor.cfg.backup, notes.Ab12Cd"},
        {"a file that cannot be read stops the carry there", {{"dozaduzor.cfg", "kept"}, {"savgamea.sav", kSlotA3, 0, 0}},
         {}, {{"dozaduzor.cfg", "kept"}}, {{"savgamea.sav", kSlotA3}}, "dozaduzor.cfg", EACCES},
        {"a profile that cannot be written", {{"dozaduzor.cfg", "kept"}}, {{"dozaduzor.cfg", "mine", 9}},
         {{"dozaduzor.cfg", "mine"}}, {{"dozaduzor.cfg", "kept"}}, "", EACCES, true},
    };
    const time_t now = time(nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir           tmp;
        const std::string start = tmp.path() + "/start/", profile = tmp.path() + "/profile";
        const std::string kept  = start + "dozaduzor-profile";
        fs::create_directories(profile);
        fs::create_directories(start);
        if (!c.kept.empty()) fs::create_directories(kept);
        const auto make = [&](const std::string &folder, const File &f) {
            const std::string path = folder + "/" + f.name;
            tmp.write(path.substr(tmp.path().size() + 1), f.bytes);
            const timespec times[2] = {{now - f.age, 0}, {now - f.age, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            ASSERT_EQ(chmod(path.c_str(), f.mode), 0);
        };
        for (const File &f : c.kept) make(kept, f);
        for (const File &f : c.profile) make(profile, f);
        if (c.profileReadOnly) chmod(profile.c_str(), 0555);
        std::string said, problem;
        int         result;
        {
            OrdinaryUser user(tmp.path());   // modes count also for the superuser
            result = KeptFolderCarryOver(start, profile, &said, &problem);
        }
        KeptFolderRelease();   // taken by a carry that stopped
        chmod(profile.c_str(), 0755);
        EXPECT_EQ(result, c.result) << problem;
        EXPECT_EQ(problem.empty(), c.result == 0) << problem;
        const std::string line = c.notes[0] ? "The files kept in " + kept + " while the profile folder could not be "
                                              "used are carried over into " + profile + ": " + c.notes + ".\n"
                                            : "";
        EXPECT_EQ(said, line);
        EXPECT_EQ(filesIn(profile), c.after);
        EXPECT_EQ(filesIn(kept), c.keptAfter);
        EXPECT_EQ(fs::exists(kept), !c.keptAfter.empty()) << "the kept folder";
    }
}

// The kept folder is made when needed, must be this user's and writable, and becomes the
// current folder; when it cannot be made, the start folder is the one named; what else is in
// its place is named by whose and what it is.
TEST(KeptFiles, TheKeptFolderIsUsedOrWhyNotIsSaid)
{
    enum class Setup { Missing, There, AFile, ALinkToAFolder, StartReadOnly, ReadOnly };
    struct Case {
        const char *name;
        Setup       setup;
        int         result;
        bool        blameStart;
        const char *inTheWay;
    };
    const Case cases[] = {
        {"made", Setup::Missing, 0, false, ""},
        {"already there", Setup::There, 0, false, ""},
        {"a file in its place", Setup::AFile, EEXIST, false, "a file"},
        {"a link to a folder in its place", Setup::ALinkToAFolder, EEXIST, false, "a link"},
        {"a start folder that cannot be written", Setup::StartReadOnly, EACCES, true, ""},
        {"a kept folder that cannot be written", Setup::ReadOnly, EACCES, false, ""},
    };
    char *before = getcwd(nullptr, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir           tmp;
        const std::string start = tmp.path() + "/start/", kept = start + "dozaduzor-profile";
        fs::create_directories(start);
        if (c.setup == Setup::There || c.setup == Setup::ReadOnly) fs::create_directories(kept);
        if (c.setup == Setup::AFile) tmp.write("start/dozaduzor-profile", "x");
        if (c.setup == Setup::ALinkToAFolder) {
            fs::create_directories(tmp.path() + "/elsewhere");
            ASSERT_EQ(symlink((tmp.path() + "/elsewhere").c_str(), kept.c_str()), 0);
        }
        if (c.setup == Setup::ReadOnly) chmod(kept.c_str(), 0500);
        if (c.setup == Setup::StartReadOnly) chmod(start.c_str(), 0555);
        std::string blame, inTheWay;
        int         result;
        {
            OrdinaryUser user(tmp.path());
            result = KeptFolderUse(start, &blame, &inTheWay);
        }
        char *now = getcwd(nullptr, 0);
        const std::string current = now ? now : "";
        free(now);
        ASSERT_EQ(chdir(before), 0);
        KeptFolderRelease();
        chmod(start.c_str(), 0755);
        chmod(kept.c_str(), 0700);
        EXPECT_EQ(result, c.result) << strerror(result);
        EXPECT_EQ(blame, c.blameStart ? start : kept);
        EXPECT_EQ(inTheWay, c.inTheWay);
        EXPECT_EQ(current == kept, c.result == 0) << current;
        if (c.result == 0) {
            struct stat st {};
            ASSERT_EQ(lstat(kept.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            if (c.setup == Setup::Missing) {
                EXPECT_EQ(st.st_mode & 0777, 0700u);
            }
        }
    }
    free(before);
}

// What the kept folder holds that is no file of the user's (a folder, a link, a pipe) is not
// carried, and the folder stays for it: that is said, naming each, so it is not left for good
// unseen. The files are carried all the same.
TEST(KeptFiles, WhatIsNotCarriedIsNamed)
{
    TempDir           tmp;
    const std::string start = tmp.path() + "/start/", profile = tmp.path() + "/profile";
    const std::string kept  = start + "dozaduzor-profile";
    fs::create_directories(kept + "/shots");
    fs::create_directories(profile);
    tmp.write("start/dozaduzor-profile/dozaduzor.cfg", "kept");
    ASSERT_EQ(symlink("/nowhere", (kept + "/old.cfg").c_str()), 0);
    ASSERT_EQ(mkfifo((kept + "/pipe").c_str(), 0600), 0);
    std::string said, problem;
    int         result;
    {
        OrdinaryUser user(tmp.path());
        result = KeptFolderCarryOver(start, profile, &said, &problem);
    }
    EXPECT_EQ(result, 0) << problem;
    EXPECT_EQ(said, "The files kept in " + kept + " while the profile folder could not be used are carried over into " +
                        profile + ": dozaduzor.cfg.\n" + kept + " still holds old.cfg (a link), pipe (a pipe), "
                        "shots (a folder), which are not carried over into " + profile + ": the folder stays until "
                        "they are moved out of it.\n");
    EXPECT_EQ(readFileText(profile + "/dozaduzor.cfg"), "kept");
    EXPECT_TRUE(fs::exists(kept + "/shots"));
    EXPECT_FALSE(fs::exists(kept + "/dozaduzor.cfg"));
}

// Many files make one line that still fits the log and keeps what matters: where a copy went.
TEST(KeptFiles, ALongCarryIsSummarisedKeepingWhereCopiesWent)
{
    TempDir           tmp;
    const std::string start = tmp.path() + "/start/", profile = tmp.path() + "/profile";
    const std::string kept  = start + "dozaduzor-profile";
    fs::create_directories(kept);
    fs::create_directories(profile);
    for (int32_t n = 0; n < 1000; n++) {
        char name[32];
        snprintf(name, sizeof name, "capt%04d.png", n);
        tmp.write(std::string("start/dozaduzor-profile/") + name, "shot");
    }
    tmp.write("start/dozaduzor-profile/zz.txt", "kept");
    tmp.write("profile/zz.txt", "profile's");
    std::string said, problem;
    int         result;
    {
        OrdinaryUser user(tmp.path());
        result = KeptFolderCarryOver(start, profile, &said, &problem);
    }
    EXPECT_EQ(result, 0) << problem;
    EXPECT_LT(said.size(), 2000u) << "cut in the log";
    EXPECT_NE(said.find("zz.txt (as zz-1.txt, beside the profile's own)"), std::string::npos) << said;
    EXPECT_NE(said.find(", and "), std::string::npos) << said;
    EXPECT_EQ(said.rfind(" more files.\n"), said.size() - 13) << said;
    EXPECT_FALSE(fs::exists(kept));
}

// A kept folder that a running start uses is neither emptied nor removed by another start
// that can use the profile: its files wait for a later start, and that start uses the folder
// too. Once nobody uses it, it is carried. A start that finds another carrying waits for it,
// and then has nothing left to carry.
TEST(KeptFiles, AFolderInUseIsLeftForALaterStart)
{
    TempDir           tmp;
    const std::string start = tmp.path() + "/start/", profile = tmp.path() + "/profile";
    const std::string kept  = start + "dozaduzor-profile";
    fs::create_directories(kept);
    fs::create_directories(profile);
    tmp.write("start/dozaduzor-profile/dozaduzor_cvars.cfg", "bind K");
    char *before = getcwd(nullptr, 0);

    // Another run using it: its own open of the folder, as KeptFolderUse leaves it.
    const int other = open(kept.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_SH), 0);
    std::string said, problem, blame, inTheWay;
    EXPECT_EQ(KeptFolderCarryOver(start, profile, &said, &problem), EBUSY);
    EXPECT_EQ(problem, kept + " is in use by another running start of the game");
    EXPECT_EQ(said, "");
    EXPECT_EQ(readFileText(kept + "/dozaduzor_cvars.cfg"), "bind K");
    EXPECT_FALSE(fs::exists(profile + "/dozaduzor_cvars.cfg"));
    // This run uses it too, and holds it so: no other start may carry it now.
    EXPECT_EQ(KeptFolderUse(start, &blame, &inTheWay), 0) << blame;
    ASSERT_EQ(chdir(before), 0);
    close(other);
    {
        const int third = open(kept.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(third, 0);
        EXPECT_NE(flock(third, LOCK_EX | LOCK_NB), 0) << "the folder in use could be taken alone";
        close(third);
    }
    KeptFolderRelease();

    // Nobody uses it: carried, and gone.
    EXPECT_EQ(KeptFolderCarryOver(start, profile, &said, &problem), 0) << problem;
    EXPECT_EQ(readFileText(profile + "/dozaduzor_cvars.cfg"), "bind K");
    EXPECT_FALSE(fs::exists(kept));

    // Another start carrying it right now: waited for, and then there is nothing to carry.
    fs::create_directories(kept);
    tmp.write("start/dozaduzor-profile/savgamea.sav", "x");
    const int carrier = open(kept.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(carrier, 0);
    ASSERT_EQ(flock(carrier, LOCK_EX), 0);
    std::thread finish([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        unlink((kept + "/savgamea.sav").c_str());
        rmdir(kept.c_str());
        close(carrier);
    });
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(KeptFolderCarryOver(start, profile, &said, &problem), 0) << problem;
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(250)) << "did not wait for the carry";
    finish.join();
    EXPECT_EQ(said, "");
    EXPECT_FALSE(fs::exists(profile + "/savgamea.sav")) << "carried twice";
    KeptFolderRelease();
    free(before);
}

namespace {

// The lock of a carry that is stopped, for one call: let go when the call has not come back
// long after the bound, so that a start waiting without end fails the test instead of holding it.
class StoppedCarry {
public:
    StoppedCarry(int fd) : fd_(fd)
    {
        EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
        watch_ = std::thread([this] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kKeptFolderCarryWaitSeconds + 3);
            while (!over_ && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            flock(fd_, LOCK_UN);
        });
    }
    ~StoppedCarry()
    {
        over_ = true;
        watch_.join();
    }

private:
    int               fd_;
    std::atomic<bool> over_{false};
    std::thread       watch_;
};

}  // namespace

// A start carrying the kept folder that was stopped (the test holds the carry's lock): a later
// start waits for it at most the bound, says once what it waits for, and then uses the folder
// as one in use, carrying nothing; a quit asked for ends the wait at once.
TEST(KeptFiles, AStoppedCarryHoldsAStartAtMostTheBound)
{
    TempDir           tmp;
    const std::string start = tmp.path() + "/start/", profile = tmp.path() + "/profile";
    const std::string kept  = start + "dozaduzor-profile";
    fs::create_directories(kept);
    fs::create_directories(profile);
    tmp.write("start/dozaduzor-profile/dozaduzor_cvars.cfg", "bind K");
    char *before = getcwd(nullptr, 0);
    const int carrier = open(kept.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(carrier, 0);
    const std::string line = "Another start of the game is carrying the files kept in " + kept + " into the profile "
                             "folder: waiting for it while it moves files, and at most 5 seconds after it last "
                             "moved one (if that start is stopped, let it go on or end it).\n";
    const auto bound = std::chrono::seconds(kKeptFolderCarryWaitSeconds);
    using Clock = std::chrono::steady_clock;
    std::string said, problem, blame, inTheWay;
    {
        SCOPED_TRACE("a start that could use the profile");
        StoppedCarry held(carrier);
        int        result = -1;
        const auto began  = Clock::now();
        const std::string err = captureStderr([&] { result = KeptFolderCarryOver(start, profile, &said, &problem); });
        const auto waited = Clock::now() - began;
        EXPECT_EQ(result, EBUSY);
        EXPECT_EQ(problem, kept + " is in use by another running start of the game");
        EXPECT_EQ(said, "");
        EXPECT_GE(waited, bound - std::chrono::milliseconds(100)) << "did not wait for the carry";
        EXPECT_LT(waited, bound + std::chrono::seconds(2)) << "waited past the bound";
        EXPECT_EQ(err, line);
        EXPECT_FALSE(fs::exists(profile + "/dozaduzor_cvars.cfg"));
        // It uses the folder as one in use, with no second wait.
        const auto again = Clock::now();
        EXPECT_EQ(KeptFolderUse(start, &blame, &inTheWay), 0) << blame;
        EXPECT_LT(Clock::now() - again, std::chrono::seconds(1));
        char *now = getcwd(nullptr, 0);
        EXPECT_EQ(std::string(now ? now : ""), kept);
        free(now);
        ASSERT_EQ(chdir(before), 0);
        KeptFolderRelease();
    }
    {
        SCOPED_TRACE("a start that cannot use the profile");
        StoppedCarry held(carrier);
        const auto        began = Clock::now();
        int               result = -1;
        const std::string err = captureStderr([&] { result = KeptFolderUse(start, &blame, &inTheWay); });
        const auto        waited = Clock::now() - began;
        EXPECT_EQ(result, 0) << blame;
        EXPECT_GE(waited, bound - std::chrono::milliseconds(100));
        EXPECT_LT(waited, bound + std::chrono::seconds(2));
        EXPECT_EQ(err, line);
        ASSERT_EQ(chdir(before), 0);
        KeptFolderRelease();
    }
    {
        SCOPED_TRACE("a quit asked for during the wait");
        StoppedCarry held(carrier);
        std::thread quit([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            __atomic_store_n(&quitRequested, uint8_t(1), __ATOMIC_RELAXED);
        });
        const auto        began = Clock::now();
        int               result = -1;
        const std::string err = captureStderr([&] { result = KeptFolderCarryOver(start, profile, &said, &problem); });
        quit.join();
        quitRequested = 0;
        EXPECT_EQ(result, EBUSY);
        EXPECT_LT(Clock::now() - began, std::chrono::seconds(1)) << "the quit did not end the wait";
        EXPECT_EQ(err, line);
        ASSERT_EQ(chdir(before), 0);
        KeptFolderRelease();
    }
    close(carrier);
    EXPECT_EQ(readFileText(kept + "/dozaduzor_cvars.cfg"), "bind K");
    free(before);
}

// A carry that goes on, however slowly (a busy machine, many files), is waited for to its end,
// well past the bound: the start then finds nothing left to carry and uses the profile, rather
// than going on with the folder the carry is about to remove. It is said once.
TEST(KeptFiles, ACarryThatGoesOnIsWaitedForToItsEnd)
{
    TempDir           tmp;
    const std::string start = tmp.path() + "/start/", profile = tmp.path() + "/profile";
    const std::string kept  = start + "dozaduzor-profile";
    fs::create_directories(kept);
    fs::create_directories(profile);
    const int32_t files = 2 * kKeptFolderCarryWaitSeconds + 2;   // one moved every half second
    for (int32_t n = 0; n < files; n++) tmp.write("start/dozaduzor-profile/capt" + std::to_string(n) + ".png", "shot");
    const int carrier = open(kept.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(carrier, 0);
    ASSERT_EQ(flock(carrier, LOCK_EX), 0);
    std::thread carry([&] {
        for (int32_t n = 0; n < files; n++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const std::string name = "/capt" + std::to_string(n) + ".png";
            rename((kept + name).c_str(), (profile + name).c_str());
        }
        rmdir(kept.c_str());
        close(carrier);
    });
    std::string said, problem;
    int         result = -1;
    const auto  began = std::chrono::steady_clock::now();
    const std::string err = captureStderr([&] { result = KeptFolderCarryOver(start, profile, &said, &problem); });
    const auto waited = std::chrono::steady_clock::now() - began;
    carry.join();
    EXPECT_EQ(result, 0) << problem;
    EXPECT_EQ(said, "");
    EXPECT_GE(waited, std::chrono::milliseconds(500 * files)) << "went on before the carry was over";
    EXPECT_EQ(err, "Another start of the game is carrying the files kept in " + kept + " into the profile folder: "
                   "waiting for it while it moves files, and at most 5 seconds after it last moved one (if that "
                   "start is stopped, let it go on or end it).\n");
    EXPECT_FALSE(fs::exists(kept));
    for (int32_t n = 0; n < files; n++) EXPECT_EQ(readFileText(profile + "/capt" + std::to_string(n) + ".png"), "shot");
    KeptFolderRelease();
}

// A kept folder of another user in a start folder both use (open to all) is theirs: not written
// into, not carried. Another user's folder can only be made by the superuser.
TEST(KeptFiles, AnotherUsersKeptFolderIsLeftAlone)
{
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make another user's folder";
    TempDir           tmp;
    const std::string start = tmp.path() + "/start/", profile = tmp.path() + "/profile";
    const std::string kept  = start + "dozaduzor-profile";
    fs::create_directories(kept);
    fs::create_directories(profile);
    tmp.write("start/dozaduzor-profile/dozaduzor.cfg", "theirs");
    ASSERT_TRUE(giveTreeToOrdinaryUser(tmp.path()));
    ASSERT_EQ(chown(kept.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(kept.c_str(), 0777), 0);
    ASSERT_EQ(chmod(start.c_str(), 0777), 0);
    std::string said, problem, blame, inTheWay;
    int         carried, used;
    char       *before = getcwd(nullptr, 0);
    {
        OrdinaryUser user(profile);
        carried = KeptFolderCarryOver(start, profile, &said, &problem);
        used    = KeptFolderUse(start, &blame, &inTheWay);
    }
    ASSERT_EQ(chdir(before), 0);
    free(before);
    KeptFolderRelease();
    EXPECT_EQ(carried, 0) << problem;
    EXPECT_EQ(said, "");
    EXPECT_FALSE(fs::exists(profile + "/dozaduzor.cfg"));
    EXPECT_EQ(readFileText(kept + "/dozaduzor.cfg"), "theirs");
    EXPECT_EQ(used, EEXIST);
    EXPECT_EQ(blame, kept);
    EXPECT_EQ(inTheWay, "another user's folder");
}

}  // namespace
