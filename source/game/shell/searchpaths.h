// searchpaths.h: where the game looks for its data and keeps the user's files.
#pragma once
#include <string>

#include "cmdline.h"

// The current folder, the "-j" folders, the user's data folder and the profile folder, which
// becomes the current folder unless -usecwd or ./user_profiles_disabled says otherwise.
void AddUserSearchPaths(const CommandLine &cmd, const std::string &startFolder);
// The user's game-data folder named in messages (~/.local/share/dozaduzor).
std::string UserDataFolder(void);
