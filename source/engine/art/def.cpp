// def.cpp: loading definition files: the main file, includes and modules, the statement loop
// over the top-level keyword table, and the tile-number checks every statement shares.
#include "def.h"

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "def_local.h"
#include "events.h"
#include "input.h"
#include "log.h"
#include "tokenizer.h"

// Filled by the mapinfo statements, sorted by digest at the end of each load and freed only by
// defShutdown.
MapInfoRecord *mapInfoRecords;
int32_t        mapInfoCount;
// Allocated by the tile statements as needed; defLoadDefinitions frees it after the modules, so it
// never outlives one load.
uint8_t       *defTileScratch;
int32_t        defTileScratchSize;

namespace {

// The main file's name, an owned 256-byte copy; defLoadDefinitions compares against it to tell a
// user-named file from a default one.
char *fileName;

// Owned copies of module names; capacity grows by one slot per added name and everything is freed
// in defShutdown.
struct ModuleList {
    char  **items;
    int32_t count, capacity;
} modules;

// Run before every statement so that events are handled during long loads; defSetEventPump swaps
// it.
DefEventPump eventPump = handleEvents;

// A file that includes itself, directly or through others, would recurse without end, and one
// that includes itself twice would double its work at every level. So a file that is already
// being read is not included again, includes that reach a depth are refused (a file may be
// named in more than one way), and one load opens a bounded number of files.
constexpr int32_t kMaxIncludeDepth = DEF_MAXINCLUDEDEPTH;
constexpr int32_t kMaxIncludedFiles = DEF_MAXINCLUDEDFILES;
// includeDepth is 0 for the main file and goes up by one per nested include; includedFiles is
// reset by each defLoadDefinitions and counts only files that actually opened.
int32_t           includeDepth, includedFiles;
// Slots 0..16 are needed: an include is refused only once depth reaches 16, so the deepest
// accepted file sits at index 16.
const char       *includeStack[kMaxIncludeDepth + 1];   // the names being read, the main file first

// Case-insensitive match against every name from the main file down to the current depth. Slot 0
// is null while modules load, which is why null entries are skipped.
bool beingRead(const char *name)
{
    for (int32_t i = 0; i <= includeDepth; i++)
        if (includeStack[i] && !strcasecmp(includeStack[i], name)) return true;
    return false;
}

// The values index kStatements directly, so this order and the order of that table must match.
enum DefToken : int32_t {
    T_INCLUDE, T_INCLUDEDEFAULT, T_DEFINE, T_ECHO, T_LOADGRP, T_CACHESIZE, T_GLOBALFLAGS, T_GLOBALGAMEFLAGS,
    T_NEWGAMECHOICES, T_RFFDEFINEID, T_MUSIC, T_SOUND, T_ANIMSOUNDS, T_CUTSCENE, T_MAPINFO, T_LOCALIZATION,
    T_TILEFONT,
    // tiles
    T_DUMMYTILE, T_DUMMYTILERANGE, T_SETUPTILE, T_SETUPTILERANGE, T_UNDEFINETILE, T_UNDEFINETILERANGE,
    T_ANIMTILERANGE, T_DUMMYTILEFROMPIC, T_TILEFROMTEXTURE, T_COPYTILE, T_ARTFILE, T_TEXHITSCANRANGE,
    T_NOFULLBRIGHTRANGE, T_SPRITECOL,
    // palettes and colour tables
    T_BASEPALETTE, T_PALOOKUP, T_BLENDTABLE, T_MAKEPALOOKUP, T_FOGPAL, T_NOFLOORPALRANGE, T_NUMALPHATABLES,
    T_UNDEFBASEPALETTERANGE, T_UNDEFPALOOKUPRANGE, T_UNDEFBLENDTABLERANGE, T_SHADEFACTOR, T_2DCOL,
    T_2DCOLIDXRANGE,
    // voxels, skies and the hardware renderer's statements
    T_DEFINEVOXEL, T_DEFINEVOXELTILES, T_VOXEL, T_MULTIPSKY, T_TEXTURE, T_DEFINETEXTURE, T_UNDEFTEXTURE,
    T_UNDEFTEXTURERANGE, T_MODEL, T_DEFINEMODEL, T_DEFINEMODELFRAME, T_DEFINEMODELANIM, T_DEFINEMODELSKIN,
    T_SELECTMODELSKIN, T_UNDEFMODEL, T_UNDEFMODELRANGE, T_UNDEFMODELOF, T_SKYBOX, T_DEFINESKYBOX, T_TINT,
    T_DEFINETINT, T_HIGHPALOOKUP, T_ALPHAHACK, T_ALPHAHACKRANGE,
    T_COUNT
};

// Several spellings share a token: the # forms of include, includedefault and define, and tile for
// texture.
constexpr TokenizerKeyword kKeywords[] = {
    {"include", T_INCLUDE},
    {"#include", T_INCLUDE},
    {"includedefault", T_INCLUDEDEFAULT},
    {"#includedefault", T_INCLUDEDEFAULT},
    {"define", T_DEFINE},
    {"#define", T_DEFINE},
    {"echo", T_ECHO},
    {"loadgrp", T_LOADGRP},
    {"cachesize", T_CACHESIZE},
    {"globalflags", T_GLOBALFLAGS},
    {"globalgameflags", T_GLOBALGAMEFLAGS},
    {"newgamechoices", T_NEWGAMECHOICES},
    {"rffdefineid", T_RFFDEFINEID},
    {"music", T_MUSIC},
    {"sound", T_SOUND},
    {"animsounds", T_ANIMSOUNDS},
    {"cutscene", T_CUTSCENE},
    {"mapinfo", T_MAPINFO},
    {"localization", T_LOCALIZATION},
    {"tilefont", T_TILEFONT},

    {"dummytile", T_DUMMYTILE},
    {"dummytilerange", T_DUMMYTILERANGE},
    {"setuptile", T_SETUPTILE},
    {"setuptilerange", T_SETUPTILERANGE},
    {"undefinetile", T_UNDEFINETILE},
    {"undefinetilerange", T_UNDEFINETILERANGE},
    {"animtilerange", T_ANIMTILERANGE},
    {"dummytilefrompic", T_DUMMYTILEFROMPIC},
    {"tilefromtexture", T_TILEFROMTEXTURE},
    {"copytile", T_COPYTILE},
    {"artfile", T_ARTFILE},
    {"texhitscanrange", T_TEXHITSCANRANGE},
    {"nofullbrightrange", T_NOFULLBRIGHTRANGE},
    {"spritecol", T_SPRITECOL},

    {"basepalette", T_BASEPALETTE},
    {"palookup", T_PALOOKUP},
    {"blendtable", T_BLENDTABLE},
    {"makepalookup", T_MAKEPALOOKUP},
    {"fogpal", T_FOGPAL},
    {"nofloorpalrange", T_NOFLOORPALRANGE},
    {"numalphatables", T_NUMALPHATABLES},
    {"undefbasepaletterange", T_UNDEFBASEPALETTERANGE},
    {"undefpalookuprange", T_UNDEFPALOOKUPRANGE},
    {"undefblendtablerange", T_UNDEFBLENDTABLERANGE},
    {"shadefactor", T_SHADEFACTOR},
    {"2dcol", T_2DCOL},
    {"2dcolidxrange", T_2DCOLIDXRANGE},

    {"definevoxel", T_DEFINEVOXEL},
    {"definevoxeltiles", T_DEFINEVOXELTILES},
    {"voxel", T_VOXEL},
    {"multipsky", T_MULTIPSKY},
    {"texture", T_TEXTURE},
    {"tile", T_TEXTURE},
    {"definetexture", T_DEFINETEXTURE},
    {"undeftexture", T_UNDEFTEXTURE},
    {"undeftexturerange", T_UNDEFTEXTURERANGE},
    {"model", T_MODEL},
    {"definemodel", T_DEFINEMODEL},
    {"definemodelframe", T_DEFINEMODELFRAME},
    {"definemodelanim", T_DEFINEMODELANIM},
    {"definemodelskin", T_DEFINEMODELSKIN},
    {"selectmodelskin", T_SELECTMODELSKIN},
    {"undefmodel", T_UNDEFMODEL},
    {"undefmodelrange", T_UNDEFMODELRANGE},
    {"undefmodelof", T_UNDEFMODELOF},
    {"skybox", T_SKYBOX},
    {"defineskybox", T_DEFINESKYBOX},
    {"tint", T_TINT},
    {"definetint", T_DEFINETINT},
    {"highpalookup", T_HIGHPALOOKUP},
    {"alphahack", T_ALPHAHACK},
    {"alphahackrange", T_ALPHAHACKRANGE},
};
// 72 spellings for 68 tokens: the four aliases account for the difference.
static_assert(std::size(kKeywords) == 72);

// One handler per token, in enum order. Statements that are accepted but not acted on reuse
// generic readers: loadgrp reads a string, cachesize and the two flag statements read a number,
// newgamechoices skips a block, and selectmodelskin reads a symbol.
constexpr DefStatement kStatements[T_COUNT] = {
    defStatementInclude, defStatementIncludeDefault, defStatementDefine, defStatementEcho,
    defStatementString,  defStatementNumber,         defStatementNumber, defStatementNumber,
    defStatementSkipBlock, defStatementRffDefineId,  defStatementSound,  defStatementSound,
    defStatementNamedBlock, defStatementNamedBlock,  defStatementMapInfo, defStatementLocalization,
    defStatementTileFont,
    // tiles
    defStatementDummyTile, defStatementDummyTileRange, defStatementSetupTile, defStatementSetupTileRange,
    defStatementUndefineTile, defStatementUndefineTileRange, defStatementAnimTileRange,
    defStatementDummyTileFromPic, defStatementTileFromTexture, defStatementCopyTile, defStatementArtFile,
    defStatementTexHitscanRange, defStatementNoFullbrightRange, defStatementSpriteCol,
    // palettes
    defStatementBasePalette, defStatementPalookup, defStatementBlendTable, defStatementMakePalookup,
    defStatementFogPal, defStatementNoFloorPalRange, defStatementNumAlphaTables,
    defStatementUndefBasePaletteRange, defStatementUndefPalookupRange, defStatementUndefBlendTableRange,
    defStatementShadeFactor, defStatement2dCol, defStatement2dColIdxRange,
    // voxels, skies, hardware renderer
    defStatementDefineVoxel, defStatementDefineVoxelTiles, defStatementVoxel, defStatementMultiPsky,
    defStatementTexture, defStatementDefineTexture, defStatementUndefTexture, defStatementUndefTextureRange,
    defStatementModel, defStatementDefineModel, defStatementDefineModelFrame, defStatementDefineModelAnim,
    defStatementDefineModelSkin, defStatementSymbol, defStatementUndefModel, defStatementUndefModelRange,
    defStatementUndefModelOf, defStatementSkybox, defStatementDefineSkybox, defStatementTint,
    defStatementDefineTint, defStatementHighPalookup, defStatementAlphaHack, defStatementAlphaHackRange,
};
static_assert(std::size(kStatements) == T_COUNT);

// A bytewise comparison of the 16-byte digests, giving the order in which mapInfoRecords is
// sorted.
bool digestBefore(const MapInfoRecord &a, const MapInfoRecord &b) { return memcmp(a.md4, b.md4, 16) < 0; }

}  // namespace

// --- the main file name and the modules ----------------------------------------------------

void defSetFileName(const char *name)
{
    // Any previous name is released first, so repeated calls do not leak.
    free(fileName);
    fileName = static_cast<char *>(xmalloc(256));
    // strncpy leaves the copy unterminated when the name is 255 characters or longer, hence the
    // explicit terminator below.
    strncpy(fileName, name, 255);
    fileName[255] = 0;
}

void defFreeFileName(void)
{
    // Cleared so that defGetFileName reports none again and a later free is harmless.
    free(fileName);
    fileName = nullptr;
}

const char *defGetFileName(void) { return fileName; }

void defAddModule(const char *name)
{
    // Growth is one slot at a time, so every addition past capacity reallocates.
    if (modules.count == modules.capacity) {
        modules.capacity++;
        modules.items = static_cast<char **>(xrealloc(modules.items, sizeof(char *) * size_t(modules.capacity)));
    }
    modules.items[modules.count++] = xstrdup(name);
}

int32_t defModuleCount(void) { return modules.count; }

DefEventPump defSetEventPump(DefEventPump pump)
{
    DefEventPump old = eventPump;
    // A null pump restores handleEvents, which means the statement loop always has a pump to call.
    eventPump = pump ? pump : handleEvents;
    return old;
}

// --- loading -----------------------------------------------------------------------------

int32_t defLoadDefinitions(const char *name)
{
    // The file count is per load. The depth needs no reset because every include pops what it
    // pushed.
    includedFiles = 0;
    // The file the user named may be a path of their own; a default name is the game's.
    const bool userFile = name && fileName && !strcmp(name, fileName);
    // Only an exact, case-sensitive match with the stored name opens through the user-file path.
    Tokenizer *t = userFile ? tokenizerOpenUserFile(name) : tokenizerOpenFile(name);
    if (t) {
        // Said only of a file that is read: one refused or not found is said as such instead.
        if (userFile) logPrintf("Using DEF file \"%s\".\n", name);
        logPrintf("Loading \"%s\"\n", name);
        // The main file occupies slot 0 only while it is parsed, so an include of it from inside
        // is refused.
        includeStack[0] = name;
        defParse(t);
        // Cleared before the modules load, so a module with the main file's name is not refused as
        // already being read.
        includeStack[0] = nullptr;
    }
    // Modules load even when the main file failed to open, each at depth 1 with no including
    // tokenizer.
    for (int32_t i = 0; i < modules.count; i++) defIncludeModule(modules.items[i], nullptr, nullptr);

    tokenizerClose(t);
    // Symbols from the main file and its includes stay visible to the modules and are dropped only
    // once everything has been read.
    tokenizerClearSymbols();
    free(defTileScratch);
    defTileScratch = nullptr;
    defTileScratchSize = 0;
    // Sorting happens after every load, so records added by modules are ordered as well.
    if (mapInfoCount) std::sort(mapInfoRecords, mapInfoRecords + mapInfoCount, digestBefore);

    // Cleanup runs before this return, so a failed load still frees the scratch buffer and the
    // symbols.
    if (!t) return -1;
    logPrintf("\n");
    return 0;
}

int32_t defIncludeModule(const char *name, Tokenizer *including, const char *keyword)
{
    // The first failing test names the reason in the message: an already-read name first, then
    // depth, then the file count.
    if (beingRead(name) || includeDepth >= kMaxIncludeDepth || includedFiles >= kMaxIncludedFiles) {
        char why[64];
        if (beingRead(name))
            snprintf(why, sizeof why, "it is already being read");
        else if (includeDepth >= kMaxIncludeDepth)
            snprintf(why, sizeof why, "includes nested deeper than %d", kMaxIncludeDepth);
        else
            snprintf(why, sizeof why, "more than %d files included", kMaxIncludedFiles);
        if (including)
            logPrintf("Warning: Not including %s on line %s:%d: %s\n", name, tokenizerFileName(including),
                      defLine(including, keyword), why);
        else
            logPrintf("Warning: Not including %s as module: %s\n", name, why);
        return 0;
    }
    Tokenizer *t = tokenizerOpenFile(name);
    if (t) {
        if (!including) logPrintf("Loading module \"%s\"\n", name);
        // Counted only on a successful open, so files that are not found do not use up the limit.
        includedFiles++;
        // Pushed before parsing so that nested includes see this file as being read, and popped
        // after so that siblings may include it again.
        includeStack[++includeDepth] = name;
        defParse(t);
        includeStack[includeDepth--] = nullptr;
        tokenizerClose(t);
    } else if (including) {
        logPrintf("Warning: Failed including %s on line %s:%d\n", name, tokenizerFileName(including),
                  defLine(including, keyword));
    } else {
        logPrintf("Warning: Failed including %s as module\n", name);
    }
    // Always 0, even when the file is refused or missing; the warning is the only report.
    return 0;
}

int32_t defParse(Tokenizer *t)
{
    for (;;) {
        // The pump runs before each statement, so a quit request is seen at the next statement
        // boundary and stops this file.
        eventPump();
        if (quitRequested) return 0;
        const int32_t token = tokenizerGetKeyword(t, kKeywords, int32_t(std::size(kKeywords)));
        char *const   at = t->lastTokenStart;
        // -2 is the end of the text; any other negative value is a word not in the table.
        if (token == -2) return 0;
        if (token < 0) {
            // Only the unknown word is consumed: its arguments are read as keywords next.
            logPrintf("Error on line %s:%d.\n", tokenizerFileName(t), defLine(t, at));
            continue;
        }
        // The handler reads its own arguments; `at` gives messages the keyword's line.
        kStatements[token](t, at);
    }
}

// --- tile checks ---------------------------------------------------------------------------

int32_t defCheckTile(const char *statement, const Tokenizer *t, const char *keyword)
{
    logPrintf("Error: %s: Invalid tile number on line %s:%d\n", statement, tokenizerFileName(t), defLine(t, keyword));
    return 1;
}

// Example: 500 and 100 become 100..500 with a warning; -5..10 fails because -5 cast to unsigned
// exceeds 30703, so one unsigned comparison per end rejects both negative and too-large numbers.
int32_t defCheckTileRange(const char *statement, int32_t *first, int32_t *last, const Tokenizer *t,
                          const char *keyword)
{
    if (*last < *first) {
        logPrintf("Warning: %s: backwards tile range on line %s:%d\n", statement, tokenizerFileName(t),
                  defLine(t, keyword));
        std::swap(*first, *last);
    }
    if (uint32_t(*first) > uint32_t(DEF_MAXTILE) || uint32_t(*last) > uint32_t(DEF_MAXTILE)) {
        logPrintf("Error: %s: Invalid tile range on line %s:%d\n", statement, tokenizerFileName(t),
                  defLine(t, keyword));
        return 1;
    }
    return 0;
}

// --- shutdown ------------------------------------------------------------------------------

void defShutdown(void)
{
    // Each record owns its two strings, which must be freed before the array.
    for (int32_t i = 0; i < mapInfoCount; i++) {
        free(mapInfoRecords[i].mhkFile);
        free(mapInfoRecords[i].title);
    }
    free(mapInfoRecords);
    mapInfoRecords = nullptr;
    mapInfoCount = 0;
    defTileFontsClear();
    for (int32_t i = 0; i < modules.count; i++) free(modules.items[i]);
    free(modules.items);
    modules = {};
    defFreeFileName();
    // The voxel statements start again from slot 0 with no last definition.
    defVoxelNextSlot = 0;
    defVoxelLastDefined = -1;
}
