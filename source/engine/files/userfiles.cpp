// userfiles.cpp: see userfiles.h.
#include "userfiles.h"
#include "fileopen.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static std::string readFolder;
static bool        nothingKept;

void userfileSetReadFolder(const char *folder)
{
    readFolder = folder ? folder : "";
    while (readFolder.size() > 1 && readFolder.back() == '/') readFolder.pop_back();
}

const char *userfileReadFolder(void) { return readFolder.c_str(); }

static bool newer(const struct stat &a, const struct stat &b)
{
    if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec > b.st_mtim.tv_sec;
    return a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
}

std::string userfileReadPath(const char *name)
{
    if (!name) return "";
    if (!name[0] || strchr(name, '/')) return name;
    if (readFolder.empty()) return nothingKept ? "" : name;
    const std::string there = readFolder + "/" + name;
    struct stat       here {}, kept {};
    if (stat(there.c_str(), &kept) != 0) return nothingKept ? "" : name;
    // A copy this user cannot read (another user's) is not theirs to go on from: the current
    // folder's copy is used, or a new one is made there.
    if (faccessat(AT_FDCWD, there.c_str(), R_OK, AT_EACCESS) != 0) return nothingKept ? "" : name;
    if (nothingKept) return there;
    // A copy here that cannot be looked at for another reason than its absence is read, so
    // that the reason is reported rather than an older copy taken silently.
    if (stat(name, &here) != 0) return errno == ENOENT ? there : name;
    return newer(kept, here) ? there : name;
}

std::string userfileNeitherReadNorWritten(const char *path, const FileReadRefusal &refused, const char *instead,
                                          const char *what)
{
    const bool        link = refused.kind == FILE_REFUSED_LINK || refused.kind == FILE_REFUSED_LINK_NOT_OWN ||
                      refused.kind == FILE_REFUSED_LINK_TARGET;
    const std::string left = link ? "The link and the file it leads to are left as they are" : "It is left as it is";
    return filePathShown(path) + " is neither read nor written: " + fileReadRefusalText(refused) + ". " + left +
           ", and " + instead + " are used; to have your " + what + " kept, start the game in a folder of your own.\n";
}

void userfileSetNothingKept(int32_t kept) { nothingKept = kept != 0; }

bool userfileNothingKept(void) { return nothingKept; }

