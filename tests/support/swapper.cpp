// swapper.cpp: see swapper.h.
#include "swapper.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

Swapper::Swapper(const std::string &folder, const std::vector<std::pair<std::string, std::string>> &pairs, uid_t user)
{
    // The counter lives in a shared anonymous mapping, so the child's increments reach the parent;
    // ordinary memory would be copied at fork. If mmap fails, count_ stays null and swaps returns
    // 0.
    void *shared = mmap(nullptr, sizeof(std::atomic<int64_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return;
    count_ = new (shared) std::atomic<int64_t>(0);
    const int dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // With no folder or no pairs, pid_ stays -1, so the destructor has no process to end.
    if (dir < 0 || pairs.empty()) {
        if (dir >= 0) close(dir);
        return;
    }
    // Everything the child uses is ready before the fork: after it, only system calls.
    std::vector<const char *> names;
    // names points into the strings of pairs, which outlive the fork in the child's copy of
    // memory.
    for (const auto &[a, b] : pairs) names.insert(names.end(), {a.c_str(), b.c_str()});
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // PDEATHSIG ends the child when the parent dies. The getppid check covers a parent that
        // died before prctl ran.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(1);
        // The supplementary groups and the group ID are dropped before the user ID, because once
        // the user ID changes the process can no longer change them.
        if (syscall(SYS_setgroups, 0, nullptr) != 0 || syscall(SYS_setresgid, user, user, user) != 0 ||
            syscall(SYS_setresuid, user, user, user) != 0)
            _exit(1);
        // The child loops until killed and counts only exchanges that succeed.
        for (;;)
            for (size_t i = 0; i + 1 < names.size(); i += 2)
                if (syscall(SYS_renameat2, dir, names[i], dir, names[i + 1], RENAME_EXCHANGE) == 0)
                    count_->fetch_add(1, std::memory_order_relaxed);
    }
    close(dir);
}

Swapper::~Swapper()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (count_) munmap(count_, sizeof *count_);
}

int64_t Swapper::swaps() const { return count_ ? count_->load() : 0; }

bool Swapper::started() const
{
    // The loop polls every 5 ms, for at most 1000 polls (about 5 seconds).
    for (int32_t waited = 0; pid_ > 0 && waited < 5000; waited += 5) {
        if (swaps() > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return swaps() > 0;
}
