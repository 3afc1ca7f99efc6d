// searchpaths.h: where the game looks for its data and keeps the user's files.
#pragma once
#include <string>

#include "cmdline.h"

// The current folder, the "-j" folders, the user's data folder and the profile folder, which
// becomes the current folder unless -usecwd or ./user_profiles_disabled says otherwise. A
// profile folder that cannot be made or written, or that holds settings or saves this user
// cannot read (or replace, being another's), is named once (standard error and the log), and
// the user's files are kept in the start folder's kept folder instead (keptfiles.h); what the
// profile holds is still searched and read (userfiles.h). A start that can use the profile
// carries the kept files over into it first. When neither can be written, that is said once.
void AddUserSearchPaths(const CommandLine &cmd, const std::string &startFolder);
// The user's game-data folder named in messages (~/.local/share/dozaduzor; the start folder
// with -usecwd). Asking does not make it.
std::string UserDataFolder(void);
// Whether this run keeps the user's files in the folder it was started from (-usecwd, and
// something can be kept): the only start folder the game makes anything in.
bool UserFilesKeptInStartFolder(void);
