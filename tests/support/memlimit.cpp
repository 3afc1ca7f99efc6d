// memlimit.cpp: the address-space bound for test children.
#include "memlimit.h"

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

void limitAddressSpaceGrowth(int64_t bytes)
{
    long  pages = 0;
    FILE *f     = fopen("/proc/self/statm", "r");
    if (!f || fscanf(f, "%ld", &pages) != 1) _exit(4);
    fclose(f);
    // The first field of statm is the number of pages mapped now. For example, 25000 pages of 4096
    // bytes plus a bytes of 1 GiB give a limit of 102,400,000 bytes plus 1 GiB.
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(bytes);
    rlimit       r{};
    if (getrlimit(RLIMIT_AS, &r) != 0) _exit(4);
    r.rlim_cur = limit;
    if (setrlimit(RLIMIT_AS, &r) != 0) _exit(4);
}
