// filelist.cpp: lists of the names in a folder, merged from the current folder, the search
// folders, the zip containers and the group files; the source that opening would find first
// is the one a name keeps.
#include "filelist.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileopen.h"
#include "grp.h"
#include "log.h"
#include "util.h"
#include "vfs.h"
#include "zip.h"

static FileListEntry *newEntry(const char *name, int32_t type, int32_t source)
{
    const size_t len = strlen(name);
    FileListEntry *e = static_cast<FileListEntry *>(xmalloc(sizeof(FileListEntry) + len + 1));
    e->name = reinterpret_cast<char *>(e + 1);
    memcpy(e->name, name, len + 1);
    e->type = type;
    e->source = source;
    e->next = e->prev = nullptr;
    e->reserved0 = e->reserved1 = 0;
    return e;
}

int32_t vfsListAddEntry(FileListEntry **head, const char *name, int32_t type, int32_t source)
{
    if (!*head) {
        *head = newEntry(name, type, source);
        return 0;
    }
    if (type == FILELIST_UNSORTED) {
        FileListEntry *last = *head;
        while (last->next) last = last->next;
        FileListEntry *e = newEntry(name, type, source);
        last->next = e;
        e->prev = last;
        return 0;
    }

    FileListEntry *at = *head, *last = nullptr;
    int cmp = 1;
    for (; at; last = at, at = at->next)
        if ((cmp = strcasecmp(at->name, name)) >= 0) break;
    if (at && cmp == 0) {
        if (source >= at->source) return 1;
        at->type = type;
        at->source = source;
        return 0;
    }

    FileListEntry *e = newEntry(name, type, source);
    if (!at) {
        last->next = e;
        e->prev = last;
    } else {
        e->next = at;
        e->prev = at->prev;
        if (at->prev) at->prev->next = e;
        else *head = e;
        at->prev = e;
    }
    return 0;
}

FileListEntry *vfsListFree(FileListEntry *list)
{
    while (list) {
        FileListEntry *next = list->next;
        free(list);
        list = next;
    }
    return nullptr;
}

// The folder a listing reads, named for the player: as a refusal names a file (from the root,
// the current folder's name put before a relative one) and as the walk to it names the folder
// that holds it (links followed), found once per listing when first needed.
struct ListedFolder {
    std::string given;          // as the listing was asked for ("", "./sub/", "/data/")
    std::string shown, real;    // both without the last '/'
    bool        named = false;

    explicit ListedFolder(const std::string &folder) : given(folder) {}

    void name()
    {
        if (named) return;
        named = true;
        std::string full = filePathShown(given);
        while (full.size() > 1 && full.back() == '/') full.pop_back();
        shown = full;
        char *resolved = realpath(shown.c_str(), nullptr);
        real = resolved ? resolved : shown;
        free(resolved);
    }
};

// Whether the reader would refuse the entry just read (another user's, where anyone could
// have put it): such an entry is left out of the listing, and said among the folder's others.
static bool passedOver(DirListing *d, const struct stat *folder, ListedFolder *at, const char *name)
{
    struct stat own;
    if (!folder || utilDirEntryOwnStat(d, &own) != 0) return false;
    const int32_t kind = fileListingJudge(FILE_READ_DATA, own, *folder);
    if (kind == FILE_REFUSED_NONE) return false;
    at->name();
    const std::string entry = filePathJoined(at->real, name);
    FileReadRefusal refused{kind, entry, at->real, uint32_t(own.st_uid), kind != FILE_REFUSED_FOLDER};
    refused.mode = own.st_mode & S_IFMT;   // said as the lookup says it: once, whichever comes first
    fileReadSayRefusalAmong(filePathJoined(at->shown, name).c_str(), refused);
    return true;
}

// A folder to list, opened as a lookup would open it (below a kept search folder, or from the
// current one) and listed through what was judged: another user's folder or link at a
// sub-folder's name where everyone may write is not listed, said once.
static DirListing *openListed(const char *path, const FileFolder *in, const char *relative)
{
    struct stat     st;
    FileReadRefusal refused;
    const int       fd = in ? fileOpenIn(*in, relative, FILE_READ_DATA, &st, &refused)
                            : fileOpenBelow(path, 0, FILE_READ_DATA, &st, &refused);
    if (fd < 0) {
        // Their folder there is not entered: said as the lookups below it say it, once.
        if (refused.kind == FILE_REFUSED_SHARED && S_ISDIR(refused.mode)) refused.kind = FILE_REFUSED_FOLDER;
        if (refused.kind != FILE_REFUSED_NONE)
            fileReadSayRefusal(refused.named ? refused.entry.c_str() : path, refused, "");
        return nullptr;
    }
    if (!S_ISDIR(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    return utilOpenDirAt(fd);
}

// Adds the matching names of one disk folder. What the reader would refuse is not listed, so
// whoever lists never opens it: another user's thousands of files where anyone may write cost
// the walk and a few lines.
static void listDiskFolder(FileListEntry **head, const std::string &folder, const char *wildcard, int32_t flags,
                           int32_t source, DirListing *d)
{
    if (!d) return;
    ListedFolder       at(folder);
    struct stat        folderStat;
    const struct stat *judged = utilDirFolderStat(d, &folderStat) == 0 ? &folderStat : nullptr;
    const bool files = flags & FILELIST_FILE, folders = flags & FILELIST_FOLDER;
    while (DirEntryInfo *info = utilReadDir(d)) {
        const char *name = info->name;
        if (!strcmp(name, ".") || !strcmp(name, "..") || !zipWildcardMatch(name, wildcard)) continue;
        const bool isFolder = S_ISDIR(info->mode);
        int32_t type;
        if (folders && !files) {
            if (!isFolder) continue;
            type = FILELIST_FOLDER;
        } else if (files && !folders) {
            if (isFolder) continue;
            type = FILELIST_FILE;
        } else if (!files && !folders) {
            type = isFolder ? FILELIST_FOLDER : FILELIST_FILE;
        } else {
            continue;
        }
        if (passedOver(d, judged, &at, name)) continue;
        // Whoever lists files opens them next: a pipe, a device or a socket would block
        // that reader or feed it for ever, so only regular files are listed.
        if (files && !folders && !S_ISREG(info->mode)) {
            at.name();
            const std::string path = at.given + (at.given.empty() || at.given.back() == '/' ? "" : "/") + name;
            vfsSayNotRegular(path.c_str(), at.real.c_str());
            continue;
        }
        vfsListAddEntry(head, name, type, source);
    }
    utilCloseDir(d);
    fileReadSayRefusalCounts();
    vfsSayNotRegularCounts();
}

static void listZip(FileListEntry **head, const std::string &folder, const char *wildcard, int32_t flags)
{
    const std::string pattern = folder.empty() ? std::string(wildcard) : folder + "/" + wildcard;
    zipFindStart(pattern.c_str());
    char name[ZIP_MAXJOINED * 2 + 2];
    while (zipFindNext(name, int32_t(sizeof name))) {
        if (name[0] != '|') continue;
        const char *rest = name + 1;
        if (!folder.empty()) {
            size_t i = 0;
            while (i < folder.size() && fileNameFold[uint8_t(rest[i])] == fileNameFold[uint8_t(folder[i])] && rest[i])
                i++;
            if (i < folder.size() || fileNameFold[uint8_t(rest[i])] != '/') continue;
            rest += i + 1;
        }
        std::string item(rest);
        int32_t type = FILELIST_FILE;
        if (!item.empty() && (item.back() == '/' || item.back() == '\\')) {
            item.pop_back();
            type = FILELIST_FOLDER;
        }
        if (item.empty() || item.find_first_of("/\\") != std::string::npos) continue;
        if ((type == FILELIST_FILE && (flags & FILELIST_FILE)) || (type == FILELIST_FOLDER && (flags & FILELIST_FOLDER)))
            vfsListAddEntry(head, item.c_str(), type, FILELIST_SOURCE_ZIP);
    }
}

FileListEntry *vfsListPath(const char *folder, const char *wildcard, int32_t flags)
{
    if (!folder) folder = "";
    if (!wildcard) wildcard = "*";
    std::string dir(folder);
    size_t lead = 0;
    while (lead < dir.size() && (dir[lead] == '.' || dir[lead] == '/')) lead++;
    dir.erase(0, lead);
    while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();

    FileListEntry *head = nullptr;
    if (!dir.empty() && (flags & FILELIST_FOLDER)) vfsListAddEntry(&head, "..", FILELIST_FOLDER, FILELIST_SOURCE_CWD);

    if (!(flags & (FILELIST_NOZIPDISK | FILELIST_NODISK))) {
        if (pathSearchMode) {
            listDiskFolder(&head, folder, wildcard, flags, FILELIST_SOURCE_CWD,
                           utilOpenDir(folder[0] ? folder : "."));
        } else {
            const std::string sub = dir.empty() ? std::string() : dir + "/";
            listDiskFolder(&head, "./" + sub, wildcard, flags, FILELIST_SOURCE_CWD, openListed(("./" + sub).c_str(), nullptr, ""));
            int32_t source = FILELIST_SOURCE_CWD + 1;
            for (SearchPath *sp = searchPaths; sp; sp = sp->next) {
                SearchFolderUse   use;
                const FileFolder *in = vfsSearchFolder(sp, &use);
                listDiskFolder(&head, sp->path + sub, wildcard, flags, source++,
                               in ? openListed((sp->path + sub).c_str(), in, sub.c_str()) : nullptr);
            }
        }
    }

    if (!(flags & FILELIST_NOZIPDISK) && !pathSearchMode) listZip(&head, dir, wildcard, flags);

    if (!pathSearchMode && dir.empty() && (flags & FILELIST_FILE)) {
        for (int32_t g = 0; g < VFS_MAXGROUPFILES; g++) {
            for (int32_t e = vfsGroupEntryCount(g) - 1; e >= 0; e--) {
                const char *name = vfsGroupEntryName(g, e);
                if (zipWildcardMatch(name, wildcard)) vfsListAddEntry(&head, name, FILELIST_FILE, FILELIST_SOURCE_GROUP);
            }
        }
    }
    return head;
}

static int32_t countEntries(const FileListEntry *e)
{
    int32_t n = 0;
    for (; e; e = e->next) n++;
    return n;
}

void fileListClear(FileList *list)
{
    vfsListFree(list->folders);
    vfsListFree(list->files);
    memset(list, 0, sizeof *list);
}

int32_t fileListFill(FileList *list, const char *folder, const char *wildcard, int32_t folderFlags, int32_t fileFlags)
{
    fileListClear(list);
    if (folderFlags != -1) list->folders = vfsListPath(folder, "*", folderFlags | FILELIST_FOLDER);
    if (fileFlags != -1) list->files = vfsListPath(folder, wildcard, fileFlags | FILELIST_FILE);
    list->numFolders = countEntries(list->folders);
    list->numFiles = countEntries(list->files);
    return 0;
}

int32_t fileCheckExists(const char *name)
{
    if (!name) return 1;
    const int32_t saved = pathSearchMode;
    pathSearchMode = 1;
    bool    found = false;
    char   *path = nullptr;
    int32_t passedOver = 0;
    const int fd = vfsFindOpen(name, &path, nullptr, &passedOver);
    if (fd >= 0) close(fd);
    if (path) {   // found, even where it is no file to read (a pipe of the player's)
        free(path);
        found = true;
    } else {
        char buf[ZIP_MAXJOINED * 2 + 2];
        zipFindStart(name);
        found = zipFindNext(buf, int32_t(sizeof buf)) == 1;
        zipFindStart(nullptr);   // closes any folder listing it left open
    }
    pathSearchMode = saved;
    if (found) return 0;
    // Another user's file (or folder on the way) that stands there was said once, with why it
    // is not read: it is no missing file.
    if (!passedOver) logPrintf("Error: file \"%s\" does not exist\n", name);
    return 1;
}

int32_t fileTestOpen(const char *name, int32_t searchMode)
{
    const int32_t h = vfsOpen(name, searchMode);
    if (h < 0) return 0;
    vfsClose(h);
    return 1;
}
