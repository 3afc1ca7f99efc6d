// grpinfo_fuzz.cpp: game-data descriptions read through the tokenizer, with the symbols a
// description may use defined, then the dependency pruning over what was read.
#include <vector>

#include "fuzz_common.h"
#include "gamedata.h"
#include "tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enterScratchFolder();
    fuzz::writeFile("fuzz.grpinfo", data, size);
    Tokenizer *t = tokenizerOpenFile("fuzz.grpinfo");
    if (!t) return 0;
    tokenizerAddSymbol("KELVADRINE_CRC", int32_t(0x303CBD89));
    tokenizerAddSymbol("GAMEFLAG_KELVADRINE", 1);
    std::vector<GrpInfo> infos;
    ParseGrpInfoText(t, &infos);
    tokenizerClose(t);
    tokenizerClearSymbols();
    std::vector<FoundGroup> found;
    for (size_t i = 0; i < infos.size() && i < 256; i++) found.push_back({infos[i].name, int32_t(i)});
    PruneFoundGroups(infos, &found);
    return 0;
}
