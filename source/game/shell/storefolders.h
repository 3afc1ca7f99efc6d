// storefolders.h: finding game data other launchers installed: a store's desktop entries
// ("Path=" line) and a launcher's library list, read with a small key-value text reader.
#pragma once
#include <cstdint>

// A reader over text that is terminated in place; end points at the text's final zero.
struct KvReader {
    char *pos;
    char *end;
};

// Deepest block nesting the reader follows; deeper text is treated as damaged.
constexpr int32_t kKvMaxDepth = 32;
// Longest path the entry routines form or report.
constexpr int32_t kStorePathMax = 4096;

typedef void (*StoreFolderCallback)(const char *folder, void *user);

void    kv_SkipSpace(KvReader *r);                        // white space and "//" comments
char   *kv_ReadString(KvReader *r);                       // one key or value, or none at the end
int32_t kv_SkipValue(KvReader *r);                        // 0, or -1 at the end / too deep
char   *kv_FindKey(KvReader *r, const char *name);        // none with no such key at this level

// Each returns the number of callbacks made (0 or 1 for a desktop entry), -1 when the file
// cannot be read.
int32_t ReadDesktopEntryPath(const char *path, StoreFolderCallback callback, void *user);
int32_t FindStoreDesktopEntries(const char *homeFolder, const char *gameId, StoreFolderCallback callback,
                                void *user);
int32_t ReadLauncherLibraryFolders(const char *path, StoreFolderCallback callback, void *user);
