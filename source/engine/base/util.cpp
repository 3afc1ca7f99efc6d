// util.cpp: folders, strings, paths, directory listing and memory maps for the game
// filesystem, the tile cache, the software surface and the game's start-up.
#include "util.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "log.h"
#include "sysfolders.h"

// --- folders ------------------------------------------------------------------------

char *utilGetAppResourcesDir(void) { return sysGetBundleResourcesDir(); }
char *utilGetHomeDir(void) { return sysGetHomeDir(); }

// --- strings ------------------------------------------------------------------------

char *utilStrUpper(char *text)
{
    if (!text) return nullptr;
    // Casting to unsigned char keeps bytes above 127 from reaching toupper as negative values,
    // which the C library accepts only for EOF; utilStrLower below does the same with tolower.
    for (char *p = text; *p; p++) *p = char(toupper(static_cast<unsigned char>(*p)));
    return text;
}

char *utilStrLower(char *text)
{
    if (!text) return nullptr;
    for (char *p = text; *p; p++) *p = char(tolower(static_cast<unsigned char>(*p)));
    return text;
}

// Same in-place lowering as utilStrLower, under a second name.
char *utilStrLowerInPlace(char *text) { return utilStrLower(text); }

char *utilStrToken(char *text, const char *delimiters, char **saved, int32_t terminate)
{
    // A null text resumes from *saved, so the first call passes the text and later calls pass null
    // with the same saved pointer.
    char *p = text ? text : *saved;
    if (!p) return nullptr;
    // Leading delimiters are skipped; when nothing else is left, *saved is cleared so any further
    // call also returns null.
    p += strspn(p, delimiters);
    if (!*p) {
        *saved = nullptr;
        return nullptr;
    }
    char *token = p;
    p += strcspn(p, delimiters);
    // Without terminate, *saved stays on the delimiter, and the next call skips it through the
    // strspn above; "a,b" gives "a" then "b" either way, but only terminate cuts the text.
    if (!*p) {
        *saved = nullptr;
    } else if (terminate) {
        *p = '\0';
        *saved = p + 1;
    } else {
        *saved = p;
    }
    return token;
}

int32_t utilArgListHas(int32_t count, const char *const *args, const char *text)
{
    if (!text || !args) return 0;
    // Null entries in args are skipped rather than compared.
    for (int32_t i = 0; i < count; i++)
        if (args[i] && !strcasecmp(args[i], text)) return 1;
    return 0;
}

int32_t utilAppendExtension(char *buffer, size_t size, const char *name, const char *extension)
{
    size_t nameLen = strlen(name), extLen = strlen(extension);
    // The existing extension is compared ignoring case, so "map.MAP" with ".map" is copied
    // unchanged.
    bool   hasExt = nameLen >= extLen && !strcasecmp(name + nameLen - extLen, extension);
    int    n = snprintf(buffer, size, "%s%s", name, hasExt ? "" : extension);
    // snprintf reports the length it wanted, so a count of size or more means the output was cut;
    // with size 9, "level" plus ".map" wants 9 and returns 1.
    return n < 0 || size_t(n) >= size;
}

// --- paths --------------------------------------------------------------------------

enum { MAX_PATH_COMPONENTS = 67 };

int32_t utilCanonicalizePath(char *path, size_t size, int32_t parentOnly)
{
    if (!path) return -1;
    // strnlen is bounded by size, so a path with no zero inside its buffer is refused before
    // anything is copied.
    size_t len = strnlen(path, size);
    if (len >= size) return -1;

    bool absolute = path[0] == '/';
    bool trailing = len > 0 && path[len - 1] == '/';

    // Tokenising cuts the text, so the work is done on a copy and the caller's path stays
    // untouched until the result is known to fit.
    char       *copy = xstrdup(path);
    const char *parts[MAX_PATH_COMPONENTS];
    int32_t     count = 0;
    char       *saved = nullptr;
    for (char *part = utilStrToken(copy, "/", &saved, 1); part; part = utilStrToken(nullptr, "/", &saved, 1)) {
        if (!strcmp(part, ".")) continue;
        // A ".." above the first kept component is dropped, so "/../a" becomes "/a" and "../a"
        // becomes "a".
        if (!strcmp(part, "..")) {
            if (count) count--;
            continue;
        }
        // Each ".." frees a slot, so only the depth kept at one time counts against
        // MAX_PATH_COMPONENTS.
        if (count == MAX_PATH_COMPONENTS) {
            free(copy);
            return -1;
        }
        parts[count++] = part;
    }

    // Components joined by single separators take no more room than they had, so
    // the result fits where the path was; it is built aside all the same.
    char  *out = static_cast<char *>(xmalloc(len + 1));
    size_t o = 0;
    auto   put = [&](const char *s) {
        size_t n = strlen(s);
        // put keeps counting past len without writing, so a result that would not fit is caught by
        // the check at the end instead of overrunning out.
        if (o + n <= len) memcpy(out + o, s, n);
        o += n;
    };
    auto join = [&](int32_t n) {
        for (int32_t i = 0; i < n; i++) {
            if (i) put("/");
            put(parts[i]);
        }
    };

    // A trailing separator keeps the result a folder: "a/b/./" becomes "a/b/".
    if (trailing) {
        if (count == 0) {
            put(absolute ? "/" : "./");   // a relative folder that cancels out is the current one
        } else {
            if (absolute) put("/");
            join(count);
            put("/");
        }
    } else if (!parentOnly) {
        if (absolute) put("/");
        join(count);
    } else if (count < 2) {
        if (absolute) put("/");   // relative: the empty text, the current folder
    } else {
        // With parentOnly the last component is dropped and the folder keeps its separator:
        // "/usr/lib/x" becomes "/usr/lib/".
        if (absolute) put("/");
        join(count - 1);
        put("/");
    }

    int32_t result = -1;
    // The path is overwritten only when the result fits its original length; otherwise it is left
    // as it was and -1 returned.
    if (o <= len) {
        memcpy(path, out, o);
        path[o] = '\0';
        result = 0;
    }
    free(out);
    free(copy);
    return result;
}

int32_t utilGetFullPath(char *path, size_t size)
{
    if (!path) return -1;
    size_t len = strnlen(path, size);
    if (len >= size) return -1;
    // A relative path is prefixed in place: it is first shifted right by the prefix length (its
    // zero included), then the working folder and separator are written before it.
    if (path[0] != '/') {
        char cwd[256];
        // A working folder longer than the 256-byte buffer makes getcwd fail, and the call returns
        // -1.
        if (!getcwd(cwd, sizeof cwd)) return -1;
        size_t cwdLen = strlen(cwd);
        // A working folder already ending in '/', such as the root, gets no second separator.
        const char *sep = cwdLen && cwd[cwdLen - 1] == '/' ? "" : "/";
        size_t total = cwdLen + strlen(sep) + len;
        if (total >= size) return -1;
        memmove(path + total - len, path, len + 1);
        memcpy(path, cwd, cwdLen);
        memcpy(path + cwdLen, sep, strlen(sep));
    }
    // parentOnly reduces the result to the folder holding the named entry: "save/x.dat" under
    // /home/u becomes "/home/u/save/".
    return utilCanonicalizePath(path, size, 1);
}

// --- directories ----------------------------------------------------------------------

struct DirListing {
    DIR         *dir;
    DirEntryInfo info;
    int32_t      counter;   // 0 after opening, +1 per entry, -1 after the end
    // Each flag records whether the matching stat below holds a valid result; the two getters
    // return -1 while it is false.
    bool         folderKnown, ownKnown;
    struct stat  folder;    // the folder listed, as opened
    struct stat  own;       // the entry last read, a link as a link
};

static DirListing *listingOf(DIR *dir);

DirListing *utilOpenDir(const char *path) { return listingOf(opendir(path)); }

DirListing *utilOpenDirAt(int fd)
{
    DIR *dir = fd >= 0 ? fdopendir(fd) : nullptr;
    // fdopendir leaves the descriptor open when it fails, so it is closed here; either way the
    // caller no longer owns it.
    if (!dir && fd >= 0) close(fd);
    return listingOf(dir);
}

static DirListing *listingOf(DIR *dir)
{
    if (!dir) return nullptr;
    DirListing *listing = static_cast<DirListing *>(xmalloc(sizeof(DirListing)));
    listing->dir = dir;
    memset(&listing->info, 0, sizeof listing->info);
    listing->counter     = 0;
    // The folder is looked up once, at opening, through the same descriptor its entries are read
    // from.
    listing->folderKnown = fstat(dirfd(listing->dir), &listing->folder) == 0;
    listing->ownKnown    = false;
    return listing;
}

DirEntryInfo *utilReadDir(DirListing *listing)
{
    struct dirent *entry = readdir(listing->dir);
    if (!entry) {
        listing->counter = -1;
        // Clearing ownKnown at the end stops utilDirEntryOwnStat from reporting the last entry
        // once the listing is exhausted.
        listing->ownKnown = false;
        return nullptr;
    }
    listing->counter++;
    DirEntryInfo &info = listing->info;
    // name points into readdir's own record, which the next readdir call may overwrite.
    info.name = entry->d_name;
    info.nameLength = uint16_t(strlen(entry->d_name));
    // Zeroed first, so a failed lookup leaves mode, size and mtime at 0.
    info.mode = info.size = info.mtime = 0;

    // Looked up in the folder opened, not by a name joined again: one look for anything but a
    // link, which is followed for what it leads to.
    const int   at = dirfd(listing->dir);
    struct stat &own = listing->own;
    listing->ownKnown = fstatat(at, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0;
    struct stat followed;
    const struct stat *st = nullptr;
    // A non-link reuses the first result, so it costs one fstatat; a link, or an entry whose first
    // look failed, gets a second look that follows links.
    if (listing->ownKnown && !S_ISLNK(own.st_mode)) st = &own;
    else if (fstatat(at, entry->d_name, &followed, 0) == 0) st = &followed;
    if (st) {
        info.mode = int32_t(st->st_mode);
        // Only the low 32 bits are kept: a file of 5368709120 bytes reports 1073741824.
        info.size = int32_t(uint32_t(uint64_t(st->st_size)));
        info.mtime = int32_t(st->st_mtime);
    }
    return &info;
}

int32_t utilDirEntryOwnStat(const DirListing *listing, struct stat *st)
{
    if (!listing->ownKnown) return -1;
    *st = listing->own;
    return 0;
}

int32_t utilDirFolderStat(const DirListing *listing, struct stat *st)
{
    if (!listing->folderKnown) return -1;
    *st = listing->folder;
    return 0;
}

int32_t utilCloseDir(DirListing *listing)
{
    // closedir also closes the descriptor handed over to utilOpenDirAt.
    closedir(listing->dir);
    free(listing);
    return 0;
}

// --- memory ------------------------------------------------------------------------------

static long systemPageSize(void) { return sysconf(_SC_PAGESIZE); }

// The query and the cached size are shared by all callers; a pageSize of -1 means the query has
// not been asked yet.
static PageSizeQuery pageSizeQuery = systemPageSize;
static int32_t       pageSize = -1;

PageSizeQuery utilSetPageSizeQuery(PageSizeQuery query)
{
    PageSizeQuery prev = pageSizeQuery;
    pageSizeQuery = query ? query : systemPageSize;
    // Forgetting the cache makes the next utilGetPageSize ask the newly installed query.
    pageSize = -1;
    return prev;
}

int32_t utilGetPageSize(void)
{
    if (pageSize < 0) {
        long size = pageSizeQuery();
        // Non-positive answers and answers above 16383 become 16384: 4096 is kept, while 65536 and
        // -1 both give 16384.
        pageSize = size <= 0 || size > 16383 ? 16384 : int32_t(size);
    }
    return pageSize;
}

MemPair utilMapAnonymous(void *hint, size_t size)
{
    // Reserved, not committed: pages are backed only once they are touched, and the large
    // tile cache must not count against the system's commit limit up front.
    void *p = mmap(hint, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // mmap reports failure with MAP_FAILED rather than null, so it is translated here; size is
    // returned unchanged either way.
    return {p == MAP_FAILED ? nullptr : p, size};
}

int32_t utilUnmap(void *address, size_t size)
{
    munmap(address, size);
    return 1;
}

MemPair utilPassPair(void *a, size_t b) { return {a, b}; }
