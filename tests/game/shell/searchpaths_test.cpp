// searchpaths_test.cpp: the user's folders at start-up. The profile folder becomes the current
// folder; one that cannot be made or written, or that holds a slot file this user cannot
// read, is named once, on standard error and in the log, with the folder the user's files are
// kept in instead (made in the start folder), and one that can be read is still searched and
// read from; when nothing can be kept that is said instead; with -usecwd nothing is made
// outside the start folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "capture.h"
#include "cmdline.h"
#include "filetraps.h"
#include "keptfiles.h"
#include "log.h"
#include "osd.h"
#include "searchpaths.h"
#include "tempdir.h"
#include "userfiles.h"
#include "vfs.h"

namespace fs = std::filesystem;

namespace {

std::string currentFolder(void)
{
    char *cwd = getcwd(nullptr, 0);
    std::string s = cwd ? cwd : "";
    free(cwd);
    return s;
}

std::vector<std::string> searchFolders(void)
{
    std::vector<std::string> folders;
    for (SearchPath *p = searchPaths; p; p = p->next) folders.push_back(p->path);
    return folders;
}

TEST(SearchPaths, TheProfileFolderIsUsedOrWhyNotIsSaid)
{
    enum class Setup { Fine, FileInTheWay, ReadOnly, UseCwd, ProfilesDisabled };
    enum class Current { Profile, Start, Kept };   // the current folder afterwards
    enum class KeptPlace { Free, ALink, AnotherUsersFolder };
    struct Case {
        const char *name;
        Setup       setup;
        Current     current;
        const char *said;      // after the profile folder's path; "" for nothing
        bool        dataMade;  // the user's data folder exists afterwards
        bool        readFrom;  // a profile it cannot enter is searched and its files read
        bool        slotUnreadable = false;   // the profile's slot file is closed to this user
        bool        startReadOnly  = false;   // and so is the start folder
        bool        keptUnreadable = false;   // a file kept earlier in the start folder cannot be read
        KeptPlace   keptPlace = KeptPlace::Free;   // what is where the kept folder would be
    };
    const Case cases[] = {
        {"made and entered", Setup::Fine, Current::Profile, "", true, false},
        {"a file in the way", Setup::FileInTheWay, Current::Kept, " cannot be made (Not a directory): settings and "
                                                                  "saves are kept in @/start/dozaduzor-profile instead.\n",
         true, false},
        {"read-only", Setup::ReadOnly, Current::Kept, " cannot be written (Permission denied): what it holds is read, "
                                                      "but settings and saves are kept in @/start/dozaduzor-profile "
                                                      "instead.\n", true, true},
        {"read-only, with a slot file that cannot be read", Setup::ReadOnly, Current::Kept,
         " cannot be written (Permission denied), and holds savgamea.sav, which cannot be read (Permission denied): "
         "what else it holds is read, but settings and saves are kept in @/start/dozaduzor-profile instead.\n",
         true, true, true},
        {"a slot file that cannot be read", Setup::Fine, Current::Kept,
         " holds savgamea.sav, which cannot be read (Permission denied): what else it holds is read, but settings "
         "and saves are kept in @/start/dozaduzor-profile instead.\n", true, true, true},
        {"read-only, and so is the start folder", Setup::ReadOnly, Current::Profile,
         " cannot be written (Permission denied), nor can @/start/ be written (Permission denied): what it holds "
         "is read, but settings and saves cannot be kept this run. To keep them, make one of these folders "
         "writable.\n", true, true, false, true},
        {"a file in the way, and a link where the files would be kept", Setup::FileInTheWay, Current::Start,
         " cannot be made (Not a directory), nor can the files be kept in @/start/dozaduzor-profile, where a link is "
         "in the way: settings and saves cannot be kept this run. To keep them, make the profile folder writable or "
         "start from another folder.\n", true, false, false, false, false, KeptPlace::ALink},
        {"a file in the way, and another user's folder where the files would be kept", Setup::FileInTheWay,
         Current::Start, " cannot be made (Not a directory), nor can the files be kept in @/start/dozaduzor-profile, "
         "where another user's folder is in the way: settings and saves cannot be kept this run. To keep them, make "
         "the profile folder writable or start from another folder.\n", true, false, false, false, false,
         KeptPlace::AnotherUsersFolder},
        {"a file in the way, and a read-only start folder", Setup::FileInTheWay, Current::Start,
         " cannot be made (Not a directory), nor can @/start/ be written (Permission denied): settings and saves "
         "cannot be kept this run. To keep them, make one of these folders writable.\n", true, false, false, true},
        {"a slot file that cannot be read, and a read-only start folder", Setup::Fine, Current::Profile,
         " holds savgamea.sav, which cannot be read (Permission denied), and @/start/ cannot be written (Permission "
         "denied): it is used as it is, and what is named is left alone.\n", true, false, true, true},
        {"a kept file that cannot be carried over", Setup::Fine, Current::Kept,
         " can be used again, but not all the files kept for it could be carried over (@/start/dozaduzor-profile/"
         "savgamea.sav could not be read: Permission denied): what it holds is read, but settings and saves are "
         "kept in @/start/dozaduzor-profile instead.\n", true, true, false, false, true},
        {"-usecwd", Setup::UseCwd, Current::Start, "", false, false},
        {"profiles disabled", Setup::ProfilesDisabled, Current::Start, "", true, false},
    };
    const std::string before = currentFolder();
    const std::vector<std::string> foldersBefore = searchFolders();
    std::map<std::string, std::string> savedEnv;
    for (const char *v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) savedEnv[v] = getenv(v) ? getenv(v) : "";
    OSD_Cleanup();
    OSD_Init();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir           tmp;
        const std::string start = tmp.path() + "/start", profile = tmp.path() + "/config/dozaduzor";
        fs::create_directories(start);
        setenv("HOME", (tmp.path() + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (tmp.path() + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (tmp.path() + "/share").c_str(), 1);
        if (c.setup == Setup::FileInTheWay) tmp.write("config", "x");
        if (c.slotUnreadable) {
            tmp.write("config/dozaduzor/savgamea.sav", "x");
            chmod((profile + "/savgamea.sav").c_str(), 0);
        }
        if (c.setup == Setup::ReadOnly) {
            fs::create_directories(profile);
            chmod(profile.c_str(), 0555);
        }
        if (c.keptUnreadable) {
            tmp.write("start/dozaduzor-profile/savgamea.sav", "x");
            chmod((start + "/dozaduzor-profile/savgamea.sav").c_str(), 0);
        }
        if (c.keptPlace == KeptPlace::ALink) {
            fs::create_directories(tmp.path() + "/elsewhere");
            ASSERT_EQ(symlink((tmp.path() + "/elsewhere").c_str(), (start + "/dozaduzor-profile").c_str()), 0);
        }
        if (c.keptPlace == KeptPlace::AnotherUsersFolder) {
            if (geteuid() != 0) continue;   // only the superuser can make another user's folder
            fs::create_directories(start + "/dozaduzor-profile");
        }
        if (c.startReadOnly) chmod(start.c_str(), 0555);
        if (c.setup == Setup::ProfilesDisabled) tmp.write("start/user_profiles_disabled", "");
        ASSERT_EQ(chdir(start.c_str()), 0);
        CommandLine cmd;
        cmd.bUseCwd = c.setup == Setup::UseCwd;
        std::string err;
        {
            OrdinaryUser user(tmp.path());
            if (c.keptPlace == KeptPlace::AnotherUsersFolder) {
                // Given back to the superuser, in a start folder open to all (as /tmp is).
                ASSERT_EQ(seteuid(0), 0);
                ASSERT_EQ(chown((start + "/dozaduzor-profile").c_str(), 0, 0), 0);
                ASSERT_EQ(chmod(start.c_str(), 01777), 0);
                ASSERT_EQ(seteuid(65534), 0);
            }
            err = captureStderr([&] { AddUserSearchPaths(cmd, start + "/"); });
        }
        KeptFolderRelease();   // each case stands for a run of its own
        std::string said = c.said;
        if (!said.empty()) said = "The profile folder " + profile + said;
        for (size_t at = said.find('@'); at != std::string::npos; at = said.find('@')) said.replace(at, 1, tmp.path());
        EXPECT_EQ(err, said);
        if (!said.empty()) {
            // The same line is in the message log, which the log file and the console keep.
            bool logged = false;
            logMessagesLock();
            for (int32_t i = 0; i < logMessagesCount(); i++) logged = logged || said == logMessagesAt(i);
            logMessagesUnlock();
            EXPECT_TRUE(logged);
        }
        const bool entered = c.current == Current::Profile;
        EXPECT_EQ(currentFolder(), entered ? profile : c.current == Current::Kept ? start + "/dozaduzor-profile" : start);
        const std::vector<std::string> folders = searchFolders();
        EXPECT_EQ(std::count(folders.begin(), folders.end(), profile + "/"), entered || c.readFrom ? 1 : 0);
        EXPECT_EQ(std::string(userfileReadFolder()), c.readFrom ? profile : "");
        EXPECT_EQ(fs::exists(tmp.path() + "/share/dozaduzor"), c.dataMade);
        if (c.setup == Setup::UseCwd) {
            EXPECT_FALSE(fs::exists(tmp.path() + "/config")) << "-usecwd made a profile folder";
        }
        ASSERT_EQ(chdir(before.c_str()), 0);
        for (const std::string &f : searchFolders())
            if (std::find(foldersBefore.begin(), foldersBefore.end(), f) == foldersBefore.end())
                vfsRemoveSearchPath(f.c_str());
        chmod(profile.c_str(), 0755);
        chmod(start.c_str(), 0755);
        userfileSetReadFolder(nullptr);
    }
    for (const auto &[name, value] : savedEnv)
        if (value.empty()) unsetenv(name.c_str()); else setenv(name.c_str(), value.c_str(), 1);
    OSD_Cleanup();
}

}  // namespace
