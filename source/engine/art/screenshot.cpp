// screenshot.cpp: the frame and the palette on screen saved to the next free numbered file.
// Files are created exclusively, so a name that appears meanwhile is passed over, never
// overwritten; a file that could not be written whole is removed again.
#include "screenshot.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "fileopen.h"
#include "framerows.h"
#include "log.h"
#include "osd.h"
#include "palette_output.h"
#include "pngwrite.h"
#include "userfiles.h"
#include "video.h"

uint16_t screenshotCounter;

FILE *screenshotOpenNumbered(uint16_t *counter, char *name, char *field)
{
    // A run told that it keeps none of the user's files makes none either.
    if (userfileNothingKept()) {
        errno = EPERM;
        return nullptr;
    }
    for (; *counter <= 9999; (*counter)++) {
        const int32_t n = *counter;
        field[0] = char('0' + n / 1000);
        field[1] = char('0' + n / 100 % 10);
        field[2] = char('0' + n / 10 % 10);
        field[3] = char('0' + n % 10);
        const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        FILE *stream = fdopen(fd, "wb");
        if (!stream) {
            close(fd);
            unlink(name);
        }
        return stream;
    }
    return nullptr;
}

FILE *screenshotOpenFile(uint16_t *counter, char *name, const char *extension)
{
    char *dot = strrchr(name, '.');
    if (!dot || dot - name < 4) return nullptr;
    strcpy(dot + 1, extension);
    return screenshotOpenNumbered(counter, name, dot - 4);
}

int32_t screenshotFinish(char *name, FILE *stream, int32_t failed)
{
    if (ferror(stream)) failed = 1;
    if (fclose(stream) != 0) failed = 1;
    // Named by the full path: the file is in the profile folder, not where the game was started.
    const std::string shown = filePathShown(name);
    if (failed) {
        unlink(name);
        logPrintf("Failed writing screenshot \"%s\"\n", shown.c_str());
        free(name);
        return -1;
    }
    OSD_Printf("Saved screenshot to %s\n", shown.c_str());
    free(name);
    screenshotCounter++;
    return 0;
}

namespace {

// A copy of the pattern with room for any three-letter extension.
char *copyPattern(const char *pattern)
{
    const size_t length = strlen(pattern);
    char *name = static_cast<char *>(xmalloc(length + 5));
    memcpy(name, pattern, length + 1);
    return name;
}

}  // namespace

int32_t screenshotSavePng(const char *pattern)
{
    char *name = copyPattern(pattern);
    FILE *stream = screenshotOpenFile(&screenshotCounter, name, "png");
    if (!stream) {
        free(name);
        return -1;
    }
    const int32_t width = xdim > 0 ? xdim : 0, height = ydim > 0 ? ydim : 0;
    uint8_t *pixels = static_cast<uint8_t *>(xmalloc(size_t(width) * size_t(height) + 1));
    int32_t failed = 0;
    videoBeginDrawing();
    // Rows through the row table: a frame drawn into a tile has rows of its own pitch.
    if (frameBuffer && frameRowsAddressed(height) == height) {
        uint8_t rgb[768];
        for (int32_t i = 0; i < 256; i++) {
            rgb[i * 3] = curPaletteFaded[i].r;
            rgb[i * 3 + 1] = curPaletteFaded[i].g;
            rgb[i * 3 + 2] = curPaletteFaded[i].b;
        }
        pngSetPalette(rgb, 256);
        for (int32_t y = 0; y < height; y++)
            memcpy(pixels + size_t(y) * width, frameBuffer + frameRowOffsets[y], size_t(width));
    } else {
        failed = 1;   // no 8-bit frame to save
    }
    videoEndDrawing();
    if (!failed) {
        pngSetText("Software", osd && osd->versionText ? osd->versionText : "");
        failed = pngWrite(stream, uint32_t(width), uint32_t(height), pixels) != 0;
    }
    free(pixels);
    return screenshotFinish(name, stream, failed);
}

int32_t screenshotSaveTga(const char *pattern)
{
    char *name = copyPattern(pattern);
    FILE *stream = screenshotOpenFile(&screenshotCounter, name, "tga");
    if (!stream) {
        free(name);
        return -1;
    }
    const int32_t width = xdim > 0 ? xdim : 0, height = ydim > 0 ? ydim : 0;
    uint8_t head[18 + 768] = {0, 1, 1, 0, 0, 0, 1, 24};   // colour-mapped, 256 entries of 24 bits
    head[12] = uint8_t(width);
    head[13] = uint8_t(width >> 8);
    head[14] = uint8_t(height);
    head[15] = uint8_t(height >> 8);
    head[16] = 8;
    for (int32_t i = 0; i < 256; i++) {
        head[18 + i * 3] = curPaletteFaded[i].b;
        head[18 + i * 3 + 1] = curPaletteFaded[i].g;
        head[18 + i * 3 + 2] = curPaletteFaded[i].r;
    }
    int32_t failed = fwrite(head, 1, sizeof head, stream) != sizeof head;

    // The first stored row is the bottom one.
    videoBeginDrawing();
    if (!frameBuffer || frameRowsAddressed(height) != height) failed = 1;
    for (int32_t y = height - 1; y >= 0 && !failed; y--)
        if (fwrite(frameBuffer + frameRowOffsets[y], 1, size_t(width), stream) != size_t(width)) failed = 1;
    videoEndDrawing();
    return screenshotFinish(name, stream, failed);
}
