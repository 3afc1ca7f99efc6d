// log.cpp: the general printer and the fatal exits.
#include "log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

int32_t logPrintf(const char *format, ...)
{
    char buf[2048];
    va_list ap;
    va_start(ap, format);
    int32_t len = vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    logPuts(buf);
    return len;
}

void logPuts(const char *text)
{
    if (!text[0]) return;
    fputs(text, stdout);
    fflush(stdout);
}

void utilOutOfMemory(void)
{
    exit(1);
}

void fatalExitAt(const char *message, const char *path, int32_t line, const char *function)
{
    logPrintf("fatal_exit(%s) at %s:%d in %s()\n", message, path, line, function);
    exit(1);
}
