// osd.cpp: the console's core: its state, the registry of commands, cvars and aliases,
// the command-line tokenizer and dispatch, the queue of entered lines and script execution.
#include "osd.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unordered_map>

#include "filebuf.h"
#include "log.h"
#include "osd_local.h"

// Null until OSD_Init runs; each public entry point either returns early on null or creates the
// console first.
OsdState *osd;

// Maps each symbol name, both as registered and lowercased, to its index in osd->symbols. Its
// buckets stay null until OSD_Init's hash_init, and OSD_FindSymbol checks for that.
HashTable osdSymbolTable = {256, nullptr};
// Maps a cvar's registered name to its index in osd->cvars, which is also its registration order.
HashTable osdCvarTable   = {256, nullptr};

// How many aliases are running inside one another. runAlias bounds it, and takeNestedRun treats
// zero here plus a zero execDepth as the start of an outermost command.
static int32_t osdAliasDepth;

// The prefixes and help texts passed to OSD_Printf may be null, so they go through this first.
const char *osdNonNull(const char *text) { return text ? text : ""; }

// Idempotent. A registration made before start-up creates the console through here, and later
// calls leave that state alone.
void OSD_Init(void)
{
    // Registrations create the console on demand; a later explicit start keeps what they made.
    if (osd) return;

    // xcalloc zeroes the whole state, so counts, pointers, textShade and textPal all start at
    // zero.
    osd = static_cast<OsdState *>(xcalloc(1, sizeof(OsdState)));
    osd->text           = static_cast<char *>(xmalloc(OSD_BUFFERSIZE));
    osd->fmt            = static_cast<uint8_t *>(xmalloc(OSD_BUFFERSIZE));
    osd->editText       = static_cast<char *>(xcalloc(1, OSD_EDITLENGTH));
    osd->completionWord = static_cast<char *>(xcalloc(1, OSD_EDITLENGTH));

    memset(osd->text, ' ', OSD_BUFFERSIZE);
    // textShade and textPal are still zero here, so 0 * 32 + 0 fills every colour byte with 0.
    memset(osd->fmt, uint8_t(osd->textShade * 32 + osd->textPal), OSD_BUFFERSIZE);
    osd->lines             = 1;
    osd->maxlines          = 128;
    osd->cols              = 60;
    osd->logCutoff         = 4096;
    osd->historyDepth      = 32;
    osd->toggleKey         = 41;
    // -1 means no error prefix has been set yet.
    osd->errorPrefixLength = -1;

    // Both tables must be initialised before osdRegisterBuiltins. Its registrations look names up
    // through OSD_FindSymbol, which returns null while the buckets are null.
    hash_init(&osdSymbolTable);
    hash_init(&osdCvarTable);

    // osd is already non-null here, so the registrations' own "if (!osd) OSD_Init()" checks do not
    // recurse.
    osdRegisterBuiltins();
}

// --- registry -----------------------------------------------------------------------

static void lowerCopy(char *dst, const char *src, size_t size)
{
    // Lowers ASCII letters only. It copies at most size - 1 characters and always terminates, so
    // size must be at least 1.
    size_t i = 0;
    for (; src[i] && i + 1 < size; i++) {
        char c = src[i];
        dst[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    dst[i] = 0;
}

// Tries the spelling given, then its lowercase copy. addSymbol stores both spellings, so "FooBar"
// is found as "FooBar", "foobar" or "FOOBAR".
OsdSymbol *OSD_FindSymbol(const char *name)
{
    // Returns null before the console and its tables exist.
    if (!osd || !osdSymbolTable.buckets) return nullptr;

    int32_t i = hash_findcase(&osdSymbolTable, name);
    if (i < 0) {
        size_t len = strlen(name) + 1;
        char *lower = static_cast<char *>(xmalloc(len));
        lowerCopy(lower, name, len);
        i = hash_findcase(&osdSymbolTable, lower);
        free(lower);
    }
    return i >= 0 ? osd->symbols[i] : nullptr;
}

// Keeps symbolList sorted case-insensitively by a linear walk. For example, inserting "b" into a,
// c stops at a, since c sorts after b, and links b between them. A name equal to the head goes in
// front of it.
static void linkByName(OsdSymbol *sym)
{
    OsdSymbol *head = osd->symbolList;
    if (!head || strcasecmp(sym->name, head->name) <= 0) {
        sym->next = head;
        osd->symbolList = sym;
        return;
    }
    OsdSymbol *prev = head;
    while (prev->next && strcasecmp(prev->next->name, sym->name) <= 0) prev = prev->next;
    sym->next = prev->next;
    prev->next = sym;
}

// A new symbol, or null when the table is full (the caller keeps ownership of name and help).
static OsdSymbol *addSymbol(const char *name, const char *help, OsdFunc func)
{
    // osd->symbols is a fixed array, so the table cannot grow past OSD_MAXSYMBOLS.
    if (osd->numSymbols >= OSD_MAXSYMBOLS) {
        OSD_Printf("%sCannot register \"%s\": all %d console symbols are in use.\n",
                   osdNonNull(osd->errorPrefix), name, int32_t(OSD_MAXSYMBOLS));
        return nullptr;
    }
    OsdSymbol *sym = static_cast<OsdSymbol *>(xcalloc(1, sizeof(OsdSymbol)));
    // The pointers are stored, not copied, so name and help must stay valid for as long as the
    // symbol exists.
    sym->name = name;
    sym->help = help;
    sym->func = func;
    linkByName(sym);

    // The symbol's slot in osd->symbols is the value both hash keys map to.
    int32_t index = osd->numSymbols++;
    osd->symbols[index] = sym;
    hash_add(&osdSymbolTable, name, index, 1);

    size_t len = strlen(name) + 1;
    char *lower = static_cast<char *>(xmalloc(len));
    lowerCopy(lower, name, len);
    hash_add(&osdSymbolTable, lower, index, 1);
    free(lower);
    return sym;
}

// Re-registering a name that OSD_FindSymbol already finds, in any case, only replaces its help and
// handler. The first name string and its place in the list stay. Returns -1 only when the table is
// full.
int32_t OSD_RegisterFunction(const char *name, const char *help, OsdFunc func)
{
    if (!osd) OSD_Init();

    if (OsdSymbol *sym = OSD_FindSymbol(name)) {
        sym->help = help;
        sym->func = func;
        return 0;
    }
    return addSymbol(name, help, func) ? 0 : -1;
}

// Each call grows osd->cvars by one entry.
int32_t OSD_RegisterCvar(OsdCvar *cvar, OsdFunc func)
{
    if (!osd) OSD_Init();

    // xrealloc may move the array, so a pointer into osd->cvars taken before a registration must
    // not be used after it.
    osd->cvars = static_cast<OsdCvarEntry *>(xrealloc(osd->cvars, sizeof(OsdCvarEntry) * size_t(osd->numCvars + 1)));
    OsdCvarEntry &entry = osd->cvars[osd->numCvars];
    memset(&entry, 0, sizeof entry);
    entry.pData = cvar;

    switch (cvar->flags & CVAR_TYPEMASK) {
        case CVAR_FLOAT:
        case CVAR_INT:
        case CVAR_UINT:
        // The raw bytes of the owner's variable are copied: 4 bytes for the 32-bit types, 8 for a
        // double. They must be read back through the union member that matches the type. Strings
        // keep no default.
        case CVAR_BOOL: memcpy(&entry.defaultValue, cvar->vptr, 4); break;
        case CVAR_DOUBLE: memcpy(&entry.defaultValue, cvar->vptr, 8); break;
        default: break;
    }

    hash_add(&osdCvarTable, cvar->name, osd->numCvars, 1);
    osd->numCvars++;

    // The owner's handler is kept only when it is non-null and CVAR_FUNCPTR is set. Otherwise the
    // generic OSD_CvarCommand handles the cvar. The cvar's desc becomes the symbol's help.
    if (!(cvar->flags & CVAR_FUNCPTR) || !func) func = OSD_CvarCommand;
    return OSD_RegisterFunction(cvar->name, cvar->desc, func);
}

// --- tokenizer and dispatch -----------------------------------------------------------

char *OSD_NextToken(char *text, char **cursor, int32_t *endOfCommand)
{
    *endOfCommand = 0;
    // A non-null text starts a new line. Null continues from *cursor, and a null cursor means the
    // line is used up.
    char *p = text ? text : *cursor;
    if (!p) return nullptr;

    while (*p == ' ') p++;

    // A bare ';' returns null with endOfCommand set. This lets the caller tell an empty command
    // apart from the end of the line.
    if (*p == ';') {
        *endOfCommand = 1;
        *cursor = p + 1;
        return nullptr;
    }
    // The end of the line also returns null, but with endOfCommand cleared.
    if (!*p) {
        *cursor = nullptr;
        return nullptr;
    }

    // A quoted token is decoded in place: w never passes p. \n and \r become control characters,
    // and any other escaped character stands for itself. So `"a\"b";x` gives a"b, sets
    // endOfCommand and leaves the cursor at x.
    if (*p == '"') {
        char *token = ++p;
        char *w = p;
        while (*p && *p != '"') {
            if (*p == '\\') {
                p++;
                // A backslash as the last character of the line is dropped.
                if (!*p) break;
                *w++ = *p == 'n' ? '\n' : *p == 'r' ? '\r' : *p;
                p++;
            } else {
                *w++ = *p++;
            }
        }
        if (*p == '"') p++;  // the closing quote
        // The character behind the quote is the separator, whatever it is.
        if (!*p) {
            *cursor = nullptr;
        } else {
            // Only a ';' here ends the command. `"ab"cd` yields ab, then d, because the c is taken
            // as the separator. An unterminated quote runs to the end of the line.
            if (*p == ';') *endOfCommand = 1;
            *cursor = p + 1;
        }
        *w = 0;
        return token;
    }

    // A plain token ends at a space or ';'. That character is overwritten with a terminator, so
    // the caller's text must be writable.
    char *token = p;
    while (*p && *p != ' ' && *p != ';') p++;
    if (!*p) {
        *cursor = nullptr;
    } else {
        if (*p == ';') *endOfCommand = 1;
        *p = 0;
        *cursor = p + 1;
    }
    return token;
}

// Once the program is asked to quit, a script stops at its next command, but for scripts being
// run whole (OSD_ExecWhole and what they run).
static int32_t osdWholeDepth;

// Always false while any OSD_ExecWhole run is active, or when no quit hook has been filled.
static bool scriptsStop(void) { return !osdWholeDepth && osdQuitRequested && osdQuitRequested(); }

// Aliases and scripts that run others twice or more grow exponentially with the nesting, so
// besides the depth, the runs of one outermost command are bounded; the bounds leave room
// for long sequential scripts.
static int32_t osdAliasRuns, osdScriptRuns;

// The count is reset on the first run of each outermost command. Callers raise their depth only
// after this check, so that run still sees both depths at zero.
static bool takeNestedRun(int32_t *runs, int32_t limit, const char *what, const char *name)
{
    if (osdAliasDepth == 0 && osd->execDepth == 0) osdAliasRuns = osdScriptRuns = 0;
    if (++*runs <= limit) return true;
    // The refusal is printed once per outermost command. Setting the count to limit + 2 keeps
    // later refusals from matching limit + 1. For example, with a limit of 256, the 257th run
    // prints the refusal and later ones stay silent.
    if (*runs == limit + 1)
        OSD_Printf("%s%s \"%s\" not run: more than %d run from one command.\n", osdNonNull(osd->errorPrefix), what,
                   name, limit);
    *runs = limit + 2;
    return false;
}

// Who wrote the script running, and the scripts that ran it (none for the player's and root's).
static FileMaker osdMaker;

const FileMaker *OSD_ScriptMaker(void) { return osdMaker.uid == FILE_NO_LINK_MAKER ? nullptr : &osdMaker; }

// A null writer, or one with no link maker, dispatches under the current maker. Otherwise the
// writer is joined onto it, and the outer maker is restored afterwards, so nested calls unwind
// correctly.
void OSD_DispatchBy(const char *line, const FileMaker *writer)
{
    if (!writer || writer->uid == FILE_NO_LINK_MAKER) {
        OSD_Dispatch(line);
        return;
    }
    // As a script of theirs runs it: what it names is read by the rule for their writer.
    const FileMaker outer = osdMaker;
    osdMaker = fileMakerJoined(outer, writer->uid, writer->script);
    OSD_Dispatch(line);
    osdMaker = outer;
}

// --- what another user's script set ---------------------------------------------------

void OSD_NoteSetting(OsdSetBy *by, const std::string &before, const std::string &after)
{
    // Outside another user's script, the record is reset to the player's own. The first change by
    // them saves `before` as own, and later changes only update theirs. For example, the player
    // has "5", their script sets "7", then "9": own stays "5" and theirs becomes "9".
    const FileMaker *maker = OSD_ScriptMaker();
    if (!maker) {
        *by = OsdSetBy();
        return;
    }
    const bool theirs = by->writer.uid != FILE_NO_LINK_MAKER;
    // With no record yet, an assignment that leaves the value unchanged records nothing.
    if (!theirs && before == after) return;   // the player's, as it was
    if (!theirs) by->own = before;
    by->writer = *maker;
    by->theirs = after;
}

const FileMaker *OSD_SettingWriter(const OsdSetBy &by, const std::string &now)
{
    // Once the value differs from what their script left, the setting counts as the player's
    // again.
    return by.writer.uid != FILE_NO_LINK_MAKER && now == by.theirs ? &by.writer : nullptr;
}

const std::string &OSD_SettingKept(const OsdSetBy &by, const std::string &now)
{
    // This may return a reference to `now` itself, so the caller's string must outlive the result.
    return OSD_SettingWriter(by, now) ? by.own : now;
}

// Aliases and cvars another user's script set, by their symbol; the player's have none.
static std::unordered_map<const OsdSymbol *, OsdSetBy> osdSymbolsSetBy;

const OsdSetBy *osdSymbolSetBy(const OsdSymbol *sym)
{
    // The pointer points into the map. It stays valid until that entry is erased or osdForgetSetBy
    // clears the map.
    const auto found = sym ? osdSymbolsSetBy.find(sym) : osdSymbolsSetBy.end();
    return found == osdSymbolsSetBy.end() ? nullptr : &found->second;
}

void osdNoteSymbol(const OsdSymbol *sym, const std::string &before, const std::string &after)
{
    if (!sym) return;
    // A change made outside another user's script drops the record, so the setting becomes the
    // player's again.
    if (!OSD_ScriptMaker()) {
        osdSymbolsSetBy.erase(sym);
        return;
    }
    OSD_NoteSetting(&osdSymbolsSetBy[sym], before, after);
}

void osdForgetSetBy(void) { osdSymbolsSetBy.clear(); }

static void runAlias(OsdSymbol *sym)
{
    // The depth is checked before the run budget, so an alias refused for depth does not use up a
    // run.
    if (osdAliasDepth >= OSD_MAXALIASDEPTH) {
        OSD_Printf("%sAlias \"%s\" not run: more than %d aliases nested.\n", osdNonNull(osd->errorPrefix),
                   sym->name, int32_t(OSD_MAXALIASDEPTH));
        return;
    }
    if (!takeNestedRun(&osdAliasRuns, OSD_MAXALIASRUNS, "Alias", sym->name)) return;
    // The alias may redefine itself while it runs, so run a copy of its text.
    char *text = xstrdup(sym->help);
    // An alias of another user's script runs by their rule, whoever types it.
    FileMaker writer;
    if (const OsdSetBy *by = osdSymbolSetBy(sym))
        if (const FileMaker *theirs = OSD_SettingWriter(*by, osdAliasLine(sym))) writer = *theirs;
    // The depth is raised around the dispatch, so aliases run from this one count as nested.
    osdAliasDepth++;
    OSD_DispatchBy(text, &writer);
    osdAliasDepth--;
    free(text);
}

void OSD_Dispatch(const char *line)
{
    if (!osd) return;

    // Tokenizing writes into the text, so it works on a copy. parm.raw still gets the caller's
    // original line.
    char *work = xstrdup(line);
    char *cursor = nullptr;
    char *text = work;
    int32_t endOfCommand = 0;
    const char *parms[OSD_MAXPARMS];

    do {
        // A script's line of many commands stops as its script does.
        if (osd->execDepth && scriptsStop()) break;
        char *name = OSD_NextToken(text, &cursor, &endOfCommand);
        // Later calls continue from the cursor.
        text = nullptr;
        if (!name) {
            // An empty command such as the middle of ";;" is skipped. continue jumps to the loop
            // test, which is true here.
            if (endOfCommand) continue;
            break;
        }
        // "//" at the start of a command ends the whole line. `bind x; // note` runs bind and
        // stops there.
        if (name[0] == '/' && name[1] == '/') break;

        OsdSymbol *sym = OSD_FindSymbol(name);
        if (!sym) {
            // An unknown name is reported unless it starts with "gamefunc_" and has more
            // characters after that. In either case the rest of the line is dropped.
            if (!(strlen(name) > 9 && !strncmp(name, "gamefunc_", 9)))
                OSD_Printf("%s\"%s\" is not a valid command or cvar\n", osdNonNull(osd->highlightPrefix), name);
            break;
        }

        // Cleared so that slots past numparms are null, as OsdFuncParm promises.
        memset(parms, 0, sizeof parms);
        int32_t numparms = 0;
        while (!endOfCommand) {
            char *arg = OSD_NextToken(nullptr, &cursor, &endOfCommand);
            if (!arg) break;
            // Arguments past OSD_MAXPARMS are still read, so that the tokenizer reaches the ';',
            // but they are not kept.
            if (numparms < OSD_MAXPARMS) parms[numparms++] = arg;
        }

        // A removed alias (OSD_UNALIASED) or a null handler does nothing, though its arguments are
        // still consumed.
        if (sym->func == OSD_ALIAS) {
            runAlias(sym);
        } else if (sym->func != OSD_UNALIASED && sym->func) {
            // name and parms point into the working copy, so they are valid only during this call.
            OsdFuncParm parm = {numparms, name, parms, line};
            if (sym->func(&parm) == OSDCMD_SHOWHELP) {
                int32_t cvar = hash_find(&osdCvarTable, name);
                if (cvar >= 0)
                    OSD_PrintCvar(cvar);
                else
                    OSD_Printf("%s\n", osdNonNull(sym->help));
            }
        }
    } while (endOfCommand);

    free(work);
}

// --- entered lines ------------------------------------------------------------------------

void OSD_SubmitLine(const char *line)
{
    if (!osd || !line[0]) return;

    // A line equal to the newest history entry is not stored again. Otherwise the oldest slot,
    // depth - 1, is freed and the rest shift down. For example, at depth 32, entry 31 is freed and
    // entries 0 to 30 move to 1 to 31.
    if (!osd->historyCount || !osd->history[0] || strcmp(osd->history[0], line)) {
        int32_t depth = osd->historyDepth;
        free(osd->history[depth - 1]);
        memmove(&osd->history[1], &osd->history[0], sizeof(char *) * size_t(depth - 1));
        osd->history[0] = static_cast<char *>(xcalloc(1, OSD_EDITLENGTH));
        // At most 511 characters are copied into a zeroed buffer, so a longer line is cut but
        // stays terminated.
        strncpy(osd->history[0], line, OSD_EDITLENGTH - 1);
        if (osd->historyCount < depth) osd->historyCount++;
        osd->historyTotal++;
    }

    // The queue is bounded by historyDepth, even though the ring indexes modulo OSD_MAXHISTORY. A
    // line refused here has still entered the history.
    if (osd->pendingCount >= osd->historyDepth) {
        OSD_Printf("Buffer full! Consider increasing \"osdhistorydepth\" beyond %d.\n", osd->historyDepth);
    } else {
        char *copy = static_cast<char *>(xcalloc(1, OSD_EDITLENGTH));
        strncpy(copy, line, OSD_EDITLENGTH - 1);
        osd->pending[(osd->pendingHead + osd->pendingCount) % OSD_MAXHISTORY] = copy;
        osd->pendingCount++;
    }
    // -1 makes the next history browse start from the newest line.
    osd->historyPos = -1;
}

// The queue is emptied before anything runs. Lines submitted by the dispatched commands go into a
// fresh queue and wait for the next call.
void OSD_DispatchQueued(void)
{
    if (!osd || !osd->pendingCount) return;

    char *lines[OSD_MAXHISTORY];
    int32_t count = osd->pendingCount;
    for (int32_t i = 0; i < count; i++) {
        int32_t slot = (osd->pendingHead + i) % OSD_MAXHISTORY;
        lines[i] = osd->pending[slot];
        osd->pending[slot] = nullptr;
    }
    osd->pendingCount = 0;
    osd->pendingHead = 0;

    for (int32_t i = 0; i < count; i++) {
        OSD_Dispatch(lines[i]);
        free(lines[i]);
    }
}

void osdFreeHistory(void)
{
    // Frees all OSD_MAXHISTORY slots, not only those within the depth. historyTotal is left as it
    // is.
    for (char *&line : osd->history) {
        free(line);
        line = nullptr;
    }
    osd->historyCount = 0;
    osd->historyPos = -1;
}

// --- scripts ---------------------------------------------------------------------------------

int32_t OSD_ExecWhole(const char *path)
{
    // While this is raised, scriptsStop is false for this script and for everything it runs,
    // aliases included.
    osdWholeDepth++;
    const int32_t result = osdExecScript(path, FILE_READ_OWN);
    osdWholeDepth--;
    // A folder (2) is reported as missing (1), so callers only ever see 0, 1 or -1.
    return result == 2 ? 1 : result;
}

int32_t OSD_Exec(const char *path)
{
    int32_t result = osdExecScript(path, FILE_READ_DATA);
    return result == 2 ? 1 : result;
}

// Returns 0 when the script ran, 1 when it is missing, empty or unreadable, 2 when the path is a
// folder, and -1 when it is refused for depth or run count.
int32_t osdExecScript(const char *path, int32_t rule)
{
    if (!osd) OSD_Init();

    if (osd->execDepth >= OSD_MAXEXECDEPTH) {
        OSD_Printf("%sexec: \"%s\" not executed: more than %d scripts nested.\n", osdNonNull(osd->errorPrefix),
                   path, int32_t(OSD_MAXEXECDEPTH));
        return -1;
    }
    // The run is counted before the file is opened, so a missing file also uses up the budget.
    if (!takeNestedRun(&osdScriptRuns, OSD_MAXSCRIPTRUNS, "Script", path)) return -1;

    int32_t  isFolder = 0;
    OsdFile *file = osdFileOpen(path, rule, &isFolder);
    if (!file) return isFolder ? 2 : 1;

    // Read through the shared whole-file reader: a container that claims more than it holds
    // costs only what really arrives, and a short read is an error, not a cut script.
    FileBuffer text;
    const int32_t status = osdFileReadWhole(file, &text);
    // The writer is taken from the open file, so this must happen before the close.
    const FileMaker writer = osdFileWriter(file, path);
    osdFileClose(file);
    // An empty file returns 1 without printing "Executing".
    if (status == FILEBUF_OK && text.length == 0) {
        fileBufferFree(&text);
        return 1;
    }
    OSD_Printf("Executing \"%s\"\n", path);
    if (status != FILEBUF_OK) {
        OSD_Printf("Error executing \"%s\"!\n", path);
        fileBufferFree(&text);
        return 1;
    }
    // The line loop below stops at the first zero byte in the buffer.
    char *buf = reinterpret_cast<char *>(text.data);

    // What it names is read by the rule for its writer's link, as the file it was read from
    // shows; a script of theirs that another runs is theirs too.
    const FileMaker outer = osdMaker;
    // Everything the script runs, nested scripts and aliases included, sees the joined maker until
    // it is restored below.
    osdMaker = fileMakerJoined(outer, writer.uid, writer.script);
    osd->execDepth++;
    char *p = buf;
    while (*p) {
        if (scriptsStop()) {
            OSD_Printf("Script \"%s\" stopped: the program is quitting.\n", path);
            break;
        }
        // Lines split at either \r or \n. So "a\r\nb" gives "a", an empty line that is skipped,
        // then "b".
        char *end = p + strcspn(p, "\r\n");
        char stop = *end;
        *end = 0;
        if (*p) OSD_Dispatch(p);
        // A last line without a line ending finishes the loop.
        if (!stop) break;
        p = end + 1;
    }
    osd->execDepth--;
    osdMaker = outer;

    fileBufferFree(&text);
    // Returns 0 even when commands inside the script failed.
    return 0;
}

// --- cvars -------------------------------------------------------------------------------------

template <typename T> static T clampToRange(T value, T min, T max)
{
    // Inclusive bounds. An infinity compares past one of them and takes that bound.
    if (value <= min) return min;
    if (value >= max) return max;
    return value;
}

int32_t OSD_CvarCommand(const OsdFuncParm *parm)
{
    if (!osd) return -1;

    // Looked up by the name as typed. A -1 return is not OSDCMD_SHOWHELP, so OSD_Dispatch prints
    // nothing for it.
    int32_t index = hash_find(&osdCvarTable, parm->name);
    if (index < 0) return -1;

    OsdCvar *cvar = osd->cvars[index].pData;

    // Even a bare query of a read-only cvar prints only this message, not the value.
    if (cvar->flags & CVAR_READONLY) {
        OSD_Printf("Cvar \"%s\" is read only.\n", cvar->name);
        return OSDCMD_OK;
    }
    if (parm->numparms == 0) return OSD_PrintCvar(index);

    const char *arg = parm->parms[0];
    // Captured before the assignment so that osdNoteSymbol can record who changed the value.
    const std::string before = osdCvarLine(index);

    // A value that is not a number passes both range checks and would poison the owner and
    // the cvar file: it is refused like any unreadable value. Infinities clamp.
    switch (cvar->flags & CVAR_TYPEMASK) {
        case CVAR_FLOAT: {
            float v;
            if (sscanf(arg, "%f", &v) == 1 && !std::isnan(v))
                *static_cast<float *>(cvar->vptr) = clampToRange(v, float(cvar->min), float(cvar->max));
            break;
        }
        case CVAR_DOUBLE: {
            double v;
            if (sscanf(arg, "%lf", &v) == 1 && !std::isnan(v))
                *static_cast<double *>(cvar->vptr) = clampToRange(v, double(cvar->min), double(cvar->max));
            break;
        }
        case CVAR_INT:
        case CVAR_BOOL: {
            // Parsed wide, so an out-of-range number clamps instead of wrapping.
            int64_t v = clampToRange<int64_t>(strtoll(arg, nullptr, 10), cvar->min, cvar->max);
            if ((cvar->flags & CVAR_TYPEMASK) == CVAR_BOOL) v = v != 0;
            *static_cast<int32_t *>(cvar->vptr) = int32_t(v);
            break;
        }
        case CVAR_UINT: {
            // Base 0 accepts a hex "0x" prefix and an octal leading zero, so "0x10" gives 16.
            uint64_t v = clampToRange<uint64_t>(strtoull(arg, nullptr, 0), uint32_t(cvar->min), uint32_t(cvar->max));
            *static_cast<uint32_t *>(cvar->vptr) = uint32_t(v);
            break;
        }
        case CVAR_STRING: {
            // max is the buffer size, so at most max - 1 bytes are copied. With max 8,
            // "abcdefghij" is stored as "abcdefg".
            if (cvar->max > 0) {
                char *dst = static_cast<char *>(cvar->vptr);
                size_t n = strnlen(arg, size_t(cvar->max) - 1);
                memcpy(dst, arg, n);
                dst[n] = 0;
                dst[cvar->max - 1] = 0;
            }
            break;
        }
        default: break;
    }

    // Set on every assignment attempt with an argument, whether or not the value was read.
    cvar->flags |= CVAR_MODIFIED;
    osdNoteSymbol(OSD_FindSymbol(cvar->name), before, osdCvarLine(index));

    // Echoed only when the assignment is typed, not while a script runs.
    if (!osd->execDepth) {
        switch (cvar->flags & CVAR_TYPEMASK) {
            case CVAR_FLOAT: OSD_Printf("%s %f\n", cvar->name, double(*static_cast<float *>(cvar->vptr))); break;
            case CVAR_DOUBLE: OSD_Printf("%s %f\n", cvar->name, *static_cast<double *>(cvar->vptr)); break;
            case CVAR_INT:
            case CVAR_BOOL:
            case CVAR_UINT: OSD_Printf("%s %d\n", cvar->name, *static_cast<int32_t *>(cvar->vptr)); break;
            case CVAR_STRING: OSD_Printf("%s %s\n", cvar->name, static_cast<char *>(cvar->vptr)); break;
            default: break;
        }
    }
    return OSDCMD_OK;
}

// index must be a valid position in osd->cvars; it is not checked here.
int32_t OSD_PrintCvar(int32_t index)
{
    const OsdCvar *cvar = osd->cvars[index].pData;
    const char *help = osdNonNull(cvar->desc);

    switch (cvar->flags & CVAR_TYPEMASK) {
        case CVAR_FLOAT:
            OSD_Printf("\"%s\" is \"%f\"\n%s [%d-%d]: %s\n", cvar->name, double(*static_cast<float *>(cvar->vptr)),
                       cvar->name, cvar->min, cvar->max, help);
            break;
        case CVAR_DOUBLE:
            OSD_Printf("\"%s\" is \"%f\"\n%s [%d-%d]: %s\n", cvar->name, *static_cast<double *>(cvar->vptr),
                       cvar->name, cvar->min, cvar->max, help);
            break;
        case CVAR_INT:
        case CVAR_BOOL:
            // Bools show their range with a slash, for example [0/1]; integers show it with a
            // dash.
            OSD_Printf("\"%s\" is \"%d\"\n%s [%d%c%d]: %s\n", cvar->name, *static_cast<int32_t *>(cvar->vptr),
                       cvar->name, cvar->min, (cvar->flags & CVAR_TYPEMASK) == CVAR_BOOL ? '/' : '-', cvar->max, help);
            break;
        case CVAR_UINT:
            OSD_Printf("\"%s\" is \"%d\"\n%s [%d-%d]: %s\n", cvar->name, *static_cast<int32_t *>(cvar->vptr),
                       cvar->name, cvar->min, cvar->max, help);
            break;
        case CVAR_STRING:
            OSD_Printf("\"%s\" is \"%s\"\n%s: %s\n", cvar->name, static_cast<char *>(cvar->vptr), cvar->name, help);
            break;
        default: break;
    }
    return OSDCMD_OK;
}

// --- state queries ---------------------------------------------------------------------------

void    OSD_SetToggleKey(int32_t key) { if (osd) osd->toggleKey = key & 0xFF; }
// These getters return 0 while the console does not exist.
int32_t OSD_GetToggleKey(void) { return osd ? osd->toggleKey : 0; }
int32_t OSD_GetTextMode(void) { return osd ? osd->textMode : 0; }
int32_t OSD_GetCols(void) { return osd ? osd->cols : 0; }
int32_t OSD_GetExecDepth(void) { return osd ? osd->execDepth : 0; }
int32_t OSD_GetShownRows(void) { return osdShownRows; }
// Sliding while the shown row count is known (not -1) and still differs from the fully open
// height.
int32_t OSD_IsSliding(void) { return osd && osdShownRows != -1 && osdShownRows != osd->rows; }

