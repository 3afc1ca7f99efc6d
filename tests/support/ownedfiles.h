// ownedfiles.h: entries made for a test and handed to a user of the machine (filetraps.h): the
// player's own, another user's or root's files, folders, links, pipes and sockets, each given
// to its owner itself (a link as a link, not what it leads to). A step that fails is a failure
// of the test, naming the path.
#pragma once
#include <string>
#include <sys/types.h>

#include "containers.h"

enum class EntryKind { File, Folder, Pipe, Socket };

// Gives the entry itself to owner (and owner's group of the same number).
void handOver(const std::string &path, uid_t owner);
// A file holding the bytes or text, a folder, a link to `to`; folders on the way are made as
// needed (the test's own). Each returns the path.
std::string putOwnedFile(const std::string &path, const Bytes &bytes, uid_t owner, mode_t mode = 0644);
std::string putOwnedFile(const std::string &path, const std::string &text, uid_t owner, mode_t mode = 0644);
std::string makeOwnedFolder(const std::string &path, uid_t owner, mode_t mode = 0755);
std::string makeOwnedLink(const std::string &path, const std::string &to, uid_t owner);
// An entry of any kind where a file is looked for: a file holding the bytes (0644), an empty
// folder (0755), a pipe or a socket (as the process's umask leaves them).
void makeOwnedEntry(const std::string &path, EntryKind kind, uid_t owner, const Bytes &bytes = {});
