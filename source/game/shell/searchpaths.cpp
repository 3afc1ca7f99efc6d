// searchpaths.cpp: registers the data folders in the order they are searched and moves into
// the profile folder, so configuration, saves and screenshots land there. With -usecwd
// nothing is made outside the current folder.
#include "searchpaths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "log.h"
#include "sysfolders.h"
#include "userfiles.h"
#include "vfs.h"

static bool useCurrentFolder;   // -usecwd: the data and the user's files are in the start folder
static std::string dataFolderHere;

std::string UserDataFolder(void)
{
    if (useCurrentFolder) return dataFolderHere;
    int   error = 0;
    char *dir   = sysUserFolder(SYS_FOLDER_DATA, 0, &error);
    std::string s = dir ? dir : "~/.local/share/dozaduzor";
    free(dir);
    return s;
}

// Why the game cannot keep its files in a folder it made: 0 when it can.
static int unusable(const char *folder)
{
    return faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

void AddUserSearchPaths(const CommandLine &cmd, const std::string &startFolder)
{
    useCurrentFolder = cmd.bUseCwd != 0;
    dataFolderHere   = startFolder;
    userfileSetReadFolder(nullptr);
    if (char *res = sysGetBundleResourcesDir()) {
        vfsAddSearchPath(res, 0);
        free(res);
    }
    if (startFolder != "/" && !startFolder.empty()) vfsAddSearchPath(startFolder.c_str(), 0);
    for (const std::string &dir : cmd.searchDirs) {
        const int32_t r = vfsAddSearchPath(dir.c_str(), 0);
        if (r) logPrintf("Failed adding %s for game data: %s\n", dir.c_str(), r == -1 ? "not a directory" : "no such directory");
    }
    // The user's data folder is made for the user to put data in; with -usecwd it is only
    // looked in when it is there already.
    int error = 0;
    if (char *data = sysUserFolder(SYS_FOLDER_DATA, !cmd.bUseCwd, &error)) {
        if (!error) vfsAddSearchPath(data, 0);
        free(data);
    }
    if (cmd.bUseCwd || access("user_profiles_disabled", F_OK) == 0) return;

    char *profile = sysUserFolder(SYS_FOLDER_CONFIG, 1, &error);   // made 0700 with its parents
    if (!profile) return;   // no home folder: the start folder is the only place there is
    std::string problem, instead = "settings and saves are kept in " + startFolder + " instead";
    if (error) {
        problem = std::string("cannot be made (") + strerror(error) + ")";
    } else if ((error = unusable(profile)) != 0) {
        problem = std::string("cannot be written (") + strerror(error) + ")";
        // Its files are the user's all the same: searched and read as ever, while what the
        // run writes goes to the start folder, whose copies are read once they are newer.
        if (faccessat(AT_FDCWD, profile, X_OK, AT_EACCESS) == 0 && vfsAddSearchPath(profile, 0) == 0) {
            userfileSetReadFolder(profile);
            instead = "what it holds is read, but " + instead;
        }
    } else if (vfsAddSearchPath(profile, 0) != 0) {
        problem = "cannot be used";
    } else if (chdir(profile) != 0) {
        problem = std::string("cannot be entered (") + strerror(errno) + ")";
    }
    // Said once, where the user looks: the settings, binds, cache and saves stay here instead.
    if (!problem.empty())
        logPrintfStderr("The profile folder %s %s: %s.\n", profile, problem.c_str(), instead.c_str());
    free(profile);
}
