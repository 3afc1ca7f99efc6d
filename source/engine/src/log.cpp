// log.cpp: the general printer and the fatal exits (a first, least form: the full
// logger with its message log, small printers and message boxes replaces it).
#include "log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "osd.h"

// Prints formatted text to the console and keeps a copy of every printed message in a growing
// array under one mutex, so another thread can lock, count and read them. Also supplies allocators
// that exit on failure, and a fatal exit that logs where it came from.
static std::mutex logMessageMutex;
// Lives for the whole run; a plain array so nothing tears it down behind the console.
static char  **logMessages;
static int32_t logMessageCount, logMessageCapacity;

int32_t logPrintf(const char *format, ...)
{
    char buf[2048];
    va_list ap;
    va_start(ap, format);
    // vsnprintf returns the untruncated length, so the result can exceed the 2047 characters
    // actually stored and printed.
    int32_t len = vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    logMessagesAppend(buf);
    logPuts(buf);
    return len;
}

void logPuts(const char *text) { OSD_PutsNonEmpty(text, 0); }

void logMessagesAppend(const char *text)
{
    // Copying before taking the lock keeps the locked section to storing one pointer.
    char *copy = xstrdup(text);
    std::lock_guard<std::mutex> g(logMessageMutex);
    // The array grows by exactly one slot, so every append past capacity reallocates.
    if (logMessageCount == logMessageCapacity) {
        logMessages = static_cast<char **>(xrealloc(logMessages, sizeof(char *) * size_t(logMessageCount + 1)));
        logMessageCapacity = logMessageCount + 1;
    }
    logMessages[logMessageCount++] = copy;
}
// Readers bracket logMessagesCount and logMessagesAt with these; an index must be below the count.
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
}

void utilOutOfMemory(void) { exit(1); }
void utilRaiseMemError(void) { exit(1); }
void utilSetMemErrorHandler(MemErrorHandler) {}

void *xmalloc(size_t size)
{
    // A zero size is raised to 1, so a call that returns never returns null.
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

void fatalExitAt(const char *message, const char *path, int32_t line, const char *function)
{
    // Logs the message and its origin, then exits with status 1.
    logPrintf("fatal_exit(%s) at %s:%d in %s()\n", message, path, line, function);
    exit(1);
}
