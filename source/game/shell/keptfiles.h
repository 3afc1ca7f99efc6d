// keptfiles.h: the folder that stands in for the profile folder while the profile cannot be
// used. It is made in the folder the game was started from, under its own name, so that the
// files kept there are never mixed up with that folder's own (a -usecwd run's settings), and
// the first start that can use the profile again carries them over into it.
#pragma once
#include <string>

constexpr const char *kKeptFolderName = "dozaduzor-profile";

// The kept folder of a start folder (which ends with '/').
std::string KeptFolderOf(const std::string &startFolder);

// Makes the kept folder (0700) when it is not there: 0 when it is this user's folder and can
// be written, else the system's error number, with *blame the folder the user can act on
// (the start folder when the kept folder could not be made in it).
int KeptFolderPrepare(const std::string &startFolder, std::string *blame);

// Moves what the start folder's kept folder holds into the profile folder and removes the
// kept folder. Of two copies the newer is kept under the file's own name; an older save that
// holds games the newer lacks, and any other file that differs from the profile's, is kept
// beside it under a numbered name ("savgamea-1.sav"). *said gets the line telling the user
// what was carried ("" for nothing). 0 when nothing is left to carry; otherwise the system's
// error number with *problem naming the file and why: what could not be carried is still in
// the kept folder, untouched.
int KeptFolderCarryOver(const std::string &startFolder, const std::string &profile, std::string *said,
                        std::string *problem);
