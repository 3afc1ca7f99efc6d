// filelist.h: sorted, duplicate-free lists of the names in a folder across the disk, the zip
// containers and the group files, each name keeping the source that opening would find first.
#pragma once
#include <cstdint>

// Entry types, and the listing flags: what to list and which sources to leave out.
enum { FILELIST_FILE = 1, FILELIST_FOLDER = 2, FILELIST_UNSORTED = 4, FILELIST_NOZIPDISK = 8, FILELIST_NODISK = 0x100 };
enum : int32_t { FILELIST_SOURCE_CWD = 1, FILELIST_SOURCE_ZIP = 0x7ffffffe, FILELIST_SOURCE_GROUP = 0x7fffffff };

struct FileListEntry {
    char          *name;     // the text stored right after the node
    int32_t        type;
    int32_t        source;   // 1 "./", 2.. the search paths in list order, then zip, then group
    FileListEntry *next;
    FileListEntry *prev;
    int32_t        reserved0, reserved1;
};

struct FileList {
    FileListEntry *folders;
    FileListEntry *files;
    int32_t        numFolders;
    int32_t        numFiles;
};

FileListEntry *vfsListPath(const char *folder, const char *wildcard, int32_t flags);
int32_t        vfsListAddEntry(FileListEntry **head, const char *name, int32_t type, int32_t source);
FileListEntry *vfsListFree(FileListEntry *list);

int32_t fileListFill(FileList *list, const char *folder, const char *wildcard, int32_t folderFlags,
                     int32_t fileFlags);
void    fileListClear(FileList *list);
int32_t fileCheckExists(const char *name);                      // 0 exists, 1 missing (and printed)
int32_t fileTestOpen(const char *name, int32_t searchMode);
