// def_palette.cpp: the definition statements for base palettes, shade tables, blend tables,
// fog and remap tables, the blend-table count, the shade factor and the 2D map colours.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "def.h"
#include "def_local.h"
#include "log.h"
#include "palette.h"
#include "palette_closest.h"
#include "vfs.h"

namespace {

// Shortens the file-name argument of every message in this file.
const char *fileOf(const Tokenizer *t) { return tokenizerFileName(t); }

// Palette, table and colour numbers here all index 256-entry arrays.
bool inByteRange(int32_t v) { return v >= 0 && v <= 255; }

// The block of a raw item: a file, an offset and either a left shift or the no-shades switch.
struct RawItem {
    char   *file = nullptr;
    int32_t offset = 0, shift = 0;
    bool    noShades = false;
};

// Reads the raw item's block; false when a read failed (the statement then stops).
bool readRawBlock(Tokenizer *t, RawItem *item)
{
    // Numbers read after file, offset and shiftleft land directly in the item; noshades takes no
    // argument. Words outside these four are passed over.
    enum { FILE_, OFFSET, SHIFTLEFT, NOSHADES };
    static constexpr TokenizerKeyword kRaw[] = {
        {"file", FILE_}, {"offset", OFFSET}, {"shiftleft", SHIFTLEFT}, {"noshades", NOSHADES}};
    char *end;
    if (tokenizerGetBraces(t, &end)) return false;
    while (t->position < end) {
        switch (tokenizerGetKeyword(t, kRaw, 4)) {
        case FILE_:
            if (tokenizerGetString(t, &item->file)) return false;
            break;
        case OFFSET:
            if (tokenizerGetNumber(t, &item->offset)) return false;
            break;
        case SHIFTLEFT:
            if (tokenizerGetNumber(t, &item->shift)) return false;
            break;
        case NOSHADES: item->noShades = true; break;
        default: break;
        }
    }
    return true;
}

// Opens the raw item's file, seeks to its offset and reads up to `size` bytes into `out`.
// Returns the count read, or -1 after reporting a failure to open or seek (messages use the
// statement's name, the file and the keyword's line).
int32_t readRawFile(const char *statement, const RawItem &item, int32_t size, std::vector<uint8_t> *out,
                    const Tokenizer *t, const char *at)
{
    // Reports failure to open and to seek separately; a short read is returned as a count for the
    // caller to judge.
    const int32_t handle = vfsOpen(item.file, 0);
    if (handle < 0) {
        logPrintf("Error: %s: Failed opening \"%s\" on line %s:%d\n", statement, item.file, fileOf(t), defLine(t, at));
        return -1;
    }
    if (vfsSeek(handle, item.offset, SEEK_SET) < 0) {
        logPrintf("Error: %s: Seek failed on line %s:%d\n", statement, fileOf(t), defLine(t, at));
        vfsClose(handle);
        return -1;
    }
    // Zero-filled first, so bytes beyond a short read stay 0.
    out->assign(size_t(size), 0);
    int32_t got = 0;
    // The loop collects partial reads; a result of 0 or less ends it at end of file or on an
    // error.
    while (got < size) {
        const int32_t n = vfsRead(handle, out->data() + got, size - got);
        if (n <= 0) break;
        got += n;
    }
    vfsClose(handle);
    return got;
}

// The checks every raw item makes before opening: a file and a non-negative offset.
bool rawItemUsable(const char *statement, const RawItem &item, const Tokenizer *t, const char *at)
{
    // An item with no file or a negative offset is refused before the file is opened.
    if (!item.file) {
        logPrintf("Error: %s: No filename provided on line %s:%d\n", statement, fileOf(t), defLine(t, at));
        return false;
    }
    if (item.offset < 0) {
        logPrintf("Error: %s: Invalid file offset on line %s:%d\n", statement, fileOf(t), defLine(t, at));
        return false;
    }
    return true;
}

void shadeTablesNotLoaded(const Tokenizer *t, const char *at)
{
    logPrintf("Error: palookup: Shade tables not loaded on line %s:%d\n", fileOf(t), defLine(t, at));
}

// A block of red/r, green/g and blue/b numbers (each clamped to 0..limit), for fog and remaps.
enum { RED = 100, GREEN, BLUE };

bool readColour(Tokenizer *t, int32_t token, int32_t limit, int32_t rgb[3])
{
    int32_t value;
    if (tokenizerGetNumber(t, &value)) return false;
    // The colour tokens 100..102 map to slots 0..2. Example: "g 300" with limit 255 stores 255 in
    // slot 1.
    rgb[token - RED] = std::clamp(value, 0, limit);
    return true;
}

// The range statements that free tables: a valid range 0..255 with first <= last.
bool readFreeRange(Tokenizer *t, const char *at, const char *statement, int32_t *first, int32_t *last)
{
    if (tokenizerGetSymbol(t, first) || tokenizerGetSymbol(t, last)) return false;
    // Unlike tile ranges, a backwards range is refused rather than swapped: "5 2" is an error.
    if (*last < *first || !inByteRange(*first) || !inByteRange(*last)) {
        logPrintf("Error: %s: Invalid range on line %s:%d\n", statement, fileOf(t), defLine(t, at));
        return false;
    }
    return true;
}

}  // namespace

void defStatementBasePalette(Tokenizer *t, char *at)
{
    enum { RAW, COPY, UNDEF };
    static constexpr TokenizerKeyword kBlock[] = {{"raw", RAW}, {"copy", COPY}, {"undef", UNDEF}};
    int32_t n;
    char   *end;
    // The number and the opening brace are read before the range check, so a bad number can still
    // skip its whole block.
    if (tokenizerGetSymbol(t, &n) || tokenizerGetBraces(t, &end)) return;
    if (!inByteRange(n)) {
        logPrintf("Error: basepalette: Invalid basepal number on line %s:%d\n", fileOf(t), defLine(t, at));
        tokenizerSkipBlock(t, end);
        return;
    }
    bool defined = false;
    while (t->position < end) {
        const int32_t token = tokenizerGetKeyword(t, kBlock, 3);
        if (token == RAW) {
            RawItem item;
            if (!readRawBlock(t, &item)) return;
            if (!rawItemUsable("basepalette", item, t, at)) continue;
            // Shifts of 0..7 are accepted; a larger shift would move every bit out of a byte.
            if (item.shift < 0 || item.shift > 7) {
                logPrintf("Error: basepalette: Invalid left shift provided on line %s:%d\n", fileOf(t), defLine(t, at));
                continue;
            }
            std::vector<uint8_t> bytes;
            const int32_t        got = readRawFile("basepalette", item, 768, &bytes, t, at);
            if (got < 0) continue;
            // 768 bytes are 256 colours of three bytes each; anything shorter is refused and the
            // palette is not touched.
            if (got != 768) {
                logPrintf("Error: basepalette: Read failed on line %s:%d\n", fileOf(t), defLine(t, at));
                continue;
            }
            // Example: shift 2 turns 63 into 252; bits pushed above bit 7 are lost in the cast.
            for (uint8_t &b : bytes) b = uint8_t(b << item.shift);
            paletteSetBasePal(n, bytes.data());
            defined = true;
        } else if (token == COPY) {
            int32_t m;
            if (tokenizerGetSymbol(t, &m)) return;
            // A palette cannot be copied onto itself.
            if (!inByteRange(m) || m == n) {
                logPrintf("Error: basepalette: Invalid source basepal number on line %s:%d\n", fileOf(t),
                          defLine(t, at));
            } else if (!basePalettes[m]) {
                logPrintf("Error: basepalette: Source basepal does not exist on line %s:%d\n", fileOf(t),
                          defLine(t, at));
            } else {
                paletteSetBasePal(n, basePalettes[m]);
                defined = true;
            }
        } else if (token == UNDEF) {
            paletteFreeBasePal(n);
            defined = false;
            // Freeing palette 0 clears flag bit 1 at once; an undef after a define also cancels
            // the marking at the end of the block.
            if (n == 0) paletteLoadedFlags &= uint8_t(~1);
        }
    }
    // Set only when the last defining item was not undone by an undef; the closest-colour grid is
    // rebuilt from the new palette 0 before the flag is set.
    if (defined && n == 0) {
        paletteFillClosestColorGrid(basePalettes[0]);
        paletteLoadedFlags |= 1;
    }
}

void defStatementPalookup(Tokenizer *t, char *at)
{
    enum { RAW, COPY, UNDEF, FOGPAL, MAKEPALOOKUP, FLOORPAL, NOFLOORPAL };
    static constexpr TokenizerKeyword kBlock[] = {
        {"raw", RAW},       {"copy", COPY},           {"undef", UNDEF},       {"fogpal", FOGPAL},
        {"makepalookup", MAKEPALOOKUP}, {"floorpal", FLOORPAL}, {"nofloorpal", NOFLOORPAL}};
    int32_t n;
    char   *end;
    if (tokenizerGetSymbol(t, &n) || tokenizerGetBraces(t, &end)) return;
    if (!inByteRange(n)) {
        logPrintf("Error: palookup: Invalid pal number on line %s:%d\n", fileOf(t), defLine(t, at));
        tokenizerSkipBlock(t, end);
        return;
    }
    bool defined = false;
    while (t->position < end) {
        const int32_t token = tokenizerGetKeyword(t, kBlock, 7);
        if (token == RAW) {
            RawItem item;
            if (!readRawBlock(t, &item)) return;
            if (!rawItemUsable("palookup", item, t, at)) continue;
            std::vector<uint8_t> bytes;
            // noshades reads one 256-byte row; otherwise 8192 bytes, 32 rows of 256.
            const int32_t        got = readRawFile("palookup", item, item.noShades ? 256 : 8192, &bytes, t, at);
            if (got < 0) continue;
            // A full 8192 bytes replaces the table and sets 32 shades. Any count from 256 to 8191,
            // including every noshades read, builds the table from the first row and needs palette
            // 0's shade tables (flag 2) to be loaded.
            if (got < 256) {
                logPrintf("Error: palookup: Read failed on line %s:%d\n", fileOf(t), defLine(t, at));
            } else if (got == 8192) {
                numShades = 32;
                paletteSetLookup(n, bytes.data());
                defined = true;
            } else if (!(paletteLoadedFlags & 2)) {
                shadeTablesNotLoaded(t, at);
            } else {
                paletteMakeLookupChecked(n, bytes.data(), 0, 0, 0, paletteNoFloorPal[n]);
            }
        } else if (token == COPY) {
            int32_t m;
            if (tokenizerGetSymbol(t, &m)) return;
            if (!inByteRange(m) || m == n) {
                logPrintf("Error: palookup: Invalid source pal number on line %s:%d\n", fileOf(t), defLine(t, at));
            } else if (m == 0 && !(paletteLoadedFlags & 2)) {
                shadeTablesNotLoaded(t, at);
            } else if (!palookup[m]) {
                logPrintf("Error: palookup: Source palookup does not exist on line %s:%d\n", fileOf(t),
                          defLine(t, at));
            } else {
                paletteSetLookup(n, palookup[m]);
                defined = true;
            }
        } else if (token == UNDEF) {
            paletteFreeLookup(n);
            defined = false;
            if (n == 0) paletteLoadedFlags &= uint8_t(~2);
        } else if (token == FOGPAL || token == MAKEPALOOKUP) {
            enum { REMAPPAL = 200, REMAPSELF };
            static constexpr TokenizerKeyword kItem[] = {
                {"red", RED},     {"r", RED},   {"green", GREEN},         {"g", GREEN},
                {"blue", BLUE},   {"b", BLUE},  {"remappal", REMAPPAL},   {"remapself", REMAPSELF}};
            char *itemEnd;
            if (tokenizerGetBraces(t, &itemEnd)) return;
            int32_t rgb[3] = {0, 0, 0}, remap = -1;
            bool    self = false;
            while (t->position < itemEnd) {
                // A fog block knows only the colours.
                const int32_t item = tokenizerGetKeyword(t, kItem, token == FOGPAL ? 6 : 8);
                if (item >= RED && item <= BLUE) {
                    if (!readColour(t, item, 255, rgb)) return;
                } else if (item == REMAPPAL) {
                    if (tokenizerGetSymbol(t, &remap)) return;
                } else if (item == REMAPSELF) {
                    self = true;
                }
            }
            if (token == FOGPAL) {
                // Fog tables are always built with the no-floor flag set to 1.
                if (paletteLoadedFlags & 2)
                    paletteMakeLookupChecked(n, nullptr, rgb[0], rgb[1], rgb[2], 1);
                else
                    shadeTablesNotLoaded(t, at);
                continue;
            }
            // remapself wins over any remappal in the same block.
            if (self) remap = n;
            if (!inByteRange(remap)) {
                logPrintf("Error: palookup: Invalid remappal on line %s:%d\n", fileOf(t), defLine(t, at));
            } else if (!(paletteLoadedFlags & 2)) {
                shadeTablesNotLoaded(t, at);
            } else {
                // The remap palette is checked, but the table is built from the identity.
                paletteMakeLookupChecked(n, nullptr, rgb[0], rgb[1], rgb[2], paletteNoFloorPal[n]);
            }
        } else if (token == FLOORPAL) {
            // These set the palette's flag for the items that follow in the block; raw items and
            // makepalookup items read it when they build the table.
            paletteNoFloorPal[n] = 0;
        } else if (token == NOFLOORPAL) {
            paletteNoFloorPal[n] = 1;
        }
    }
    // As with base palettes, only a define that is still standing at the end of the block marks
    // palette 0's shade tables as loaded (bit 2).
    if (defined && n == 0) paletteLoadedFlags |= 2;
}

void defStatementBlendTable(Tokenizer *t, char *at)
{
    enum { RAW, COPY, UNDEF, GLBLEND };
    static constexpr TokenizerKeyword kBlock[] = {{"raw", RAW}, {"copy", COPY}, {"undef", UNDEF}, {"glblend", GLBLEND}};
    int32_t n;
    char   *end;
    if (tokenizerGetSymbol(t, &n) || tokenizerGetBraces(t, &end)) return;
    if (!inByteRange(n)) {
        logPrintf("Error: blendtable: Invalid blendtable number on line %s:%d\n", fileOf(t), defLine(t, at));
        tokenizerSkipBlock(t, end);
        return;
    }
    bool defined = false;
    while (t->position < end) {
        const int32_t token = tokenizerGetKeyword(t, kBlock, 4);
        if (token == RAW) {
            RawItem item;
            if (!readRawBlock(t, &item)) return;
            if (!rawItemUsable("blendtable", item, t, at)) continue;
            std::vector<uint8_t> bytes;
            // 65536 bytes, one entry for each pair of 256 colours.
            const int32_t        got = readRawFile("blendtable", item, 65536, &bytes, t, at);
            if (got < 0) continue;
            if (got != 65536) {
                logPrintf("Error: blendtable: Read failed on line %s:%d\n", fileOf(t), defLine(t, at));
                continue;
            }
            paletteSetBlendTable(n, bytes.data());
            defined = true;
        } else if (token == COPY) {
            int32_t m;
            if (tokenizerGetSymbol(t, &m)) return;
            if (!inByteRange(m) || m == n) {
                logPrintf("Error: blendtable: Invalid source blendtable number on line %s:%d\n", fileOf(t),
                          defLine(t, at));
            } else if (!blendtable[m]) {
                logPrintf("Error: blendtable: Source blendtable does not exist on line %s:%d\n", fileOf(t),
                          defLine(t, at));
            } else {
                paletteSetBlendTable(n, blendtable[m]);
                defined = true;
            }
        } else if (token == UNDEF) {
            paletteFreeBlendTable(n);
            defined = false;
            if (n == 0) paletteLoadedFlags &= uint8_t(~4);
        } else if (token == GLBLEND) {
            // The hardware renderer's blend modes: read and ignored.
            enum { DIRECTION, SIDE = 10, ALPHA };
            static constexpr TokenizerKeyword kDirections[] = {
                {"forward", DIRECTION}, {"reverse", DIRECTION}, {"both", DIRECTION}};
            static constexpr TokenizerKeyword kSides[] = {
                {"src", SIDE}, {"sfactor", SIDE}, {"top", SIDE},    {"dst", SIDE},
                {"dfactor", SIDE}, {"bottom", SIDE}, {"alpha", ALPHA}};
            static constexpr TokenizerKeyword kFactors[] = {
                {"ZERO", 0},      {"ONE", 1},           {"SRC_COLOR", 2},  {"ONE_MINUS_SRC_COLOR", 3},
                {"SRC_ALPHA", 4}, {"ONE_MINUS_SRC_ALPHA", 5}, {"DST_ALPHA", 6}, {"ONE_MINUS_DST_ALPHA", 7},
                {"DST_COLOR", 8}, {"ONE_MINUS_DST_COLOR", 9}};
            char *glEnd;
            if (tokenizerGetBraces(t, &glEnd)) return;
            while (t->position < glEnd) {
                // Only forward, reverse and both open a nested block; other words are passed over.
                if (tokenizerGetKeyword(t, kDirections, 3) != DIRECTION) continue;
                char *directionEnd;
                if (tokenizerGetBraces(t, &directionEnd)) return;
                while (t->position < directionEnd) {
                    const int32_t side = tokenizerGetKeyword(t, kSides, 7);
                    double        alpha;
                    // A side is followed by a factor name and alpha by a number; both are read
                    // only so that parsing can move past them.
                    if (side == SIDE) tokenizerGetKeyword(t, kFactors, 10);
                    if (side == ALPHA && tokenizerGetDouble(t, &alpha)) return;
                }
            }
        }
    }
    // Marks blend table 0 as loaded (bit 4) under the same rule as the other tables.
    if (defined && n == 0) paletteLoadedFlags |= 4;
}

void defStatementMakePalookup(Tokenizer *t, char *at)
{
    enum { PAL = 200, REMAPPAL, REMAPSELF, NOFLOORPAL };
    static constexpr TokenizerKeyword kBlock[] = {
        {"pal", PAL},   {"red", RED},   {"r", RED},   {"green", GREEN},          {"g", GREEN},
        {"blue", BLUE}, {"b", BLUE},    {"remappal", REMAPPAL}, {"remapself", REMAPSELF}, {"nofloorpal", NOFLOORPAL}};
    char *end;
    if (tokenizerGetBraces(t, &end)) return;
    // Each value keeps its last occurrence; the counters record how often a keyword appeared, so
    // that repeats can be refused after the block.
    int32_t pal = -1, remapPal = -1, noFloor = -1, rgb[3] = {0, 0, 0};
    int32_t palCount = 0, remapPalCount = 0, remapSelfCount = 0;
    while (t->position < end) {
        const int32_t token = tokenizerGetKeyword(t, kBlock, 10);
        if (token >= RED && token <= BLUE) {
            // Colours here are limited to 0..63 and multiplied by 4 when the table is built: 63
            // becomes 252.
            if (!readColour(t, token, 63, rgb)) return;
        } else if (token == PAL) {
            if (tokenizerGetSymbol(t, &pal)) return;
            palCount++;
        } else if (token == REMAPPAL) {
            if (tokenizerGetSymbol(t, &remapPal)) return;
            remapPalCount++;
        } else if (token == REMAPSELF) {
            remapSelfCount++;
        } else if (token == NOFLOORPAL) {
            int32_t value;
            if (tokenizerGetSymbol(t, &value)) return;
            noFloor = value > 0 ? 1 : 0;
        }
    }
    char where[600];
    snprintf(where, sizeof where, "for palookup definition near line %s:%d", fileOf(t), defLine(t, at));
    if (!palCount) {
        logPrintf("Error: missing 'palette number' %s\n", where);
        return;
    }
    if (pal < 1 || pal > 251) {
        logPrintf("Error: 'palette number' out of range (1 .. %d) %s\n", 251, where);
        return;
    }
    // At most one remappal, at most one remapself and not both. With neither, the table is
    // remapped from palette 0.
    if ((remapPalCount && remapSelfCount) || remapPalCount > 1 || remapSelfCount > 1) {
        logPrintf("Error: must have exactly one of either 'remappal' or 'remapself' %s\n", where);
        return;
    }
    if (remapPalCount && (remapPal < 0 || remapPal > 251)) {
        logPrintf("Error: 'remap palette number' out of range (max=%d) %s\n", 251, where);
        return;
    }
    // Example: "pal 5 remapself" remaps from 5; "pal 5 remappal 9" from 9; "pal 5" alone from 0.
    const int32_t remap = remapSelfCount ? pal : remapPalCount ? remapPal : 0;
    if (!palookup[remap]) {
        // Nothing to recolour from: the remap palette has no shade table.
        logPrintf("Error: 'remap palette number' %d has no shade table %s\n", remap, where);
        return;
    }
    // Remapping from palette 0 without remapself always gives flag 1. Otherwise an explicit
    // nofloorpal (any positive value counts as 1) wins, and failing that the remap palette's own
    // flag is inherited.
    const int32_t flag = (remap == 0 && !remapSelfCount) ? 1 : noFloor >= 0 ? noFloor : paletteNoFloorPal[remap];
    // The remap row is copied first: making the table may replace the one it comes from.
    uint8_t row[256];
    memcpy(row, palookup[remap], 256);
    paletteMakeLookupChecked(pal, row, rgb[0] * 4, rgb[1] * 4, rgb[2] * 4, flag);
}

void defStatementFogPal(Tokenizer *t, char *)
{
    int32_t pal, rgb[3];
    if (tokenizerGetSymbol(t, &pal)) return;
    // Each colour is clamped to 0..63 and multiplied by 4; fog tables get the no-floor flag.
    for (int32_t &c : rgb) {
        if (tokenizerGetNumber(t, &c)) return;
        c = std::clamp(c, 0, 63);
    }
    paletteMakeLookupChecked(pal, nullptr, rgb[0] * 4, rgb[1] * 4, rgb[2] * 4, 1);
}

void defStatementNoFloorPalRange(Tokenizer *t, char *)
{
    int32_t first, last;
    if (tokenizerGetSymbol(t, &first) || tokenizerGetSymbol(t, &last)) return;
    // The range is clamped to 1..255, so palette 0 is never marked and a backwards range marks
    // nothing. Example: "0 300" marks 1..255.
    first = std::max(first, 1);
    last = std::min(last, 255);
    for (int32_t p = first; p <= last; p++) paletteNoFloorPal[p] = 1;
}

void defStatementNumAlphaTables(Tokenizer *t, char *at)
{
    // 0, and every power of two from 1 to 128 together with each power of two minus one; any other
    // value leaves the count unchanged.
    static constexpr int32_t kAccepted[] = {0, 1, 2, 3, 4, 7, 8, 15, 16, 31, 32, 63, 64, 127, 128};
    int32_t value;
    if (tokenizerGetNumber(t, &value)) return;
    if (std::find(std::begin(kAccepted), std::end(kAccepted), value) == std::end(kAccepted)) {
        logPrintf("Error: numalphatables: Invalid value on line %s:%d\n", fileOf(t), defLine(t, at));
        return;
    }
    numAlphaTables = uint8_t(value);
}

void defStatementUndefBasePaletteRange(Tokenizer *t, char *at)
{
    int32_t first, last;
    if (!readFreeRange(t, at, "undefbasepaletterange", &first, &last)) return;
    for (int32_t i = first; i <= last; i++) paletteFreeBasePal(i);
    // first is at least 0 after the range check, so only a range starting at 0 includes palette 0
    // and clears its flag bit.
    if (first == 0) paletteLoadedFlags &= uint8_t(~1);
}

void defStatementUndefPalookupRange(Tokenizer *t, char *at)
{
    int32_t first, last;
    if (!readFreeRange(t, at, "undefpalookuprange", &first, &last)) return;
    for (int32_t i = first; i <= last; i++) paletteFreeLookup(i);
    if (first == 0) paletteLoadedFlags &= uint8_t(~2);
}

void defStatementUndefBlendTableRange(Tokenizer *t, char *at)
{
    int32_t first, last;
    if (!readFreeRange(t, at, "undefblendtablerange", &first, &last)) return;
    for (int32_t i = first; i <= last; i++) paletteFreeBlendTable(i);
    if (first == 0) paletteLoadedFlags &= uint8_t(~4);
}

void defStatementShadeFactor(Tokenizer *t, char *)
{
    int32_t value;
    if (tokenizerGetNumber(t, &value)) return;
    // The integer and float copies are both set here, so they always hold the same value.
    shadeFactor = value;
    shadeFactorFloat = float(value);
}

void defStatement2dCol(Tokenizer *t, char *)
{
    int32_t index, rgb[3];
    if (tokenizerGetNumber(t, &index)) return;
    // All four numbers are read before the index is checked, so a bad index still consumes its
    // arguments.
    for (int32_t &c : rgb)
        if (tokenizerGetNumber(t, &c)) return;
    if (!inByteRange(index)) return;   // negative indices would write before the table
    for (int32_t &c : rgb) c = std::clamp(c, 0, 63) * 4;
    // Stored in reverse order. Example: "2dcol 5 63 0 10" clamps and scales the colours to 252, 0,
    // 40 and stores 40, 0, 252 in entry 5.
    color2dRgb[index][0] = uint8_t(rgb[2]);
    color2dRgb[index][1] = uint8_t(rgb[1]);
    color2dRgb[index][2] = uint8_t(rgb[0]);
}

void defStatement2dColIdxRange(Tokenizer *t, char *)
{
    int32_t colour, first, last;
    if (tokenizerGetNumber(t, &colour) || tokenizerGetNumber(t, &first) || tokenizerGetNumber(t, &last)) return;
    if (!inByteRange(colour) || last < first) return;
    // Pins consecutive colours from `colour` to the values first..last, stopping after colour 255.
    // Example: colour 250 with values 0..10 pins 250..255 to values 0..5.
    for (int32_t value = first; colour < 256 && value <= last; colour++, value++) {
        color2dPinned[colour] = 1;
        color2dIndex[colour] = uint8_t(value);
    }
}
