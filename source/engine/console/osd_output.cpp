// osd_output.cpp: everything printed reaches the console here: the scrolling text buffer
// with a colour per character, the log file and standard output (both without colour
// codes; standard error instead for a line the user must see), the error-line cut-off, and
// the display size with its replay of the message log.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <SDL_timer.h>

#include "log.h"
#include "osd.h"
#include "osd_local.h"
#include "ownfile.h"

int32_t osdShownRows = -1;
int32_t osdMaxRows = 400;
int32_t osdRowsSetting;
int16_t osdDefaultDrawColour = -1;

static int32_t     errorCount;  // error lines seen, for osdlogcutoff
static FILE       *logFile;
static const char *logFileName;
static std::string logFileProblem;   // why the last log file asked for could not be opened
static char        printBuffer[OSD_PRINTLENGTH];  // OSD_Printf is for the main thread only
static int64_t     logFileBytes;                  // written to the log file this run, for its bound

// The log prints through the console from the program's start: the log sits below the
// console and cannot name it, so the console hands its printers over as its object starts.
[[maybe_unused]] static const bool logConsoleInstalled =
    (logSetConsole(OSD_PutsNonEmpty, OSD_PutsStderr, OSD_PutsUnechoed), true);

static const char cutoffNotice[] = "\nError count exceeded \"osdlogcutoff\"!\n";

// The lock word is SDL's spin lock; it is taken inline so that race checkers see it.
void osdLockOutput(void)
{
    while (__atomic_exchange_n(&osd->outputLock, 1, __ATOMIC_ACQUIRE)) {
        while (__atomic_load_n(&osd->outputLock, __ATOMIC_RELAXED)) SDL_Delay(0);
    }
}
void osdUnlockOutput(void) { __atomic_store_n(&osd->outputLock, 0, __ATOMIC_RELEASE); }

static bool isDigit(char c) { return c >= '0' && c <= '9'; }

char *OSD_StripColors(char *dst, const char *src)
{
    char *out = dst;
    while (*src) {
        if (*src == '^') {
            if (isDigit(src[1])) {
                src += 2;
                if (isDigit(*src)) src++;
                continue;
            }
            if (src[1] == 'o' || src[1] == 'O') {
                src += 2;
                continue;
            }
            if ((src[1] == 's' || src[1] == 'S') && isDigit(src[2])) {
                src += 3;
                continue;
            }
        }
        *out++ = *src++;
    }
    *out = 0;
    return dst;
}

static void clearTextBufferLocked(void)
{
    memset(osd->text, ' ', OSD_BUFFERSIZE);
    memset(osd->fmt, uint8_t(osd->textShade * 32 + osd->textPal), OSD_BUFFERSIZE);
    osd->lines = 1;
}

static char    stageText[OSD_BUFFERSIZE];   // the lines one text begins (under the output lock)
static uint8_t stageFmt[OSD_BUFFERSIZE];

static FILE *echoStream;   // where the log's lines are echoed: standard output unless said otherwise
static bool  echoOff;      // a line shown another way is not echoed at all

// The log file and its copy on standard output take at most LOG_FILE_BOUND bytes a run; what
// comes after is dropped, and that is said once in both.
static const char logFileFullNotice[] = "\nThe log has reached its bound of %d MiB for this run: "
                                        "the rest of what is printed is not logged.\n";

static void writeLog(const char *text)
{
    if (logFileBytes > LOG_FILE_BOUND) return;
    size_t len = strlen(text) + 1;
    char *stripped = static_cast<char *>(xmalloc(len));
    OSD_StripColors(stripped, text);
    FILE *echo = echoStream ? echoStream : stdout;
    logFileBytes += int64_t(strlen(stripped));
    if (logFileBytes <= LOG_FILE_BOUND) {
        if (logFile) fputs(stripped, logFile);
        if (!echoOff) fputs(stripped, echo);
    } else {
        if (logFile) fprintf(logFile, logFileFullNotice, int32_t(LOG_FILE_BOUND >> 20));
        fprintf(echo, logFileFullNotice, int32_t(LOG_FILE_BOUND >> 20));
    }
    free(stripped);
}

// Writes one text with the output lock held. The error lines are counted in *count: the
// running count for new output, a count of its own for a replay, so that a resize rebuilds
// the screen as it was without using up the cut-off again.
static void putsLocked(const char *text, int32_t nolog, int32_t *count)
{
    int32_t pal = osd->textPal;
    int32_t shade = osd->textShade;

    if (osd->errorPrefix && osd->errorPrefixLength >= 0 &&
        !strncmp(text, osd->errorPrefix, size_t(osd->errorPrefixLength))) {
        ++*count;
        // Unsigned, so that a cut-off of -1 never cuts.
        uint32_t cutoff = uint32_t(osd->logCutoff);
        if (uint32_t(*count) > cutoff) {
            if (uint32_t(*count) == cutoff + 1) {
                text = cutoffNotice;
                nolog = 1;
            } else {
                *count = int32_t(cutoff + 2);
                return;
            }
        }
    }

    if (!nolog && uint32_t(*count) < uint32_t(osd->logCutoff)) writeLog(text);

    // The lines the text begins are made in a ring of their own and the buffer is moved once
    // at the end, by all of them: moving it for each line made a long text cost the buffer's
    // size per line. The result is the same as scrolling line by line.
    const int32_t cols = osd->cols, maxlines = osd->maxlines;
    int64_t       begun = 0;   // lines the text began
    memcpy(stageText, osd->text, size_t(cols));
    memcpy(stageFmt, osd->fmt, size_t(cols));
    char    *lineText = stageText;
    uint8_t *lineFmt = stageFmt;
    auto     newLine = [&] {
        osd->pos = 0;
        begun++;
        const size_t at = size_t(begun % maxlines) * size_t(cols);
        lineText = stageText + at;
        lineFmt = stageFmt + at;
        memset(lineText, ' ', size_t(cols));
        memset(lineFmt, uint8_t(osd->textPal), size_t(cols));
    };

    for (const char *p = text; *p;) {
        char c = *p;
        if (c == '\n') {
            newLine();
            p++;
            continue;
        }
        if (c == '\r') {
            osd->pos = 0;
            p++;
            continue;
        }
        if (c == '^') {
            if (isDigit(p[1])) {
                if (isDigit(p[2])) {
                    pal = (p[1] - '0') * 10 + (p[2] - '0');
                    p += 3;
                } else {
                    pal = p[1] - '0';
                    p += 2;
                }
                continue;
            }
            if (p[1] == 's' || p[1] == 'S') {
                if (!p[2]) break;
                if (isDigit(p[2])) shade = p[2] - '0';
                p += 3;
                continue;
            }
            if (p[1] == 'o' || p[1] == 'O') {
                pal = osd->textPal;
                shade = osd->textShade;
                p += 2;
                continue;
            }
        }
        lineText[osd->pos] = c;
        lineFmt[osd->pos] = uint8_t(shade * 32 + pal);
        p++;
        if (++osd->pos >= cols) newLine();
    }

    // The old lines move down by the lines begun (line 0 went on in the ring); those pushed
    // past the last line are gone. Then the ring's lines, newest at line 0.
    const int64_t shift = begun < maxlines ? begun : maxlines;
    const int64_t oldLines = osd->lines;
    if (begun > 0) {
        const int64_t moved = std::min(oldLines, int64_t(maxlines) - shift) - 1;
        if (moved > 0) {
            memmove(osd->text + (1 + shift) * cols, osd->text + cols, size_t(moved * cols));
            memmove(osd->fmt + (1 + shift) * cols, osd->fmt + cols, size_t(moved * cols));
        }
        osd->lines = int32_t(std::min(oldLines + begun, int64_t(maxlines)));
    }
    const int64_t newest = std::min(begun, int64_t(maxlines) - 1);
    for (int64_t line = 0; line <= newest; line++) {
        const size_t from = size_t((begun - line) % maxlines) * size_t(cols), to = size_t(line) * size_t(cols);
        memcpy(osd->text + to, stageText + from, size_t(cols));
        memcpy(osd->fmt + to, stageFmt + from, size_t(cols));
    }
}

void OSD_Puts(const char *text, int32_t nolog)
{
    if (!osd || !text) return;
    osdLockOutput();
    putsLocked(text, nolog, &errorCount);
    osdUnlockOutput();
}

void OSD_PutsNonEmpty(const char *text, int32_t nolog)
{
    if (text && text[0]) OSD_Puts(text, nolog);
}

void OSD_PutsStderr(const char *text)
{
    if (!text || !text[0]) return;
    if (!osd) {
        fputs(text, stderr);
        return;
    }
    osdLockOutput();
    echoStream = stderr;
    putsLocked(text, 0, &errorCount);
    echoStream = nullptr;
    osdUnlockOutput();
}

int32_t OSD_PutsUnechoed(const char *text)
{
    if (!osd) return 0;
    if (!text || !text[0]) return 1;
    osdLockOutput();
    echoOff = true;
    putsLocked(text, 0, &errorCount);
    echoOff = false;
    osdUnlockOutput();
    return 1;
}

int32_t OSD_Printf(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int32_t len = vsnprintf(printBuffer, sizeof printBuffer, format, ap);
    va_end(ap);
    // A cut message still ends its line, so the next one does not run on from its middle.
    if (len >= int32_t(sizeof printBuffer)) printBuffer[sizeof printBuffer - 2] = '\n';

    logMessagesAppend(printBuffer);
    if (printBuffer[0]) OSD_Puts(printBuffer, 0);
    return len;
}

// The program's own log file at path, emptied and opened for writing, or none with the
// reason in *why and errno set: only a file of the user's own (fileOpenOwnEmptied), since
// anything else at that name may be anyone's.
static FILE *openLogFile(const char *path, std::string *why)
{
    const int fd = fileOpenOwnEmptied(path, why);
    if (fd < 0) return nullptr;
    FILE *f = fdopen(fd, "w");
    if (!f) {
        const int error = errno;
        close(fd);
        *why  = strerror(error);
        errno = error;
    }
    return f;
}

int32_t OSD_SetLogFile(const char *path)
{
    if (!osd) OSD_Init();

    osdLockOutput();
    if (logFile) fclose(logFile);
    logFile = nullptr;
    logFileName = nullptr;
    logFileProblem.clear();
    if (path) {
        logFile = openLogFile(path, &logFileProblem);
        if (logFile) {
            setvbuf(logFile, nullptr, _IOLBF, 1024);
            logFileName = path;
        }
    }
    const int error = errno;
    const int32_t opened = logFile ? 0 : -1;
    osdUnlockOutput();
    errno = error;
    return path ? opened : 0;
}

const char *OSD_LogFileProblem(void) { return logFileProblem.c_str(); }

// Writes what was printed before (the message log, without colour codes) to f. Those bytes
// were counted against the bound when they were first printed, so they are not counted again:
// f stops where a file opened from the start would have stopped.
static void writeEarlierMessages(FILE *f)
{
    if (!osd) OSD_Init();   // the output lock lives in the console's state
    logMessagesLock();
    osdLockOutput();
    const int32_t n = logMessagesCount();
    int64_t       bytes = 0;
    for (int32_t i = 0; i < n && f; i++) {
        const char *text = logMessagesAt(i);
        if (!text || !text[0]) continue;
        char *stripped = static_cast<char *>(xmalloc(strlen(text) + 1));
        OSD_StripColors(stripped, text);
        bytes += int64_t(strlen(stripped));
        if (bytes <= LOG_FILE_BOUND) fputs(stripped, f);
        else fprintf(f, logFileFullNotice, int32_t(LOG_FILE_BOUND >> 20));
        free(stripped);
        if (bytes > LOG_FILE_BOUND) break;
    }
    osdUnlockOutput();
    logMessagesUnlock();
}

void OSD_LogEarlierMessages(void)
{
    writeEarlierMessages(logFile);   // already on standard output: not echoed again
}

void OSD_EchoEarlierMessages(void)
{
    fflush(stdout);
    writeEarlierMessages(stdout);
    fflush(stdout);
}

void osdResetOutput(void)
{
    if (logFile) fclose(logFile);
    logFile = nullptr;
    logFileName = nullptr;
    logFileBytes = 0;
    errorCount = 0;
    osdShownRows = -1;
    osdMaxRows = 400;
    osdDefaultDrawColour = -1;
}

void OSD_SetParameters(int32_t promptShade, int32_t promptPal, int32_t editShade, int32_t editPal,
                       int32_t textShade, int32_t textPal, const char *errorPrefix, const char *highlightPrefix,
                       uint32_t flags)
{
    osdLockOutput();
    osd->promptShade = promptShade;
    osd->promptPal = promptPal;
    osd->editShade = editShade;
    osd->editPal = editPal;
    osd->textShade = textShade;
    osd->textPal = textPal;
    osd->errorPrefix = errorPrefix;
    osd->highlightPrefix = highlightPrefix;
    osd->errorPrefixLength = errorPrefix ? int32_t(strlen(errorPrefix)) : -1;
    osd->flags |= flags;
    osdUnlockOutput();
}

void OSD_ClearTextBuffer(void)
{
    if (!osd) return;
    osdLockOutput();
    clearTextBufferLocked();
    osdUnlockOutput();
}

int32_t osdDisplayRows(void)
{
    if (osdRowsSetting == 0) return osdMaxRows >= 0 ? osdMaxRows / 2 : -((1 - osdMaxRows) / 2);
    if (osdRowsSetting <= 1) return 1;
    return osdRowsSetting < osdMaxRows ? osdRowsSetting : osdMaxRows;
}

void OSD_ResizeDisplay(int32_t width, int32_t height)
{
    if (!osd) return;

    // The message log before the output lock, as everywhere.
    logMessagesLock();
    osdLockOutput();

    // At least one column (a tiny window would divide by zero), and at least one whole line.
    int32_t cols = osdCallbacks.getColumnWidth(width);
    if (cols < 1) cols = 1;
    if (cols > OSD_BUFFERSIZE) cols = OSD_BUFFERSIZE;
    osd->cols = cols;
    osd->maxlines = OSD_BUFFERSIZE / cols;

    osdMaxRows = osdCallbacks.getRowHeight(height) - 2;
    osd->rows = osdDisplayRows();
    if (osdShownRows != -1) osdShownRows = osd->rows;

    osd->pos = 0;
    osd->scroll = 0;
    osd->editStart = 0;
    osd->editEnd = int16_t(cols - 4);
    osdDefaultDrawColour = -1;
    clearTextBufferLocked();

    int32_t replayCount = 0;
    int32_t n = logMessagesCount();
    for (int32_t i = 0; i < n; i++) {
        const char *text = logMessagesAt(i);
        if (text && text[0]) putsLocked(text, 1, &replayCount);
    }

    osdUnlockOutput();
    logMessagesUnlock();
}
