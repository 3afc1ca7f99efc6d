#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <pwd.h>
#include <string>
#include <unistd.h>

#include "sysfolders.h"
#include "tempdir.h"
#include "util.h"

namespace fs = std::filesystem;

namespace {

// Sets or clears environment variables for one test and puts them back after.
class EnvGuard {
public:
    // Restores each saved name: a variable that existed gets its old text back, and one that did
    // not is removed again.
    ~EnvGuard()
    {
        for (auto &[name, value] : saved_)
            if (value.first) setenv(name.c_str(), value.second.c_str(), 1); else unsetenv(name.c_str());
    }
    void set(const char *name, const char *value)
    {
        // Only the first set of a name saves, so a variable set twice is still restored to its
        // value from before the guard.
        if (!saved_.count(name)) {
            const char *old = getenv(name);
            saved_[name] = {old != nullptr, old ? old : ""};
        }
        // A null value unsets the variable, which is not the same as setting it to the empty
        // string.
        if (value) setenv(name, value, 1); else unsetenv(name);
    }

private:
    std::map<std::string, std::pair<bool, std::string>> saved_;
};

std::string take(char *path)
{
    std::string s = path ? path : "<none>";
    free(path);
    return s;
}

}  // namespace

TEST(SysFolders, XdgFoldersUnderATemporaryHome)
{
    struct Case {
        const char *dataHome, *stateHome;   // none: unset; "@" stands for the temporary folder
        std::string wantData, wantLogs;     // below the temporary folder
    };
    // Unset, empty and relative XDG values all fall back to the standard folders below HOME; only
    // an absolute value is used, with the program's folder name appended.
    const Case cases[] = {
        {nullptr, nullptr, "home/.local/share/dozaduzor", "home/.local/state/dozaduzor"},
        {"", "", "home/.local/share/dozaduzor", "home/.local/state/dozaduzor"},
        // relative values are to be ignored
        {"relative/data", "relative/state", "home/.local/share/dozaduzor", "home/.local/state/dozaduzor"},
        {"@/xdg/data", "@/xdg/state/deep", "xdg/data/dozaduzor", "xdg/state/deep/dozaduzor"},
    };
    for (const Case &c : cases) {
        TempDir tmp;
        EnvGuard env;
        // "@/xdg/data" becomes the temporary path followed by "/xdg/data"; other values are kept
        // as written.
        auto expand = [&](const char *v) {
            return !v ? std::string("<unset>") : v[0] == '@' ? tmp.path() + (v + 1) : std::string(v);
        };
        std::string dataHome = expand(c.dataHome), stateHome = expand(c.stateHome);
        env.set("HOME", (tmp.path() + "/home").c_str());
        // A null field unsets the variable, so the first case tests absence and the second an
        // empty value.
        env.set("XDG_DATA_HOME", c.dataHome ? dataHome.c_str() : nullptr);
        env.set("XDG_STATE_HOME", c.stateHome ? stateHome.c_str() : nullptr);

        EXPECT_EQ(take(sysGetHomeDir()), tmp.path() + "/home");
        std::string data = take(sysGetAppSupportDir(1)), logs = take(sysGetLogsDir());
        EXPECT_EQ(data, tmp.path() + "/" + c.wantData);
        EXPECT_EQ(logs, tmp.path() + "/" + c.wantLogs);
        // created with their parents, ready to be written into
        EXPECT_TRUE(fs::is_directory(data));
        EXPECT_TRUE(fs::is_directory(logs));
        // The same call with 0 gives no path, even though the folder now exists.
        EXPECT_EQ(take(sysGetAppSupportDir(0)), "<none>");
    }
}

TEST(SysFolders, HomeFallsBackToThePasswordDatabase)
{
    EnvGuard env;
    // With HOME unset, both home lookups must agree with the password entry of the current user.
    env.set("HOME", nullptr);
    struct passwd *pw = getpwuid(getuid());
    ASSERT_NE(pw, nullptr);
    EXPECT_EQ(take(sysGetHomeDir()), pw->pw_dir);
    EXPECT_EQ(take(utilGetHomeDir()), pw->pw_dir);
}

TEST(SysFolders, DocumentsOnlyWhenPresent)
{
    TempDir tmp;
    EnvGuard env;
    env.set("HOME", tmp.path().c_str());
    // No Documents folder under HOME yet, so no path comes back even when asked with 1.
    EXPECT_EQ(take(sysGetDocumentsDir(1)), "<none>");
    fs::create_directory(tmp.path() + "/Documents");
    EXPECT_EQ(take(sysGetDocumentsDir(1)), tmp.path() + "/Documents");
    EXPECT_EQ(take(sysGetDocumentsDir(0)), "<none>");
    EXPECT_EQ(take(sysGetApplicationsDir(1)), "<none>");
}

TEST(SysFolders, ResourcesAreTheExecutablesFolder)
{
    std::string dir = take(utilGetAppResourcesDir());
    EXPECT_TRUE(fs::exists(dir + "/test_platform")) << dir;
}

TEST(SysFolders, MakeDirsFailsWhereAFileIsInTheWay)
{
    TempDir tmp;
    std::string file = tmp.write("plain", "x");
    // -1 when a path component is a plain file and when the target itself is one; 0 when a nested
    // chain is made, and 0 again when it already exists.
    EXPECT_EQ(sysMakeDirs((file + "/sub").c_str()), -1);
    EXPECT_EQ(sysMakeDirs(file.c_str()), -1);
    EXPECT_EQ(sysMakeDirs((tmp.path() + "/a/b/c").c_str()), 0);
    EXPECT_EQ(sysMakeDirs((tmp.path() + "/a/b/c").c_str()), 0);
}

// The user's folders by path: asked without making them, nothing appears and the answer says
// it is not there; asked to make them, they are made or the reason they could not be is given,
// with the path for the message either way.
TEST(SysFolders, UserFoldersNamedMadeOrRefused)
{
    struct Case {
        const char   *name;
        SysUserFolder which;
        const char   *variable, *below;   // the XDG variable, and the folder inside the home
        const char   *inTheWay;           // a file made at this path first, below the temporary folder
        // create is passed to sysUserFolder; error is the errno it must report, 0 on success;
        // madeAfter says whether the folder exists afterwards.
        int32_t       create;
        int           error;
        bool          madeAfter;
    };
    // Looking without making gives ENOENT; a plain file at the XDG folder, or at the program's
    // folder beneath it, gives ENOTDIR and leaves no folder made.
    const Case cases[] = {
        {"data, looked for", SYS_FOLDER_DATA, "XDG_DATA_HOME", "xdg/data", nullptr, 0, ENOENT, false},
        {"data, made", SYS_FOLDER_DATA, "XDG_DATA_HOME", "xdg/data", nullptr, 1, 0, true},
        {"logs, made", SYS_FOLDER_LOGS, "XDG_STATE_HOME", "xdg/state", nullptr, 1, 0, true},
        {"profile, made", SYS_FOLDER_CONFIG, "XDG_CONFIG_HOME", "xdg/config", nullptr, 1, 0, true},
        {"profile, a file in the way", SYS_FOLDER_CONFIG, "XDG_CONFIG_HOME", "xdg/config", "xdg/config", 1, ENOTDIR,
         false},
        {"profile, a file where it goes", SYS_FOLDER_CONFIG, "XDG_CONFIG_HOME", "xdg/config", "xdg/config/dozaduzor",
         1, ENOTDIR, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir  tmp;
        EnvGuard env;
        env.set("HOME", (tmp.path() + "/home").c_str());
        env.set(c.variable, (tmp.path() + "/" + c.below).c_str());
        if (c.inTheWay) tmp.write(c.inTheWay, "x");
        // Starts at -1 so that a call which never writes the error fails the comparison.
        int error = -1;
        const std::string path = take(sysUserFolder(c.which, c.create, &error));
        const std::string want = tmp.path() + "/" + c.below + "/dozaduzor";
        // The path comes back even when the folder is missing or could not be made.
        EXPECT_EQ(path, want);
        EXPECT_EQ(error, c.error) << strerror(error);
        EXPECT_EQ(fs::is_directory(want), c.madeAfter);
        // In the plain look-up, nothing at all may appear under xdg.
        if (!c.create && !c.inTheWay) {
            EXPECT_FALSE(fs::exists(tmp.path() + "/xdg")) << "looking made a folder";
        }
    }
}
