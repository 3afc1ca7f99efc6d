// swapper.h: another user of the machine who keeps exchanging entries of theirs (renameat2
// with RENAME_EXCHANGE, in a loop), so that a name stands for one entry and a moment later for
// the other: for the tests of a reader that must read what it judged, not what the name leads
// to when it looks again.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

class Swapper {
public:
    // A child process that becomes `user` (so only the superuser can start one) and exchanges
    // each pair of names in the folder in turn, until the destructor ends it.
    Swapper(const std::string &folder, const std::vector<std::pair<std::string, std::string>> &pairs, uid_t user);
    ~Swapper();
    Swapper(const Swapper &) = delete;
    Swapper &operator=(const Swapper &) = delete;

    // The exchanges made so far (0 when it could not start or not become the user).
    int64_t swaps() const;
    // Waits a few seconds at most for its first exchange: whether it made one.
    bool started() const;

private:
    pid_t                 pid_   = -1;
    std::atomic<int64_t> *count_ = nullptr;   // shared with the child
};
