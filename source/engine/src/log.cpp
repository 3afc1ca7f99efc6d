// log.cpp: the general printer and the fatal exits (a first, least form: the full
// logger with its message log, small printers and message boxes replaces it).
#include "log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "osd.h"

static std::mutex logMessageMutex;
static std::vector<char *> logMessages;

int32_t logPrintf(const char *format, ...)
{
    char buf[2048];
    va_list ap;
    va_start(ap, format);
    int32_t len = vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    logMessagesAppend(buf);
    logPuts(buf);
    return len;
}

void logPuts(const char *text) { OSD_PutsNonEmpty(text, 0); }

void logMessagesAppend(const char *text)
{
    char *copy = xstrdup(text);
    std::lock_guard<std::mutex> g(logMessageMutex);
    logMessages.push_back(copy);
}
void        logMessagesLock(void) { logMessageMutex.lock(); }
void        logMessagesUnlock(void) { logMessageMutex.unlock(); }
int32_t     logMessagesCount(void) { return int32_t(logMessages.size()); }
const char *logMessagesAt(int32_t index) { return logMessages[size_t(index)]; }
void        logMessagesFree(void)
{
    std::lock_guard<std::mutex> g(logMessageMutex);
    for (char *p : logMessages) free(p);
    logMessages.clear();
}

void utilOutOfMemory(void) { exit(1); }
void utilRaiseMemError(void) { exit(1); }
void utilSetMemErrorHandler(MemErrorHandler) {}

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

void fatalExitAt(const char *message, const char *path, int32_t line, const char *function)
{
    logPrintf("fatal_exit(%s) at %s:%d in %s()\n", message, path, line, function);
    exit(1);
}
