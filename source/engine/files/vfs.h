// vfs.h: the game filesystem. Every data file is opened by name from the disk, the search
// folders, the zip containers or the group files, and read through one small integer handle.
#pragma once
#include <array>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "fileopen.h"

enum { VFS_MAXOPENFILES = 64, VFS_MAXGROUPFILES = 8, VFS_ZIPNAMELEN = 260 };

// Handle kinds: a group index 0..7, or one of these.
enum : uint8_t { VFS_KIND_ZIP = 254, VFS_KIND_DISK = 255 };

// Three parallel arrays, one slot per index: kind, value (-1 = free slot; a descriptor,
// the zip reader's file handle or a group entry index) and position.
struct VfsHandleTable {
    uint8_t *kinds;
    int32_t *values;
    int32_t *positions;
    int32_t  size;
};

extern VfsHandleTable openFiles;    // handles 0..63
extern VfsHandleTable groupFiles;   // the group files themselves, 0..7

// Name comparison: upper-cases letters; from the first group file added on, '\\' folds to '/'.
extern std::array<uint8_t, 256> fileNameFold;

// Settings the game shell sets (plain globals, owned by the shell once it exists):
// pathSearchMode non-zero while the shell reads its configuration (names are tried exactly
// as given first and the lister reads only the given folder); gameModDir the mod folder,
// "/" when there is none.
extern int32_t     pathSearchMode;
extern const char *gameModDir;

struct FileFolder;
struct SearchPath {
    SearchPath *next;
    char       *path;     // ends in '/'
    int32_t     length;   // length of the folder text as given, plus one
    int32_t     user;
    // The folder itself, opened and judged when it was added (fileopen.h). Its descriptor is
    // kept while the run's kept descriptors allow (descriptors.h); past that it is -1 and the
    // folder is opened again by its name for each lookup, and used only when it is the same
    // folder (device and inode) as the one judged.
    FileFolder *folder;
    dev_t       device;
    ino_t       inode;
};
extern SearchPath *searchPaths;   // newest first
extern int32_t     searchPathMaxLength;

// --- opening and the handle operations ---------------------------------------------
int32_t vfsOpen(const char *name, int32_t searchMode);            // handle 0..63 or -1
// A path on disk exactly as given (absolute, or climbing with ".."), for a path the user
// typed: neither the search folders nor the containers are asked.
int32_t vfsOpenDiskPath(const char *path);
int32_t vfsOpenInGameDir(const char *name, int32_t searchMode);
int32_t vfsOpenInGroups(const char *name, int32_t searchMode, int32_t allowZip, int32_t slot,
                        VfsHandleTable *table);
int32_t vfsRead(int32_t handle, void *buffer, int32_t count);
int32_t vfsReadAlias(int32_t handle, void *buffer, int32_t count);
int32_t vfsSeek(int32_t handle, int32_t offset, int32_t whence);
int32_t vfsTell(int32_t handle);
int32_t vfsLength(int32_t handle);
int32_t vfsClose(int32_t handle);
int32_t vfsIsZipHandle(int32_t handle);
// When the handle's file is a group member that runs past the end of its damaged group file:
// one sentence naming the group and the cause, and 1. Else an empty text and 0.
int32_t vfsDescribeDamage(int32_t handle, const char *name, char *out, size_t size);
// The same for the file the name opens (as vfsOpen with the search mode would), for a reader
// that has closed its handle already.
int32_t vfsDescribeDamagedFile(const char *name, int32_t searchMode, char *out, size_t size);
// One sentence for the player when a read of `name` stopped before the bytes it needed: the
// group file holding it is damaged (the member runs past its end), or the file itself is cut
// short, its bytes ending inside `part` ("its header").
void    vfsDescribeShortRead(int32_t handle, const char *name, const char *part, char *out, size_t size);

int32_t vfsReadSlot(VfsHandleTable *table, int32_t slot, void *buffer, int32_t count);
int32_t vfsSeekSlot(VfsHandleTable *table, int32_t slot, int32_t offset, int32_t whence);
int32_t vfsTellSlot(VfsHandleTable *table, int32_t slot);
int32_t vfsLengthSlot(VfsHandleTable *table, int32_t slot);
void    vfsCloseSlot(int32_t slot, uint8_t *kinds, int32_t *values);
void    vfsCloseInTable(int32_t handle, uint8_t *kinds, int32_t *values);

// --- the disk ------------------------------------------------------------------------
// The disk search for a name, its file opened and judged once (fileopen.h's rule for game
// data): what is read is read through the descriptor returned, never by its path again. A
// descriptor of a regular file or a folder, with *outPath (to free) and *st filled; or -1 with
// errno: ENOENT (nothing there), EACCES when every copy found was another user's entry that was
// passed over (said once; *passedOver is set whenever one was), or the system's answer for the
// first place that holds something of the player's that cannot be read, with *outPath naming it.
// Another user's entry of any kind never stops the search.
// With a maker (fileopen.h), what is found is read only when another user whose script names
// it could read it.
struct FileMaker;
int vfsFindOpen(const char *name, char **outPath, struct stat *st, int32_t *passedOver, const FileMaker *maker = nullptr);
// Where the disk search found a file, to open the same file again the same way later: below a
// folder (a search folder, or the current folder a relative walk started in: its name from the
// root, the makers of the way to it, FileFolder's without a descriptor, and which folder it was)
// the name relative to it, with the maker the search had; else a path from the root, the first
// `chosen` characters of which name the folder the player chose.
struct VfsPlace {
    FileFolder  folder;
    dev_t       device = 0;
    ino_t       inode  = 0;
    bool        current = false;   // the folder was the current folder
    FileMaker   maker;
    std::string relative;
    size_t      chosen = 0;
    // Found in a folder below the current folder (an autoload folder): that folder, kept open
    // (one descriptor for every place found in it, while any is kept) and judged as the search
    // judged it, and the file's name in it, so that opening it again walks one name.
    std::shared_ptr<FileFolder> holder;
    std::string                 inHolder;
};
// vfsFindOpen that also tells the place (when a descriptor is returned).
int vfsFindOpenPlace(const char *name, char **outPath, struct stat *st, int32_t *passedOver, VfsPlace *place,
                     const FileMaker *maker = nullptr);
// The place of a path as the player named it (fileOpenChecked: all of it chosen).
VfsPlace vfsPlaceOfPath(const char *path);
// Opens the place again by the rule for game data: below a kept descriptor of its folder (the
// current folder, a search folder's or the folder entered) when one is that folder, else below
// the folder opened again by its name, used only when it is the folder judged (device and
// inode) and judged by the way there now as well as then. A descriptor with *st filled, or -1.
int vfsOpenPlace(const VfsPlace &place, struct stat *st);
// The same search, for where it found the name: 0 and a path to free, or -1.
int32_t vfsFindFromPath(const char *name, char **outPath);
// The folder the program has entered (kept, fileopen.h) for a while: names looked up in the
// current folder are looked up below it, with the maker of the link that led there, until it
// is set to none again. It must stay open meanwhile.
void    vfsSetCurrentFolder(const FileFolder *folder);
// A path that names a file outright: absolute, or climbing with "..".
int32_t vfsIsOutrightPath(const char *path);
// A name the user typed: a path that names a file outright is opened as given (vfsOpenDiskPath),
// any other name with vfsOpen and search mode 0.
int32_t vfsOpenUserName(const char *name);
// The same, read by a rule of fileopen.h: FILE_READ_OWN for a file read as the player's own
// (a start-up script). On disk every opener passes over, as if it were not there, a file the
// rule refuses (said once); vfsOpenUserName and every other opener read game data.
int32_t vfsOpenUserNameAs(const char *name, int32_t rule);
// The same for a name another user's script gives (maker, fileopen.h): what is found on disk,
// by an outright path or below any folder, is read only when that user could read it.
int32_t vfsOpenUserNameFor(const char *name, int32_t rule, const FileMaker *maker);
// Whose file the handle reads: the owner of the file on disk, or of the group file or zip that
// holds it, as its descriptor shows; -1 when unknown. *file gets that file's path, *member 1
// when the handle reads a member of it.
int64_t vfsHandleOwner(int32_t handle, char *file, size_t size, int32_t *member);
// 1 when the handle is a folder on disk (which opens, but holds nothing to read).
int32_t vfsIsFolderHandle(int32_t handle);
// Why a name the user typed (vfsOpenUserName) gave no file to read, as the end of a sentence
// about it: "was not found", "cannot be read: <the system's reason>", "is not a regular file:
// it is a folder" (a pipe, a device) or "is not read: <why>" (another user's file, fileopen.h),
// with the place on disk in brackets where it is not the name.
// It looks where the disk search looks; a name that a container holds is never asked about.
void    vfsDescribeUnopened(const char *name, char *out, size_t size);
// Says "Skipping "<path>": not a regular file" in the log, of an entry the opener opens none of
// (a pipe or a device would block its reader or feed it for ever): once for each entry (by its
// path from the root), whether asked for by name (no folder) or met among a listed folder's
// many (the folder's name, as its count line gives it), where only the first few of each
// folder are said and the rest counted for vfsSayNotRegularCounts. A path said on its own
// after it was only counted is said then.
void    vfsSayNotRegular(const char *path, const char *folder = nullptr);
// One line for each folder whose entries were counted since the last call.
void    vfsSayNotRegularCounts(void);

// 0 (also for a folder already searched: the same device and inode is searched once), -1 not
// a folder, -2 absent, VFS_NO_DESCRIPTORS.
int32_t     vfsAddSearchPath(const char *folder, int32_t userTag);
// The same for a folder below one the player chose (its first `chosen` characters): below
// that, another user's folder in a folder everyone may write is not entered (said once), -1.
// With `refused`, such a refusal is handed back there for the caller to say, who knows what
// the folder is for, and not said here.
struct FileReadRefusal;
int32_t     vfsAddSearchPathBelow(const char *folder, size_t chosen, int32_t userTag,
                                  FileReadRefusal *refused = nullptr);
// The same for a folder another user's script adds (maker, fileopen.h; none for the player's
// own): it is searched only when they could read it, and keeps the maker, so that what is found
// below it is read only when they could read it too, whoever asks.
int32_t     vfsAddSearchPathFor(const char *folder, size_t chosen, int32_t userTag, const FileMaker *maker,
                                FileReadRefusal *refused = nullptr);
int32_t     vfsRemoveSearchPath(const char *folder);
void        vfsRemoveSearchPathsByUser(int32_t mask);
const char *vfsNextSearchPath(int32_t restart);

// A search folder's descriptor for one lookup: its kept one, or the folder opened again (see
// SearchPath), closed when the use ends. Null when the folder opened again is not the one added
// (said once) or cannot be opened.
struct SearchFolderUse {
    FileFolder *opened = nullptr;
    SearchFolderUse() = default;
    SearchFolderUse(const SearchFolderUse &) = delete;
    SearchFolderUse &operator=(const SearchFolderUse &) = delete;
    ~SearchFolderUse();
};
const FileFolder *vfsSearchFolder(const SearchPath *sp, SearchFolderUse *use);
// Result of vfsAddSearchPath when the open files ran out (said once, descriptors.h).
enum { VFS_NO_DESCRIPTORS = -3 };
