// filetraps.cpp: see filetraps.h.
#include "filetraps.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "filesave.h"
#include "fileopen.h"

namespace {

size_t writeRoom;

size_t writeWithRoom(const void *data, size_t size, size_t count, FILE *file)
{
    const size_t bytes = size * count;
    if (bytes > writeRoom) {
        writeRoom = 0;
        errno     = ENOSPC;
        return 0;
    }
    writeRoom -= bytes;
    return fwrite(data, size, count, file);
}

template <class Call>
Call systemCall(const char *name)
{
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The file opener asks for the effective user once (fileopen.h); a test acting as another user
// changes it in this process, so each change made by any test of the program is told to it.
extern "C" int seteuid(uid_t euid) noexcept
{
    static const auto call = systemCall<int (*)(uid_t)>("seteuid");
    const int         r    = call(euid);
    fileUserChanged();
    return r;
}

extern "C" int setuid(uid_t uid) noexcept
{
    static const auto call = systemCall<int (*)(uid_t)>("setuid");
    const int         r    = call(uid);
    fileUserChanged();
    return r;
}

extern "C" int setreuid(uid_t ruid, uid_t euid) noexcept
{
    static const auto call = systemCall<int (*)(uid_t, uid_t)>("setreuid");
    const int         r    = call(ruid, euid);
    fileUserChanged();
    return r;
}

extern "C" int setresuid(uid_t ruid, uid_t euid, uid_t suid) noexcept
{
    static const auto call = systemCall<int (*)(uid_t, uid_t, uid_t)>("setresuid");
    const int         r    = call(ruid, euid, suid);
    fileUserChanged();
    return r;
}

bool giveTreeToOrdinaryUser(const std::string &tree)
{
    if (geteuid() != 0) return true;
    std::error_code ec;
    if (chown(tree.c_str(), kPlayerUid, kPlayerUid) != 0) return false;
    for (const auto &e : std::filesystem::recursive_directory_iterator(tree, ec))
        if (lchown(e.path().c_str(), kPlayerUid, kPlayerUid) != 0) return false;
    return true;
}

bool becomeOrdinaryUser(void)
{
    if (geteuid() != 0) return true;
    // No supplementary groups either (the call itself: a header of the project's shares the
    // name of the one that declares it).
    return syscall(SYS_setgroups, 0, nullptr) == 0 && setresgid(kPlayerUid, kPlayerUid, kPlayerUid) == 0 &&
           setresuid(kPlayerUid, kPlayerUid, kPlayerUid) == 0;
}

OrdinaryUser::OrdinaryUser(const std::string &tree)
{
    if (geteuid() != 0 || !giveTreeToOrdinaryUser(tree)) return;
    dropped_ = setegid(kPlayerUid) == 0 && seteuid(kPlayerUid) == 0;
}

OrdinaryUser::~OrdinaryUser()
{
    if (!dropped_) return;
    if (seteuid(0) != 0 || setegid(0) != 0) std::abort();   // the rest of the run must not go on as someone else
}

SmallDisk::SmallDisk(const std::string &folder, size_t bytes) : folder_(folder)
{
    if (bytes == 0) return;
    // Once per thread: a namespace of its own, so nothing mounted here is seen outside.
    static thread_local bool own = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (!own) return;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallDisk::~SmallDisk()
{
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
}

void fillDisk(const std::string &folder, size_t leave)
{
    const std::string path = folder + "/filler";
    const int         fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return;
    std::vector<char> block(4096, 'f');
    off_t             size = 0;
    for (;;) {
        const ssize_t n = write(fd, block.data(), block.size());
        if (n <= 0) break;
        size += n;
    }
    const off_t given = off_t((leave + 4095) / 4096) * 4096;
    const off_t keep  = size / 4096 * 4096 - given;
    if (ftruncate(fd, keep > 0 ? keep : 0) != 0) { /* the disk stays full */ }
    close(fd);
}

void failWritesAfter(size_t room)
{
    writeRoom         = room;
    fileSaveWriteCall = writeWithRoom;
}

void stopFailingWrites(void) { fileSaveWriteCall = fwrite; }
