// userfiles.h: where the user's own files (settings, binds, saves, the data cache) are read
// from. They are written in the current folder; when the profile folder cannot be used they
// are kept in another folder instead, and the profile is named here so that what it holds is
// still read. Of two copies, the newer one is read.
#pragma once
#include <cstdint>
#include <string>

// The folder whose copies are read when the current folder has none or an older one; none
// or "" for none.
void        userfileSetReadFolder(const char *folder);
const char *userfileReadFolder(void);   // "" when none
// The path to read a user file from: the name itself (in the current folder) unless the read
// folder holds a copy this user can read and the current folder has no copy of it or an
// older one. A name with a folder in it is returned as it is.
// While nothing is kept: the read folder's copy this user can read, else "" (nothing to read).
std::string userfileReadPath(const char *name);

// The one line said of a file of the player's whose name another user's file or link holds
// (fileopen.h refused reading it, and the writer would refuse it for the same reason): it is
// neither read nor written, `instead` ("the defaults") is used, and what helps to have the
// player's `what` ("settings") kept. Ends with a line feed.
struct FileReadRefusal;
std::string userfileNeitherReadNorWritten(const char *path, const FileReadRefusal &refused, const char *instead,
                                          const char *what);

// A run that can keep none of the user's files (said once at start-up). Its current folder
// may be the one it was started from, which others can write into, so nothing there is taken
// for the user's: a user file is read only from the read folder (userfileReadPath gives ""
// when that has no copy), and the safe writer writes nothing at all (refused with EPERM,
// and told: it is not said again, file by file).
void userfileSetNothingKept(int32_t nothingKept);
bool userfileNothingKept(void);
