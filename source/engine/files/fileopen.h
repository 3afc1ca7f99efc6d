// fileopen.h: opening a file to read once and judging the file opened, not a name looked up
// again. Another user of the machine may put files and links where the program reads: in a
// folder everyone may write (as /tmp, sticky or not) nothing of theirs is read, and the player's own
// files (settings, scripts, saves, the data cache) are taken only from the player, root, or a
// folder nobody else can write.
#pragma once
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

enum : int32_t {
    // Game data: in a folder everyone may write, only the player's and root's files and links.
    FILE_READ_DATA = 0,
    // A file read as the player's own: besides, another user's file only from a folder that
    // only that user (and root) can write, as a game folder another user installed.
    FILE_READ_OWN = 1,
};

enum : int32_t {
    FILE_REFUSED_NONE = 0,
    FILE_REFUSED_LINK,      // another user's link in a folder everyone may write
    FILE_REFUSED_SHARED,    // another user's file in a folder everyone may write
    FILE_REFUSED_NOT_OWN,   // another user's file in a folder others can write too
    FILE_REFUSED_LINK_NOT_OWN,   // another user's link there, on the way to a file read as the player's
    FILE_REFUSED_FOLDER,    // another user's folder in a folder everyone may write, below a chosen one
    FILE_REFUSED_LINK_TARGET,   // another user's link (or script) that leads beyond what that user could read
};

// What was not read and why.
struct FileReadRefusal {
    int32_t     kind = FILE_REFUSED_NONE;
    std::string entry;    // the link or the file
    std::string folder;   // the folder that holds it
    uint32_t    owner = 0;
    bool        named = false;   // a link that is the path's own name, not one on its way
    uint32_t    mode = 0;        // what the entry is (stat's type bits), for the words
    uint32_t    target = 0;      // FILE_REFUSED_LINK_TARGET: whose file the link leads to
    bool        script = false;  // FILE_REFUSED_LINK_TARGET: entry is a script of theirs that names it, not a link
    std::string through {};      // FILE_REFUSED_LINK_TARGET: a folder on the way that user could not search
};

// No link of another user's (anyone's but the player's or root's) was followed on the way; or
// several users' were, which leave only root's files to be read.
enum : int64_t { FILE_NO_LINK_MAKER = -1, FILE_LINK_MAKERS = -2 };

// Another user whose choice a walk follows from its start, as if through their link: the writer
// of a script of theirs that names the path. What they name is read only when they could read
// it themselves: their own files and folders, and root's that everyone may read (a folder: and
// search); a folder on the way must be one they could search.
struct FileMaker {
    int64_t     uid = FILE_NO_LINK_MAKER;   // or FILE_LINK_MAKERS: scripts of several users
    std::string script;                      // the script, to name it
};
// The maker of what a script runs that another script of `outer` runs: the two together.
FileMaker fileMakerJoined(const FileMaker &outer, int64_t uid, const std::string &script);

// A folder that not everyone may search, from the root down to where a walk starts: another
// user's script reads below it only when they could search it (their own, or everyone's).
struct FileWayFolder {
    std::string name;
    uint32_t    owner = 0;
    uint32_t    mode  = 0;
};

// A folder kept open to look names up in, judged once when it was opened: its descriptor, its
// name from the root, and the maker of another user's link on the way to it (a file below is
// then read only when it is that user's or root's).
struct FileFolder {
    int         fd = -1;
    std::string name;
    int64_t     linkMaker = FILE_NO_LINK_MAKER;
    std::string link;             // the first such link, to name it
    uint32_t    linkOwner = 0;    // and whose it is (linkMaker no longer says, once several users' were followed)
    bool        script = false;   // link names a script of theirs (FileMaker) that added the folder
    std::vector<FileWayFolder> closed;   // from the root to it (itself too), those not everyone may search
};

// Opens path to read. Each part of the path is opened once, a symbolic link on the way is
// followed only by the rule (a link is judged as a file is, by who made it and where; another
// user's link leads only to what that user could read: through folders they could search, to
// their own files and folders and root's that everyone may read), and the last part is opened without
// following a link and without waiting (a pipe with no writer). In a folder everyone may write,
// another user's entry of any kind (a file, a link, a folder, a pipe, a socket) is refused.
// A descriptor of a regular file or a folder (*st filled from it), or -1 with errno: EACCES
// with *refused filled when the rule refuses what is there, EINVAL for anything else than a
// regular file or a folder, ELOOP for links that never end, or the system's error.
int fileOpenChecked(const char *path, int32_t rule, struct stat *st, FileReadRefusal *refused);

// The same for a path found below a folder the player chose: the first `chosen` characters of
// path name that folder (a search folder; none for a relative path, which starts in the current
// folder). Below it, another user's folder in a folder everyone may write is not entered
// (FILE_REFUSED_FOLDER), as their file there is not read; the chosen folder and those on the
// way to it are the player's choice. fileOpenChecked takes the whole path as chosen.
int fileOpenBelow(const char *path, size_t chosen, int32_t rule, struct stat *st, FileReadRefusal *refused,
                  const FileMaker *maker = nullptr);

// The same for a name relative to a kept folder: only the parts below it are walked and judged,
// with the maker it was kept with (and `maker`, when given: the folder and the way to it, kept
// with it, must be ones their script's writer could search, as a relative walk's start must).
int fileOpenIn(const FileFolder &folder, const char *relative, int32_t rule, struct stat *st, FileReadRefusal *refused,
               const FileMaker *maker = nullptr);

// How many names (path parts, "." and "..") the walks above have opened so far: what a lookup
// costs, so that a test can check that a kept folder is not walked to again by its name.
int64_t fileWalkOpens(void);

// The player whose files are the player's own is the program's effective user, asked once: a
// caller that changes it (a test acting as another user) says so here.
void fileUserChanged(void);

// Opens a folder to keep (fileOpenBelow's rules, chosen as there): 0 with *out filled (its
// descriptor is the caller's to close with fileFolderClose; it keeps the maker, a link's or
// `maker`'s, for what is looked up below it), or the system's error number (ENOTDIR for
// anything but a folder; EACCES with *refused filled).
int  fileFolderOpen(const char *path, size_t chosen, int32_t rule, FileFolder *out, FileReadRefusal *refused,
                    const FileMaker *maker = nullptr);
void fileFolderClose(FileFolder *folder);

// The whole file, read through one such descriptor: 0, or the system's error number (EISDIR
// for a folder; EACCES with *refused filled). *st describes what was read.
int fileReadChecked(const char *path, int32_t rule, std::string *text, struct stat *st, FileReadRefusal *refused);

// Whether a folder of this mode is one everyone may write (write for others, with the sticky
// bit or without): the one judgement of a shared folder, for reading as for writing.
bool fileFolderEveryoneMayWrite(uint32_t mode);

// Whether the rule refuses the file or link (st) found in the folder: FILE_REFUSED_NONE, or the
// kind of refusal fileOpenChecked makes for it.
int32_t fileReadJudge(int32_t rule, const struct stat &st, const struct stat &folder);

// What an entry is (stat's type bits), in the words every message about it uses: "file" (for
// a regular file and anything unknown), "folder", "link", "pipe", "socket" or "device".
const char *fileKindWord(uint32_t mode);

// Why the file is not read, as words that follow "<path> is not read: ".
std::string fileReadRefusalText(const FileReadRefusal &refused);
// What the player can do about it, a sentence: a copy only of a file or folder (what holds no
// file, at a file's name, is passed over), and only of what the player may read.
std::string fileReadRefusalAdvice(const FileReadRefusal &refused);
// Says "<path> is not read: <why>. <consequence> <advice>" on standard error and in the log,
// once for each path and refusal however often the file is asked for (once for each folder not
// entered, whatever is asked for below it); not at all when the copy fileReadRefusalAdvice
// advises stands, the player's own, where the game looks. The consequence may be empty. An
// advice given takes the place of fileReadRefusalAdvice's, where the caller knows better where
// a copy is read.
void fileReadSayRefusal(const char *path, const FileReadRefusal &refused, const char *consequence,
                        const char *advice = nullptr);

// A path walked part by part: its parts' names put before what is still to be walked (the next
// part at the back), and how many; a folder's name joined with an entry's.
int32_t     filePathPutBefore(std::vector<std::string> *rest, const std::string &path);
std::string filePathJoined(const std::string &folder, const std::string &name);
// A path as the player can find it, for a message: one relative to the current folder (which
// start-up moves to the profile folder) named from the root, without a leading "./" ("" and
// "." name the folder itself). An absolute path, or any when the current folder cannot be
// named, is returned as it is.
std::string filePathShown(const std::string &path);

// A folder listing's judgement of an entry (st from lstat: a link as a link, not what it leads
// to) of the folder listed, so that it leaves out what the reader would refuse: fileReadJudge's
// for a file or link; besides, another user's entry of any other kind in a folder everyone may
// write is passed over, FILE_REFUSED_FOLDER for their folder, FILE_REFUSED_SHARED for the rest
// (a pipe, a socket, a device).
int32_t fileListingJudge(int32_t rule, const struct stat &st, const struct stat &folder);
// As fileReadSayRefusal, for one of a folder's many files passed over at once (as a listing
// passes them over): the first few of each folder are said in full, without a consequence,
// and the rest counted for fileReadSayRefusalCounts. Once for each path and refusal, as there.
void fileReadSayRefusalAmong(const char *path, const FileReadRefusal &refused);
// One line for each folder whose refusals were counted since the last call: "... and N more
// files of other users in F are not read either."
void fileReadSayRefusalCounts(void);

// The folder where a copy of a file not read would be read this run (the profile folder, which
// is searched for data and holds the settings), named in the advice; none or "" when the run
// has none, and the advice is then to start the game where the copy is put. Set at start-up.
void fileReadSetCopyFolder(const char *folder);
