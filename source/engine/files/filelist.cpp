// filelist.cpp: lists of the names in a folder, merged from the current folder, the search
// folders, the zip containers and the group files; the source that opening would find first
// is the one a name keeps.
#include "filelist.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>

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

// Adds the matching names of one disk folder.
static void listDiskFolder(FileListEntry **head, const std::string &folder, const char *wildcard, int32_t flags,
                           int32_t source)
{
    DirListing *d = utilOpenDir(folder.empty() ? "." : folder.c_str());
    if (!d) return;
    const bool files = flags & FILELIST_FILE, folders = flags & FILELIST_FOLDER;
    while (DirEntryInfo *info = utilReadDir(d)) {
        const char *name = info->name;
        if (!strcmp(name, ".") || !strcmp(name, "..")) continue;
        const bool isFolder = S_ISDIR(info->mode);
        int32_t type;
        if (folders && !files) {
            if (!isFolder) continue;
            type = FILELIST_FOLDER;
        } else if (files && !folders) {
            if (isFolder) continue;
            // Whoever lists files opens them next: a pipe, a device or a socket would block
            // that reader or feed it for ever, so only regular files are listed.
            if (!S_ISREG(info->mode)) {
                if (zipWildcardMatch(name, wildcard))
                    logPrintf("Skipping \"%s%s%s\": not a regular file\n", folder.c_str(),
                              folder.empty() || folder.back() == '/' ? "" : "/", name);
                continue;
            }
            type = FILELIST_FILE;
        } else if (!files && !folders) {
            type = isFolder ? FILELIST_FOLDER : FILELIST_FILE;
        } else {
            continue;
        }
        if (zipWildcardMatch(name, wildcard)) vfsListAddEntry(head, name, type, source);
    }
    utilCloseDir(d);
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
            listDiskFolder(&head, folder, wildcard, flags, FILELIST_SOURCE_CWD);
        } else {
            const std::string sub = dir.empty() ? std::string() : dir + "/";
            listDiskFolder(&head, "./" + sub, wildcard, flags, FILELIST_SOURCE_CWD);
            int32_t source = FILELIST_SOURCE_CWD + 1;
            for (SearchPath *sp = searchPaths; sp; sp = sp->next) listDiskFolder(&head, sp->path + sub, wildcard, flags, source++);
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
    bool  found = false;
    char *path = nullptr;
    if (vfsFindFromPath(name, &path) == 0) {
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
    logPrintf("Error: file \"%s\" does not exist\n", name);
    return 1;
}

int32_t fileTestOpen(const char *name, int32_t searchMode)
{
    const int32_t h = vfsOpen(name, searchMode);
    if (h < 0) return 0;
    vfsClose(h);
    return 1;
}
