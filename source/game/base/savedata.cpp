// savedata.cpp: the save data writer and reader and the load checks.
#include "savedata.h"

#include <cstring>
#include <cxxabi.h>

#include "fatalerror.h"
#include "log.h"
#include "world.h"

namespace {

std::vector<uint8_t> *writeTarget = nullptr;
const uint8_t        *readData    = nullptr;
size_t                readSize    = 0;
size_t                readPos     = 0;
bool                  refused     = false;
bool                  trusted     = false;

}  // namespace

// A participant's Save and Load are pure in the base class; a call that reaches one (from a
// constructor, or through a participant being torn down) ends the game as its fatal errors do.
// Defined beside the record writer every participant calls, so every program with participants has it.
extern "C" void __cxa_pure_virtual(void) { ExitWithError("Pure virtual function called"); }

void SaveBeginWrite(std::vector<uint8_t> *out) { writeTarget = out; }
void SaveEndWrite(void) { writeTarget = nullptr; }

void SaveBeginRead(const uint8_t *data, size_t size)
{
    readData = data;
    readSize = size;
    readPos  = 0;
    refused  = false;
    trusted  = false;
}

void SaveBeginTrustedRead(const uint8_t *data, size_t size)
{
    SaveBeginRead(data, size);
    trusted = true;
}

int32_t SaveEndRead(void)
{
    const bool passed = !refused && readPos == readSize;
    if (!refused && readPos != readSize)
        logPrintf("Save: %zu bytes left over after the last record\n", readSize - readPos);
    readData = nullptr;
    readSize = readPos = 0;
    refused  = false;
    trusted  = false;
    return passed ? 1 : 0;
}

void WriteSaveData(const void *data, int32_t n)
{
    if (!writeTarget || n <= 0)
        return;
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    writeTarget->insert(writeTarget->end(), bytes, bytes + n);
}

void ReadSaveData(void *data, int32_t n)
{
    if (n <= 0)
        return;
    if (!readData || refused || readSize - readPos < size_t(n)) {
        if (!refused)
            SaveCheck(false, "the file ends inside a record");
        memset(data, 0, size_t(n));
        return;
    }
    memcpy(data, readData + readPos, size_t(n));
    readPos += size_t(n);
}

bool SaveLoadRefused(void) { return refused; }

bool SaveCheck(bool ok, const char *what)
{
    if (trusted) return true;
    if (!ok && !refused) {
        refused = true;
        logPrintf("Save: refused: %s\n", what);
    }
    return ok;
}

bool SaveCheckRange(int32_t value, int32_t lo, int32_t hi, const char *what)
{
    return SaveCheck(value >= lo && value <= hi, what);
}

bool SaveCheckSprite(int32_t value, bool allowNone, const char *what)
{
    return SaveCheck((allowNone && value == -1) || (value >= 0 && value < 4096), what);
}

bool SaveCheckSector(int32_t value, bool allowNone, const char *what)
{
    return SaveCheck((allowNone && value == -1) || (value >= 0 && value < sectorCount), what);
}

bool SaveCheckWall(int32_t value, bool allowNone, const char *what)
{
    return SaveCheck((allowNone && value == -1) || (value >= 0 && value < wallCount), what);
}
