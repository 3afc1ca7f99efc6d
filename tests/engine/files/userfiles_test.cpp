// userfiles_test.cpp: which copy of a user file is read while the profile cannot be written:
// the current folder's when the profile has none, an older one or one this user cannot read
// (another user's), the profile's when the current folder has none or an older one, and
// always the current folder's without a profile.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "filesave.h"
#include "filetraps.h"
#include "tempdir.h"
#include "userfiles.h"

namespace {

void setTime(const std::string &path, time_t seconds, long nanoseconds)
{
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(UserFiles, TheNewerCopyIsRead)
{
    enum Copy { None, Older, Newer, Same };
    struct Case {
        const char *what;
        Copy        here, profile;
        bool        fromProfile;
        bool        profileUnreadable = false;   // the profile's copy is closed to this user
    };
    const Case kCases[] = {
        {"only here", Older, None, false},
        {"only in the profile", None, Older, true},
        {"nowhere", None, None, false},
        {"newer here", Newer, Older, false},
        {"newer in the profile", Older, Newer, true},
        {"equally old", Same, Same, false},
        {"only in the profile, which cannot be read", None, Older, false, true},
        {"newer in the profile, which cannot be read", Older, Newer, false, true},
    };
    char *cwd = getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string here = dir.path() + "/here", profile = dir.path() + "/profile";
        dir.write("here/.keep", "");
        dir.write("profile/.keep", "");
        const time_t base = 1700000000;
        // A nanosecond apart: the finest difference the file system keeps still counts.
        auto make = [&](const std::string &folder, Copy copy) {
            if (copy == None) return;
            dir.write(folder.substr(dir.path().size() + 1) + "/dozaduzor.cfg", folder);
            setTime(folder + "/dozaduzor.cfg", base, copy == Newer ? 1 : 0);
        };
        make(here, c.here);
        make(profile, c.profile);
        if (c.profileUnreadable) {
            ASSERT_EQ(chmod((profile + "/dozaduzor.cfg").c_str(), 0), 0);
        }
        OrdinaryUser user(dir.path());   // so that the mode counts also for the superuser
        ASSERT_EQ(chdir(here.c_str()), 0);
        userfileSetReadFolder(nullptr);
        EXPECT_EQ(userfileReadPath("dozaduzor.cfg"), "dozaduzor.cfg") << "no profile to read";
        userfileSetReadFolder((profile + "/").c_str());
        EXPECT_STREQ(userfileReadFolder(), profile.c_str());
        EXPECT_EQ(userfileReadPath("dozaduzor.cfg"), c.fromProfile ? profile + "/dozaduzor.cfg" : "dozaduzor.cfg");
        // A name with its own folder is read where it says.
        EXPECT_EQ(userfileReadPath("./dozaduzor.cfg"), "./dozaduzor.cfg");
        EXPECT_EQ(userfileReadPath((here + "/dozaduzor.cfg").c_str()), here + "/dozaduzor.cfg");
        ASSERT_EQ(chdir(cwd), 0);
        userfileSetReadFolder(nullptr);
    }
    free(cwd);
}

// A run that keeps nothing may be in a folder others write into (where it was started): no
// copy there is taken for the user's, and nothing is written, through a link or not.
TEST(UserFiles, ARunThatKeepsNothingReadsOnlyTheProfileAndWritesNothing)
{
    TempDir dir;
    const std::string here = dir.path() + "/here", profile = dir.path() + "/profile";
    dir.write("here/dozaduzor.cfg", "planted");
    dir.write("here/grpfiles.cache", "planted");
    dir.write("profile/dozaduzor_cvars.cfg", "mine");
    dir.write("notes.txt", "the user's notes");
    ASSERT_EQ(symlink((dir.path() + "/notes.txt").c_str(), (here + "/dozaduzor_cvars.cfg").c_str()), 0);
    char *cwd = getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    ASSERT_EQ(chdir(here.c_str()), 0);
    userfileSetNothingKept(1);
    userfileSetReadFolder(nullptr);
    EXPECT_EQ(userfileReadPath("dozaduzor.cfg"), "") << "the start folder's file read as the user's";
    userfileSetReadFolder(profile.c_str());
    EXPECT_EQ(userfileReadPath("dozaduzor.cfg"), "");
    EXPECT_EQ(userfileReadPath("dozaduzor_cvars.cfg"), profile + "/dozaduzor_cvars.cfg");
    for (const char *name : {"dozaduzor.cfg", "dozaduzor_cvars.cfg", "savgamea.sav"}) {
        FileSave save;
        EXPECT_EQ(fileWriteWhole(&save, name, "x", 1, 0644), -1) << name;
        EXPECT_EQ(save.error, EPERM) << name;
        EXPECT_FALSE(save.opened) << name;
        EXPECT_TRUE(save.told) << "said once at start-up, not again for " << name;
    }
    userfileSetNothingKept(0);
    userfileSetReadFolder(nullptr);
    ASSERT_EQ(chdir(cwd), 0);
    free(cwd);
    EXPECT_EQ(readFileText(here + "/dozaduzor.cfg"), "planted");
    EXPECT_EQ(readFileText(dir.path() + "/notes.txt"), "the user's notes");
    EXPECT_FALSE(fileExists(here + "/savgamea.sav"));
}

}  // namespace
