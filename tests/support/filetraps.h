// filetraps.h: the ways a user's folder goes wrong, made for a test: running as an ordinary
// user (so permission bits count also when the tests run as the superuser), a small file
// system that fills up, and a write that fails as a full disk does when none can be mounted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

// The users a test acts as when it runs as the superuser: the player (the ordinary user below)
// and another user of the same machine, who shares folders with the player.
constexpr uid_t kPlayerUid = 65534;
constexpr uid_t kOtherUid  = 1001;

// While in scope the process acts as an ordinary user (effective ids 65534) when it runs as
// the superuser, who passes every permission check; the folder tree is handed to that user
// first. For an ordinary user it changes nothing.
class OrdinaryUser {
public:
    explicit OrdinaryUser(const std::string &tree);
    ~OrdinaryUser();
    OrdinaryUser(const OrdinaryUser &) = delete;
    OrdinaryUser &operator=(const OrdinaryUser &) = delete;

private:
    bool dropped_ = false;
};

// The same for a process that stays that user: the tree handed over (false when that failed),
// and, in the process that is to run as the user (a child started for it), every id given up
// for good, so that even its own tools (the leak checker attaching to its threads) see one
// user. For an ordinary user both change nothing and succeed.
bool giveTreeToOrdinaryUser(const std::string &tree);
bool becomeOrdinaryUser(void);

// A small tmpfs mounted on folder while in scope, in a mount namespace of this thread's own,
// when the process may mount one; mounted() says whether it is there. 0 bytes: none.
class SmallDisk {
public:
    SmallDisk(const std::string &folder, size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string folder_;
    bool        mounted_ = false;
};

// Fills the file system that holds folder with a file named "filler" until it is full, then
// gives back `leave` bytes (whole pages), so writes beyond them fail with ENOSPC.
void fillDisk(const std::string &folder, size_t leave);

// For when no disk can be mounted: every fwrite through the safe writer's seam fails with
// ENOSPC once `room` bytes in all have gone through.
void failWritesAfter(size_t room);
void stopFailingWrites(void);
