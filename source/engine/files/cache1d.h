// cache1d.h: the tile cache, one big memory area handing blocks to owners' pointers. Nothing
// is freed explicitly: when space runs out the cheapest unlocked blocks are evicted by writing
// null into their owners' pointers, and owners reload when they find their pointer null.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Lock bytes: 0 free, 1..199 evictable (dearer as they rise), 200..254 never evicted,
// 255 never evicted and never aged.
enum : uint8_t {
    CACHE_LOCK_FREE = 0,
    CACHE_LOCK_RELEASED = 1,
    CACHE_LOCK_ONDEMAND = 199,
    CACHE_LOCK_PERMANENT = 255,
};

struct CacheIndexEntry {
    uint8_t *lock;     // the owner's lock byte; a static zero byte for free space
    void   **owner;    // the owner's pointer; null for free space
    int64_t  length;   // bytes, a multiple of the alignment
    int64_t  slack;    // length minus the bytes asked for
};

class Cache1d {
public:
    CacheIndexEntry *index = nullptr;
    uintptr_t        base = 0;       // start of the area, rounded up to 16
    int64_t          size = 0;       // usable bytes, a multiple of 16
    int32_t          alignment = 0;  // block lengths are multiples of this
    int32_t          capacity = 0;   // entries the index can hold
    int32_t          count = 0;      // entries in use; together they tile the whole area
    // The report names as PIC:n the block that namedBlocks[n] points at (n < namedBlockCount):
    // the tile loader hands in its table of tiles, which the cache itself knows nothing of.
    uint8_t *const  *namedBlocks = nullptr;
    int32_t          namedBlockCount = 0;

    void    init(void *area, int64_t areaSize, int32_t align);
    void    resetIndex(void);
    // Stores the block's address into *owner; the owner sets *lock before the call.
    void    allocateBlock(void **owner, int64_t bytes, uint8_t *lock);
    void    ageLocks(void);
    // The eviction cost of the cheapest place for bytes, INT32_MAX when nothing fits.
    int64_t findBestFit(int64_t bytes, int64_t *offset, int32_t *entry);
    void    tryHarder(int64_t bytes, int64_t *offset, int32_t *entry);
    void    growIndex(void);
    void    report(void);
    // Whether a request of bytes can be placed now, evicting only blocks that may go.
    bool    fits(int64_t bytes);
    // Bytes held by blocks that are never evicted (lock 200 and above).
    int64_t lockedBytes(void) const;
    // The block length a request of bytes takes.
    int64_t roundUp(int64_t bytes) const { return (bytes + alignment - 1) / alignment * alignment; }

private:
    // Where each owner's entry is, an open-addressed map kept in step with the index: an
    // allocation finds an earlier block of its owner without walking the whole index.
    struct OwnerSlot {
        void  **owner;
        int32_t entry;
    };
    std::vector<OwnerSlot> ownerSlots;
    int32_t                ownerCount = 0;
    OwnerSlot             *ownerFind(void **owner);
    void                   ownerSet(void **owner, int32_t entry);
    void                   ownerRemove(void **owner);
    void                   ownerClear(void);
};

extern Cache1d tileCache;
