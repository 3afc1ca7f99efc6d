// The tile cache: placement, eviction by cost, ageing, the statistics report and the fatal ends.
#include <gtest/gtest.h>

#include "capture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "cache1d.h"
#include "log.h"
#include "tiles.h"

namespace {


// Inside a death test: the log goes to standard error, where the test reads it.
void logToStderr()
{
    // Inside EXPECT_EXIT, only what the child writes to standard error is matched against the
    // pattern, so the log is routed there.
    logSetOutput([](const char *text, int32_t) { fputs(text, stderr); });
}

// Frees the area from aligned_alloc with free, which is how aligned_alloc memory is released.
struct AreaFree {
    void operator()(uint8_t *p) const { free(p); }
};

class CacheTest : public ::testing::Test {
protected:
    std::unique_ptr<uint8_t, AreaFree> area;
    Cache1d                            cache;

    // The cache's index array is released with free, and the area by its unique_ptr. Each make()
    // re-inits the cache over a new area.
    void TearDown() override { free(cache.index); }

    // Sizes passed here are multiples of 4096, which aligned_alloc with alignment 4096 requires.
    // The init message is captured so it does not print.
    void make(int64_t size, int32_t alignment)
    {
        area.reset(static_cast<uint8_t *>(aligned_alloc(4096, size_t(size))));
        captureLogText([&] { cache.init(area.get(), size, alignment); });
    }
    uint8_t *at(int64_t offset) const { return area.get() + offset; }

    // Lays blocks one after another from the start: (length, lock) each.
    struct Block {
        int64_t length;
        uint8_t lock;
    };
    // The cache keeps &owners[i] and &locks[i], so these vectors must never be resized while
    // blocks exist.
    std::vector<void *>  owners = std::vector<void *>(64);
    std::vector<uint8_t> locks = std::vector<uint8_t>(64);
    // The assertion that block i starts where block i-1 ended holds only on a fresh cache with
    // lengths that are multiples of the alignment, as every layout here is.
    void lay(const std::vector<Block> &blocks)
    {
        int64_t offset = 0;
        for (size_t i = 0; i < blocks.size(); i++) {
            locks[i] = blocks[i].lock;
            cache.allocateBlock(&owners[i], blocks[i].length, &locks[i]);
            ASSERT_EQ(owners[i], at(offset));
            offset += blocks[i].length;
        }
    }
};

TEST_F(CacheTest, FirstRequestsArePlacedFromTheStartWithPageAlignment)
{
    area.reset(static_cast<uint8_t *>(aligned_alloc(4096, 1 << 20)));
    std::string out = captureLogText([&] { cache.init(area.get(), 1 << 20, 4096); });
    EXPECT_EQ(out, "Initialized 1.0M cache\n");
    ASSERT_EQ(cache.count, 1);
    EXPECT_EQ(cache.index[0].length, 1 << 20);

    uint8_t lockA = 199, lockB = 199;
    void   *a = nullptr, *b = nullptr;
    cache.allocateBlock(&a, 5000, &lockA);
    EXPECT_EQ(a, at(0));
    ASSERT_EQ(cache.count, 2);
    // 5000 bytes rounded up to 4096 alignment takes two pages (8192), leaving 3192 of slack.
    EXPECT_EQ(cache.index[0].length, 8192);
    EXPECT_EQ(cache.index[0].slack, 3192);
    EXPECT_EQ(cache.index[0].lock, &lockA);
    EXPECT_EQ(cache.index[0].owner, &a);
    EXPECT_EQ(*cache.index[1].lock, 0);
    EXPECT_EQ(cache.index[1].length, (1 << 20) - 8192);

    int64_t offset = -1;
    int32_t entry = -1;
    // With a at offset 0, the one free entry starting at 8192 is the fit, and the search reports
    // 0.
    EXPECT_EQ(cache.findBestFit(8192, &offset, &entry), 0);
    EXPECT_EQ(offset, 8192);
    cache.allocateBlock(&b, 5000, &lockB);
    EXPECT_EQ(b, at(8192));
    EXPECT_EQ(a, at(0));
    EXPECT_EQ(cache.count, 3);
}

TEST_F(CacheTest, EvictsTheCheapestRunAndOnlyNullsItsOwners)
{
    struct Case {
        const char          *what;
        std::vector<Block>   layout;
        int64_t              request;
        std::vector<size_t>  evicted;
    };
    // evicted lists layout indices, the first being where the new block lands. In "one long block
    // before two short", both lock 100: by PlainCache's cost each 4096 block costs 43 and the 8192
    // block 46, so two short (86) lose to the long one.
    const Case cases[] = {
        {"lower lock is cheaper", {{4096, 199}, {4096, 50}, {4096, 199}, {4096, 199}}, 4096, {1}},
        {"equal costs: nearest the end", {{4096, 199}, {4096, 199}, {4096, 199}, {4096, 199}}, 4096, {3}},
        {"one long block before two short", {{4096, 100}, {4096, 100}, {8192, 100}}, 8192, {2}},
        {"200 and up are never evicted", {{4096, 255}, {4096, 1}, {4096, 200}, {4096, 199}}, 4096, {1}},
        {"the only run that fits", {{4096, 255}, {4096, 150}, {4096, 150}, {4096, 255}}, 8192, {1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        make(16384, 4096);
        lay(c.layout);
        std::vector<void *>  ownersBefore = owners;
        std::vector<uint8_t> locksBefore = locks;
        uint8_t              lock = 199;
        void                *p = nullptr;
        cache.allocateBlock(&p, c.request, &lock);
        // The new block lands at the old address of the first evicted block.
        EXPECT_EQ(p, ownersBefore[c.evicted[0]]);
        for (size_t i = 0; i < c.layout.size(); i++) {
            bool gone = std::find(c.evicted.begin(), c.evicted.end(), i) != c.evicted.end();
            EXPECT_EQ(owners[i], gone ? nullptr : ownersBefore[i]) << "block " << i;
        }
        EXPECT_EQ(locks, locksBefore);  // eviction leaves the owners' lock bytes alone
    }
}

TEST_F(CacheTest, SplitsAFreeRunAndMergesTheRestWithFreeSpaceAfterIt)
{
    make(32768, 4096);
    // 4096 + 16384 + 4096 + 8192 fills all 32768, so the request must evict.
    lay({{4096, 199}, {16384, 1}, {4096, 199}, {8192, 199}});
    // The released block costs least; the 8192 request leaves 8192 of it free, which stands
    // as its own entry between the new block and the next owned one.
    uint8_t lock = 255;
    void   *p = nullptr;
    cache.allocateBlock(&p, 8192, &lock);
    EXPECT_EQ(p, at(4096));
    ASSERT_EQ(cache.count, 5);
    EXPECT_EQ(cache.index[2].length, 8192);
    EXPECT_EQ(*cache.index[2].lock, 0);
    EXPECT_EQ(cache.index[3].owner, &owners[2]);
    int64_t total = 0;
    for (int32_t i = 0; i < cache.count; i++) total += cache.index[i].length;
    // The entries always tile the whole area: their lengths add up to the cache size.
    EXPECT_EQ(total, cache.size);
}

TEST_F(CacheTest, TheIndexGrowsPastItsFirstThousandEntries)
{
    // Alignment 16 lets 1500 16-byte blocks sit back to back; each adds one index entry.
    make(1 << 20, 16);
    std::vector<void *> ps(1500);
    uint8_t             lock = 255;
    for (size_t i = 0; i < ps.size(); i++) {
        cache.allocateBlock(&ps[i], 16, &lock);
        ASSERT_EQ(ps[i], at(int64_t(i) * 16));
    }
    EXPECT_EQ(cache.count, 1501);
    // Entry 1501 needs more than the first 1024 slots (the "/1024" in the report), and the index
    // ends at 2048.
    EXPECT_EQ(cache.capacity, 2048);
    EXPECT_EQ(cache.index[1500].length, (1 << 20) - 1500 * 16);
}

// The allocator written plainly from its rules, with a linear search for an owner's old
// block: the cache must place, evict and split exactly as this does.
struct PlainCache {
    // One index entry: the owner's lock byte, the owner's pointer slot, the rounded length and the
    // slack left by rounding.
    struct Entry {
        uint8_t *lock;
        void   **owner;
        int64_t  length, slack;
    };
    std::vector<Entry> entries;
    uint8_t           *freeLock;
    int64_t            size;
    uintptr_t          base;
    // factor[k] = 2^28 / (200 - k), so higher locks cost more to evict. Lock 199 gives 2^28, and a
    // 4096 block costs (4096 + 65536) * 2^28 >> 32 = 4352.
    uint32_t           factor[200];

    // Free entries all share the lock byte of the cache's first, free entry, so a free entry is
    // recognised by comparing lock pointers.
    PlainCache(const Cache1d &c) : freeLock(c.index[0].lock), size(c.size), base(c.base)
    {
        entries.push_back({freeLock, nullptr, size, 0});
        for (int32_t k = 1; k < 200; k++) factor[k] = uint32_t((int64_t(1) << 28) / (200 - k));
    }
    void allocate(void **owner, int64_t bytes, uint8_t *lock, int64_t align)
    {
        int64_t const n = (bytes + align - 1) / align * align;
        // The owner's old block becomes free before the search, so its own space can be reused.
        for (Entry &e : entries)
            if (e.owner == owner) e = {freeLock, nullptr, e.length, 0};
        // Scans from the last entry backwards, with o tracking where entry i starts, so equal
        // costs keep the run nearest the end, as the "equal costs" case expects.
        int64_t best = INT32_MAX, bestOffset = 0, o = size;
        size_t  first = 0;
        for (size_t i = entries.size(); i-- > 0;) {
            o -= entries[i].length;
            if (o + n > size) continue;
            int64_t cost = 0, covered = 0;
            bool    possible = true;
            // A run covers entries from i until n bytes are reached. Any lock of 200 or more rules
            // it out, free entries (lock 0) add no cost, and once the cost reaches best the run is
            // abandoned.
            for (size_t j = i; covered < n; j++) {
                uint8_t const l = *entries[j].lock;
                if (l >= 200) possible = false;
                else if (l) cost += ((entries[j].length + 65536) * int64_t(factor[l])) >> 32;
                if (!possible || cost >= best) {
                    possible = false;
                    break;
                }
                covered += entries[j].length;
            }
            if (!possible) continue;
            best = cost, bestOffset = o, first = i;
            // A cost of 0 is a fully free run, and none can beat it, so the scan stops.
            if (cost == 0) break;
        }
        ASSERT_LT(best, INT32_MAX) << "the model does not age locks";
        int64_t walked = 0;
        size_t  end = first;
        // Nulls the pointer of every locked owner in the run, but never touches their lock bytes.
        for (; walked < n; end++) {
            if (*entries[end].lock) *entries[end].owner = nullptr;
            walked += entries[end].length;
        }
        entries.erase(entries.begin() + ptrdiff_t(first), entries.begin() + ptrdiff_t(end));
        entries.insert(entries.begin() + ptrdiff_t(first), {lock, owner, n, n - bytes});
        *owner = reinterpret_cast<void *>(base + uintptr_t(bestOffset));
        // Space the run covered beyond n becomes free: appended at the end, merged into a
        // following free entry, or inserted before the next owned one.
        if (walked > n) {
            if (first + 1 == entries.size()) entries.push_back({freeLock, nullptr, walked - n, 0});
            else if (entries[first + 1].lock == freeLock) entries[first + 1].length += walked - n;
            else entries.insert(entries.begin() + ptrdiff_t(first + 1), {freeLock, nullptr, walked - n, 0});
        }
    }
};

// Random requests from a few hundred owners that let go of blocks (pointer nulled, lock
// lowered to 0 or 1) and ask again, so that blocks move about in the index: placement,
// eviction and the index itself stay those of the plain rules at every step.
TEST_F(CacheTest, ManyOwnersComingBackGetWhatThePlainRulesGive)
{
    make(1 << 20, 4096);
    PlainCache plain(cache);
    constexpr int32_t kOwners = 300;
    std::vector<void *>  ours(kOwners, nullptr), theirs(kOwners, nullptr);
    std::vector<uint8_t> ourLocks(kOwners, 0), theirLocks(kOwners, 0);
    std::mt19937         rng(5);
    for (int32_t step = 0; step < 4000; step++) {
        // One step in four lets owner k go, and the rest ask for a new block.
        size_t const k = rng() % kOwners;
        switch (rng() % 4) {
        case 0:   // lets go of its block
            ours[k] = theirs[k] = nullptr;
            // Lock 0 makes the entry count as free, while lock 1 keeps it owned but cheapest to
            // evict.
            ourLocks[k] = theirLocks[k] = uint8_t(rng() % 2);
            break;
        default: {
            // Between 1 and 16383 bytes, one to four pages once aligned.
            int64_t const bytes = 1 + int64_t(rng() % 3) * 4096 + int64_t(rng() % 4096);
            // Locks stay below 200, so some run can always be evicted and the model's no-ageing
            // assertion holds.
            uint8_t const lock = uint8_t(1 + rng() % 199);
            ourLocks[k] = theirLocks[k] = lock;
            cache.allocateBlock(&ours[k], bytes, &ourLocks[k]);
            plain.allocate(&theirs[k], bytes, &theirLocks[k], 4096);
            break;
        }
        }
        ASSERT_EQ(size_t(cache.count), plain.entries.size()) << "step " << step;
        for (int32_t i = 0; i < cache.count; i++) {
            const PlainCache::Entry &e = plain.entries[size_t(i)];
            // Owners are compared by their index in their own vector, since the two sets of slots
            // sit at different addresses.
            int64_t const owner = e.owner ? (reinterpret_cast<void **>(e.owner) - theirs.data()) : -1;
            int64_t const ourOwner = cache.index[i].owner ? (cache.index[i].owner - ours.data()) : -1;
            ASSERT_EQ(ourOwner, owner) << "step " << step << " entry " << i;
            ASSERT_EQ(cache.index[i].length, e.length) << "step " << step << " entry " << i;
            ASSERT_EQ(cache.index[i].slack, e.slack) << "step " << step << " entry " << i;
        }
        // Addresses are compared as offsets from each cache's base.
        for (size_t o = 0; o < size_t(kOwners); o++)
            ASSERT_EQ(ours[o] ? reinterpret_cast<uintptr_t>(ours[o]) - cache.base : UINTPTR_MAX,
                      theirs[o] ? reinterpret_cast<uintptr_t>(theirs[o]) - plain.base : UINTPTR_MAX)
                << "step " << step << " owner " << o;
    }
}

TEST_F(CacheTest, AgeingLowersEvictableLocksAndLeavesTheExceptionsAlone)
{
    make(65536, 4096);
    lay({{4096, 199}, {4096, 1}, {4096, 255}, {4096, 210}, {4096, 2}});
    // One call turns 199 into 198 and 2 into 1. 1 stays 1, and 255 and 210 are left as they are.
    cache.ageLocks();
    EXPECT_EQ(std::vector<uint8_t>(locks.begin(), locks.begin() + 5), (std::vector<uint8_t>{198, 1, 255, 210, 1}));
    // After 300 more calls, 198 also stops at 1.
    for (int i = 0; i < 300; i++) cache.ageLocks();
    EXPECT_EQ(std::vector<uint8_t>(locks.begin(), locks.begin() + 5), (std::vector<uint8_t>{1, 1, 255, 210, 1}));
}

TEST_F(CacheTest, AgeingAnIndexOfPermanentBlocksReturns)
{
    make(16384, 4096);
    lay({{4096, 255}, {4096, 255}, {4096, 255}, {4096, 255}});
    // With nothing to lower, the call must still return.
    cache.ageLocks();
    EXPECT_EQ(locks[0], 255);
}

TEST_F(CacheTest, ReportListsBlocksTheirTilesAndTotals)
{
    make(16384, 4096);
    uint8_t lockB = 255;
    void   *b = nullptr;
    tileLocks[7] = 199;
    // namedBlocks lets the report name the block owned through tileData[7] as PIC:7.
    cache.namedBlocks = tileData;   // as the tile loader hands them in
    cache.namedBlockCount = MAXTILES - 1;
    cache.allocateBlock(reinterpret_cast<void **>(&tileData[7]), 5000, &tileLocks[7]);
    cache.allocateBlock(&b, 4096, &lockB);
    std::string out = captureLogText([&] { cache.report(); });
    // tileData is global, and its slot would otherwise point into an area freed after the test.
    tileData[7] = nullptr;
    // OVH 3192 is the rounding slack of the 5000-byte request. 3192 / 16384 gives 19.48%, and 4096
    // + 8192 = 12 KB used.
    EXPECT_EQ(out, "CAC:0 OFS:0x00000000 SIZ:8192 LCK:199 PIC:7 OVH:3192\n"
                   "CAC:1 OFS:0x00002000 SIZ:4096 LCK:255 OVH:0\n"
                   "Cache size:  16 KB\nUsed:        12 KB\nRemaining:   4 KB\nBlock count: 3/1024\n"
                   "3 KB (19.48%) space made unusable by 4 KB block alignment.\n");
}

TEST_F(CacheTest, ARequestLargerThanTheCacheIsFatal)
{
    make(1 << 20, 4096);
    uint8_t lock = 199;
    void   *p = nullptr;
    // A 2 MB request against a 1 MB cache exits with code 1, and the message names the source
    // file.
    EXPECT_EXIT(
        {
            logToStderr();
            cache.allocateBlock(&p, 2 << 20, &lock);
        },
        ::testing::ExitedWithCode(1), "BUFFER TOO BIG TO FIT IN CACHE!.*source/engine/files/cache1d");
}

TEST_F(CacheTest, ACacheOfPermanentBlocksIsAllLockedUp)
{
    make(16384, 4096);
    lay({{4096, 255}, {4096, 255}, {4096, 255}, {4096, 255}});
    uint8_t lock = 199;
    void   *p = nullptr;
    // Every block is locked at 255, so no run can be evicted: the warning comes first, then the
    // fatal exit.
    EXPECT_EXIT(
        {
            logToStderr();
            cache.allocateBlock(&p, 4096, &lock);
        },
        ::testing::ExitedWithCode(1),
        "WARNING: request for 4 KB block exhausted cache!\nAttempting to make it fit...\n(.|\n)*"
        "CACHE SPACE ALL LOCKED UP!.*source/engine/files/cache1d");
}

}  // namespace
