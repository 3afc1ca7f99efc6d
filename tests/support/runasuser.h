// runasuser.h: a command run as the ordinary user of filetraps.h, as the player would type it
// in a shell (cp -r ...), to carry out what the program told the player to do.
#pragma once
#include <string>
#include <vector>

// The command (a program found on the path, with its arguments) run in `folder` as that user:
// its exit status, -1 when it could not be started, and what it said on standard error in *said.
int runAsOrdinaryUser(const std::vector<std::string> &command, const std::string &folder, std::string *said = nullptr);
