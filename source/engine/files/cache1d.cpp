// cache1d.cpp: the tile cache. Blocks tile the area in address order; a request takes the
// run of entries that is cheapest to evict, where cost falls as a block's lock ages and
// rises with its length, so a few large aged blocks go before many small fresh ones.
#include "cache1d.h"

#include <cinttypes>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "hash.h"
#include "log.h"
#include "util.h"

Cache1d tileCache;

static constexpr const char *kCachePath = "source/engine/files/cache1d";
static constexpr int32_t     kIndexGrowth = 1024;

static uint8_t  cacheFreeLock;       // the lock byte of free space: always 0
static uint32_t lockCostFactor[200];
static int32_t  ageCursor;
static bool     cacheStarted;

static CacheIndexEntry *allocIndex(int32_t entries)
{
    void  *p = nullptr;
    size_t bytes = size_t(entries) * sizeof(CacheIndexEntry);
    if (posix_memalign(&p, size_t(utilGetPageSize()), bytes)) utilOutOfMemory();
    memset(p, 0, bytes);
    return static_cast<CacheIndexEntry *>(p);
}

void Cache1d::init(void *area, int64_t areaSize, int32_t align)
{
    if (!cacheStarted) {
        cacheStarted = true;
        // lockCostFactor[k] is 2^28/(200-k): 1348970 for lock 1, rising to 2^28 for lock 199.
        // Entry 0 is never read, because free space adds no cost.
        for (int32_t k = 1; k < 200; k++) lockCostFactor[k] = uint32_t((int64_t(1) << 28) / (200 - k));
    }
    uintptr_t start = uintptr_t(area);
    // For an area at 0x1004 of 1000 bytes, base becomes 0x1010 and size becomes (1000-12) rounded
    // down to 976.
    base = (start + 15) & ~uintptr_t(15);
    size = (areaSize - int64_t(base - start)) & ~int64_t(15);
    capacity = kIndexGrowth;
    // Any alignment below 16 falls back to the page size.
    alignment = align >= 16 ? align : utilGetPageSize();
    free(index);
    index = allocIndex(capacity);
    resetIndex();
    logPrintf("Initialized %.1fM cache\n", double(areaSize) / 1048576.0);
}

// --- the owner map ---------------------------------------------------------------------

static size_t ownerHash(void **owner, size_t mask)
{
    // The owner's address is multiplied by a 64-bit odd constant and bits from 32 up are kept. The
    // mask only works when the table size is a power of two, which ownerSet keeps by starting at
    // 1024 and doubling.
    uint64_t const h = uint64_t(uintptr_t(owner)) * 0x9E3779B97F4A7C15u;
    return size_t(h >> 32) & mask;
}

Cache1d::OwnerSlot *Cache1d::ownerFind(void **owner)
{
    if (ownerSlots.empty()) return nullptr;
    size_t const mask = ownerSlots.size() - 1;
    // This is linear probing. The loop always ends, because ownerSet keeps the table at most half
    // full, so there is always an empty slot to stop at.
    for (size_t i = ownerHash(owner, mask);; i = (i + 1) & mask) {
        if (ownerSlots[i].owner == owner) return &ownerSlots[i];
        if (!ownerSlots[i].owner) return nullptr;
    }
}

void Cache1d::ownerSet(void **owner, int32_t entry)
{
    if (OwnerSlot *slot = ownerFind(owner)) {
        slot->entry = entry;
        return;
    }
    // Growth happens before the table would pass half full. The first insert creates 1024 slots;
    // the 513th owner doubles them to 2048 and every slot is re-inserted.
    if (size_t(ownerCount + 1) * 2 > ownerSlots.size()) {
        std::vector<OwnerSlot> old;
        old.swap(ownerSlots);
        ownerSlots.assign(old.empty() ? 1024 : old.size() * 2, OwnerSlot{nullptr, 0});
        ownerCount = 0;
        for (const OwnerSlot &o : old)
            if (o.owner) ownerSet(o.owner, o.entry);
    }
    size_t const mask = ownerSlots.size() - 1;
    size_t i = ownerHash(owner, mask);
    while (ownerSlots[i].owner) i = (i + 1) & mask;
    ownerSlots[i] = {owner, entry};
    ownerCount++;
}

void Cache1d::ownerRemove(void **owner)
{
    OwnerSlot *slot = ownerFind(owner);
    if (!slot) return;
    size_t const mask = ownerSlots.size() - 1;
    size_t i = size_t(slot - ownerSlots.data());
    // Close the gap: pull back every later slot of the run whose home is not after it.
    for (size_t j = (i + 1) & mask; ownerSlots[j].owner; j = (j + 1) & mask) {
        size_t const home = ownerHash(ownerSlots[j].owner, mask);
        // A later slot j moves into the gap i when its distance from home is at least the distance
        // from i. With mask 7 and a gap at 3, an entry at 5 with home 2 (distance 3 against 2)
        // moves to 3; one with home 4 (distance 1) stays.
        if (((j - home) & mask) >= ((j - i) & mask)) {
            ownerSlots[i] = ownerSlots[j];
            i = j;
        }
    }
    ownerSlots[i] = {nullptr, 0};
    ownerCount--;
}

void Cache1d::ownerClear(void)
{
    std::fill(ownerSlots.begin(), ownerSlots.end(), OwnerSlot{nullptr, 0});
    ownerCount = 0;
}

void Cache1d::resetIndex(void)
{
    ownerClear();
    memset(index, 0, size_t(capacity) * sizeof(CacheIndexEntry));
    // The index starts as one free entry spanning the whole area. Entries always tile the area, so
    // entry i's offset is the sum of the lengths before it.
    index[0] = {&cacheFreeLock, nullptr, size, 0};
    count = 1;
}

void Cache1d::growIndex(void)
{
    // count is raised here, so callers write the new entry at its already counted place. The index
    // grows by 1024 entries once count reaches capacity, which keeps one spare slot.
    if (++count < capacity) return;
    CacheIndexEntry *grown = allocIndex(capacity + kIndexGrowth);
    memcpy(grown, index, size_t(capacity) * sizeof(CacheIndexEntry));
    free(index);
    index = grown;
    capacity += kIndexGrowth;
}

int64_t Cache1d::findBestFit(int64_t bytes, int64_t *offset, int32_t *entry)
{
    // A request of nothing goes at the start of the last entry at no cost and evicts nothing.
    if (bytes == 0) {
        *offset = size - index[count - 1].length;
        *entry = count - 1;
        return 0;
    }
    int64_t best = INT32_MAX;
    int64_t o = size;
    // Starts are tried from the last entry backwards, with o being entry i's offset. A start whose
    // run would pass the end of the area is skipped, and a lock of 200 or more anywhere in the run
    // rules the start out.
    for (int32_t i = count - 1; i >= 0; i--) {
        o -= index[i].length;
        if (o + bytes > size) continue;
        int64_t cost = 0, covered = 0;
        bool    possible = true;
        for (int32_t j = i; covered < bytes; j++) {
            uint8_t lock = *index[j].lock;
            if (lock >= 200) {
                possible = false;
                break;
            }
            if (lock) {
                // Adding 65536 gives even empty locked blocks a cost. For example, lock 100 on
                // 65536 bytes costs (131072 x 2684354) >> 32 = 81.
                cost += ((index[j].length + 65536) * int64_t(lockCostFactor[lock])) >> 32;
                // The search is pruned once the cost reaches the best found so far, so only a
                // strictly cheaper, lower start replaces an earlier one.
                if (cost >= best) {
                    possible = false;
                    break;
                }
            }
            covered += index[j].length;
        }
        if (!possible) continue;
        best = cost;
        *offset = o;
        *entry = i;
        if (cost == 0) break;
    }
    return best;
}

bool Cache1d::fits(int64_t bytes)
{
    const int64_t n = roundUp(bytes);
    int64_t       offset = 0;
    int32_t       entry = -1;
    // This rounds and bounds the request the way allocateBlock does, but never ages locks or stops
    // the program.
    return index && n <= size && findBestFit(n, &offset, &entry) < INT32_MAX;
}

int64_t Cache1d::lockedBytes(void) const
{
    int64_t held = 0;
    for (int32_t i = 0; i < count; i++)
        if (*index[i].lock >= 200) held += index[i].length;
    return held;
}

void Cache1d::tryHarder(int64_t bytes, int64_t *offset, int32_t *entry)
{
    logPrintf("WARNING: request for %d KB block exhausted cache!\nAttempting to make it fit...\n",
              int32_t(bytes >> 10));
    // Halving the alignment affects only later roundUp calls; this request was already rounded.
    // Each failed try ages locks once, for at most count tries.
    if (alignment > 16) alignment >>= 1;
    for (int32_t tries = count; tries > 0; tries--) {
        if (findBestFit(bytes, offset, entry) < INT32_MAX) return;
        ageLocks();
    }
    report();
    fatal_exit("CACHE SPACE ALL LOCKED UP!", kCachePath);
}

void Cache1d::allocateBlock(void **owner, int64_t bytes, uint8_t *lock)
{
    int64_t n = roundUp(bytes);
    if (n > size) {
        logPrintf("Cache size: %" PRId64 "*Newhandle: 0x%08" PRIx32 ", Newbytes: %" PRId64 ", *Newlock: %d\n", size,
                  uint32_t(uintptr_t(owner)), n, *lock);
        report();
        fatal_exit("BUFFER TOO BIG TO FIT IN CACHE!", kCachePath);
    }

    // An owner holds one block. Blocks it gave up by nulling its pointer are free space now:
    // left in place, they would share its lock byte with the new block and be locked with it.
    if (OwnerSlot *held = ownerFind(owner)) {
        int32_t const i = held->entry;
        index[i] = {&cacheFreeLock, nullptr, index[i].length, 0};
        ownerRemove(owner);
    }

    int64_t offset = 0;
    int32_t first = -1;
    if (findBestFit(n, &offset, &first) >= INT32_MAX) tryHarder(n, &offset, &first);

    int64_t walked = 0;
    int32_t end = first;
    while (walked < n) {
        // A non-zero lock means the entry is a live block: nulling its owner's pointer is the
        // eviction, and the owner reloads when it finds the pointer null.
        if (*index[end].lock) *index[end].owner = nullptr;
        if (index[end].owner) ownerRemove(index[end].owner);
        walked += index[end].length;
        end++;
    }

    // Entries from here on that move to another place have their owners' slots updated.
    int32_t moved = count;
    CacheIndexEntry block = {lock, owner, n, n - bytes};
    // end equals first only when n is 0, because then the walk covered no entry.
    if (end == first) {
        // A request of nothing still gets an entry of its own, of length 0.
        growIndex();
        memmove(&index[first + 1], &index[first], size_t(count - 1 - first) * sizeof(CacheIndexEntry));
        moved = first + 1;
    } else if (end - first > 1) {
        memmove(&index[first + 1], &index[end], size_t(count - end) * sizeof(CacheIndexEntry));
        count -= end - first - 1;
        moved = first + 1;
    }
    index[first] = block;
    ownerSet(owner, first);
    *owner = reinterpret_cast<void *>(base + uintptr_t(offset));

    // rest is what the run covered beyond n. For example, 12288 bytes covered for n 8192 leaves
    // 4096 bytes of free space after the block.
    int64_t rest = walked - n;
    if (rest > 0) {
        if (first == count - 1) {
            growIndex();
            index[count - 1] = {&cacheFreeLock, nullptr, rest, 0};
        } else if (index[first + 1].lock == &cacheFreeLock) {
            index[first + 1].length += rest;
        } else {
            growIndex();
            memmove(&index[first + 2], &index[first + 1], size_t(count - 2 - first) * sizeof(CacheIndexEntry));
            index[first + 1] = {&cacheFreeLock, nullptr, rest, 0};
            moved = first + 1;
        }
    }
    for (int32_t j = moved; j < count; j++)
        if (index[j].owner) ownerSet(index[j].owner, j);
}

void Cache1d::ageLocks(void)
{
    // ageCursor keeps its place between calls, so aging walks the index backwards over successive
    // calls. With capacity 1024, each call lowers at most 64 counted entries.
    if (ageCursor >= count) ageCursor = count - 1;
    int32_t want = count - 1 < capacity / 16 ? count - 1 : capacity / 16;
    // Entries locked at 255 are not counted; the run stops once it has gone round the whole
    // index without finding another entry to count, so an index of only those cannot hang it.
    int32_t counted = 0, uncounted = 0;
    while (counted < want && uncounted < count) {
        uint8_t *lock = index[ageCursor].lock;
        if (*lock == CACHE_LOCK_PERMANENT) {
            uncounted++;
        } else {
            // Lock 1 never drops to 0, and locks of 200 to 254 are counted but left unchanged.
            if (*lock >= 2 && *lock <= 199) (*lock)--;
            counted++;
            uncounted = 0;
        }
        if (--ageCursor < 0) ageCursor = count - 1;
    }
}

void Cache1d::report(void)
{
    // Named blocks are keyed by their offset in the area. The pointer comparison below confirms
    // that a hit really is that tile.
    IntHashTable pics = {nullptr, (4 * capacity / 3) | 1};
    inthash_init(&pics);
    for (int32_t t = 0; t < namedBlockCount; t++)
        if (namedBlocks[t]) inthash_add(&pics, int32_t(uintptr_t(namedBlocks[t]) - base), t, 1);

    int64_t used = 0, overhead = 0, offset = 0;
    for (int32_t i = 0; i < count; i++) {
        const CacheIndexEntry &e = index[i];
        if (*e.lock) used += e.length;
        overhead += e.slack;
        // The last entry is not listed, though its length still enters the totals.
        if (i < count - 1) {
            if (e.owner) {
                logPrintf("CAC:%d OFS:0x%08" PRIx32 " SIZ:%" PRId64 " LCK:%d ", i, uint32_t(offset), e.length, *e.lock);
                int32_t pic = inthash_find(&pics, int32_t(offset));
                if (pic >= 0 && namedBlocks[pic] == reinterpret_cast<uint8_t *>(base + uintptr_t(offset)))
                    logPrintf("PIC:%d ", pic);
                logPrintf("OVH:%" PRId64 "\n", e.slack);
            } else {
                logPrintf("CAC:%d FREE\n", i);
            }
        }
        offset += e.length;
    }
    inthash_free(&pics);

    logPrintf("Cache size:  %d KB\nUsed:        %d KB\nRemaining:   %d KB\nBlock count: %d/%d\n", int32_t(size >> 10),
              int32_t(used >> 10), int32_t((size - used) >> 10), count, capacity);
    logPrintf("%d KB (%.2f%%) space made unusable by %d KB block alignment.\n", int32_t(overhead >> 10),
              size ? double(overhead) / double(size) * 100.0 : 0.0, alignment >> 10);
}
