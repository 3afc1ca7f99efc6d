// searchpaths.cpp: registers the data folders in the order they are searched and moves into
// the profile folder, so configuration, saves and screenshots land there. With -usecwd
// nothing is made outside the current folder.
#include "searchpaths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bindscript.h"
#include "config.h"
#include "fileopen.h"
#include "keptfiles.h"
#include "log.h"
#include "saveslots.h"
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

bool UserFilesKeptInStartFolder(void) { return useCurrentFolder && !userfileNothingKept(); }

// Why the game cannot keep its files in a folder it made: 0 when it can.
static int unusable(const char *folder)
{
    return faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// The user's files that the program reads from the profile.
static std::vector<std::string> profileFileNames(void)
{
    std::vector<std::string> names = {configFileName, bindingsScriptName, "dozaduzor_autoexec.cfg", kSlotFileName,
                                      "grpfiles.cache"};
    for (int32_t n = 0; n < 10; n++) names.push_back("save" + std::to_string(n) + ".gam");
    return names;
}

// What the profile holds that keeps it from being used as it is: its files that cannot be
// read, and, in a folder that can be written, those another user owns and this one cannot
// write. Only the files rewritten from what they held count there: settings and the slot
// file, which would otherwise be lost or refuse every save. "" when nothing does;
// *someUnreadable tells whether any of them cannot be read.
static std::string filesInTheWay(const std::string &profile, bool writable, bool *someUnreadable)
{
    std::map<std::string, std::vector<std::string>> unreadable;   // by the reason
    std::vector<std::string>                        foreign;
    for (const std::string &name : profileFileNames()) {
        const std::string path = profile + "/" + name;
        struct stat       st;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const bool rewritten = name == configFileName || name == bindingsScriptName || name == kSlotFileName;
        if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0) {
            if (!writable || rewritten) unreadable[strerror(errno)].push_back(name);
        } else if (writable && rewritten && st.st_uid != geteuid() &&
                   faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
            foreign.push_back(name);
        }
    }
    const auto list = [](const std::vector<std::string> &names) {
        std::string s;
        for (size_t i = 0; i < names.size(); i++)
            s += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
        return s;
    };
    *someUnreadable = !unreadable.empty();
    std::vector<std::string> parts;
    for (const auto &[why, names] : unreadable) parts.push_back(list(names) + ", which cannot be read (" + why + ")");
    if (!foreign.empty()) parts.push_back(list(foreign) + ", which another user owns and this one cannot write");
    return list(parts);
}

void AddUserSearchPaths(const CommandLine &cmd, const std::string &startFolder)
{
    useCurrentFolder = cmd.bUseCwd != 0;
    dataFolderHere   = startFolder;
    userfileSetReadFolder(nullptr);
    userfileSetNothingKept(0);
    fileReadSetCopyFolder(nullptr);   // the advice names the profile only once it is in use
    if (char *res = sysGetBundleResourcesDir()) {
        vfsAddSearchPath(res, 0);
        free(res);
    }
    if (startFolder != "/" && !startFolder.empty()) vfsAddSearchPath(startFolder.c_str(), 0);
    for (const std::string &dir : cmd.searchDirs) {
        const int32_t r = vfsAddSearchPath(dir.c_str(), 0);
        // Open files running out is said once where it happened: the folder is not to blame.
        if (r && r != VFS_NO_DESCRIPTORS) logPrintf("Failed adding %s for game data: %s\n", dir.c_str(), r == -1 ? "not a directory" : "no such directory");
    }
    // The user's data folder is made for the user to put data in; with -usecwd it is only
    // looked in when it is there already.
    int error = 0;
    if (char *data = sysUserFolder(SYS_FOLDER_DATA, !cmd.bUseCwd, &error)) {
        if (!error) vfsAddSearchPath(data, 0);
        free(data);
    }
    if (cmd.bUseCwd || access("user_profiles_disabled", F_OK) == 0) return;

    char *made = sysUserFolder(SYS_FOLDER_CONFIG, 1, &error);   // made 0700 with its parents
    if (!made) return;   // no home folder: the start folder is the only place there is
    const std::string profile = made;
    free(made);
    std::string problem, inTheWay;
    bool        searched = false;   // the profile is a search path (its files can be read)
    bool        writable = false, someUnreadable = false;
    if (error) {
        problem = std::string("cannot be made (") + strerror(error) + ")";
    } else {
        writable = (error = unusable(profile.c_str())) == 0;
        const bool enterable = writable || faccessat(AT_FDCWD, profile.c_str(), X_OK, AT_EACCESS) == 0;
        if (enterable) inTheWay = filesInTheWay(profile, writable, &someUnreadable);
        if (!writable) {
            problem = std::string("cannot be written (") + strerror(error) + ")";
            if (!inTheWay.empty()) problem += ", and holds " + inTheWay;
        } else if (!inTheWay.empty()) {
            problem = "holds " + inTheWay;
        }
        const int32_t added = enterable ? vfsAddSearchPath(profile.c_str(), 0) : -1;
        searched = added == 0;
        // Open files that ran out (said once) leave the folder usable for the settings and saves.
        if (problem.empty() && !searched && added != VFS_NO_DESCRIPTORS) problem = "cannot be used";
        if (problem.empty()) {
            // Usable again: what earlier runs kept in the start folder goes back in first.
            std::string said, notCarried;
            const int   carryError = KeptFolderCarryOver(startFolder, profile, &said, &notCarried);
            // Said where the start-up's other lines about the profile are, one line at a time.
            for (size_t at = 0, end; (end = said.find('\n', at)) != std::string::npos; at = end + 1)
                logPrintfStderr("%s", said.substr(at, end + 1 - at).c_str());
            if (carryError == EBUSY)
                problem = "can be used again, but " + notCarried + ", and its files are carried over at a later start";
            else if (carryError)
                problem = "can be used again, but not all the files kept for it could be carried over (" + notCarried + ")";
            else if (chdir(profile.c_str()) != 0) problem = std::string("cannot be entered (") + strerror(errno) + ")";
            if (problem.empty()) {
                fileReadSetCopyFolder(profile.c_str());
                return;
            }
        }
    }

    // The files go to the kept folder instead, and the profile's own are still read.
    const std::string kept = KeptFolderOf(startFolder);
    std::string       blame, blocker, outcome;   // blocker: what is in the kept folder's place
    const int         keepError = KeptFolderUse(startFolder, &blame, &blocker);
    const std::string read = !searched        ? ""
                             : someUnreadable ? "what else it holds is read, but "
                                              : "what it holds is read, but ";
    // What keeps the kept folder from being used: something in its place (another user's, in
    // a start folder others write into, which this user cannot move), or a folder's rights.
    const std::string where   = "the files be kept in " + blame + ", where " + blocker + " is in the way";
    const std::string notKept = !blocker.empty() ? where : blame + " be written (" + strerror(keepError) + ")";
    if (!keepError) {
        if (searched) userfileSetReadFolder(profile.c_str());
        outcome = read + "settings and saves are kept in " + kept + " instead";
    } else if (writable && chdir(profile.c_str()) == 0) {
        // Only some of its files are in the way: the rest is used as ever, and those are left alone.
        problem += ", and " + (!blocker.empty() ? "the files cannot be kept in " + blame + ", where " + blocker + " is in the way"
                                                  : blame + " cannot be written (" + strerror(keepError) + ")");
        outcome = "it is used as it is, and what is named is left alone";
    } else {
        // Nothing can be kept: the profile's files are read where they are, and nothing else;
        // the start folder, which others may write into, is neither read nor written.
        if (searched) {
            userfileSetReadFolder(profile.c_str());
            if (chdir(profile.c_str()) != 0) { /* read where it is, by its full name */ }
        }
        problem += ", nor can " + notKept;
        outcome = read + "settings and saves cannot be kept this run. To keep them, " +
                  (blocker.empty() ? "make one of these folders writable" : "make the profile folder writable or start from another folder");
        userfileSetNothingKept(1);   // said here for every file: not again as each is refused
    }
    // Said once, where the user looks.
    logPrintfStderr("The profile folder %s %s: %s.\n", profile.c_str(), problem.c_str(), outcome.c_str());
}
