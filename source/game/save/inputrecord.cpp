// inputrecord.cpp: the input-record file. Bytes go through one 16384-byte buffer each way;
// the state tells the main loop when a playback has run out of data.
#include "inputrecord.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileopen.h"
#include "mapsnapshot.h"

FILE   *inputRecordFile;
uint8_t InputRecordHeader[6];
uint8_t InputRecordBuffer[kInputRecordBufferSize];
int32_t nInputRecordPos;
int32_t nInputRecordEnd = -1;
int16_t nInputRecordState;

namespace {

int32_t flushFailed;   // a full buffer of a recording could not be written

void closeStream(void)
{
    if (inputRecordFile) fclose(inputRecordFile);
    inputRecordFile = nullptr;
}

}  // namespace

int32_t OpenInputRecording(const char *path, int16_t *value)
{
    closeStream();   // a second opening does not leak the first stream
    flushFailed = 0;
    if (!path) return 0;
    // Read as game data: another user's recording in a folder everyone may write is not played.
    struct stat     st;
    FileReadRefusal refused;
    const int       readFd = fileOpenChecked(path, FILE_READ_DATA, &st, &refused);
    if (readFd < 0 && refused.kind != FILE_REFUSED_NONE) fileReadSayRefusal(path, refused, "");
    inputRecordFile = readFd >= 0 ? fdopen(readFd, "rb") : nullptr;
    if (readFd >= 0 && !inputRecordFile) close(readFd);
    if (inputRecordFile) {
        // A foreign file stays open, unread, until the close.
        if (fread(InputRecordHeader, sizeof InputRecordHeader, 1, inputRecordFile) != 1) return 0;
        if (memcmp(InputRecordHeader, "VORM", 4) != 0) return 0;
        if (value) *value = int16_t(InputRecordHeader[4] | InputRecordHeader[5] << 8);
        nInputRecordPos   = kInputRecordBufferSize;   // the first read refills
        nInputRecordEnd   = -1;
        nInputRecordState = kInputRecordPlaying;
        return 1;
    }
    // Only a new file: one that is there but could not be read (or a planted link) is not
    // emptied or written through.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return 0;
    inputRecordFile = fdopen(fd, "wb");
    if (!inputRecordFile) {
        close(fd);
        return 0;
    }
    const int16_t v = value ? *value : 0;
    memcpy(InputRecordHeader, "VORM", 4);
    InputRecordHeader[4] = uint8_t(v);
    InputRecordHeader[5] = uint8_t(uint16_t(v) >> 8);
    if (fwrite(InputRecordHeader, sizeof InputRecordHeader, 1, inputRecordFile) != 1) {
        closeStream();
        return 0;
    }
    nInputRecordPos   = 0;
    nInputRecordEnd   = -1;
    nInputRecordState = kInputRecordRecording;
    return 1;
}

void WriteInputRecordByte(uint8_t b)
{
    if (nInputRecordPos > kInputRecordBufferSize - 1 || nInputRecordPos < 0) {
        if (!inputRecordFile || fwrite(InputRecordBuffer, kInputRecordBufferSize, 1, inputRecordFile) != 1)
            flushFailed = 1;
        nInputRecordPos = 0;
    }
    InputRecordBuffer[nInputRecordPos++] = b;
}

uint8_t ReadInputRecordByte(void)
{
    if (nInputRecordPos > kInputRecordBufferSize - 1 || nInputRecordPos < 0) {
        nInputRecordPos = 0;
        const size_t got =
            inputRecordFile ? fread(InputRecordBuffer, 1, kInputRecordBufferSize, inputRecordFile) : 0;
        nInputRecordEnd = got == size_t(kInputRecordBufferSize) ? -1 : int32_t(got);
    }
    const int32_t pos = nInputRecordPos++;
    if (nInputRecordEnd >= 0 && pos >= nInputRecordEnd) {
        nInputRecordState = kInputRecordEnded;
        return 0;   // past the data: the buffer holds an older block there
    }
    return InputRecordBuffer[pos];
}

int32_t TransferInputRecord(uint8_t *buffer, int32_t n)
{
    if (buffer && n > 0) {
        if (nInputRecordState == kInputRecordPlaying)
            for (int32_t i = 0; i < n; i++) buffer[i] = ReadInputRecordByte();
        else if (nInputRecordState == kInputRecordRecording)
            for (int32_t i = 0; i < n; i++) WriteInputRecordByte(buffer[i]);
    }
    return nInputRecordState == kInputRecordEnded ? 0 : 1;
}

int32_t CloseInputRecording(void)
{
    if (nInputRecordState == kInputRecordRecording) {
        LoadMapSnapshot(0);
        if (nInputRecordPos > 0) {
            if (!inputRecordFile || fwrite(InputRecordBuffer, size_t(nInputRecordPos), 1, inputRecordFile) != 1 ||
                fflush(inputRecordFile) != 0)
                return 0;   // left open: the caller may try again
            nInputRecordPos = 0;
        }
        // A block lost earlier makes the file unusable, though what is left is closed.
        const int32_t lost = flushFailed;
        closeStream();
        return lost ? 0 : 1;
    } else if (nInputRecordState == kInputRecordPlaying || nInputRecordState == kInputRecordEnded) {
        LoadMapSnapshot(1);
    }
    closeStream();
    return 1;
}
