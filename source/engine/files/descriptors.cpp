// descriptors.cpp: see descriptors.h.
#include "descriptors.h"

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <sys/resource.h>

#include "log.h"

namespace {

enum { kLeastRoom = 8 };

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
    const int64_t room = currentLimit() - FILE_DESCRIPTOR_RESERVE;
    return room < kLeastRoom ? kLeastRoom : room > INT32_MAX ? INT32_MAX : int32_t(room);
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

void fileDescriptorsSayRanOut(const char *what)
{
    if (ranOutSaid) return;
    ranOutSaid = true;
    logPrintfStderr("The game ran out of open files (the limit is %lld) when it opened %s: it is not used. Raising "
                    "the limit of open files (ulimit -n) before starting the game helps.\n",
                    static_cast<long long>(currentLimit()), what ? what : "a file");
}
