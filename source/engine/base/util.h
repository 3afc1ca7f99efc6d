// util.h: small services from the platform: folders, case conversion, tokens,
// argument search, path canonicalisation, directory listing, the memory page size
// and anonymous memory maps. Every routine that fills a caller's buffer takes its size.
#pragma once
#include <cstddef>
#include <cstdint>

// --- folders (newly allocated; the caller frees; none when there is no such folder)
char *utilGetAppResourcesDir(void);   // the executable's own folder
char *utilGetHomeDir(void);

// --- strings ----------------------------------------------------------------------
char *utilStrUpper(char *text);          // in place; none stays none
char *utilStrLower(char *text);
char *utilStrLowerInPlace(char *text);
// Re-entrant tokenizer: with a text starts there, with none goes on at *saved.
// Returns the next token's start or none. With terminate the delimiter after the
// token is overwritten with a zero; without, the text is left as it is and *saved
// points at that delimiter.
char *utilStrToken(char *text, const char *delimiters, char **saved, int32_t terminate);
// 1 when one of the first count arguments equals text ignoring case, else 0.
int32_t utilArgListHas(int32_t count, const char *const *args, const char *text);
// name + extension into buffer, the extension left out when name already ends with
// it (ignoring case); 1 when the output did not fit, else 0.
int32_t utilAppendExtension(char *buffer, size_t size, const char *name, const char *extension);

// --- paths --------------------------------------------------------------------------
// Rewrites a '/'-separated path in place: empty and "." components dropped, ".."
// removing the component before it. The result is never longer than the path.
// With parentOnly the last component of a path without a trailing '/' is dropped too
// and the result ends with '/'. A relative path that cancels out stays the current
// folder ("./" or the empty text), never the root. 0 on success; -1 when the path is
// not terminated inside its buffer or keeps more than 67 components at once (the
// path is then left as it was).
int32_t utilCanonicalizePath(char *path, size_t size, int32_t parentOnly);
// Makes path absolute against the current folder and reduces it to its folder.
// 0 on success, -1 when the current folder is unknown or the result does not fit.
int32_t utilGetFullPath(char *path, size_t size);

// --- directories ----------------------------------------------------------------------
struct DirEntryInfo {
    const char *name;        // valid until the next read
    int32_t     mode;        // stat's mode bits, 0 when stat failed
    int32_t     size;        // low 32 bits of the size, 0 when stat failed
    int32_t     mtime;       // modification time in seconds, 0 when stat failed
    uint16_t    nameLength;
};
struct DirListing;
struct stat;
DirListing   *utilOpenDir(const char *path);        // none when the folder cannot be opened
// The same for a folder already opened (and judged) to read: the listing takes the descriptor.
DirListing   *utilOpenDirAt(int fd);
DirEntryInfo *utilReadDir(DirListing *listing);     // none at the end ("." and ".." included)
int32_t       utilCloseDir(DirListing *listing);    // 0
// Who made what, for a listing that judges its entries by their owners: the entry last read
// as it is itself (a link as a link, not what it leads to), and the folder listed as it was
// opened. 0, or -1 when the system could not say.
int32_t utilDirEntryOwnStat(const DirListing *listing, struct stat *st);
int32_t utilDirFolderStat(const DirListing *listing, struct stat *st);

// --- memory ----------------------------------------------------------------------------
struct MemPair {
    void  *address;
    size_t size;
};
int32_t utilGetPageSize(void);                      // asked once; above 16383 reported as 16384
MemPair utilMapAnonymous(void *hint, size_t size);  // address none when the mapping failed
int32_t utilUnmap(void *address, size_t size);      // 1
MemPair utilPassPair(void *a, size_t b);

// How the page size is asked (sysconf); installing one forgets the cached size.
typedef long (*PageSizeQuery)(void);
PageSizeQuery utilSetPageSizeQuery(PageSizeQuery query);   // returns the previous one
