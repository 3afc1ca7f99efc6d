// def_tiles.cpp: the definition statements that create, resize, delete, animate and flag
// tiles, and import them from pictures, from single-tile ART files and from other tiles.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "def.h"
#include "def_local.h"
#include "filelist.h"
#include "image.h"
#include "log.h"
#include "palette.h"
#include "palette_closest.h"
#include "tiles.h"
#include "vfs.h"

// Per-tile values written by setuptile and setuptilerange. Widths and heights are truncated to 16
// bits and offsets to 8 bits when they are stored.
int16_t tileSetupWidth[MAXTILES];
int16_t tileSetupHeight[MAXTILES];
int8_t  tileSetupOffsetX[MAXTILES];
int8_t  tileSetupOffsetY[MAXTILES];
// Two colour indices per tile, set by spritecol.
uint8_t spriteColor2d[MAXTILES][2];

namespace {

const char *fileOf(const Tokenizer *t) { return tokenizerFileName(t); }
// Both ends are inclusive, as in the tile range checks used below.
bool        validTile(int32_t tile) { return tile >= 0 && tile <= DEF_MAXTILE; }

// Bits 4 and 5 of speedType. animtilerange puts the speed in bits 0 to 3 and the type in bits 6
// and 7 (type * 64), so these flags sit between them and are carried across it.
constexpr uint8_t kNoFullbright = 0x10, kTexHitscan = 0x20;

// Only grows the shared scratch buffer. A request no larger than its current size, including zero
// or a negative size, leaves it as it is, so callers may get a buffer larger than they asked for.
void growScratch(int32_t size)
{
    if (size <= defTileScratchSize) return;
    defTileScratch = static_cast<uint8_t *>(xrealloc(defTileScratch, size_t(size)));
    defTileScratchSize = size;
}

// A dummy of the given size: sizes beyond the 16-bit tables are not taken.
void makeDummy(int32_t tile, int32_t width, int32_t height)
{
    if (width > 32767 || height > 32767) return;
    // The size is set and the animation cleared before tileSetDummy, so the dummy carries no old
    // offsets or flags.
    tileSizes[tile] = {int16_t(width), int16_t(height)};
    tileUpdatePicSize(tile);
    tileAnims[tile] = {};
    tileSetDummy(tile);
}

// dummytile's rule for one tile: low 16 bits of either size 0 delete, negative sizes do nothing.
void dummyTile(int32_t tile, int32_t width, int32_t height)
{
    // Example: a width of 65536 has zero low bits and deletes the tile. A width of -5 has low bits
    // 0xFFFB, passes the first test and is then ignored as negative.
    if (!(width & 0xFFFF) || !(height & 0xFFFF))
        tileDelete(tile);
    else if (width >= 0 && height >= 0)
        makeDummy(tile, width, height);
}

// Little-endian reads of the ART header fields used by importArt.
uint16_t readLe16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t readLe32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The picture's pixels through the closest palette colours, stored column-major.
int32_t importPicture(int32_t tile, const uint32_t *pixels, int32_t width, int32_t height, int32_t alphaCut)
{
    // Sizes beyond the 16-bit tile sizes would wrap: such pictures are refused.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return -2;
    // Checked after the size test, so a bad size gives -2 even when no palette is loaded.
    if (!(paletteLoadedFlags & 1)) return -3;
    tileSizes[tile] = {int16_t(width), int16_t(height)};
    tileUpdatePicSize(tile);
    // The scratch holds width * height bytes, at most 32767 * 32767, which fits in int32_t.
    growScratch(width * height);
    paletteFlushClosestColor();
    // Source pixels are row-major and the tile is column-major: in a 3 x 2 picture, pixel (1, 0)
    // is read from index 1 and written to index 1 * 2 + 0 = 2. Alpha is the top byte, then red,
    // green and blue. Alpha below alphaCut becomes index 255, so an alphaCut of 0 keeps every
    // pixel and 255 keeps only fully opaque ones.
    for (int32_t y = 0; y < height; y++)
        for (int32_t x = 0; x < width; x++) {
            const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            defTileScratch[size_t(x) * size_t(height) + size_t(y)] =
                int32_t(p >> 24) < alphaCut
                    ? 255
                    : uint8_t(paletteGetClosestColor(int32_t(p >> 16 & 255), int32_t(p >> 8 & 255), int32_t(p & 255), 254,
                                                     nullptr));
        }
    // The tile takes the scratch copy; the caller's pixel array is not kept.
    tileSetData(tile, width * height, defTileScratch);
    return 0;
}

// A single-tile ART file copied into the tile.
int32_t importArt(int32_t tile, const uint8_t *data, int32_t length)
{
    if (!data) length = 0;
    // A null buffer is checked as an empty one. Negative results are scaled by 256, so -1, -2 and
    // -3 become the -256, -512 and -768 that reportImport handles.
    const int32_t check = artCheckUnitBuffer(data, length);
    if (check < 0) return check * 256;
    // Header layout read here: the animation word at offset 20, width at 16, height at 18, and
    // pixels from 24.
    artUnpackAnim(tile, readLe32(data + 20));
    // The sizes are read as signed 16 bits, so 0xFFFF becomes -1 and deletes the tile.
    const int32_t width = int16_t(readLe16(data + 16)), height = int16_t(readLe16(data + 18));
    // A negative size has no pixels, as when the tile files are read.
    if (width <= 0 || height <= 0) {
        tileDelete(tile);
        return 2;
    }
    tileSizes[tile] = {int16_t(width), int16_t(height)};
    tileUpdatePicSize(tile);
    // Computed in 64 bits so the sum cannot overflow. For example, a 4 x 3 tile needs at least 24
    // + 12 = 36 bytes.
    if (int64_t(length) >= 24 + int64_t(width) * height) {
        tileSetData(tile, width * height, data + 24);
        return 1;
    }
    // A short file keeps its size and animation but gets no pixels.
    tileSetDummy(tile);
    return 3;
}

// Why the last import's picture was refused, when it was a picture: said in place of the tile
// file check's words, which would take it for neither.
const char *pictureRefusal;

// The messages the two picture statements share for the import's results. A missing file has
// been reported by the existence check; every other failure is reported here, and so is a tile
// file cut short, which imports as a blank tile of its size.
void reportImport(int32_t result, const char *statement, const char *file, const Tokenizer *t, const char *at)
{
    // Results 0, 1 and 2 are completed imports and -1 is a missing file; all of them reach the
    // default case and print nothing. Result 3 still imported the tile, and the callers treat it
    // as success.
    const char *what;
    switch (result) {
    case 3: what = "is too short for its pixels, the tile is left blank"; break;
    case -2: what = "has no pixels a tile can hold"; break;
    case -3:
        logPrintf("Error: No palette loaded, in %s definition near line %s:%d\n", statement, fileOf(t), defLine(t, at));
        return;
    // When a decoder refused the data as a picture, its reason replaces the generic wording.
    case -256: what = pictureRefusal ? pictureRefusal : "is too short for a picture or a tile file"; break;
    case -512: what = pictureRefusal ? pictureRefusal : "is neither a picture nor a tile file"; break;
    case -768: what = "has more than one tile"; break;
    default: return;
    }
    logPrintf("Error: \"%s\" %s, in %s definition near line %s:%d\n", file, what, statement, fileOf(t), defLine(t, at));
}

// Reads the symbols in order and stops at the first failure. Values read before it are already
// written, and later ones are left untouched.
bool readSymbols(Tokenizer *t, std::initializer_list<int32_t *> out)
{
    for (int32_t *value : out)
        if (tokenizerGetSymbol(t, value)) return false;
    return true;
}

}  // namespace

// Returns -1 for a missing file and 0 when the file decoded as a picture. Otherwise it returns
// importArt's result: 1, 2 or 3 when a tile was imported, or a negative code when it was not.
int32_t defImportImageTile(const char *file, int32_t tile, int32_t alphaCut)
{
    pictureRefusal = nullptr;
    if (fileCheckExists(file)) return -1;
    // The ART fallback below reads imageFileBuffer using the size returned here.
    const int32_t size = imageLoadWholeFile(file);
    uint32_t     *pixels;
    int32_t       width, height;
    imageDecodeToBuffer(size, &pixels, &width, &height);
    if (!pixels) {
        // Kept for reportImport, which prefers it over its own wording for -256 and -512.
        pictureRefusal = imageRefusal();
        return importArt(tile, imageFileBuffer, size);
    }
    const int32_t result = importPicture(tile, pixels, width, height, alphaCut);
    // Freed whether importPicture stored the tile or refused it, because the tile only ever takes
    // the scratch copy.
    free(pixels);
    return result;
}

// Fills the scratch buffer with the tile's pixels and returns their count. A tile without a
// positive size returns 0 and leaves the scratch untouched.
int32_t defLoadTileToBuffer(int32_t tile)
{
    const int32_t width = tileSizes[tile].width, height = tileSizes[tile].height;
    if (width <= 0 || height <= 0) return 0;
    const int32_t size = width * height;
    growScratch(size);
    tileLoadData(tile, size, defTileScratch);
    return size;
}

void defStatementDummyTile(Tokenizer *t, char *at)
{
    int32_t tile, width, height;
    if (!readSymbols(t, {&tile, &width, &height})) return;
    if (!validTile(tile)) {
        defCheckTile("dummytile", t, at);
        return;
    }
    dummyTile(tile, width, height);
}

void defStatementDummyTileRange(Tokenizer *t, char *at)
{
    int32_t first, last, width, height;
    if (!readSymbols(t, {&first, &last}) || tokenizerGetNumber(t, &width) || tokenizerGetNumber(t, &height)) return;
    // defCheckTileRange may adjust first and last through the pointers; a nonzero result means the
    // range was refused and already reported.
    if (defCheckTileRange("dummytilerange", &first, &last, t, at)) return;
    // Unlike dummytile, a negative size ends the whole statement before any tile is touched, while
    // a zero size deletes every tile in the range. The sizes are read as numbers, not symbols.
    if (width < 0 || height < 0) return;
    for (int32_t tile = first; tile <= last; tile++) dummyTile(tile, width, height);
}

void defStatementSetupTile(Tokenizer *t, char *at)
{
    int32_t tile, value;
    if (tokenizerGetSymbol(t, &tile)) return;
    if (!validTile(tile)) {
        defCheckTile("setuptile", t, at);
        return;
    }
    // Each value is kept as soon as it is read.
    if (tokenizerGetSymbol(t, &value)) return;
    // These are narrowing casts: an offset of 200 is stored as -56.
    tileSetupWidth[tile] = int16_t(value);
    if (tokenizerGetSymbol(t, &value)) return;
    tileSetupHeight[tile] = int16_t(value);
    if (tokenizerGetSymbol(t, &value)) return;
    tileSetupOffsetX[tile] = int8_t(value);
    if (tokenizerGetSymbol(t, &value)) return;
    tileSetupOffsetY[tile] = int8_t(value);
}

void defStatementSetupTileRange(Tokenizer *t, char *at)
{
    int32_t first, last, width, height, x, y;
    if (!readSymbols(t, {&first, &last}) || tokenizerGetNumber(t, &width) || tokenizerGetNumber(t, &height) ||
        !readSymbols(t, {&x, &y}))
        return;
    if (defCheckTileRange("setuptilerange", &first, &last, t, at)) return;
    for (int32_t tile = first; tile <= last; tile++) {
        tileSetupWidth[tile] = int16_t(width);
        tileSetupHeight[tile] = int16_t(height);
        tileSetupOffsetX[tile] = int8_t(x);
        tileSetupOffsetY[tile] = int8_t(y);
    }
}

void defStatementUndefineTile(Tokenizer *t, char *at)
{
    int32_t tile;
    if (tokenizerGetSymbol(t, &tile)) return;
    if (!validTile(tile)) {
        defCheckTile("undefinetile", t, at);
        return;
    }
    tileDelete(tile);
}

void defStatementUndefineTileRange(Tokenizer *t, char *at)
{
    int32_t first, last;
    if (!readSymbols(t, {&first, &last})) return;
    if (defCheckTileRange("undefinetilerange", &first, &last, t, at)) return;
    for (int32_t tile = first; tile <= last; tile++) tileDelete(tile);
}

void defStatementAnimTileRange(Tokenizer *t, char *at)
{
    int32_t first, last, speed, type;
    if (!readSymbols(t, {&first, &last, &speed, &type})) return;
    if (!validTile(first) || !validTile(last)) {
        defCheckTile("animtilerange", t, at);
        return;
    }
    // The speed is clamped rather than refused: 20 becomes 15 and -3 becomes 0.
    speed = std::clamp(speed, 0, 15);
    if (type < 0 || type > 3) {
        logPrintf("Error: animtilerange: animation type must be 0, 1, 2 or 3 on line %s:%d\n", fileOf(t),
                  defLine(t, at));
        return;
    }
    // Only type 3 may run backwards. With first 100 and last 90, type 3 gives 10, while for types
    // 0 to 2 the -10 turns into a huge unsigned value and is refused.
    int32_t difference = last - first;
    if (type == 3 && last < first) difference = -difference;
    if (uint32_t(difference) > 255) {
        logPrintf("Error: animtilerange: tile difference can be at most 255 on line %s:%d\n", fileOf(t), defLine(t, at));
        return;
    }
    // The animation is stored on the first tile only.
    TileAnim &anim = tileAnims[first];
    anim.frameCount = uint8_t(difference);
    // Example: type 2 with speed 5 gives 2 * 64 + 5 = 133 (0x85). The nofullbright and texhitscan
    // bits already set are ORed back in, and every other bit is replaced.
    anim.speedType = uint8_t(type * 64 + speed) | (anim.speedType & (kNoFullbright | kTexHitscan));
}

void defStatementDummyTileFromPic(Tokenizer *t, char *at)
{
    int32_t tile;
    char   *file;
    if (tokenizerGetSymbol(t, &tile) || tokenizerGetString(t, &file)) return;
    if (!validTile(tile)) {
        defCheckTile("importtile", t, at);
        return;
    }
    // An alpha cut of 255 keeps only fully opaque picture pixels.
    const int32_t result = defImportImageTile(file, tile, 255);
    reportImport(result, "importtile", file, t, at);
    // After any import, picture or ART, the animation is cleared, so the animation word unpacked
    // from an ART file is discarded.
    if (result >= 0) tileAnims[tile] = {};
}

void defStatementTileFromTexture(Tokenizer *t, char *at)
{
    enum { FILE_, ALPHACUT, XOFF, YOFF, TEXHITSCAN, NOFULLBRIGHT, TEXTURE, IFCRC, IFMATCH, TRUENPOT, EXTRA };
    static constexpr TokenizerKeyword kBlock[] = {
        {"file", FILE_},          {"name", FILE_},       {"alphacut", ALPHACUT},         {"xoffset", XOFF},
        {"xoff", XOFF},           {"yoffset", YOFF},     {"yoff", YOFF},                 {"texhitscan", TEXHITSCAN},
        {"nofullbright", NOFULLBRIGHT}, {"texture", TEXTURE}, {"ifcrc", IFCRC},          {"ifmatch", IFMATCH},
        {"truenpot", TRUENPOT},   {"extra", EXTRA}};
    enum { CRC32, SIZE };
    static constexpr TokenizerKeyword kMatch[] = {{"crc32", CRC32}, {"size", SIZE}};
    int32_t tile;
    char   *end;
    if (tokenizerGetSymbol(t, &tile) || tokenizerGetBraces(t, &end)) return;
    char   *file = nullptr;
    // These defaults apply when the block omits a keyword. The have flags record which values were
    // given, so an omitted offset is left alone later rather than set.
    int32_t alphaCut = 255, x = 0, y = 0, extra = 0, crc = 0, width = 0, height = 0, value;
    bool    haveX = false, haveY = false, haveExtra = false, haveCrc = false, haveSize = false, npot = false;
    uint8_t flags = 0;
    while (t->position < end) {
        // texture and unknown keywords fall to the default case and read no argument here.
        switch (tokenizerGetKeyword(t, kBlock, int32_t(std::size(kBlock)))) {
        case FILE_:
            if (tokenizerGetString(t, &file)) return;
            break;
        case ALPHACUT:
            if (tokenizerGetSymbol(t, &value)) return;
            alphaCut = std::clamp(value, 0, 255);
            break;
        case XOFF:
            if (tokenizerGetSymbol(t, &value)) return;
            x = std::clamp(value, -128, 127), haveX = true;
            break;
        case YOFF:
            if (tokenizerGetSymbol(t, &value)) return;
            y = std::clamp(value, -128, 127), haveY = true;
            break;
        case TEXHITSCAN: flags |= kTexHitscan; break;
        case NOFULLBRIGHT: flags |= kNoFullbright; break;
        case IFCRC:
            if (tokenizerGetSymbol(t, &crc)) return;
            haveCrc = true;
            break;
        case IFMATCH: {
            char *matchEnd;
            if (tokenizerGetBraces(t, &matchEnd)) return;
            while (t->position < matchEnd) {
                const int32_t token = tokenizerGetKeyword(t, kMatch, 2);
                // The crc32 here and ifcrc write the same variable, so whichever comes later in
                // the block is the one compared.
                if (token == CRC32) {
                    if (tokenizerGetSymbol(t, &crc)) return;
                    haveCrc = true;
                } else if (token == SIZE) {
                    if (!readSymbols(t, {&width, &height})) return;
                    haveSize = true;
                }
            }
            break;
        }
        case TRUENPOT: npot = true; break;
        case EXTRA:
            if (tokenizerGetSymbol(t, &extra)) return;
            haveExtra = true;
            break;
        default: break;
        }
    }
    // The whole block is parsed before the tile is checked, so the tokenizer is past the block
    // even when the tile is refused.
    if (!validTile(tile)) {
        logPrintf("Error: missing or invalid 'tile number' for texture definition near line %s:%d\n", fileOf(t),
                  defLine(t, at));
        return;
    }
    // A failed ifcrc or ifmatch test drops the statement silently, before any change to the tile.
    if (haveCrc && tileGetCRC32(tile) != uint32_t(crc)) return;
    if (haveSize && (tileSizes[tile].width != width || tileSizes[tile].height != height)) return;

    TileAnim &anim = tileAnims[tile];
    // Without a file, only the given flags, offsets and extra are applied to the existing tile.
    // The error is logged only when none of flags, offsets or extra was given.
    if (!file) {
        anim.speedType |= flags;
        if (npot) anim.spare |= TILESPARE_TRUENPOT;
        if (haveX) anim.xOffset = int8_t(x);
        if (haveY) anim.yOffset = int8_t(y);
        if (haveExtra) anim.extra = uint8_t(extra);
        if (!flags && !haveX && !haveY && !haveExtra)
            logPrintf("\nError: missing 'file name' for tilefromtexture definition near line %s:%d", fileOf(t),
                      defLine(t, at));
        return;
    }
    // truenpot is set before the import, so it stays set even when the import fails.
    if (npot) anim.spare |= TILESPARE_TRUENPOT;
    const int32_t result = defImportImageTile(file, tile, alphaCut);
    reportImport(result, "tilefromtexture", file, t, at);
    if (result < 0) return;
    // The flags are added only after an import that returned 0 or more, including result 2, where
    // the tile was deleted.
    anim.speedType |= flags;
    // A picture has no offsets of its own; an ART file's are kept unless given here.
    if (haveX || result == 0) anim.xOffset = int8_t(haveX ? x : 0);
    if (haveY || result == 0) anim.yOffset = int8_t(haveY ? y : 0);
    if (haveExtra) anim.extra = uint8_t(extra);
}

void defStatementCopyTile(Tokenizer *t, char *at)
{
    enum { TILE, PAL, XOFF, YOFF, TEXHITSCAN, NOFULLBRIGHT };
    static constexpr TokenizerKeyword kBlock[] = {
        {"tile", TILE},       {"pal", PAL},   {"xoffset", XOFF},          {"xoff", XOFF},
        {"yoffset", YOFF},    {"yoff", YOFF}, {"texhitscan", TEXHITSCAN}, {"nofullbright", NOFULLBRIGHT}};
    int32_t destination;
    char   *end;
    if (tokenizerGetSymbol(t, &destination) || tokenizerGetBraces(t, &end)) return;
    // source starts as the destination, so a pal without a tile remaps the destination's own
    // pixels.
    int32_t source = destination, pixels = 0, x = 0, y = 0, value;
    bool    loaded = false, haveX = false, haveY = false;
    uint8_t flags = 0;
    while (t->position < end) {
        switch (tokenizerGetKeyword(t, kBlock, int32_t(std::size(kBlock)))) {
        case TILE:
            if (tokenizerGetSymbol(t, &value)) return;
            if (!validTile(value)) {
                defCheckTile("copytile", t, at);
                break;
            }
            // A later tile keyword reloads the scratch and discards any remapping done before it.
            // An empty source tile keeps whatever was loaded before.
            if (int32_t count = defLoadTileToBuffer(value)) {
                source = value, pixels = count, loaded = true;
            }
            break;
        case PAL: {
            if (tokenizerGetSymbol(t, &value)) return;
            if (!loaded) {
                if (!validTile(source)) {
                    defCheckTile("copytile", t, at);
                    break;
                }
                // The first pal loads the source once; each further pal remaps the already
                // remapped scratch in turn.
                pixels = defLoadTileToBuffer(source);
                if (!pixels) break;
                loaded = true;
            }
            // Negative numbers are out of range too: they would index before the tables.
            if (value < 0 || value > 251) {
                logPrintf("Error: copytile 'palette number' out of range (max=%d)\n", 251);
                break;
            }
            // A palette without a shade table leaves the pixels as they are.
            if (const uint8_t *row = palookup[value])
                for (int32_t i = 0; i < pixels; i++) defTileScratch[i] = row[defTileScratch[i]];
            break;
        }
        case XOFF:
            if (tokenizerGetSymbol(t, &x)) return;
            haveX = true;
            break;
        case YOFF:
            if (tokenizerGetSymbol(t, &y)) return;
            haveY = true;
            break;
        case TEXHITSCAN: flags |= kTexHitscan; break;
        case NOFULLBRIGHT: flags |= kNoFullbright; break;
        default: break;
        }
    }
    // This is checked only after the block is read, so the tokenizer has moved past the block
    // either way.
    if (!validTile(destination)) {
        defCheckTile("copytile", t, at);
        return;
    }
    if (loaded) {
        tileSetData(destination, pixels, defTileScratch);
    } else if (!validTile(source)) {
        defCheckTile("copytile", t, at);
        return;
    }
    // Also reached when nothing was loaded, so a block with no tile or pal, or with only empty
    // sources, deletes the destination.
    if (!pixels) {
        tileDelete(destination);
        return;
    }
    // The size comes from the source. When pixels were loaded, their count is the source's width *
    // height, which matches this size.
    tileSizes[destination] = tileSizes[source];
    tileUpdatePicSize(destination);
    TileAnim       &dest = tileAnims[destination];
    const TileAnim &src = tileAnims[source];
    // Given offsets are clamped to a signed byte; omitted ones are copied from the source.
    dest.xOffset = haveX ? int8_t(std::clamp(x, -128, 127)) : src.xOffset;
    dest.yOffset = haveY ? int8_t(std::clamp(y, -128, 127)) : src.yOffset;
    // The destination keeps its other animation bits. Its two flag bits become the block's flags
    // ORed with the source's.
    dest.speedType = uint8_t((dest.speedType & ~(kNoFullbright | kTexHitscan)) | flags |
                             (src.speedType & (kNoFullbright | kTexHitscan)));
}

void defStatementArtFile(Tokenizer *t, char *at)
{
    enum { FILE_, TILE };
    static constexpr TokenizerKeyword kBlock[] = {{"file", FILE_}, {"tile", TILE}};
    char *end;
    if (tokenizerGetBraces(t, &end)) return;
    char   *file = nullptr;
    int32_t tile = -1;
    bool    haveTile = false;
    while (t->position < end) {
        const int32_t token = tokenizerGetKeyword(t, kBlock, 2);
        if (token == FILE_ && tokenizerGetString(t, &file)) return;
        if (token == TILE) {
            if (tokenizerGetSymbol(t, &tile)) return;
            haveTile = true;
        }
    }
    if (!file) {
        logPrintf("Error: missing 'file name' for artfile definition near line %s:%d\n", fileOf(t), defLine(t, at));
        return;
    }
    // A file that cannot be opened is dropped without a message.
    const int32_t handle = vfsOpen(file, 0);
    if (handle < 0) return;
    ArtHeader header;
    if (artReadHeader(handle, file, &header)) return;
    if (haveTile && validTile(tile)) {
        // The moved range must still fit the tile tables.
        int32_t first = tile, last = tile + (header.lastTile - header.firstTile);
        if (defCheckTileRange("artfile", &first, &last, t, at)) {
            vfsClose(handle);
            return;
        }
        header.firstTile = first;
        header.lastTile = last;
    } else if (haveTile) {
        // An invalid tile is reported, but the file still loads at its own range.
        defCheckTile("artfile", t, at);
    }
    artReadTileInfo(handle, &header);
    artReadTilePixels(handle, &header, ARTFILE_INMEMORY);
    // Picture sizes are refreshed for every tile in the range once the pixels are read.
    for (int32_t i = header.firstTile; i <= header.lastTile; i++) tileUpdatePicSize(i);
    vfsClose(handle);
}

namespace {

void flagRange(Tokenizer *t, uint8_t flag)
{
    int32_t first, last;
    if (!readSymbols(t, {&first, &last})) return;
    // The range is clamped to the tile table instead of being refused, and a first beyond last
    // sets nothing.
    first = std::max(first, 0);
    last = std::min(last, DEF_MAXTILE);
    // Only ORs the flag in; nothing here clears it.
    for (int32_t tile = first; tile <= last; tile++) tileAnims[tile].speedType |= flag;
}

}  // namespace

void defStatementTexHitscanRange(Tokenizer *t, char *) { flagRange(t, kTexHitscan); }
void defStatementNoFullbrightRange(Tokenizer *t, char *) { flagRange(t, kNoFullbright); }

void defStatementSpriteCol(Tokenizer *t, char *)
{
    int32_t tile, colour, second;
    if (tokenizerGetSymbol(t, &tile) || tokenizerGetNumber(t, &colour) || tokenizerGetNumber(t, &second)) return;
    // Bounded by MAXTILES rather than validTile, and an out-of-range tile is ignored without a
    // message. Each colour is truncated to a byte, so 300 is stored as 44.
    if (tile < 0 || tile >= MAXTILES) return;
    spriteColor2d[tile][0] = uint8_t(colour);
    spriteColor2d[tile][1] = uint8_t(second);
}
