// log.h: the general printer every subsystem logs through, the message log that the
// console replays when resized, the memory-error exit, message boxes and the fatal report.
#pragma once
#include <cstddef>
#include <cstdint>

#include "servicetable.h"

// --- printing ---------------------------------------------------------------
// Formats into a 2048-byte buffer (cut at 2047 characters), keeps a copy in the
// message log, hands the text to the console; returns the untruncated length.
// Any thread may call it (the sound library prints from its audio thread).
int32_t logPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void    logPuts(const char *text);
// As logPrintf, for a line the user must see wherever they look: it goes to standard error
// in place of standard output, besides the log and the console.
int32_t logPrintfStderr(const char *format, ...) __attribute__((format(printf, 1, 2)));
// As logPrintf, for the text of a message box shown next: the log and the console get it, but
// not standard output, so that a terminal shows it once (with no display, the box's text goes
// to standard error).
int32_t logPrintfForBox(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Small printers that need no format string; each returns the characters written.
int32_t logPutHex32(uint32_t value);
int32_t logPutInt(int32_t value);
int32_t logPutStrByteStr(const char *a, uint8_t value, const char *b);
int32_t logPutStrIntStr(const char *a, int32_t value, const char *b);
int32_t logPutStrIntTriple(const char *a, int32_t v1, const char *b, int32_t v2, const char *c, int32_t v3,
                           const char *d);

// Where logPuts sends its text: the console (OSD_PutsNonEmpty with logging on)
// unless a test installs its own; null puts the console back. Returns the previous target.
typedef void (*LogOutput)(const char *text, int32_t nolog);
LogOutput logSetOutput(LogOutput output);

// The console's printers: it sits above this folder, so it hands them in itself when its
// object starts (osd_output.cpp, through logSetConsole). Until then, and in a program without
// the console, the console's share of the text is dropped and a must-see line goes to
// standard error, as the console does before it is set up.
// A box's text goes to standard error while the console cannot take it (its printer gives 0)
// and a box can be seen: a box shown on a display leaves no copy behind, while a box with no
// display prints its text to standard error itself. A test's own output (logSetOutput) takes
// it as it takes logPrintf's text.
typedef void (*LogStderrOutput)(const char *text);
typedef int32_t (*LogBoxOutput)(const char *text);
#define LOG_CONSOLE_ENTRIES(X)                                                   \
    X(void, logConsolePuts, (const char *text, int32_t nolog), kServiceFilled)   \
    X(void, logConsolePutsStderr, (const char *text), kServiceFilled)           \
    X(int32_t, logConsolePutsUnechoed, (const char *text), kServiceFilled)
DZ_SERVICE_GLOBALS(LogConsole, LOG_CONSOLE_ENTRIES)
void logSetConsole(LogOutput puts, LogStderrOutput putsStderr, LogBoxOutput putsUnechoed);

// --- the message log ---------------------------------------------------------
// Every text printed through logPrintf and OSD_Printf, in order. Appends and reads
// take the message-log lock, so any thread may print. The message-log lock is
// always taken before the console's output lock.
//
// What one run logs is bounded, so that no script or file can fill the disk or the memory,
// or hold the program while it does: a whole session normally logs well under 1 MiB
// (start-up some 20 KiB, a level a few KiB more). The log file (and its copy on standard
// output) stops at LOG_FILE_BOUND bytes; the message log, which exists to be shown again in
// the console's 32 KiB text buffer when the console is resized, keeps LOG_MESSAGES_BOUND bytes.
// Each says once, where it stops, that the rest is dropped.
enum : int32_t { LOG_FILE_BOUND = 32 << 20, LOG_MESSAGES_BOUND = 4 << 20 };
void        logMessagesAppend(const char *text);   // keeps a private copy, up to the bound
void        logMessagesLock(void);
void        logMessagesUnlock(void);
int32_t     logMessagesCount(void);                // call with the lock held
const char *logMessagesAt(int32_t index);          // call with the lock held
void        logMessagesFree(void);

// --- failures ----------------------------------------------------------------
typedef void (*MemErrorHandler)(int32_t, const char *, const char *);
[[noreturn]] void utilOutOfMemory(void);           // exit status 1, never returns
[[noreturn]] void utilRaiseMemError(void);
void              utilSetMemErrorHandler(MemErrorHandler handler);

// Allocation wrappers that end the process through utilOutOfMemory on failure.
void *xmalloc(size_t size);
void *xcalloc(size_t count, size_t size);
void *xrealloc(void *ptr, size_t size);
char *xstrdup(const char *text);

// Modal boxes on the main thread. With no display the text goes to standard error
// and nothing waits (a yes/no question then counts as "No").
int32_t sysMessageBox(const char *title, const char *text);                  // 0
int32_t sysMessageBoxf(const char *title, const char *format, ...) __attribute__((format(printf, 2, 3)));
int32_t sysYesNoBox(const char *title, const char *text);                    // 1 for "Yes", else 0
int32_t sysYesNoBoxf(const char *title, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The engine's fatal report: "fatal_exit(%s) at %s:%d in %s()\n", a "Fatal Error" box,
// exit status 1. Written at each place of use through the macro, which adds the
// place's line and function to the module path the caller names.
[[noreturn]] void fatalExitAt(const char *message, const char *path, int32_t line, const char *function);
#define fatal_exit(message, path) fatalExitAt((message), (path), __LINE__, __func__)
