// tiles.cpp: the tile tables, the ART file reader and tiles made resident on demand. The
// reader keeps one ART file open between reads so that tiles read in file order need
// neither a new open nor a seek; tiles from zip containers or definition files are kept
// LZ4-compressed in memory and decompressed straight into the cache.
#include "tiles.h"

#include <lz4.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cache1d.h"
#include "crc32.h"
#include "filebuf.h"
#include "gamehooks.h"
#include "log.h"
#include "osd.h"
#include "palette.h"
#include "util.h"
#include "vfs.h"
#include "voxel.h"

// Every table here is indexed by tile number. ART headers naming tiles at or above MAXARTTILES are
// refused, so the reader fills only tiles below that. Tiles from there up to MAXTILES are set only
// through the setters in this file.
TileSize tileSizes[MAXTILES];
uint8_t *tileData[MAXTILES];
uint8_t  tileLocks[MAXTILES];
TileAnim tileAnims[MAXTILES];
uint8_t  tilePicSizes[MAXTILES];
// 0..199 are numbered ART files, 200..219 are per-map files, and ARTFILE_INMEMORY marks tiles
// packed by tileSetData. artRestorePerMapTiles selects tiles by this number being at least
// MAXARTFILES.
uint8_t  tileFileNums[MAXTILES];
// Byte offset of the tile's pixels in its ART file. artLoadFile sets it only for files outside a
// zip container; tileLoadData seeks to it.
int64_t  tileFileOffsets[MAXTILES];
// Each entry is a malloc'd LZ4 block of the tile's pixels and is released through freeCompressed.
// The length of the packed data is in tileCompressedSizes.
uint8_t *tileCompressedData[MAXTILES];
int32_t  tileCompressedSizes[MAXTILES];
// One bit per tile: bit tile&7 of byte tile>>3. When set, tileLoadData takes the pixels from
// tileCompressedData instead of the ART file, and leaves the buffer untouched when there is no
// packed data.
uint8_t  tileInMemoryBits[MAXTILES / 8];
// Cleared on each loadpics.
uint8_t  tileDrawnBits[MAXTILES / 8];
TileLink tileLink[MAXTILES];
// tileAnimOffset shifts this right by a tile's speed before picking a frame.
int32_t  tileAnimClock;

// The cache size used when loadpics is given -1.
static constexpr int64_t  kDefaultCacheSize = 0x99999960;
// An ART file may start with these two little-endian words before its version; artHeaderFault
// compares the first 4 and next 4 bytes read against them.
static constexpr uint32_t kArtMagic0 = 'Z' | 'E' << 8 | 'L' << 16 | uint32_t('K') << 24;
static constexpr uint32_t kArtMagic1 = 'O' | 'A' << 8 | 'R' << 16 | uint32_t('T') << 24;

// The ART reader.
static char    artPattern[256];
// The ART file kept open between tileLoadData calls, or -1 when none is open.
static int32_t artHandle = -1;
// The file number artHandle was opened for; tileLoadData reopens only when a tile's file number
// differs from it.
static int32_t artCurrentFile = -1;
// Where the next read from artHandle starts. It is -1 after a failed read, which no offset equals,
// so the next load seeks.
static int64_t artPosition;
// The map name with its extension replaced by "_XX.art"; empty when no per-map ART is active.
// artFileName writes the two digits at artPerMapDigits into a copy.
static char    artPerMapName[256];
static int32_t artPerMapDigits;

int32_t artFilesRead;

// The cache area that loadpics maps.
static void   *cacheArea;
// Kept because utilUnmap needs the length that was mapped.
static int64_t cacheAreaSize;

// The tables as they were before per-map ART was loaded.
struct PerMapBackup {
    uint8_t  *fileNums;
    int64_t  *fileOffsets;
    TileSize *sizes;
    TileAnim *anims;
    uint8_t  *inMemoryBits;
    uint8_t **compressedData;
    int32_t  *compressedSizes;
    TileLink *links;
};
static PerMapBackup perMapBackup;

// The cache's statistics, its blocks named by the tiles they hold.
static int32_t osdcmd_cacheinfo(const OsdFuncParm *)
{
    tileCache.report();
    return 0;
}

// The unsigned cast turns negative tiles into huge values, so a single compare rejects both ends.
static bool tileInRange(int32_t tile) { return uint32_t(tile) < uint32_t(MAXTILES); }

static void setInMemoryBit(int32_t tile, bool on)
{
    if (on)
        tileInMemoryBits[tile >> 3] |= uint8_t(1 << (tile & 7));
    else
        tileInMemoryBits[tile >> 3] &= uint8_t(~(1 << (tile & 7)));
}

int32_t tileIsInMemory(int32_t tile) { return tileInRange(tile) && (tileInMemoryBits[tile >> 3] >> (tile & 7) & 1); }

static void freeCompressed(int32_t tile)
{
    // free of a null pointer does nothing, so this may be called for a tile that has no packed
    // data.
    free(tileCompressedData[tile]);
    tileCompressedData[tile] = nullptr;
    tileCompressedSizes[tile] = 0;
}

static void artResetReader(void)
{
    // Forgets the reader's file without closing it; used only when the handle is already closed or
    // was never open.
    artHandle = -1;
    artCurrentFile = -1;
    artPosition = 0;
}

static void artCloseCurrent(void)
{
    vfsClose(artHandle);
    artResetReader();
}

// A tile too large for the whole cache is refused here rather than ending the program
// inside the cache.
static bool tileFitsCache(int32_t tile, int64_t bytes)
{
    // tileCache.count is 0 after artShutdown, so no tile fits until loadpics has set up the cache
    // again. The request is rounded the way the cache rounds blocks before it is compared with the
    // whole cache.
    if (tileCache.count > 0 && tileCache.roundUp(bytes) <= tileCache.size) return true;
    logPrintf("Tile %d (%dx%d) does not fit in the tile cache\n", tile, tileSizes[tile].width, tileSizes[tile].height);
    return false;
}

// --- sizes and animation ------------------------------------------------------

static uint8_t sizeExponent(int32_t dimension)
{
    // Returns the largest k in 2..14 with 2^k <= dimension, and 1 otherwise. For example, 100
    // gives 6 (64 <= 100 < 128), while 0 and 3 both give 1.
    uint8_t e = 1;
    for (uint8_t k = 2; k <= 14; k++)
        if ((int32_t(1) << k) <= dimension) e = k;
    return e;
}

void tileUpdatePicSize(int32_t tile)
{
    if (!tileInRange(tile)) return;
    // For a 64x100 tile: 6 | 6<<4 = 0x66.
    tilePicSizes[tile] = uint8_t(sizeExponent(tileSizes[tile].width) | sizeExponent(tileSizes[tile].height) << 4);
}

static void updateAllPicSizes(void)
{
    for (int32_t t = 0; t < MAXTILES; t++) tileUpdatePicSize(t);
}

void tileSetSize(int32_t tile, int32_t width, int32_t height)
{
    if (!tileInRange(tile)) return;
    // The pic size is recomputed at once so tilePicSizes never lags behind a size change.
    tileSizes[tile] = {int16_t(width), int16_t(height)};
    tileUpdatePicSize(tile);
}

int32_t tileGetSize(int32_t tile)
{
    if (!tileInRange(tile)) return 0;
    // Width in the low 16 bits and height in the high 16 bits, so 64x100 gives 0x00640040.
    return int32_t(uint16_t(tileSizes[tile].width) | uint32_t(uint16_t(tileSizes[tile].height)) << 16);
}

// Word layout: bits 0-5 hold frames, 6-7 the type, 8-15 the x offset, 16-23 the y offset, 24-27
// the speed and 28-31 extra. The type bits stay in place inside speedType. Example: 0x8A00FE85
// gives 5 frames, x -2, y 0, speedType 0x8A (forward, speed 10) and extra 8.
void artUnpackAnim(int32_t tile, uint32_t word)
{
    TileAnim &a = tileAnims[tile];
    a.frameCount = uint8_t(word & 63);
    a.xOffset = int8_t(uint8_t(word >> 8));
    a.yOffset = int8_t(uint8_t(word >> 16));
    a.speedType = uint8_t((word >> 24 & 15) | (word & 0xC0));
    a.extra = uint8_t(word >> 28);
}

int32_t tileAnimOffset(int32_t tile, int32_t)
{
    if (!tileInRange(tile)) return 0;
    const TileAnim &a = tileAnims[tile];
    uint32_t        n = a.frameCount;
    if (!n) return 0;
    // Example with 3 frames, speed 2 and clock 20: t = 5. Forward gives 5 % 4 = 1, backward gives
    // -1. Oscillate gives r = 5 % 6 = 5 and then 6 - 5 = 1, running through 0,1,2,3,2,1.
    uint32_t t = uint32_t(tileAnimClock >> (a.speedType & 15));
    switch (a.speedType & 0xC0) {
    case TILEANIM_FORWARD: return int32_t(t % (n + 1));
    case TILEANIM_BACKWARD: return -int32_t(t % (n + 1));
    case TILEANIM_OSCILLATE: {
        uint32_t r = t % (2 * n);
        return int32_t(r < n ? r : 2 * n - r);
    }
    // Type bits of 0 mean no animation.
    default: return 0;
    }
}

// --- in-memory tiles and deletion -------------------------------------------------

void tileSetData(int32_t tile, int32_t size, const uint8_t *pixels)
{
    if (!tileInRange(tile) || size < 0) return;
    // The buffer is sized for LZ4's worst case, then shrunk to the packed length once that is
    // known.
    int32_t bound = LZ4_compressBound(size);
    char   *packed = static_cast<char *>(xmalloc(size_t(bound)));
    int32_t packedSize = LZ4_compress_fast(reinterpret_cast<const char *>(pixels), packed, size, bound, 1);
    freeCompressed(tile);
    // On failure the tile has neither packed data nor the in-memory bit, so tileLoadData falls
    // back to its file entry.
    if (packedSize <= 0) {
        free(packed);
        setInMemoryBit(tile, false);
        return;
    }
    tileCompressedData[tile] = static_cast<uint8_t *>(xrealloc(packed, size_t(packedSize)));
    tileCompressedSizes[tile] = packedSize;
    setInMemoryBit(tile, true);
    // This value is at least MAXARTFILES, so artRestorePerMapTiles treats a packed tile like a
    // per-map one and puts back its backed-up entry.
    tileFileNums[tile] = ARTFILE_INMEMORY;
}

// With the bit set and no packed data, tileLoadData leaves the tile's block as it is. artLoadFile
// also refuses a per-map file that covers such a tile.
void tileSetDummy(int32_t tile)
{
    if (!tileInRange(tile)) return;
    setInMemoryBit(tile, true);
    freeCompressed(tile);
}

// Releases the lock and forgets the block but keeps the packed data and voxel. artReadTilePixels
// relies on this for empty per-map tiles, whose packed pointers the backup still holds.
void tileSoftDelete(int32_t tile)
{
    if (!tileInRange(tile)) return;
    tileSizes[tile] = {0, 0};
    tilePicSizes[tile] = 0;
    tileLocks[tile] = CACHE_LOCK_RELEASED;
    tileData[tile] = nullptr;
    setInMemoryBit(tile, false);
    tileAnims[tile] = {};
}

void tileDelete(int32_t tile)
{
    if (!tileInRange(tile)) return;
    tileSoftDelete(tile);
    freeCompressed(tile);
    voxelUndefine(tile);
}

// --- ART files -------------------------------------------------------------------

const char *artFileName(int32_t fileNum)
{
    // The name is built in this static buffer, so each call overwrites what the previous one
    // returned.
    static char name[256];
    if (fileNum < MAXARTFILES) {
        snprintf(name, sizeof name, artPattern, fileNum);
    } else {
        // Per-map numbers write their two digits into a copy of the template. For map "e1l1.map"
        // and file 213, this gives "e1l1_13.art".
        memcpy(name, artPerMapName, sizeof name);
        name[artPerMapDigits] = char('0' + (fileNum - MAXARTFILES) / 10);
        name[artPerMapDigits + 1] = char('0' + (fileNum - MAXARTFILES) % 10);
    }
    return name;
}

static bool artRangeValid(const ArtHeader &h)
{
    return uint32_t(h.firstTile) < uint32_t(MAXARTTILES) && uint32_t(h.lastTile) < uint32_t(MAXARTTILES);
}

// What is wrong with a header, if anything. A header cut short is no ART file either.
enum class HeaderFault { None, Short, Magic, Version, Range, Order };

// The 12-byte read fills numTiles, firstTile and lastTile, which are adjacent int32 fields in
// ArtHeader. numTiles itself is never checked. The version is checked before the range, and the
// range before the order.
static HeaderFault artHeaderFault(int32_t handle, ArtHeader *header)
{
    uint32_t first = 0, second = 0;
    *header = {};
    if (vfsRead(handle, &first, 4) != 4) return HeaderFault::Short;
    if (first == kArtMagic0) {
        if (vfsRead(handle, &second, 4) != 4) return HeaderFault::Short;
        if (second != kArtMagic1) return HeaderFault::Magic;
        if (vfsRead(handle, &header->version, 4) != 4) return HeaderFault::Short;
    } else {
        header->version = int32_t(first);
    }
    if (vfsRead(handle, &header->numTiles, 12) != 12) return HeaderFault::Short;
    if (header->version != 1) return HeaderFault::Version;
    if (!artRangeValid(*header)) return HeaderFault::Range;
    if (header->lastTile < header->firstTile) return HeaderFault::Order;
    return HeaderFault::None;
}

static const char *headerFaultMessage(HeaderFault fault)
{
    switch (fault) {
    case HeaderFault::None: return nullptr;
    case HeaderFault::Short:
    case HeaderFault::Magic: return "loadpics: Invalid art file, %s\n";
    case HeaderFault::Version: return "loadpics: Invalid art file version in %s\n";
    case HeaderFault::Range: return "loadpics: Invalid localtilestart or localtileend in %s\n";
    case HeaderFault::Order: return "loadpics: localtileend < localtilestart in %s\n";
    }
    return nullptr;
}

// Why the first numbered ART file the last loadpics could not use was refused, in words a
// player can act on: which file, and what is wrong with it (or with the group holding it).
static char artProblem[320];

static void noteHeaderFault(int32_t handle, const char *name, const ArtHeader &h, HeaderFault fault)
{
    // Only the first fault of a load is kept; loadpics empties artProblem before it starts.
    if (artProblem[0] || fault == HeaderFault::None) return;
    switch (fault) {
    // The wording of a short read is left to vfsDescribeShortRead, which is given the same buffer.
    case HeaderFault::Short: vfsDescribeShortRead(handle, name, "its header", artProblem, sizeof artProblem); break;
    case HeaderFault::Magic:
        snprintf(artProblem, sizeof artProblem,
                 "\"%s\" is not a tile file: it starts with half of a tile file's signature.", name);
        break;
    case HeaderFault::Version:
        snprintf(artProblem, sizeof artProblem, "\"%s\" is not a tile file: its version is %d, not 1.", name, h.version);
        break;
    case HeaderFault::Range:
        snprintf(artProblem, sizeof artProblem, "\"%s\" is damaged: its tiles %d to %d are outside 0 to %d.", name,
                 h.firstTile, h.lastTile, MAXARTTILES - 1);
        break;
    case HeaderFault::Order:
        snprintf(artProblem, sizeof artProblem, "\"%s\" is damaged: its last tile %d comes before its first, %d.", name,
                 h.lastTile, h.firstTile);
        break;
    case HeaderFault::None: break;
    }
}

const char *artLoadProblem(void) { return artProblem; }

// Reads the header; a bad one is logged, the handle closed and 1 returned. With `note`, the
// first bad one is also kept as the load's problem.
static int32_t readHeader(int32_t handle, const char *name, ArtHeader *header, bool note)
{
    // On failure the handle is already closed, so callers must not close it again. On success it
    // stays open just past the header.
    const HeaderFault fault = artHeaderFault(handle, header);
    if (fault == HeaderFault::None) return 0;
    logPrintf(headerFaultMessage(fault), name);
    if (note) noteHeaderFault(handle, name, *header, fault);
    vfsClose(handle);
    return 1;
}

int32_t artReadHeader(int32_t handle, const char *name, ArtHeader *header)
{
    return readHeader(handle, name, header, false);
}

void artReadTileInfo(int32_t handle, const ArtHeader *header)
{
    // After the header come n int16 widths, n int16 heights and n uint32 animation words, in that
    // order. For tiles 10..12 that is 6 + 6 + 12 bytes.
    int32_t               n = header->lastTile - header->firstTile + 1;
    std::vector<int16_t>  widths(static_cast<size_t>(n)), heights(static_cast<size_t>(n));
    std::vector<uint32_t> anims(static_cast<size_t>(n));
    vfsRead(handle, widths.data(), 2 * n);
    vfsRead(handle, heights.data(), 2 * n);
    vfsRead(handle, anims.data(), 4 * n);
    for (int32_t i = 0; i < n; i++) {
        int32_t tile = header->firstTile + i;
        // A negative size has no pixels: the tile is empty.
        if (widths[i] < 0 || heights[i] < 0) widths[i] = heights[i] = 0;
        tileSizes[tile] = {widths[i], heights[i]};
        artUnpackAnim(tile, anims[i]);
    }
}

void artReadTilePixels(int32_t handle, const ArtHeader *header, int32_t fileNum)
{
    // A tile whose pixels are not all in the file is left empty: its size alone must not
    // make the reader allocate and pack what is not there.
    int64_t left = int64_t(vfsLength(handle)) - vfsTell(handle);
    for (int32_t tile = header->firstTile; tile <= header->lastTile; tile++) {
        int32_t size = int32_t(tileSizes[tile].width) * tileSizes[tile].height;
        // Tiles with pixels are re-marked ARTFILE_INMEMORY by tileSetData, which is also at least
        // MAXARTFILES. This line matters for the tiles left empty.
        if (fileNum >= MAXARTFILES) tileFileNums[tile] = uint8_t(fileNum);  // so a restore finds it
        if (size > left) {
            logPrintf("loadpics: tile %d of \"%s\" is cut short\n", tile, artFileName(fileNum));
            size = 0;
        }
        FileBuffer pixels{};
        // The container's length is only a claim: the pixels are read as they arrive.
        if (size > 0 && fileReadPart(handle, size, &pixels) != FILEBUF_OK) {
            logPrintf("loadpics: tile %d of \"%s\" is cut short\n", tile, artFileName(fileNum));
            // Setting `left` to 0 makes every later tile of this file count as cut short too.
            left = 0;
            size = 0;
        }
        if (size > 0) {
            left -= size;
            tileSetData(tile, size, pixels.data);
        } else if (fileNum < MAXARTFILES) {
            tileDelete(tile);
        } else {
            tileSoftDelete(tile);
        }
        fileBufferFree(&pixels);
    }
}

// Reads 16 bytes with no magic accepted: the version must come first. Returns -1 for a bad header.
int32_t artCheckHeaderBuffer(const uint8_t *buffer, int32_t *firstTile, int32_t *lastTile)
{
    ArtHeader h;
    memcpy(&h, buffer, sizeof h);
    if (h.version != 1 || !artRangeValid(h) || h.lastTile < h.firstTile) return -1;
    *firstTile = h.firstTile;
    *lastTile = h.lastTile;
    return 0;
}

int32_t artCheckUnitBuffer(const uint8_t *buffer, int32_t length)
{
    // The shortest valid unit is the 16-byte header plus one width (2), one height (2), one
    // animation word (4) and one pixel, 25 bytes in all. -3 means the unit holds more than one
    // tile.
    if (length < int32_t(sizeof(ArtHeader)) + 2 + 2 + 4 + 1) return -1;
    int32_t first, last;
    if (artCheckHeaderBuffer(buffer, &first, &last)) return -2;
    if (first != last) return -3;
    return 0;
}

int32_t artLoadFile(int32_t fileNum)
{
    const char *name = artFileName(fileNum);
    int32_t     handle = vfsOpen(name, 0);
    if (handle < 0) return -1;
    ArtHeader header;
    // Only numbered files record a load problem.
    if (readHeader(handle, name, &header, fileNum < MAXARTFILES)) return 1;

    if (fileNum >= MAXARTFILES) {
        // Every tile is checked before any table changes, so a refused per-map file leaves the
        // tables as they were.
        for (int32_t t = header.firstTile; t <= header.lastTile; t++) {
            if (tileIsInMemory(t) || tileLocks[t] > CACHE_LOCK_ONDEMAND) {
                logPrintf("loadpics: per-map ART file \"%s\": tile %d has dummytile or is locked\n", name, t);
                vfsClose(handle);
                return -3;
            }
        }
        for (int32_t t = header.firstTile; t <= header.lastTile; t++) {
            // Drops resident pixels so the next load reads the per-map ones.
            tileData[t] = nullptr;
            tileLocks[t] = CACHE_LOCK_RELEASED;
        }
    }

    artReadTileInfo(handle, &header);

    // Pixels from a zip container are read and packed now. Otherwise only offsets are recorded,
    // and tileLoadData reads the pixels on demand.
    if (vfsIsZipHandle(handle)) {
        artReadTilePixels(handle, &header, fileNum);
        vfsClose(handle);
        return 0;
    }

    // Pixels follow the tile tables in tile order. With no magic, 3 tiles of 4x4, 8x2 and 0x0
    // start at 40, giving offsets 40, 56 and 72.
    int64_t offset = vfsSeek(handle, 0, SEEK_CUR);
    for (int32_t t = header.firstTile; t <= header.lastTile; t++) {
        tileFileNums[t] = uint8_t(fileNum);
        tileFileOffsets[t] = offset;
        offset += int64_t(tileSizes[t].width) * tileSizes[t].height;
    }
    vfsClose(handle);
    return 0;
}

int32_t loadpics(const char *pattern, int64_t cacheSize)
{
    snprintf(artPattern, sizeof artPattern, "%s", pattern);
    memset(tileSizes, 0, sizeof tileSizes);
    memset(tileAnims, 0, sizeof tileAnims);
    // -1 in both fields means no replacement and no rotation source.
    for (TileLink &l : tileLink) l = {-1, -1};

    artFilesRead  = 0;
    artProblem[0] = 0;
    // Missing numbers return -1 and do not stop the loop, so gaps in the numbering are skipped.
    for (int32_t n = 0; n < MAXARTFILES; n++)
        if (artLoadFile(n) == 0) artFilesRead++;
    // This is written only when nothing was read and no header fault was noted first.
    if (artFilesRead == 0 && !artProblem[0]) {
        const std::string first = artFileName(0);
        snprintf(artProblem, sizeof artProblem, "No tile file was found (%s and those numbered after it).",
                 first.c_str());
    }

    memset(tileDrawnBits, 0, sizeof tileDrawnBits);
    // A previous area is unmapped first, which also clears every tileData pointer into it.
    if (cacheArea) artShutdown();
    int64_t     size = cacheSize == -1 ? kDefaultCacheSize : cacheSize;
    MemPair area = utilMapAnonymous(nullptr, size_t(size));
    if (!area.address) utilOutOfMemory();
    cacheArea = area.address;
    cacheAreaSize = size;
    static bool cacheinfoRegistered;   // the command comes with the first cache
    if (!cacheinfoRegistered) {
        cacheinfoRegistered = true;
        OSD_RegisterFunction("cacheinfo", "cacheinfo: displays cache statistics", osdcmd_cacheinfo);
    }
    // Lets the cacheinfo report name blocks by tile.
    tileCache.namedBlocks = tileData;
    tileCache.namedBlockCount = MAXTILES - 1;
    tileCache.init(cacheArea, cacheAreaSize, 0);

    updateAllPicSizes();
    // Tiles are read on demand from here on, starting with a fresh open.
    artResetReader();
    return 0;
}

void artShutdown(void)
{
    // The reader is closed even when there is no cache area.
    artCloseCurrent();
    if (!cacheArea) return;
    utilUnmap(cacheArea, size_t(cacheAreaSize));
    cacheArea = nullptr;
    cacheAreaSize = 0;
    // Every block went with the area.
    memset(tileData, 0, sizeof tileData);
    memset(voxelData, 0, sizeof voxelData);
    memset(voxelBytes, 0, sizeof voxelBytes);
    memset(voxelLevelOk, 0, sizeof voxelLevelOk);
    // A zero count makes tileFitsCache refuse every tile until the next loadpics.
    tileCache.count = 0;
}

// --- pixels ----------------------------------------------------------------------

void tileLoadData(int32_t tile, int32_t size, uint8_t *buffer)
{
    // A turned copy ignores its own file entry. The source is made resident, then turned into this
    // tile's block; the source may itself be a turned copy.
    int16_t source = tileLink[tile].rotationSource;
    if (source != -1) {
        if (!tileData[source]) tileLoad(source);
        if (tileData[tile]) tileCopyRotated(tile);
        return;
    }

    if (tileIsInMemory(tile)) {
        if (tileCompressedData[tile])
            LZ4_decompress_safe(reinterpret_cast<const char *>(tileCompressedData[tile]), reinterpret_cast<char *>(buffer),
                                tileCompressedSizes[tile], size);
        // PollGameClock follows each slow step here and below.
        PollGameClock();
        return;
    }

    // Tiles read from the same file in order reuse the open handle.
    if (tileFileNums[tile] != artCurrentFile) {
        artCloseCurrent();
        const char *name = artFileName(tileFileNums[tile]);
        int32_t     handle = vfsOpenInGameDir(name, 0);
        PollGameClock();
        if (handle < 0) {
            logPrintf("Failed opening ART file \"%s\"!\n", name);
            // On failure the reader stays closed and the buffer is left untouched.
            return;
        }
        artHandle = handle;
        artCurrentFile = tileFileNums[tile];
        artPosition = 0;
    }

    int64_t offset = tileFileOffsets[tile];
    if (offset > INT32_MAX) return;  // past what a file position can name
    // After reading a 16-byte tile at 40, artPosition is 56, so a tile at 56 is read without a
    // seek.
    if (offset != artPosition) {
        vfsSeek(artHandle, int32_t(offset), SEEK_SET);
        PollGameClock();
    }
    int32_t got = vfsRead(artHandle, buffer, size);
    PollGameClock();
    artPosition = got >= 0 ? offset + got : -1;
}

// For heights 5..511 that are not powers of two, this is the next power minus the height. Height
// 100 gives e = 6 and 128 - 100 = 28; height 257 gives 512 - 257 = 255. Because sizeExponent's
// floor is 1, height 1 gives 3 and height 3 gives 1.
static int32_t columnOverrun(int32_t height)
{
    int32_t e = sizeExponent(height);
    if (height <= 0 || height > 511 || height == (1 << e)) return 0;
    return (2 << e) - height;
}

int32_t tileOverrunBytes(int32_t width, int32_t height)
{
    int32_t a = columnOverrun(width), b = columnOverrun(height);
    return a > b ? a : b;
}

void tileFillOverrun(uint8_t *pixels, int32_t width, int32_t height)
{
    int32_t size = width * height;
    if (!pixels || width <= 0 || height <= 0) return;
    // The source index wraps with i % size, so a tile smaller than its overrun repeats. A 1x1 tile
    // copies pixel 0 into the next three bytes.
    for (int32_t i = 0, n = tileOverrunBytes(width, height); i < n; i++) pixels[size + i] = pixels[i % size];
}

int32_t tileLoadResident(int32_t tile)
{
    int32_t width = tileSizes[tile].width, height = tileSizes[tile].height;
    if (width <= 0 || height <= 0) return 0;
    int32_t size = width * height;
    if (!tileData[tile]) {
        // The block includes the overrun bytes: a 64x100 tile takes 6400 + 28 = 6428.
        int64_t block = int64_t(size) + tileOverrunBytes(width, height);
        if (!tileFitsCache(tile, block)) return 0;
        tileLocks[tile] = CACHE_LOCK_ONDEMAND;
        // The cache is given the tileData slot to fill with the block's address and the lock byte
        // that guards it.
        tileCache.allocateBlock(reinterpret_cast<void **>(&tileData[tile]), block, &tileLocks[tile]);
    }
    tileLoadData(tile, size, tileData[tile]);
    // A turned copy has swapped its sides by now, which leaves the spare bytes' count alone.
    tileFillOverrun(tileData[tile], tileSizes[tile].width, tileSizes[tile].height);
    // Returns 1 only when the tile is resident with both sides positive.
    return tileData[tile] && tileSizes[tile].width > 0 && tileSizes[tile].height > 0;
}

int32_t tileLoad(int16_t tile)
{
    // The int16 is cast to uint16, so negative tiles are refused as out of range.
    if (uint16_t(tile) >= MAXTILES) return 0;
    return tileLoadResident(tile);
}

uint8_t *tileCreate(int32_t tile, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || !tileInRange(tile)) return nullptr;
    int64_t size = int64_t(width) * height;
    tileSizes[tile] = {int16_t(width), int16_t(height)};
    int64_t block = size + tileOverrunBytes(width, height);
    // On refusal the size is reset, so the tile does not claim pixels it lacks.
    if (!tileFitsCache(tile, block)) {
        tileSizes[tile] = {0, 0};
        return nullptr;
    }
    // A permanent lock, unlike the on-demand lock of loaded tiles.
    tileLocks[tile] = CACHE_LOCK_PERMANENT;
    tileCache.allocateBlock(reinterpret_cast<void **>(&tileData[tile]), block, &tileLocks[tile]);
    // A new tile is blank, not whatever the block held, and so is what follows it.
    memset(tileData[tile], 0, size_t(block));
    tileUpdatePicSize(tile);
    tileAnims[tile] = {};
    return tileData[tile];
}

uint32_t tileGetCRC32(int32_t tile)
{
    if (!tileInRange(tile)) return 0;
    int32_t width = tileSizes[tile].width, height = tileSizes[tile].height;
    if (width <= 0 || height <= 0) return 0;
    // Pixels are read into a zeroed temporary buffer rather than the cache, so the tile does not
    // become resident. A dummy tile hashes as zeros.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height), 0);
    tileLoadData(tile, int32_t(pixels.size()), pixels.data());
    return crc32Update(pixels.data(), pixels.size(), 0);
}

// --- per-map ART -------------------------------------------------------------------

template <typename T> static T *backupOf(const T *table, size_t count)
{
    T *copy = static_cast<T *>(xmalloc(sizeof(T) * count));
    memcpy(copy, table, sizeof(T) * count);
    return copy;
}

void artRestorePerMapTiles(void)
{
    artPerMapName[0] = 0;
    // A reader holding a per-map file is closed, since its name template is about to be cleared.
    if (artCurrentFile >= MAXARTFILES) artCloseCurrent();
    if (!perMapBackup.fileNums) return;

    const PerMapBackup &b = perMapBackup;
    // Tiles are picked by a file number of at least MAXARTFILES. This covers per-map tiles and
    // ARTFILE_INMEMORY tiles alike. File numbers are restored last because the earlier loops
    // select tiles by them.
    for (int32_t t = 0; t < MAXTILES; t++) {
        if (tileFileNums[t] < MAXARTFILES) continue;
        tileLocks[t] = CACHE_LOCK_RELEASED;
        tileData[t] = nullptr;
        tileFileOffsets[t] = b.fileOffsets[t];
        tileSizes[t] = b.sizes[t];
        tileAnims[t] = b.anims[t];
        tileLink[t] = b.links[t];
    }
    memcpy(tileInMemoryBits, b.inMemoryBits, sizeof tileInMemoryBits);
    for (int32_t t = 0; t < MAXARTTILES; t++) {
        if (tileFileNums[t] < MAXARTFILES) continue;
        // Packed data set since the backup is freed, unless it is the backed-up block itself.
        if (tileCompressedData[t] != b.compressedData[t]) {
            free(tileCompressedData[t]);
            tileCompressedData[t] = b.compressedData[t];
        }
        tileCompressedSizes[t] = b.compressedSizes[t];
    }
    for (int32_t t = 0; t < MAXTILES; t++)
        if (tileFileNums[t] >= MAXARTFILES) tileFileNums[t] = b.fileNums[t];

    free(b.fileNums);
    free(b.fileOffsets);
    free(b.sizes);
    free(b.anims);
    free(b.inMemoryBits);
    free(b.compressedData);
    free(b.compressedSizes);
    free(b.links);
    // An empty backup marks that no per-map ART is in effect.
    perMapBackup = {};
    updateAllPicSizes();
}

void artClearPerMapArt(void)
{
    if (perMapBackup.fileNums) artRestorePerMapTiles();
}

void artLoadPerMapArt(const char *mapName)
{
    // Any previous map's per-map ART is undone first.
    if (perMapBackup.fileNums) artRestorePerMapTiles();

    size_t length = strlen(mapName);
    // Leaves room within the 256-byte buffer for "_XX.art" and its terminator.
    if (length + 7 > 255) return;
    memcpy(artPerMapName, mapName, length + 1);
    const char *dot = strrchr(artPerMapName, '.');
    size_t      at = dot ? size_t(dot - artPerMapName) : length;
    // "e1l1.map" becomes "e1l1_XX.art"; a name with no dot gets the suffix appended.
    memcpy(artPerMapName + at, "_XX.art", 8);
    artPerMapDigits = int32_t(at + 1);
    artPerMapName[at + 1] = artPerMapName[at + 2] = '0';

    // File 00 is probed first. Without it no backup is taken and per-map ART stays off.
    int32_t handle = vfsOpenInGameDir(artPerMapName, 0);
    if (handle < 0) {
        artPerMapName[0] = 0;
        return;
    }
    vfsClose(handle);

    perMapBackup.fileNums = backupOf(tileFileNums, MAXTILES);
    perMapBackup.fileOffsets = backupOf(tileFileOffsets, MAXTILES);
    perMapBackup.sizes = backupOf(tileSizes, MAXTILES);
    perMapBackup.anims = backupOf(tileAnims, MAXTILES);
    perMapBackup.inMemoryBits = backupOf(tileInMemoryBits, sizeof tileInMemoryBits);
    perMapBackup.compressedData = backupOf(tileCompressedData, MAXTILES);
    perMapBackup.compressedSizes = backupOf(tileCompressedSizes, MAXTILES);
    perMapBackup.links = backupOf(tileLink, MAXTILES);

    // If file 200 fails for any reason, or a later file fails for any reason other than not being
    // found, all is undone. A missing later file just ends the run, so _00 and _01 present with
    // _02 missing keeps both.
    for (int32_t n = MAXARTFILES; n < MAXARTFILES + MAXPERMAPARTFILES; n++) {
        int32_t result = artLoadFile(n);
        if (result == 0) continue;
        if (n == MAXARTFILES || result != -1) artRestorePerMapTiles();
        break;
    }
    updateAllPicSizes();
}

// --- tile operations -----------------------------------------------------------------

void tileCopyRotated(int32_t tile)
{
    int32_t source = tileLink[tile].rotationSource;
    if (!tileInRange(source)) return;
    int32_t        w = tileSizes[source].width, h = tileSizes[source].height;
    const uint8_t *from = tileData[source];
    uint8_t       *to = tileData[tile];
    // The tile's block was sized from its own dimensions; it must hold the turned copy.
    if (!from || !to || w <= 0 || h <= 0 || int64_t(w) * h > int64_t(tileSizes[tile].width) * tileSizes[tile].height)
        return;
    // The source is column-major: from[x*h+y] is column x, row y. It lands in column y, row w-1-x
    // of an h-column result. A 2x3 source becomes a 3x2 tile.
    for (int32_t x = 0; x < w; x++)
        for (int32_t y = 0; y < h; y++) to[y * w + (w - 1 - x)] = from[x * h + y];
    tileSetSize(tile, h, w);
}

static int32_t wrap(int32_t v, int32_t n)
{
    // Gives a remainder in 0..n-1 even for negative v: wrap(-1, 64) is 63.
    int32_t r = v % n;
    return r < 0 ? r + n : r;
}

void tileCopySection(int32_t source, int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t dest, int32_t dx,
                     int32_t dy)
{
    if (!tileInRange(source) || !tileInRange(dest)) return;
    int32_t sw = tileSizes[source].width, sh = tileSizes[source].height;
    int32_t dw = tileSizes[dest].width, dh = tileSizes[dest].height;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    if (!tileData[source]) tileLoad(int16_t(source));
    if (!tileData[dest]) tileLoad(int16_t(dest));
    const uint8_t *from = tileData[source];
    uint8_t       *to = tileData[dest];
    if (!from || !to) return;
    // Source coordinates wrap around the source tile, destination coordinates outside the tile are
    // skipped, and index 255 is treated as transparent and not copied.
    for (int32_t x = 0; x < width; x++) {
        int32_t xd = dx + x;
        if (xd < 0 || xd >= dw) continue;
        int32_t xs = wrap(sx + x, sw);
        for (int32_t y = 0; y < height; y++) {
            int32_t yd = dy + y;
            if (yd < 0 || yd >= dh) continue;
            uint8_t c = from[xs * sh + wrap(sy + y, sh)];
            if (c != 255) to[xd * dh + yd] = c;
        }
    }
    // The first columns may have changed, so the overrun bytes are refreshed.
    tileFillOverrun(to, dw, dh);
}

void tileTranspose(int32_t tile)
{
    if (!tileInRange(tile)) return;
    int32_t n = tileSizes[tile].width;
    uint8_t *p = tileData[tile];
    if (!p || n != tileSizes[tile].height || n <= 3) return;
    // Swaps each pair across the diagonal once, which is why y starts at x + 1. Square tiles of
    // side 3 or less are left alone.
    for (int32_t x = 0; x < n; x++)
        for (int32_t y = x + 1; y < n; y++) {
            uint8_t c = p[x * n + y];
            p[x * n + y] = p[y * n + x];
            p[y * n + x] = c;
        }
    tileFillOverrun(p, n, n);
}

void tileToBgra(uint32_t *out, const uint8_t *pixels, int32_t pitch, int32_t width, int32_t height)
{
    const uint8_t *palette = basePalettes[0];
    // Input is column-major and output is row-major, with pitch counted in uint32 elements. Index
    // 255 leaves the output pixel untouched. Each colour is an RGB triplet from basePalettes[0],
    // packed with full alpha.
    for (int32_t x = 0; x < width; x++)
        for (int32_t y = 0; y < height; y++) {
            uint8_t c = pixels[x * height + y];
            if (c == 255) continue;
            const uint8_t *rgb = &palette[c * 3];
            out[y * pitch + x] = 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
        }
}
