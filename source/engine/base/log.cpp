// log.cpp: the general printer, the message log of every printed text, the small
// printers, the memory-error exit, message boxes and the engine's fatal report.
#include "log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "ending.h"
#include "msgbox.h"

enum { LOG_BUFFER_SIZE = 2048 };

// Filled by the console (logSetConsole); logOutput follows it unless a test put its own.
LogOutput        logConsolePuts;
LogStderrOutput  logConsolePutsStderr;
LogBoxOutput     logConsolePutsUnechoed;
static LogOutput logOutput;

// The message log lives for the whole run; a plain array so nothing tears it down
// behind the console's back at exit. It grows by exactly one entry when full.
static std::mutex logMessageMutex;
static char     **logMessages;
static int32_t    logMessageCount, logMessageCapacity;
static int64_t    logMessageBytes;   // kept so far, for the bound

static const char logMessagesFullNotice[] = "\nThe message log has reached its bound: the rest is not kept.\n";

static MemErrorHandler memErrorHandler;

// Formats one message into buf and keeps it among the messages; the formatted length.
static int32_t formatMessage(char (&buf)[LOG_BUFFER_SIZE], const char *format, va_list ap)
{
    const int32_t len = vsnprintf(buf, sizeof buf, format, ap);
    if (len < 0) buf[0] = '\0';
    // A cut message still ends its line, so the next one does not run on from its middle.
    if (len >= int32_t(sizeof buf)) buf[sizeof buf - 2] = '\n';
    logMessagesAppend(buf);
    return len;
}

int32_t logPrintf(const char *format, ...)
{
    char buf[LOG_BUFFER_SIZE];
    va_list ap;
    va_start(ap, format);
    const int32_t len = formatMessage(buf, format, ap);
    va_end(ap);
    logPuts(buf);
    return len;
}

void logPuts(const char *text)
{
    if (logOutput) logOutput(text, 0);
}

int32_t logPrintfStderr(const char *format, ...)
{
    char buf[LOG_BUFFER_SIZE];
    va_list ap;
    va_start(ap, format);
    const int32_t len = formatMessage(buf, format, ap);
    va_end(ap);
    if (logConsolePutsStderr)
        logConsolePutsStderr(buf);
    else if (buf[0])
        fputs(buf, stderr);
    return len;
}

int32_t logPrintfForBox(const char *format, ...)
{
    char buf[LOG_BUFFER_SIZE];
    va_list ap;
    va_start(ap, format);
    const int32_t len = formatMessage(buf, format, ap);
    va_end(ap);
    if (logOutput != logConsolePuts) {
        logOutput(buf, 0);   // a test's own output, as for logPrintf
    } else if ((!logConsolePutsUnechoed || !logConsolePutsUnechoed(buf)) && buf[0] && msgboxCanBeSeen()) {
        fputs(buf, stderr);
    }
    return len;
}

LogOutput logSetOutput(LogOutput output)
{
    LogOutput prev = logOutput;
    logOutput = output ? output : logConsolePuts;
    return prev;
}

void logSetConsole(LogOutput puts, LogStderrOutput putsStderr, LogBoxOutput putsUnechoed)
{
    if (logOutput == logConsolePuts) logOutput = puts;
    logConsolePuts = puts;
    logConsolePutsStderr = putsStderr;
    logConsolePutsUnechoed = putsUnechoed;
}

// --- small printers: one logPuts per piece, results are the summed lengths ------

static int32_t putPiece(const char *text)
{
    if (!text) return 0;
    logPuts(text);
    return int32_t(strlen(text));
}

// Writes the decimal form of value into buf (at least 12 bytes); returns it.
static char *formatInt(char *buf, int32_t value)
{
    char *p = buf + 11;
    *p = '\0';
    // The magnitude as unsigned, so the most negative value has one too.
    uint32_t mag = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    do {
        *--p = char('0' + mag % 10);
        mag /= 10;
    } while (mag);
    if (value < 0) *--p = '-';
    return p;
}

int32_t logPutHex32(uint32_t value)
{
    static const char digits[] = "0123456789abcdef";
    char buf[9];
    for (int32_t i = 0; i < 8; i++) buf[i] = digits[(value >> (28 - 4 * i)) & 15];
    buf[8] = '\0';
    return putPiece(buf);
}

int32_t logPutInt(int32_t value)
{
    char buf[12];
    return putPiece(formatInt(buf, value));
}

int32_t logPutStrByteStr(const char *a, uint8_t value, const char *b)
{
    char buf[12];
    int32_t n = putPiece(a);
    n += putPiece(formatInt(buf, value));
    return n + putPiece(b);
}

int32_t logPutStrIntStr(const char *a, int32_t value, const char *b)
{
    int32_t n = putPiece(a);
    n += logPutInt(value);
    return n + putPiece(b);
}

int32_t logPutStrIntTriple(const char *a, int32_t v1, const char *b, int32_t v2, const char *c, int32_t v3,
                           const char *d)
{
    int32_t n = putPiece(a);
    n += logPutInt(v1);
    n += putPiece(b);
    n += logPutInt(v2);
    n += putPiece(c);
    n += logPutInt(v3);
    return n + putPiece(d);
}

// --- the message log -------------------------------------------------------------

void logMessagesAppend(const char *text)
{
    const int64_t length = int64_t(strlen(text));
    bool          full;
    {
        std::lock_guard<std::mutex> g(logMessageMutex);
        if (logMessageBytes > LOG_MESSAGES_BOUND) return;
        logMessageBytes += length;
        full = logMessageBytes > LOG_MESSAGES_BOUND;
    }
    // Copied outside the lock: running out of memory ends the program, whose exit may print.
    char *copy = xstrdup(full ? logMessagesFullNotice : text);
    std::lock_guard<std::mutex> g(logMessageMutex);
    if (logMessageCount == logMessageCapacity) {
        // Doubling keeps a long session's appends cheap; one entry at a time made them quadratic.
        const int32_t capacity = logMessageCapacity ? logMessageCapacity * 2 : 64;
        logMessages = static_cast<char **>(xrealloc(logMessages, sizeof(char *) * size_t(capacity)));
        logMessageCapacity = capacity;
    }
    logMessages[logMessageCount++] = copy;
}
void        logMessagesLock(void) { logMessageMutex.lock(); }
void        logMessagesUnlock(void) { logMessageMutex.unlock(); }
int32_t     logMessagesCount(void) { return logMessageCount; }
const char *logMessagesAt(int32_t index) { return logMessages[index]; }
void        logMessagesFree(void)
{
    std::lock_guard<std::mutex> g(logMessageMutex);
    for (int32_t i = 0; i < logMessageCount; i++) free(logMessages[i]);
    free(logMessages);
    logMessages = nullptr;
    logMessageCount = logMessageCapacity = 0;
    logMessageBytes = 0;
}

// --- failures --------------------------------------------------------------------

// Prints nothing: after a failed allocation even printing may fail.
void utilOutOfMemory(void)
{
    endingBegin(1);
    if (memErrorHandler) memErrorHandler(0, "???", "???");
    exit(1);
}
void utilRaiseMemError(void) { utilOutOfMemory(); }
void utilSetMemErrorHandler(MemErrorHandler handler) { memErrorHandler = handler; }

void *xmalloc(size_t size)
{
    void *p = malloc(size ? size : 1);
    if (!p) utilOutOfMemory();
    return p;
}
void *xcalloc(size_t count, size_t size)
{
    void *p = calloc(count ? count : 1, size ? size : 1);
    if (!p) utilOutOfMemory();
    return p;
}
void *xrealloc(void *ptr, size_t size)
{
    void *p = realloc(ptr, size ? size : 1);
    if (!p) utilOutOfMemory();
    return p;
}
char *xstrdup(const char *text)
{
    char *p = strdup(text);
    if (!p) utilOutOfMemory();
    return p;
}

// --- message boxes -----------------------------------------------------------------

int32_t sysMessageBox(const char *title, const char *text) { return msgboxShow(title, text); }

int32_t sysMessageBoxf(const char *title, const char *format, ...)
{
    char buf[LOG_BUFFER_SIZE];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    sysMessageBox(title, buf);
    return 0;
}

int32_t sysYesNoBox(const char *title, const char *text) { return msgboxAskYesNo(title, text); }

int32_t sysYesNoBoxf(const char *title, const char *format, ...)
{
    char buf[LOG_BUFFER_SIZE];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return sysYesNoBox(title, buf);
}

void fatalExitAt(const char *message, const char *path, int32_t line, const char *function)
{
    // Nothing may save from here on, and the box may outlive the display: the end is status 1
    // whatever happens to it.
    endingBegin(1);
    logPrintf("fatal_exit(%s) at %s:%d in %s()\n", message, path, line, function);
    sysMessageBoxf("Fatal Error", "%s", message);
    exit(1);
}
