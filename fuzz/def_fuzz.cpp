// def_fuzz.cpp: definition files through the loader: the input is written as the main file and
// loaded; what the statements keep is then freed again.
#include <cstring>

#include "def.h"
#include "fuzz_common.h"
#include "localization.h"

static int32_t noEvents(void) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    defSetEventPump(noEvents);
    fuzz::writeFile("fuzz.def", data, size);
    if (defLoadDefinitions("fuzz.def") != 0) abort();
    for (int32_t i = 1; i < mapInfoCount; i++)
        if (memcmp(mapInfoRecords[i - 1].md4, mapInfoRecords[i].md4, 16) > 0) abort();
    defShutdown();
    localeReset();
    return 0;
}
