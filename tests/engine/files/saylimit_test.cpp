#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "saylimit.h"

using Counts = std::vector<std::pair<std::string, int32_t>>;

static Counts taken(SayLimit *limit)
{
    Counts        counts{{"left over", 9}};   // cleared by the take
    const int32_t folders = sayLimitTake(limit, &counts);
    EXPECT_EQ(folders, int32_t(counts.size()));
    return counts;
}

// The first few entries of each folder are said in full, each entry once; the rest are counted
// for one line per folder, given once; a later listing of the same folder counts only what is new.
TEST(SayLimit, AFewOfEachFolderInFullTheRestCountedOnce)
{
    SayLimit limit;
    limit.perFolder = 2;
    struct Step {
        const char *folder, *key;
        int32_t     want;
    };
    const Step kSteps[] = {
        {"/s", "/s/a", SAY_IN_FULL},  {"/s", "/s/a", SAY_ALREADY},  {"/s", "/s/b", SAY_IN_FULL},
        {"/s", "/s/c", SAY_COUNTED},  {"/t", "/t/a", SAY_IN_FULL},  {"/s", "/s/d", SAY_COUNTED},
        {"/s", "/s/c", SAY_ALREADY},  {"/t", "/t/b", SAY_IN_FULL},  {"/t", "/t/c", SAY_COUNTED},
        {"/s", "/s/b", SAY_ALREADY},
    };
    for (const Step &s : kSteps) EXPECT_EQ(sayLimitNote(&limit, s.folder, s.key), s.want) << s.key;
    EXPECT_EQ(taken(&limit), (Counts{{"/s", 2}, {"/t", 1}}));
    EXPECT_EQ(taken(&limit), Counts{});
    // The folder's few were said: what is new there is counted at once, and only that.
    EXPECT_EQ(sayLimitNote(&limit, "/s", "/s/c"), SAY_ALREADY);
    EXPECT_EQ(sayLimitNote(&limit, "/s", "/s/e"), SAY_COUNTED);
    EXPECT_EQ(taken(&limit), (Counts{{"/s", 1}}));
}

// An entry asked for on its own is said in full once, even when a listing only counted it; one
// said on its own or in full is not said again, whichever way it comes.
TEST(SayLimit, AnEntryAskedForOnItsOwnIsNamed)
{
    SayLimit limit;
    limit.perFolder = 1;
    EXPECT_EQ(sayLimitNote(&limit, "/s", "/s/a"), SAY_IN_FULL);
    EXPECT_EQ(sayLimitNote(&limit, "/s", "/s/b"), SAY_COUNTED);
    EXPECT_FALSE(sayLimitOnce(&limit, "/s/a"));
    EXPECT_TRUE(sayLimitOnce(&limit, "/s/b"));
    EXPECT_FALSE(sayLimitOnce(&limit, "/s/b"));
    EXPECT_TRUE(sayLimitOnce(&limit, "/s/c"));
    EXPECT_EQ(sayLimitNote(&limit, "/s", "/s/c"), SAY_ALREADY);
    EXPECT_EQ(taken(&limit), (Counts{{"/s", 1}}));
}
