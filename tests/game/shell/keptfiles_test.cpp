// keptfiles_test.cpp: carrying the kept folder's files into the profile folder. Of two copies
// of a setting the newer stays; of two slot files the newer, with the older kept beside it when
// it holds a game the newer lacks; any other file that differs, or a profile file made
// read-only, is never replaced. Nothing is left to be read in the profile's place, and what
// cannot be carried stays where it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "filetraps.h"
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
        {"an unfinished write", {{"dozaduzor.cfg.Ab12Cd", "half"}}, {}, {}, {{"dozaduzor.cfg.Ab12Cd", "half"}}, ""},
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

// The kept folder is made when needed and must be this user's and writable; when it cannot be
// made, the start folder is the one named.
TEST(KeptFiles, TheKeptFolderIsPreparedOrWhyNotIsSaid)
{
    enum class Setup { Missing, There, AFile, StartReadOnly, ReadOnly };
    struct Case {
        const char *name;
        Setup       setup;
        int         result;
        bool        blameStart;
    };
    const Case cases[] = {
        {"made", Setup::Missing, 0, false},
        {"already there", Setup::There, 0, false},
        {"a file in its place", Setup::AFile, ENOTDIR, false},
        {"a start folder that cannot be written", Setup::StartReadOnly, EACCES, true},
        {"a kept folder that cannot be written", Setup::ReadOnly, EACCES, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir           tmp;
        const std::string start = tmp.path() + "/start/", kept = start + "dozaduzor-profile";
        fs::create_directories(start);
        if (c.setup == Setup::There || c.setup == Setup::ReadOnly) fs::create_directories(kept);
        if (c.setup == Setup::AFile) tmp.write("start/dozaduzor-profile", "x");
        if (c.setup == Setup::ReadOnly) chmod(kept.c_str(), 0500);
        if (c.setup == Setup::StartReadOnly) chmod(start.c_str(), 0555);
        std::string blame;
        int         result;
        {
            OrdinaryUser user(tmp.path());
            result = KeptFolderPrepare(start, &blame);
        }
        chmod(start.c_str(), 0755);
        chmod(kept.c_str(), 0700);
        EXPECT_EQ(result, c.result) << strerror(result);
        EXPECT_EQ(blame, c.blameStart ? start : kept);
        if (c.result == 0) {
            struct stat st {};
            ASSERT_EQ(stat(kept.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            if (c.setup == Setup::Missing) {
                EXPECT_EQ(st.st_mode & 0777, 0700u);
            }
        }
    }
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
    std::string said, problem, blame;
    int         carried, prepared;
    {
        OrdinaryUser user(profile);
        carried  = KeptFolderCarryOver(start, profile, &said, &problem);
        prepared = KeptFolderPrepare(start, &blame);
    }
    EXPECT_EQ(carried, 0) << problem;
    EXPECT_EQ(said, "");
    EXPECT_FALSE(fs::exists(profile + "/dozaduzor.cfg"));
    EXPECT_EQ(readFileText(kept + "/dozaduzor.cfg"), "theirs");
    EXPECT_EQ(prepared, EACCES);
    EXPECT_EQ(blame, kept);
}

}  // namespace
