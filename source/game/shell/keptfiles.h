// keptfiles.h: the folder that stands in for the profile folder while the profile cannot be
// used. It is made in the folder the game was started from, under its own name, so that the
// files kept there are never mixed up with that folder's own (a -usecwd run's settings), and
// the first start that can use the profile again carries them over into it.
#pragma once
#include <string>

constexpr const char *kKeptFolderName = "dozaduzor-profile";

// How long a start waits for another start that is carrying the kept folder's files over and
// has moved none of them meanwhile (that start was stopped or is stuck) before it goes on
// without the carry. A carry that goes on is waited for to its end.
constexpr int kKeptFolderCarryWaitSeconds = 5;

// The kept folder of a start folder (which ends with '/').
std::string KeptFolderOf(const std::string &startFolder);

// Makes the kept folder (0700) when it is not there, takes it for this run and makes it the
// current folder: 0 when done. The folder stays taken (a shared lock) until the process ends,
// so that no other start carries its files away or removes it meanwhile; several runs may
// use it at once. While another start carries it, this waits for that start, at most
// kKeptFolderCarryWaitSeconds after it last moved a file (less when a quit is asked for),
// saying so once, and then uses the folder all the same. Otherwise the system's error number with *blame the folder the user can act
// on (the start folder when the kept folder could not be made in it); EEXIST when something
// that is not this user's folder is in its place, *inTheWay saying whose and what ("another
// user's link", "a file").
int KeptFolderUse(const std::string &startFolder, std::string *blame, std::string *inTheWay);

// Moves what the start folder's kept folder holds into the profile folder and removes the
// kept folder. Of two copies the newer is kept under the file's own name; an older save that
// holds games the newer lacks, and any other file that differs from the profile's, is kept
// beside it under a numbered name ("savgamea-1.sav"). New files of saves that never finished
// are removed. *said gets the line telling the user what was carried, and what the folder
// still holds that is not carried (a folder, a link...) ("" for nothing). 0 when nothing is
// left to carry; otherwise the system's error number with *problem naming the file and why:
// what could not be carried is still in the kept folder, untouched, and this run has taken
// the folder (as KeptFolderUse does). EBUSY when another running start uses the folder: then
// nothing is carried, this run has taken it too, and the files wait for a later start. Two
// starts never carry at once: the second waits for the first and then finds nothing to carry;
// a carry that moves no file for kKeptFolderCarryWaitSeconds (or a quit asked for meanwhile)
// counts as a start using the folder: EBUSY, and this run uses it as well.
int KeptFolderCarryOver(const std::string &startFolder, const std::string &profile, std::string *said,
                        std::string *problem);

// Lets the kept folder this run took go (for tests, which stand for several runs).
void KeptFolderRelease(void);
