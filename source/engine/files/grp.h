// grp.h: group containers (GRP and SSI layouts). Up to eight are mounted, a group may lie
// inside a group mounted earlier; their members are opened and read through vfs.h.
#pragma once
#include <cstdint>

#include "vfs.h"

// One directory entry as it is read from a GRP file: 12 name bytes and the size. After the
// size is taken its first byte becomes the name's terminator.
struct GroupDirEntry {
    char    name[12];
    uint8_t size[4];
};
static_assert(sizeof(GroupDirEntry) == 16);

extern int32_t numGroupFiles;

struct FileMaker;
// Group index 0..7, 8 for a zip container, or -1. A group file another user's script names
// (maker, fileopen.h) is found on disk only when that user could read it.
int32_t     vfsAddGroupFile(const char *name, const FileMaker *maker = nullptr);
// Why the last vfsAddGroupFile returned -1 ("not found", "not a group file", ...); empty
// after a call that mounted its file.
const char *vfsGroupFileRefusal(void);
// That refusal when the open files ran out (said once where it happened, descriptors.h).
extern const char vfsGroupNoDescriptors[];
void        vfsCloseGroupFiles(void);
const char *vfsGetGroupName(int32_t handle);
const char *vfsGroupFileName(int32_t group);     // the name it was mounted by; null when unmounted
int32_t     vfsRenameGroupEntry(int32_t group, int32_t entry, const char *name);

// What the handle operations and the file lister need of a mounted group.
int32_t     vfsGroupEntryCount(int32_t group);                   // -1 when unmounted
const char *vfsGroupEntryName(int32_t group, int32_t entry);     // null when out of range
int32_t     vfsGroupFindEntry(int32_t group, const char *name);  // newest entry first, -1 when absent
// The newest entry of that name whose bytes are all in the file; -1 when there is none, with
// the newest one that runs past the end of the file in *cut (-1 when none does either).
int32_t     vfsGroupFindWholeEntry(int32_t group, const char *name, int32_t *cut);
// 1 when the entry claims bytes past the end of what its group file really holds.
int32_t     vfsGroupEntryCut(int32_t group, int32_t entry);
int32_t     vfsGroupEntryLength(int32_t group, int32_t entry);   // -1 when out of range
int32_t     vfsGroupReadSlot(VfsHandleTable *table, int32_t slot, void *buffer, int32_t count);
