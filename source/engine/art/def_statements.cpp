// def_statements.cpp: the definition statements that belong to no resource family:
// inclusion, symbols, echo, the statements read for the game's own reader and ignored here,
// map information, localisation blocks and tile fonts.
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

#include "def.h"
#include "def_local.h"
#include "localization.h"
#include "log.h"

namespace {

const char *fileOf(const Tokenizer *t) { return tokenizerFileName(t); }

// Tile fonts: per font tile, character code -> tile.
std::map<int32_t, std::map<uint32_t, int16_t>> &tileFonts()
{
    // A function-local static, so the table is built on first use and shared by the tilefont
    // statement, tileFontFind, tileFontCount and defTileFontsClear. It lives in this file's
    // unnamed namespace, and its only insertions follow a validTile check on the font tile.
    static std::map<int32_t, std::map<uint32_t, int16_t>> fonts;
    return fonts;
}

// Both ends are inclusive: 0 and DEF_MAXTILE pass, while -1 and DEF_MAXTILE + 1 do not.
bool validTile(int32_t tile) { return tile >= 0 && tile <= DEF_MAXTILE; }

// One byte from a pair of hexadecimal digits; digits past the end of the text count as absent.
uint8_t digestByte(const char *text, size_t length, size_t at)
{
    // The third byte stays 0 so strtol always sees a terminated string. With text "a1b" (length 3)
    // and at 2, pair is "b" and the byte is 0x0B; at 4 pair is empty and the byte is 0. strtol
    // stops at the first non-hex digit, so "zz" also gives 0.
    char pair[3] = {0, 0, 0};
    for (size_t i = 0; i < 2 && at + i < length; i++) pair[i] = text[at + i];
    return uint8_t(strtol(pair, nullptr, 16));
}

// Each call makes its own copy, so map records that share one title or mhkfile text never share a
// pointer.
char *copyOrNone(const char *text) { return text ? xstrdup(text) : nullptr; }

}  // namespace

// Reads the module name and passes it, with the statement's position, to defIncludeModule; a
// failed read ends the statement and includes nothing.
void defStatementInclude(Tokenizer *t, char *at)
{
    char *name;
    if (tokenizerGetString(t, &name)) return;
    defIncludeModule(name, t, at);
}

// Takes no argument and includes a fixed module name.
void defStatementIncludeDefault(Tokenizer *t, char *at) { defIncludeModule("sarnoth.def", t, at); }

// Registers name with the value from tokenizerGetSymbol, so the value may itself be an earlier
// symbol. Nothing is added unless both reads succeed.
void defStatementDefine(Tokenizer *t, char *)
{
    char   *name;
    int32_t value;
    if (tokenizerGetString(t, &name) || tokenizerGetSymbol(t, &value)) return;
    tokenizerAddSymbol(name, value);
}

void defStatementEcho(Tokenizer *t, char *)
{
    char *text;
    if (tokenizerGetString(t, &text)) return;
    logPrintf("%s\n", text);   // the text is an argument, never a format
}

// Consumes one string so parsing stays aligned with the next statement; the text is dropped.
void defStatementString(Tokenizer *t, char *)
{
    char *text;
    tokenizerGetString(t, &text);
}

// Consumes one number and drops it.
void defStatementNumber(Tokenizer *t, char *)
{
    int32_t value;
    tokenizerGetNumber(t, &value);
}

// Consumes two strings, a number and a final string in that order, stopping at the first failed
// read; every value is dropped.
void defStatementRffDefineId(Tokenizer *t, char *)
{
    char   *text;
    int32_t value;
    if (tokenizerGetString(t, &text) || tokenizerGetString(t, &text) || tokenizerGetNumber(t, &value)) return;
    tokenizerGetString(t, &text);
}

// Finds the braced block and jumps to its end without reading its contents.
void defStatementSkipBlock(Tokenizer *t, char *)
{
    char *end;
    if (tokenizerGetBraces(t, &end)) return;
    tokenizerSkipBlock(t, end);
}

void defStatementSound(Tokenizer *t, char *)
{
    enum { ID, FILE };
    static constexpr TokenizerKeyword kBlock[] = {{"id", ID}, {"file", FILE}};
    char *end;
    if (tokenizerGetBraces(t, &end)) return;
    // Only id and file take a string argument, and a failed string read abandons the rest of the
    // block.
    while (t->position < end) {
        const int32_t token = tokenizerGetKeyword(t, kBlock, 2);
        char         *text;
        if ((token == ID || token == FILE) && tokenizerGetString(t, &text)) return;
    }
}

void defStatementNamedBlock(Tokenizer *t, char *)
{
    char *name, *end;
    if (tokenizerGetString(t, &name) || tokenizerGetBraces(t, &end)) return;
    // Reads tokens until the block's end or until the tokenizer yields none, so the name and
    // everything inside are discarded.
    while (t->position < end && tokenizerGetToken(t)) {
    }
}

void defStatementMapInfo(Tokenizer *t, char *)
{
    enum { MAPFILE, MAPTITLE, MAPMD4, MHKFILE };
    static constexpr TokenizerKeyword kBlock[] = {
        {"mapfile", MAPFILE}, {"maptitle", MAPTITLE}, {"mapmd4", MAPMD4}, {"mhkfile", MHKFILE}};
    char *end;
    if (tokenizerGetBraces(t, &end)) return;
    const char   *title = nullptr, *mhkFile = nullptr;
    // Records before first belong to earlier blocks; only the ones this block appends receive its
    // title and mhkfile below.
    const int32_t first = mapInfoCount;
    while (t->position < end) {
        const int32_t token = tokenizerGetKeyword(t, kBlock, 4);
        // Unknown keywords are skipped without reading a string.
        if (token < 0) continue;
        char *text;
        if (tokenizerGetString(t, &text)) return;
        // A later maptitle or mhkfile replaces an earlier one in the same block. The string after
        // mapfile is read and dropped.
        if (token == MAPTITLE) title = text;
        if (token == MHKFILE) mhkFile = text;
        if (token != MAPMD4) continue;
        // Grows the array by exactly one record per mapmd4, so a block with three digests appends
        // three records.
        mapInfoRecords = static_cast<MapInfoRecord *>(
            xrealloc(mapInfoRecords, sizeof(MapInfoRecord) * size_t(mapInfoCount + 1)));
        MapInfoRecord &record = mapInfoRecords[mapInfoCount++];
        record = {};
        // A digest shorter than 32 digits leaves its missing pairs 0.
        const size_t length = strlen(text);
        for (size_t i = 0; i < 16; i++) record.md4[i] = digestByte(text, length, 2 * i);
    }
    // Runs after the whole block, so a title given after a digest still reaches it: mapmd4,
    // maptitle, mapmd4 gives both records the same title.
    for (int32_t i = first; i < mapInfoCount; i++) {
        mapInfoRecords[i].mhkFile = copyOrNone(mhkFile);
        mapInfoRecords[i].title = copyOrNone(title);
    }
}

void defStatementLocalization(Tokenizer *t, char *at)
{
    enum { STRING };
    static constexpr TokenizerKeyword kBlock[] = {{"string", STRING}, {"str", STRING}, {"text", STRING}};
    char *language, *end;
    if (tokenizerGetString(t, &language)) {
        logPrintf("Error: localization: Invalid name on line %s:%d\n", fileOf(t), defLine(t, at));
        return;
    }
    if (tokenizerGetBraces(t, &end)) {
        logPrintf("Error: localization: Invalid braces on line %s:%d\n", fileOf(t), defLine(t, at));
        return;
    }
    // The language's table is fetched before any string is read, so even a block with no valid
    // entries creates it.
    LocaleStringMap *map = localeGetOrCreate(language);
    while (t->position < end) {
        const int32_t token = tokenizerGetKeyword(t, kBlock, 3);
        // A -2 from the keyword reader ends the block at once.
        if (token == -2) break;
        if (token != STRING) {
            // A non-keyword token that starts exactly at the block's end is the closing brace
            // itself, so the loop stops there without an error.
            if (t->lastTokenStart == end) break;
            logPrintf("Error: localization: Invalid token on line %s:%d\n", fileOf(t), defLine(t, t->lastTokenStart));
            continue;
        }
        char         *key = nullptr, *value = nullptr;
        // Both strings are read before either is checked, so a bad key still consumes the token
        // after it as the value.
        const int32_t keyStatus = tokenizerGetString(t, &key);
        const int32_t valueStatus = tokenizerGetString(t, &value);
        // A value pointer equal to end means the read took the closing brace. The reported line
        // uses the tokenizer position when the read failed, and the value's start otherwise.
        if (keyStatus) {
            logPrintf("Error: localization string: Invalid key on line %s:%d\n", fileOf(t),
                      defLine(t, t->lastTokenStart));
        } else if (valueStatus || value == end) {
            logPrintf("Error: localization string: Invalid value for key \"%s\" on line %s:%d\n", key, fileOf(t),
                      defLine(t, valueStatus ? t->position : value));
        } else {
            localeDefine(map, key, value);
        }
    }
}

void defStatementTileFont(Tokenizer *t, char *at)
{
    enum { CHARACTER };
    static constexpr TokenizerKeyword kBlock[] = {{"character", CHARACTER}, {"char", CHARACTER}, {"chr", CHARACTER}};
    int32_t fontTile;
    char   *end;
    if (tokenizerGetSymbol(t, &fontTile)) {
        logPrintf("Error: tilefont: Invalid tile on line %s:%d\n", fileOf(t), defLine(t, at));
        return;
    }
    if (tokenizerGetBraces(t, &end)) {
        logPrintf("Error: tilefont: Invalid braces on line %s:%d\n", fileOf(t), defLine(t, at));
        return;
    }
    // An invalid font tile is reported and its whole block skipped, so none of its characters are
    // stored.
    if (!validTile(fontTile)) {
        logPrintf("Error: tilefont: Invalid tile %d on line %s:%d\n", fontTile, fileOf(t),
                  defLine(t, t->lastTokenStart));
        tokenizerSkipBlock(t, end);
        return;
    }
    std::map<uint32_t, int16_t> *font;
    try {
        // operator[] creates an empty font on first use, so a valid block with no characters still
        // counts in tileFontCount.
        font = &tileFonts()[fontTile];
    } catch (const std::bad_alloc &) {
        utilOutOfMemory();
    }
    while (t->position < end) {
        const int32_t token = tokenizerGetKeyword(t, kBlock, 3);
        if (token == -2) break;
        if (token != CHARACTER) continue;
        char         *text = nullptr;
        int32_t       tile = 0;
        const int32_t textStatus = tokenizerGetString(t, &text);
        const int32_t tileStatus = tokenizerGetSymbol(t, &tile);
        // Taken after both reads, so it points at the tile token or at wherever the failed read
        // stopped.
        const int32_t line = defLine(t, t->lastTokenStart);
        if (textStatus) {
            logPrintf("Error: tilefont character: Invalid character on line %s:%d\n", fileOf(t), line);
            continue;
        }
        // As in the localization block, a tile read that landed on the closing brace counts as
        // missing.
        if (tileStatus || t->lastTokenStart == end) {
            logPrintf("Error: tilefont character: Invalid tile for character \"%s\" on line %s:%d\n", text, fileOf(t),
                      line);
            continue;
        }
        // One character: exactly one byte that is not a UTF-8 continuation byte.
        int32_t characters = 0;
        size_t  length = 0;
        // Counts lead bytes only. "A" gives 1; the bytes 0xC3 0xA9 give 1 with length 2; "ab"
        // gives 2 and is refused.
        for (; text[length]; length++) characters += (uint8_t(text[length]) & 0xC0) != 0x80;
        if (characters != 1) {
            logPrintf("Error: tilefont character: String \"%s\" consists of multiple characters on line %s:%d\n", text,
                      fileOf(t), line);
            continue;
        }
        if (!validTile(tile)) {
            logPrintf("Error: tilefont character: Invalid tile %d on line %s:%d\n", tile, fileOf(t), line);
            continue;
        }
        // A lead byte followed by four or more continuation bytes still counts as one character,
        // so the length needs its own check before it is packed into the 32-bit code.
        if (length > 4) {
            logPrintf("Error: tilefont character: Character \"%s\" is longer than four bytes on line %s:%d\n", text,
                      fileOf(t), line);
            continue;
        }
        uint32_t code = 0;
        // Packs the bytes little-endian: 0xC3 0xA9 becomes 0xA9C3, and "A" becomes 0x41. A
        // character given again replaces its earlier tile.
        for (size_t i = 0; i < length; i++) code |= uint32_t(uint8_t(text[i])) << (8 * i);
        try {
            (*font)[code] = int16_t(tile);
        } catch (const std::bad_alloc &) {
            utilOutOfMemory();
        }
    }
}

// Returns 1 and writes the tile when both the font and the code exist; otherwise it returns 0 and
// leaves *tile unchanged.
int32_t tileFontFind(int32_t fontTile, uint32_t code, int32_t *tile)
{
    auto font = tileFonts().find(fontTile);
    if (font == tileFonts().end()) return 0;
    auto found = font->second.find(code);
    if (found == font->second.end()) return 0;
    *tile = found->second;
    return 1;
}

// Counts fonts, not characters.
int32_t tileFontCount(void) { return int32_t(tileFonts().size()); }

// Removes every font together with its characters.
void defTileFontsClear(void) { tileFonts().clear(); }
