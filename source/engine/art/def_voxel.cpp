// def_voxel.cpp: the definition statements that load voxel models and bind them to tiles,
// and the multi-panel parallax sky statement.
#include <cmath>
#include <cstdint>

#include "def.h"
#include "def_local.h"
#include "log.h"
#include "sky.h"
#include "voxel.h"

// Parses the definition statements that load voxel models into numbered slots, bind those slots to
// tiles, and fill in a multi-panel parallax sky. allocateVoxel hands out slots in order from
// defVoxelNextSlot and records the newest one in defVoxelLastDefined. definevoxeltiles binds a
// tile range to that recorded slot. A voxel block binds its own slot, then clears the record to
// -1, so a definevoxeltiles after it is ignored with a warning until another definevoxel succeeds.
// The sky statement writes each keyword's numbers into the sky record for its tile.
int32_t defVoxelNextSlot;
// -1 means no slot is open for definevoxeltiles; it is set by allocateVoxel and cleared after
// every voxel block.
int32_t defVoxelLastDefined = -1;

namespace {

bool validTile(int32_t tile) { return tile >= 0 && tile <= DEF_MAXTILE; }

// Loads the file into the next free voxel slot; the slot, or -1 after reporting.
int32_t allocateVoxel(const char *file)
{
    // The counter advances only after a successful load, so a failed load leaves the same slot
    // free for the next statement.
    if (defVoxelNextSlot >= MAXVOXELS) {
        logPrintf("Maximum number of voxels (%d) already defined.\n", MAXVOXELS);
        return -1;
    }
    if (voxelLoadKvx(defVoxelNextSlot, file)) {
        logPrintf("Failure loading voxel file \"%s\"\n", file);
        return -1;
    }
    defVoxelLastDefined = defVoxelNextSlot++;
    return defVoxelLastDefined;
}

// scale x 65536 toward zero, saturated to the 32-bit range (and 0 for no number at all).
int32_t fixedScale(double scale)
{
    // For example, a scale of 1.5 gives 98304, and -0.00001 truncates to 0; infinities saturate
    // through the two branches below.
    const double v = std::trunc(scale * 65536.0);
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

}  // namespace

void defStatementDefineVoxel(Tokenizer *t, char *)
{
    char *file;
    if (tokenizerGetString(t, &file)) return;
    allocateVoxel(file);
}

void defStatementDefineVoxelTiles(Tokenizer *t, char *at)
{
    int32_t first, last;
    if (tokenizerGetSymbol(t, &first) || tokenizerGetSymbol(t, &last)) return;
    if (defCheckTileRange("definevoxeltiles", &first, &last, t, at)) return;
    if (defVoxelLastDefined < 0) {
        logPrintf("Warning: Ignoring voxel tiles definition.\n");
        return;
    }
    // This runs only when defCheckTileRange accepted the range; each tile in it stores the slot as
    // a 16-bit index.
    for (int32_t tile = first; tile <= last; tile++) tileVoxels[size_t(tile)] = int16_t(defVoxelLastDefined);
}

void defStatementVoxel(Tokenizer *t, char *at)
{
    enum { TILE, TILE0, TILE1, SCALE, ROTATE };
    static constexpr TokenizerKeyword kBlock[] = {
        {"tile", TILE}, {"tile0", TILE0}, {"tile1", TILE1}, {"scale", SCALE}, {"rotate", ROTATE}};
    char *file, *end;
    if (tokenizerGetString(t, &file)) return;
    const int32_t slot = allocateVoxel(file);
    if (slot < 0) return;   // the block's tokens are then read as statements
    if (tokenizerGetBraces(t, &end)) {
        // Clearing the record here stops a later definevoxeltiles from binding to this slot when
        // the braces could not be read.
        defVoxelLastDefined = -1;
        return;
    }
    // A tile1 with no tile0 before it pairs with MAXTILES as the start of its range.
    int32_t tile0 = MAXTILES;
    while (t->position < end) {
        // An unknown keyword matches no branch, and the loop goes on to the next token.
        const int32_t token = tokenizerGetKeyword(t, kBlock, 5);
        int32_t       value;
        double        scale;
        if (token == TILE) {
            if (tokenizerGetSymbol(t, &value)) break;
            if (validTile(value))
                tileVoxels[size_t(value)] = int16_t(slot);
            else
                defCheckTile("voxel", t, at);
        } else if (token == TILE0) {
            if (tokenizerGetSymbol(t, &tile0)) break;
        } else if (token == TILE1) {
            if (tokenizerGetSymbol(t, &value)) break;
            int32_t first = tile0, last = value;
            // A rejected range still lets the rest of the block be read, whereas a missing number
            // (break) ends it.
            if (defCheckTileRange("voxel", &first, &last, t, at)) continue;
            for (int32_t tile = first; tile <= last; tile++) tileVoxels[size_t(tile)] = int16_t(slot);
        } else if (token == SCALE) {
            if (tokenizerGetDouble(t, &scale)) break;
            voxelScales[size_t(slot)] = fixedScale(scale);
        } else if (token == ROTATE) {
            // The slot's bit sits in a packed byte array: slot 10 sets bit 2 of byte 1.
            voxelFlagBits[slot >> 3] |= uint8_t(1 << (slot & 7));
        }
    }
    defVoxelLastDefined = -1;
}

void defStatementMultiPsky(Tokenizer *t, char *)
{
    enum { HORIZFRAC, YOFFSET, LOGNUMTILES, PANEL, YSCALE };
    static constexpr TokenizerKeyword kBlock[] = {{"horizfrac", HORIZFRAC}, {"yoffset", YOFFSET},
                                                  {"lognumtiles", LOGNUMTILES}, {"tile", PANEL},
                                                  {"panel", PANEL},         {"yscale", YSCALE}};
    int32_t tile;
    char   *end;
    if (tokenizerGetSymbol(t, &tile) || tokenizerGetBraces(t, &end)) return;
    // -1 is accepted here along with every tile up to DEF_MAXTILE.
    if (tile < -1 || tile > DEF_MAXTILE) {
        tokenizerSkipBlock(t, end);
        return;
    }
    ParallaxSky *sky = skyGetParallax(tile);
    while (t->position < end) {
        const int32_t token = tokenizerGetKeyword(t, kBlock, 6);
        int32_t       value, offset;
        // An unknown keyword is skipped, and a number that cannot be read ends the whole
        // statement.
        if (token < 0) continue;
        if (tokenizerGetSymbol(t, &value)) return;
        switch (token) {
        case HORIZFRAC: sky->horizfrac = value; break;
        case YOFFSET: sky->yoffset = value; break;
        case LOGNUMTILES:
            // Values outside 0..4 are dropped without a message.
            if (value >= 0 && value <= 4) sky->lognumtiles = int8_t(value);
            break;
        case PANEL:
            if (tokenizerGetSymbol(t, &offset)) return;
            // panel reads an index and then an offset: "panel 3 2" sets tileOffsets[3] to 2, while
            // an index of 16 or an offset of 17 is dropped.
            if (value >= 0 && value <= 15 && offset >= 0 && offset <= 16) sky->tileOffsets[value] = int8_t(offset);
            break;
        case YSCALE: sky->yscale = value; break;
        default: break;
        }
    }
}
