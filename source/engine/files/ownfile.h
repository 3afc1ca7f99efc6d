// ownfile.h: a file of the user's own, emptied and written in place: the log, and the file
// standard output goes to. Such a file is opened by name each run, so what stands at that
// name is checked before anything in it is lost.
#pragma once
#include <string>

// The file at path, emptied and opened for writing (made 0666 less the umask when there is
// none): its descriptor, in blocking mode and closed on exec; or -1 with errno set and the
// reason in *why, as words that fit "the file cannot be written (...)". Not through a link of
// anyone but the user or root (fileResolveLinksForWriting), not another user's file, not a
// pipe or a device (not waited on either), and not a file with a second name: such a file is
// left exactly as it is, since it may be anything of anyone's (a planted name leading to the
// user's own work).
int fileOpenOwnEmptied(const char *path, std::string *why);

// Whether what stands at path, where fileOpenOwnEmptied failed with error, is the user's own
// (a pipe, a folder, a second name of another file) and moving it away is what helps; else
// (another user's file or link, a folder the user cannot write) a folder of their own is.
bool fileOwnEntryInTheWay(const char *path, int error);
