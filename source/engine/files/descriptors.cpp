// descriptors.cpp: see descriptors.h.
#include "descriptors.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <initializer_list>
#include <sys/resource.h>

#include "log.h"

namespace {

enum { kLeastRoom = 8, kStandardStreams = 3, kCountedBelow = 4096 };

int64_t limitInForce = -1;   // read at the first use when start-up did not raise it
int32_t kept;
bool    ranOutSaid;

int64_t currentLimit(void)
{
    if (limitInForce < 0) {
        rlimit r;
        limitInForce = getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur != RLIM_INFINITY ? int64_t(r.rlim_cur) : 1024;
    }
    return limitInForce;
}

}  // namespace

int64_t fileDescriptorsRaiseLimit(void)
{
    rlimit r;
    if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur != r.rlim_max) {
        rlimit raised = r;
        raised.rlim_cur = r.rlim_max;
        // An unlimited hard limit is still bounded by the system's own ceiling: try less then.
        for (rlim_t want : {r.rlim_max, rlim_t(1) << 20, rlim_t(65536), rlim_t(4096)}) {
            if (want <= r.rlim_cur || want > r.rlim_max) continue;
            raised.rlim_cur = want;
            if (setrlimit(RLIMIT_NOFILE, &raised) == 0) break;
        }
    }
    limitInForce = -1;
    return currentLimit();
}

int32_t fileDescriptorRoom(void)
{
    const int64_t limit = currentLimit();
    int64_t       room  = limit - FILE_DESCRIPTOR_RESERVE;
    // Under a low limit a few are still kept to be quick, but never those a start needs to play
    // and write: kept ones are only a speed-up, and a folder not kept is opened again.
    if (room < kLeastRoom) room = std::max<int64_t>(0, std::min<int64_t>(kLeastRoom, limit - kStandardStreams - FILE_DESCRIPTORS_TO_START));
    return room > INT32_MAX ? INT32_MAX : int32_t(room);
}

int32_t fileDescriptorsFree(void)
{
    const int64_t limit = currentLimit();
    int64_t       open  = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        // One listing, less the descriptor that reads it.
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.') open++;
        closedir(d);
        open--;
    } else {
        // None left to list them (or no /proc): each asked, below a bound past which what is
        // free is plenty anyway.
        for (int fd = 0; fd < limit && fd < kCountedBelow; fd++)
            if (fcntl(fd, F_GETFD) != -1) open++;
    }
    const int64_t left = limit - open;
    return left < 0 ? 0 : left > INT32_MAX ? INT32_MAX : int32_t(left);
}

int32_t fileDescriptorKeep(void)
{
    if (kept >= fileDescriptorRoom()) return 0;
    kept++;
    return 1;
}

void fileDescriptorRelease(void)
{
    if (kept > 0) kept--;
}

int32_t fileDescriptorsKept(void) { return kept; }

bool fileDescriptorsRanOut(int error) { return error == EMFILE || error == ENFILE; }


void fileDescriptorsSayRanOut(const char *what, const char *outcome)
{
    if (ranOutSaid) return;
    ranOutSaid = true;
    logPrintfStderr("The game ran out of open files (the limit is %lld) when it opened %s: %s. Raising "
                    "the limit of open files (ulimit -n) before starting the game helps.\n",
                    static_cast<long long>(currentLimit()), what ? what : "a file", outcome ? outcome : "it is not used");
}

void fileDescriptorsSayTooFew(int32_t needed, int32_t free)
{
    if (ranOutSaid) return;
    ranOutSaid = true;
    logPrintfStderr("The game ran out of open files (the limit is %lld) before it could play: it needs %d free to play "
                    "and write its settings, and has %d. Raising the limit of open files (ulimit -n) before starting "
                    "the game helps.\n",
                    static_cast<long long>(currentLimit()), int(needed), int(free));
}
