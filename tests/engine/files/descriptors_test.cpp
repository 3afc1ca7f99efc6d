// descriptors_test.cpp: what the game filesystem may keep for the run under a low limit of
// open files (what a start needs to play and write comes first), and the count of those free.
#include <gtest/gtest.h>

#include <cstdint>
#include <sys/resource.h>
#include <unistd.h>

#include "descriptors.h"

namespace {

// In a child of its own (the hard limit cannot be raised again): the limit set, soft and hard
// alike, and the room then, or -1 when the limit could not be set.
int32_t roomUnder(rlim_t limit)
{
    const rlimit r = {limit, limit};
    if (setrlimit(RLIMIT_NOFILE, &r) != 0) return -1;
    fileDescriptorsRaiseLimit();   // reads the limit in force again
    return fileDescriptorRoom();
}

}  // namespace

TEST(DescriptorsDeathTest, UnderALowLimitOnlyWhatAStartLeavesFreeIsKept)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        rlim_t  limit;
        int32_t room;
    };
    // Below the reserve, a few are kept only above the standard streams and what a start needs.
    const Case kCases[] = {{12, 0}, {16, 0}, {17, 1}, {20, 4}, {24, 8}, {64, 8}, {136, 8}, {256, 128}, {1000, 872}};
    for (const Case &c : kCases)
        EXPECT_EXIT(_exit(roomUnder(c.limit) == c.room ? 0 : 1), testing::ExitedWithCode(0), "")
            << "a limit of " << c.limit << " keeps " << c.room;
}

TEST(Descriptors, TheFreeOnesAreTheLimitLessThoseOpen)
{
    const int32_t before = fileDescriptorsFree();
    const int     fd     = dup(0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fileDescriptorsFree(), before - 1);
    close(fd);
    EXPECT_EQ(fileDescriptorsFree(), before);
    rlimit r;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &r), 0);
    if (r.rlim_cur < 4096) {
        EXPECT_LT(fileDescriptorsFree(), int32_t(r.rlim_cur)) << "the standard streams are open";
    }
}
