// mapsnapshot.cpp: writing and checking map snapshots. The lists are walked in full before
// anything is applied, so a damaged file cannot leave a sprite in two lists or a link
// pointing past the arrays.
#include "mapsnapshot.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "fileopen.h"
#include "log.h"
#include "render_view.h"
#include "safefile.h"
#include "sectortables.h"
#include "sprite.h"
#include "userfiles.h"
#include "world.h"

namespace {

// Why the last snapshot was refused, for the log.
char problem[160];

int32_t refuse(const char *format, ...) __attribute__((format(printf, 1, 2)));
int32_t refuse(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(problem, sizeof problem, format, args);
    va_end(args);
    return 0;
}

// The head, previous and next arrays of the two list kinds, as the file holds them.
struct SnapshotLists {
    const int16_t *sectorHead, *sectorPrev, *sectorNext;
    const int16_t *statusHead, *statusPrev, *statusNext;
};

template <class T> void put(std::vector<uint8_t> *out, const T *p, size_t count)
{
    const size_t at = out->size(), n = sizeof(T) * count;
    out->resize(at + n);
    if (n) memcpy(out->data() + at, p, n);
}

int16_t readInt16(const uint8_t *p) { return int16_t(p[0] | p[1] << 8); }

// Walks list `list` of one kind: every link in range, prev mirrors next, no sprite seen twice
// (over all lists of that kind), each sprite's field naming this list. Returns false when not.
bool walkList(const int16_t *head, const int16_t *prev, const int16_t *next, int32_t list, uint8_t *seen,
              const SpriteRecord *records, bool sectorKind)
{
    int16_t at = head[list], before = -1;
    for (int32_t steps = 0; at != -1; steps++) {
        if (at < 0 || at >= kMaxSprites || steps >= kMaxSprites || seen[at]) return false;
        seen[at] = 1;
        if (prev[at] != before) return false;
        // Sprites above the file's range load as free, in no sector.
        const int32_t field = at < int32_t(kSnapshotSprites) ? (sectorKind ? records[at].sectnum : records[at].statnum)
                                                              : (sectorKind ? kNoSector : kFreeStatus);
        if (field != list) return false;
        before = at;
        at     = next[at];
    }
    return true;
}

bool inRange(const int16_t *links, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        if (links[i] < -1 || links[i] >= kMaxSprites) return false;
    return true;
}

bool checkLists(const SnapshotLists &l, const SpriteRecord *records, int32_t sectorCountIn)
{
    // Every link names a sprite or none, whatever list it belongs to.
    if (!inRange(l.sectorHead, kMaxSectors + 1) || !inRange(l.sectorPrev, kMaxSprites) ||
        !inRange(l.sectorNext, kMaxSprites) || !inRange(l.statusHead, kMaxStatus + 1) ||
        !inRange(l.statusPrev, kMaxSprites) || !inRange(l.statusNext, kMaxSprites))
        return false;
    static uint8_t seenStatus[kMaxSprites], seenSector[kMaxSprites];
    memset(seenStatus, 0, sizeof seenStatus);
    memset(seenSector, 0, sizeof seenSector);
    for (int32_t s = 0; s <= kMaxStatus; s++)
        if (!walkList(l.statusHead, l.statusPrev, l.statusNext, s, seenStatus, records, false)) return false;
    // The list of sprites in no sector is not kept in step by the engine (a sprite leaving it
    // for a sector stays linked there), so only the real sectors' lists are walked.
    for (int32_t s = 0; s < kMaxSectors; s++) {
        if (s >= sectorCountIn) {
            if (l.sectorHead[s] != -1) return false;
            continue;
        }
        if (!walkList(l.sectorHead, l.sectorPrev, l.sectorNext, s, seenSector, records, true)) return false;
    }
    for (int32_t i = 0; i < kMaxSprites; i++) {
        if (!seenStatus[i]) return false;   // every sprite is in use or free
        const bool inSector = i < int32_t(kSnapshotSprites) && records[i].statnum != kFreeStatus &&
                              records[i].sectnum >= 0 && records[i].sectnum < sectorCountIn;
        if (inSector && !seenSector[i]) return false;   // every sprite in a sector is in its list
    }
    return true;
}

bool checkStructure(const SectorRecord *sects, int32_t sc, const WallRecord *ws, int32_t wc)
{
    for (int32_t s = 0; s < sc; s++) {
        const SectorRecord &r = sects[s];
        if (r.firstwall < 0 || r.wallcount < 1 || int32_t(r.firstwall) + r.wallcount > wc) return false;
        for (int32_t w = r.firstwall; w < r.firstwall + r.wallcount; w++)
            if (ws[w].nextpoint < r.firstwall || ws[w].nextpoint >= r.firstwall + r.wallcount) return false;
    }
    for (int32_t w = 0; w < wc; w++) {
        const WallRecord &r = ws[w];
        if (r.nextpoint < 0 || r.nextpoint >= wc) return false;
        if (r.nextwall < -1 || r.nextwall >= wc || r.nextsector < -1 || r.nextsector >= sc) return false;
        if ((r.nextwall < 0) != (r.nextsector < 0)) return false;
    }
    return true;
}

}  // namespace

bool BuildMapSnapshot(std::vector<uint8_t> *out)
{
    for (int32_t i = int32_t(kSnapshotSprites); i < kMaxSprites; i++)
        if (sprites[i].statnum != kFreeStatus) return false;
    out->clear();
    const int16_t sc = sectorCount, wc = wallCount;
    put(out, &sc, 1);
    put(out, sectors, size_t(sc < 0 ? 0 : sc));
    put(out, &wc, 1);
    put(out, walls, size_t(wc < 0 ? 0 : wc));
    put(out, sprites, kSnapshotSprites);
    put(out, sectorSpriteHead, kMaxSectors + 1);
    put(out, sectorSpritePrev, kMaxSprites);
    put(out, sectorSpriteNext, kMaxSprites);
    put(out, statusSpriteHead, kMaxStatus + 1);
    put(out, statusSpritePrev, kMaxSprites);
    put(out, statusSpriteNext, kMaxSprites);
    // Before the first frame there are no column limits to keep.
    int16_t limits[4] = {};
    if (viewColumnTop && viewColumnBottom) {
        limits[0] = viewColumnTop[0], limits[1] = viewColumnTop[1];
        limits[2] = viewColumnBottom[0], limits[3] = viewColumnBottom[1];
    }
    put(out, limits, 4);
    return true;
}

const char *MapSnapshotProblem(void) { return problem; }

int32_t ApplyMapSnapshot(const uint8_t *data, size_t length)
{
    problem[0] = 0;
    if (!data || length < 2) return refuse("it is %zu bytes long, too short for its sector count", data ? length : 0);
    const int32_t sc = readInt16(data);
    if (sc < 0 || sc > kMaxGameSectors)   // the game's sector tables hold no more
        return refuse("its sector count %d is outside 0 to %d", sc, kMaxGameSectors);
    const size_t wallAt = 2 + 40 * size_t(sc);
    if (length < wallAt + 2) return refuse("it ends before its wall count");
    const int32_t wc = readInt16(data + wallAt);
    if (wc < 0 || wc > kMaxWalls) return refuse("its wall count %d is outside 0 to %d", wc, kMaxWalls);
    const size_t tailAt = wallAt + 2 + 32 * size_t(wc);
    if (length != tailAt + kSnapshotTail)
        return refuse("it is %zu bytes long where its counts call for %zu", length, tailAt + kSnapshotTail);

    // Copied out first: the file's bytes need not be aligned for the records.
    static SectorRecord inSectors[kMaxSectors];
    static WallRecord   inWalls[kMaxWalls];
    static SpriteRecord inSprites[kSnapshotSprites];
    static int16_t      sectorHead[kMaxSectors + 1], sectorPrev[kMaxSprites], sectorNext[kMaxSprites];
    static int16_t      statusHead[kMaxStatus + 1], statusPrev[kMaxSprites], statusNext[kMaxSprites];
    int16_t             limits[4];
    const uint8_t      *p = data + 2;
    auto take = [&p](void *to, size_t n) {
        memcpy(to, p, n);
        p += n;
    };
    take(inSectors, 40 * size_t(sc));
    p += 2;
    take(inWalls, 32 * size_t(wc));
    take(inSprites, sizeof inSprites);
    take(sectorHead, sizeof sectorHead);
    take(sectorPrev, sizeof sectorPrev);
    take(sectorNext, sizeof sectorNext);
    take(statusHead, sizeof statusHead);
    take(statusPrev, sizeof statusPrev);
    take(statusNext, sizeof statusNext);
    take(limits, sizeof limits);

    if (!checkStructure(inSectors, sc, inWalls, wc)) return refuse("its sectors and walls do not fit together");
    for (int32_t i = 0; i < int32_t(kSnapshotSprites); i++) {
        const SpriteRecord &s = inSprites[i];
        if (s.statnum < 0 || s.statnum > kFreeStatus) return refuse("sprite %d has the status %d", i, s.statnum);
        if (s.statnum != kFreeStatus && (s.sectnum < 0 || (s.sectnum >= sc && s.sectnum != kNoSector)))
            return refuse("sprite %d is in sector %d, not one of its %d", i, s.sectnum, sc);
    }
    const SnapshotLists lists{sectorHead, sectorPrev, sectorNext, statusHead, statusPrev, statusNext};
    if (!checkLists(lists, inSprites, sc)) return refuse("its sprite lists are broken");

    sectorCount = int16_t(sc);
    wallCount   = int16_t(wc);
    memcpy(sectors, inSectors, sizeof(SectorRecord) * size_t(sc));
    memcpy(walls, inWalls, sizeof(WallRecord) * size_t(wc));
    memcpy(sprites, inSprites, sizeof inSprites);
    for (int32_t i = int32_t(kSnapshotSprites); i < kMaxSprites; i++) {
        sprites[i]         = SpriteRecord{};
        sprites[i].sectnum = kNoSector;
        sprites[i].statnum = kFreeStatus;
    }
    memcpy(sectorSpriteHead, sectorHead, sizeof sectorHead);
    memcpy(sectorSpritePrev, sectorPrev, sizeof sectorPrev);
    memcpy(sectorSpriteNext, sectorNext, sizeof sectorNext);
    memcpy(statusSpriteHead, statusHead, sizeof statusHead);
    memcpy(statusSpritePrev, statusPrev, sizeof statusPrev);
    memcpy(statusSpriteNext, statusNext, sizeof statusNext);
    // The free list's tail and the count in use follow from the lists just checked.
    int32_t used = 0;
    for (int32_t i = 0; i < kMaxSprites; i++) used += sprites[i].statnum != kFreeStatus;
    spriteCount    = used;
    freeSpriteTail = -1;
    for (int16_t at = statusSpriteHead[kFreeStatus]; at >= 0; at = statusSpriteNext[at]) freeSpriteTail = at;
    // The next view-window set-up recomputes the limits; without the tables there is nothing to set.
    if (viewColumnTop && viewColumnBottom) {
        viewColumnTop[0] = limits[0], viewColumnTop[1] = limits[1];
        viewColumnBottom[0] = limits[2], viewColumnBottom[1] = limits[3];
    }
    return 1;
}

namespace {

bool snapshotName(int32_t n, char *name, size_t size)
{
    if (n < 0 || n > 9) return false;
    snprintf(name, size, "save%1d.gam", n);
    return true;
}

}  // namespace

int32_t SaveMapSnapshot(int32_t n)
{
    char name[16];
    if (!snapshotName(n, name, sizeof name)) return 0;
    std::vector<uint8_t> bytes;
    if (!BuildMapSnapshot(&bytes)) {
        logPrintf("Map snapshot %s not saved: sprites numbered %zu and above are in use\n",
                  filePathShown(name).c_str(), kSnapshotSprites);
        return 0;
    }
    errno = 0;
    if (SafeWriteFile(name, bytes.data(), bytes.size()) != 0) {
        const int error = errno;
        logPrintf("Map snapshot %s not saved: %s\n", filePathShown(name).c_str(), strerror(error ? error : EIO));
        return 0;
    }
    return 1;
}

int32_t LoadMapSnapshot(int32_t n)
{
    char name[16];
    if (!snapshotName(n, name, sizeof name)) return 0;
    // No snapshot is longer than the largest world the game holds.
    static std::vector<uint8_t> bytes(2 + 40 * size_t(kMaxGameSectors) + 2 + 32 * size_t(kMaxWalls) + kSnapshotTail);
    errno = 0;
    const std::string from = userfileReadPath(name);
    const int32_t     got  = SafeReadFile(from.c_str(), bytes.data(), int32_t(bytes.size()));
    if (got < 0) {
        // Not there, no regular file, unreadable (the system's reason) or longer than any snapshot.
        const int   error = errno;
        const char *why   = got == kSafeMissing ? strerror(error ? error : ENOENT)
                            : error == EINVAL   ? "not a regular file"
                            : error             ? strerror(error)
                                                : "it is longer than any snapshot";
        logPrintf("Map snapshot %s not loaded: %s\n", filePathShown(from.empty() ? name : from.c_str()).c_str(), why);
        return 0;
    }
    if (ApplyMapSnapshot(bytes.data(), size_t(got))) return 1;
    logPrintf("Map snapshot %s not loaded: %s\n", filePathShown(from.c_str()).c_str(), problem);
    return 0;
}
