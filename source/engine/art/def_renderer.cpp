// def_renderer.cpp: the definition statements of a hardware renderer (textures, models,
// skyboxes, tints, high-resolution palette lookups, alpha hacks). They are read completely,
// their tiles checked and their files looked up; only a texture's stated original size
// changes anything here (the tile becomes a dummy of that size).
#include <cstdint>
#include <iterator>

#include "def.h"
#include "def_local.h"
#include "filelist.h"
#include "log.h"
#include "tiles.h"

namespace {

const char *fileOf(const Tokenizer *t) { return tokenizerFileName(t); }
// Tile numbers are accepted from 0 up to and including DEF_MAXTILE, so -1 or DEF_MAXTILE + 1 are
// both rejected.
bool        validTile(int32_t tile) { return tile >= 0 && tile <= DEF_MAXTILE; }

// The result of fileCheckExists is dropped here, so the check itself is the only effect.
void lookUp(const char *file) { fileCheckExists(file); }

// Keywords shared by the texture and model item blocks.
enum {
    // These values run from FILE_ = 0 to FOV = 24. The statement functions number their own tokens
    // from 100 so that they never collide with these when tables are nested.
    FILE_, ALPHACUT, XSCALE, YSCALE, SPECPOWER, SPECFACTOR, NOVALUE, ORIGSIZEX, ORIGSIZEY, PAL, SURFACE,
    FRAMENAME, TILE, TILE0, TILE1, SMOOTH, FRAME0, FRAME1, FPS, FLAGS, XADD, YADD, ZADD, ANGADD, FOV,
};

// Reads the value of one item keyword (none for the switches); false when the read failed.
bool readItemValue(Tokenizer *t, int32_t token, char **text, int32_t *number, double *real)
{
    // Each keyword reads one value of a fixed kind: strings for names, doubles for scales and
    // offsets, plain numbers for sizes and surfaces, and symbols for palettes, tiles, flags, angle
    // and fov. Any other token, NOVALUE among them, reads nothing and counts as success.
    switch (token) {
    case FILE_:
    case FRAMENAME:
    case FRAME0:
    case FRAME1: return tokenizerGetString(t, text) == 0;
    case ALPHACUT:
    case XSCALE:
    case YSCALE:
    case SPECPOWER:
    case SPECFACTOR:
    case SMOOTH:
    case FPS:
    case XADD:
    case YADD:
    case ZADD: return tokenizerGetDouble(t, real) == 0;
    case ORIGSIZEX:
    case ORIGSIZEY:
    case SURFACE: return tokenizerGetNumber(t, number) == 0;
    case PAL:
    case TILE:
    case TILE0:
    case TILE1:
    case FLAGS:
    case ANGADD:
    case FOV: return tokenizerGetSymbol(t, number) == 0;
    default: return true;
    }
}

// The switches every image item accepts without a value.
#define DEF_IMAGE_SWITCHES                                                                                 \
    {"nocompress", NOVALUE}, {"nodownsize", NOVALUE}, {"forcefilter", NOVALUE}, {"artquality", NOVALUE}
// Several spellings share one token and so read the same kind of value. For example,
// "parallaxscale" and "specpower" both read a single double as SPECPOWER.
#define DEF_IMAGE_SCALES                                                                                   \
    {"detailscale", XSCALE}, {"scale", XSCALE}, {"xscale", XSCALE}, {"intensity", XSCALE}, {"yscale", YSCALE}, \
        {"specpower", SPECPOWER}, {"specularpower", SPECPOWER}, {"parallaxscale", SPECPOWER},              \
        {"specfactor", SPECFACTOR}, {"specularfactor", SPECFACTOR}, {"parallaxbias", SPECFACTOR}

// A texture's pal item: its block, then the checks; a stated size makes the tile a dummy.
bool texturePal(Tokenizer *t, int32_t tile)
{
    // Unlike the layer table, alphacut here is ALPHACUT and so takes a double value.
    static constexpr TokenizerKeyword kBlock[] = {
        {"file", FILE_},           {"name", FILE_},          {"alphacut", ALPHACUT}, DEF_IMAGE_SCALES,
        DEF_IMAGE_SWITCHES,        {"orig_sizex", ORIGSIZEX}, {"orig_sizey", ORIGSIZEY}};
    // The start of the "pal" keyword is kept before reading further, so that every error below
    // reports the item's own line.
    char   *at = t->lastTokenStart;
    int32_t pal;
    char   *end;
    // A failed read returns false, which ends the whole texture statement and not just this item.
    if (tokenizerGetSymbol(t, &pal) || tokenizerGetBraces(t, &end)) return false;
    char   *file = nullptr;
    int32_t sizeX = 0, sizeY = 0;
    // Items are read until the tokenizer reaches the closing brace that tokenizerGetBraces stored
    // in end.
    while (t->position < end) {
        const int32_t token = tokenizerGetKeyword(t, kBlock, int32_t(std::size(kBlock)));
        char         *text = nullptr;
        int32_t       number = 0;
        double        real;
        // When a keyword repeats, the last value wins. For example, "file a file b" leaves file as
        // b.
        if (!readItemValue(t, token, &text, &number, &real)) return false;
        if (token == FILE_) file = text;
        if (token == ORIGSIZEX) sizeX = number;
        if (token == ORIGSIZEY) sizeY = number;
    }
    // The block has already been read to its end, so the tokenizer stays in step even for a bad
    // tile. The invalid tile is reported once by defStatementTexture, and true lets its loop go
    // on.
    if (!validTile(tile)) return true;
    // Palette numbers are accepted from 0 to 251, so 252 is rejected here.
    if (pal < 0 || pal > 251) {
        logPrintf("Error: missing or invalid 'palette number' for texture definition near line %s:%d\n", fileOf(t),
                  defLine(t, at));
        return true;
    }
    if (!file) {
        logPrintf("Error: missing 'file name' for texture definition near line %s:%d\n", fileOf(t), defLine(t, at));
        return true;
    }
    // Sizes beyond the 16-bit tile sizes are not taken.
    if (fileCheckExists(file) == 0 && sizeX > 0 && sizeY > 0 && sizeX <= 32767 && sizeY <= 32767) {
        // The sizes are stored before tileUpdatePicSize is called, then the tile's animation is
        // cleared and the tile is marked as a dummy.
        tileSizes[tile] = {int16_t(sizeX), int16_t(sizeY)};
        tileUpdatePicSize(tile);
        tileAnims[tile] = {};
        tileSetDummy(tile);
    }
    return true;
}

// A texture's detail, glow, specular or normal item.
bool textureLayer(Tokenizer *t, int32_t tile)
{
    // In a layer, alphacut maps to NOVALUE, so it is accepted without reading any value.
    static constexpr TokenizerKeyword kBlock[] = {
        {"file", FILE_}, {"name", FILE_}, DEF_IMAGE_SCALES, {"alphacut", NOVALUE}, DEF_IMAGE_SWITCHES};
    char *at = t->lastTokenStart;
    char *end;
    if (tokenizerGetBraces(t, &end)) return false;
    char *file = nullptr;
    while (t->position < end) {
        const int32_t token = tokenizerGetKeyword(t, kBlock, int32_t(std::size(kBlock)));
        char         *text = nullptr;
        int32_t       number;
        double        real;
        if (!readItemValue(t, token, &text, &number, &real)) return false;
        if (token == FILE_) file = text;
    }
    // As with pal, the block is consumed before the tile is checked. The file is looked up only
    // for a valid tile that names one.
    if (!validTile(tile)) return true;
    if (!file)
        logPrintf("Error: missing 'file name' for texture definition near line %s:%d\n", fileOf(t), defLine(t, at));
    else
        lookUp(file);
    return true;
}

// Reads a block whose keywords come from the table, handing each value to `take`; false when a
// read failed.
template <size_t N, typename Take>
bool readBlock(Tokenizer *t, const TokenizerKeyword (&table)[N], Take take)
{
    // This has the same loop as the item readers above. number and real start at zero, and take
    // receives only the token, the text and the number, never the double.
    char *end;
    if (tokenizerGetBraces(t, &end)) return false;
    while (t->position < end) {
        const int32_t token = tokenizerGetKeyword(t, table, int32_t(N));
        char         *text = nullptr;
        int32_t       number = 0;
        double        real = 0;
        if (!readItemValue(t, token, &text, &number, &real)) return false;
        take(token, text, number);
    }
    return true;
}

}  // namespace

void defStatementTexture(Tokenizer *t, char *at)
{
    // Both local tokens lie above the shared item range. The four layer kinds all share LAYER and
    // so get the same handling.
    enum { TEXPAL = 100, LAYER };
    static constexpr TokenizerKeyword kBlock[] = {
        {"pal", TEXPAL}, {"detail", LAYER}, {"glow", LAYER}, {"specular", LAYER}, {"normal", LAYER}};
    int32_t tile;
    char   *end;
    if (tokenizerGetSymbol(t, &tile) || tokenizerGetBraces(t, &end)) return;
    while (t->position < end) {
        // The 5 here is the entry count of kBlock.
        const int32_t token = tokenizerGetKeyword(t, kBlock, 5);
        // Keywords outside the table match neither branch and are passed over. Only a failed read
        // inside an item stops the statement.
        if (token == TEXPAL && !texturePal(t, tile)) return;
        if (token == LAYER && !textureLayer(t, tile)) return;
    }
    // An invalid tile is reported once here, after all items have been consumed. The item readers
    // themselves skip their checks for it.
    if (!validTile(tile))
        logPrintf("Error: missing or invalid 'tile number' for texture definition near line %s:%d\n", fileOf(t),
                  defLine(t, at));
}

// The tile, the palette and four numbers are read only to be discarded. Only the final file name
// is looked up, and any failed read stops before it.
void defStatementDefineTexture(Tokenizer *t, char *)
{
    int32_t tile, pal, number;
    char   *file;
    if (tokenizerGetSymbol(t, &tile) || tokenizerGetSymbol(t, &pal)) return;
    for (int32_t i = 0; i < 4; i++)
        if (tokenizerGetNumber(t, &number)) return;
    if (tokenizerGetString(t, &file)) return;
    lookUp(file);
}

namespace {

// Statements of one tile, or of a tile range, that only check it.
bool checkedTile(Tokenizer *t, char *at, const char *statement)
{
    // Returns true only when the tile was read and is valid. An invalid tile is reported through
    // defCheckTile, while a read failure returns false without a message.
    int32_t tile;
    if (tokenizerGetSymbol(t, &tile)) return false;
    if (validTile(tile)) return true;
    defCheckTile(statement, t, at);
    return false;
}

void checkedRange(Tokenizer *t, char *at, const char *statement)
{
    int32_t first, last;
    if (tokenizerGetSymbol(t, &first) || tokenizerGetSymbol(t, &last)) return;
    // first and last are passed by pointer to defCheckTileRange, which does the range checking and
    // reporting.
    defCheckTileRange(statement, &first, &last, t, at);
}

}  // namespace

void defStatementUndefTexture(Tokenizer *t, char *at) { checkedTile(t, at, "undeftexture"); }
void defStatementUndefTextureRange(Tokenizer *t, char *at) { checkedRange(t, at, "undeftexturerange"); }
void defStatementUndefModel(Tokenizer *t, char *at) { checkedTile(t, at, "undefmodel"); }
void defStatementUndefModelRange(Tokenizer *t, char *at) { checkedRange(t, at, "undefmodelrange"); }

void defStatementUndefModelOf(Tokenizer *t, char *at)
{
    // The warning is printed only when the tile was read and is valid.
    if (checkedTile(t, at, "undefmodelof")) logPrintf("Warning: undefmodelof: currently non-functional.\n");
}

void defStatementModel(Tokenizer *t, char *)
{
    // These start at 100 so that they stay distinct from the shared tokens used in the nested
    // frame, anim, skin and hud tables.
    enum { SCALE = 100, SHADE, MZADD, YOFFSET, MFLAGS, FRAME, ANIM, SKIN, HUD };
    static constexpr TokenizerKeyword kBlock[] = {
        {"scale", SCALE}, {"shade", SHADE}, {"zadd", MZADD},   {"yoffset", YOFFSET}, {"flags", MFLAGS},
        {"frame", FRAME}, {"anim", ANIM},   {"skin", SKIN},    {"detail", SKIN},     {"glow", SKIN},
        {"specular", SKIN}, {"normal", SKIN}, {"hud", HUD}};
    static constexpr TokenizerKeyword kFrame[] = {{"pal", PAL},     {"frame", FRAMENAME}, {"name", FRAMENAME},
                                                  {"tile", TILE},   {"tile0", TILE0},     {"tile1", TILE1},
                                                  {"smoothduration", SMOOTH}};
    static constexpr TokenizerKeyword kAnim[] = {
        {"frame0", FRAME0}, {"frame1", FRAME1}, {"fps", FPS}, {"flags", FLAGS}};
    static constexpr TokenizerKeyword kSkin[] = {
        {"pal", PAL},           {"file", FILE_},         {"surf", SURFACE},       {"surface", SURFACE},
        {"intensity", XSCALE},  {"scale", XSCALE},       {"detailscale", XSCALE}, {"specpower", SPECPOWER},
        {"specularpower", SPECPOWER}, {"parallaxscale", SPECPOWER}, {"specfactor", SPECFACTOR},
        {"specularfactor", SPECFACTOR}, {"parallaxbias", SPECFACTOR}, DEF_IMAGE_SWITCHES};
    static constexpr TokenizerKeyword kHud[] = {
        {"tile", TILE},  {"tile0", TILE0},   {"tile1", TILE1}, {"xadd", XADD},    {"yadd", YADD},
        {"zadd", ZADD},  {"angadd", ANGADD}, {"fov", FOV},     {"hide", NOVALUE}, {"nobob", NOVALUE},
        {"flipped", NOVALUE}, {"nodepth", NOVALUE}};
    char *file, *end;
    if (tokenizerGetString(t, &file) || tokenizerGetBraces(t, &end)) return;
    while (t->position < end) {
        const int32_t token = tokenizerGetKeyword(t, kBlock, int32_t(std::size(kBlock)));
        // The start of the item keyword is kept so that the errors for this item point at its
        // line.
        char         *item = t->lastTokenStart;
        int32_t       number;
        double        real;
        switch (token) {
        case SCALE:
        case MZADD:
        case YOFFSET:
            if (tokenizerGetDouble(t, &real)) return;
            break;
        case SHADE:
        case MFLAGS:
            if (tokenizerGetNumber(t, &number)) return;
            break;
        case FRAME:
        case HUD: {
            // Both ends start at -1 when no tile is given. "tile 7" sets 7..7, "tile0 5 tile1 9"
            // sets 5..9, and a later keyword overwrites an earlier one.
            int32_t first = -1, last = -1;
            auto    take = [&](int32_t k, char *, int32_t v) {
                if (k == TILE) first = last = v;
                if (k == TILE0) first = v;
                if (k == TILE1) last = v;
            };
            // The same take lambda serves both tables, since frame and hud both name tiles with
            // tile, tile0 and tile1.
            if (!(token == FRAME ? readBlock(t, kFrame, take) : readBlock(t, kHud, take))) return;
            defCheckTileRange(token == FRAME ? "model: frame" : "hud", &first, &last, t, item);
            break;
        }
        case ANIM: {
            const char *frame0 = nullptr, *frame1 = nullptr;
            if (!readBlock(t, kAnim, [&](int32_t k, char *text, int32_t) {
                    if (k == FRAME0) frame0 = text;
                    if (k == FRAME1) frame1 = text;
                }))
                return;
            // Only the first missing name is reported. If frame0 is absent, a missing frame1 goes
            // unmentioned.
            if (!frame0)
                logPrintf("Error: missing 'start frame' for anim definition near line %s:%d\n", fileOf(t),
                          defLine(t, item));
            else if (!frame1)
                logPrintf("Error: missing 'end frame' for anim definition near line %s:%d\n", fileOf(t),
                          defLine(t, item));
            break;
        }
        case SKIN: {
            const char *skinFile = nullptr;
            // detail, glow, specular and normal are all read with the skin table. The file is the
            // only value used.
            if (!readBlock(t, kSkin, [&](int32_t k, char *text, int32_t) {
                    if (k == FILE_) skinFile = text;
                }))
                return;
            if (!skinFile)
                logPrintf("Error: missing 'skin filename' for skin definition near line %s:%d\n", fileOf(t),
                          defLine(t, item));
            else
                lookUp(skinFile);
            break;
        }
        // Keywords outside the table read no value here.
        default: break;
        }
    }
}

void defStatementDefineModel(Tokenizer *t, char *)
{
    char   *file;
    double  scale;
    int32_t shade;
    if (tokenizerGetString(t, &file) || tokenizerGetDouble(t, &scale)) return;
    // The shade read has no checked result, since nothing follows it.
    tokenizerGetNumber(t, &shade);
}

void defStatementDefineModelFrame(Tokenizer *t, char *at)
{
    char   *name;
    int32_t first, last;
    // The frame name is read only so that the tile range after it can be checked.
    if (tokenizerGetString(t, &name) || tokenizerGetSymbol(t, &first) || tokenizerGetSymbol(t, &last)) return;
    defCheckTileRange("definemodelframe", &first, &last, t, at);
}

void defStatementDefineModelAnim(Tokenizer *t, char *)
{
    char   *first, *last;
    double  speed;
    int32_t flags;
    if (tokenizerGetString(t, &first) || tokenizerGetString(t, &last) || tokenizerGetDouble(t, &speed)) return;
    // Like defStatementDefineModel, this only consumes its values; the last read is left
    // unchecked.
    tokenizerGetNumber(t, &flags);
}

void defStatementDefineModelSkin(Tokenizer *t, char *)
{
    int32_t pal;
    char   *file;
    if (tokenizerGetSymbol(t, &pal) || tokenizerGetString(t, &file)) return;
    // The skin file is looked up only when both reads succeed.
    lookUp(file);
}

void defStatementSymbol(Tokenizer *t, char *)
{
    int32_t value;
    // The value is read and dropped, so the statement is only consumed.
    tokenizerGetSymbol(t, &value);
}

void defStatementSkybox(Tokenizer *t, char *at)
{
    // Face tokens 0..5 index faces directly, while the others start at 100. For example, "lt"
    // gives 3, which fills faces[3] and reports as "left face".
    enum { STILE = 100, SPAL, SNOVALUE, FACE0 = 0 };
    static constexpr TokenizerKeyword kBlock[] = {
        {"tile", STILE}, {"pal", SPAL},   {"ft", 0},    {"front", 0},   {"forward", 0}, {"rt", 1},
        {"right", 1},    {"bk", 2},       {"back", 2},  {"lf", 3},      {"left", 3},    {"lt", 3},
        {"up", 4},       {"top", 4},      {"ceiling", 4}, {"ceil", 4},  {"dn", 5},      {"bottom", 5},
        {"floor", 5},    {"down", 5},     {"nocompress", SNOVALUE}, {"nodownsize", SNOVALUE},
        {"forcefilter", SNOVALUE}, {"artquality", SNOVALUE}};
    static const char *const kFaceNames[6] = {"front face", "right face", "back face",
                                              "left face",  "top face",   "bottom face"};
    char *end;
    if (tokenizerGetBraces(t, &end)) return;
    // A tile of -1 marks it as missing, so a negative tile that was read is reported as missing
    // too. pal is read but never used afterwards.
    int32_t     tile = -1, pal = 0;
    const char *faces[6] = {};
    while (t->position < end) {
        const int32_t token = tokenizerGetKeyword(t, kBlock, int32_t(std::size(kBlock)));
        char         *text;
        if (token == STILE || token == SPAL) {
            if (tokenizerGetSymbol(t, token == STILE ? &tile : &pal)) return;
        } else if (token >= FACE0 && token < 6) {
            if (tokenizerGetString(t, &text)) return;
            faces[token] = text;
        }
    }
    // A missing tile does not stop the face checks. Each absent face gets its own message, and
    // each present one is looked up.
    if (tile < 0) logPrintf("Error: skybox: missing 'tile number' near line %s:%d\n", fileOf(t), defLine(t, at));
    for (int32_t i = 0; i < 6; i++) {
        if (!faces[i])
            logPrintf("Error: skybox: missing '%s filename' near line %s:%d\n", kFaceNames[i], fileOf(t),
                      defLine(t, at));
        else
            lookUp(faces[i]);
    }
}

void defStatementDefineSkybox(Tokenizer *t, char *)
{
    int32_t value;
    char   *face;
    // The three leading symbols are consumed and dropped.
    for (int32_t i = 0; i < 3; i++)
        if (tokenizerGetSymbol(t, &value)) return;
    for (int32_t i = 0; i < 6; i++) {
        // Each face is looked up as soon as it is read. A failed read stops the loop, leaving the
        // earlier faces already checked.
        if (tokenizerGetString(t, &face)) return;
        lookUp(face);
    }
}

void defStatementTint(Tokenizer *t, char *at)
{
    // These local values start at 0 and so overlap the shared ones, but only this table is used
    // here.
    enum { TPAL, COLOUR, TFLAGS };
    static constexpr TokenizerKeyword kBlock[] = {
        {"pal", TPAL},           {"red", COLOUR},        {"r", COLOUR},         {"green", COLOUR},
        {"g", COLOUR},           {"blue", COLOUR},       {"b", COLOUR},         {"shadered", COLOUR},
        {"sr", COLOUR},          {"shadegreen", COLOUR}, {"sg", COLOUR},        {"shadeblue", COLOUR},
        {"sb", COLOUR},          {"flags", TFLAGS}};
    char *end;
    if (tokenizerGetBraces(t, &end)) return;
    int32_t pal = -1, value;
    while (t->position < end) {
        const int32_t token = tokenizerGetKeyword(t, kBlock, int32_t(std::size(kBlock)));
        if (token == TPAL && tokenizerGetSymbol(t, &pal)) return;
        // All six colour keywords share one token. Their numbers, and the flags, are read and
        // dropped.
        if (token == COLOUR && tokenizerGetNumber(t, &value)) return;
        if (token == TFLAGS && tokenizerGetSymbol(t, &value)) return;
    }
    // Only the palette's presence is checked, as a value of -1 left from before the loop. No upper
    // bound is applied.
    if (pal < 0) logPrintf("Error: tint: missing 'palette number' near line %s:%d\n", fileOf(t), defLine(t, at));
}

void defStatementDefineTint(Tokenizer *t, char *)
{
    int32_t value;
    // One symbol and four numbers are consumed. A failed read ends the statement early.
    if (tokenizerGetSymbol(t, &value)) return;
    for (int32_t i = 0; i < 4; i++)
        if (tokenizerGetNumber(t, &value)) return;
}

void defStatementHighPalookup(Tokenizer *t, char *at)
{
    enum { BASEPAL, HPAL, HFILE };
    static constexpr TokenizerKeyword kBlock[] = {{"basepal", BASEPAL}, {"pal", HPAL}, {"file", HFILE}};
    char *end;
    if (tokenizerGetBraces(t, &end)) return;
    int32_t basePal = -1, pal = -1;
    char   *file = nullptr;
    while (t->position < end) {
        const int32_t token = tokenizerGetKeyword(t, kBlock, 3);
        if (token == BASEPAL && tokenizerGetSymbol(t, &basePal)) return;
        if (token == HPAL && tokenizerGetSymbol(t, &pal)) return;
        if (token == HFILE && tokenizerGetString(t, &file)) return;
    }
    // The checks run in order, and only the first failure is reported. basepal must lie in 0..255
    // and pal in 0..251, so basepal 255 passes while pal 255 fails. The file is looked up only
    // when all of them pass.
    if (basePal < 0 || basePal > 255)
        logPrintf("Error: missing or invalid 'base palette number' for highpalookup definition near line %s:%d\n",
                  fileOf(t), defLine(t, at));
    else if (pal < 0 || pal > 251)
        logPrintf("Error: missing or invalid 'palette number' for highpalookup definition near line %s:%d\n",
                  fileOf(t), defLine(t, at));
    else if (!file)
        logPrintf("Error: missing 'file name' for highpalookup definition near line %s:%d\n", fileOf(t),
                  defLine(t, at));
    else
        lookUp(file);
}

void defStatementAlphaHack(Tokenizer *t, char *)
{
    int32_t tile;
    double  alpha;
    if (tokenizerGetSymbol(t, &tile)) return;
    // The tile is not range-checked here, and the result of the alpha read is ignored.
    tokenizerGetDouble(t, &alpha);
}

void defStatementAlphaHackRange(Tokenizer *t, char *at)
{
    int32_t first, last;
    double  alpha;
    // Only the tile range is checked. The alpha value is read only to consume it.
    if (tokenizerGetSymbol(t, &first) || tokenizerGetSymbol(t, &last) || tokenizerGetDouble(t, &alpha)) return;
    defCheckTileRange("alphahackrange", &first, &last, t, at);
}
