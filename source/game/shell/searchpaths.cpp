// searchpaths.cpp: registers the data folders in the order they are searched and moves into
// the profile folder, so configuration, saves and screenshots land there.
#include "searchpaths.h"

#include <cstdlib>
#include <unistd.h>

#include "log.h"
#include "sysfolders.h"
#include "vfs.h"

std::string UserDataFolder(void)
{
    char *dir = sysGetAppSupportDir(1);
    std::string s = dir ? dir : "~/.local/share/dozaduzor";
    free(dir);
    return s;
}

void AddUserSearchPaths(const CommandLine &cmd, const std::string &startFolder)
{
    if (char *res = sysGetBundleResourcesDir()) {
        vfsAddSearchPath(res, 0);
        free(res);
    }
    if (startFolder != "/" && !startFolder.empty()) vfsAddSearchPath(startFolder.c_str(), 0);
    for (const std::string &dir : cmd.searchDirs) {
        const int32_t r = vfsAddSearchPath(dir.c_str(), 0);
        if (r) logPrintf("Failed adding %s for game data: %s\n", dir.c_str(), r == -1 ? "not a directory" : "no such directory");
    }
    if (char *data = sysGetAppSupportDir(1)) {
        vfsAddSearchPath(data, 0);
        free(data);
    }
    if (cmd.bUseCwd || access("user_profiles_disabled", F_OK) == 0) return;
    char *profile = sysGetConfigDir();   // created 0700 with its parents
    if (!profile) return;
    if (vfsAddSearchPath(profile, 0) == 0 && chdir(profile) != 0)
        logPrintf("Could not enter the profile folder %s\n", profile);
    free(profile);
}
