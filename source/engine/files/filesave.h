// filesave.h: writing a user's file safely, the one way every file the program keeps is
// written. The bytes go to a new file made beside the target under a name nobody can guess
// ("<target>.new-" and six letters or digits), and replace the target only once all of them
// are on disk, so a failed save never leaves a cut file and never writes through a link
// someone planted. A new file that an earlier run left behind (it was killed mid-save) is
// removed at the next save of its target.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "servicetable.h"

// One file being written. A symbolic link at the path is followed first, so the file it leads
// to is replaced and the link stays a link; but only a link of the user's own or root's
// (fileLinkMayBeFollowedForWriting, for every link on the way): any other save is refused
// (EACCES) and said, naming the file and the link, and both stay as they were. A file that
// is replaced keeps its permission bits; a new file gets the mode asked for less the
// process's umask. A file that is read-only (no write bit, or not writable by this process)
// is not replaced.
struct FileSave {
    FILE       *file = nullptr;
    int         error = 0;     // the system's error number of the first failure; 0 while all is well
    bool        told = false;  // the failure was said with its reason (fileSaveBegin): nothing to add to it
    bool        opened = false;   // the new file was made (the target's folder took it)
    bool        published = false;   // it has been put in the target's place and is written there
    int         holdFd = -1;     // keeps the new file locked as a save under way until it is renamed
    int32_t     unfinished = -1;   // its entry among the saves under way (fileSaveRemoveUnfinished)
    uint32_t    mode = 0;      // the permission bits the file gets at the commit (0600 until then)
    std::string target;        // the file that will be replaced (links followed)
    std::string temp;          // the new file beside it, until the commit or the abort
};

// Where a refusal of the writer's own is said (another user's link or file, or no file at all
// at the name: a folder, a pipe, a socket), once a run for each file and reason, naming the
// file by its full path: on standard error and in the log for a file the player keeps, in the
// log alone for a cache the program can do without. A run that keeps nothing was told so once.
enum : int32_t { FILE_SAVE_TELL_PLAYER = 0, FILE_SAVE_TELL_LOG = 1 };

// Makes the new file for path: 0, or -1 with the reason in s->error (nothing is left behind),
// and s->told when that reason was said.
int32_t fileSaveBegin(FileSave *s, const char *path, uint32_t newFileMode, int32_t tell = FILE_SAVE_TELL_PLAYER);
// Appends bytes: 0, or -1 when this or an earlier step failed.
int32_t fileSaveWrite(FileSave *s, const void *data, size_t size);
// Flushes, syncs and closes the new file, then renames it over the target. 0, or -1 when
// anything failed; then the new file is removed and the target is as it was. After a
// publish it only syncs and closes the file, which is the target by then.
int32_t fileSaveCommit(FileSave *s);
// For a file that grows over a long time (a recording): puts the new file in the target's
// place now, with what it holds so far flushed and synced and its mode given, and keeps it
// open, so that from here on every write lands in the target itself and nothing written is
// lost if the process dies before the commit. 0, or -1 with errno set when it could not be
// done; the save then goes on beside the target as before, to be committed as usual.
int32_t fileSavePublish(FileSave *s);
// Drops the new file; the target is as it was. Safe to call again or after a commit.
void    fileSaveAbort(FileSave *s);
// Removes the new files of the saves under way, whose targets stay as they were: for an end
// that cuts them short (a second quit signal). Async-signal-safe; the saves are not usable
// afterwards.
void    fileSaveRemoveUnfinished(void);

// The whole cycle for bytes in memory. 0 on success; -1 with the system's error number in
// *error, and *opened false when the new file could not even be made.
int32_t fileWriteReplacing(const char *path, const void *data, size_t size, uint32_t newFileMode, int *error,
                           bool *opened);
// The same, with the save as it ended in *s (its error, whether it was opened, and told).
int32_t fileWriteWhole(FileSave *s, const char *path, const void *data, size_t size, uint32_t newFileMode,
                       int32_t tell = FILE_SAVE_TELL_PLAYER);

// Whether a symbolic link may be followed, by the rule the kernel keeps for links in shared
// folders (fs.protected_symlinks), kept here whether or not the kernel's is on, and for every
// folder everyone may write, sticky (as /tmp) or not (fileFolderEveryoneMayWrite): only a link
// of the follower's own or of the folder's owner is followed, since anyone else's may have been
// put there to lead anywhere.
bool fileLinkMayBeFollowed(uint32_t linkOwner, uint32_t folderOwner, uint32_t folderMode, uint32_t follower);
// The stricter rule for a file the program writes, empties or replaces: only a link of the
// follower's own or root's is followed, in any folder, since a folder's owner could otherwise
// point the user's writes at the user's other files.
bool fileLinkMayBeFollowedForWriting(uint32_t linkOwner, uint32_t follower);

// A link that a rule does not follow: the link, the folder that holds it, who made it,
// whether it is the path's own name (else it is further on the way), and whether the rule
// was the writers'.
struct FileLinkRefusal {
    std::string link, folder;
    uint32_t    owner = 0;
    bool        named = false;
    bool        writing = false;
};
// The file a path leads to once every symbolic link on the way is followed (it may not exist
// yet), as an absolute path through real folders only, so that nothing planted later in a
// folder on the way can send a write elsewhere. 0; ELOOP for a chain that does not end;
// EACCES for a link the rule above does not follow (*refused says which); or the error of a
// current folder that cannot be named. A part that cannot be looked at is kept with the rest
// of the path as it is, for the system's own calls to fail on.
int         fileResolveLinks(const char *path, std::string *out, FileLinkRefusal *refused);
// The same by the writers' rule: for every file the program writes, empties or replaces.
int         fileResolveLinksForWriting(const char *path, std::string *out, FileLinkRefusal *refused);
// Why such a link is not followed, as words that follow "the file ... is not written: ".
std::string fileLinkRefusalText(const FileLinkRefusal &refused);

// Whether a folder entry has the shape of a new file the writer makes: of the target named
// `base`, or of any target when base is none. What cleans up after an ended run or carries
// the user's files elsewhere tells such leftovers from the user's own files by this alone.
bool fileSaveIsNewFileName(const char *entry, const char *base);

// The mode a new file gets when mode is asked for: mode less the process's umask.
uint32_t fileModeForNew(uint32_t mode);

// Every write of the bytes goes through this (fwrite's shape); tests put in one that fails.
typedef size_t (*FileSaveWriteFn)(const void *data, size_t size, size_t count, FILE *file);
#define FILE_SAVE_WRITE_ENTRIES(X) \
    X(size_t, fileSaveWriteCall, (const void *data, size_t size, size_t count, FILE *file), kServiceFilled)
DZ_SERVICE_GLOBALS(FileSaveWrite, FILE_SAVE_WRITE_ENTRIES)
