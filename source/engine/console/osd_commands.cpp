// osd_commands.cpp: the console's own commands and cvars, the test of whether a cvar has
// changed, the writers of the cvar file, and the tear-down of the whole console.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <xxhash.h>

#include "crc32.h"
#include "log.h"
#include "osd.h"
#include "osd_local.h"

// --- the console's cvars ---------------------------------------------------------------

static OsdCvar consoleCvars[] = {
    {"osdeditpal", "console input text palette", nullptr, CVAR_INT, 0, 255},
    {"osdeditshade", "console input text shade", nullptr, CVAR_INT, 0, 7},
    {"osdtextpal", "unformatted console text palette", nullptr, CVAR_INT, 0, 255},
    {"osdtextshade", "unformatted console text shade", nullptr, CVAR_INT, 0, 7},
    {"osdpromptpal", "console prompt palette", nullptr, CVAR_INT, 0, 255},
    {"osdpromptshade", "console prompt shade", nullptr, CVAR_INT, -128, 127},
    {"osdrows", "lines of text to display in console", nullptr, CVAR_INT | CVAR_FUNCPTR, 0, 400},
    {"osdtextmode", "console character mode: 0: sprites  1: simple glyphs", nullptr, CVAR_BOOL | CVAR_FUNCPTR, 0, 1},
    {"osdlogcutoff", "maximum number of error messages to log to the console", nullptr, CVAR_INT, -1, 4096},
    {"osdhistorydepth", "number of lines of command history to cycle through with the up and down cursor keys",
     nullptr, CVAR_INT | CVAR_FUNCPTR, 32, 256},
};

// --- file lines --------------------------------------------------------------------------

// A copy of text safe to put between double quotes in the cvar file: the escapes are the
// ones the tokenizer decodes, so a value reads back as it was and cannot end its line.
char *OSD_QuoteText(const char *text)
{
    // Each input byte becomes at most two output bytes (a backslash and a letter), so twice the
    // length plus the terminator is always enough; for example `a"b` (3 bytes) gets 7 bytes and
    // uses 5 of them.
    char *out = static_cast<char *>(xmalloc(strlen(text) * 2 + 1));
    char *w = out;
    for (const char *p = text; *p; p++) {
        switch (*p) {
            case '"': *w++ = '\\'; *w++ = '"'; break;
            case '\\': *w++ = '\\'; *w++ = '\\'; break;
            case '\n': *w++ = '\\'; *w++ = 'n'; break;
            case '\r': *w++ = '\\'; *w++ = 'r'; break;
            default: *w++ = *p; break;
        }
    }
    *w = 0;
    return out;
}

// A cvar counts as changed when its value differs from the default stored at registration or when
// CVAR_MODIFIED is set. Without a console or a value pointer, nothing is reported. Strings always
// report changed, so only osdCvarLine's own checks decide whether they are written.
bool OSD_CvarModified(const OsdCvarEntry *entry)
{
    if (!osd || !entry->pData->vptr) return false;

    const OsdCvar *cvar = entry->pData;
    bool flagged = (cvar->flags & CVAR_MODIFIED) != 0;

    switch (cvar->flags & CVAR_TYPEMASK) {
        case CVAR_FLOAT:
        case CVAR_INT:
        case CVAR_UINT:
        // The four-byte types compare raw bytes with the stored default, not values, so a float
        // -0.0 against a default of 0.0 reads as changed.
        case CVAR_BOOL: return memcmp(cvar->vptr, &entry->defaultValue, 4) != 0 || flagged;
        case CVAR_STRING: return true;
        // Doubles compare by value; a NaN never equals its default, so it always reads as changed.
        case CVAR_DOUBLE: return !(*static_cast<double *>(cvar->vptr) == entry->defaultValue.d) || flagged;
        default: return false;
    }
}

// Builds the cvar file line `name "value"\n`. It returns an empty string for a CVAR_NOSAVE or
// unchanged cvar, an unknown type, or an empty or unbounded string. Numbers use fixed printf
// formats, so a float 0.5 is written as `0.500000`.
std::string osdCvarLine(int32_t index)
{
    const OsdCvarEntry *entry = &osd->cvars[index];
    const OsdCvar      *cvar  = entry->pData;
    if ((cvar->flags & CVAR_NOSAVE) || !OSD_CvarModified(entry)) return "";

    char buf[64];
    switch (cvar->flags & CVAR_TYPEMASK) {
        case CVAR_FLOAT: snprintf(buf, sizeof buf, "%f", double(*static_cast<float *>(cvar->vptr))); break;
        case CVAR_DOUBLE: snprintf(buf, sizeof buf, "%f", *static_cast<double *>(cvar->vptr)); break;
        case CVAR_INT:
        case CVAR_BOOL: snprintf(buf, sizeof buf, "%d", *static_cast<int32_t *>(cvar->vptr)); break;
        case CVAR_UINT: snprintf(buf, sizeof buf, "%u", *static_cast<uint32_t *>(cvar->vptr)); break;
        case CVAR_STRING: {
            const char *value = static_cast<const char *>(cvar->vptr);
            // For strings, max bounds the copy: at most max - 1 characters are taken, so max 16
            // keeps up to 15. A max of zero or less, or an empty value, gives no line.
            if (cvar->max <= 0 || !value[0]) return "";
            char *bounded = strndup(value, size_t(cvar->max) - 1);
            if (!bounded) utilOutOfMemory();
            char *quoted = OSD_QuoteText(bounded);
            std::string line = std::string(cvar->name) + " \"" + quoted + "\"\n";
            free(quoted);
            free(bounded);
            return line;
        }
        default: return "";
    }
    return std::string(cvar->name) + " \"" + buf + "\"\n";
}

// Returns the integer the settings writer would keep instead of now. This applies only when the
// cvar has a set-by record and OSD_SettingWriter returns true for it and the current line. For
// example, own `osdrows "25"` skips the name, the space and the quote, and strtol stops at the
// closing quote, giving 25.
int32_t OSD_CvarKeptInt(const char *name, int32_t now)
{
    // Without a console or a name, i is -1 and now comes back unchanged.
    const int32_t i = osd && name ? hash_find(&osdCvarTable, name) : -1;
    if (i < 0) return now;
    const OsdSetBy *by = osdSymbolSetBy(OSD_FindSymbol(name));
    if (!by || !OSD_SettingWriter(*by, osdCvarLine(i))) return now;
    // The player's line: none for the value at registration, else `name "value"`.
    if (by->own.empty()) return osd->cvars[i].defaultValue.i32;
    const char *value = by->own.c_str() + strlen(osd->cvars[i].pData->name);
    while (*value == ' ' || *value == '"') value++;
    return int32_t(strtol(value, nullptr, 10));
}

// Writes one line per cvar name. When a set-by record exists, OSD_SettingKept decides the text
// instead of the current line, so an empty current line can still produce output.
void OSD_WriteCvars(FILE *fp)
{
    if (!osd) return;

    for (int32_t i = 0; i < osd->numCvars; i++) {
        const OsdCvar *cvar = osd->cvars[i].pData;
        // A name registered again (the game taking over an engine cvar) is written once, by
        // the registration in force.
        if (hash_find(&osdCvarTable, cvar->name) != i) continue;
        const std::string line = osdCvarLine(i);
        const OsdSetBy   *by   = osdSymbolSetBy(OSD_FindSymbol(cvar->name));
        fputs((by ? OSD_SettingKept(*by, line) : line).c_str(), fp);
    }
}

// The alias body lives in the symbol's help field, and both name and body are quoted. Null symbols
// and unaliased ones give an empty string, which is how a removal is recorded.
std::string osdAliasLine(const OsdSymbol *sym)
{
    if (!sym || sym->func != OSD_ALIAS) return "";
    char *name = OSD_QuoteText(sym->name);
    char *text = OSD_QuoteText(sym->help);
    std::string line = std::string("alias \"") + name + "\" \"" + text + "\"\n";
    free(text);
    free(name);
    return line;
}

void OSD_WriteAliases(FILE *fp)
{
    if (!osd) return;

    // One another user's script removed is written as the player had it.
    for (int32_t i = 0; i < OSD_MAXSYMBOLS && osd->symbols[i]; i++) {
        const OsdSymbol *sym = osd->symbols[i];
        // Removed aliases pass too. Their current line is empty, so only their set-by record can
        // make anything be written.
        if (sym->func != OSD_ALIAS && sym->func != OSD_UNALIASED) continue;
        const std::string line = osdAliasLine(sym);
        const OsdSetBy   *by   = osdSymbolSetBy(sym);
        fputs((by ? OSD_SettingKept(*by, line) : line).c_str(), fp);
    }
}

// --- commands ---------------------------------------------------------------------------------

static bool isAlias(const OsdSymbol *sym) { return sym->func == OSD_ALIAS; }
// Unaliased symbols and symbols without help text are left out of listings and completion.
static bool isListable(const OsdSymbol *sym) { return sym->func != OSD_UNALIASED && sym->help; }

// With no arguments it lists the live aliases; with one it prints that alias; with two it creates
// or redefines it. A live or removed alias symbol is reused in place and its old body freed. The
// before and after lines go to osdNoteSymbol so the set-by record follows the change.
static int32_t OSD_CmdAlias(const OsdFuncParm *parm)
{
    if (parm->numparms == 0) {
        OSD_Printf("Alias listing:\n");
        int32_t found = 0;
        for (int32_t i = 0; i < osd->numSymbols; i++) {
            const OsdSymbol *sym = osd->symbols[i];
            if (!isAlias(sym)) continue;
            OSD_Printf("     %s \"%s\"\n", sym->name, sym->help);
            found++;
        }
        if (!found) OSD_Printf("No aliases found.\n");
        return OSDCMD_OK;
    }

    OsdSymbol *sym = OSD_FindSymbol(parm->parms[0]);

    if (parm->numparms == 1) {
        if (sym && isAlias(sym))
            OSD_Printf("alias %s \"%s\"\n", sym->name, sym->help);
        else
            OSD_Printf("%s is not an alias\n", parm->parms[0]);
        return OSDCMD_OK;
    }

    // Only alias and unaliased symbols may be redefined; functions and cvars keep their meaning.
    if (sym && sym->func != OSD_ALIAS && sym->func != OSD_UNALIASED) {
        OSD_Printf("Cannot override a function or cvar with an alias\n");
        return OSDCMD_OK;
    }

    // Taken before the change; for a new name or a removed alias this is the empty line.
    const std::string before = osdAliasLine(sym);
    if (sym) {
        free(const_cast<char *>(sym->help));
        sym->help = xstrdup(parm->parms[1]);
        sym->func = OSD_ALIAS;
    } else {
        char *name = xstrdup(parm->parms[0]);
        char *text = xstrdup(parm->parms[1]);
        // On a failed registration no symbol took the copies, so they are freed here.
        if (OSD_RegisterFunction(name, text, OSD_ALIAS) < 0) {
            free(text);
            free(name);
            return OSDCMD_OK;
        }
        // The symbol is looked up again so osdNoteSymbol gets the one just registered.
        sym = OSD_FindSymbol(name);
    }
    osdNoteSymbol(sym, before, osdAliasLine(sym));

    // The command is echoed only when execDepth is zero, so script runs stay quiet.
    if (!osd->execDepth) OSD_Printf("%s\n", parm->raw);
    return OSDCMD_OK;
}

// Matches names without regard to case. A live alias is marked OSD_UNALIASED instead of freed, so
// its strings stay allocated until OSD_Cleanup and `alias` can revive the symbol. The empty
// after-line records the removal.
static int32_t OSD_CmdUnalias(const OsdFuncParm *parm)
{
    if (parm->numparms == 0) return OSDCMD_SHOWHELP;

    if (parm->numparms == 1) {
        for (OsdSymbol *sym = osd->symbolList; sym; sym = sym->next) {
            if (strcasecmp(sym->name, parm->parms[0])) continue;
            if (isAlias(sym)) {
                OSD_Printf("Removed alias %s (\"%s\")\n", sym->name, sym->help);
                const std::string before = osdAliasLine(sym);
                sym->func = OSD_UNALIASED;
                osdNoteSymbol(sym, before, "");
            } else {
                OSD_Printf("Invalid alias %s\n", sym->name);
            }
            return OSDCMD_OK;
        }
    }
    // Reached when no symbol matches, or when more than one argument was given.
    OSD_Printf("Invalid alias %s\n", parm->parms[0]);
    return OSDCMD_OK;
}

static int32_t OSD_CmdClear(const OsdFuncParm *)
{
    OSD_ClearTextBuffer();
    return OSDCMD_OK;
}

// Prints the raw line after its first five characters, the length of `echo `. So `echo  hi` prints
// ` hi` with one space kept, and a raw line of five characters or fewer prints an empty line.
static int32_t OSD_CmdEcho(const OsdFuncParm *parm)
{
    // Only what OSD_Printf keeps is measured: a line of many echoes would otherwise be read to
    // its end by each of them.
    const char *text = strnlen(parm->raw, 6) > 5 ? parm->raw + 5 : "";
    // The precision caps output at OSD_PRINTLENGTH characters.
    OSD_Printf("%.*s\n", int(strnlen(text, OSD_PRINTLENGTH)), text);
    return OSDCMD_OK;
}

static int32_t OSD_CmdExec(const OsdFuncParm *parm)
{
    if (parm->numparms != 1) return OSDCMD_SHOWHELP;
    // Result 1 means not found and 2 means a folder; any other result prints nothing here.
    const int32_t result = osdExecScript(parm->parms[0], FILE_READ_DATA);
    if (result == 1)
        OSD_Printf("%sexec: file \"%s\" not found.\n", osdNonNull(osd->errorPrefix), parm->parms[0]);
    else if (result == 2)
        OSD_Printf("%sexec: \"%s\" is a folder, not a script.\n", osdNonNull(osd->errorPrefix), parm->parms[0]);
    return OSDCMD_OK;
}

// Reads the file twice in 64 KiB blocks: once for CRC-32, then, after a rewind, for a seeded
// 32-bit xxHash. Each pass is timed separately in milliseconds.
static int32_t OSD_CmdFileinfo(const OsdFuncParm *parm)
{
    if (parm->numparms != 1) return OSDCMD_SHOWHELP;

    const char *name = parm->parms[0];
    OsdFile *file = osdFileOpen(name, FILE_READ_DATA);
    if (!file) {
        OSD_Printf("fileinfo: File \"%s\" not found.\n", name);
        return OSDCMD_OK;
    }

    enum { BLOCK = 65536 };
    uint8_t *buf = static_cast<uint8_t *>(xmalloc(BLOCK));
    int32_t n;

    double start = osdGetMillisecondsF();
    uint32_t crc = 0;
    while ((n = osdFileRead(file, buf, BLOCK)) > 0) crc = crc32Update(buf, size_t(n), crc);
    double crcTime = osdGetMillisecondsF() - start;

    osdFileRewind(file);
    start = osdGetMillisecondsF();
    XXH32_state_t *state = XXH32_createState();
    if (!state) utilOutOfMemory();
    // The seed is fixed, so printed hashes compare between runs; a different seed gives a
    // different hash for the same bytes.
    XXH32_reset(state, 0x1337);
    while ((n = osdFileRead(file, buf, BLOCK)) > 0) XXH32_update(state, buf, size_t(n));
    uint32_t xxh = XXH32_digest(state);
    XXH32_freeState(state);
    double xxhTime = osdGetMillisecondsF() - start;

    OSD_Printf("fileinfo: %s\n  File size: %d bytes\n  CRC-32:    %08X (%.1fms)\n  xxHash:    %08X (%.1fms)\n", name,
               osdFileLength(file), crc, crcTime, xxh, xxhTime);

    osdFileClose(file);
    free(buf);
    return OSDCMD_OK;
}

static int32_t OSD_CmdHelp(const OsdFuncParm *parm)
{
    if (parm->numparms != 1) return OSDCMD_SHOWHELP;

    const OsdSymbol *sym = OSD_FindSymbol(parm->parms[0]);
    if (!sym) {
        OSD_Printf("Error: no help for undefined symbol \"%s\"\n", parm->parms[0]);
        return OSDCMD_OK;
    }
    // Cvars are shown through OSD_PrintCvar instead of their help string.
    int32_t cvar = hash_find(&osdCvarTable, parm->parms[0]);
    if (cvar >= 0)
        OSD_PrintCvar(cvar);
    else
        OSD_Printf("%s\n", osdNonNull(sym->help));
    return OSDCMD_OK;
}

static int32_t OSD_CmdHistory(const OsdFuncParm *)
{
    OSD_Printf("%sCommand history:\n", osdNonNull(osd->highlightPrefix));
    // Runs from the highest index to 0, numbering each entry historyTotal - i. With historyTotal
    // 40 and three entries the numbers are 38, 39, 40. Empty slots are skipped.
    for (int32_t i = osd->historyCount - 1; i >= 0; i--) {
        if (osd->history[i]) OSD_Printf("%4d \"%s\"\n", osd->historyTotal - i, osd->history[i]);
    }
    return OSDCMD_OK;
}

// Makes two passes. The first finds the longest listable name, and the column width is that plus
// three. The second prints names in columns, filtered by an optional case-sensitive prefix; the
// width still comes from all listable names. Changed cvars get a highlighted `*` that uses one
// character of their column.
static int32_t OSD_CmdListsymbols(const OsdFuncParm *parm)
{
    if (parm->numparms > 1) return OSDCMD_SHOWHELP;

    int32_t longest = 0;
    bool any = false;
    for (const OsdSymbol *sym = osd->symbolList; sym; sym = sym->next) {
        if (!isListable(sym)) continue;
        any = true;
        int32_t len = int32_t(strlen(sym->name));
        if (len > longest) longest = len;
    }
    if (!any) return OSDCMD_OK;

    const char *highlight = osdNonNull(osd->highlightPrefix);
    const char *prefix = parm->numparms ? parm->parms[0] : nullptr;
    if (prefix)
        OSD_Printf("%sSymbol listing for %s:\n", highlight, prefix);
    else
        OSD_Printf("%sSymbol listing:\n", highlight);

    const int32_t width = longest + 3;
    int32_t x = 0, count = 0;
    for (const OsdSymbol *sym = osd->symbolList; sym; sym = sym->next) {
        if (!isListable(sym)) continue;
        if (prefix && strncmp(sym->name, prefix, strlen(prefix))) continue;

        int32_t cvar = hash_find(&osdCvarTable, sym->name);
        if (cvar >= 0 && cvar < OSD_MAXSYMBOLS && OSD_CvarModified(&osd->cvars[cvar])) {
            OSD_Printf("%s*", highlight);
            OSD_Printf("%-*s", width - 1, sym->name);
        } else {
            OSD_Printf("%-*s", width, sym->name);
        }
        x += width;
        // With cols 80 and width 15, x reaches 75 after five names, which passes 65, so each row
        // holds five names.
        if (x > osd->cols - width) {
            x = 0;
            OSD_Printf("\n");
        }
        count++;
    }
    // Ends a partial last row.
    if (x) OSD_Printf("\n");
    OSD_Printf("%sFound %d symbols\n", highlight, count);
    return OSDCMD_OK;
}

// First looks up the name with exact case, then scans case-insensitively from the newest cvar.
// Only CVAR_BOOL cvars are flipped; the value is written directly and CVAR_MODIFIED is set so it
// is saved.
static int32_t OSD_CmdToggle(const OsdFuncParm *parm)
{
    if (parm->numparms != 1) return OSDCMD_SHOWHELP;

    int32_t i = hash_findcase(&osdCvarTable, parm->parms[0]);
    if (i < 0) {
        for (i = osd->numCvars - 1; i >= 0; i--)
            if (!strcasecmp(osd->cvars[i].pData->name, parm->parms[0])) break;
    }
    if (i < 0 || (osd->cvars[i].pData->flags & CVAR_TYPEMASK) != CVAR_BOOL) {
        OSD_Printf("Bad cvar name or cvar not boolean\n");
        return OSDCMD_OK;
    }
    OsdCvar *cvar = osd->cvars[i].pData;
    int32_t *value = static_cast<int32_t *>(cvar->vptr);
    const std::string before = osdCvarLine(i);
    *value = 1 - *value;
    cvar->flags |= CVAR_MODIFIED;
    osdNoteSymbol(OSD_FindSymbol(cvar->name), before, osdCvarLine(i));
    return OSDCMD_OK;
}

// Runs the generic cvar command and adds a side effect only on success. osdrows recomputes the row
// count, osdtextmode reapplies the mode, and osdhistorydepth frees the history. Any other result
// is passed back unchanged.
int32_t OSD_ConsoleCvarCallback(const OsdFuncParm *parm)
{
    int32_t r = OSD_CvarCommand(parm);
    if (r != OSDCMD_OK) return r;

    if (!strcasecmp(parm->name, "osdrows")) {
        osd->rows = osdDisplayRows();
        // A shown-rows value of -1 is left alone; any other value follows the new row count.
        if (osdShownRows != -1) osdShownRows = osd->rows;
    } else if (!strcasecmp(parm->name, "osdtextmode")) {
        OSD_SetTextMode(osd->textMode);
    } else if (!strcasecmp(parm->name, "osdhistorydepth")) {
        osdFreeHistory();
    }
    return OSDCMD_OK;
}

// Binds cvars to fields by position, so fields and consoleCvars must name the same cvars in the
// same order; the static_assert checks only that the counts match. Only CVAR_FUNCPTR cvars get the
// callback.
void osdRegisterBuiltins(void)
{
    int32_t *fields[] = {&osd->editPal,  &osd->editShade,  &osd->textPal,   &osd->textShade,    &osd->promptPal,
                         &osd->promptShade, &osdRowsSetting, &osd->textMode, &osd->logCutoff, &osd->historyDepth};
    static_assert(sizeof fields / sizeof fields[0] == sizeof consoleCvars / sizeof consoleCvars[0]);

    // A new console starts from the defaults, also after a clean-up.
    osdRowsSetting = 0;
    for (size_t i = 0; i < sizeof consoleCvars / sizeof consoleCvars[0]; i++) {
        consoleCvars[i].vptr = fields[i];
        // The table is static, so a CVAR_MODIFIED flag left by an earlier console would survive
        // unless it is cleared here.
        consoleCvars[i].flags &= ~CVAR_MODIFIED;
        OSD_RegisterCvar(&consoleCvars[i], (consoleCvars[i].flags & CVAR_FUNCPTR) ? OSD_ConsoleCvarCallback : nullptr);
    }

    OSD_RegisterFunction("alias", "alias: creates an alias for calling multiple commands", OSD_CmdAlias);
    OSD_RegisterFunction("clear", "clear: clears the console text buffer", OSD_CmdClear);
    OSD_RegisterFunction("echo", "echo [text]: echoes text to the console", OSD_CmdEcho);
    OSD_RegisterFunction("exec", "exec <scriptfile>: executes a script", OSD_CmdExec);
    OSD_RegisterFunction("fileinfo", "fileinfo <file>: gets a file's information", OSD_CmdFileinfo);
    OSD_RegisterFunction("help",
                         "help: displays help for a cvar or command; \"listsymbols\" to show all commands",
                         OSD_CmdHelp);
    OSD_RegisterFunction("history", "history: displays the console command history", OSD_CmdHistory);
    OSD_RegisterFunction("listsymbols", "listsymbols: lists all registered functions, cvars and aliases",
                         OSD_CmdListsymbols);
    OSD_RegisterFunction("toggle", "toggle: toggles the value of a boolean cvar", OSD_CmdToggle);
    OSD_RegisterFunction("unalias", "unalias: removes a command alias", OSD_CmdUnalias);
}

// --- tear-down ----------------------------------------------------------------------------------

void OSD_Cleanup(void)
{
    if (!osd) return;

    // The lookup tables and set-by records go first, before the symbols they refer to are freed.
    hash_free(&osdSymbolTable);
    hash_free(&osdCvarTable);
    osdForgetSetBy();

    for (int32_t i = 0; i < osd->numSymbols; i++) {
        OsdSymbol *sym = osd->symbols[i];
        // Only alias and unaliased symbols have their name and help freed here; the alias command
        // duplicated those strings.
        if (sym->func == OSD_ALIAS || sym->func == OSD_UNALIASED) {
            free(const_cast<char *>(sym->name));
            free(const_cast<char *>(sym->help));
        }
        free(sym);
    }
    osdFreeHistory();
    // Each pending line is freed and its slot nulled.
    for (char *&line : osd->pending) {
        free(line);
        line = nullptr;
    }
    free(osd->cvars);
    free(osd->editText);
    free(osd->completionWord);
    free(osd->text);
    free(osd->fmt);
    free(osd->versionText);

    osdResetOutput();
    osdResetDrawing();
    logMessagesFree();

    free(osd);
    // With osd null, every function shown here that tests osd returns early until a new console
    // exists.
    osd = nullptr;
}
