// osd.h: the drop-down console: the symbol registry with its cvars and commands, the
// command-line language, the scrolling text buffer everything prints into, and the cvar file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "fileopen.h"
#include "servicetable.h"

#include <SDL_atomic.h>

// --- limits -------------------------------------------------------------------
enum {
    OSD_BUFFERSIZE    = 32768,   // bytes of the text buffer and of the colour buffer
    OSD_PRINTLENGTH   = 8192,    // OSD_Printf's buffer: a longer text is cut to fit
    OSD_EDITLENGTH    = 512,     // the edit line, the completion word, each history line
    OSD_MAXHISTORY    = 256,     // history slots (the depth cvar may use all of them)
    OSD_MAXSYMBOLS    = 512,
    OSD_MAXPARMS      = 256,     // arguments kept per command
    OSD_MAXEXECDEPTH  = 32,      // scripts executing scripts
    OSD_MAXALIASDEPTH = 32,      // aliases running aliases
    // Runs that one outermost command (a line typed or dispatched, or a script run by the
    // program) may cause: they bound aliases and scripts that run others twice or more,
    // which grow exponentially with the nesting, and leave room for long sequential scripts.
    // A script run reads a file and usually prints, so scripts get the smaller share.
    OSD_MAXALIASRUNS  = 16384,
    OSD_MAXSCRIPTRUNS = 256,
};

// --- cvar records -------------------------------------------------------------
enum : uint32_t {
    CVAR_FLOAT    = 0x01,
    CVAR_INT      = 0x02,
    CVAR_UINT     = 0x04,
    CVAR_BOOL     = 0x08,
    CVAR_STRING   = 0x10,
    CVAR_DOUBLE   = 0x20,
    CVAR_TYPEMASK = 0x3F,
    CVAR_READONLY = 0x40,
    CVAR_NOSAVE   = 0x100,       // never written to the cvar file
    CVAR_FUNCPTR  = 0x200,       // the owner registers its own handler
    CVAR_MODIFIED = 0x2000,      // set whenever the console assigns the value
};

struct OsdCvar {
    const char *name;
    const char *desc;
    void       *vptr;            // the owner's variable
    uint32_t    flags;
    int32_t     min;
    int32_t     max;             // for strings: the size of the value buffer in bytes
};

struct OsdCvarEntry {
    OsdCvar *pData;
    union {                      // the value at registration (strings keep none)
        int32_t  i32;
        uint32_t u32;
        float    f;
        double   d;
    } defaultValue;
};

struct OsdFuncParm {
    int32_t      numparms;
    const char  *name;           // the command as typed
    const char **parms;          // OSD_MAXPARMS slots, null past numparms
    const char  *raw;            // the whole line given to OSD_Dispatch
};

enum { OSDCMD_OK = 0, OSDCMD_SHOWHELP = 1 };
typedef int32_t (*OsdFunc)(const OsdFuncParm *parm);

struct OsdSymbol {
    const char *name;            // commands and cvars: the registrant's string; aliases: owned
    OsdSymbol  *next;            // in name order, case-insensitive
    const char *help;            // for an alias its command text (owned)
    OsdFunc     func;            // or one of the alias markers below
};

// Handler values that mark aliases (live and removed).
#define OSD_ALIAS     (reinterpret_cast<OsdFunc>(static_cast<intptr_t>(0x1337)))
#define OSD_UNALIASED (reinterpret_cast<OsdFunc>(static_cast<intptr_t>(0xDEAD)))

// --- the console state ----------------------------------------------------------
enum : uint32_t {
    OSD_DRAW      = 0x02,        // shown
    OSD_CAPTURE   = 0x04,        // keyboard captured
    OSD_OVERTYPE  = 0x08,
    OSD_SHIFT     = 0x10,
    OSD_CTRL      = 0x20,
    OSD_CAPS      = 0x40,
    OSD_PROTECTED = 0x80,        // the toggle key opens a closed console only with left shift held
};

struct OsdState {
    char    *text;               // OSD_BUFFERSIZE bytes; line 0 (newest) first, line k at k * cols
    uint8_t *fmt;                // one colour byte (shade * 32 + palette) per text byte
    int32_t  pos;                // column in line 0 where the next character goes
    int32_t  lines;              // lines holding text, 1 after a clear
    int32_t  maxlines;           // OSD_BUFFERSIZE / cols

    char    *editText;           // OSD_EDITLENGTH bytes, not kept terminated while editing
    char    *completionWord;     // OSD_EDITLENGTH bytes
    int16_t  editLength, editPos, editStart, editEnd;

    char    *history[OSD_MAXHISTORY];   // newest at 0
    int32_t  historyDepth;
    int32_t  historyPos;         // -1 for a fresh line
    int32_t  historyCount;
    int32_t  historyTotal;       // lines entered so far, numbers the listing

    // Lines entered but not yet run, oldest at pendingHead; private copies, so they run as
    // typed whatever happens to the history meanwhile.
    int32_t  pendingCount;
    int32_t  pendingHead;
    char    *pending[OSD_MAXHISTORY];

    const char *errorPrefix;
    const char *highlightPrefix;
    int32_t  promptShade, promptPal, editShade, editPal, textShade, textPal;
    int32_t  textMode;
    int32_t  rows;               // text rows when fully open
    int32_t  cols;               // characters per text line
    uint16_t scroll;             // lines scrolled back from the newest
    int8_t   slideDir;           // 1 opening, -1 closing, 0 still
    int32_t  errorPrefixLength;  // -1 without a prefix

    char    *versionText;
    uint8_t  versionLength, versionShade, versionPal;

    uint32_t flags;

    OsdCvarEntry *cvars;         // registration order
    int32_t       numCvars;
    OsdSymbol    *symbolList;    // name order
    OsdSymbol    *symbols[OSD_MAXSYMBOLS];  // registration order
    int32_t       numSymbols;

    int32_t      execDepth;      // scripts running; cvar assignments are not echoed meanwhile
    SDL_SpinLock outputLock;     // guards the text buffers; taken after the message-log lock
    int32_t      toggleKey;
    int32_t      logCutoff;
};

extern OsdState *osd;            // null until the console is created

// --- core: registry, language, scripts ------------------------------------------
void       OSD_Init(void);
void       OSD_Cleanup(void);
int32_t    OSD_RegisterFunction(const char *name, const char *help, OsdFunc func);  // 0, -1 when full
int32_t    OSD_RegisterCvar(OsdCvar *cvar, OsdFunc func);
OsdSymbol *OSD_FindSymbol(const char *name);
char      *OSD_NextToken(char *text, char **cursor, int32_t *endOfCommand);
void       OSD_Dispatch(const char *line);
void       OSD_DispatchQueued(void);
void       OSD_SubmitLine(const char *line);   // history and run queue, for the edit line's Enter
int32_t    OSD_Exec(const char *path);         // 0 ran, 1 missing/empty/unreadable, -1 nested too deeply
// As OSD_Exec, for the player's own start-up scripts: run to its end even when the program is
// asked to quit meanwhile, since the quit writes back the settings they set; and read only when
// the file found is the player's own (FILE_READ_OWN of fileopen.h; another user's is said once).
int32_t    OSD_ExecWhole(const char *path);
// While a script of another user's (not root's) runs, or one it runs: who wrote it, for the
// commands that open what it names (fileopen.h's FileMaker); null for the player's own typing
// and scripts, and root's.
const struct FileMaker *OSD_ScriptMaker(void);
// As OSD_Dispatch, with what the line opens read by the rule for another user's script that
// set it (`writer`, as while their script runs; null: as the player's own typing).
void       OSD_DispatchBy(const char *line, const struct FileMaker *writer);
int32_t    OSD_CvarCommand(const OsdFuncParm *parm);
int32_t    OSD_PrintCvar(int32_t index);
bool       OSD_CvarModified(const OsdCvarEntry *entry);

void    OSD_SetToggleKey(int32_t key);
int32_t OSD_GetToggleKey(void);
int32_t OSD_GetTextMode(void);
int32_t OSD_GetCols(void);
int32_t OSD_GetExecDepth(void);
int32_t OSD_GetShownRows(void);
int32_t OSD_IsSliding(void);

// --- what another user's script set ---------------------------------------------------
// A setting (a key bind, an alias, a cvar) another user's script set holds for the run and runs
// by the rule for their script, but the player's files keep the player's own in its place. A
// setting is seen as the text the player's files would hold for it ("" for none).
struct OsdSetBy {
    FileMaker   writer;   // their script; uid FILE_NO_LINK_MAKER: the player's own (or root's script's)
    std::string own;      // the player's text it replaced, kept from the first of their changes
    std::string theirs;   // theirs as they left it: a change since by the program is the player's
};
// After a setting changed from `before` to `after`: theirs while a script of another user's
// runs (OSD_ScriptMaker), or a bind or alias of theirs; else the player's again.
void               OSD_NoteSetting(OsdSetBy *by, const std::string &before, const std::string &after);
// Their writer while their value (`now`) holds, else null.
const FileMaker   *OSD_SettingWriter(const OsdSetBy &by, const std::string &now);
// What the player's files keep for the setting now `now`.
const std::string &OSD_SettingKept(const OsdSetBy &by, const std::string &now);
// The value the player's files keep for an integer cvar whose value is now `now` (the player's
// own where another user's script set it), for settings written outside the binds file.
int32_t            OSD_CvarKeptInt(const char *name, int32_t now);

// --- output -----------------------------------------------------------------------
int32_t OSD_Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void    OSD_Puts(const char *text, int32_t nolog);
void    OSD_PutsNonEmpty(const char *text, int32_t nolog);
// A line the user must see wherever they look: the log, the console and standard error (in
// place of standard output, so a terminal shows it once).
void    OSD_PutsStderr(const char *text);
// A text the user is shown another way (a message box): the log and the console, no echo.
// 0 when the console is not set up (nothing taken: the caller finds the text another place).
int32_t OSD_PutsUnechoed(const char *text);
char   *OSD_StripColors(char *dst, const char *src);
// Opens the log file afresh, emptied; none for a null path. 0, or -1 with errno set when the
// file could not be opened (the log then goes nowhere but standard output). Only a file that
// is the program's own is emptied: not one reached through a link another user may have
// planted in a shared folder (as the safe writer), nor another user's file, a pipe, a device
// or a file with another name; those are left as they are.
int32_t OSD_SetLogFile(const char *path);
// Why the last OSD_SetLogFile could not open its file, in words ("" when it could).
const char *OSD_LogFileProblem(void);
// Writes into the log file just opened what was printed before (the message log, without
// colour codes), as a log opened from the start would hold it: for a log whose place is known
// only after start-up has printed. Those bytes count once against the log's bound.
void    OSD_LogEarlierMessages(void);
// The same on standard output, for standard output moved to a file after start-up has printed.
void    OSD_EchoEarlierMessages(void);
void    OSD_SetParameters(int32_t promptShade, int32_t promptPal, int32_t editShade, int32_t editPal,
                          int32_t textShade, int32_t textPal, const char *errorPrefix,
                          const char *highlightPrefix, uint32_t flags);
void    OSD_ClearTextBuffer(void);
void    OSD_ResizeDisplay(int32_t width, int32_t height);

// --- built-in commands and the cvar file -------------------------------------------
int32_t OSD_ConsoleCvarCallback(const OsdFuncParm *parm);
void    OSD_WriteCvars(FILE *fp);
// A newly allocated copy of text that reads back unchanged between double quotes in a script
// (the escapes the command tokenizer decodes); the caller frees it.
char   *OSD_QuoteText(const char *text);
void    OSD_WriteAliases(FILE *fp);

// --- drawing and line editing ----------------------------------------------------------------
// The console draws through a set of callbacks that the game may replace; positions are in
// text columns and rows. Shade and palette come from the console's colours.
typedef void (*OsdDrawCharFunc)(int32_t column, int32_t row, int32_t ch, int32_t shade, int32_t pal);
typedef void (*OsdDrawStringFunc)(int32_t column, int32_t row, const char *text, int32_t length, int32_t shade,
                                  int32_t pal);
typedef void (*OsdShowCursorFunc)(int32_t column, int32_t row, int32_t overtype, int32_t lastKeyTime);
typedef int32_t (*OsdColumnsFunc)(int32_t width);    // screen width -> text columns
typedef int32_t (*OsdRowsFunc)(int32_t height);      // screen height -> text rows
typedef void (*OsdClearBackgroundFunc)(int32_t columns, int32_t rows);
typedef int32_t (*OsdGetTimeFunc)(void);
typedef void (*OsdOnShowFunc)(int32_t shown);

// Null arguments take the defaults (the built-in 8x8 font, width / 8 - 1 columns, height / 8
// rows, no background, a clock at 0, nothing on show). Creates the console if needed.
void OSD_SetFunctions(OsdDrawCharFunc drawChar, OsdDrawStringFunc drawString, OsdShowCursorFunc showCursor,
                      OsdColumnsFunc columns, OsdRowsFunc rows, OsdClearBackgroundFunc clearBackground,
                      OsdGetTimeFunc getTime, OsdOnShowFunc onShow);
// Mode 1: the built-in glyphs; 0: the game's own five drawing callbacks.
void OSD_SetTextMode(int32_t mode);
void OSD_SetVersion(const char *text, int32_t shade, int32_t pal);

// The drawing itself (OSD_Draw, OSD_FillBackground) is osd_draw.h's, above the renderer.
void OSD_CaptureInput(int32_t capture);
void OSD_ShowDisplay(int32_t show);
// 1 no console, -1 the toggle key (pressed or released), 2 the key is the game's, 0 taken.
int32_t OSD_HandleScanCode(int32_t scanCode, int32_t pressed);
// The character when the console does not take it, 0 when it does.
int32_t OSD_HandleChar(int32_t ch);
void    OSD_HandleWheel(void);

void       OSD_HistoryPrev(void);
void       OSD_HistoryNext(void);
void       OSD_FixEditLine(void);
OsdSymbol *OSD_FindSymbolByPrefix(const char *prefix, OsdSymbol *start);

// The clock the slide runs on, in milliseconds (the engine's timer, which fills it as its
// object starts; 0 without it); tests put in their own.
#define OSD_CLOCK_ENTRIES(X) X(uint32_t, osdGetMilliseconds, (void), kServiceFilled)
DZ_SERVICE_GLOBALS(OsdClock, OSD_CLOCK_ENTRIES)

// Whether the program has been asked to quit (a closed window, a quit signal): a script being
// executed stops there, so that a long one cannot hold the quit back. The input layer fills it
// as its object starts; nothing stops without it.
#define OSD_QUIT_ENTRIES(X) X(int32_t, osdQuitRequested, (void), kServiceFilled)
DZ_SERVICE_GLOBALS(OsdQuit, OSD_QUIT_ENTRIES)

// What the console asks of the input and video layers above it, which fill these as their
// objects start (input.cpp, video.cpp); without them the console does without. Taking or
// giving back the keyboard releases or restores the mouse grab the game wants, then forgets
// the typed characters; the toggle key reads left shift; the wheel scrolls by the mouse
// buttons; a text-mode change in the game mode fits the console to the frame again.
#define OSD_HOST_ENTRIES(X)                                       \
    X(void, osdGrabMouse, (int32_t captured), kServiceFilled)     \
    X(void, osdFlushTypedChars, (void), kServiceFilled)           \
    X(int32_t, osdLeftShiftHeld, (void), kServiceFilled)          \
    X(int32_t, osdMouseButtons, (void), kServiceFilled)           \
    X(void, osdResizeInGameMode, (void), kServiceFilled)
DZ_SERVICE_GLOBALS(OsdHost, OSD_HOST_ENTRIES)

// The built-in 8x8 glyphs: the drawing module (osd_draw.cpp, above the renderer it draws
// with) hands them in as its object starts. They are the defaults of the first three
// callbacks and what text mode 1 draws with.
#define OSD_BUILTIN_GLYPH_ENTRIES(X)                                                                            \
    X(void, drawChar, (int32_t column, int32_t row, int32_t ch, int32_t shade, int32_t pal), kServiceFilled)   \
    X(void, drawString, (int32_t column, int32_t row, const char *text, int32_t length, int32_t shade, int32_t pal), \
      kServiceFilled)                                                                                           \
    X(void, showCursor, (int32_t column, int32_t row, int32_t overtype, int32_t lastKeyTime), kServiceFilled)
DZ_SERVICE_TABLE(OsdBuiltInGlyphs, OSD_BUILTIN_GLYPH_ENTRIES)
void osdSetBuiltInGlyphs(const OsdBuiltInGlyphs &glyphs);

// The console's callbacks as the game left them, the built-in glyphs, the host hooks and
// the log's printers into the console.
void OSD_VisitCallbacks(ServiceEntryVisitor visit, void *user);
