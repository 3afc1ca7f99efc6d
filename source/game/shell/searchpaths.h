// searchpaths.h: where the game looks for its data and keeps the user's files.
#pragma once
#include <string>

#include "cmdline.h"

// The current folder, the "-j" folders, the user's data folder and the profile folder, which
// becomes the current folder unless -usecwd or ./user_profiles_disabled says otherwise. A
// profile folder that cannot be made or written is named once (standard error and the log);
// one that can only be read is still searched, and its files read (userfiles.h).
void AddUserSearchPaths(const CommandLine &cmd, const std::string &startFolder);
// The user's game-data folder named in messages (~/.local/share/dozaduzor; the start folder
// with -usecwd). Asking does not make it.
std::string UserDataFolder(void);
