// osd_local.h: what the console's source files share and nobody else sees: the lookup
// tables, the display values of the drawing side, the output lock and the file access.
#pragma once
#include <cstdint>

#include "fileopen.h"
#include "hash.h"
#include "osd.h"

// Name -> index in osd->symbols (each symbol under its name and its lower-cased name),
// and cvar name -> index in osd->cvars.
extern HashTable osdSymbolTable;
extern HashTable osdCvarTable;

// The console's callbacks (osd_show.cpp). The five drawing ones may be exchanged with an
// alternate set by the text mode.
#define OSD_CALLBACK_ENTRIES(X)                                                                                \
    X(void, drawChar, (int32_t column, int32_t row, int32_t ch, int32_t shade, int32_t pal), kServiceFilled)   \
    X(void, drawString, (int32_t column, int32_t row, const char *text, int32_t length, int32_t shade, int32_t pal), \
      kServiceFilled)                                                                                          \
    X(void, showCursor, (int32_t column, int32_t row, int32_t overtype, int32_t lastKeyTime), kServiceFilled)  \
    X(int32_t, getColumnWidth, (int32_t width), kServiceFilled)                                                \
    X(int32_t, getRowHeight, (int32_t height), kServiceFilled)                                                 \
    X(void, clearBackground, (int32_t columns, int32_t rows), kServiceFilled)                                  \
    X(int32_t, getTime, (void), kServiceFilled)                                                                \
    X(void, onShow, (int32_t shown), kServiceFilled)
DZ_SERVICE_TABLE(OsdCallbacks, OSD_CALLBACK_ENTRIES)
extern OsdCallbacks osdCallbacks;

extern int32_t osdShownRows;          // rows on screen, -1 when closed
extern int32_t osdMaxRows;            // set by every resize, 400 before the first
extern int32_t osdRowsSetting;        // cvar osdrows
extern int16_t osdDefaultDrawColour;  // -1 until the drawing side finds it again
extern int32_t osdLastSlideTime;      // milliseconds of the last slide step or toggle
extern int32_t osdLastKeyTime;        // the get-time callback at the last key press
extern OsdSymbol *osdLastCompletion;  // what Tab inserted last; none starts afresh

int32_t osdNow(void);                 // osdGetMilliseconds, 0 without a clock
void osdResetDrawing(void);           // callbacks back to the defaults, edit side forgotten
void osdToggleSlide(void);            // the toggle key's press: open, close or reverse
void osdCloseSlide(void);             // Escape: start closing

const char *osdNonNull(const char *text);  // "" for a missing prefix
int32_t     osdDisplayRows(void);
void        osdRegisterBuiltins(void);     // the console's own cvars and commands
void        osdFreeHistory(void);
// OSD_Exec, telling a folder apart: 2 when the path names a folder (nothing is run). The rule
// (fileopen.h) is the one the script file is read by: FILE_READ_OWN for the player's own.
int32_t     osdExecScript(const char *path, int32_t rule);
void        osdResetOutput(void);          // forgets the log file and the error count

// The lines the player's files hold for an alias and a cvar ("" for none).
std::string osdAliasLine(const OsdSymbol *sym);
std::string osdCvarLine(int32_t index);
// What another user's script set of an alias or cvar (null when the player's); noting a change
// of one, and forgetting them all when the console is torn down.
const OsdSetBy *osdSymbolSetBy(const OsdSymbol *sym);
void            osdNoteSymbol(const OsdSymbol *sym, const std::string &before, const std::string &after);
void            osdForgetSetBy(void);

void osdLockOutput(void);
void osdUnlockOutput(void);

// Reading files for exec and fileinfo, through the game filesystem (a typed path that names
// a file outright is opened as given).
struct OsdFile;
// Null when missing or a folder (*isFolder, when given, says which); read by the rule of
// fileopen.h given.
// While a script of another user's runs (OSD_ScriptMaker), what it names is read by the rule for
// their link.
OsdFile *osdFileOpen(const char *path, int32_t rule, int32_t *isFolder = nullptr);
// Who wrote the file (the owner of what it was read from) and its name, for the words: the
// path on disk, or the name asked for in the group file or zip that holds it.
FileMaker osdFileWriter(OsdFile *file, const char *asked);
int32_t  osdFileLength(OsdFile *file);
int32_t  osdFileRead(OsdFile *file, void *buf, int32_t len);   // bytes read
// The rest of the file, zero-terminated; a FILEBUF_ code (the bytes that arrived are kept).
int32_t  osdFileReadWhole(OsdFile *file, struct FileBuffer *out);
int32_t  osdFileRewind(OsdFile *file);
void     osdFileClose(OsdFile *file);

double   osdGetMillisecondsF(void);               // a steady clock for fileinfo's timings
